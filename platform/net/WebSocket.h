#pragma once

// The URL-session WebSocket task of the platform on libsoup 3: one client connection, opened by
// resume(), with text and binary messages and a close handshake. (libsoup 3.2 offers no ping of
// its own, so the socket has none.)
//
// Threads: like a URLSession, every socket has a thread of its own running its own GMainContext,
// where its SoupSession and connection live. Its events are delivered on the main thread, in
// order, through the delegate; the socket's operations are called on the main thread as well.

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
    // frame; BadServerResponse when the server refused the upgrade).
    virtual void didComplete(WebSocket&, const std::optional<URLError>& /*error*/) { }
};

class WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    enum class State { Suspended, Running, Canceling, Completed };
    using ReceiveCompletion
        = std::function<void(std::optional<WebSocketMessage> message, std::optional<URLError> error)>;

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
    // the connection stops at once and didComplete reports Cancelled.
    void cancel(int closeCode, const std::optional<std::vector<uint8_t>>& reason);
    void cancel();

    // Sends while open; nothing otherwise. The outcome is not reported.
    void send(const WebSocketMessage& message);
    // The next message (queued ones first); an error when the socket ends before one comes.
    void receive(ReceiveCompletion completion);

    struct Worker;

private:
    struct PrivateTag { };
    void handleOpen(const std::string& protocol);
    void handleMessage(WebSocketMessage message);
    void handleClosed(
        int peerCode, std::optional<std::vector<uint8_t>> reason, std::optional<URLError> error);
    void complete(const std::optional<URLError>& error);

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
    std::deque<ReceiveCompletion> m_receivers;
    std::shared_ptr<Worker> m_worker;
};

} // namespace net
