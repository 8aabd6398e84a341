// A 64 MiB download from a loopback server, side by side in one run:
//   - EngineDownloadTask: XQURLDownloadTask to a file (no cache), waiting on the main loop for its
//     completion block;
//   - CurlToFile: `curl -s -o FILE URL` of the same address, as a child process.
// The server runs on a thread of its own and serves one body held in memory, so that both
// clients meet the same server. Target: curl time / engine time >= 0.9. The engine's counter
// "peak_rss_growth_MiB" is the growth of the process's peak resident size during one download
// (the body is never held in memory: target under 16 MiB).

#include "XQEngine/network/XQURLDownloadTask.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t bodySize = 64u * 1024 * 1024;
constexpr double limitSeconds = 300;

// The loopback server on its own thread and main context.
class DownloadServer {
public:
    static DownloadServer& shared()
    {
        static DownloadServer* server = new DownloadServer;
        return *server;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/big.bin"; }
    bool ok() const { return m_port != 0; }

private:
    DownloadServer()
        : m_body(bodySize)
    {
        for (size_t index = 0; index < m_body.size(); ++index)
            m_body[index] = static_cast<char>('a' + index % 26);
        std::promise<unsigned> port;
        auto ready = port.get_future();
        m_thread = std::thread([this, &port] { run(port); });
        m_port = ready.get();
    }

    void run(std::promise<unsigned>& port)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server, "/big.bin",
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
                auto* self = static_cast<DownloadServer*>(data);
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_STATIC,
                    self->m_body.data(), self->m_body.size());
            },
            this, nullptr);
        port.set_value(bench::listenOnLoopback(server));
        while (true)
            g_main_context_iteration(context, TRUE);
    }

    std::vector<char> m_body;
    std::thread m_thread;
    unsigned m_port = 0;
};

std::string scratchFolder()
{
    static std::string folder = [] {
        std::string root = bench::temporaryFolder("download");
        if (root.empty())
            root = "/tmp";
        base::Sandbox::setRoot(root + "/sandbox");
        return root;
    }();
    return folder;
}

// Peak resident size in KiB (VmHWM), after resetting it to the current size.
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The server, or none after skipping the benchmark.
DownloadServer* serverFor(benchmark::State& state)
{
    auto& server = DownloadServer::shared();
    if (server.ok())
        return &server;
    state.SkipWithError("the loopback server did not start");
    return nullptr;
}

// Checks the last file and counts the bytes of every iteration.
void finish(benchmark::State& state, const std::string& file)
{
    auto size = base::FileUtils::fileSize(file);
    if (!size || *size != bodySize)
        state.SkipWithError("the file is incomplete");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bodySize));
}

void EngineDownloadTask(benchmark::State& state)
{
    auto* server = serverFor(state);
    if (!server)
        return;
    std::string file = scratchFolder() + "/engine.bin";
    double growth = 0;
    for (auto _ : state) {
        base::FileUtils::removeRecursively(file);
        resetPeakResident();
        long before = peakResidentKiB();
        auto request = XQURLRequest::requestWithURL(server->url());
        request->setTimeout(limitSeconds);
        auto task = XQURLDownloadTask::taskWithRequest(request);
        task->setSavePath(file);
        bool done = false;
        bool failed = false;
        task->setCompletionBlock([&](const std::shared_ptr<XQURLResponse>&) { done = true; });
        task->setFailedBlock([&](const net::URLError&) { done = failed = true; });
        task->start();
        if (!base::RunLoop::main().runUntil([&] { return done; }, limitSeconds) || failed) {
            state.SkipWithError("the download failed");
            break;
        }
        growth = std::max(growth, (peakResidentKiB() - before) / 1024.0);
    }
    finish(state, file);
    state.counters["peak_rss_growth_MiB"] = growth;
}

void CurlToFile(benchmark::State& state)
{
    auto* server = serverFor(state);
    if (!server)
        return;
    std::string file = scratchFolder() + "/curl.bin";
    std::string url = server->url();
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
    finish(state, file);
}

} // namespace

BENCHMARK(EngineDownloadTask)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(CurlToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
