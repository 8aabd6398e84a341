#include "tests/XQEngine/app/AppDelegateTestSupport.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQApplicationMain.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace xqtest {

// A handler of the life-cycle messages, and a host that answers the orientation question.
class StateTestHandler : public XQObject { };
XQ_REGISTER_CLASS(StateTestHandler, XQObject)
{
    for (const char* selector : { "applicationDidBecomeActive:", "applicationWillResignActive:",
             "applicationDidEnterBackground:", "applicationWillEnterForeground:" })
        cls.instanceMethod(selector, [](StateTestHandler&, const std::shared_ptr<XQInvocation>& invocation) {
            callLog().push_back(invocation->selector());
        });
}

class StateTestHost : public XQObject { };
XQ_REGISTER_CLASS(StateTestHost, XQObject)
{
    cls.instanceMethod("application:supportedInterfaceOrientationsForWindow:",
        [](StateTestHost&, const std::shared_ptr<XQInvocation>&) { return base::Value(2); });
}

class StateTestPlainHost : public XQObject { };
XQ_REGISTER_CLASS(StateTestPlainHost, XQObject)
{
}

namespace {

    using ApplicationStateTest = AppDelegateTest;

    // The application's state changes become delegate messages for the handlers and the engine
    // (whose pending restart is dropped at the return to the foreground), and page events through
    // the page's listener.
    TEST_F(ApplicationStateTest, StateChangesReachHandlersEngineAndPages)
    {
        auto& application = ui::Application::shared();
        auto delegate = makeDelegate();
        auto handler = std::make_shared<StateTestHandler>();
        delegate->handlers().addAppHandle(handler);
        auto page = RecordingPage::create();
        page->listen("pause", 1);
        page->listen("Resume", 2);
        page->listen("active", 3);
        page->listen("inactive", 4);
        callLog().clear();

        // The launch leaves the application active.
        ASSERT_TRUE(XQApplicationMain::launch(delegate, base::Value::object()));
        delegate->setNeedRebootApp();
        application.setApplicationState(ui::ApplicationState::Background);
        EXPECT_TRUE(delegate->needRebootApp());
        application.setApplicationState(ui::ApplicationState::Active);
        m_clock.drain();

        // The life-cycle messages only (the launch also runs the modules' launch hooks).
        std::vector<std::string> lifeCycle;
        for (const auto& entry : callLog())
            if (entry.starts_with("application"))
                lifeCycle.push_back(entry);
        EXPECT_EQ(lifeCycle,
            (std::vector<std::string> { "applicationDidBecomeActive:", "applicationWillResignActive:",
                "applicationDidEnterBackground:", "applicationWillEnterForeground:",
                "applicationDidBecomeActive:" }));
        EXPECT_FALSE(delegate->needRebootApp());
        struct Expected {
            int64_t cbId;
            size_t count;
        };
        for (auto [cbId, count] :
            { Expected { 1, 1 }, Expected { 2, 1 }, Expected { 3, 2 }, Expected { 4, 1 } }) {
            SCOPED_TRACE(cbId);
            auto answers = page->answersFor(cbId);
            ASSERT_EQ(answers.size(), count);
            EXPECT_EQ(answers.back().ret, base::Value::object());
            EXPECT_FALSE(answers.back().final);
        }
    }

    // Which orientations a window may take: all in stand-alone mode, else the host's answer, else
    // the information keys'.
    TEST_F(ApplicationStateTest, SupportedOrientations)
    {
        struct Case {
            const char* name;
            std::shared_ptr<XQObject> host; // none: stand-alone
            base::Value orientations; // null: no key
            unsigned mask;
        };
        const std::vector<Case> cases = {
            { "stand-alone", nullptr, base::Value(), 30 },
            { "host answers", std::make_shared<StateTestHost>(), base::Value(), 2 },
            { "landscape keys", std::make_shared<StateTestPlainHost>(),
                { "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight" }, 24 },
            { "unknown names", std::make_shared<StateTestPlainHost>(), { "sideways" }, 26 },
            { "not a list", std::make_shared<StateTestPlainHost>(),
                base::Value("UIInterfaceOrientationPortrait"), 26 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TearDown();
            SetUp();
            base::Value info { { "CFBundleIdentifier", "com.xq.tests" } };
            if (!c.orientations.is_null())
                info["UISupportedInterfaceOrientations"] = c.orientations;
            m_sandbox.setInfo(info);
            if (c.host)
                useHostDelegate(c.host);
            auto delegate = makeDelegate();
            delegate->didFinishLaunchingWithOptions(base::Value::object());
            auto invocation = sendToApplicationDelegate(
                "application:supportedInterfaceOrientationsForWindow:", { XQValue(), XQValue() });
            ASSERT_NE(invocation, nullptr);
            ASSERT_TRUE(invocation->returnValue().value());
            EXPECT_EQ(invocation->returnValue().value()->get<unsigned>(), c.mask);
        }
    }

    // Keyboard extensions follow the main widget (allowed without one); other extension points are
    // always allowed.
    TEST_F(ApplicationStateTest, ExtensionPoints)
    {
        auto delegate = makeDelegate();
        EXPECT_TRUE(delegate->shouldAllowExtensionPointIdentifier(XQKeyboardExtensionPointIdentifier));
        EXPECT_TRUE(delegate->shouldAllowExtensionPointIdentifier("com.example.share"));
    }

    // The user agent: a plain part is appended to the web engine's own and stored; forbidden parts
    // are removed from the answer only; an overwrite replaces it.
    TEST_F(ApplicationStateTest, UserAgent)
    {
        auto delegate = makeDelegate();
        delegate->userAgents().setDefaultUserAgent("Mozilla/5.0 (Phone) Engine/1");
        delegate->userAgents().setUserAgent(base::Value("XQ/3.0.60"), false);
        delegate->userAgents().setUserAgent(base::Value(12), false);
        EXPECT_EQ(base::UserDefaults::standard().stringForKey(XQUserAgentStore::defaultsKey),
            "Mozilla/5.0 (Phone) Engine/1 XQ/3.0.60");
        EXPECT_EQ(delegate->userAgents().userAgent(), "Mozilla/5.0 (Phone) Engine/1 XQ/3.0.60");

        delegate->userAgents().addForbiddenUserAgent(base::Value(" (Phone)"));
        delegate->userAgents().addForbiddenUserAgent(base::Value(" (Phone)"));
        EXPECT_EQ(delegate->userAgents().forbiddenUserAgents().size(), 1u);
        EXPECT_EQ(delegate->userAgents().userAgent(), "Mozilla/5.0 Engine/1 XQ/3.0.60");
        EXPECT_EQ(base::UserDefaults::standard().stringForKey(XQUserAgentStore::defaultsKey),
            "Mozilla/5.0 (Phone) Engine/1 XQ/3.0.60");

        // An overwrite keeps the custom parts appended.
        delegate->userAgents().setUserAgent(base::Value("Custom/2"), true);
        EXPECT_EQ(delegate->userAgents().userAgent(), "Custom/2 XQ/3.0.60");
        delegate->userAgents().saveNewUserAgent(std::nullopt);
        EXPECT_EQ(delegate->userAgents().userAgent(), "Custom/2 XQ/3.0.60");
    }

    // A second delegate prepares nothing and leaves the singleton alone.
    TEST_F(ApplicationStateTest, SecondDelegateIsNotTheSingleton)
    {
        auto first = makeDelegate();
        auto second = XQAppDelegate::create();
        EXPECT_EQ(XQAppDelegate::appDelegate(), first);
        EXPECT_NE(second, first);
        EXPECT_EQ(XQRuntime::getClass("XQAppDelegate")->xq_invokeMethod("appDelegate").object(), first);
        auto made = std::dynamic_pointer_cast<XQAppDelegate>(XQRuntime::createInstance("XQAppDelegate"));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(XQAppDelegate::appDelegate(), first);
    }

} // namespace
} // namespace xqtest
