#include "platform/net/WebSocket.h"

#include "platform/base/RunLoop.h"
#include "platform/net/ServerTrust.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

namespace net {

namespace {

    // The longest close reason a close frame carries (125 bytes of payload less the code).
    constexpr size_t maximumCloseReasonLength = 123;

    // The opcode of a ping frame (RFC 6455, section 5.5.2). libsoup 3.2 has no call that sends
    // one ping; soup_websocket_connection_send_message writes a frame with the opcode it is given
    // (control frames uncompressed), and the peer's answer comes as the "pong" signal. The suite
    // of the socket checks that every ping hears its pong.
    constexpr int pingOpcode = 0x9;

    // The POSIX errors the platform's socket reports for calls it cannot carry out.
    URLError posixError(int code, std::string description, std::string url = {})
    {
        URLError error;
        error.domain = "NSPOSIXErrorDomain";
        error.code = code;
        error.description = std::move(description);
        error.failingURL = std::move(url);
        return error;
    }

    // A "ws" or "wss" address as libsoup's message takes it ("http" or "https").
    std::string handshakeAddress(const std::string& url)
    {
        if (url.rfind("ws://", 0) == 0)
            return "http://" + url.substr(5);
        if (url.rfind("wss://", 0) == 0)
            return "https://" + url.substr(6);
        return url;
    }

    std::vector<uint8_t> bytesOf(GBytes* bytes)
    {
        gsize size = 0;
        const auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes, &size));
        return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
    }

} // namespace

// The socket's thread with its own main context, where the SoupSession and the connection live.
// Shared with the thread; everything but `context`, `loop` and `thread` is touched only there.
struct WebSocket::Worker {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    SoupSession* soup = nullptr;
    SoupWebsocketConnection* connection = nullptr;
    GCancellable* cancellable = nullptr;
    // Locked on the main thread only, by the events posted there.
    std::weak_ptr<WebSocket> owner;
    std::optional<URLError> lastError;
    bool closeSent = false;
    // The server's certificate did not hold (acceptCertificate).
    bool trustRefused = false;

    void post(std::function<void()> work)
    {
        GSource* source = g_idle_source_new();
        auto* held = new std::function<void()>(std::move(work));
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }

    // Runs `event` with the socket on the main thread, when the socket still exists.
    void deliver(std::function<void(WebSocket&)> event)
    {
        base::runOnMain([owner = owner, event = std::move(event)] {
            if (auto socket = owner.lock())
                event(*socket);
        });
    }

    struct Pending {
        Worker* worker;
        std::string url;
    };
    void connect(const URLRequest& request, const std::vector<std::string>& protocols);
    static void onConnected(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean acceptCertificate(
        SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data);
    static void onPong(SoupWebsocketConnection*, gpointer payload, gpointer data);
    static void onMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data);
    static void onError(SoupWebsocketConnection*, GError* error, gpointer data);
    static void onClosed(SoupWebsocketConnection* connection, gpointer data);
    void dropConnection()
    {
        if (!connection)
            return;
        g_signal_handlers_disconnect_by_data(connection, this);
        g_object_unref(connection);
        connection = nullptr;
    }
};

void WebSocket::Worker::connect(const URLRequest& request, const std::vector<std::string>& protocols)
{
    std::string address = handshakeAddress(request.url);
    SoupMessage* message = soup_message_new("GET", address.c_str());
    if (!message) {
        deliver([address = request.url](WebSocket& socket) {
            socket.complete(URLError::make(URLErrorCode::BadURL, "unsupported URL", address));
        });
        return;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    for (const auto& [name, value] : request.headers.fields())
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    g_signal_connect(message, "accept-certificate", G_CALLBACK(acceptCertificate), this);

    std::vector<char*> protocolList;
    for (const auto& protocol : protocols)
        protocolList.push_back(const_cast<char*>(protocol.c_str()));
    protocolList.push_back(nullptr);

    soup_session_websocket_connect_async(soup, message, nullptr,
        protocols.empty() ? nullptr : protocolList.data(), G_PRIORITY_DEFAULT, cancellable, onConnected,
        new Pending { this, request.url });
    g_object_unref(message);
}

void WebSocket::Worker::onConnected(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    Worker* worker = pending->worker;
    GError* error = nullptr;
    SoupWebsocketConnection* connection
        = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    if (!connection) {
        URLError failure;
        if (worker->trustRefused || g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
            failure = URLError::make(URLErrorCode::ServerCertificateUntrusted,
                "The certificate for this server is invalid.", pending->url);
        else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            failure = URLError::make(URLErrorCode::Cancelled, "cancelled", pending->url);
        else if (error && error->domain == SOUP_WEBSOCKET_ERROR)
            failure = URLError::make(URLErrorCode::BadServerResponse, error->message, pending->url);
        else
            failure = URLError::fromGError(error, pending->url);
        if (error)
            g_error_free(error);
        worker->deliver([failure](WebSocket& socket) { socket.complete(failure); });
        return;
    }
    worker->connection = connection;
    soup_websocket_connection_set_max_incoming_payload_size(connection, maximumMessageSize);
    soup_websocket_connection_set_keepalive_interval(connection, 0);
    g_signal_connect(connection, "message", G_CALLBACK(onMessage), worker);
    g_signal_connect(connection, "error", G_CALLBACK(onError), worker);
    g_signal_connect(connection, "closed", G_CALLBACK(onClosed), worker);
    g_signal_connect(connection, "pong", G_CALLBACK(onPong), worker);
    std::string protocol;
    if (const char* chosen = soup_websocket_connection_get_protocol(connection))
        protocol = chosen;
    worker->deliver([protocol](WebSocket& socket) { socket.handleOpen(protocol); });
}

// The default handling of a server trust: the chain must hold for the host against the system's
// authorities and the added anchors, as for every other connection of the platform.
gboolean WebSocket::Worker::acceptCertificate(
    SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data)
{
    GUri* uri = soup_message_get_uri(message);
    const char* host = g_uri_get_host(uri);
    int port = g_uri_get_port(uri);
    ServerTrust trust(host ? host : "", static_cast<unsigned>(port > 0 ? port : 443), certificate);
    if (trust.evaluate() == TrustResult::Unspecified)
        return TRUE;
    static_cast<Worker*>(data)->trustRefused = true;
    return FALSE;
}

// The payload is not read: libsoup 3.2 declares it a GBytes but hands a GByteArray.
void WebSocket::Worker::onPong(SoupWebsocketConnection*, gpointer, gpointer data)
{
    static_cast<Worker*>(data)->deliver([](WebSocket& socket) { socket.handlePong(); });
}

void WebSocket::Worker::onMessage(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data)
{
    WebSocketMessage message;
    std::vector<uint8_t> content = bytesOf(bytes);
    if (type == SOUP_WEBSOCKET_DATA_TEXT)
        message = std::string(content.begin(), content.end());
    else
        message = std::move(content);
    static_cast<Worker*>(data)->deliver([message = std::move(message)](WebSocket& socket) mutable {
        socket.handleMessage(std::move(message));
    });
}

void WebSocket::Worker::onError(SoupWebsocketConnection*, GError* error, gpointer data)
{
    static_cast<Worker*>(data)->lastError = URLError::make(URLErrorCode::NetworkConnectionLost,
        error && error->message ? error->message : "the connection was lost");
}

void WebSocket::Worker::onClosed(SoupWebsocketConnection* connection, gpointer data)
{
    auto* worker = static_cast<Worker*>(data);
    // The code the peer sent; 0 when no close frame came.
    int peerCode = soup_websocket_connection_get_close_code(connection);
    std::optional<std::vector<uint8_t>> reason;
    if (const char* text = soup_websocket_connection_get_close_data(connection); text && *text)
        reason = std::vector<uint8_t>(text, text + strlen(text));
    std::optional<URLError> error = worker->lastError;
    if (!error)
        error = URLError::make(URLErrorCode::NetworkConnectionLost, "the connection was lost");
    worker->deliver([peerCode, reason = std::move(reason), error](
                        WebSocket& socket) { socket.handleClosed(peerCode, reason, error); });
    worker->dropConnection();
}

std::shared_ptr<WebSocket> WebSocket::create(
    URLRequest request, std::vector<std::string> protocols, std::shared_ptr<WebSocketDelegate> delegate)
{
    auto socket = std::make_shared<WebSocket>(
        PrivateTag {}, std::move(request), std::move(protocols), std::move(delegate));
    socket->m_worker->owner = socket;
    return socket;
}

WebSocket::WebSocket(PrivateTag, URLRequest request, std::vector<std::string> protocols,
    std::shared_ptr<WebSocketDelegate> delegate)
    : m_request(std::move(request))
    , m_protocols(std::move(protocols))
    , m_delegate(std::move(delegate))
{
    auto worker = std::make_shared<Worker>();
    worker->context = g_main_context_new();
    worker->loop = g_main_loop_new(worker->context, FALSE);
    m_worker = worker;
    std::promise<void> ready;
    auto started = ready.get_future();
    worker->thread = std::thread([worker, &ready] {
        g_main_context_push_thread_default(worker->context);
        worker->soup = soup_session_new();
        // No database: every server chain comes to acceptCertificate, which evaluates it.
        soup_session_set_tls_database(worker->soup, nullptr);
        worker->cancellable = g_cancellable_new();
        ready.set_value();
        g_main_loop_run(worker->loop);
        g_cancellable_cancel(worker->cancellable);
        worker->dropConnection();
        soup_session_abort(worker->soup);
        while (g_main_context_iteration(worker->context, FALSE)) { }
        g_object_unref(worker->soup);
        g_object_unref(worker->cancellable);
        g_main_context_pop_thread_default(worker->context);
        g_main_loop_unref(worker->loop);
        g_main_context_unref(worker->context);
    });
    started.wait();
}

WebSocket::~WebSocket()
{
    if (!m_worker)
        return;
    g_main_loop_quit(m_worker->loop);
    m_worker->thread.join();
}

void WebSocket::resume()
{
    if (m_state != State::Suspended)
        return;
    m_state = State::Running;
    m_worker->post([worker = m_worker.get(), request = m_request, protocols = m_protocols] {
        worker->connect(request, protocols);
    });
}

void WebSocket::cancel()
{
    cancel(1000, std::nullopt);
}

bool WebSocket::isSendableCloseCode(int64_t code)
{
    if (code >= 3000 && code <= 4999)
        return true;
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1010);
}

std::optional<URLError> WebSocket::closeFrameError(
    int64_t code, const std::optional<std::vector<uint8_t>>& reason)
{
    if (!isSendableCloseCode(code))
        return posixError(EINVAL,
            "invalid close code " + std::to_string(code)
                + ": a close frame carries 1000-1003, 1007-1010 or 3000-4999");
    if (reason && std::find(reason->begin(), reason->end(), 0) != reason->end())
        return posixError(EINVAL, "invalid close reason: it holds a NUL character");
    if (reason
        && !g_utf8_validate_len(reinterpret_cast<const char*>(reason->data()), reason->size(), nullptr))
        return posixError(EINVAL, "invalid close reason: it is not UTF-8 text");
    return std::nullopt;
}

std::vector<uint8_t> WebSocket::closeFrameReason(const std::vector<uint8_t>& reason)
{
    if (reason.size() <= maximumCloseReasonLength)
        return reason;
    // Back to the first byte of the character that does not fit whole (continuation bytes are
    // 10xxxxxx).
    size_t length = maximumCloseReasonLength;
    while (length > 0 && (reason[length] & 0xC0) == 0x80)
        --length;
    return std::vector<uint8_t>(reason.begin(), reason.begin() + length);
}

std::optional<URLError> WebSocket::cancel(
    int64_t closeCode, const std::optional<std::vector<uint8_t>>& reason)
{
    if (auto refusal = closeFrameError(closeCode, reason)) {
        refusal->failingURL = m_request.url;
        return refusal;
    }
    if (m_state == State::Completed || m_state == State::Canceling)
        return std::nullopt;
    if (m_state == State::Suspended) {
        m_state = State::Canceling;
        base::post([self = weak_from_this()] {
            if (auto socket = self.lock())
                socket->complete(URLError::make(URLErrorCode::Cancelled, "cancelled", socket->m_request.url));
        });
        return std::nullopt;
    }
    m_state = State::Canceling;
    if (!m_open) {
        m_worker->post([worker = m_worker.get()] { g_cancellable_cancel(worker->cancellable); });
        return std::nullopt;
    }
    std::vector<uint8_t> bytes = reason ? closeFrameReason(*reason) : std::vector<uint8_t>();
    std::string text(bytes.begin(), bytes.end());
    m_worker->post([worker = m_worker.get(), code = static_cast<gushort>(closeCode), text,
                       hasReason = reason.has_value()] {
        if (!worker->connection || worker->closeSent
            || soup_websocket_connection_get_state(worker->connection) != SOUP_WEBSOCKET_STATE_OPEN)
            return;
        worker->closeSent = true;
        soup_websocket_connection_close(worker->connection, code, hasReason ? text.c_str() : nullptr);
    });
    return std::nullopt;
}

void WebSocket::sendPing(PongCompletion completion)
{
    if (!completion)
        return;
    if (m_state == State::Completed) {
        base::post([completion = std::move(completion), url = m_request.url] {
            completion(posixError(ENOTCONN, "Socket is not connected", url));
        });
        return;
    }
    m_pings.push_back(Ping { false, std::move(completion) });
    sendPendingPings();
}

void WebSocket::sendPendingPings()
{
    if (!m_open || m_state != State::Running)
        return;
    for (auto& ping : m_pings) {
        if (ping.sent)
            continue;
        ping.sent = true;
        m_worker->post([worker = m_worker.get()] {
            if (!worker->connection
                || soup_websocket_connection_get_state(worker->connection) != SOUP_WEBSOCKET_STATE_OPEN)
                return;
            GBytes* bytes = g_bytes_new(nullptr, 0);
            soup_websocket_connection_send_message(
                worker->connection, static_cast<SoupWebsocketDataType>(pingOpcode), bytes);
            g_bytes_unref(bytes);
        });
    }
}

void WebSocket::handlePong()
{
    if (m_state == State::Completed || m_pings.empty() || !m_pings.front().sent)
        return;
    auto protect = shared_from_this();
    // A pong answers the oldest ping still waiting: peers answer pings in the order they came. A
    // peer that answers only the latest of several (RFC 6455, section 5.5.3 allows it) leaves
    // the others to its later pongs or to the end of the socket.
    auto completion = std::move(m_pings.front().completion);
    m_pings.pop_front();
    completion(std::nullopt);
}

void WebSocket::send(const WebSocketMessage& message)
{
    if (!m_open || m_state != State::Running)
        return;
    m_worker->post([worker = m_worker.get(), message] {
        if (!worker->connection
            || soup_websocket_connection_get_state(worker->connection) != SOUP_WEBSOCKET_STATE_OPEN)
            return;
        if (const auto* text = std::get_if<std::string>(&message)) {
            GBytes* bytes = g_bytes_new(text->data(), text->size());
            soup_websocket_connection_send_message(worker->connection, SOUP_WEBSOCKET_DATA_TEXT, bytes);
            g_bytes_unref(bytes);
        } else {
            const auto& data = std::get<std::vector<uint8_t>>(message);
            GBytes* bytes = g_bytes_new(data.data(), data.size());
            soup_websocket_connection_send_message(worker->connection, SOUP_WEBSOCKET_DATA_BINARY, bytes);
            g_bytes_unref(bytes);
        }
    });
}

void WebSocket::receive(ReceiveCompletion completion)
{
    if (!completion)
        return;
    if (!m_messages.empty()) {
        auto message = std::move(m_messages.front());
        m_messages.pop_front();
        completion(std::move(message), std::nullopt);
        return;
    }
    if (m_state == State::Completed) {
        completion(std::nullopt, URLError::make(URLErrorCode::NetworkConnectionLost, "the socket is closed"));
        return;
    }
    m_receivers.push_back(std::move(completion));
}

void WebSocket::handleOpen(const std::string& protocol)
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    m_open = true;
    if (m_state == State::Canceling) {
        // Cancelled while the handshake finished: the connection stops without a close frame.
        m_worker->post([worker = m_worker.get()] { worker->dropConnection(); });
        complete(URLError::make(URLErrorCode::Cancelled, "cancelled", m_request.url));
        return;
    }
    if (m_delegate)
        m_delegate->didOpen(*this, protocol);
    sendPendingPings();
}

void WebSocket::handleMessage(WebSocketMessage message)
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    if (m_receivers.empty()) {
        m_messages.push_back(std::move(message));
        return;
    }
    auto receiver = std::move(m_receivers.front());
    m_receivers.pop_front();
    receiver(std::move(message), std::nullopt);
}

void WebSocket::handleClosed(
    int peerCode, std::optional<std::vector<uint8_t>> reason, std::optional<URLError> error)
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    m_open = false;
    if (peerCode == 0) {
        complete(error);
        return;
    }
    if (m_delegate)
        m_delegate->didClose(*this, peerCode, reason);
    complete(std::nullopt);
}

void WebSocket::complete(const std::optional<URLError>& error)
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    m_state = State::Completed;
    m_open = false;
    URLError ended
        = error.value_or(URLError::make(URLErrorCode::NetworkConnectionLost, "the socket is closed"));
    auto receivers = std::move(m_receivers);
    m_receivers.clear();
    for (auto& receiver : receivers)
        receiver(std::nullopt, ended);
    if (auto delegate = std::move(m_delegate))
        delegate->didComplete(*this, error);
    // After the delegate's last event, so that its owner knows the end was reported.
    auto pings = std::move(m_pings);
    m_pings.clear();
    for (auto& ping : pings)
        ping.completion(posixError(ENOTCONN, "Socket is not connected", m_request.url));
}

} // namespace net
