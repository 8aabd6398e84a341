// 200 small requests (a 512-byte answer each), 16 in flight, against a loopback libsoup server on
// its own thread, in the same run:
//   - Engine: each request an XQURLDataTask (request building, shared session of the task manager,
//     the URL-session stand-in, callbacks on the main thread), the next one started from the
//     completion block;
//   - BareLibsoup: one SoupSession on the main context (the same connection limits), each request
//     a soup_session_send_and_read_async.
// Both report requests per second ("requests_per_second"); Ratio reports the engine's rate over
// bare libsoup's, measured back to back in each repetition (target: at least 0.8).

#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLTask.h"
#include "bench/BenchFolder.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int requestCount = 200;
constexpr int inFlight = 16;
constexpr double limitSeconds = 60;

// The server, on a thread and main context of its own.
class Server {
public:
    Server()
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, &ready] {
            g_main_context_push_thread_default(m_context);
            m_server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
            soup_server_add_handler(
                m_server, nullptr,
                [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                    static const std::string body(512, 'x');
                    soup_server_message_set_status(message, 200, nullptr);
                    soup_server_message_set_response(
                        message, "text/plain", SOUP_MEMORY_STATIC, body.data(), body.size());
                },
                nullptr, nullptr);
            soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
            GSList* uris = soup_server_get_uris(m_server);
            if (uris)
                m_port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            ready.set_value();
            g_main_loop_run(m_loop);
            soup_server_disconnect(m_server);
            g_object_unref(m_server);
            g_main_context_pop_thread_default(m_context);
        });
        started.wait();
    }
    ~Server()
    {
        g_main_loop_quit(m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    std::string url(int index) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/r" + std::to_string(index);
    }

private:
    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    std::thread m_thread;
};

Server& server()
{
    static Server* shared = [] {
        if (std::string root = bench::temporaryFolder("net"); !root.empty())
            base::Sandbox::setRoot(root);
        return new Server;
    }();
    return *shared;
}

// Seconds for the 200 requests through the engine; negative when they did not all finish.
double engineRun()
{
    int started = 0;
    int finished = 0;
    int failed = 0;
    std::vector<std::shared_ptr<XQURLTask>> running;
    std::function<void()> startNext = [&] {
        if (started >= requestCount)
            return;
        auto task = XQURLDataTask::taskWithRequest(XQURLRequest::requestWithURL(server().url(started++)));
        task->setCompletionBlock([&](const std::shared_ptr<XQURLResponse>&) {
            ++finished;
            startNext();
        });
        task->setFailedBlock([&](const net::URLError&) {
            ++finished;
            ++failed;
            startNext();
        });
        task->start();
    };
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < inFlight; ++i)
        startNext();
    bool done = base::RunLoop::main().runUntil([&] { return finished == requestCount; }, limitSeconds);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return done && failed == 0 ? seconds : -1;
}

// The same with libsoup alone, on the main context.
double bareRun()
{
    static SoupSession* session = SOUP_SESSION(
        g_object_new(SOUP_TYPE_SESSION, "max-conns", 64, "max-conns-per-host", 6, "timeout", 30u, nullptr));
    struct State {
        int started = 0;
        int finished = 0;
        int failed = 0;
    } state;
    struct Starter {
        static void next(State& s)
        {
            if (s.started >= requestCount)
                return;
            SoupMessage* message = soup_message_new("GET", server().url(s.started++).c_str());
            soup_session_send_and_read_async(
                session, message, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto& st = *static_cast<State*>(data);
                    GError* error = nullptr;
                    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                    if (bytes)
                        g_bytes_unref(bytes);
                    else {
                        ++st.failed;
                        g_clear_error(&error);
                    }
                    ++st.finished;
                    next(st);
                },
                &s);
            g_object_unref(message);
        }
    };
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < inFlight; ++i)
        Starter::next(state);
    bool done = base::RunLoop::main().runUntil([&] { return state.finished == requestCount; }, limitSeconds);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return done && state.failed == 0 ? seconds : -1;
}

void measure(benchmark::State& state, double (*run)())
{
    run(); // warm: the session and its connections
    for (auto _ : state) {
        double seconds = run();
        if (seconds < 0) {
            state.SkipWithError("requests failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["requests_per_second"] = requestCount / seconds;
    }
}

void Engine(benchmark::State& state)
{
    measure(state, engineRun);
}

void BareLibsoup(benchmark::State& state)
{
    measure(state, bareRun);
}

// Both back to back in each iteration; the counter is the engine's rate over bare libsoup's.
void Ratio(benchmark::State& state)
{
    engineRun();
    bareRun();
    for (auto _ : state) {
        double engine = engineRun();
        double bare = bareRun();
        if (engine < 0 || bare < 0) {
            state.SkipWithError("requests failed");
            return;
        }
        state.SetIterationTime(engine + bare);
        state.counters["engine_over_bare"] = bare / engine;
    }
}

} // namespace

BENCHMARK(Engine)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BareLibsoup)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(Ratio)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
