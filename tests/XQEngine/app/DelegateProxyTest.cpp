#include "tests/XQEngine/app/AppDelegateTestSupport.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateProxy.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "platform/base/NotificationCenter.h"

namespace xqtest {

// Receivers that write "<name>:<selector>" to the call log. The host delegate of an embedding
// application has the newer URL message, the window property and a message outside the
// protocol; handler A has the newer URL message and the foreground; handler B only the older URL
// message and the background fetch, which it completes itself (the engine gives it a completion
// that does nothing).
class ProxyTestHost : public XQObject { };
class ProxyTestHandlerA : public XQObject { };
class ProxyTestHandlerB : public XQObject { };
class ProxyTestHostWithFetch : public XQObject { };

namespace {

    void logCall(const std::string& who, const std::shared_ptr<XQInvocation>& invocation)
    {
        callLog().push_back(who + ":" + invocation->selector());
    }

} // namespace

XQ_REGISTER_CLASS(ProxyTestHost, XQObject)
{
    cls.instanceMethod(
        "application:openURL:options:", [](ProxyTestHost&, const std::shared_ptr<XQInvocation>& invocation) {
            logCall("host", invocation);
            return base::Value(false);
        });
    cls.instanceMethod("window",
        [](ProxyTestHost&, const std::shared_ptr<XQInvocation>& invocation) { logCall("host", invocation); });
    cls.instanceMethod("applicationWillEnterForeground:",
        [](ProxyTestHost&, const std::shared_ptr<XQInvocation>& invocation) { logCall("host", invocation); });
    cls.instanceMethod("hostOnlyMessage",
        [](ProxyTestHost&, const std::shared_ptr<XQInvocation>& invocation) { logCall("host", invocation); });
    cls.instanceMethod("setNoticeClickedUserInfo:",
        [](ProxyTestHost&, const std::shared_ptr<XQInvocation>& invocation) { logCall("host", invocation); });
}

XQ_REGISTER_CLASS(ProxyTestHostWithFetch, XQObject)
{
    cls.instanceMethod(XQAppDelegateProxy::fetchSelector,
        [](ProxyTestHostWithFetch&, const std::shared_ptr<XQInvocation>& invocation) {
            logCall("host", invocation);
            invocation->callBlockArgument(2, base::Value(1));
        });
}

XQ_REGISTER_CLASS(ProxyTestHandlerA, XQObject)
{
    cls.instanceMethod("application:openURL:options:",
        [](ProxyTestHandlerA&, const std::shared_ptr<XQInvocation>& invocation) {
            logCall("A", invocation);
        });
    cls.instanceMethod("applicationWillEnterForeground:",
        [](ProxyTestHandlerA&, const std::shared_ptr<XQInvocation>& invocation) {
            logCall("A", invocation);
        });
    cls.instanceMethod("application:didFinishLaunchingWithOptions:",
        [](ProxyTestHandlerA&, const std::shared_ptr<XQInvocation>& invocation) {
            callLog().push_back("A:launch " + invocation->valueArgument(1).dump());
        });
    cls.instanceMethod("window", [](ProxyTestHandlerA&, const std::shared_ptr<XQInvocation>& invocation) {
        logCall("A", invocation);
    });
}

XQ_REGISTER_CLASS(ProxyTestHandlerB, XQObject)
{
    cls.instanceMethod("application:openURL:sourceApplication:annotation:",
        [](ProxyTestHandlerB&, const std::shared_ptr<XQInvocation>& invocation) {
            callLog().push_back("B:" + invocation->selector() + " "
                + invocation->valueArgument(1).get<std::string>() + " "
                + invocation->valueArgument(2).get<std::string>());
        });
    cls.instanceMethod(XQAppDelegateProxy::fetchSelector,
        [](ProxyTestHandlerB&, const std::shared_ptr<XQInvocation>& invocation) {
            logCall("B", invocation);
            invocation->callBlockArgument(2, base::Value(2));
        });
    cls.instanceMethod("application:didFinishLaunchingWithOptions:",
        [](ProxyTestHandlerB&, const std::shared_ptr<XQInvocation>&) { callLog().push_back("B:launch"); });
}

// A module whose launch hook runs before the handlers hear of the launch.
class ProxyTestLaunchModule : public XQObject { };
XQ_REGISTER_CLASS(ProxyTestLaunchModule, XQObject)
{
    cls.classMethod("onAppLaunch:",
        [](const base::Value& options) { callLog().push_back("module:onAppLaunch " + options.dump()); });
}
[[maybe_unused]] const bool registeredLaunchModule
    = (XQRegisterModule("proxyTestLaunch", XQRuntime::getClass("ProxyTestLaunchModule")), true);

namespace {

    class DelegateProxyTest : public AppDelegateTest {
    protected:
        // The engine's notifications, in the call log beside the messages.
        void SetUp() override
        {
            AppDelegateTest::SetUp();
            for (const char* name :
                { XQURLIntake::appIntentNotification, XQNotificationIntake::noticeClickedNotification })
                base::NotificationCenter::defaultCenter().addObserver(
                    this, name, [name](const base::Notification&) {
                        callLog().push_back(std::string("engine:") + name);
                    });
        }
        void TearDown() override
        {
            base::NotificationCenter::defaultCenter().removeObservers(this);
            AppDelegateTest::TearDown();
        }

        std::shared_ptr<ProxyTestHandlerA> m_handlerA = std::make_shared<ProxyTestHandlerA>();
        std::shared_ptr<ProxyTestHandlerB> m_handlerB = std::make_shared<ProxyTestHandlerB>();
    };

    // The launch work runs the module launch hooks, records the launch URL, tells the handlers in
    // registration order and then installs the proxy around the platform's delegate.
    TEST_F(DelegateProxyTest, LaunchWorkOrderAndProxyInstallation)
    {
        auto host = std::make_shared<ProxyTestHost>();
        useHostDelegate(host);
        auto delegate = makeDelegate();
        delegate->handlers().addAppHandle(m_handlerA);
        delegate->handlers().addAppHandle(m_handlerB);
        delegate->handlers().addAppHandle(m_handlerA);
        delegate->handlers().addAppHandle(nullptr);
        // After the permission service, which the delegate registered as it was made.
        EXPECT_EQ(delegate->handlers().appHandleArray(),
            (XQAppHandleArray { XQPermissionManager::sharedManager(), m_handlerA, m_handlerB }));

        EXPECT_TRUE(
            delegate->didFinishLaunchingWithOptions(base::Value { { XQLaunchOptionsURLKey, "xqdemo://x" } }));
        EXPECT_EQ(callLog(),
            (std::vector<std::string> {
                "module:onAppLaunch {\"UIApplicationLaunchOptionsURLKey\":\"xqdemo://x\"}",
                "engine:kEventsAppIntentNotification",
                "A:launch {\"UIApplicationLaunchOptionsURLKey\":\"xqdemo://x\"}", "B:launch" }));

        auto proxy = delegate->handlers().appDelegateProxy();
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(XQAppDelegateSlot::shared().delegate(), proxy);
        EXPECT_EQ(proxy->appDelegate(), host);
        EXPECT_EQ(proxy->xqAppDelegate(), delegate);
        EXPECT_TRUE(proxy->methodIsAppDelegateMethod("application:openURL:options:"));
        EXPECT_TRUE(proxy->shouldUncaughtMethod("setWindow:"));
    }

    // Embedded mode: every message reaches the host first, then the handlers that have it, then the
    // engine delegate, by the proxy's rules.
    TEST_F(DelegateProxyTest, EmbeddedHostHandlersThenEngine)
    {
        auto host = std::make_shared<ProxyTestHost>();
        useHostDelegate(host);
        auto delegate = makeDelegate();
        delegate->handlers().addAppHandle(m_handlerA);
        delegate->handlers().addAppHandle(m_handlerB);
        delegate->didFinishLaunchingWithOptions(base::Value::object());

        struct Case {
            const char* selector;
            std::vector<XQValue> arguments;
            std::vector<std::string> calls;
        };
        const std::vector<Case> cases = {
            // The older message reaches handler B through the engine delegate, which then opens the URL.
            { "application:openURL:options:",
                { XQValue(), base::Value("xqdemo://a?b=1"),
                    base::Value { { XQOpenURLOptionsSourceApplicationKey, "com.example.src" } } },
                { "host:application:openURL:options:", "A:application:openURL:options:",
                    "B:application:openURL:sourceApplication:annotation: xqdemo://a?b=1 com.example.src",
                    "engine:kEventsAppIntentNotification" } },
            { "applicationWillEnterForeground:", { XQValue() },
                { "host:applicationWillEnterForeground:", "A:applicationWillEnterForeground:" } },
            // Only the host has the window, whoever else has it.
            { "window", {}, { "host:window" } },
            // Outside the protocol: the host alone when it has the message ...
            { "hostOnlyMessage", {}, { "host:hostOnlyMessage" } },
            { "setNoticeClickedUserInfo:", { base::Value { { "type", 1 } } },
                { "host:setNoticeClickedUserInfo:" } },
            // ... the engine alone when only the engine has it.
            { "setNeedRebootApp", {}, {} },
            // Nobody has it: not sent at all.
            { "applicationSignificantTimeChange:", { XQValue() }, {} },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.selector);
            callLog().clear();
            // Messages outside the protocol are sent straight to the proxy (the platform asks
            // before it sends, and the proxy answers only for protocol messages).
            std::shared_ptr<XQInvocation> invocation;
            if (delegate->handlers().appDelegateProxy()->methodIsAppDelegateMethod(c.selector)) {
                invocation = sendToApplicationDelegate(c.selector, c.arguments);
            } else {
                invocation = XQInvocation::invocationWithSelector(c.selector, c.arguments);
                EXPECT_TRUE(XQSendInvocation(*XQAppDelegateSlot::shared().delegate(), invocation));
            }
            EXPECT_EQ(callLog(), c.calls);
            if (std::string(c.selector) == "application:openURL:options:") {
                // The host said no; the platform still hears yes.
                ASSERT_NE(invocation, nullptr);
                EXPECT_EQ(*invocation->returnValue().value(), base::Value(true));
                EXPECT_EQ(delegate->urls().openUrlString(), "xqdemo://a?b=1");
            }
            if (std::string(c.selector) == "applicationSignificantTimeChange:") {
                EXPECT_EQ(invocation, nullptr);
            }
        }
        EXPECT_TRUE(delegate->needRebootApp());
        EXPECT_EQ(delegate->notifications().noticeClickedUserInfo(), std::nullopt);

        // A handler registered later is seen by the proxy at once; a removed one no more.
        auto lateHandler = std::make_shared<ProxyTestHandlerA>();
        delegate->handlers().removeAppHandle(m_handlerA);
        delegate->handlers().addAppHandle(lateHandler);
        callLog().clear();
        sendToApplicationDelegate("applicationWillEnterForeground:", { XQValue() });
        EXPECT_EQ(callLog(),
            (std::vector<std::string> {
                "host:applicationWillEnterForeground:", "A:applicationWillEnterForeground:" }));
        EXPECT_FALSE(delegate->needRebootApp());
    }

    // Stand-alone mode: the engine delegate is the host, so it hears every message once, before the
    // handlers.
    TEST_F(DelegateProxyTest, StandAloneEngineFirstThenHandlers)
    {
        auto delegate = makeDelegate();
        delegate->handlers().addAppHandle(m_handlerA);
        delegate->didFinishLaunchingWithOptions(base::Value::object());
        ASSERT_EQ(XQAppDelegateSlot::shared().delegate(), delegate->handlers().appDelegateProxy());
        callLog().clear();

        sendToApplicationDelegate(
            "application:openURL:options:", { XQValue(), base::Value("xqdemo://s"), base::Value::object() });
        EXPECT_EQ(callLog(),
            (std::vector<std::string> {
                "engine:kEventsAppIntentNotification", "A:application:openURL:options:" }));
    }

    // The background fetch never reaches a handler directly from the proxy and is completed exactly
    // once: by the host when it has the message, else by the engine; the handlers' completions do
    // nothing.
    TEST_F(DelegateProxyTest, BackgroundFetchCompletedOnce)
    {
        struct Case {
            const char* name;
            std::shared_ptr<XQObject> host; // none: stand-alone
            std::vector<std::string> calls;
            std::vector<int> completions;
        };
        const std::vector<Case> cases = {
            { "stand-alone", nullptr, { "B:" + std::string(XQAppDelegateProxy::fetchSelector) }, { 0 } },
            { "host with the fetch", std::make_shared<ProxyTestHostWithFetch>(),
                { "host:" + std::string(XQAppDelegateProxy::fetchSelector),
                    "B:" + std::string(XQAppDelegateProxy::fetchSelector) },
                { 1 } },
            // The host lacks it: nobody but the engine can complete it.
            { "host without the fetch", std::make_shared<ProxyTestHost>(),
                { "B:" + std::string(XQAppDelegateProxy::fetchSelector) }, { 0 } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TearDown();
            SetUp();
            if (c.host)
                useHostDelegate(c.host);
            auto delegate = makeDelegate();
            delegate->handlers().addAppHandle(m_handlerB);
            delegate->didFinishLaunchingWithOptions(base::Value::object());
            callLog().clear();

            std::vector<int> completions;
            auto block = XQInvocationBlock::blockWithFunction([&](XQValue result) {
                completions.push_back(result.value() ? result.value()->get<int>() : -1);
            });
            sendToApplicationDelegate(XQAppDelegateProxy::fetchSelector,
                { XQValue(), base::Value { { "aps", 1 } }, XQValue(block) });
            EXPECT_EQ(callLog(), c.calls);
            EXPECT_EQ(completions, c.completions);
        }
    }

    // With the switch off the platform's delegate stays as it was.
    TEST_F(DelegateProxyTest, SwitchOffKeepsPlatformDelegate)
    {
        auto configuration = XQEngine::engine()->configuration();
        configuration->setEnableAppDelegateProxy(false);
        auto delegate = makeDelegate();
        delegate->didFinishLaunchingWithOptions(base::Value::object());
        EXPECT_EQ(XQAppDelegateSlot::shared().delegate(), delegate);
        configuration->setEnableAppDelegateProxy(true);
    }

    // The general proxy: the origin first, then each extra delegate once, in the order added;
    // extra delegates that are gone receive nothing.
    TEST_F(DelegateProxyTest, GeneralDelegateProxy)
    {
        auto origin = std::make_shared<ProxyTestHost>();
        auto first = std::make_shared<ProxyTestHandlerA>();
        auto proxy = std::make_shared<XQDelegateProxy>();
        proxy->setOriginDelegate(origin);
        proxy->addDelegate(first);
        proxy->addDelegate(first);
        {
            auto gone = std::make_shared<ProxyTestHandlerA>();
            proxy->addDelegate(gone);
        }
        EXPECT_EQ(proxy->delegateHandlers().size(), 2u);
        EXPECT_TRUE(proxy->respondsToSelector("window"));
        EXPECT_FALSE(proxy->respondsToSelector("application:continueUserActivity:restorationHandler:"));
        ASSERT_TRUE(proxy->methodSignatureForSelector("application:didFinishLaunchingWithOptions:"));
        EXPECT_EQ(
            proxy->methodSignatureForSelector("application:didFinishLaunchingWithOptions:")->argumentCount,
            1u);

        XQSendInvocation(*proxy, XQInvocation::invocationWithSelector("window"));
        EXPECT_EQ(callLog(), (std::vector<std::string> { "host:window", "A:window" }));
    }

} // namespace
} // namespace xqtest

namespace xqtest {
namespace {

    using EmbeddedStartTest = AppDelegateTest;

    // A host starts the engine through KIVManager: the engine makes its delegate by name, runs the
    // launch work with the host's options and puts the proxy around the host's own delegate.
    TEST_F(EmbeddedStartTest, HostStartsEngineThroughKIVManager)
    {
        if (XQEngine::engine()->xqAppDelegate())
            GTEST_SKIP() << "the process engine was started before";
        auto host = std::make_shared<ProxyTestHost>();
        useHostDelegate(host);
        KIVManager::sharedManager()->initSDKWithLaunchOptions(
            base::Value { { XQLaunchOptionsURLKey, "hostapp://open?x=1" } });

        auto delegate = std::dynamic_pointer_cast<XQAppDelegate>(XQEngine::engine()->xqAppDelegate());
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(XQAppDelegate::appDelegate(), delegate);
        EXPECT_EQ(delegate->urls().appParam(), (base::Value { { "x", "1" } }));
        auto proxy = delegate->handlers().appDelegateProxy();
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->appDelegate(), host);
        EXPECT_EQ(XQAppDelegateSlot::shared().delegate(), proxy);

        // Embedded mode: a restart due at the return to the foreground is only forgotten.
        delegate->setNeedRebootApp();
        callLog().clear();
        sendToApplicationDelegate("applicationWillEnterForeground:", { XQValue() });
        EXPECT_EQ(callLog(), std::vector<std::string> { "host:applicationWillEnterForeground:" });
        EXPECT_FALSE(delegate->needRebootApp());
    }

} // namespace
} // namespace xqtest
