// An embedding host starts the engine through KIVManager and places a widget container itself:
// the engine builds no launch window and no main window, keeps the host's temporary files, puts
// its delegate proxy around the host's delegate, goes on when a consent page has nowhere to show
// and restarts by refreshing the widgets only.

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

namespace {
std::vector<std::string>& hostLog()
{
    static std::vector<std::string> log;
    return log;
}
} // namespace

// The host application's own delegate.
class EmbeddedTestHost : public XQObject { };
XQ_REGISTER_CLASS(EmbeddedTestHost, XQObject)
{
    cls.instanceMethod("application:openURL:options:",
        [](EmbeddedTestHost&, const std::shared_ptr<XQInvocation>&) { hostLog().push_back("host:openURL"); });
}

class EmbeddedTestLaunchModule : public XQObject { };
XQ_REGISTER_CLASS(EmbeddedTestLaunchModule, XQObject)
{
    cls.classMethod("onAppLaunch:", [](const base::Value&) { hostLog().push_back("module:onAppLaunch"); });
}
[[maybe_unused]] const bool registeredEmbeddedLaunchModule
    = (XQRegisterModule("embeddedTestLaunch", XQRuntime::getClass("EmbeddedTestLaunchModule")), true);

namespace {

TEST(EmbeddedStartTest, HostStartsTheEngineAndPlacesAContainer)
{
    if (!web::WebView::isAvailable())
        GTEST_SKIP() << "the container's page loads in WebKit, which needs a display (run under xvfb-run)";
    xqtest::SandboxScope scope("com.xq.embedded");
    xqtest::ManualClock clock;
    ui::Application::shared().resetForTesting();
    widgettest::CapturedAlerts quiet;

    // A widget that asks for consent with a page: embedded, with no host view for it.
    widgettest::writeWidget(scope.bundlePath() + "/widget",
        widgettest::config("A6000000000010",
            "<content src=\"index.html\"/>\n<access origin=\"*\"/>\n"
            "<preference name=\"privacyPromptMode\" value=\"custom\"/>"));
    widgettest::writeText(scope.bundlePath() + "/widget/index.html",
        "<!DOCTYPE html><html><head><title>start</title></head><body>Embedded</body></html>");
    widgettest::writeText(scope.bundlePath() + "/" + XQPrivacyPolicyManager::privacyPagePath, "// consent\n");
    XQWgtManager::manager().refreshMainWidget();
    std::string tmpFile = base::Sandbox::current().tmpPath() + "/host.txt";
    widgettest::writeText(tmpFile, "the host's");

    auto host = std::make_shared<EmbeddedTestHost>();
    XQAppDelegateSlot::shared().setDelegate(host);
    auto configuration = std::make_shared<KIVConfiguration>();
    configuration->setEnableAppDelegateProxy(true);
    KIVManager::sharedManager()->initSDKWithLaunchOptions(base::Value::object(), configuration);

    ASSERT_TRUE(XQEngine::engine()->isNativeSDK());
    auto delegate = XQAppDelegate::appDelegate();
    ASSERT_TRUE(delegate);
    EXPECT_EQ(XQEngine::engine()->xqAppDelegate(), std::static_pointer_cast<XQAppDelegateBase>(delegate));
    // No launch window, no main window, the host's files kept.
    EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
    EXPECT_FALSE(delegate->window());
    EXPECT_TRUE(base::FileUtils::isFile(tmpFile));
    // The consent page had nowhere to show: the launch work ran and only the services wait.
    EXPECT_EQ(hostLog(), std::vector<std::string> { "module:onAppLaunch" });
    EXPECT_FALSE(XQPrivacyPolicyManager::sharedManager().showingPrivacy());
    EXPECT_TRUE(XQPrivacyPolicyManager::sharedManager().agreedBlock());
    // The proxy stands around the host's delegate; the host hears URLs first.
    auto proxy = delegate->handlers().appDelegateProxy();
    ASSERT_TRUE(proxy);
    EXPECT_EQ(XQAppDelegateSlot::shared().delegate(), proxy);
    EXPECT_EQ(proxy->appDelegate(), host);
    XQAppDelegateSlot::shared().send("application:openURL:options:",
        { XQValue(), base::Value("xqhost://open?b=2"), base::Value::object() });
    ASSERT_FALSE(hostLog().empty());
    EXPECT_EQ(hostLog().back(), "host:openURL");
    EXPECT_EQ(delegate->urls().openUrlString(), "xqhost://open?b=2");

    // The host places a widget container in a window of its own and starts it.
    auto container = KIVWidgetContainer::widgetContainerWithWidget(XQWidget::mainWidget());
    ASSERT_TRUE(container);
    auto hostWindow = ui::Window::create(ui::Screen::main().bounds());
    hostWindow->setRootViewController(container);
    hostWindow->makeKeyAndVisible();
    container->startLoad();
    auto page = container->rootWindow() ? container->rootWindow()->webView() : nullptr;
    ASSERT_TRUE(page);
    ASSERT_TRUE(xqtest::waitFor([&] { return page->loadFinished(); }));
    EXPECT_EQ(delegate->keyWindow(), hostWindow);

    // Launch-window requests do nothing; a restart refreshes the widgets only; a restart due at
    // the return to the foreground is dropped.
    delegate->launchWindows().showLaunchView();
    delegate->launchWindows().removeLaunchView();
    EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
    int reboots = 0;
    base::NotificationCenter::defaultCenter().addObserver(
        &reboots, KIVEventCenter::customNotification, [&](const base::Notification& note) {
            auto event = note.objectAs<KIVEvent>();
            if (event && event->name() == "willRebootApp")
                ++reboots;
        });
    auto widgetBefore = XQWidget::mainWidget();
    delegate->rebootApp();
    EXPECT_EQ(reboots, 1);
    EXPECT_FALSE(delegate->window());
    EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
    EXPECT_NE(XQWidget::mainWidget(), widgetBefore);
    EXPECT_FALSE(delegate->urls().openUrlString());
    delegate->setNeedRebootApp();
    XQAppDelegateSlot::shared().send("applicationWillEnterForeground:", { XQValue() });
    EXPECT_FALSE(delegate->needRebootApp());
    EXPECT_EQ(reboots, 1);
    base::NotificationCenter::defaultCenter().removeObservers(&reboots);

    hostWindow->setRootViewController(nullptr);
    hostWindow->setHidden(true);
    XQAppDelegateSlot::shared().resetForTesting();
    ui::Application::shared().resetForTesting();
}

} // namespace
