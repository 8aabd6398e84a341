#pragma once

#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace xqtest {

// A scripted IDE on 127.0.0.1: a libsoup WebSocket server at "/websocket" that records every
// text message the application sends and sends what the test tells it to, on the latest
// connection. Served on the main loop while the test waits (Waiting.h).
class FakeIDEServer {
public:
    FakeIDEServer();
    ~FakeIDEServer();
    FakeIDEServer(const FakeIDEServer&) = delete;
    FakeIDEServer& operator=(const FakeIDEServer&) = delete;

    bool isListening() const { return m_port != 0; }
    unsigned port() const { return m_port; }

    // Connections opened so far, and those still open.
    size_t connectionCount() const { return m_connectionCount; }
    size_t openConnections() const { return m_connections.size(); }
    // Every text the application sent, in order.
    const std::vector<std::string>& received() const { return m_received; }
    // Those that are not heartbeats ({"command":4}).
    std::vector<std::string> receivedWithoutHeartbeats() const;
    size_t heartbeats() const;
    void clearReceived() { m_received.clear(); }

    // Sends a text frame on the latest open connection; false when none is open.
    bool send(const std::string& text);
    // Closes every open connection with the code.
    void closeAll(int code = 1000);

private:
    static void onMessage(SoupWebsocketConnection* connection, int type, void* bytes, void* data);
    static void onClosed(SoupWebsocketConnection* connection, void* data);

    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    size_t m_connectionCount = 0;
    std::vector<SoupWebsocketConnection*> m_connections;
    std::vector<std::string> m_received;
};

} // namespace xqtest
