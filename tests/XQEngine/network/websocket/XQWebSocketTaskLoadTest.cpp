// The engine's WebSocket connection under load, as its users meet it: a user that reconnects
// each time its connection fails (as the IDE link and the message centre do). A peer that sends
// faster than the page takes is met through a page, in the "$websocket" suite.

#include "XQEngine/network/XQWebSocketTask.h"

#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// Counts a connection's events; a failure may start the next connection.
class CountingTaskDelegate : public XQWebSocketDelegate {
public:
    size_t events = 0;
    std::vector<net::URLError> failures;
    std::function<void()> onFailure;

    void webSocket(XQWebSocketProtocol&, const net::WebSocketMessage&) override { ++events; }
    void webSocketDidOpen(XQWebSocketProtocol&) override { ++events; }
    void webSocket(XQWebSocketProtocol&, const net::URLError& error) override
    {
        failures.push_back(error);
        if (onFailure)
            onFailure();
    }
    void webSocket(XQWebSocketProtocol&, int64_t, const std::optional<std::string>&, bool) override
    {
        ++events;
    }
};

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
    // Each connection heard one failure and nothing else.
    EXPECT_EQ(delegate->failures.size(), tasks.size());
    EXPECT_EQ(delegate->events, 0u);
    for (const auto& task : tasks)
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
}

} // namespace
