// The network methods of kiv from a real page against a loopback server, side by side in one
// run:
//   - KivAjax / PageFetch: 1,000 sequential GETs of a 1 KiB answer, each started by the answer
//     of the one before, with kiv.ajax and with the page's own fetch() (target: kiv.ajax calls
//     per second at least 0.7 of fetch()'s);
//   - KivDownload / CurlDownload: one 64 MiB kiv.download to a file, and `curl -s -o` of the same
//     address (target: curl time / kiv time at least 0.9).
// The server runs on a thread of its own; every loop ends with a request to "/done", which the
// benchmark waits for, so both sides of a pair pay the same end marker.
//
// Web views need a display: `./xq bench` runs the benchmarks under `xvfb-run -a` when DISPLAY is
// unset (by hand: xvfb-run -a build-bench/bench/bench_net_page).

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "bench/BenchSupport.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int requestsPerIteration = 1000;
constexpr size_t smallSize = 1024;
constexpr size_t bigSize = 64u * 1024 * 1024;
constexpr double limitSeconds = 300;

// The loopback server: "/small" (1 KiB), "/big.bin" (64 MiB) and "/done", which counts.
class PageBenchServer {
public:
    static PageBenchServer& shared()
    {
        static PageBenchServer* server = new PageBenchServer;
        return *server;
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    bool ok() const { return m_port != 0; }
    int doneCount() const { return m_done.load(); }

private:
    PageBenchServer()
        : m_small(smallSize, 's')
        , m_big(bigSize)
    {
        for (size_t index = 0; index < m_big.size(); ++index)
            m_big[index] = static_cast<char>('a' + index % 26);
        std::promise<unsigned> port;
        auto ready = port.get_future();
        m_thread = std::thread([this, &port] { serve(port); });
        m_port = ready.get();
    }

    static void answer(SoupServerMessage* message, const std::string& type, const std::vector<char>& body)
    {
        soup_server_message_set_status(message, 200, nullptr);
        // The page is a file: fetch() needs the server's consent to read the answer.
        soup_message_headers_replace(
            soup_server_message_get_response_headers(message), "Access-Control-Allow-Origin", "*");
        soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_STATIC, body.data(), body.size());
    }

    void serve(std::promise<unsigned>& port)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
                auto* self = static_cast<PageBenchServer*>(data);
                std::string_view name = path;
                if (name == "/big.bin")
                    answer(message, "application/octet-stream", self->m_big);
                else if (name == "/done") {
                    ++self->m_done;
                    answer(message, "text/plain", self->m_small);
                } else
                    answer(message, "text/plain", self->m_small);
            },
            this, nullptr);
        port.set_value(bench::listenOnLoopback(server));
        while (true)
            g_main_context_iteration(context, TRUE);
    }

    std::vector<char> m_small;
    std::vector<char> m_big;
    std::thread m_thread;
    unsigned m_port = 0;
    std::atomic<int> m_done { 0 };
};

const char* pageHTML = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>bench</body></html>";

// The loops of the page; each ends with one request to the end marker.
const char* pageLoops = R"(
function ajaxLoop(n, url, done) { var i = 0; (function next() {
    if (i++ < n) kiv.ajax({ url: url, dataType: 'text' }, next); else kiv.ajax({ url: done, dataType: 'text' }, function () {}); })(); }
function fetchLoop(n, url, done) { var i = 0; (function next() {
    if (i++ < n) fetch(url).then(function (r) { return r.text(); }).then(next); else fetch(done); })(); }
function downloadOnce(url, done) { kiv.download({ url: url, cache: false }, function () { kiv.ajax({ url: done, dataType: 'text' }, function () {}); }); }
0;)";

bool runUntil(const std::function<bool()>& condition)
{
    return base::RunLoop::main().runUntil(condition, limitSeconds);
}

// Once: a throw-away sandbox and bundle with the engine scripts, the kiv module and a widget.
std::shared_ptr<XQWidget> benchWidget()
{
    static std::shared_ptr<XQWidget> widget = []() -> std::shared_ptr<XQWidget> {
        std::string scripts = XQ_ENGINE_SCRIPTS_DIR;
        if (!std::filesystem::exists(scripts + "/base.js") || !web::WebView::isAvailable())
            return nullptr;
        return bench::makeBenchWidget(scripts,
            { "com.xq.bench.net", "A0000000000044", "index.html", std::string(pageHTML),
                std::string(R"([{"name": "kiv", "class": "XQKIV"}])") });
    }();
    return widget;
}

std::optional<base::Value> evaluate(KIVWebView& page, const std::string& script)
{
    std::optional<base::Value> result;
    page.evaluateJavaScript(script, [&](const base::Value& value, const auto&) { result = value; });
    if (!runUntil([&] { return result.has_value(); }))
        return std::nullopt;
    return result;
}

// The page with kiv ready and the loops defined, or none after skipping the benchmark.
std::shared_ptr<KIVWebView> benchPage(benchmark::State& state)
{
    auto widget = benchWidget();
    if (!widget || !PageBenchServer::shared().ok()) {
        state.SkipWithError(
            "needs a display (xvfb-run -a), the build's engine scripts and the loopback server");
        return nullptr;
    }
    auto context = XQPageContext::initWithViewController(nullptr, nullptr, widget);
    std::string index = widget->filePathInWidget("index.html");
    auto page = KIVWebView::initWithFrame(
        ui::Rect(0, 0, 375, 667), base::Value({ { "url", index } }), context, std::nullopt);
    page->setUrl("file://" + index);
    std::optional<bool> outcome;
    page->startLoadWithCompletion([&](bool success, const auto&) { outcome = success; });
    if (!runUntil([&] { return outcome.has_value() && page->didLoadScript(); }) || !*outcome) {
        state.SkipWithError("the page did not load");
        return nullptr;
    }
    bool ready = runUntil([&] {
        auto value = evaluate(*page, "typeof kiv === 'object' && typeof kiv.ajax === 'function'");
        return value && *value == base::Value(true);
    });
    if (!ready || !evaluate(*page, pageLoops)) {
        state.SkipWithError("kiv did not become ready");
        return nullptr;
    }
    return page;
}

std::string quoted(const std::string& text)
{
    return base::Value(text).dump();
}

// Runs the page's loop once per iteration and waits for its end marker.
void runPageLoop(benchmark::State& state, const std::string& loop, int64_t itemsPerIteration)
{
    auto page = benchPage(state);
    if (!page)
        return;
    auto& server = PageBenchServer::shared();
    for (auto _ : state) {
        int before = server.doneCount();
        page->evalJs(loop);
        if (!runUntil([&] { return server.doneCount() > before; })) {
            state.SkipWithError("the loop stalled");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * itemsPerIteration);
    page->dispose();
}

std::string smallLoop(const char* function)
{
    auto& server = PageBenchServer::shared();
    return std::string(function) + "(" + std::to_string(requestsPerIteration) + ", "
        + quoted(server.url("/small")) + ", " + quoted(server.url("/done")) + ");";
}

void KivAjax(benchmark::State& state)
{
    runPageLoop(state, smallLoop("ajaxLoop"), requestsPerIteration);
}

void PageFetch(benchmark::State& state)
{
    runPageLoop(state, smallLoop("fetchLoop"), requestsPerIteration);
}

void KivDownload(benchmark::State& state)
{
    auto& server = PageBenchServer::shared();
    std::string loop
        = "downloadOnce(" + quoted(server.url("/big.bin")) + ", " + quoted(server.url("/done")) + ");";
    runPageLoop(state, loop, 1);
    auto size = base::FileUtils::fileSize(XQURLDownloadTask::defaultSavePathForUrl(server.url("/big.bin")));
    if (!size || *size != bigSize)
        state.SkipWithError("the file is incomplete");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigSize));
}

void CurlDownload(benchmark::State& state)
{
    auto& server = PageBenchServer::shared();
    if (!server.ok()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    std::string file = std::filesystem::temp_directory_path().string() + "/xq-bench-netpage-curl.bin";
    std::string url = server.url("/big.bin");
    for (auto _ : state) {
        base::FileUtils::removeRecursively(file);
        pid_t child = fork();
        if (child == 0) {
            execlp("curl", "curl", "-s", "-o", file.c_str(), url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
            || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    auto size = base::FileUtils::fileSize(file);
    if (!size || *size != bigSize)
        state.SkipWithError("the file is incomplete");
    base::FileUtils::removeRecursively(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigSize));
}

} // namespace

BENCHMARK(KivAjax)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(PageFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(KivDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
