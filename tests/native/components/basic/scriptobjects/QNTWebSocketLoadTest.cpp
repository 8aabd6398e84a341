// The "$websocket" of native pages under load, as a page meets it: a peer that floods the
// connection with messages, and a page that opens, closes and reconnects many times. The page's
// own timer keeps firing, and the process's threads, descriptors and memory stay bounded.

#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"
#include "tests/native/core/page/NativePageFixture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/FloodingWebSocketPeer.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using xqtest::waitFor;

// The page's heartbeat: a "$timer" every 20 ms that writes the largest gap between its firings
// (ms) to `beat.maxGap`, on the loop's real clock.
constexpr const char* heartbeatScript
    = "window.beat = { ticks: 0, maxGap: 0, last: 0 };\n"
      "window.beatTimer = document.createElement('$timer', { delay: 20, repeat: 'true' });\n"
      "beatTimer.addEventListener('run', function () {\n"
      "  var now = Date.now();\n"
      "  if (beat.ticks > 0) beat.maxGap = Math.max(beat.maxGap, now - beat.last);\n"
      "  beat.last = now; beat.ticks++;\n"
      "});\n"
      "beatTimer.call('start');\n";

class QNTWebSocketLoadTest : public xqtest::NativePageTest {
protected:
    // The page runs `script` after the heartbeat; the loop then runs on real time.
    void start(const std::string& script)
    {
        load("page.onStart(function () {\n" + std::string(heartbeatScript) + script + "\n});");
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
        base::RunLoop::main().setManualClock(false);
    }
    double number(const std::string& script) { return eval(script).get<double>(); }

    // The page opens and closes a few sockets, so that the shared socket threads and what GLib
    // makes once for connections exist; then the process's threads and descriptors are noted.
    void warmUp()
    {
        eval("window.warm = { closed: 0 };\n"
             "for (var i = 0; i < "
            + std::to_string(2 * base::limits::maxWebSocketThreads)
            + "; i++) {\n"
              "  (function () {\n"
              "    var ws = document.createElement('$websocket', { url: "
            + base::toJSON(m_echo.url())
            + " });\n"
              "    ws.addEventListener('$open', function () { ws.call('close'); });\n"
              "    ws.addEventListener('$close', function () { warm.closed++; });\n"
              "  })();\n"
              "}");
        ASSERT_TRUE(waitFor([&] { return number("warm.closed") >= 2 * base::limits::maxWebSocketThreads; }));
        ASSERT_TRUE(waitFor([&] { return m_echo.openConnections() == 0; }));
        xqtest::runFor(0.2);
        m_threadsBefore = xqtest::threadCount();
        m_descriptorsBefore = xqtest::openDescriptorCount();
    }

    // Runs the loop until `condition` holds, noting the largest resident memory seen.
    bool runWatchingMemory(const std::function<bool()>& condition, double seconds = xqtest::eventWaitLimit)
    {
        return waitFor(
            [&] {
                m_largestResident = std::max(m_largestResident, xqtest::residentBytes());
                return condition();
            },
            seconds);
    }

    xqtest::WebSocketTestServer m_echo;
    int64_t m_largestResident = 0;
    size_t m_threadsBefore = 0;
    size_t m_descriptorsBefore = 0;
};

// Threads that may come while sockets connect: GLib's own shared pool (proxy look-ups and other
// blocking work of GIO run there), which it keeps bounded and lets go when idle.
constexpr size_t glibPoolThreadLimit = 16;

// A peer that writes messages as fast as the connection takes them, to a page that works on each
// and reconnects each time its connection fails: the page's timer keeps firing, each connection
// ends once with "$error" when its messages come faster than the page takes them (past the
// connection's queue), and threads, descriptors and memory stay where they were.
TEST_F(QNTWebSocketLoadTest, AFloodingPeerLeavesThePageTickingAndTheMemoryBounded)
{
    constexpr size_t messageSize = 4000;
    constexpr int connections = 2;
    xqtest::FloodingWebSocketPeer peer(messageSize);
    makePage();
    start("window.flood = { opens: 0, messages: 0, errors: 0, closes: 0, lastError: '',\n"
          "  messagesAfterEnd: 0, ended: false };\n"
          "window.connect = function () {\n"
          "  var ended = false;\n"
          "  var ws = document.createElement('$websocket', { url: "
        + base::toJSON(peer.url())
        + " });\n"
          "  ws.addEventListener('$open', function () { flood.opens++; });\n"
          "  ws.addEventListener('$message', function (e) {\n"
          "    if (ended) flood.messagesAfterEnd++;\n"
          "    if (e.data.length === "
        + std::to_string(messageSize)
        + ") flood.messages++;\n"
          // A page that works a millisecond on each message, so that the peer outruns it.
          "    var busy = Date.now() + 1; while (Date.now() < busy) { }\n"
          "  });\n"
          "  ws.addEventListener('$close', function () { flood.closes++; });\n"
          "  ws.addEventListener('$error', function (e) {\n"
          "    ended = true; flood.errors++; flood.lastError = e.message;\n"
          "    if (flood.errors < "
        + std::to_string(connections)
        + ") connect(); else flood.ended = true;\n"
          "  });\n"
          "};");
    warmUp();
    int64_t residentBefore = xqtest::residentBytes();
    eval("connect()");
    ASSERT_TRUE(runWatchingMemory([&] { return eval("flood.ended") == base::Value(true); }))
        << base::toJSON(eval("flood"));
    // The last connection's end reaches the peer too.
    ASSERT_TRUE(runWatchingMemory([&] { return peer.connectionsOpen() == 0; }));

    EXPECT_EQ(number("flood.opens"), connections);
    EXPECT_EQ(number("flood.errors"), connections);
    EXPECT_EQ(number("flood.closes"), 0);
    EXPECT_EQ(number("flood.messagesAfterEnd"), 0);
    EXPECT_NE(eval("flood.lastError").get<std::string>().find("Too many messages"), std::string::npos);
    // Each connection brought the page its queue's worth of messages (4 MiB) before it failed.
    EXPECT_GE(number("flood.messages"), connections * 1000.0);
    double ticks = number("beat.ticks");
    double maxGap = number("beat.maxGap");
    EXPECT_GT(ticks, 2);
    EXPECT_LT(maxGap, 1000);
    std::printf(
        "flood: %.0f messages over %d connections, %.0f ticks, largest gap %.0f ms, resident +%lld MB\n",
        number("flood.messages"), connections, ticks, maxGap,
        static_cast<long long>((m_largestResident - residentBefore) / (1024 * 1024)));
    // The queue of one connection at most (4 MiB), libsoup's buffers and the page's own garbage.
    EXPECT_LT(m_largestResident - residentBefore, 256ll * 1024 * 1024);
    EXPECT_LE(xqtest::threadCount(), m_threadsBefore + glibPoolThreadLimit);
    EXPECT_TRUE(xqtest::pollUntil([&] { return xqtest::openDescriptorCount() <= m_descriptorsBefore; }))
        << xqtest::openDescriptorCount() << " descriptors, " << m_descriptorsBefore << " before";
}

// Sockets in their hundreds, open together and then closed by the page, and a page that
// reconnects on each failure: no socket keeps a thread, and an ended one (closed or failed) lets
// its descriptor go at once though the page still holds the object.
TEST_F(QNTWebSocketLoadTest, ManySocketsShareThreadsAndEndedOnesReleaseTheirDescriptors)
{
    xqtest::WebSocketTestServer& server = m_echo;
    ASSERT_TRUE(server.isListening());
    makePage();
    start("");
    warmUp();
    size_t threadsBefore = m_threadsBefore;
    size_t descriptorsBefore = m_descriptorsBefore;

    constexpr int count = 300;
    eval("window.many = { opens: 0, closes: 0, errors: 0, sockets: [] };\n"
         "for (var i = 0; i < "
        + std::to_string(count)
        + "; i++) {\n"
          "  var ws = document.createElement('$websocket', { url: "
        + base::toJSON(server.url())
        + " });\n"
          "  ws.addEventListener('$open', function () { many.opens++; });\n"
          "  ws.addEventListener('$close', function () { many.closes++; });\n"
          "  ws.addEventListener('$error', function () { many.errors++; });\n"
          "  many.sockets.push(ws);\n"
          "}");
    size_t largestThreads = 0;
    ASSERT_TRUE(waitFor([&] {
        largestThreads = std::max(largestThreads, xqtest::threadCount());
        return number("many.opens + many.errors") >= count;
    })) << base::toJSON(eval("[many.opens, many.errors]"));
    EXPECT_EQ(number("many.opens"), count);
    EXPECT_EQ(server.openConnections(), static_cast<size_t>(count));
    // Each open connection holds its own descriptor and the server's end; no thread of its own.
    EXPECT_GE(xqtest::openDescriptorCount(), descriptorsBefore + count);
    EXPECT_LE(largestThreads, threadsBefore + glibPoolThreadLimit);

    eval("many.sockets.forEach(function (ws) { ws.call('close'); });");
    ASSERT_TRUE(waitFor([&] { return number("many.closes") >= count; }));
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    // The page still holds every object; their connections are gone.
    ASSERT_TRUE(xqtest::pollUntil([&] { return xqtest::openDescriptorCount() <= descriptorsBefore; }))
        << xqtest::openDescriptorCount() << " descriptors, " << descriptorsBefore << " before";
    EXPECT_EQ(number("many.errors"), 0);

    // A page that reconnects each time its connection fails, to a port nothing listens on.
    constexpr int retries = 500;
    int64_t residentBefore = xqtest::residentBytes();
    eval("window.retry = { errors: 0, kept: [] };\n"
         "window.reconnect = function () {\n"
         "  var ws = document.createElement('$websocket', { url: 'ws://127.0.0.1:"
        + std::to_string(xqtest::closedPort())
        + "/' });\n"
          "  retry.kept.push(ws);\n"
          "  ws.addEventListener('$error', function () {\n"
          "    retry.errors++; if (retry.errors < "
        + std::to_string(retries)
        + ") reconnect();\n"
          "  });\n"
          "};\n"
          "reconnect();");
    largestThreads = 0;
    size_t largestDescriptors = 0;
    ASSERT_TRUE(waitFor([&] {
        largestThreads = std::max(largestThreads, xqtest::threadCount());
        largestDescriptors = std::max(largestDescriptors, xqtest::openDescriptorCount());
        return number("retry.errors") >= retries;
    }));
    int64_t residentAfter = xqtest::residentBytes();
    std::printf("%d sockets: threads %zu -> at most %zu; %d reconnections: threads at most %zu, descriptors "
                "at most %zu (%zu before), resident %+lld KB\n",
        count, threadsBefore, largestThreads, retries, largestThreads, largestDescriptors, descriptorsBefore,
        static_cast<long long>((residentAfter - residentBefore) / 1024));
    EXPECT_LE(largestThreads, threadsBefore + glibPoolThreadLimit);
    // A failing connection holds its descriptor only while it tries.
    EXPECT_LE(largestDescriptors, descriptorsBefore + 4);
    // Each object the page keeps costs it a little, no thread and no session.
    EXPECT_LT(residentAfter - residentBefore, 64ll * 1024 * 1024);
    EXPECT_GT(number("beat.ticks"), 0);
}

} // namespace
