#pragma once

// The URL-session WebSocket task of the platform on libsoup 3: one client connection, opened by
// resume(), with text and binary messages, pings and a close handshake. A "wss" server's
// certificate is evaluated like every other server trust of the platform (ServerTrust: the
// system's authorities and the anchors added to them); one that does not hold is refused.
//
// Threads: the sockets share a few threads (base::limits::maxWebSocketThreads), each running its
// own GMainContext with one SoupSession, where the connections live; a socket that has ended
// (closed, failed, cancelled) drops its connection and descriptor at once, released or not. Its
// events are delivered on the main thread, in order, through the delegate, in turns of the main
// loop of at most base::limits::maxWebSocketEventsPerTurn events (about
// maxWebSocketBytesPerTurn bytes) over all sockets, so that a flood leaves the loop turning.
// Messages not yet delivered, or delivered and not yet received, are bounded per socket
// (maxWebSocketQueuedMessages, maxWebSocketQueuedBytes): past the bound the peer gets a close
// frame with 1008, reading stops and the socket ends with a failure (POSIX ENOBUFS) after the
// messages queued before. The socket's operations are called on the main thread.

#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace net {

class WebSocket;

// A message as it arrived: a text message as its text, a binary message as its bytes.
using WebSocketMessage = std::variant<std::string, std::vector<uint8_t>>;

// The events of a socket, on the main thread. Every socket ends with exactly one didComplete.
class WebSocketDelegate {
public:
    virtual ~WebSocketDelegate() = default;
    // The handshake succeeded; `protocol` is the sub-protocol the server chose ("" for none).
    virtual void didOpen(WebSocket&, const std::string& /*protocol*/) { }
    // The peer's close frame arrived (for a close this side began, the peer's answer): its code
    // and its reason bytes (none when the frame had none). didComplete follows without error.
    virtual void didClose(WebSocket&, int /*code*/, const std::optional<std::vector<uint8_t>>& /*reason*/) { }
    // The last event: none after a close handshake, else the failure (Cancelled after cancel()
    // before the close handshake; NetworkConnectionLost when the connection ended without a close
    // frame; BadServerResponse when the server refused the upgrade; POSIX ENOBUFS when messages
    // came faster than they were taken, past the bounds above).
    virtual void didComplete(WebSocket&, const std::optional<URLError>& /*error*/) { }
};

class WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    enum class State { Suspended, Running, Canceling, Completed };
    using ReceiveCompletion
        = std::function<void(std::optional<WebSocketMessage> message, std::optional<URLError> error)>;
    // Called once: without an error when the peer's pong came, else with the failure.
    using PongCompletion = std::function<void(std::optional<URLError> error)>;

    // The largest message taken from the peer (bigger ones close the connection).
    static constexpr size_t maximumMessageSize = 1024 * 1024;

    // A suspended socket for the request (a "ws" or "wss" address; its header fields go with
    // the handshake) offering the sub-protocols. The delegate is held until didComplete.
    static std::shared_ptr<WebSocket> create(
        URLRequest request, std::vector<std::string> protocols, std::shared_ptr<WebSocketDelegate> delegate);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    State state() const { return m_state; }
    const URLRequest& originalRequest() const { return m_request; }

    // Starts the handshake (once; later calls change nothing).
    void resume();
    // Open: sends a close frame with the code and reason and waits for the peer's. Otherwise
    // the connection stops at once and didComplete reports Cancelled. A code or reason that no
    // close frame may carry (closeFrameError) changes nothing and is answered with the error.
    std::optional<URLError> cancel(int64_t closeCode, const std::optional<std::vector<uint8_t>>& reason);
    void cancel();

    // The codes a client may send in a close frame (RFC 6455, section 7.4): 1000-1003 and
    // 1007-1010 of those the protocol defines (1004 is reserved, 1005, 1006 and 1015 only
    // report, 1011 is a server's), and 3000-4999 for libraries and applications.
    static bool isSendableCloseCode(int64_t code);
    // Why a close frame cannot carry the code and reason (none when it can): a code outside the
    // sendable ones, a reason that is not UTF-8 text or holds a NUL character. The error's domain
    // is the POSIX one, with EINVAL.
    static std::optional<URLError> closeFrameError(
        int64_t code, const std::optional<std::vector<uint8_t>>& reason);
    // The reason as a close frame carries it: its first 123 bytes at most, cut after a whole
    // UTF-8 character.
    static std::vector<uint8_t> closeFrameReason(const std::vector<uint8_t>& reason);

    // Sends a ping frame (held until the handshake has succeeded); `completion` hears the pong,
    // pongs answering pings in order. On a socket that has ended it gets an error (POSIX
    // ENOTCONN) from the run loop, never inside the call; pings still waiting when the socket
    // ends get the same error after the delegate's last event.
    void sendPing(PongCompletion completion);

    // Sends while open; nothing otherwise. The outcome is not reported.
    void send(const WebSocketMessage& message);
    // The next message (queued ones first); an error when the socket ends before one comes.
    void receive(ReceiveCompletion completion);

    struct Worker;

private:
    struct PrivateTag { };
    void handleOpen(const std::string& protocol);
    void handleMessage(WebSocketMessage message);
    void handlePong();
    void sendPendingPings();
    void handleClosed(
        int peerCode, std::optional<std::vector<uint8_t>> reason, std::optional<URLError> error);
    void complete(const std::optional<URLError>& error);
    // Messages came past the socket's bounds: it fails with ENOBUFS.
    void overflow();

public:
    WebSocket(PrivateTag, URLRequest request, std::vector<std::string> protocols,
        std::shared_ptr<WebSocketDelegate> delegate);

private:
    const URLRequest m_request;
    const std::vector<std::string> m_protocols;
    std::shared_ptr<WebSocketDelegate> m_delegate;
    State m_state = State::Suspended;
    bool m_open = false;
    std::deque<WebSocketMessage> m_messages;
    size_t m_queuedBytes = 0;
    std::deque<ReceiveCompletion> m_receivers;
    // Pings waiting for their pong, in the order sent; `sent` once on their way.
    struct Ping {
        bool sent;
        PongCompletion completion;
    };
    std::deque<Ping> m_pings;
    std::shared_ptr<Worker> m_worker;
};

} // namespace net
