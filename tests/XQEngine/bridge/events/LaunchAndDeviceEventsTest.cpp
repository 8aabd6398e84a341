// Events that answer at registration: the battery state, the notification and the URL that
// opened the application (read from the application delegate and cleared a second after a page
// received them), and the appearance of the page's window.

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "XQEngine/widget/XQBatterySource.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/NotificationCenter.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Notifications.h"
#include "tests/support/RecordingPage.h"

#include <gtest/gtest.h>

using xqtest::RecordingPage;

namespace {

// The application delegate's launch facts, as the delegate offers them by name.
class LaunchFactsDelegate : public XQAppDelegateBase {
public:
    // The base class calls for an answer to the launch callback; these tests set the launch facts
    // directly in the fields instead.
    bool didFinishLaunchingWithOptions(const base::Value&) override { return true; }
    // A default value is null, which stands for "not launched this way". The tests fill the fields
    // by hand and check for null to see that a fact was cleared.
    base::Value noticeClickedUserInfo;
    base::Value openUrlString;
    base::Value appParam;
    base::Value sourceAppId;
};

} // namespace

XQ_REGISTER_CLASS(LaunchFactsDelegate, XQAppDelegateBase)
{
    // The facts are reached by method name through the runtime, so the names and colons here are
    // the contract with the event code. The getters return copies. Only the notification and the
    // URL have setters, as these are the two facts that are cleared after delivery; the parameters
    // and the source are just read.
    cls.instanceMethod(
        "noticeClickedUserInfo", [](LaunchFactsDelegate& self) { return self.noticeClickedUserInfo; });
    cls.instanceMethod("setNoticeClickedUserInfo:",
        [](LaunchFactsDelegate& self, const base::Value& value) { self.noticeClickedUserInfo = value; });
    cls.instanceMethod("openUrlString", [](LaunchFactsDelegate& self) { return self.openUrlString; });
    cls.instanceMethod("setOpenUrlString:",
        [](LaunchFactsDelegate& self, const base::Value& value) { self.openUrlString = value; });
    cls.instanceMethod("appParam", [](LaunchFactsDelegate& self) { return self.appParam; });
    cls.instanceMethod("sourceAppId", [](LaunchFactsDelegate& self) { return self.sourceAppId; });
}

namespace {

// Puts a LaunchFactsDelegate in the engine's place for the application delegate and runs time by
// hand, so that the one-second clearing happens exactly when a test advances the clock.
class LaunchFactsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The scope takes the setter, the delegate to install and the one to put back. The old
        // delegate is read while the arguments are built, before the new one goes in.
        m_engineDelegate.emplace(
            [](std::shared_ptr<XQAppDelegateBase> delegate) {
                XQEngine::engine()->setXqAppDelegate(delegate);
            },
            m_delegate, XQEngine::engine()->xqAppDelegate());
    }
    // Ending the scope here hands the engine its former delegate before the fixture's members go
    // away.
    void TearDown() override { m_engineDelegate.reset(); }

    // Members are destroyed in reverse order, so the manual clock is in force before the delegate
    // exists and until after it is gone.
    xqtest::ManualClock m_clock;
    std::shared_ptr<LaunchFactsDelegate> m_delegate = std::make_shared<LaunchFactsDelegate>();
    // Optional because the swap has to start in SetUp and end in TearDown, not with the fixture's
    // construction.
    std::optional<xqtest::SwapScope<std::shared_ptr<XQAppDelegateBase>>> m_engineDelegate;
};

} // namespace

TEST_F(LaunchFactsTest, NoticeClickedAnswersTheOpeningNotificationOnceThenClearsIt)
{
    const base::Value notice { { "type", 1 }, { "value", { { "id", 7 } } } };
    m_delegate->noticeClickedUserInfo = notice;
    auto first = RecordingPage::create();
    // Event names are matched without regard to case: this registration and the lower-case ones
    // below concern the same event. The last argument is the callback id under which the answers
    // are recorded.
    first->listener()->addEventListener("noticeClicked", base::Value::object(), 3);
    ASSERT_EQ(first->answersFor(3).size(), 1u);
    EXPECT_EQ(first->answersFor(3)[0].ret, notice);
    // Not final, because the callback stays registered and can be answered again by later
    // notifications.
    EXPECT_FALSE(first->answersFor(3)[0].final);
    // Registering again is no first registration: no second answer.
    first->listener()->addEventListener("noticeclicked", base::Value::object(), 4);
    EXPECT_TRUE(first->answersFor(4).empty());

    // Within the second another page still gets it; after it, nobody does.
    m_clock.advance(0.5);
    // Half a second has passed since the first page was answered, so the fact is still there.
    // Being answered once is a rule per page, not per launch.
    auto second = RecordingPage::create();
    second->listener()->addEventListener("noticeclicked", base::Value::object(), 5);
    EXPECT_EQ(second->answersFor(5).size(), 1u);
    // The clock now stands at 1.5 seconds, past the one-second mark of the first delivery at 0.
    m_clock.advance(1.0);
    EXPECT_TRUE(m_delegate->noticeClickedUserInfo.is_null());
    auto third = RecordingPage::create();
    third->listener()->addEventListener("noticeclicked", base::Value::object(), 6);
    EXPECT_TRUE(third->answersFor(6).empty());

    // A tapped notification later reaches the registered callbacks with its dictionary.
    const base::Value tapped { { "type", 0 }, { "value", "hello" } };
    // The answer is taken from the posted dictionary, as the delegate's own fact is null by now.
    // The first page's callback 4, which got nothing at registration, receives it too.
    xqtest::postNotification("kEventsNoticeClickedNotification", tapped);
    ASSERT_EQ(third->answersFor(6).size(), 1u);
    EXPECT_EQ(third->answersFor(6)[0].ret, tapped);
    EXPECT_EQ(first->answersFor(4).size(), 1u);
}

TEST_F(LaunchFactsTest, AppIntentTakesItsPayloadFromTheDelegate)
{
    struct Case {
        const char* label;
        base::Value url, param, source;
        base::Value payload;
    };
    // The second case shows the defaults: null parameters become an empty object and a null source
    // becomes an empty string, so a page finds all three keys in either case.
    const std::vector<Case> cases = {
        { "a URL with a query", "demo://open?a=1&b=2", { { "a", "1" }, { "b", "2" } }, "com.example.other",
            { { "iosUrl", "demo://open?a=1&b=2" }, { "appParam", { { "a", "1" }, { "b", "2" } } },
                { "sourceAppId", "com.example.other" } } },
        { "a document, no source", "/tmp/doc.pdf", base::Value(), base::Value(),
            { { "iosUrl", "/tmp/doc.pdf" }, { "appParam", base::Value::object() }, { "sourceAppId", "" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        m_delegate->openUrlString = testCase.url;
        m_delegate->appParam = testCase.param;
        m_delegate->sourceAppId = testCase.source;
        // A fresh page is needed for each case, since a page is answered at registration only the
        // first time.
        auto page = RecordingPage::create();
        page->listener()->addEventListener("appIntent", base::Value::object(), 2);
        ASSERT_EQ(page->answersFor(2).size(), 1u);
        EXPECT_EQ(page->answersFor(2)[0].ret, testCase.payload);
        // Lets the pending clearing run before the next case sets its URL; otherwise it could wipe
        // the new URL later.
        m_clock.advance(1.0);
        EXPECT_TRUE(m_delegate->openUrlString.is_null());
    }

    // Without an opening URL nothing is answered at registration; the notification answers from
    // the delegate, not from what it carries.
    auto page = RecordingPage::create();
    // The loop ended with the URL cleared, so this registration finds nothing to deliver.
    page->listener()->addEventListener("appintent", base::Value::object(), 8);
    EXPECT_TRUE(page->answersFor(8).empty());
    m_delegate->openUrlString = "demo://again";
    m_delegate->appParam = base::Value::object();
    m_delegate->sourceAppId = base::Value();
    xqtest::postNotification("kEventsAppIntentNotification", { { "ignored", true } });
    ASSERT_EQ(page->answersFor(8).size(), 1u);
    EXPECT_EQ(page->answersFor(8)[0].ret,
        (base::Value {
            { "iosUrl", "demo://again" }, { "appParam", base::Value::object() }, { "sourceAppId", "" } }));
    // Delivery through the notification starts the one-second clearing just as delivery at
    // registration does.
    m_clock.advance(1.0);
    EXPECT_TRUE(m_delegate->openUrlString.is_null());
}

TEST(DeviceEvents, BatteryStatusAnswersAtOnceAndFollowsTheMonitor)
{
    // The level is cut to a whole percentage, not rounded: 0.555 becomes 55, where rounding would
    // give 56.
    XQBatterySource::setState(XQBatterySource::State::Charging, 0.555);
    auto page = RecordingPage::create();
    auto& listener = *page->listener();
    listener.addEventListener("batteryStatus", base::Value::object(), 4);
    EXPECT_TRUE(XQBatterySource::isStarted());
    ASSERT_EQ(page->answersFor(4).size(), 1u);
    // The answer at registration has two keys; the reports of a change below carry "isCharging" as
    // well.
    EXPECT_EQ(page->answersFor(4)[0].ret, (base::Value { { "isPlugged", true }, { "level", 55 } }));
    // Every registration answers, also without a change.
    listener.addEventListener("batterystatus", base::Value::object(), 5);
    EXPECT_EQ(page->answersFor(5).size(), 1u);
    listener.addEventListener("batterylow", base::Value::object(), 6);

    struct Case {
        XQBatterySource::State state;
        double level;
        base::Value status; // null: no notification
        bool low;
    };
    // The order matters, because each case is compared with the state the one before left behind.
    // The first differs from Charging at 0.555, the second repeats the first and must stay silent,
    // and the third falls to 0.2, which counts as low. The last is at 0 but plugged in, so it is
    // not low.
    const std::vector<Case> cases = {
        { XQBatterySource::State::Unplugged, 0.5,
            { { "isCharging", false }, { "isPlugged", false }, { "level", 50 } }, false },
        { XQBatterySource::State::Unplugged, 0.5, base::Value(), false }, // no change
        { XQBatterySource::State::Unplugged, 0.2,
            { { "isCharging", false }, { "isPlugged", false }, { "level", 20 } }, true },
        // The monitor reports a full battery as charging too.
        { XQBatterySource::State::Full, 0.0,
            { { "isCharging", true }, { "isPlugged", true }, { "level", 0 } }, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status.dump());
        // Drops the answers of the registrations and of the previous case, so the counts below
        // belong to this change alone.
        page->answers().clear();
        XQBatterySource::setState(testCase.state, testCase.level);
        auto status = page->answersFor(5);
        auto low = page->answersFor(6);
        ASSERT_EQ(status.size(), testCase.status.is_null() ? 0u : 1u);
        if (!status.empty()) {
            EXPECT_EQ(status[0].ret, testCase.status);
        }
        ASSERT_EQ(low.size(), testCase.low ? 1u : 0u);
        if (!low.empty()) {
            // The low event carries the same dictionary as the status event.
            EXPECT_EQ(low[0].ret, testCase.status);
        }
    }
    // Removed, the state notification reaches the page no more.
    listener.removeEventListener("batterystatus");
    page->answers().clear();
    XQBatterySource::setState(XQBatterySource::State::Charging, 0.9);
    EXPECT_TRUE(page->answers().empty());
}

namespace {

// A window that has just appeared: it answers the first question (or those within the grace
// time) with yes.
class AppearingWindow : public XQPageWindow {
public:
    XQWindowKind ctrlType() const override { return XQWindowKind::Window; }
    std::string ctrlName() const override { return "w"; }
    std::shared_ptr<XQWebView> webView() const override { return nullptr; }
    std::shared_ptr<ui::View> getViewByName(const base::Value&, bool) override { return nullptr; }
    bool addSubview(const std::shared_ptr<ui::View>&, const base::Value&, bool) override { return false; }
    void openFrame(const base::Value&, const std::optional<std::string>&) override { }
    bool firstTriggerViewAppearEvent() override { return std::exchange(appeared, false); }
    bool appeared = true;
};

} // namespace

TEST(DeviceEvents, ViewAppearAnswersWhenTheWindowHasJustAppeared)
{
    auto window = std::make_shared<AppearingWindow>();
    auto page = RecordingPage::create();
    // The window must be attached before the registration, because the listener asks it right then
    // whether it has just appeared.
    page->setViewController(window);
    auto& listener = *page->listener();
    listener.addEventListener("viewAppear", base::Value::object(), 2);
    ASSERT_EQ(page->answersFor(2).size(), 1u);
    EXPECT_EQ(page->answersFor(2)[0].ret, base::Value::object());
    listener.addEventListener("viewappear", base::Value::object(), 3); // the window says no now
    EXPECT_TRUE(page->answersFor(3).empty());

    listener.addEventListener("viewdisappear", base::Value::object(), 4);
    // Called directly in place of a real window change. Callback 3 got nothing at registration, so
    // its single answer comes from the appearance, and callback 4 hears only the disappearance.
    listener.windowDidDisappear();
    listener.windowDidAppear();
    EXPECT_EQ(page->answersFor(3).size(), 1u);
    EXPECT_EQ(page->answersFor(4).size(), 1u);
}
