// Soak: one widget page of the started engine works for a long stretch, and the process must
// stay flat. The engine starts as the process entry starts it (application delegate, main
// window, widget container, the start page with its kiv bridge); the start page then makes, in
// two equal halves after warm-up rounds:
//   - 10,000 bridge calls of kiv data and page methods (setPrefs, getPrefs, removePrefs,
//     pageLoadElapsed, isNetworkConnected, getFreeDiskSpace asynchronously; getPrefs and
//     get/setGlobalData synchronously), 64 in flight;
//   - 2,000 kiv.ajax requests to a loopback server listening on 127.0.0.1, 127.0.0.2, 127.0.0.3
//     (and "localhost" when the hosts file answers it, so that no name goes to DNS), with
//     timeouts from 1 to 60 s: quick answers, posted forms, slow answers that run into their
//     timeout or not, a port nobody listens on and a missing page, 32 in flight;
//   - 200 kiv.download to files of the page ("fs://soak/..."), 16 KiB to 512 KiB, one in four
//     with progress answers, 8 in flight;
//   - 100 windows opened with kiv.openWin and closed by their own page with kiv.closeWin (one in
//     ten with a move-in transition), one after the other;
// and 200 WebSocket messages go to an echo server in this process. No page can reach the
// engine's WebSocket task yet, so the benchmark drives XQWebSocketTask itself: 10 connections of
// 20 messages each, every connection closed with a close handshake.
//
// The page counts the answers of each call (each must come exactly once; a download's progress
// answers come before its last one) and checks what they hold; it tells the benchmark that a
// stretch is done through a small module of its own ("soak"). The benchmark waits on the run
// loop for those reports, never for a fixed time; a stretch that has not ended after 300 s (or
// the whole run after 40 minutes) is reported as a fault, and the counts show what is missing.
// Closed windows' page containers and released WebSocket tasks must be gone.
//
// The process's threads (/proc/self/status), open file descriptors (/proc/self/fd) and resident
// memory (VmRSS) are read at the start (after the warm-up rounds, repeated until WebKit's
// lasting descriptors are all open), after the first half and after the second; the table gives
// middle/start and end/start, and a figure that grows by more than 10 % is a fault. What comes
// and goes between samples by design is counted apart, shown but not judged: JavaScriptCore's
// collector threads (they start with a collection and end when idle), the loopback server's
// sockets and the engine's pooled connections to it (closed after a while idle). The other
// descriptors are shown by kind. WebKit's own processes (below this one) are shown too. The last
// line says PASS or FAULT; the exit status is 0 either way (like the other benchmarks), 1 only
// when the soak could not run at all.
//
// Web views need a display: xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/bench_soak

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/network/XQWebSocketTask.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "bench/BenchSupport.h"
#include "bench/ProcessTree.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One round of work: the run is warm-up rounds, then two halves of the whole.
struct Workload {
    int bridgeCalls;
    int ajaxRequests;
    int downloads;
    int webSocketConnections;
    int messagesPerConnection;
    int windows;
};
constexpr Workload warmUp { 500, 100, 10, 1, 20, 5 };
constexpr Workload half { 5000, 1000, 100, 5, 20, 50 };

constexpr double stretchLimitSeconds = 300;
constexpr double runLimitSeconds = 2400;
constexpr double flatLimit = 0.10;
constexpr size_t largestFile = 512 * 1024;
// The most connections the engine's URL session keeps to one host ("max-conns-per-host" of
// platform/net/URLSession.cpp): more to the loopback server would be connections left behind.
constexpr long connectionsPerHost = 6;

Clock::time_point runStart;
std::vector<std::string> faults;

void fault(const std::string& text)
{
    std::fprintf(stderr, "soak: FAULT: %s\n", text.c_str());
    faults.push_back(text);
}

// Runs the loop until the condition holds; a fault naming `what` when it does not in time.
bool waitFor(const std::function<bool()>& condition, const std::string& what)
{
    double elapsed = std::chrono::duration<double>(Clock::now() - runStart).count();
    double limit = std::min(stretchLimitSeconds, std::max(1.0, runLimitSeconds - elapsed));
    if (base::RunLoop::main().runUntil(condition, limit))
        return true;
    fault(what + ": nothing after " + std::to_string(static_cast<int>(limit)) + " s");
    return false;
}

std::string jsText(const std::string& text)
{
    return base::Value(text).dump();
}

// The process figures ----------------------------------------------------------------------------

struct Figures {
    long threads = 0;
    // JavaScriptCore's garbage collector threads ("Heap Collector Thread", "HeapHelper"), which
    // start with a collection and end after a while idle: they come and go between samples.
    long collectorThreads = 0;
    long fds = 0;
    long rssKiB = 0;
    int processes = 0; // for WebKit's processes: how many
};

long statusField(const std::string& statusPath, const std::string& field)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return 0;
}

long openDescriptors(const std::string& fdFolder)
{
    std::error_code error;
    long count = 0;
    for (std::filesystem::directory_iterator entry(fdFolder, error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return count;
}

Figures figuresOf(const std::string& pid)
{
    std::string proc = "/proc/" + pid;
    Figures figures;
    figures.threads = statusField(proc + "/status", "Threads");
    figures.rssKiB = statusField(proc + "/status", "VmRSS");
    figures.fds = openDescriptors(proc + "/fd");
    figures.processes = 1;
    return figures;
}

Figures ownFigures()
{
    Figures figures = figuresOf("self");
    figures.fds -= 1; // the listing's own descriptor
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
         entry.increment(error)) {
        std::ifstream comm(entry->path() / "comm");
        std::string name;
        std::getline(comm, name);
        // The kernel keeps the last 15 characters of the names WebKit gives.
        if (name == "HeapHelper" || name == "ollector Thread")
            ++figures.collectorThreads;
    }
    return figures;
}

// Every process below this one (WebKit's web and network processes, and what starts them).
Figures webKitFigures()
{
    Figures total;
    for (long pid : bench::descendantProcesses(getpid())) {
        Figures one = figuresOf(std::to_string(pid));
        total.threads += one.threads;
        total.fds += one.fds;
        total.rssKiB += one.rssKiB;
        ++total.processes;
    }
    return total;
}

// The process's descriptors by kind.
struct Descriptors {
    long serverSockets = 0; // the loopback server's: listening, and its ends of the connections
    long loopbackConnections = 0; // the engine's connections to the loopback server
    long sockets = 0; // the others: WebKit's and the display's links
    long pipes = 0; // pipes and event descriptors
    long files = 0;
};

// The inodes of this process's TCP sockets whose local port (the server's ends) or remote port
// (the connections to it) is one of those ports.
struct PortSockets {
    std::set<std::string> local;
    std::set<std::string> remote;
};

unsigned portOf(const std::string& address)
{
    size_t colon = address.rfind(':');
    return colon == std::string::npos
        ? 0
        : static_cast<unsigned>(std::stoul(address.substr(colon + 1), nullptr, 16));
}

PortSockets socketsOnPorts(const std::set<unsigned>& ports)
{
    PortSockets inodes;
    for (const char* table : { "/proc/self/net/tcp", "/proc/self/net/tcp6" }) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the column names
        while (std::getline(in, line)) {
            std::istringstream columns(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid
                    >> timeout >> inode))
                continue;
            if (ports.count(portOf(local)))
                inodes.local.insert(inode);
            else if (ports.count(portOf(remote)))
                inodes.remote.insert(inode);
        }
    }
    return inodes;
}

Descriptors descriptors(const std::set<unsigned>& serverPorts)
{
    PortSockets loopback = socketsOnPorts(serverPorts);
    Descriptors counts;
    std::error_code error;
    std::string listing = std::filesystem::canonical("/proc/self/fd", error).string();
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        std::string target = std::filesystem::read_symlink(entry->path(), error).string();
        if (target.rfind("socket:[", 0) == 0) {
            std::string inode = target.substr(8, target.size() - 9);
            if (loopback.local.count(inode))
                ++counts.serverSockets;
            else if (loopback.remote.count(inode))
                ++counts.loopbackConnections;
            else
                ++counts.sockets;
        } else if (target.rfind("pipe:", 0) == 0 || target.rfind("anon_inode:", 0) == 0)
            ++counts.pipes;
        else if (target != listing)
            ++counts.files;
    }
    return counts;
}

struct Sample {
    Figures own;
    Figures webKit;
    Descriptors fds;
};

Sample sample(const std::set<unsigned>& serverPorts)
{
    return { ownFigures(), webKitFigures(), descriptors(serverPorts) };
}

// The loopback server --------------------------------------------------------------------------

// HTTP and WebSocket on a thread and main context of its own, on 127.0.0.1, 127.0.0.2 and
// 127.0.0.3 (a port each):
//   /data?i=N        {"i": N}
//   /echo            the request body back, as text
//   /slow?ms=N       an answer N ms later (the request may have given up by then)
//   /file/...?size=N N bytes
//   /ws              WebSocket echo
// anything else 404. Requests are counted by the host they named.
class SoakServer {
public:
    struct Host {
        std::string name;
        unsigned port = 0;
    };

    SoakServer()
        : m_body(largestFile, 'd')
    {
        std::promise<void> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, &ready] { serve(ready); });
        started.wait();
    }

    ~SoakServer()
    {
        g_main_loop_quit(m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    const std::vector<Host>& hosts() const { return m_hosts; }
    std::set<unsigned> ports() const
    {
        std::set<unsigned> ports;
        for (const auto& host : m_hosts)
            ports.insert(host.port);
        return ports;
    }
    bool ok() const { return m_hosts.size() == 3; }
    std::string webSocketURL() const
    {
        return "ws://" + m_hosts[0].name + ":" + std::to_string(m_hosts[0].port) + "/ws";
    }
    std::map<std::string, long> requestsByHost() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    struct Held {
        SoupServerMessage* message;
        gulong handler = 0;
        bool gone = false;
    };

    void serve(std::promise<void>& ready)
    {
        g_main_context_push_thread_default(m_context);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data) {
                static_cast<SoakServer*>(data)->answer(message, path ? path : "", query);
            },
            this, nullptr);
        soup_server_add_websocket_handler(
            server, "/ws", nullptr, nullptr,
            [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer) {
                g_object_ref(connection);
                g_signal_connect(connection, "message",
                    G_CALLBACK(+[](SoupWebsocketConnection* peer, int type, GBytes* bytes, gpointer) {
                        soup_websocket_connection_send_message(
                            peer, static_cast<SoupWebsocketDataType>(type), bytes);
                    }),
                    nullptr);
                g_signal_connect(connection, "closed",
                    G_CALLBACK(+[](SoupWebsocketConnection* peer, gpointer) { g_object_unref(peer); }),
                    nullptr);
            },
            nullptr, nullptr);
        for (const char* address : { "127.0.0.1", "127.0.0.2", "127.0.0.3" }) {
            GSocketAddress* socketAddress = g_inet_socket_address_new_from_string(address, 0);
            GError* error = nullptr;
            if (!soup_server_listen(server, socketAddress, static_cast<SoupServerListenOptions>(0), &error)) {
                std::fprintf(stderr, "soak: cannot listen on %s: %s\n", address, error ? error->message : "");
                g_clear_error(&error);
            }
            g_object_unref(socketAddress);
        }
        GSList* uris = soup_server_get_uris(server);
        for (GSList* item = uris; item; item = item->next) {
            auto* uri = static_cast<GUri*>(item->data);
            m_hosts.push_back({ g_uri_get_host(uri), static_cast<unsigned>(g_uri_get_port(uri)) });
        }
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        std::sort(
            m_hosts.begin(), m_hosts.end(), [](const Host& a, const Host& b) { return a.name < b.name; });
        ready.set_value();
        g_main_loop_run(m_loop);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_context_pop_thread_default(m_context);
    }

    static std::string queryValue(GHashTable* query, const char* name)
    {
        const char* value = query ? static_cast<const char*>(g_hash_table_lookup(query, name)) : nullptr;
        return value ? value : "";
    }

    void count(SoupServerMessage* message)
    {
        const char* host
            = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
        std::string name = host ? host : "?";
        name = name.substr(0, name.rfind(':'));
        std::lock_guard lock(m_mutex);
        ++m_requests[name];
    }

    void answer(SoupServerMessage* message, const std::string& path, GHashTable* query)
    {
        count(message);
        // libsoup's server reads the end of a connection that the client closed between two
        // requests and stops there, leaving the socket open: every answer after which the engine
        // does not reuse the connection (a posted form, a failure, one it gave up waiting for)
        // closes it from this side, so that only the engine's descriptors are counted.
        if (path != "/data" && path.rfind("/file/", 0) != 0)
            soup_message_headers_replace(
                soup_server_message_get_response_headers(message), "Connection", "close");
        if (path == "/data") {
            std::string body = "{\"i\": " + std::to_string(std::atol(queryValue(query, "i").c_str())) + "}";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(
                message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
        } else if (path == "/echo") {
            SoupMessageBody* request = soup_server_message_get_request_body(message);
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY,
                request->data ? request->data : "", static_cast<gsize>(request->length));
        } else if (path.rfind("/file/", 0) == 0) {
            size_t size
                = std::min<size_t>(std::strtoul(queryValue(query, "size").c_str(), nullptr, 10), largestFile);
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(
                message, "application/octet-stream", SOUP_MEMORY_STATIC, m_body.data(), size);
        } else if (path == "/slow") {
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "slow", 4);
            hold(message, static_cast<guint>(std::atoi(queryValue(query, "ms").c_str())));
        } else {
            soup_server_message_set_status(message, 404, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "missing", 7);
        }
    }

    // The answer goes out after `ms`, unless the client has gone by then.
    void hold(SoupServerMessage* message, guint ms)
    {
        soup_server_message_pause(message);
        auto* held = new Held { SOUP_SERVER_MESSAGE(g_object_ref(message)) };
        held->handler = g_signal_connect(message, "disconnected",
            G_CALLBACK(+[](SoupServerMessage*, gpointer data) { static_cast<Held*>(data)->gone = true; }),
            held);
        GSource* timer = g_timeout_source_new(ms);
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                auto* due = static_cast<Held*>(data);
                g_signal_handler_disconnect(due->message, due->handler);
                if (!due->gone)
                    soup_server_message_unpause(due->message);
                g_object_unref(due->message);
                delete due;
                return G_SOURCE_REMOVE;
            },
            held, nullptr);
        g_source_attach(timer, m_context);
        g_source_unref(timer);
    }

    std::vector<char> m_body;
    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    std::thread m_thread;
    std::vector<Host> m_hosts;
    mutable std::mutex m_mutex;
    std::map<std::string, long> m_requests;
};

// A loopback port that nothing listens on: bound, read and let go.
unsigned closedPort()
{
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    unsigned port = 0;
    if (socket >= 0 && bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        close(socket);
    return port;
}

// Whether "localhost" is answered by the hosts file alone (looked up there before any DNS) with a
// loopback address.
bool localhostWithoutDNS()
{
    std::ifstream switchFile("/etc/nsswitch.conf");
    std::string line;
    bool filesFirst = false;
    while (std::getline(switchFile, line)) {
        std::istringstream words(line);
        std::string key, first;
        if (words >> key >> first && key == "hosts:")
            filesFirst = first == "files";
    }
    if (!filesFirst)
        return false;
    std::ifstream hostsFile("/etc/hosts");
    bool loopback = false;
    while (std::getline(hostsFile, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string address, name;
        if (!(words >> address))
            continue;
        while (words >> name) {
            if (name != "localhost")
                continue;
            if (address.rfind("127.", 0) != 0 && address != "::1")
                return false;
            loopback = true;
        }
    }
    return loopback;
}

// The page's reports ----------------------------------------------------------------------------

struct ProbeLog {
    std::map<std::string, int> reports;
    // The containers of the pages that reported "window", to see them go once closed.
    std::vector<std::weak_ptr<XQWebViewSupportLayer>> windowPages;
};

ProbeLog& probeLog()
{
    static ProbeLog log;
    return log;
}

// The page's module "soak": report {"key"} counts that the stretch of that key has ended (or, for
// "window", that a window's page is up) and answers {}.
class SoakProbe : public XQModule {
public:
    void jsmethod_report(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        const base::Value& param = context->param();
        std::string key
            = param.contains("key") && param["key"].is_string() ? param["key"].get<std::string>() : "";
        ++probeLog().reports[key];
        if (key == "window")
            probeLog().windowPages.push_back(xqWebView());
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    }
};

} // namespace

XQ_REGISTER_CLASS(SoakProbe, XQModule)
{
    cls.instanceMethod("jsmethod_report:", &SoakProbe::jsmethod_report);
}

namespace {

// The pages ---------------------------------------------------------------------------------------

// soak.configure(config), soak.run(kind, key, count), soak.openWindow(i, animated), soak.summary().
const char* startPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>soak</title></head>
<body><h1>soak</h1><script>
var soak = (function () {
    'use strict';
    var config = null, probe = null, tallies = {};
    function tell(key) {
        if (!probe)
            probe = kiv.require('soak');
        probe.report({ key: key }, function () {});
    }
    function describe(ret, err) {
        var text = JSON.stringify({ ret: ret === undefined ? null : ret, err: err === undefined ? null : err });
        return text.length > 300 ? text.slice(0, 300) + '...' : text;
    }
    // Makes `count` calls, `width` at a time: start(i, answer) makes call i and hands each of its
    // answers to answer(last, ok, detail). Tells the key once every call has its last answer.
    function pool(key, count, width, start) {
        var t = { calls: 0, answered: 0, unexpected: 0, progress: 0, samples: [], seen: [] };
        tallies[key] = t;
        var next = 0;
        function launch() {
            if (next >= count)
                return;
            var i = next++;
            t.calls++;
            t.seen.push(0);
            start(i, function (last, ok, detail) {
                if (!last) {
                    t.progress++;
                    return;
                }
                if (++t.seen[i] > 1)
                    return;
                t.answered++;
                if (!ok) {
                    t.unexpected++;
                    if (t.samples.length < 5)
                        t.samples.push(i + ': ' + detail);
                }
                if (t.answered === count)
                    tell(key);
                else
                    Promise.resolve().then(launch); // synchronous answers do not nest
            });
        }
        for (var k = 0; k < width; ++k)
            launch();
    }
    function answerWith(answer, check) {
        return function (ret, err) { answer(true, !err && check(ret), describe(ret, err)); };
    }
    function any() { return true; }
    function bridgeCall(i, answer) {
        var key = 'soak.k' + (i % 32), value;
        switch (i % 10) {
        case 0: case 1:
            kiv.setPrefs({ key: key, value: 'v' + i }, answerWith(answer, any)); break;
        case 2: case 3:
            kiv.getPrefs({ key: key }, answerWith(answer, function (ret) { return ret && typeof ret.value === 'string'; })); break;
        case 4:
            kiv.removePrefs({ key: 'soak.r' + (i % 8) }, answerWith(answer, any)); break;
        case 5:
            kiv.pageLoadElapsed(answerWith(answer, function (ret) { return ret && typeof ret.duration === 'number'; })); break;
        case 6:
            kiv.isNetworkConnected(answerWith(answer, function (ret) { return ret && typeof ret.status === 'boolean'; })); break;
        case 7:
            kiv.getFreeDiskSpace({}, answerWith(answer, function (ret) { return ret && typeof ret.size === 'number'; })); break;
        case 8:
            value = kiv.getPrefs({ key: key, sync: true });
            answer(true, value !== undefined, describe(value)); break;
        default:
            kiv.setGlobalData({ key: 'soak.g', value: 'g' + i });
            value = kiv.getGlobalData({ key: 'soak.g' });
            answer(true, value === 'g' + i, describe(value)); break;
        }
    }
    var timeouts = [3, 5, 10, 30, 60];
    function ajaxCall(i, answer) {
        var host = config.hosts[i % config.hosts.length];
        var base = 'http://' + host.name + ':' + host.port;
        var kind = i % 20, param, check;
        if (kind < 14) {
            param = { url: base + '/data?i=' + i, timeout: timeouts[i % timeouts.length] };
            check = function (ret, err) { return !err && ret && ret.i === i; };
        } else if (kind < 16) {
            param = { url: base + '/echo', method: 'post', timeout: 15, dataType: 'text', data: { values: { n: 'soak' + i + 'x' } } };
            check = function (ret, err) { return !err && typeof ret === 'string' && ret.indexOf('soak' + i + 'x') >= 0; };
        } else if (kind === 16) {
            param = { url: base + '/slow?ms=2500', timeout: 1, dataType: 'text' };
            check = function (ret, err) { return !ret && err && err.code === 1; };
        } else if (kind === 17) {
            param = { url: base + '/slow?ms=200', timeout: 20, dataType: 'text' };
            check = function (ret, err) { return !err && ret === 'slow'; };
        } else if (kind === 18) {
            param = { url: 'http://' + host.name + ':' + config.closedPort + '/none', timeout: 2 };
            check = function (ret, err) { return !ret && err && err.code === 0; };
        } else {
            param = { url: base + '/missing', timeout: 4, dataType: 'text' };
            check = function (ret, err) { return !ret && err && err.code === 404; };
        }
        kiv.ajax(param, function (ret, err) { answer(true, check(ret, err), describe(ret, err)); });
    }
    function downloadCall(key) {
        return function (i, answer) {
            var host = config.hosts[i % config.hosts.length];
            var size = 16384 * (1 + i % 32);
            kiv.download({ url: 'http://' + host.name + ':' + host.port + '/file/' + key + '/' + i + '?size=' + size,
                savePath: 'fs://soak/' + key.replace('/', '-') + '-' + i + '.bin', cache: false, report: i % 4 === 0 },
                function (ret, err) {
                    var last = !!err || !ret || ret.state !== 0;
                    answer(last, !err && ret && ret.state === 1 && ret.fileSize === size, describe(ret, err));
                });
        };
    }
    return {
        configure: function (c) { config = c; return true; },
        run: function (kind, key, count) {
            if (kind === 'bridge')
                pool(key, count, 64, bridgeCall);
            else if (kind === 'ajax')
                pool(key, count, 32, ajaxCall);
            else
                pool(key, count, 8, downloadCall(key));
        },
        openWindow: function (i, animated) {
            kiv.openWin({ name: 'soakwin', url: 'window.html?i=' + i + (animated ? '&animated=1' : ''),
                animation: animated ? { type: 'movein', subType: 'from_right', duration: 300 } : { type: 'none' } });
        },
        summary: function () {
            var out = { pendingCallbacks: kiv$bridge.pendingCallbackCount(), stretches: {} };
            Object.keys(tallies).forEach(function (key) {
                var t = tallies[key], unanswered = 0, repeated = 0;
                t.seen.forEach(function (n) { if (n === 0) unanswered++; else if (n > 1) repeated++; });
                out.stretches[key] = { calls: t.calls, answered: t.answered, unanswered: unanswered, repeated: repeated,
                    unexpected: t.unexpected, progress: t.progress, samples: t.samples };
            });
            return JSON.stringify(out);
        }
    };
})();
</script></body></html>
)";

// The window's page reports that it is up and closes its own window.
const char* windowPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>window</title></head>
<body style="background:#fc8"><h1>window</h1><script>
window.addEventListener('kivready', function () {
    var animated = location.search.indexOf('animated=1') >= 0;
    kiv.require('soak').report({ key: 'window' }, function () {});
    kiv.closeWin(animated ? {} : { animation: { type: 'none' } });
});
</script></body></html>
)";

// The engine -------------------------------------------------------------------------------------

std::optional<base::Value> evaluate(XQWebView& page, const std::string& script)
{
    auto result = std::make_shared<std::optional<base::Value>>();
    page.evaluateJavaScript(script,
        [result](const base::Value& value, const auto& error) { *result = error ? base::Value() : value; });
    base::RunLoop::main().runUntil([&] { return result->has_value(); }, 60);
    return *result;
}

struct Engine {
    std::shared_ptr<XQAppDelegate> delegate;
    std::shared_ptr<KIVWidgetContainer> container;
    std::shared_ptr<XQWebView> page;
};

// The process entry's start of the engine, until the start page's bridge is ready.
std::optional<Engine> startEngine()
{
    Engine engine;
    engine.delegate = std::dynamic_pointer_cast<XQAppDelegate>(XQRuntime::createInstance("XQAppDelegate"));
    if (!engine.delegate)
        return std::nullopt;
    XQAppDelegateSlot::shared().setDelegate(engine.delegate);
    XQAppDelegateSlot::shared().send(
        "application:didFinishLaunchingWithOptions:", { XQValue(), base::Value::object() });
    bool up = base::RunLoop::main().runUntil(
        [&] {
            auto window = engine.delegate->window();
            engine.container = window
                ? std::dynamic_pointer_cast<KIVWidgetContainer>(window->rootViewController())
                : nullptr;
            auto root = engine.container ? engine.container->rootWindow() : nullptr;
            engine.page = root ? root->webView() : nullptr;
            return engine.page && engine.page->loadFinished();
        },
        60);
    if (!up)
        return std::nullopt;
    bool ready = base::RunLoop::main().runUntil(
        [&] {
            auto value = evaluate(
                *engine.page, "typeof kiv === 'object' && kiv.isReady === true && typeof soak === 'object'");
            return value && *value == base::Value(true);
        },
        60);
    if (!ready)
        return std::nullopt;
    return engine;
}

// The stretches -------------------------------------------------------------------------------------

struct WebSocketTally {
    int connections = 0;
    int opened = 0;
    int sent = 0;
    int echoed = 0;
    int matched = 0;
    int cleanCloses = 0;
    int failures = 0;
    int tasksAlive = 0; // after release
};

class EchoClient : public XQWebSocketDelegate {
public:
    std::vector<std::string> sent;
    int opened = 0;
    int received = 0;
    int matched = 0;
    int closes = 0;
    int cleanCloses = 0;
    int failures = 0;
    std::string failure;

    void webSocketDidOpen(XQWebSocketProtocol&) override { ++opened; }
    void webSocket(XQWebSocketProtocol&, const net::WebSocketMessage& message) override
    {
        const auto* text = std::get_if<std::string>(&message);
        if (text && static_cast<size_t>(received) < sent.size()
            && *text == sent[static_cast<size_t>(received)])
            ++matched;
        ++received;
    }
    void webSocket(XQWebSocketProtocol&, const net::URLError& error) override
    {
        ++failures;
        failure = error.description;
    }
    void webSocket(XQWebSocketProtocol&, int64_t, const std::optional<std::string>&, bool clean) override
    {
        ++closes;
        cleanCloses += clean ? 1 : 0;
    }
};

// Driven from here: no page reaches the engine's WebSocket task yet.
void runWebSockets(
    const SoakServer& server, const std::string& key, const Workload& work, WebSocketTally& tally)
{
    for (int connection = 0; connection < work.webSocketConnections; ++connection) {
        auto client = std::make_shared<EchoClient>();
        auto task = XQWebSocketTask::initWithURL(server.webSocketURL());
        std::weak_ptr<XQWebSocketTask> weakTask = task;
        std::weak_ptr<net::WebSocket> weakSocket = task->webSocketTask();
        task->setDelegate(client);
        task->open();
        ++tally.connections;
        std::string what = "websocket " + key + " connection " + std::to_string(connection);
        if (waitFor([&] { return client->opened > 0 || client->failures > 0; }, what + " opening")
            && client->opened > 0) {
            for (int index = 0; index < work.messagesPerConnection; ++index) {
                client->sent.push_back("soak " + key + " " + std::to_string(connection) + "/"
                    + std::to_string(index) + " "
                    + std::string(static_cast<size_t>(16 * (1 + index % 8)), '*'));
                task->send(base::Value(client->sent.back()));
            }
            waitFor([&] { return client->received >= work.messagesPerConnection || client->failures > 0; },
                what + " echoes");
            task->close();
            waitFor([&] { return client->closes > 0 || client->failures > 0; }, what + " close");
        }
        task.reset();
        // Released and closed, the task and its socket go once their last events have come.
        base::RunLoop::main().runUntil([&] { return weakTask.expired() && weakSocket.expired(); }, 10);
        tally.opened += client->opened;
        tally.sent += static_cast<int>(client->sent.size());
        tally.echoed += client->received;
        tally.matched += client->matched;
        tally.cleanCloses += client->cleanCloses;
        tally.failures += client->failures;
        tally.tasksAlive += weakTask.expired() && weakSocket.expired() ? 0 : 1;
        if (client->failures)
            fault(what + " failed: " + client->failure);
    }
}

struct WindowTally {
    int opened = 0;
    int closed = 0;
};

void runWindows(Engine& engine, const std::string& key, int count, WindowTally& tally)
{
    const auto& manager = XQWindowOperationManager::defaultManager();
    for (int index = 0; index < count; ++index) {
        int before = probeLog().reports["window"];
        bool animated = index % 10 == 9;
        engine.page->evalJs(
            "soak.openWindow(" + std::to_string(index) + ", " + (animated ? "true" : "false") + ");");
        std::string what = "window " + key + " " + std::to_string(index);
        if (!waitFor([&] { return probeLog().reports["window"] > before; }, what + " opening"))
            return;
        ++tally.opened;
        if (!waitFor(
                [&] {
                    return engine.container->viewControllers().size() == 1
                        && !engine.container->isTransitioning() && !manager->locked();
                },
                what + " closing"))
            return;
        ++tally.closed;
    }
}

struct Timings {
    std::map<std::string, double> seconds; // by kind
};

void runRound(Engine& engine, const SoakServer& server, const std::string& round, const Workload& work,
    WebSocketTally& sockets, WindowTally& windows, Timings& timings)
{
    auto timed = [&](const std::string& kind, const std::function<void()>& stretch) {
        auto begin = Clock::now();
        stretch();
        timings.seconds[kind] += std::chrono::duration<double>(Clock::now() - begin).count();
    };
    for (auto [kind, count] : { std::pair<std::string, int> { "bridge", work.bridgeCalls },
             { "ajax", work.ajaxRequests }, { "download", work.downloads } }) {
        timed(kind, [&, kind = kind, count = count] {
            std::string key = kind + "/" + round;
            engine.page->evalJs(
                "soak.run(" + jsText(kind) + ", " + jsText(key) + ", " + std::to_string(count) + ");");
            waitFor([&] { return probeLog().reports[key] > 0; }, key);
        });
    }
    timed("websocket", [&] { runWebSockets(server, round, work, sockets); });
    timed("windows", [&] { runWindows(engine, round, work.windows, windows); });
}

// The report ---------------------------------------------------------------------------------------

std::string ratioText(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ratio);
    return text;
}

// Within 10 % either way: "yes"; more: "NO: grew" (what a leak does) or "fell" (idle connections
// closed, caches let go), which is no fault.
std::string flatness(double toMiddle, double toEnd)
{
    double low = std::min(toMiddle, toEnd);
    double high = std::max(toMiddle, toEnd);
    if (high > 1 + flatLimit)
        return "NO: grew";
    return low < 1 - flatLimit ? "fell" : "yes";
}

struct Measure {
    const char* name;
    double (*value)(const Sample&);
    bool judged;
};

// The measures of this process; JavaScriptCore's collector threads and the loopback connections
// (the server's ends, and the engine's pooled connections, which close after a while idle) come
// and go between samples and are shown apart from what is judged.
const Measure processMeasures[] = {
    { "threads", [](const Sample& at) { return double(at.own.threads); }, false },
    { "  JavaScriptCore's collector", [](const Sample& at) { return double(at.own.collectorThreads); },
        false },
    { "  all other threads",
        [](const Sample& at) { return double(at.own.threads - at.own.collectorThreads); }, true },
    { "open fds", [](const Sample& at) { return double(at.own.fds); }, false },
    { "  loopback server's sockets", [](const Sample& at) { return double(at.fds.serverSockets); }, false },
    { "  engine's connections to it", [](const Sample& at) { return double(at.fds.loopbackConnections); },
        false },
    { "  all other fds",
        [](const Sample& at) {
            return double(at.own.fds - at.fds.serverSockets - at.fds.loopbackConnections);
        },
        true },
    { "    other sockets", [](const Sample& at) { return double(at.fds.sockets); }, false },
    { "    pipes and event fds", [](const Sample& at) { return double(at.fds.pipes); }, false },
    { "    files", [](const Sample& at) { return double(at.fds.files); }, false },
    { "RSS (MiB)", [](const Sample& at) { return at.own.rssKiB / 1024.0; }, true },
};

const Measure webKitMeasures[] = {
    { "processes", [](const Sample& at) { return double(at.webKit.processes); }, false },
    { "threads", [](const Sample& at) { return double(at.webKit.threads); }, false },
    { "open fds", [](const Sample& at) { return double(at.webKit.fds); }, false },
    { "RSS (MiB)", [](const Sample& at) { return at.webKit.rssKiB / 1024.0; }, false },
};

// The table of the measures; the names of the judged ones that grew are added to `notFlat`.
template <size_t count>
void printTable(const std::string& title, const Measure (&measures)[count], const Sample& start,
    const Sample& middle, const Sample& end, std::vector<std::string>& notFlat)
{
    std::printf("\n%s\n", title.c_str());
    std::printf("  %-30s %9s %9s %9s %13s %10s  %s\n", "", "start", "middle", "end", "middle/start",
        "end/start", "flat within 10 %");
    for (const Measure& measure : measures) {
        double first = measure.value(start);
        double toMiddle = first > 0 ? measure.value(middle) / first : 0;
        double toEnd = first > 0 ? measure.value(end) / first : 0;
        std::string judgement = flatness(toMiddle, toEnd);
        if (!measure.judged && judgement.starts_with("NO: "))
            judgement = judgement.substr(4);
        std::printf("  %-30s %9.1f %9.1f %9.1f %13s %10s  %s%s\n", measure.name, first, measure.value(middle),
            measure.value(end), ratioText(toMiddle).c_str(), ratioText(toEnd).c_str(), judgement.c_str(),
            measure.judged ? "" : " (shown, not judged)");
        if (measure.judged && judgement.starts_with("NO")) {
            std::string name = measure.name;
            notFlat.push_back(name.substr(name.find_first_not_of(' ')));
        }
    }
}

struct KindTotals {
    long calls = 0, answered = 0, unanswered = 0, repeated = 0, unexpected = 0, progress = 0;
    std::vector<std::string> samples;
};

} // namespace

int main()
{
    runStart = Clock::now();
    if (!web::WebView::isAvailable()) {
        std::fprintf(stderr, "soak: needs a display (xvfb-run -a -s \"-screen 0 1280x1024x24\")\n");
        return 1;
    }
    std::string scripts = XQ_ENGINE_SCRIPTS_DIR;
    if (!std::filesystem::exists(scripts + "/base.js")) {
        std::fprintf(stderr, "soak: the build's engine scripts are missing (%s)\n", scripts.c_str());
        return 1;
    }
    auto widget = bench::makeBenchWidget(scripts,
        { "com.xq.bench.soak", "A0000000000046", "index.html", std::string(startPage),
            std::string(R"([{"name": "kiv", "class": "XQKIV"}, {"name": "soak", "class": "SoakProbe"}])") });
    if (!widget) {
        std::fprintf(stderr, "soak: cannot make the widget\n");
        return 1;
    }
    std::string root = std::filesystem::path(base::Sandbox::current().rootPath()).parent_path().string();
    base::FileUtils::writeAtomically(base::Bundle::main().bundlePath() + "/widget/window.html", windowPage);

    SoakServer server;
    if (!server.ok()) {
        std::fprintf(stderr, "soak: the loopback server did not listen on its three addresses\n");
        return 1;
    }
    std::vector<SoakServer::Host> hosts = server.hosts();
    if (localhostWithoutDNS())
        hosts.push_back({ "localhost", hosts[0].port });

    auto engine = startEngine();
    if (!engine) {
        std::fprintf(stderr, "soak: the engine's start page did not come up with its bridge\n");
        return 1;
    }
    base::Value config { { "hosts", base::Value::array() }, { "closedPort", closedPort() } };
    std::string hostList;
    for (const auto& host : hosts) {
        config["hosts"].push_back(base::Value { { "name", host.name }, { "port", host.port } });
        hostList += " " + host.name + ":" + std::to_string(host.port);
    }
    evaluate(*engine->page, "soak.configure(" + config.dump() + ")");
    std::printf("soak: engine up after %.1f s; ajax hosts:%s\n",
        std::chrono::duration<double>(Clock::now() - runStart).count(), hostList.c_str());

    WebSocketTally warmSockets, sockets;
    WindowTally warmWindows, windows;
    Timings warmTimings, timings;
    // Warm-up rounds until WebKit's and the engine's lasting descriptors (files, pipes) are all
    // open: two rounds in a row end with the same number (two to five rounds).
    int warmRounds = 0;
    for (long previous = -1; warmRounds < 5;) {
        runRound(*engine, server, "warm" + std::to_string(++warmRounds), warmUp, warmSockets, warmWindows,
            warmTimings);
        Descriptors now = descriptors(server.ports());
        if (warmRounds >= 2 && now.files + now.pipes == previous)
            break;
        previous = now.files + now.pipes;
    }
    Sample start = sample(server.ports());
    runRound(*engine, server, "1", half, sockets, windows, timings);
    Sample middle = sample(server.ports());
    runRound(*engine, server, "2", half, sockets, windows, timings);
    Sample end = sample(server.ports());

    // What the page counted.
    std::map<std::string, KindTotals> totals;
    long pendingCallbacks = -1;
    if (auto summary = evaluate(*engine->page, "soak.summary()"); summary && summary->is_string()) {
        base::Value parsed = base::parseJSON(summary->get<std::string>());
        pendingCallbacks = parsed["pendingCallbacks"].get<long>();
        for (const auto& item : parsed["stretches"].items()) {
            const std::string& key = item.key();
            const base::Value& stretch = item.value();
            std::string kind = key.substr(0, key.find('/'));
            if (key.find("/warm") != std::string::npos)
                kind += " (warm-up)";
            auto& total = totals[kind];
            total.calls += stretch["calls"].get<long>();
            total.answered += stretch["answered"].get<long>();
            total.unanswered += stretch["unanswered"].get<long>();
            total.repeated += stretch["repeated"].get<long>();
            total.unexpected += stretch["unexpected"].get<long>();
            total.progress += stretch["progress"].get<long>();
            for (const auto& text : stretch["samples"])
                if (total.samples.size() < 5)
                    total.samples.push_back(key + " #" + text.get<std::string>());
        }
    } else
        fault("the page gave no summary of its answers");
    // The closed windows' page containers go with their windows.
    auto alivePages = [] {
        return std::count_if(probeLog().windowPages.begin(), probeLog().windowPages.end(),
            [](const auto& page) { return !page.expired(); });
    };
    base::RunLoop::main().runUntil([&] { return alivePages() == 0; }, 10);

    std::printf("\nsoak: answers (each page call must be answered exactly once)\n");
    std::printf("  %-20s %8s %9s %11s %9s %11s %9s\n", "kind", "calls", "answered", "unanswered", "repeated",
        "unexpected", "progress");
    const std::map<std::string, long> expected = { { "bridge", 2L * half.bridgeCalls },
        { "ajax", 2L * half.ajaxRequests }, { "download", 2L * half.downloads } };
    for (const auto& [kind, total] : totals) {
        std::printf("  %-20s %8ld %9ld %11ld %9ld %11ld %9ld\n", kind.c_str(), total.calls, total.answered,
            total.unanswered, total.repeated, total.unexpected, total.progress);
        if (auto wanted = expected.find(kind); wanted != expected.end() && total.answered != wanted->second)
            fault(kind + ": " + std::to_string(total.answered) + " of " + std::to_string(wanted->second)
                + " calls answered");
        if (total.unanswered || total.repeated)
            fault(kind + ": " + std::to_string(total.unanswered) + " calls unanswered, "
                + std::to_string(total.repeated) + " answered more than once");
        if (total.unexpected)
            fault(kind + ": " + std::to_string(total.unexpected) + " answers not as expected");
        for (const auto& text : total.samples)
            std::printf("      %s\n", text.c_str());
    }
    std::printf("  callbacks the page still waits for: %ld\n", pendingCallbacks);
    if (pendingCallbacks != 0)
        fault("the page still waits for " + std::to_string(pendingCallbacks) + " callbacks");
    std::printf("  websocket: %d connections, %d opened, %d messages sent, %d echoed (%d matching), %d clean "
                "closes, %d failures, %d tasks not released (warm-up: %d sent, %d echoed)\n",
        sockets.connections, sockets.opened, sockets.sent, sockets.echoed, sockets.matched,
        sockets.cleanCloses, sockets.failures, sockets.tasksAlive, warmSockets.sent, warmSockets.echoed);
    if (sockets.matched != 2 * half.webSocketConnections * half.messagesPerConnection
        || sockets.cleanCloses != sockets.connections || sockets.tasksAlive)
        fault("websocket: not every message echoed, connection closed cleanly or task released");
    long stillAlive = alivePages();
    std::printf("  windows: %d opened, %d closed (warm-up: %d); window pages still alive: %ld of %zu\n",
        windows.opened, windows.closed, warmWindows.opened, stillAlive, probeLog().windowPages.size());
    if (windows.closed != 2 * half.windows)
        fault("windows: " + std::to_string(windows.closed) + " of " + std::to_string(2 * half.windows)
            + " opened and closed");
    if (stillAlive)
        fault("windows: " + std::to_string(stillAlive) + " closed windows' pages still alive");
    std::printf("  requests by host:");
    for (const auto& [host, count] : server.requestsByHost())
        std::printf(" %s %ld", host.c_str(), count);
    std::printf("\n  seconds (both rounds):");
    for (const auto& [kind, seconds] : timings.seconds)
        std::printf(" %s %.1f", kind.c_str(), seconds);
    std::printf("\n");

    std::vector<std::string> notFlat;
    printTable("soak: this process (start: after " + std::to_string(warmRounds)
            + " warm-up rounds; middle: after the first half; end: after the second)",
        processMeasures, start, middle, end, notFlat);
    for (const auto& name : notFlat)
        fault(name + " of the process grew by more than 10 %");
    long mostConnections = std::max(
        { start.fds.loopbackConnections, middle.fds.loopbackConnections, end.fds.loopbackConnections });
    long connectionLimit = connectionsPerHost * static_cast<long>(hosts.size());
    std::printf(
        "  engine's connections to the loopback server: at most %ld at a sample (its session keeps at "
        "most %ld to these %zu hosts)\n",
        mostConnections, connectionLimit, hosts.size());
    if (mostConnections > connectionLimit)
        fault("the engine holds " + std::to_string(mostConnections) + " connections to the loopback server");
    printTable("soak: WebKit's processes below this one", webKitMeasures, start, middle, end, notFlat);

    std::printf("\nsoak: %s after %.0f s\n", faults.empty() ? "PASS" : "FAULT",
        std::chrono::duration<double>(Clock::now() - runStart).count());
    for (const auto& text : faults)
        std::printf("  - %s\n", text.c_str());
    std::fflush(stdout);

    ui::Application::shared().terminate();
    std::error_code error;
    std::filesystem::remove_all(root, error);
    return 0;
}
