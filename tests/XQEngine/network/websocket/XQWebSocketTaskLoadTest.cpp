// The engine's WebSocket connection under load, as its users meet it: a peer that sends faster
// than the delegate takes, and a user that reconnects each time its connection fails (as the IDE
// link and the message centre do).

#include "XQEngine/network/XQWebSocketTask.h"
#include "platform/base/Limits.h"

#include "tests/support/LoopbackServer.h"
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

using xqtest::waitFor;

// Counts messages and failures; a failure may start the next connection.
class CountingTaskDelegate : public XQWebSocketDelegate {
public:
    size_t opens = 0;
    size_t messages = 0;
    size_t messagesAfterEnd = 0;
    std::vector<net::URLError> failures;
    size_t closes = 0;
    std::function<void()> onFailure;

    void webSocket(XQWebSocketProtocol&, const net::WebSocketMessage&) override
    {
        ++messages;
        if (!failures.empty())
            ++messagesAfterEnd;
    }
    void webSocketDidOpen(XQWebSocketProtocol&) override { ++opens; }
    void webSocket(XQWebSocketProtocol&, const net::URLError& error) override
    {
        failures.push_back(error);
        if (onFailure)
            onFailure();
    }
    void webSocket(XQWebSocketProtocol&, int64_t, const std::optional<std::string>&, bool) override
    {
        ++closes;
    }
};

TEST(XQWebSocketTaskLoadTest, MessagesPastTheBoundEndTheConnectionWithOneFailure)
{
    xqtest::WebSocketTestServer server;
    ASSERT_TRUE(server.isListening());
    auto delegate = std::make_shared<CountingTaskDelegate>();
    auto task = XQWebSocketTask::initWithURL(server.url());
    task->setDelegate(delegate);
    task->open();
    ASSERT_TRUE(waitFor([&] { return delegate->opens == 1; }));
    // All sent in one go of the main thread, which hands nothing to the delegate meanwhile.
    for (size_t i = 0; i < base::limits::maxWebSocketQueuedMessages + 1000; ++i)
        ASSERT_TRUE(server.send("m"));
    ASSERT_TRUE(waitFor([&] { return !delegate->failures.empty(); }));
    xqtest::runFor(0.2);
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].code, ENOBUFS);
    EXPECT_EQ(delegate->messagesAfterEnd, 0u);
    EXPECT_EQ(delegate->closes, 0u);
    EXPECT_EQ(delegate->messages, base::limits::maxWebSocketQueuedMessages);
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(server.lastClientCloseCode(), 1008);
}

TEST(XQWebSocketTaskLoadTest, ReconnectingOnEachFailureKeepsThreadsAndDescriptorsFlat)
{
    std::string address = "ws://127.0.0.1:" + std::to_string(xqtest::closedPort()) + "/";
    auto delegate = std::make_shared<CountingTaskDelegate>();
    // The tasks are all kept: an ended connection lets its descriptor go, released or not.
    std::vector<std::shared_ptr<XQWebSocketTask>> tasks;
    auto connect = [&] {
        tasks.push_back(XQWebSocketTask::initWithURL(address));
        tasks.back()->setDelegate(delegate);
        tasks.back()->open();
    };
    delegate->onFailure = [&] {
        if (delegate->failures.size() < 20)
            connect();
    };
    connect();
    ASSERT_TRUE(waitFor([&] { return delegate->failures.size() == 20; }));
    xqtest::runFor(0.1);
    size_t threadsBefore = xqtest::threadCount();
    size_t descriptorsBefore = xqtest::openDescriptorCount();

    constexpr size_t retries = 1000;
    size_t largestThreads = 0;
    size_t largestDescriptors = 0;
    delegate->onFailure = [&] {
        largestThreads = std::max(largestThreads, xqtest::threadCount());
        largestDescriptors = std::max(largestDescriptors, xqtest::openDescriptorCount());
        if (delegate->failures.size() < 20 + retries)
            connect();
    };
    connect();
    ASSERT_TRUE(waitFor([&] { return delegate->failures.size() == 20 + retries; }));
    std::printf("%zu reconnections: threads %zu -> at most %zu, descriptors %zu -> at most %zu\n", retries,
        threadsBefore, largestThreads, descriptorsBefore, largestDescriptors);
    // GLib's own shared pool may add a few threads while connections are made; no connection
    // holds one.
    EXPECT_LE(largestThreads, threadsBefore + 16);
    EXPECT_LE(largestDescriptors, descriptorsBefore + 4);
    EXPECT_TRUE(xqtest::pollUntil([&] { return xqtest::openDescriptorCount() <= descriptorsBefore; }));
    for (const auto& failure : delegate->failures)
        EXPECT_NE(failure.code, ENOBUFS);
}

} // namespace
