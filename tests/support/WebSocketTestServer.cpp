/*
 * Runs a libsoup server whose callbacks get the WebSocketTestServer as user data and record
 * requests, messages and closes in it. A new connection is referenced and listed; its messages
 * pass through onMessage to received(), which echoes them, obeys a text command or only stores
 * them. Each listed connection holds one reference, released either by onClosed or by the
 * destructor. The callbacks fire only while the main loop runs.
 */
#include "tests/support/WebSocketTestServer.h"
#include "tests/support/LoopbackListening.h"

#include <libsoup/soup.h>

#include <algorithm>

namespace xqtest {

WebSocketTestServer::WebSocketTestServer()
    : WebSocketTestServer(std::string())
{
}

WebSocketTestServer::WebSocketTestServer(const std::string& certificatePEM)
    : WebSocketTestServer(Options { certificatePEM })
{
}

WebSocketTestServer::WebSocketTestServer(Options options)
    : m_secure(!options.certificatePEM.empty())
    , m_echo(options.echo)
{
    GTlsCertificate* certificate
        = m_secure ? g_tls_certificate_new_from_pem(options.certificatePEM.c_str(), -1, nullptr) : nullptr;
    m_server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", certificate, nullptr));
    // The server took its own reference with the property, so the one from the creation is
    // dropped.
    if (certificate)
        g_object_unref(certificate);
    // Every request is recorded as it arrives, before the handshake is answered.
    g_signal_connect(m_server, "request-read",
        G_CALLBACK(+[](SoupServer*, SoupServerMessage* message, gpointer data) {
            auto* server = static_cast<WebSocketTestServer*>(data);
            Handshake handshake;
            handshake.path = g_uri_get_path(soup_server_message_get_uri(message));
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
            const char* name = nullptr;
            const char* value = nullptr;
            while (soup_message_headers_iter_next(&iter, &name, &value))
                handshake.headers.add(name, value);
            server->m_handshakes.push_back(std::move(handshake));
        }),
        this);
    // The default handler sits at "/" too, where its answer would come before the upgrade.
    if (options.path != "/")
        soup_server_add_handler(
            m_server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                soup_server_message_set_status(message, 404, nullptr);
                // SOUP_MEMORY_STATIC lets libsoup use the literal without copying it; 9 is the
                // length of the text without its zero.
                soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, "not found", 9);
            },
            nullptr, nullptr);
    static const char* protocols[] = { "chat", "superchat", nullptr };
    soup_server_add_websocket_handler(
        m_server, options.path.c_str(), nullptr, const_cast<char**>(protocols),
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer data) {
            auto* server = static_cast<WebSocketTestServer*>(data);
            // The callback has to take a reference of its own to keep the connection after it
            // returns.
            g_object_ref(connection);
            // Messages as large as the platform's client takes (libsoup's default is 128 KiB).
            soup_websocket_connection_set_max_incoming_payload_size(connection, 1024 * 1024);
            server->m_connections.push_back(connection);
            g_signal_connect(connection, "message", G_CALLBACK(onMessage), server);
            g_signal_connect(connection, "closed", G_CALLBACK(onClosed), server);
        },
        this, nullptr);
    // Listening comes last, when the handlers are in place; a port of 0 makes isListening() false.
    m_port = listenOnLoopback(m_server, m_secure);
}

WebSocketTestServer::~WebSocketTestServer()
{
    // The list is emptied first and the handlers are cut before each reference goes, so that
    // onClosed cannot run for these connections with a server that is being destroyed.
    for (SoupWebsocketConnection* connection : std::exchange(m_connections, {})) {
        g_signal_handlers_disconnect_by_data(connection, this);
        g_object_unref(connection);
    }
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

// The path is not taken from Options: a server made for another path needs it passed here.
std::string WebSocketTestServer::url(const std::string& path) const
{
    return (m_secure ? "wss://127.0.0.1:" : "ws://127.0.0.1:") + std::to_string(m_port) + path;
}

bool WebSocketTestServer::send(const std::string& text)
{
    if (m_connections.empty())
        return false;
    soup_websocket_connection_send_text(m_connections.back(), text.c_str());
    return true;
}

void WebSocketTestServer::onMessage(SoupWebsocketConnection* connection, int type, void* bytes, void* data)
{
    gsize size = 0;
    const auto* start = static_cast<const uint8_t*>(g_bytes_get_data(static_cast<GBytes*>(bytes), &size));
    // The bytes belong to the signal's sender, so they are copied; an empty message may come with
    // a null pointer.
    std::vector<uint8_t> content = start ? std::vector<uint8_t>(start, start + size) : std::vector<uint8_t>();
    static_cast<WebSocketTestServer*>(data)->received(connection, type, content);
}

void WebSocketTestServer::onClosed(SoupWebsocketConnection* connection, void* data)
{
    auto* server = static_cast<WebSocketTestServer*>(data);
    server->m_lastClientCloseCode = soup_websocket_connection_get_close_code(connection);
    const char* reason = soup_websocket_connection_get_close_data(connection);
    server->m_lastClientCloseReason = reason ? reason : "";
    auto found = std::find(server->m_connections.begin(), server->m_connections.end(), connection);
    if (found == server->m_connections.end())
        return;
    // Off the list before the reference goes, so that neither send() nor the destructor meets a
    // released connection.
    server->m_connections.erase(found);
    g_signal_handlers_disconnect_by_data(connection, server);
    g_object_unref(connection);
}

void WebSocketTestServer::received(
    SoupWebsocketConnection* connection, int type, const std::vector<uint8_t>& data)
{
    Message message;
    message.binary = type == SOUP_WEBSOCKET_DATA_BINARY;
    message.data = data;
    // Stored before the echo check and the commands, so a server that only records keeps its
    // messages and commands are listed too.
    m_messages.push_back(message);
    if (!m_echo)
        return;
    std::string text = message.text();
    // For "close:4001:bye", rest is "4001:bye" and the colon is at 4, giving code 4001 and reason
    // "bye". Without a second colon, as in "close:1000", substr takes the whole rest as the code
    // and the reason goes out as null. A binary message with the same bytes is echoed.
    if (!message.binary && text.rfind("close:", 0) == 0) {
        std::string rest = text.substr(6);
        size_t colon = rest.find(':');
        int code = std::stoi(rest.substr(0, colon));
        std::string reason = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        soup_websocket_connection_close(
            connection, static_cast<gushort>(code), reason.empty() ? nullptr : reason.c_str());
        return;
    }
    if (!message.binary && text == "drop") {
        // Closing the stream under the connection skips the WebSocket closing handshake.
        g_io_stream_close(soup_websocket_connection_get_io_stream(connection), nullptr, nullptr);
        return;
    }
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    soup_websocket_connection_send_message(
        connection, message.binary ? SOUP_WEBSOCKET_DATA_BINARY : SOUP_WEBSOCKET_DATA_TEXT, bytes);
    g_bytes_unref(bytes);
}

} // namespace xqtest
