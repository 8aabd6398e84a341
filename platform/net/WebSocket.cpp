#include "platform/net/WebSocket.h"

#include "platform/base/GContextWork.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/net/ServerTrust.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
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

    // One of the threads all sockets share (at most base::limits::maxWebSocketThreads), with its own
    // main context and the SoupSession where the sockets given to it connect and live. Started as
    // sockets need them; they live until the process ends.
    struct SocketThread {
        GMainContext* context = nullptr;
        SoupSession* soup = nullptr;

        static SocketThread& forNewSocket()
        {
            static std::mutex mutex;
            static std::vector<SocketThread*> threads;
            static size_t next = 0;
            std::lock_guard lock(mutex);
            if (threads.size() < base::limits::maxWebSocketThreads) {
                threads.push_back(start());
                return *threads.back();
            }
            return *threads[next++ % threads.size()];
        }

        static SocketThread* start()
        {
            // Never destroyed: sockets may be made and dropped until the process ends.
            auto* socketThread = new SocketThread;
            socketThread->context = g_main_context_new();
            std::promise<void> ready;
            auto started = ready.get_future();
            std::thread([socketThread, &ready] {
                g_main_context_push_thread_default(socketThread->context);
                socketThread->soup = soup_session_new();
                // No database: every server chain comes to acceptCertificate, which evaluates it.
                soup_session_set_tls_database(socketThread->soup, nullptr);
                ready.set_value();
                GMainLoop* loop = g_main_loop_new(socketThread->context, FALSE);
                g_main_loop_run(loop);
            }).detach();
            started.wait();
            return socketThread;
        }

        void post(std::function<void()> work) { base::postToContext(context, std::move(work)); }
    };

} // namespace

// One socket's connection on its shared thread, and the events on their way to the main thread.
// Everything but the inbox and `owner` is touched only on the socket's thread; the inbox is
// guarded by its mutex; `owner` is read on the main thread only.
struct WebSocket::Worker : std::enable_shared_from_this<WebSocket::Worker> {
    SocketThread* thread = nullptr;
    SoupWebsocketConnection* connection = nullptr;
    GCancellable* cancellable = g_cancellable_new();
    std::optional<URLError> lastError;
    bool closeSent = false;
    // The server's certificate did not hold (acceptCertificate).
    bool trustRefused = false;
    // The socket has ended or gone: a connection that still comes is dropped at once.
    bool stopped = false;

    std::weak_ptr<WebSocket> owner;

    // An event waiting for the main thread; `bytes` is a message's size (0 for other events).
    struct Inbound {
        std::function<void(WebSocket&)> event;
        size_t bytes = 0;
        bool isMessage = false;
    };
    std::mutex mutex;
    std::deque<Inbound> inbox;
    size_t queuedMessages = 0;
    size_t queuedBytes = 0;
    // The socket is on the main thread's delivery list (or about to be).
    bool scheduled = false;
    // Messages came faster than the page took them: the socket ends with the failure queued last.
    bool overflowed = false;

    ~Worker() { g_object_unref(cancellable); }

    void post(std::function<void()> work) { thread->post(std::move(work)); }

    // Queues `event` for the socket on the main thread, in order with the others; false when a
    // message does not fit the socket's queue (see enqueueMessage).
    bool enqueue(Inbound inbound);
    void enqueueMessage(WebSocketMessage message);
    void deliver(std::function<void(WebSocket&)> event) { enqueue(Inbound { std::move(event), 0, false }); }
    // The next event for the main thread, and whether more wait; none when the inbox is empty.
    // The socket leaves the delivery list when nothing more waits.
    std::optional<Inbound> takeInbound(bool& more);

    // On the socket's thread: the handshake stops, the connection is dropped and its stream
    // closed, so that its descriptor is released now.
    void stop()
    {
        stopped = true;
        g_cancellable_cancel(cancellable);
        if (connection && soup_websocket_connection_get_state(connection) != SOUP_WEBSOCKET_STATE_CLOSED)
            g_io_stream_close_async(soup_websocket_connection_get_io_stream(connection), G_PRIORITY_DEFAULT,
                nullptr, nullptr, nullptr);
        dropConnection();
    }

    struct Pending {
        std::shared_ptr<Worker> worker;
        std::string url;
        SoupMessage* message;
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

namespace {

    // The main thread's side of delivery: the sockets with events waiting, served in turns of the
    // main loop, one event per socket in rotation, at most maxWebSocketEventsPerTurn events and about
    // maxWebSocketBytesPerTurn bytes of messages per turn, so that a flood on one socket or many
    // leaves the loop turning (timers, input, other work run between turns).
    class WebSocketDelivery {
    public:
        static WebSocketDelivery& shared()
        {
            static auto* delivery = new WebSocketDelivery;
            return *delivery;
        }

        void add(std::shared_ptr<WebSocket::Worker> worker)
        {
            m_ready.push_back(std::move(worker));
            if (!m_turnPosted) {
                m_turnPosted = true;
                base::post([this] { turn(); });
            }
        }

    private:
        void turn()
        {
            size_t events = 0;
            size_t bytes = 0;
            while (!m_ready.empty() && events < base::limits::maxWebSocketEventsPerTurn
                && bytes < base::limits::maxWebSocketBytesPerTurn) {
                auto worker = std::move(m_ready.front());
                m_ready.pop_front();
                bool more = false;
                auto inbound = worker->takeInbound(more);
                if (!inbound)
                    continue;
                ++events;
                bytes += inbound->bytes;
                // Back in the rotation before the event runs: the event may add sockets of its own.
                if (more)
                    m_ready.push_back(worker);
                if (auto socket = worker->owner.lock())
                    inbound->event(*socket);
            }
            if (m_ready.empty()) {
                m_turnPosted = false;
                return;
            }
            base::post([this] { turn(); });
        }

        std::deque<std::shared_ptr<WebSocket::Worker>> m_ready;
        bool m_turnPosted = false;
    };

} // namespace

bool WebSocket::Worker::enqueue(Inbound inbound)
{
    bool schedule = false;
    {
        std::lock_guard lock(mutex);
        if (overflowed)
            return false;
        if (inbound.isMessage
            && (queuedMessages + 1 > base::limits::maxWebSocketQueuedMessages
                || queuedBytes + inbound.bytes > base::limits::maxWebSocketQueuedBytes)) {
            overflowed = true;
            // What was queued still goes first; then the socket fails and nothing more comes.
            inbound = Inbound { [](WebSocket& socket) { socket.overflow(); } };
            post([self = shared_from_this()] { self->stop(); });
        }
        if (inbound.isMessage) {
            ++queuedMessages;
            queuedBytes += inbound.bytes;
        }
        inbox.push_back(std::move(inbound));
        if (!scheduled) {
            scheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        base::runOnMain([worker = shared_from_this()] { WebSocketDelivery::shared().add(worker); });
    return !overflowed;
}

std::optional<WebSocket::Worker::Inbound> WebSocket::Worker::takeInbound(bool& more)
{
    std::lock_guard lock(mutex);
    more = false;
    if (inbox.empty()) {
        scheduled = false;
        return std::nullopt;
    }
    Inbound inbound = std::move(inbox.front());
    inbox.pop_front();
    if (inbound.isMessage) {
        --queuedMessages;
        queuedBytes -= inbound.bytes;
    }
    more = !inbox.empty();
    if (!more)
        scheduled = false;
    return inbound;
}

void WebSocket::Worker::enqueueMessage(WebSocketMessage message)
{
    size_t bytes = std::visit([](const auto& content) { return content.size(); }, message);
    enqueue(Inbound { [message = std::move(message)](
                          WebSocket& socket) mutable { socket.handleMessage(std::move(message)); },
        bytes, true });
}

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
    g_object_ref(message);

    std::vector<char*> protocolList;
    for (const auto& protocol : protocols)
        protocolList.push_back(const_cast<char*>(protocol.c_str()));
    protocolList.push_back(nullptr);

    soup_session_websocket_connect_async(thread->soup, message, nullptr,
        protocols.empty() ? nullptr : protocolList.data(), G_PRIORITY_DEFAULT, cancellable, onConnected,
        new Pending { shared_from_this(), request.url, message });
    g_object_unref(message);
}

void WebSocket::Worker::onConnected(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    Worker* worker = pending->worker.get();
    g_signal_handlers_disconnect_by_data(pending->message, worker);
    g_object_unref(pending->message);
    GError* error = nullptr;
    SoupWebsocketConnection* connection
        = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    if (connection && worker->stopped) {
        // The socket ended or went while the handshake finished.
        g_io_stream_close_async(soup_websocket_connection_get_io_stream(connection), G_PRIORITY_DEFAULT,
            nullptr, nullptr, nullptr);
        g_object_unref(connection);
        return;
    }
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

void WebSocket::Worker::onMessage(
    SoupWebsocketConnection* connection, gint type, GBytes* bytes, gpointer data)
{
    auto* worker = static_cast<Worker*>(data);
    if (worker->overflowed)
        return;
    WebSocketMessage message;
    std::vector<uint8_t> content = bytesOf(bytes);
    if (type == SOUP_WEBSOCKET_DATA_TEXT)
        message = std::string(content.begin(), content.end());
    else
        message = std::move(content);
    worker->enqueueMessage(std::move(message));
    // Past the queue's bound the peer is told at once and reading stops; the connection is
    // dropped from the run loop (not inside libsoup's own signal).
    if (worker->overflowed && soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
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
    , m_worker(std::make_shared<Worker>())
{
    m_worker->thread = &SocketThread::forNewSocket();
}

WebSocket::~WebSocket()
{
    // The worker goes on the socket's thread, after its connection.
    SocketThread* thread = m_worker->thread;
    thread->post([worker = std::move(m_worker)] { worker->stop(); });
}

void WebSocket::resume()
{
    if (m_state != State::Suspended)
        return;
    m_state = State::Running;
    m_worker->post([worker = m_worker, request = m_request, protocols = m_protocols] {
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
        m_worker->post([worker = m_worker] { g_cancellable_cancel(worker->cancellable); });
        return std::nullopt;
    }
    std::vector<uint8_t> bytes = reason ? closeFrameReason(*reason) : std::vector<uint8_t>();
    std::string text(bytes.begin(), bytes.end());
    m_worker->post(
        [worker = m_worker, code = static_cast<gushort>(closeCode), text, hasReason = reason.has_value()] {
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
        m_worker->post([worker = m_worker] {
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
    m_worker->post([worker = m_worker, message] {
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
        m_queuedBytes -= std::visit([](const auto& content) { return content.size(); }, message);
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
        m_worker->post([worker = m_worker] { worker->stop(); });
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
        // Kept for a later receive, within the same bounds as the messages on their way.
        size_t bytes = std::visit([](const auto& content) { return content.size(); }, message);
        if (m_messages.size() + 1 > base::limits::maxWebSocketQueuedMessages
            || m_queuedBytes + bytes > base::limits::maxWebSocketQueuedBytes) {
            overflow();
            return;
        }
        m_queuedBytes += bytes;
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

void WebSocket::overflow()
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    // The peer hears why (policy violation) before the connection goes.
    m_worker->post([worker = m_worker] {
        if (worker->connection
            && soup_websocket_connection_get_state(worker->connection) == SOUP_WEBSOCKET_STATE_OPEN)
            soup_websocket_connection_close(
                worker->connection, SOUP_WEBSOCKET_CLOSE_POLICY_VIOLATION, nullptr);
    });
    complete(posixError(
        ENOBUFS, "Too many messages are waiting: the peer sends faster than they are taken", m_request.url));
}

void WebSocket::complete(const std::optional<URLError>& error)
{
    if (m_state == State::Completed)
        return;
    auto protect = shared_from_this();
    m_state = State::Completed;
    m_open = false;
    // What the connection held (its descriptor, its buffers) goes now, whether or not the
    // socket object lives on.
    m_worker->post([worker = m_worker] { worker->stop(); });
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
