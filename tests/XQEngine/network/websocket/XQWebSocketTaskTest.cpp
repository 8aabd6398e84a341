/*
 * Drives XQWebSocketTask against a WebSocket server inside the test process and checks what the
 * delegate hears, what state the task reports and what the server received. A delegate turns each
 * callback into a line of text, so a test can compare the whole history of a connection, including
 * what must not be there. Callbacks come later than the call that causes them, so tests wait for a
 * condition before they compare, and let a short time pass where nothing may come. A connection is
 * set up in a fixed order: make the task, set the delegate, open. A test that uses several
 * connections gives each its own delegate, because the recorded lines are never cleared.
 */
#include "XQEngine/network/XQWebSocketTask.h"
#include "platform/net/ServerTrust.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"
#include "tests/support/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using xqtest::waitFor;

// Writes down every event as a line: "open", "text:T", "binary:N bytes", "fail:CODE",
// "close:CODE:REASON|-:clean|unclean".
class RecordingDelegate : public XQWebSocketDelegate {
public:
    // Kept in order of arrival; tests compare the full list, so an extra or repeated event fails
    // them too.
    std::vector<std::string> events;
    std::vector<std::vector<uint8_t>> binaries;
    // Holds the whole error next to its "fail:" line, which carries the code alone; domain and
    // description are checked from here.
    std::vector<net::URLError> failures;

    void webSocket(XQWebSocketProtocol&, const net::WebSocketMessage& message) override
    {
        // get_if gives null when the message is not text; the other branch then takes the bytes
        // with std::get, which throws if the variant held anything else.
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
        failures.push_back(error);
    }
    void webSocket(
        XQWebSocketProtocol&, int64_t code, const std::optional<std::string>& reason, bool wasClean) override
    {
        // A missing reason is written "-" and an empty one as nothing, so "close:1000:-:clean" and
        // "close:1000::clean" stay distinct.
        events.push_back("close:" + std::to_string(code) + ":" + reason.value_or("-") + ":"
            + (wasClean ? "clean" : "unclean"));
    }

    // Matches a whole line: "text:one" is not found by "text:" or "one".
    bool has(const std::string& event) const
    {
        return std::find(events.begin(), events.end(), event) != events.end();
    }
    // True once a "fail:" or "close:" line exists, wherever it stands. It stays true from then on,
    // and a failure that leaves the connection open counts as well, so tests that expect several
    // failures wait on the size of failures instead.
    bool ended() const
    {
        return std::any_of(events.begin(), events.end(), [](const std::string& event) {
            return event.rfind("fail:", 0) == 0 || event.rfind("close:", 0) == 0;
        });
    }
};

// GoogleTest builds a fresh fixture for each test, so the server's counts and the delegate's
// events start empty every time.
class XQWebSocketTaskTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test waits on a server that
    // never listened.
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    // Uses whatever delegate the fixture holds at the time of the call, so a test must replace the
    // delegate before calling this, not after. The wait also ends on a failure or close, which
    // makes a refused connection show up at the state check rather than as a timeout. EXPECT is
    // used because ASSERT cannot return from a function that has a result.
    std::shared_ptr<XQWebSocketTask> openTask(std::shared_ptr<XQWebSocketTask> task)
    {
        task->setDelegate(delegate);
        task->open();
        EXPECT_TRUE(waitFor([&] { return delegate->has("open") || delegate->ended(); }));
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Open);
        return task;
    }

    xqtest::WebSocketTestServer server;
    // The task does not keep its delegate alive, so this pointer has to hold it while events are
    // expected.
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
    // The bytes include 0 and 255, so a payload cut at a zero or treated as text would not come
    // back as the same four bytes.
    task->send(base::Value::binary({ 0, 1, 2, 255 }));
    // Three events are due: the opening and two echoes. The send of 5 adds none, and the server's
    // count of two messages below confirms it.
    ASSERT_TRUE(waitFor([&] { return delegate->events.size() >= 3; }));
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "open", "text:hello", "binary:4" }));
    EXPECT_EQ(delegate->binaries.front(), (std::vector<uint8_t> { 0, 1, 2, 255 }));
    ASSERT_EQ(server.messages().size(), 2u);
    EXPECT_FALSE(server.messages()[0].binary);
    EXPECT_TRUE(server.messages()[1].binary);

    task->close();
    // The state changes within the call itself, while the close event needs the server's answer
    // and comes later.
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closing);
    ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->events.back(), "close:1000:-:clean");
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
    EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == 1000; })) << server.lastClientCloseCode();

    task->open(); // a closed connection is never reopened
    task->send(std::string("late"));
    // Gives a wrongly sent handshake or message time to arrive before the counts are compared.
    xqtest::runFor(0.2);
    EXPECT_EQ(server.handshakes().size(), 1u);
    EXPECT_EQ(server.messages().size(), 2u);
}

TEST_F(XQWebSocketTaskTest, CloseFromEitherSideCarriesCodeAndReason)
{
    struct Case {
        const char* name;
        std::function<void(XQWebSocketTask&)> close;
        // Zero means the server's view is not checked for this case.
        int serverSees;
        // Compared as a prefix of the last event, so "close:4001:" leaves the reason and the clean
        // flag open, while "close:4000:bye:clean" fixes them all.
        std::string event;
    };
    // In the first case the client only sends a text; the test server takes "close:4000:bye" as an
    // order to close with that code and reason.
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
            EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == test.serverSees; })) << server.lastClientCloseCode();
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
    // The full list is compared: neither an "open" nor a "close" line may stand beside the
    // cancellation.
    EXPECT_EQ(delegate->events,
        (std::vector<std::string> { "fail:" + std::to_string(net::URLErrorCode::Cancelled) }));
    EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);

    // Never opened at all: the same failure; open afterwards does nothing.
    auto unopened = XQWebSocketTask::initWithURL(server.url());
    auto second = std::make_shared<RecordingDelegate>();
    unopened->setDelegate(second);
    // Counted just before the second task acts, because the first task's attempt may or may not
    // have reached the server; only the difference matters.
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
        // Tells whether the connection opens before it fails, and so whether the test has to send
        // "drop" to bring the failure about.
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
        // Separates a failure during the handshake from one after it: the refused upgrade must
        // never have reported an opening.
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

    // With the old delegate, its earlier "open" line would end the wait in openTask at once,
    // before this second connection had opened.
    delegate = std::make_shared<RecordingDelegate>();
    auto withProtocol = openTask(XQWebSocketTask::initWithURL(server.url(), { "superchat" }));
    ASSERT_EQ(server.handshakes().size(), 2u);
    EXPECT_EQ(server.handshakes()[1].headers.valueOrEmpty("Sec-WebSocket-Protocol"), "superchat");
    withProtocol->close();
}

TEST_F(XQWebSocketTaskTest, ReleasingAnOpenTaskClosesItAndReportsNothing)
{
    auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
    // The server may count the connection later than the client reports it open. Without this
    // wait, the wait for zero below could pass before the connection was ever counted.
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 1; }));
    // Drops the test's only reference to the task; no close is called, so the code 1000 seen by
    // the server comes from the release.
    task.reset();
    ASSERT_TRUE(waitFor([&] { return server.openConnections() == 0; }));
    EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == 1000; })) << server.lastClientCloseCode();
    xqtest::runFor(0.2);
    // Neither a close nor a failure is reported, although the server did receive a close frame.
    EXPECT_EQ(delegate->events, (std::vector<std::string> { "open" }));
}

TEST_F(XQWebSocketTaskTest, NothingReachesAReleasedDelegate)
{
    auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
    task->send(std::string("one"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("text:one"); }));
    std::weak_ptr<RecordingDelegate> gone = delegate;
    delegate.reset();
    // Shows that the task holds no owning reference: the fixture's pointer was the last one.
    EXPECT_TRUE(gone.expired());
    task->send(std::string("close:1000"));
    // With no delegate left to record an end, the task's state is the only sign that the server's
    // close was handled.
    ASSERT_TRUE(waitFor([&] { return task->readyState() == XQWebSocketProtocol::Closed; }));
}

// What a close frame may carry, and what a refused close leaves as it was.
TEST_F(XQWebSocketTaskTest, ClosesNoFrameMayCarryAreRefusedAndChangeNothing)
{
    struct Case {
        int64_t code;
        std::optional<std::string> reason;
    };
    // The two large codes would become 1000 if cut to 16 or 32 bits: 65536 + 1000 leaves 1000 in
    // the low 16 bits, and 2^32 + 1000 leaves 1000 in the low 32. The reasons have a sendable code
    // and fail by their text: a zero byte inside (the length 12 is given so that the string does
    // not end there), bytes that never occur in UTF-8, and a three-byte character without its last
    // byte.
    const std::vector<Case> refused = {
        { 0, std::nullopt },
        { 999, std::nullopt },
        { 1004, std::nullopt },
        { 1005, std::nullopt },
        { 1006, std::nullopt },
        { 1011, std::nullopt },
        { 1012, std::nullopt },
        { 1014, std::nullopt },
        { 1015, std::nullopt },
        { 2999, std::nullopt },
        { 5000, std::nullopt },
        { -1, std::nullopt },
        { 65536 + 1000, std::nullopt },
        { (int64_t(1) << 32) + 1000, std::nullopt },
        { 4000, std::string("before\0after", 12) },
        { 4000, std::string("\xff\xfe") },
        { 4000, std::string("cut \xe2\x82") },
    };
    // One connection serves all the cases, so each refusal also has to leave it fit for the next.
    auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
    for (const auto& test : refused) {
        SCOPED_TRACE(std::to_string(test.code) + " " + test.reason.value_or("-"));
        size_t failures = delegate->failures.size();
        task->closeWithCode(test.code, test.reason);
        EXPECT_EQ(delegate->failures.size(), failures); // not inside the call
        // Waits on the count, since ended() is true from the first refusal on.
        ASSERT_TRUE(waitFor([&] { return delegate->failures.size() == failures + 1; }));
        EXPECT_EQ(delegate->failures.back().domain, "NSPOSIXErrorDomain");
        EXPECT_EQ(delegate->failures.back().code, EINVAL);
        EXPECT_NE(delegate->failures.back().description.find("invalid close"), std::string::npos);
        EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Open);
    }
    // The connection is as it was: it echoes, and closes with a code that may go.
    task->send(std::string("still open"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("text:still open"); }));
    // The echo has come back by now, and frames arrive in order, so a close frame from a refused
    // call would already have been seen.
    EXPECT_EQ(server.lastClientCloseCode(), 0);
    task->closeWithCode(3000, std::string("now"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("close:3000:now:clean"); }));
    EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == 3000; })) << server.lastClientCloseCode();
    EXPECT_EQ(server.lastClientCloseReason(), "now");
    // One failure for each refused call, and none added by the final, accepted close.
    EXPECT_EQ(delegate->failures.size(), refused.size());
}

TEST_F(XQWebSocketTaskTest, SendableCloseCodesReachThePeerAsGiven)
{
    // These are the accepted counterparts of the refused codes, with both ends of the 3000 to 4999
    // range among them.
    for (int64_t code : { 1000, 1001, 1002, 1003, 1007, 1008, 1009, 1010, 3000, 4999 }) {
        SCOPED_TRACE(code);
        delegate = std::make_shared<RecordingDelegate>();
        auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
        task->closeWithCode(code, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
        EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == code; })) << server.lastClientCloseCode();
        EXPECT_EQ(delegate->events.back(), "close:" + std::to_string(code) + ":-:clean");
    }
}

TEST_F(XQWebSocketTaskTest, LongCloseReasonsAreCutAfterAWholeCharacter)
{
    // Leaves three bytes up to the limit of 123, which is the 125 bytes a control frame may carry
    // less two for the code.
    const std::string a120(120, 'a');
    // 62 characters of two bytes make 124, one over the limit. Cutting at 123 would split the last
    // character, so 61 of them, 122 bytes, are expected.
    std::string e62;
    for (int i = 0; i < 62; ++i)
        e62 += "\xc3\xa9"; // é, two bytes
    struct Case {
        std::string reason;
        std::string sent;
    };
    // The cases place a character of each UTF-8 length across the limit. For the emoji, 120 + 4 is
    // 124, so all of it goes and 120 bytes remain; with one "a" fewer it ends exactly at 123 and
    // stays whole.
    const std::vector<Case> cases = {
        { a120 + "aaa", a120 + "aaa" }, // 123 bytes fit
        { a120 + "aaaa", a120 + "aaa" },
        { a120 + "aa\xc3\xa9", a120 + "aa" }, // é would end at byte 124
        { a120 + "a\xe2\x82\xac", a120 + "a" }, // € likewise
        { a120 + "\xf0\x9f\x98\x80", a120 }, // an emoji of four bytes
        { a120.substr(1) + "\xf0\x9f\x98\x80", a120.substr(1) + "\xf0\x9f\x98\x80" }, // ends at 123
        { e62, e62.substr(0, 122) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.sent.size());
        delegate = std::make_shared<RecordingDelegate>();
        auto task = openTask(XQWebSocketTask::initWithURL(server.url()));
        task->closeWithCode(4000, test.reason);
        ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
        // A reason cut inside a character would be no UTF-8: the peer would fail the connection
        // (1002) instead of closing with 4000.
        // The server hears the close on its own time, after the client's end.
        waitFor([&] { return server.lastClientCloseCode() == 4000 && server.lastClientCloseReason() == test.sent; });
        // The result of the wait is not checked itself; these comparisons fail instead and print
        // the value the server really got.
        EXPECT_EQ(server.lastClientCloseCode(), 4000);
        EXPECT_EQ(server.lastClientCloseReason(), test.sent);
        // The client's own event carries the shortened reason, not the one passed in.
        EXPECT_EQ(delegate->events.back(), "close:4000:" + test.sent + ":clean");
    }
}

TEST_F(XQWebSocketTaskTest, PingsAreAnsweredSilentlyAndFailOnlyWhenTheEndWasNotHeard)
{
    // Answered pings report nothing, whether sent before the opening or after it.
    auto task = XQWebSocketTask::initWithURL(server.url());
    task->setDelegate(delegate);
    // Sent before open: the ping has to wait for the connection without failing or stopping the
    // opening.
    task->sendPing();
    openTask(task);
    task->sendPing();
    task->sendPing();
    task->send(std::string("after the pings"));
    ASSERT_TRUE(waitFor([&] { return delegate->has("text:after the pings"); }));
    task->close();
    ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
    // Leaves time for a late ping failure to show up after the close, before the full list is
    // compared.
    xqtest::runFor(0.2);
    EXPECT_EQ(delegate->events,
        (std::vector<std::string> { "open", "text:after the pings", "close:1000:-:clean" }));

    // A ping after the end fails on its own: "Socket is not connected", once, later.
    task->sendPing();
    // Still zero right after the call: the failure is delivered later, not from inside sendPing.
    EXPECT_EQ(delegate->failures.size(), 0u);
    // The close is already recorded, so ended() would be true at once; the failure count is what
    // changes.
    ASSERT_TRUE(waitFor([&] { return delegate->failures.size() == 1; }));
    EXPECT_EQ(delegate->failures[0].domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(delegate->failures[0].code, ENOTCONN);

    // A ping waiting when the connection ends is part of that end: one failure, the cancellation.
    auto second = std::make_shared<RecordingDelegate>();
    auto cancelled = XQWebSocketTask::initWithURL(server.url());
    cancelled->setDelegate(second);
    cancelled->open();
    cancelled->sendPing();
    cancelled->close();
    ASSERT_TRUE(waitFor([&] { return second->ended(); }));
    xqtest::runFor(0.2);
    EXPECT_EQ(second->events,
        (std::vector<std::string> { "fail:" + std::to_string(net::URLErrorCode::Cancelled) }));
}

// "wss": a server whose certificate does not hold is refused before any handshake; with the
// test's authority among the trusted ones it connects.
class XQWebSocketTaskTLSTest : public ::testing::Test {
protected:
    // Added certificates are kept outside the fixture, so they are taken away here even when a
    // test stops early; otherwise later tests would trust this authority.
    void TearDown() override { net::ServerTrust::removeAddedAnchorCertificates(); }
    // Signs the server certificates of the cases and supplies the certificate that makes them
    // trusted.
    xqtest::TestCertificateAuthority authority;
};

TEST_F(XQWebSocketTaskTLSTest, SecureConnectionsNeedATrustedCertificate)
{
    struct Case {
        const char* name;
        bool trustAuthority;
        bool expired;
        bool opens;
    };
    const std::vector<Case> cases = {
        { "authority unknown", false, false, false },
        { "trusted authority, expired certificate", true, true, false },
        { "trusted authority", true, false, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Clears what an earlier case added, so each case's trust depends on its own flag and not
        // on the order of the list.
        net::ServerTrust::removeAddedAnchorCertificates();
        if (test.trustAuthority)
            net::ServerTrust::addAnchorCertificates(authority.certificatePEM());
        // A server for each case, because the certificate, expired or not, is chosen when it is
        // built.
        xqtest::WebSocketTestServer server(authority.serverCertificatePEM(test.expired));
        ASSERT_TRUE(server.isListening());
        ASSERT_EQ(server.url().rfind("wss://", 0), 0u);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto task = XQWebSocketTask::initWithURL(server.url());
        task->setDelegate(delegate);
        task->open();
        ASSERT_TRUE(waitFor([&] { return delegate->has("open") || delegate->ended(); }));
        if (!test.opens) {
            EXPECT_EQ(delegate->events,
                (std::vector<std::string> {
                    "fail:" + std::to_string(net::URLErrorCode::ServerCertificateUntrusted) }));
            EXPECT_EQ(task->readyState(), XQWebSocketProtocol::Closed);
            // No upgrade request arrived, so headers such as cookies were not handed to a server
            // that failed the check.
            EXPECT_TRUE(server.handshakes().empty());
            continue;
        }
        task->send(std::string("over TLS"));
        ASSERT_TRUE(waitFor([&] { return delegate->has("text:over TLS"); }));
        task->close();
        ASSERT_TRUE(waitFor([&] { return delegate->ended(); }));
        EXPECT_EQ(delegate->events.back(), "close:1000:-:clean");
        EXPECT_TRUE(waitFor([&] { return server.lastClientCloseCode() == 1000; })) << server.lastClientCloseCode();
    }
}

} // namespace
