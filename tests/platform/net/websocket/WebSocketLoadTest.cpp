// Sockets in numbers and a peer that sends more than is taken: the sockets share a few threads,
// an ended socket lets its connection go at once, and undelivered messages are bounded.

#include "platform/base/Limits.h"
#include "platform/net/WebSocket.h"

#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using net::URLError;
using net::WebSocket;
using xqtest::waitFor;

// Threads that may come while sockets connect: GLib's own shared pool (proxy look-ups and other
// blocking work of GIO run there), which it keeps bounded and lets go when idle.
constexpr size_t extraThreadLimit = 16;

// Counts a socket's events; keeps the last failure.
class LoadCountingDelegate : public net::WebSocketDelegate {
public:
    int opens = 0;
    int completions = 0;
    std::optional<URLError> lastError;

    void didOpen(WebSocket&, const std::string&) override { ++opens; }
    void didComplete(WebSocket&, const std::optional<URLError>& error) override
    {
        ++completions;
        lastError = error;
    }
};

class WebSocketLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // The shared threads, and what GLib makes once for connections, exist once a few sockets
        // were made in the process.
        std::vector<std::shared_ptr<WebSocket>> warm;
        for (size_t i = 0; i < 2 * base::limits::maxWebSocketThreads; ++i) {
            warm.push_back(WebSocket::create(net::URLRequest(server.url()), {}, delegate));
            warm.back()->resume();
        }
        ASSERT_TRUE(waitFor([&] { return delegate->opens == static_cast<int>(warm.size()); }));
        for (auto& socket : warm)
            socket->cancel();
        ASSERT_TRUE(waitFor([&] { return delegate->completions == static_cast<int>(warm.size()); }));
        ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
        xqtest::runFor(0.1);
        delegate = std::make_shared<LoadCountingDelegate>();
        threadsBefore = xqtest::threadCount();
        descriptorsBefore = xqtest::openDescriptorCount();
    }

    xqtest::WebSocketTestServer server;
    std::shared_ptr<LoadCountingDelegate> delegate = std::make_shared<LoadCountingDelegate>();
    size_t threadsBefore = 0;
    size_t descriptorsBefore = 0;
};

TEST_F(WebSocketLoadTest, SocketsShareAFewThreadsAndEndedOnesReleaseTheirConnections)
{
    constexpr int count = 200;
    std::vector<std::shared_ptr<WebSocket>> sockets;
    for (int i = 0; i < count; ++i) {
        sockets.push_back(WebSocket::create(net::URLRequest(server.url()), {}, delegate));
        sockets.back()->resume();
    }
    size_t largestThreads = 0;
    ASSERT_TRUE(waitFor([&] {
        largestThreads = std::max(largestThreads, xqtest::threadCount());
        return delegate->opens + delegate->completions >= count;
    }));
    EXPECT_EQ(delegate->opens, count);
    EXPECT_GE(xqtest::openDescriptorCount(), descriptorsBefore + count);
    std::printf("%d sockets open: %zu threads (%zu before)\n", count, largestThreads, threadsBefore);
    EXPECT_LE(largestThreads, threadsBefore + extraThreadLimit);

    // The server drops half without a close frame, the client closes the others: every socket
    // ends, and with it its connection, while the objects are all still held.
    for (int i = 0; i < count; ++i) {
        if (i % 2)
            sockets[i]->send(std::string("drop"));
        else
            sockets[i]->cancel(1000, std::nullopt);
    }
    ASSERT_TRUE(waitFor([&] { return delegate->completions >= count; }));
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    ASSERT_TRUE(xqtest::pollUntil([&] { return xqtest::openDescriptorCount() <= descriptorsBefore; }))
        << xqtest::openDescriptorCount() << " descriptors, " << descriptorsBefore << " before";
    EXPECT_LE(xqtest::threadCount(), threadsBefore + extraThreadLimit);
}

TEST_F(WebSocketLoadTest, MessagesNobodyTakesAreBoundedAndEndTheSocket)
{
    auto socket = WebSocket::create(net::URLRequest(server.url()), {}, delegate);
    socket->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->opens == 1; }));
    // More messages than a socket keeps, none received.
    size_t sent = base::limits::maxWebSocketQueuedMessages + 100;
    for (size_t i = 0; i < sent; ++i)
        ASSERT_TRUE(server.send("m" + std::to_string(i)));
    ASSERT_TRUE(waitFor([&] { return delegate->completions == 1; }));
    ASSERT_TRUE(delegate->lastError);
    EXPECT_EQ(delegate->lastError->domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(delegate->lastError->code, ENOBUFS);
    // The connection is gone, the peer told; what came before the bound is still there, in order.
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    // The close frame goes out before the connection does; a server still writing the messages
    // left over may fail on the closed connection before it reads that frame (it then records
    // none), but a code it records is the policy violation.
    if (server.lastClientCloseCode() != 0) {
        EXPECT_EQ(server.lastClientCloseCode(), 1008);
    }
    size_t received = 0;
    bool inOrder = true;
    for (bool more = true; more;) {
        socket->receive([&](std::optional<net::WebSocketMessage> message, std::optional<URLError>) {
            more = message.has_value();
            if (more)
                inOrder = inOrder && std::get<std::string>(*message) == "m" + std::to_string(received++);
        });
    }
    EXPECT_EQ(received, base::limits::maxWebSocketQueuedMessages);
    EXPECT_TRUE(inOrder);
}

} // namespace
