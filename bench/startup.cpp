// Start-up: from process start to the start page's load finished, each run a new process:
//   - BareWebKit: this program again in its page mode (--bare-page URL), a plain WebKitGTK view
//     made with WebKit's own C API in an offscreen window, loading the sample widget's start page
//     (examples/widget-sample/index.html) from its file, as the web container benchmark's bare
//     page load does; it prints "loaded" when the load ends;
//   - Xqshell: `xqshell --headless` on the same widget, with a fresh sandbox, until it reports
//     "xqshell: start page loaded" on standard error (the engine's whole start: bundle, sandbox,
//     application delegate, launch work, first window, its page). Skipped with the program's
//     reason while the engine's start-up is not in the build.
// Times are wall-clock milliseconds; Xqshell also reports its ratio to BareWebKit ("vs_bare").
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY
// is unset (by hand: xvfb-run -a build-bench/bench/bench_startup).

#include "bench/BenchFolder.h"
#include "bench/SampleWidget.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double limitSeconds = 30;

struct Launch {
    std::optional<double> milliseconds; // until the marker was seen
    std::string output; // what the program wrote on the watched stream until then (or its end)
};

// Starts the program, reads `streamFd` (1 or 2) of it until a line holds `marker`, then ends it
// (SIGTERM, then waits for it).
Launch launchUntil(const std::vector<std::string>& command, int streamFd, const std::string& marker)
{
    Launch launch;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return launch;
    auto started = Clock::now();
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return launch;
    }
    if (child == 0) {
        dup2(pipeFds[1], streamFd);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    auto deadline = started + std::chrono::duration<double>(limitSeconds);
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd entry { pipeFds[0], POLLIN, 0 };
        int wait = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (poll(&entry, 1, std::max(wait, 1)) <= 0)
            break;
        ssize_t count = read(pipeFds[0], buffer, sizeof buffer);
        if (count <= 0)
            break; // the program ended
        launch.output.append(buffer, static_cast<size_t>(count));
        if (launch.output.find(marker) != std::string::npos) {
            launch.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
    }
    close(pipeFds[0]);
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return launch;
}

std::string selfPath()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

double& bareMilliseconds()
{
    static double milliseconds = 0;
    return milliseconds;
}

void BareWebKit(benchmark::State& state)
{
    auto folder = bench::sampleWidgetFolder();
    if (!folder || !std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (xvfb-run -a) and examples/widget-sample");
        return;
    }
    std::string url = "file://" + *folder + "/index.html";
    double total = 0;
    for (auto _ : state) {
        auto launch = launchUntil({ selfPath(), "--bare-page", url }, 1, "loaded");
        if (!launch.milliseconds) {
            state.SkipWithError(("the bare page did not load: " + launch.output).c_str());
            return;
        }
        state.SetIterationTime(*launch.milliseconds / 1000);
        total += *launch.milliseconds;
    }
    bareMilliseconds() = total / static_cast<double>(state.iterations());
}

void Xqshell(benchmark::State& state)
{
#ifndef XQSHELL_PATH
    state.SkipWithError("built without the xqshell program");
    return;
#else
    auto folder = bench::sampleWidgetFolder();
    if (!folder || !std::getenv("DISPLAY")) {
        state.SkipWithError("needs a display (xvfb-run -a) and examples/widget-sample");
        return;
    }
    std::string root = bench::temporaryFolder("startup");
    if (root.empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    double total = 0;
    int run = 0;
    for (auto _ : state) {
        std::string sandbox = root + "/sandbox-" + std::to_string(run++);
        // The screenshot written at the end goes with the sandbox, not into the working directory.
        auto launch = launchUntil({ XQSHELL_PATH, "--headless", "--sandbox", sandbox, "--screenshot",
                                      sandbox + ".png", "--exit-after", "30", *folder },
            2, "xqshell: start page loaded");
        if (!launch.milliseconds) {
            std::string reason = launch.output.find("start-up is not available") != std::string::npos
                ? "the engine's start-up is not available in this build"
                : "xqshell showed no start page within 30 s: " + launch.output;
            state.SkipWithError(reason.c_str());
            break;
        }
        state.SetIterationTime(*launch.milliseconds / 1000);
        total += *launch.milliseconds;
    }
    if (state.iterations() > 0 && total > 0 && bareMilliseconds() > 0)
        state.counters["vs_bare"] = (total / static_cast<double>(state.iterations())) / bareMilliseconds();
#endif
}

// The page mode: one plain WebKitGTK view, one load, "loaded" on standard output, exit.
int runBarePage(const char* url)
{
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 375, 667);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    static int outcome = -1;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
        if (event == WEBKIT_LOAD_FINISHED && outcome < 0)
            outcome = 0;
    }),
        nullptr);
    g_signal_connect(view, "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer) -> gboolean {
            outcome = 1;
            return FALSE;
        }),
        nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    while (outcome < 0)
        g_main_context_iteration(nullptr, TRUE);
    if (outcome == 0) {
        std::fputs("loaded\n", stdout);
        std::fflush(stdout);
    }
    // Straight out: the measure ends at the load, not at WebKit's tear-down.
    _exit(outcome);
}

} // namespace

BENCHMARK(BareWebKit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Xqshell)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--bare-page") == 0)
        return runBarePage(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
