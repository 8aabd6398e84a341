#pragma once

#include "XQEngine/network/XQWebSocketProtocol.h"
#include "platform/net/URLRequest.h"
#include "platform/net/WebSocket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The engine's WebSocket connection on the platform's WebSocket task. Created connecting (ready
// state 0); open() starts the handshake; events reach the delegate on the main thread. The
// connection lives until it is closed, and releasing the object closes it too. Connections share
// the platform socket's few threads; one that has ended lets its network connection go at once.
// Messages reach the delegate in bounded turns of the main loop; a peer that sends faster than
// they are handled, past the platform socket's bounds (base::limits::maxWebSocketQueuedMessages,
// maxWebSocketQueuedBytes), ends the connection: the delegate hears the messages queued before,
// then webSocket:didFailWithError: with POSIX ENOBUFS, and the peer a close with 1008.
class XQWebSocketTask : public XQWebSocketProtocol, public std::enable_shared_from_this<XQWebSocketTask> {
public:
    // The connection for the address ("ws" or "wss"), offering the sub-protocols; for a request,
    // whose header fields (cookies, for instance) go with the handshake. Nothing is sent yet.
    static std::shared_ptr<XQWebSocketTask> initWithURL(const std::string& url);
    static std::shared_ptr<XQWebSocketTask> initWithURL(
        const std::string& url, const std::vector<std::string>& protocols);
    static std::shared_ptr<XQWebSocketTask> initWithURLRequest(const net::URLRequest& request);
    ~XQWebSocketTask() override;

    void open() override;
    void close() override;
    // Open: the state becomes 2 and a close frame with the code and reason goes to the peer,
    // whose answer ends the connection (webSocket:didCloseWithCode:...). Still connecting: the
    // connection stops and the delegate hears the cancellation as a failure. Otherwise nothing.
    // The reason goes as its first 123 bytes at most, cut after a whole character. A code no
    // close frame may carry (net::WebSocket::isSendableCloseCode) or a reason holding a NUL
    // character is refused: nothing changes and the delegate hears webSocket:didFailWithError:
    // with the refusal (POSIX EINVAL), after the call has returned.
    void closeWithCode(int64_t code, const std::optional<std::string>& reason) override;
    // Sends a ping (once the connection is open). A failure of it reaches the delegate as
    // webSocket:didFailWithError:, unless it is the end of the connection, which the delegate
    // has already heard (a close or a failure); a ping after that end fails on its own.
    void sendPing();
    void send(const base::Value& message) override;
    std::shared_ptr<XQWebSocketDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<XQWebSocketDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    int32_t readyState() const override { return m_readyState; }

    // Asks the task for the next message, handed to the delegate; issued after the opening and
    // after each message, so that the connection listens while it is open.
    void receiveMessage();

    std::shared_ptr<net::WebSocket> webSocketTask() const { return m_webSocketTask; }

private:
    class Events;
    struct PrivateTag { };
    static std::shared_ptr<XQWebSocketTask> make(net::URLRequest request, std::vector<std::string> protocols);
    // Hands the failure to the delegate from the run loop, not inside the caller's call.
    void reportFailure(const net::URLError& error);

public:
    explicit XQWebSocketTask(PrivateTag) { }

private:
    int32_t m_readyState = Connecting;
    std::weak_ptr<XQWebSocketDelegate> m_delegate;
    std::shared_ptr<Events> m_events;
    std::shared_ptr<net::WebSocket> m_webSocketTask;
    bool m_opened = false;
    bool m_closed = false;
    // The end of the connection (a close or a failure) has reached the delegate.
    bool m_endReported = false;
};
