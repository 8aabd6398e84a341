// xqhost: a small host application that embeds the engine, as an application built around the
// SDK does. It has an application delegate of its own and a window of its own: its own bar at
// the top, and below it the widget. Its application:didFinishLaunchingWithOptions: starts the
// engine through KIVManager with a configuration of its own (the log switch, the widget folder
// of the command line as the main widget's folder, the delegate proxy on), which puts the engine
// in its embedded mode: no launch window and no main window of the engine's, its delegate proxy
// around the host's delegate. The host then places a widget container of the main widget under
// its bar and starts it.
//
//   xqhost [--headless] [--screenshot FILE] [--exit-after SECONDS] [--sandbox DIR]
//          [--profile NAME] [--log] [--settings FILE] WIDGET

#include "XQEngine/app/XQApplicationMain.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "apps/xqshell/ShellBundle.h"
#include "apps/xqshell/ShellOptions.h"
#include "apps/xqshell/ShellScreenshot.h"
#include "platform/base/Bundle.h"
#include "platform/base/Sandbox.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/host/SimulatorWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The host's own bar: the status bar's 20 points and a 44-point bar with the host's title.
constexpr double hostStatusBarHeight = 20;
constexpr double hostBarHeight = 44;
// How long the end of a run waits for the web views' pictures of their pages.
constexpr double hostSnapshotLimitSeconds = 20;

struct HostSettings {
    bool log = false;
    std::string widgetPath;
    std::string title;
};

HostSettings& hostSettings()
{
    static HostSettings settings;
    return settings;
}

// The host's screen: its bar over the widget container, which it keeps as a child.
class HostViewController : public ui::ViewController {
public:
    explicit HostViewController(std::shared_ptr<KIVWidgetContainer> container)
        : m_container(std::move(container))
    {
    }

    void viewDidLoad() override
    {
        const auto& root = view();
        ui::Rect bounds = root->bounds();
        root->setBackgroundColor(ui::Color::white());
        double barBottom = hostStatusBarHeight + hostBarHeight;
        auto bar = ui::Label::create({ 0, 0, bounds.width(), barBottom });
        bar->setBackgroundColor(ui::Color(0.13, 0.35, 0.62));
        bar->setTextColor(ui::Color::white());
        bar->setFont(ui::Font::boldSystemFont(17));
        bar->setTextAlignment(ui::TextAlignment::center);
        bar->setText(hostSettings().title);
        bar->setAutoresizingMask(ui::FlexibleWidth);
        root->addSubview(bar);

        addChildViewController(m_container);
        const auto& content = m_container->view();
        content->setFrame({ 0, barBottom, bounds.width(), bounds.height() - barBottom });
        content->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(content);
        m_container->didMoveToParentViewController(this);
    }

private:
    std::shared_ptr<KIVWidgetContainer> m_container;
};

// The host application's delegate: the platform's application delegate of this program.
class XQHostAppDelegate : public XQObject {
public:
    bool didFinishLaunching(const base::Value& launchOptions)
    {
        auto configuration = std::make_shared<KIVConfiguration>();
        configuration->setEnableLog(hostSettings().log);
        configuration->setDefaultWidgetPath(hostSettings().widgetPath);
        configuration->setEnableAppDelegateProxy(true);
        KIVManager::sharedManager()->initSDKWithLaunchOptions(launchOptions, configuration);

        auto container = KIVWidgetContainer::widgetContainerWithWidget(XQWidget::mainWidget());
        if (!container) {
            std::fprintf(
                stderr, "xqhost: the engine opened no widget from %s\n", hostSettings().widgetPath.c_str());
            return false;
        }
        m_window = ui::Window::create(ui::Screen::main().bounds());
        m_window->setRootViewController(std::make_shared<HostViewController>(container));
        m_window->makeKeyAndVisible();
        container->startLoad();
        return true;
    }

private:
    std::shared_ptr<ui::Window> m_window;
};

XQ_REGISTER_CLASS(XQHostAppDelegate, XQObject)
{
    cls.instanceMethod("application:didFinishLaunchingWithOptions:",
        [](XQHostAppDelegate& self, const std::shared_ptr<XQInvocation>& invocation) {
            return base::Value(self.didFinishLaunching(invocation->valueArgument(1)));
        });
}

std::string hostUsage()
{
    return "usage: xqhost [options] WIDGET\n"
           "A host application that embeds the engine (KIVManager) and shows the widget folder\n"
           "WIDGET (holding config.xml) under a bar of its own.\n"
           "\n"
           "options:\n"
           "  --sandbox DIR         the application's container\n"
           "  --profile NAME        the device profile (resources/profiles/NAME.json)\n"
           "  --headless            no window: the screen is drawn off the display\n"
           "  --screenshot FILE     a PNG of the whole screen when the program ends\n"
           "  --exit-after SECONDS  end after that many seconds\n"
           "  --log                 the engine's log (the host's configuration), page console\n"
           "                        lines included, on standard output\n"
           "  --settings FILE       the application's packaged settings (see xqshell --help)\n"
           "  --help                this text\n";
}

gboolean hostQuit(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_CONTINUE;
}

gboolean hostQuitOnce(gpointer loop)
{
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

int hostFail(const std::string& message)
{
    std::fprintf(stderr, "xqhost: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    auto parsed = parseShellOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        hostFail(parsed.error);
        return 2;
    }
    const ShellOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(hostUsage().c_str(), stdout);
        return 0;
    }
    if (options.ide || options.openURL || options.universalLink || options.remoteNotification) {
        hostFail("only the options of xqhost --help apply to the host");
        return 2;
    }
    std::error_code error;
    auto widget = std::filesystem::absolute(options.app, error).lexically_normal().string();
    if (!std::filesystem::is_regular_file(widget + "/config.xml", error))
        return hostFail("no widget folder (with config.xml) at " + options.app);

    // The host's bundle: the engine's files (Engine.bundle, module list) beside the widget.
    auto prepared = ShellBundle::prepare(widget, EngineResources::builtIn());
    if (!prepared)
        return hostFail("cannot prepare the application bundle: " + prepared.error());
    std::unique_ptr<ShellBundle> bundle = std::move(*prepared);
    base::Bundle::setMainBundlePath(bundle->path());
    if (auto packaged = XQPrivacy::loadPackagedSettings(options.settings); !packaged)
        return hostFail("packaged settings: " + packaged.error());
    std::string problem;
    if (options.profile) {
        auto profile = ui::DeviceProfile::named(*options.profile, &problem);
        if (!profile)
            return hostFail("device profile " + *options.profile + ": " + problem);
        ui::Screen::main().setProfile(*profile);
    }
    device::SimulatedDevice::shared().loadProfileNamed(options.profile.value_or("phone-classic"), &problem);
    std::string sandbox = options.sandbox ? std::filesystem::absolute(*options.sandbox, error).string()
                                          : base::Sandbox::defaultRootPath();
    if (!base::Sandbox::setRoot(sandbox))
        return hostFail("cannot make the sandbox at " + sandbox);
    if (!web::WebView::isAvailable())
        return hostFail("no display for the web pages (run under xvfb-run -a xqhost --headless ...)");

    hostSettings() = { options.log, widget, "Host - " + bundle->displayName() };
    std::unique_ptr<host::SimulatorWindow> window;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    if (!options.headless) {
        window = std::make_unique<host::SimulatorWindow>("xqhost - " + bundle->displayName());
        if (options.screenshot)
            window->setScreenshotPath(*options.screenshot);
        window->setCloseHandler([loop] { g_main_loop_quit(loop); });
        if (!window->show())
            return hostFail("cannot open the window");
    }
    guint signalSources[]
        = { g_unix_signal_add(SIGINT, hostQuit, loop), g_unix_signal_add(SIGTERM, hostQuit, loop) };

    // The platform starts the host's delegate; the host starts the engine from it.
    auto delegate = std::make_shared<XQHostAppDelegate>();
    if (!XQApplicationMain::launch(delegate, base::Value::object()))
        return hostFail("the host's application delegate is not in this build");
    if (options.exitAfter)
        g_timeout_add(static_cast<guint>(*options.exitAfter * 1000), hostQuitOnce, loop);
    g_main_loop_run(loop);

    int status = 0;
    std::string screenshot = options.screenshot.value_or(options.headless ? "xqhost-screenshot.png" : "");
    if (!screenshot.empty()) {
        if (!ShellScreenshot::refreshWebSnapshots(hostSnapshotLimitSeconds))
            std::fprintf(stderr, "xqhost: a web view gave no picture of its page in time\n");
        auto written = ShellScreenshot::writePNG(std::filesystem::absolute(screenshot, error).string());
        if (written)
            std::fprintf(stderr, "xqhost: screenshot written to %s\n", screenshot.c_str());
        else
            status = hostFail("could not write the screenshot: " + written.error());
    }
    ui::Application::shared().terminate();
    for (guint source : signalSources)
        g_source_remove(source);
    window.reset();
    bundle->remove();
    g_main_loop_unref(loop);
    return status;
}
