/*
 * Drives the engine delegate with the messages the platform sends about notifications and checks
 * three outlets: the in-app notice service, the "noticeclicked" event of a page and the stored
 * click payload. The fixture replaces the notice service with a recorder, launches the application
 * and then opens a listening page. Messages go in either as invocations carrying a completion
 * block or through the application delegate's selectors. Further tests cover a notification in the
 * launch options, the close alert and the device token.
 */
#include "tests/XQEngine/app/AppDelegateTestSupport.h"
#include "tests/support/HookScope.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQApplicationMain.h"
#include "XQEngine/app/XQNotification.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "platform/ui/Application.h"

namespace xqtest {
namespace {

    // A launched application with a page listening for clicks and a recorder in place of the
    // in-app notice service.
    class NotificationsTest : public AppDelegateTest {
    protected:
        void SetUp() override
        {
            AppDelegateTest::SetUp();
            // Installed before the launch, so that a notice raised during launch would be recorded
            // too.
            m_presenter.emplace(XQAppDelegateServices::showNotification(),
                [this](const std::shared_ptr<XQNotification>& notice) { m_notices.push_back(notice); });
            ASSERT_TRUE(XQApplicationMain::launch(makeDelegate(), base::Value::object()));
            m_page = RecordingPage::create();
            // The 5 is the callback number the page listens with; answersFor(5) reads the events
            // back by it.
            m_page->listen("noticeclicked", 5);
        }
        void TearDown() override
        {
            // The recorder's function captures this fixture, so it is taken out before the base
            // fixture goes.
            m_presenter.reset();
            AppDelegateTest::TearDown();
        }

        static std::shared_ptr<XQUserNotification> centreNotification(bool push, base::Value userInfo)
        {
            auto notification = std::make_shared<XQUserNotification>();
            notification->title = "Title";
            notification->body = "Body";
            notification->userInfo = std::move(userInfo);
            notification->isPushTrigger = push;
            return notification;
        }

        // Sends a user-notification centre message to the engine delegate (its delegate) with a
        // completion that counts its calls.
        std::vector<base::Value> sendCentreMessage(
            const std::string& selector, const std::shared_ptr<XQObject>& argument)
        {
            // The block below holds this vector by reference, so the completion has to run before
            // this function returns. A completion that came later would write to a vector that is
            // gone.
            std::vector<base::Value> calls;
            // A completion called without a value is recorded as a null Value, so it still counts
            // as one call.
            auto block = XQInvocationBlock::blockWithFunction(
                [&calls](XQValue value) { calls.push_back(value.value() ? *value.value() : base::Value()); });
            // The first argument, the notification centre, is left empty; the second may be a null
            // object, which is how the "nothing" and "no response" cases arise.
            auto invocation = XQInvocation::invocationWithSelector(
                selector, { XQValue(), XQValue(argument), XQValue(block) });
            EXPECT_TRUE(XQSendInvocation(*m_delegate, invocation));
            return calls;
        }

        // Optional, so that the hook can begin in SetUp and end in TearDown rather than live as
        // long as the fixture object.
        std::optional<HookScope<XQAppDelegateServices::ShowNotification>> m_presenter;
        std::vector<std::shared_ptr<XQNotification>> m_notices;
        std::shared_ptr<RecordingPage> m_page;
    };

    // Presentation and response completions run exactly once on every path; local notifications
    // reach the page as "noticeclicked" when the user answers them.
    TEST_F(NotificationsTest, CentreCompletionsAlwaysCalledOnce)
    {
        const std::string willPresent
            = "userNotificationCenter:willPresentNotification:withCompletionHandler:";
        const std::string didReceive
            = "userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:";
        auto response = [](std::shared_ptr<XQUserNotification> notification) {
            auto made = std::make_shared<XQUserNotificationResponse>();
            made->notification = std::move(notification);
            return made;
        };
        struct Case {
            const char* name;
            std::string selector;
            std::shared_ptr<XQObject> argument;
            // Compared as a whole vector, so a missing or a second call fails just as a wrong
            // value does.
            std::vector<base::Value> completions;
            size_t clickedEvents;
        };
        // In the foreground a local notification asks for an alert, while a push or a missing
        // notification asks for none. Answering calls the completion without a value in every
        // case, and only a local notification also adds a page event.
        const std::vector<Case> cases = {
            { "local, foreground", willPresent, centreNotification(false, base::Value::object()),
                { base::Value(XQNotificationPresentationOptionAlert) }, 0 },
            { "push, foreground", willPresent, centreNotification(true, base::Value::object()),
                { base::Value(XQNotificationPresentationOptionNone) }, 0 },
            { "nothing, foreground", willPresent, nullptr,
                { base::Value(XQNotificationPresentationOptionNone) }, 0 },
            { "local, answered", didReceive, response(centreNotification(false, { { "k", 1 } })),
                { base::Value() }, 1 },
            { "push, answered", didReceive, response(centreNotification(true, { { "k", 1 } })),
                { base::Value() }, 0 },
            { "empty response", didReceive, response(nullptr), { base::Value() }, 0 },
            { "no response", didReceive, nullptr, { base::Value() }, 0 },
        };
        // The page keeps its events from case to case, so the expected number is a running total:
        // 0 for the first three cases, then 1 from "local, answered" to the end.
        size_t clicked = 0;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(sendCentreMessage(c.selector, c.argument), c.completions);
            clicked += c.clickedEvents;
            EXPECT_EQ(m_page->answersFor(5).size(), clicked);
        }
        // Messages from the notification centre raise no in-app notice, not even for a local one
        // in the foreground.
        EXPECT_TRUE(m_notices.empty());
        // The one event comes from "local, answered". Its user info has no "notificationId", so
        // the whole of it, { "k": 1 }, becomes the value.
        EXPECT_EQ(
            m_page->answersFor(5).back().ret, (base::Value { { "type", 1 }, { "value", { { "k", 1 } } } }));
    }

    // The in-app notice of a local notification that arrives while the launched application is
    // active, and what a tapped one hands the page.
    TEST_F(NotificationsTest, LocalNotificationPayloads)
    {
        struct Case {
            const char* name;
            base::Value userInfo;
            base::Value payload;
        };
        // With a "notificationId", as number or text, the value is what "extra" holds, and without
        // "extra" there is no value. User info lacking the id is passed on whole, and absent user
        // info gives the type alone.
        const std::vector<Case> cases = {
            { "scheduled by a page", { { "notificationId", 3 }, { "extra", { { "k", "v" } } } },
                { { "type", 1 }, { "value", { { "k", "v" } } } } },
            { "id as text", { { "notificationId", "4" }, { "extra", "e" } },
                { { "type", 1 }, { "value", "e" } } },
            { "foreign", { { "other", true } }, { { "type", 1 }, { "value", { { "other", true } } } } },
            { "id without extra", { { "notificationId", 5 } }, { { "type", 1 } } },
            { "no user info", base::Value(), { { "type", 1 } } },
        };
        // Launched, the application is active: a notification arriving now is shown in-app.
        ASSERT_EQ(ui::Application::shared().applicationState(), ui::ApplicationState::Active);
        auto notification = std::make_shared<XQLocalNotification>();
        notification->alertTitle = "Title";
        notification->alertBody = "Body";
        notification->userInfo = { { "notificationId", 9 }, { "extra", { { "n", 9 } } } };
        // Counted beforehand to show that a notification arriving while active adds no click
        // event: it becomes a notice, and the page hears nothing.
        size_t answers = m_page->answersFor(5).size();
        sendToApplicationDelegate(
            "application:didReceiveLocalNotification:", { XQValue(), XQValue(notification) });
        EXPECT_EQ(m_page->answersFor(5).size(), answers);
        ASSERT_EQ(m_notices.size(), 1u);
        EXPECT_EQ(m_notices[0]->type(), XQNotification::Type::LocalNotification);
        EXPECT_EQ(m_notices[0]->title(), "Title");
        EXPECT_EQ(m_notices[0]->content(), "Body");
        // The notice carries only the content of "extra"; the id is not part of it.
        EXPECT_EQ(m_notices[0]->extra(), (base::Value { { "n", 9 } }));

        // Both calls end in the same recorder, so they are the second and third notices after the
        // local notification's. The status bar message has no title, and its text arrives as the
        // content.
        XQInAppNotices::notificationWithTitle("T", "S", "C", base::Value(1), 2.5);
        XQInAppNotices::showMsgOnStatusBar("M", base::Value(), 1);
        ASSERT_EQ(m_notices.size(), 3u);
        EXPECT_EQ(m_notices[1]->type(), XQNotification::Type::MessageNotice);
        EXPECT_EQ(m_notices[1]->subtitle(), "S");
        EXPECT_EQ(m_notices[1]->duration(), 2.5);
        EXPECT_EQ(m_notices[2]->title(), std::nullopt);
        EXPECT_EQ(m_notices[2]->content(), "M");

        // One the user taps in the list brings the application back from the background: it is
        // delivered while the application is not yet active, as a tap.
        ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
        ui::Application::shared().setApplicationState(ui::ApplicationState::Inactive);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            auto tapped = std::make_shared<XQLocalNotification>();
            tapped->alertBody = "Body";
            tapped->userInfo = c.userInfo;
            sendToApplicationDelegate(
                "application:didReceiveLocalNotification:", { XQValue(), XQValue(tapped) });
            // Stops the test before back() could be called on an empty list.
            ASSERT_FALSE(m_page->answersFor(5).empty());
            EXPECT_EQ(m_page->answersFor(5).back().ret, c.payload);
            // The delegate keeps the same payload the page received, and each tap replaces the one
            // before.
            EXPECT_EQ(m_delegate->notifications().noticeClickedUserInfo(), c.payload);
        }
    }

    // A local notification in the launch options is recorded as clicked before any page exists.
    TEST_F(NotificationsTest, LaunchNotificationRecordedAsClicked)
    {
        // SetUp has already launched a delegate. It is dropped here so that the launch below
        // starts with no click recorded.
        XQAppDelegate::resetForTesting();
        auto delegate = XQAppDelegate::create();
        XQLocalNotification notification;
        notification.userInfo = { { "notificationId", 2 }, { "extra", "from launch" } };
        // The launch options hold the notification in its dictionary form, not as an object. The
        // id is present, so the value is the text in "extra".
        delegate->didFinishLaunchingWithOptions(
            base::Value { { XQLaunchOptionsLocalNotificationKey, notification.dictionary() } });
        EXPECT_EQ(delegate->notifications().noticeClickedUserInfo(),
            (base::Value { { "type", 1 }, { "value", "from launch" } }));
    }

    // The close alert asks the alert service for one button that ends the process with status 0.
    TEST_F(NotificationsTest, CloseAlert)
    {
        std::vector<std::string> buttons;
        // Keeps the alert's handler so that the test can press the button itself, after the alert
        // call has returned.
        std::function<void(size_t)> press;
        {
            // Both hooks live only in this inner block. Once it ends, showAlert() is the engine's
            // own service again, which the last part of the test relies on.
            HookScope alert(XQAppDelegateServices::showAlert(),
                [&](const std::optional<std::string>&, const std::string&,
                    const std::vector<std::string>& titles, std::function<void(size_t)> handler) {
                    buttons = titles;
                    press = std::move(handler);
                    return true;
                });
            std::vector<int> exits;
            // Records the status in place of ending the process, which would take the test run
            // with it.
            HookScope quit(
                XQAppDelegateServices::exitProcess(), [&](int status) { exits.push_back(status); });

            XQInAppNotices::showCloseAlertWithTitle("Title", "Message");
            ASSERT_EQ(buttons.size(), 1u);
            ASSERT_TRUE(press);
            // The handler takes the button's index, and 0 is the only button there is.
            press(0);
            EXPECT_EQ(exits, std::vector<int> { 0 });
        }
        // Unreplaced, the service is the engine's alert controller: the alert is queued and shown.
        EXPECT_TRUE(XQAppDelegateServices::showAlert()(std::nullopt, "m", { "b" }, nullptr));
        auto queued = XQAlertController::queuedAlerts();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued.front()->message(), "m");
        // The queue is shared, so the alert is cleared away before other tests look at it.
        XQAlertController::resetForTesting();
    }

} // namespace
} // namespace xqtest

namespace xqtest {
namespace {

    using RemoteRegistrationTest = AppDelegateTest;

    // A device token is stored for the engine's services; a failed registration changes nothing.
    TEST_F(RemoteRegistrationTest, DeviceToken)
    {
        // This fixture does not launch by itself, so the test does it before sending any message.
        makeDelegate()->didFinishLaunchingWithOptions(base::Value::object());
        // Each byte becomes two lower-case hex digits with the leading zero kept: ab, 01, ff gives
        // "ab01ff".
        sendToApplicationDelegate("application:didRegisterForRemoteNotificationsWithDeviceToken:",
            { XQValue(), base::Value::binary({ 0xab, 0x01, 0xff }) });
        EXPECT_EQ(XQAppUtils::getDeviceToken(), base::Value("ab01ff"));
        sendToApplicationDelegate("application:didFailToRegisterForRemoteNotificationsWithError:",
            { XQValue(), base::Value("no network") });
        // A registration message with an empty token counts as a failure too: the token stored
        // earlier must survive both this and the error above.
        sendToApplicationDelegate(
            "application:didRegisterForRemoteNotificationsWithDeviceToken:", { XQValue(), XQValue() });
        EXPECT_EQ(XQAppUtils::getDeviceToken(), base::Value("ab01ff"));
    }

} // namespace
} // namespace xqtest
