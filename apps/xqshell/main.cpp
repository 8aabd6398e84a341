// xqshell: runs a widget stand-alone, in a window of the device profile's size where there is a
// display, or headless. See ShellOptions.h for the command line and ShellStart.h for the start of
// the engine.

#include "XQEngine/widget/XQPrivacy.h"
#include "apps/xqshell/ShellBundle.h"
#include "apps/xqshell/ShellContext.h"
#include "apps/xqshell/ShellOptions.h"
#include "apps/xqshell/ShellScreenshot.h"
#include "apps/xqshell/ShellStart.h"
#include "native/core/QNTPageView.h"
#include "platform/base/Bundle.h"
#include "platform/base/Sandbox.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/host/ScreenCapture.h"
#include "platform/host/SimulatorWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/web/WebView.h"

#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long the end of a run waits for the web views' pictures of their pages: WebKit answers
// within milliseconds on an idle machine, seconds on a busy one.
constexpr double snapshotLimitSeconds = 20;

struct Run {
    GMainLoop* loop = nullptr;
    Clock::time_point started;
    bool reportedLoad = false;
    bool interrupted = false;
    // The status the application ended itself with (its "Exit"), when it did.
    std::optional<int> endedWith;
};

void fail(const std::string& message)
{
    std::fprintf(stderr, "xqshell: %s\n", message.c_str());
}

std::string absolutePath(const std::string& path)
{
    std::error_code error;
    auto made = std::filesystem::absolute(path, error);
    return error ? path : made.lexically_normal().string();
}

gboolean quitOnSignal(gpointer data)
{
    auto* run = static_cast<Run*>(data);
    run->interrupted = true;
    g_main_loop_quit(run->loop);
    return G_SOURCE_CONTINUE;
}

gboolean quitAfterTime(gpointer data)
{
    g_main_loop_quit(static_cast<Run*>(data)->loop);
    return G_SOURCE_REMOVE;
}

void reportLoad(Run& run, const std::string& address)
{
    run.reportedLoad = true;
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started);
    std::fprintf(stderr, "xqshell: start page loaded in %lld ms: %s\n",
        static_cast<long long>(elapsed.count()), address.c_str());
}

// One line when the first page on the screen has finished loading: what a user waits for, and
// what the start-up benchmark measures.
gboolean watchFirstLoad(gpointer data)
{
    auto* run = static_cast<Run*>(data);
    if (run->reportedLoad)
        return G_SOURCE_REMOVE;
    for (const auto& view : host::ScreenCapture::visibleWebViews()) {
        if (view->url().empty() || view->isLoading() || view->estimatedProgress() < 1)
            continue;
        reportLoad(*run, view->url());
        // A first picture of the loaded page, which the screen paints until a later one.
        view->takeSnapshot([](std::shared_ptr<ui::Image>) {});
        return G_SOURCE_REMOVE;
    }
    // A native (".qnt") page has no web load: it is loaded once its script has run.
    for (const auto& page : QNTPageView::pagesOnScreen()) {
        if (!page->loadFinished())
            continue;
        reportLoad(*run, page->url().value_or(""));
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The picture at the end of the run: the screen once every visible web view has given a fresh
// snapshot, with a line on standard error when it may not show the page.
bool writeScreenshot(const std::string& path, Run& run)
{
    watchFirstLoad(&run); // a load that finished since the last look counts
    if (auto problem = ShellScreenshot::pageNotShown(run.reportedLoad))
        std::fprintf(stderr, "xqshell: %s after %.1f s; the screenshot may not show it\n", problem->c_str(),
            secondsSince(run.started));
    if (!ShellScreenshot::refreshWebSnapshots(snapshotLimitSeconds))
        std::fprintf(stderr,
            "xqshell: a web view gave no picture of its page in %g s; the screenshot shows its last one\n",
            snapshotLimitSeconds);
    base::Status written = ShellScreenshot::writePNG(path);
    if (written) {
        std::fprintf(stderr, "xqshell: screenshot written to %s\n", path.c_str());
        return true;
    }
    fail("could not write the screenshot: " + written.error());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Run run;
    run.started = Clock::now();

    auto parsed = parseShellOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.options) {
        fail(parsed.error);
        return 2;
    }
    const ShellOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(shellUsage().c_str(), stdout);
        std::fputs("\nkeys in the window:\n", stdout);
        std::fputs(host::SimulatorWindow::keyHelp(), stdout);
        return 0;
    }

    auto prepared = ShellBundle::prepare(options.app, EngineResources::builtIn());
    if (!prepared) {
        fail("cannot prepare the application bundle: " + prepared.error());
        return 1;
    }
    std::unique_ptr<ShellBundle> bundle = std::move(*prepared);
    if (bundle->configProblem())
        std::fprintf(stderr, "xqshell: %s; the engine starts and shows its configuration alert\n",
            bundle->configProblem()->c_str());
    std::string error;
    // The bundle first: the profile search and the default sandbox follow it.
    base::Bundle::setMainBundlePath(bundle->path());
    if (auto packaged = XQPrivacy::loadPackagedSettings(options.settings); !packaged) {
        fail("packaged settings: " + packaged.error());
        return 1;
    }
    if (options.profile) {
        auto profile = ui::DeviceProfile::named(*options.profile, &error);
        if (!profile) {
            fail("device profile " + *options.profile + ": " + error);
            return 1;
        }
        ui::Screen::main().setProfile(*profile);
    }
    // The simulated device starts from the same profile's "device" entry (permissions, position,
    // battery ...); the default profile's when none was named.
    if (!device::SimulatedDevice::shared().loadProfileNamed(options.profile.value_or("phone-classic"), &error)
        && options.profile) {
        fail("device profile " + *options.profile + ": " + error);
        return 1;
    }
    // Another application's address (a call, the settings page ...) goes to the device's URL
    // handler, which refuses every scheme but its allowed ones, and from there to the desktop only
    // from a window the user works in.
    device::SimulatedDevice::shared().urlHandler().setOpensExternally(!options.headless);
    device::SimulatedDevice::shared().urlHandler().serve(ui::Application::shared());

    ShellContext context;
    context.options = options;
    context.bundlePath = bundle->path();
    context.widgetPath = bundle->widgetPath();
    context.sandboxPath = options.sandbox ? absolutePath(*options.sandbox) : base::Sandbox::defaultRootPath();

    bool display = web::WebView::isAvailable();
    if (!options.headless && !display) {
        fail("no display to open a window on; use --headless (web pages need an X display too: "
             "xvfb-run -a xqshell --headless ...)");
        return 1;
    }
    if (!display) {
        // The web engine cannot even be set up without one: the widget's pages could not load.
        fail("no display for the web pages, not even headless (run under xvfb-run -a: "
             "xvfb-run -a xqshell --headless ...)");
        bundle->remove();
        return 1;
    }

    std::unique_ptr<host::SimulatorWindow> window;
    if (!options.headless) {
        window = std::make_unique<host::SimulatorWindow>("xqshell - " + bundle->displayName());
        if (options.screenshot)
            window->setScreenshotPath(*options.screenshot);
        window->setCloseHandler([&run] { g_main_loop_quit(run.loop); });
        if (!window->show()) {
            fail("cannot open the window");
            return 1;
        }
        context.window = window.get();
        std::fprintf(stderr, "xqshell: %s on a %g x %g point screen; keys:\n%s",
            bundle->displayName().c_str(), ui::Screen::main().bounds().width(),
            ui::Screen::main().bounds().height(), host::SimulatorWindow::keyHelp());
    }

    run.loop = g_main_loop_new(nullptr, FALSE);
    guint signalSources[] = { g_unix_signal_add(SIGINT, quitOnSignal, &run),
        g_unix_signal_add(SIGTERM, quitOnSignal, &run), g_unix_signal_add(SIGHUP, quitOnSignal, &run) };
    g_timeout_add(10, watchFirstLoad, &run);

    auto endRun = [&run](int status) {
        if (run.endedWith)
            return;
        run.endedWith = status;
        std::fprintf(stderr, "xqshell: the application ended itself (status %d)\n", status);
        g_main_loop_quit(run.loop);
    };
    if (!startEngine(context, endRun)) {
        window.reset();
        bundle->remove();
        return 1;
    }

    if (options.exitAfter)
        g_timeout_add(static_cast<guint>(*options.exitAfter * 1000), quitAfterTime, &run);
    g_main_loop_run(run.loop);

    int status = run.endedWith.value_or(0);
    // Headless, the screenshot is the program's output: one is always written.
    std::string screenshot = options.screenshot.value_or(options.headless ? "xqshell-screenshot.png" : "");
    if (!screenshot.empty() && !writeScreenshot(absolutePath(screenshot), run))
        status = 1;
    ui::Application::shared().terminate();

    for (guint source : signalSources)
        g_source_remove(source);
    window.reset();
    bundle->remove();
    g_main_loop_unref(run.loop);
    return status;
}
