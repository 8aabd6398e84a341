/*
 * Runs a libsoup WebSocket server whose callbacks, called from the main loop, keep a list of open
 * connections and a log of text messages. A new connection is referenced and appended, so the last
 * entry is the newest and is the one send uses. That reference is given up either in onClosed or
 * in the destructor.
 */
#include "tests/support/FakeIDEServer.h"
#include "tests/support/LoopbackListening.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <utility>

namespace xqtest {

namespace {
    constexpr const char* heartbeatText = "{\"command\":4}";
}

FakeIDEServer::FakeIDEServer()
{
    m_server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
    soup_server_add_websocket_handler(
        m_server, "/websocket", nullptr, nullptr,
        [](SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* connection, gpointer data) {
            auto* server = static_cast<FakeIDEServer*>(data);
            g_object_ref(connection);
            server->m_connections.push_back(connection);
            ++server->m_connectionCount;
            g_signal_connect(connection, "message", G_CALLBACK(onMessage), server);
            g_signal_connect(connection, "closed", G_CALLBACK(onClosed), server);
        },
        this, nullptr);
    m_port = listenOnLoopback(m_server);
}

FakeIDEServer::~FakeIDEServer()
{
    // The list is emptied and the handlers are disconnected first, so a late signal cannot reach
    // this object while it is being destroyed.
    for (SoupWebsocketConnection* connection : std::exchange(m_connections, {})) {
        g_signal_handlers_disconnect_by_data(connection, this);
        g_object_unref(connection);
    }
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::vector<std::string> FakeIDEServer::receivedWithoutHeartbeats() const
{
    std::vector<std::string> texts;
    for (const auto& text : m_received) {
        // The comparison is exact: the same command written with a space after the colon counts as
        // an ordinary message.
        if (text != heartbeatText)
            texts.push_back(text);
    }
    return texts;
}

size_t FakeIDEServer::heartbeats() const
{
    return static_cast<size_t>(std::count(m_received.begin(), m_received.end(), std::string(heartbeatText)));
}

bool FakeIDEServer::send(const std::string& text)
{
    if (m_connections.empty())
        return false;
    soup_websocket_connection_send_text(m_connections.back(), text.c_str());
    return true;
}

void FakeIDEServer::closeAll(int code)
{
    // This only begins the close; the entries leave the list when onClosed runs.
    for (SoupWebsocketConnection* connection : m_connections)
        soup_websocket_connection_close(connection, static_cast<gushort>(code), nullptr);
}

void FakeIDEServer::onMessage(SoupWebsocketConnection*, int type, void* bytes, void* data)
{
    if (type != SOUP_WEBSOCKET_DATA_TEXT)
        return;
    gsize size = 0;
    // The size is taken along because the bytes need not end in a zero, and an empty message can
    // give a null pointer, which is recorded as an empty string.
    const auto* start = static_cast<const char*>(g_bytes_get_data(static_cast<GBytes*>(bytes), &size));
    static_cast<FakeIDEServer*>(data)->m_received.emplace_back(
        start ? std::string(start, size) : std::string());
}

void FakeIDEServer::onClosed(SoupWebsocketConnection* connection, void* data)
{
    auto* server = static_cast<FakeIDEServer*>(data);
    auto found = std::find(server->m_connections.begin(), server->m_connections.end(), connection);
    if (found == server->m_connections.end())
        return;
    // The total in m_connectionCount stays as it is; if the newest connection closes, send falls
    // back to the one opened before it.
    server->m_connections.erase(found);
    g_signal_handlers_disconnect_by_data(connection, server);
    g_object_unref(connection);
}

} // namespace xqtest
