/*
 * Checks when pings are answered or fail, and which close codes and reasons a WebSocket accepts.
 * The ping tests talk to a server owned by the fixture: Recorder writes the socket's delegate
 * events down in order, and PingAnswers notes how many of them had come when a ping was answered,
 * which is how the order between the two is proved. Results arrive through the run loop, so a test
 * waits before it compares. The close-frame test calls static functions only and needs no server.
 */
#include "platform/net/WebSocket.h"

#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using net::URLError;
using net::WebSocket;
using xqtest::waitFor;

// Writes down the socket's events as lines: "open", "close:CODE", "complete" or "complete:CODE".
class Recorder : public net::WebSocketDelegate {
public:
    std::vector<std::string> events;
    bool completed = false;

    void didOpen(WebSocket&, const std::string&) override { events.push_back("open"); }
    void didClose(WebSocket&, int code, const std::optional<std::vector<uint8_t>>&) override
    {
        events.push_back("close:" + std::to_string(code));
    }
    void didComplete(WebSocket&, const std::optional<URLError>& error) override
    {
        events.push_back(error ? "complete:" + std::to_string(error->code) : "complete");
        completed = true;
    }
};

// The answers of pings, in the order they came: "pong" or "failed:CODE", with the events of the
// socket the moment each came.
struct PingAnswers {
    std::vector<std::string> answers;
    // Entry i belongs to answers[i]; it is the length of the recorder's list at that moment.
    std::vector<size_t> eventsSeen;

    // The returned callback points back to this object, which therefore has to outlive pings still
    // waiting. It holds the recorder passed in, so a test may put a new one in the fixture without
    // changing what earlier pings count.
    WebSocket::PongCompletion next(const std::shared_ptr<Recorder>& recorder)
    {
        return [this, recorder](std::optional<URLError> error) {
            answers.push_back(error ? "failed:" + std::to_string(error->code) : "pong");
            eventsSeen.push_back(recorder->events.size());
        };
    }
};

class WebSocketPingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    std::shared_ptr<WebSocket> connect()
    {
        auto socket = WebSocket::create(net::URLRequest(server.url()), {}, recorder);
        socket->resume();
        // Waits for any first event, not for "open" alone, so that a failed connection shows as a
        // wrong event list on the next line and not as a timeout.
        EXPECT_TRUE(waitFor([&] { return !recorder->events.empty(); }));
        EXPECT_EQ(recorder->events, (std::vector<std::string> { "open" }));
        return socket;
    }

    xqtest::WebSocketTestServer server;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    PingAnswers pings;
};

TEST_F(WebSocketPingTest, EveryPingHearsThePeersPong)
{
    auto socket = WebSocket::create(net::URLRequest(server.url()), {}, recorder);
    socket->sendPing(pings.next(recorder)); // held until the handshake has succeeded
    socket->resume();
    ASSERT_TRUE(waitFor([&] { return pings.answers.size() == 1; }));
    for (int i = 0; i < 4; ++i)
        socket->sendPing(pings.next(recorder));
    ASSERT_TRUE(waitFor([&] { return pings.answers.size() == 5; }));
    EXPECT_EQ(pings.answers, std::vector<std::string>(5, "pong"));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "open" }));
    EXPECT_TRUE(server.messages().empty()); // pings are no messages
    socket->cancel();
    ASSERT_TRUE(waitFor([&] { return recorder->completed; }));
}

TEST_F(WebSocketPingTest, PingsOfAnEndedSocketFailAfterItsLastEvent)
{
    // Waiting when the socket is cancelled: the failure follows the delegate's last event.
    auto unopened = WebSocket::create(net::URLRequest(server.url()), {}, recorder);
    unopened->sendPing(pings.next(recorder));
    unopened->cancel();
    ASSERT_TRUE(waitFor([&] { return pings.answers.size() == 1; }));
    EXPECT_EQ(recorder->events,
        (std::vector<std::string> { "complete:" + std::to_string(net::URLErrorCode::Cancelled) }));
    EXPECT_EQ(pings.answers[0], "failed:" + std::to_string(ENOTCONN));
    // One event seen means "complete" was already recorded when the ping failed.
    EXPECT_EQ(pings.eventsSeen[0], 1u);

    // Sent after the end: failed from the run loop, not inside the call.
    recorder = std::make_shared<Recorder>();
    auto socket = connect();
    socket->cancel(4000, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return recorder->completed; }));
    socket->sendPing(pings.next(recorder));
    EXPECT_EQ(pings.answers.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return pings.answers.size() == 2; }));
    EXPECT_EQ(pings.answers[1], "failed:" + std::to_string(ENOTCONN));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "open", "close:4000", "complete" }));
}

TEST(WebSocketCloseFrame, CodesAndReasonsAsRFC6455Allows)
{
    for (int64_t code : { 1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 3000, 3999, 4000, 4999 })
        EXPECT_TRUE(WebSocket::isSendableCloseCode(code)) << code;
    // 65536 + 1000 would turn into the valid 1000 if it were cut to 16 bits, so the range has to
    // be checked on the wide value.
    for (int64_t code :
        { -1000, 0, 999, 1004, 1005, 1006, 1011, 1012, 1013, 1014, 1015, 1016, 2999, 5000, 65536 + 1000 })
        EXPECT_FALSE(WebSocket::isSendableCloseCode(code)) << code;

    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    EXPECT_FALSE(WebSocket::closeFrameError(1000, std::nullopt));
    EXPECT_FALSE(WebSocket::closeFrameError(1000, bytes("")));
    EXPECT_FALSE(WebSocket::closeFrameError(1000, bytes("\xe2\x82\xac")));
    // The explicit length 3 keeps the zero byte, which would otherwise end the string. The other
    // two are malformed UTF-8: a lead byte with nothing after it, and an encoded surrogate.
    for (const auto& reason : { std::string("a\0b", 3), std::string("\xc3"), std::string("\xed\xa0\x80") }) {
        auto error = WebSocket::closeFrameError(1000, bytes(reason));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(error->code, EINVAL);
    }
    ASSERT_TRUE(WebSocket::closeFrameError(1005, std::nullopt));
    EXPECT_NE(WebSocket::closeFrameError(1005, std::nullopt)->description.find("1005"), std::string::npos);

    // 123 bytes at most, never inside a character.
    std::string long122(122, 'x');
    // 122 + 1 bytes just fit and 122 + 2 single-byte characters lose the last one. A two-byte
    // character after 122 would be split at 123, so it goes whole; a four-byte one after 120 makes
    // 124 and leaves 120.
    EXPECT_EQ(WebSocket::closeFrameReason(bytes(long122 + "y")), bytes(long122 + "y"));
    EXPECT_EQ(WebSocket::closeFrameReason(bytes(long122 + "yz")), bytes(long122 + "y"));
    EXPECT_EQ(WebSocket::closeFrameReason(bytes(long122 + "\xc3\xa9")), bytes(long122));
    EXPECT_EQ(
        WebSocket::closeFrameReason(bytes(long122.substr(2) + "\xf0\x9f\x98\x80")), bytes(long122.substr(2)));
}

} // namespace
