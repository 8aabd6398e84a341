#include "platform/net/WebSocket.h"

#include "platform/base/RunLoop.h"

#include <libsoup/soup.h>

#include <cstring>
#include <future>
#include <thread>

namespace net {

namespace {

    // The longest close reason a close frame carries (125 bytes of payload less the code).
    constexpr size_t maximumCloseReasonLength = 123;

    // Whether libsoup can send the code in a close frame: the codes reserved for reporting
    // (1005 no status, 1006 abnormal, 1015 TLS) and those outside the defined ranges cannot.
    bool isSendableCloseCode(int code)
    {
        if (code >= 3000 && code <= 4999)
            return true;
        return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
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
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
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
    std::string protocol;
    if (const char* chosen = soup_websocket_connection_get_protocol(connection))
        protocol = chosen;
    worker->deliver([protocol](WebSocket& socket) { socket.handleOpen(protocol); });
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

void WebSocket::cancel(int closeCode, const std::optional<std::vector<uint8_t>>& reason)
{
    if (m_state == State::Completed || m_state == State::Canceling)
        return;
    if (m_state == State::Suspended) {
        m_state = State::Canceling;
        base::post([self = weak_from_this()] {
            if (auto socket = self.lock())
                socket->complete(URLError::make(URLErrorCode::Cancelled, "cancelled", socket->m_request.url));
        });
        return;
    }
    m_state = State::Canceling;
    if (!m_open) {
        m_worker->post([worker = m_worker.get()] { g_cancellable_cancel(worker->cancellable); });
        return;
    }
    int code = isSendableCloseCode(closeCode) ? closeCode : 1000;
    std::string text;
    if (reason)
        text.assign(reason->begin(), reason->begin() + std::min(reason->size(), maximumCloseReasonLength));
    m_worker->post([worker = m_worker.get(), code, text, hasReason = reason.has_value()] {
        if (!worker->connection || worker->closeSent
            || soup_websocket_connection_get_state(worker->connection) != SOUP_WEBSOCKET_STATE_OPEN)
            return;
        worker->closeSent = true;
        soup_websocket_connection_close(
            worker->connection, static_cast<gushort>(code), hasReason ? text.c_str() : nullptr);
    });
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
}

} // namespace net
