#pragma once

#include "XQEngine/network/XQWebSocketProtocol.h"
#include "native/core/QNTBaseComponent.h"

#include <memory>

// The script object "$websocket": one WebSocket connection of a native page, made when the object
// is created with a "url" (and the sub-protocols of "protocol"). "send" {data: text or
// ArrayBuffer} sends a text or binary message, "close" {code (1000), reason} starts the closing
// handshake. The connection's reports reach the page as "$open", "$message" {data: text or
// ArrayBuffer}, "$error" {message} and "$close" {code, reason, wasClean}. Destroying the object
// closes the connection with 1000 and reports nothing more. A server that sends faster than the
// page takes its messages, past the connection's bounds, ends it with "$error" after the
// messages that came before (XQWebSocketTask). Main thread.
class QNTObjectWebSocket : public QNTBaseComponent, public XQWebSocketDelegate {
public:
    ~QNTObjectWebSocket() override;

    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context) override;
    std::optional<base::Value> callMethod(QNTMethodContext& context) override;
    void dispose() override;

    // XQWebSocketDelegate
    void webSocketDidOpen(XQWebSocketProtocol& webSocket) override;
    void webSocket(XQWebSocketProtocol& webSocket, const net::WebSocketMessage& message) override;
    void webSocket(XQWebSocketProtocol& webSocket, const net::URLError& error) override;
    void webSocket(XQWebSocketProtocol& webSocket, int64_t code, const std::optional<std::string>& reason,
        bool wasClean) override;

    // The connection; none without a "url" and after destruction.
    const std::shared_ptr<XQWebSocketProtocol>& webSocket() const { return m_webSocket; }

private:
    void send(QNTMethodContext& context);
    void close(QNTMethodContext& context);
    void fireIfListened(const std::string& name, const base::Value& options);

    std::shared_ptr<XQWebSocketProtocol> m_webSocket;
};
