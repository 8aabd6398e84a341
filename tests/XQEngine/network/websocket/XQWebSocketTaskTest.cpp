#include "XQEngine/network/XQWebSocketTask.h"

#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// Writes down every event as a line: "open", "text:T", "binary:N bytes", "fail:CODE",
// "close:CODE:REASON|-:clean|unclean".
class RecordingDelegate : public XQWebSocketDelegate {
public:
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> binaries;

    void webSocket(XQWebSocketProtocol&, const net::WebSocketMessage& message) override
    {
        if (const auto* text = std::get_if<std::string>(&message)) {
            events.push_back("text:" + *text);
        } else {
            binaries.push_back(std::get<std::vector<uint8_t>>(message));
            events.push_back("binary:" + std::to_string(binaries.back().size()));
        }
    }
    void webSocketDidOpen(XQWebSocketProtocol&) override { events.push_back("open"); }
    void webSocket(XQWebSocketProtocol&, const net::URLError& error) override
    {
        events.push_back("fail:" + std::to_string(error.code));
    }
    void webSocket(
        XQWebSocketProtocol&, int64_t code, const std::optional<std::string>& reason, bool wasClean) override
    {
        events.push_back("close:" + std::to_string(code) + ":" + reason.value_or("-") + ":"
            + (wasClean ? "clean" : "unclean"));
    }

    bool has(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    bool ended() const
    {
        return std::any_of(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("fail:", 0) == 0 || event.rfind("close:", 0) == 0;
        });
    }
};

class XQWebSocketTaskTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    std::shared_ptr<XQWebSocketTask> openTask(std::shared_ptr<XQWebSocketTask> task)
    {
        task->setDelegate(delegate);
        task->open();
        EXPECT_TRUE(waitFor([&] { return delegate->has("open") || delegate->ended(); }));
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Open);
        return task;
    }

    xqtest::WebSocketTestServer server;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(XQWebSocketTaskTest, EchoesTextAndBinaryAndClosesCleanlyWith1000)
{
    auto task = XQWebSocketTask::initWithURL(server.url());
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Connecting);
    openTask(task);
    task->open(); // a second open sends no second handshake
    ASSERT_EQ(server.handshakes().size(), 1u);

    task->send(std::string("hello"));
    task->send(5); // neither text nor bytes: nothing goes
    task->send(base::Value::binary({ 0, 1, 2, 255 }));
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() >= 3; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "open", "text:hello", "binary:4" }));
    EXPECT_EQ(delegate->binaries.front(), (std::vector<uint8_t> { 0, 1, 2, 255 }));
    ASSERT_EQ(server.messages().size(), 2u);
    EXPECT_FALSE(server.messages()[0].binary);
    EXPECT_TRUE(server.messages()[1].binary);

    task->close();
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closing);
    ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events.back(), "close:1000:-:clean");
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
    EXPECT_EQ(server.lastClientCloseCode(), 1000);

    task->open(); // a closed connection is never reopened
    task->send(std::string("late"));
    xqtest::runFor(0.2);
    EXPECT_EQ(server.handshakes().size(), 1u);
    EXPECT_EQ(server.messages().size(), 2u);
}

TEST_F(XQWebSocketTaskTest, CloseFromEitherSideCarriesCodeAndReason)
{
    struct Case {
        const char* name;
        std::function<void(XQWebSocketTask&)> close;
        int serverSees;
        std::string event;
    };
    const std::vector<Case> cases = {
        { "server closes", [](XQWebSocketTask& task) { task.send(std::string("close:4000:bye")); }, 0,
            "close:4000:bye:clean" },
        { "client closes with code and reason",
            [](XQWebSocketTask& task) { task.closeWithCode(4001, std::string("done")); }, 4001,
            "close:4001:" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        delegate = std::make_shared<RecordingDelegate>();
        auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
        test.close(*task);
        ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->events.back().rfind(test.event, 0), 0u) << delegate->events.back();
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
        if (test.serverSees) {
            EXPECT_EQ(server.lastClientCloseCode(), test.serverSees);
            EXPECT_EQ(server.lastClientCloseReason(), "done");
        }
    }
}

TEST_F(XQWebSocketTaskTest, CloseBeforeOpenReportsAFailureNotAClose)
{
    // The server answers on this loop, which does not turn between open and close: the close
    // comes while the handshake is still on its way.
    auto task = XQWebSocketTask::initWithURL(server.url());
    task->setDelegate(delegate);
    task->open();
    task->close();
    ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events,
        (std::vector<std::string> { "fail:" + std::to_string(net::URLErrorCode::Cancelled) }));
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);

    // Never opened at all: the same failure; open afterwards does nothing.
    auto unopened = XQWebSocketTask::initWithURL(server.url());
    auto second = std::make_shared<RecordingDelegate>();
    unopened->setDelegate(second);
    size_t handshakes = server.handshakes().size();
    unopened->close();
    unopened->open();
    ASSERT_TRUE(waitFor([&] { return second->ended(); }));
    xqtest::runFor(0.2);
    EXPECT_EQ(second->events,
        (std::vector<std::string> { "fail:" + std::to_string(net::URLErrorCode::Cancelled) }));
    EXPECT_EQ(server.handshakes().size(), handshakes);
}

TEST_F(XQWebSocketTaskTest, FailuresReachTheDelegateAsFailures)
{
    struct Case {
        const char* name;
        std::string path;
        bool opens;
        int code;
    };
    const std::vector<Case> cases = {
        { "upgrade refused with 404", "/missing", false, net::URLErrorCode::BadServerResponse },
        { "connection dropped without close frame", "/echo", true, net::URLErrorCode::NetworkConnectionLost },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        delegate = std::make_shared<RecordingDelegate>();
        auto task = XQWebSocketTask::initWithURL(server.url(test.path));
        task->setDelegate(delegate);
        task->open();
        if (test.opens) {
            ASSERT_TRUE(waitFor([&] { return delegate->has("open"); }));
            task->send(std::string("drop"));
        }
        ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->events.back(), "fail:" + std::to_string(test.code));
        EXPECT_EQ(delegate->has("open"), test.opens);
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
    }
}

TEST_F(XQWebSocketTaskTest, HandshakeCarriesRequestHeadersAndSubProtocols)
{
    net::URLRequest request(server.url());
    request.headers.set("Cookie", "session=abc");
    auto withCookie = openTask(XQWebSocketTask::initWithURLRequest(request));
    ASSERT_EQ(server.handshakes().size(), 1u);
    EXPECT_EQ(server.handshakes()[0].headers.valueOrEmpty("Cookie"), "session=abc");
    withCookie->close();

    delegate = std::make_shared<RecordingDelegate>();
    auto withProtocol = openTask(XQWebSocketTask::initWithURL(server.url(), { "superchat" }));
    ASSERT_EQ(server.handshakes().size(), 2u);
    EXPECT_EQ(server.handshakes()[1].headers.valueOrEmpty("Sec-WebSocket-Protocol"), "superchat");
    withProtocol->close();
}

TEST_F(XQWebSocketTaskTest, ReleasingAnOpenTaskClosesItAndReportsNothing)
{
    auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    task.reset();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(server.lastClientCloseCode(), 1000);
    xqtest::runFor(0.2);
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "open" }));
}

TEST_F(XQWebSocketTaskTest, NothingReachesAReleasedDelegate)
{
    auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
    task->send(std::string("one"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("text:one"); }));
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired());
    task->send(std::string("close:1000"));
    ASSERT_TRUE(waitFor([&] { return task->readyState() == XQWebSocketProtocol::Closed; }));
}

} // namespace
