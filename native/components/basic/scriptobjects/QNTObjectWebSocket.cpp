/*
 * Ties one page script object to one XQWebSocketTask. Setup opens the connection with this object
 * as its delegate, callMethod hands script calls to it, and the delegate overloads turn its
 * reports into page events through fireIfListened. All of them depend on m_webSocket: while it is
 * null, before a successful setup or after dispose, script calls do nothing.
 */
#include "native/components/basic/scriptobjects/QNTObjectWebSocket.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/network/XQWebSocketTask.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "platform/js/ValueRef.h"

#include <algorithm>

XQ_REGISTER_CLASS(QNTObjectWebSocket, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$websocket", QNTObjectWebSocket);

QNTObjectWebSocket::~QNTObjectWebSocket()
{
    // An earlier dispose() has already emptied m_webSocket, in which case this call returns at
    // once.
    dispose();
}

void QNTObjectWebSocket::setupWithAttributes(
    const base::Value& attributes, const std::shared_ptr<QNTPageContext>& context)
{
    QNTBaseComponent::setupWithAttributes(attributes, context);
    auto text = stringValueForKey(attributes, "url");
    if (!text)
        return;
    std::vector<std::string> protocols;
    for (const auto& protocol : stringArrayValueForKey(attributes, "protocol", base::Value::array()))
        protocols.push_back(protocol.get<std::string>());
    // A text that makes no URL is handed on as it is: the connection refuses it as "$error".
    std::string url = toRequestUrl(*text).value_or(*text);
    auto task = XQWebSocketTask::initWithURL(url, protocols);
    // The cast goes down to this class first, because the delegate interface is its second base
    // and is not reached from QNTBaseComponent.
    std::shared_ptr<XQWebSocketDelegate> self = std::static_pointer_cast<QNTObjectWebSocket>(sharedBase());
    // Set before open(), so that a report made while opening already finds its delegate.
    task->setDelegate(self);
    m_webSocket = task;
    m_webSocket->open();
}

std::optional<base::Value> QNTObjectWebSocket::callMethod(QNTMethodContext& context)
{
    if (!m_webSocket)
        return std::nullopt;
    if (context.method() == "send")
        send(context);
    else if (context.method() == "close")
        close(context);
    // Script calls answer nothing, and unknown method names are ignored; results come back as
    // events.
    return std::nullopt;
}

void QNTObjectWebSocket::send(QNTMethodContext& context)
{
    js::ValueRef raw = context.jsParam();
    // property() is asked only of an object; any other parameter leaves a default ValueRef and
    // goes on to the bytes path.
    js::ValueRef data = raw.isObject() ? raw.property("data") : js::ValueRef();
    if (data.isString()) {
        m_webSocket->send(base::Value(data.toString()));
        return;
    }
    // Only an ArrayBuffer gives bytes: anything else (a typed array, a number) sends none.
    auto bytes = data.arrayBufferBytes();
    m_webSocket->send(base::Value::binary(bytes.value_or(std::vector<uint8_t>())));
}

void QNTObjectWebSocket::close(QNTMethodContext& context)
{
    // A call without a parameter counts as an empty object, which gives code 1000 and no reason.
    base::Value param = context.param().value_or(base::Value::object());
    int64_t code = integerValueForKey(param, "code", base::NumberKind::Quantity, 1000);
    // A code no close frame may carry is refused by the connection and reported as "$error".
    m_webSocket->closeWithCode(code, stringValueForKey(param, "reason"));
}

void QNTObjectWebSocket::dispose()
{
    if (!m_webSocket)
        return;
    // The order matters: the member is emptied first, so a nested dispose() finds nothing to
    // close, and the delegate is dropped before the close, so that closing fires no "$close". The
    // local pointer keeps the connection alive until both calls are done.
    auto webSocket = std::move(m_webSocket);
    m_webSocket.reset();
    webSocket->setDelegate({});
    webSocket->closeWithCode(1000, std::nullopt);
}

void QNTObjectWebSocket::fireIfListened(const std::string& name, const base::Value& options)
{
    if (std::find(events().begin(), events().end(), name) == events().end())
        return;
    // Kept alive through the event: its handler may destroy the object.
    auto self = sharedBase();
    fireEvent(name, options);
}

void QNTObjectWebSocket::webSocketDidOpen(XQWebSocketProtocol&)
{
    fireIfListened("$open", base::Value::object());
}

void QNTObjectWebSocket::webSocket(XQWebSocketProtocol&, const net::WebSocketMessage& message)
{
    if (const auto* text = std::get_if<std::string>(&message)) {
        fireIfListened("$message", base::Value { { "data", *text } });
        return;
    }
    // Binary messages use the same event and key as text; the page tells them apart by the type of
    // "data".
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&message)) {
        base::Value options = base::Value::object();
        options["data"] = base::Value::binary(*bytes);
        fireIfListened("$message", options);
    }
}

void QNTObjectWebSocket::webSocket(XQWebSocketProtocol&, const net::URLError& error)
{
    fireIfListened("$error", base::Value { { "message", error.description } });
}

void QNTObjectWebSocket::webSocket(
    XQWebSocketProtocol&, int64_t code, const std::optional<std::string>& reason, bool wasClean)
{
    // "reason" is left out when the connection gave none, instead of being sent empty.
    base::Value options { { "wasClean", wasClean }, { "code", code } };
    if (reason)
        options["reason"] = *reason;
    fireIfListened("$close", options);
}
