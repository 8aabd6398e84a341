#pragma once

#include "platform/base/Value.h"
#include "platform/net/URLError.h"
#include "platform/net/WebSocket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class XQWebSocketProtocol;

// The receiver of a WebSocket connection's events, on the main thread. Only the message is
// required; the others do nothing unless overridden.
class XQWebSocketDelegate {
public:
    virtual ~XQWebSocketDelegate() = default;
    // webSocket:didReceiveMessage: a text message as its text, a binary one as its bytes.
    virtual void webSocket(XQWebSocketProtocol& webSocket, const net::WebSocketMessage& message) = 0;
    virtual void webSocketDidOpen(XQWebSocketProtocol&) { }
    // webSocket:didFailWithError:
    virtual void webSocket(XQWebSocketProtocol&, const net::URLError&) { }
    // webSocket:didCloseWithCode:reason:wasClean: the peer's close code, its reason (none when
    // it gave none or gave no UTF-8 text), and the clean flag: true for every close frame, the
    // codes that only report (1006, 1015) included.
    virtual void webSocket(XQWebSocketProtocol&, int64_t, const std::optional<std::string>&, bool) { }
};

// The one WebSocket contract of the engine: the IDE link, the enterprise message centre and the
// pages' WebSocket objects talk to their connection only through it. Main thread.
class XQWebSocketProtocol {
public:
    enum ReadyState : int32_t { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

    virtual ~XQWebSocketProtocol() = default;
    // Starts connecting (once); a closed connection is never reopened.
    virtual void open() = 0;
    // closeWithCode(1000, none).
    virtual void close() = 0;
    virtual void closeWithCode(int64_t code, const std::optional<std::string>& reason) = 0;
    // A text value goes as a text message, a binary value (base::Value::binary) as a binary one;
    // any other value is ignored. The outcome is not reported.
    virtual void send(const base::Value& message) = 0;
    virtual std::shared_ptr<XQWebSocketDelegate> delegate() const = 0;
    // Held weakly.
    virtual void setDelegate(std::weak_ptr<XQWebSocketDelegate> delegate) = 0;
    virtual int32_t readyState() const = 0;
};
