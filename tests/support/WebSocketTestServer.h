#pragma once

#include "platform/net/HTTPHeaderFields.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupWebsocketConnection SoupWebsocketConnection;

namespace xqtest {

// An in-process libsoup WebSocket echo server on 127.0.0.1, served on the main loop while the
// test waits (Waiting.h). At "/echo" (sub-protocols "chat" and "superchat") every text and
// binary message comes back as it came, but for the text commands:
//   "close:CODE" or "close:CODE:REASON"  the server closes with that code and reason;
//   "drop"                               the server ends the connection without a close frame.
// Any other path answers 404, so that the upgrade fails. Given a certificate with its key (PEM,
// TestCertificateAuthority's, for instance) it speaks TLS: a "wss" server. With Options it can
// serve another path and, instead of echoing, only record what it receives and send what the test
// tells it to (a scripted peer).
class WebSocketTestServer {
public:
    struct Options {
        std::string certificatePEM; // TLS when given
        std::string path = "/echo";
        bool echo = true;
    };
    struct Handshake {
        std::string path;
        net::HTTPHeaderFields headers;
    };
    struct Message {
        bool binary = false;
        std::vector<uint8_t> data;
        std::string text() const { return std::string(data.begin(), data.end()); }
    };

    WebSocketTestServer();
    explicit WebSocketTestServer(const std::string& certificatePEM);
    explicit WebSocketTestServer(Options options);
    ~WebSocketTestServer();
    WebSocketTestServer(const WebSocketTestServer&) = delete;
    WebSocketTestServer& operator=(const WebSocketTestServer&) = delete;

    bool isListening() const { return m_port != 0; }
    unsigned port() const { return m_port; }
    // "ws://127.0.0.1:PORT" ("wss://..." with TLS) followed by the path.
    std::string url(const std::string& path = "/echo") const;

    // Every upgrade request that reached the server, in order.
    const std::vector<Handshake>& handshakes() const { return m_handshakes; }
    // Every message the server received, in order.
    const std::vector<Message>& messages() const { return m_messages; }
    // The close code and reason of the last close frame the server received (0 when none).
    int lastClientCloseCode() const { return m_lastClientCloseCode; }
    const std::string& lastClientCloseReason() const { return m_lastClientCloseReason; }
    size_t openConnections() const { return m_connections.size(); }
    // Sends a text frame on the latest open connection; false when none is open.
    bool send(const std::string& text);

private:
    static void onMessage(SoupWebsocketConnection* connection, int type, void* bytes, void* data);
    static void onClosed(SoupWebsocketConnection* connection, void* data);
    void received(SoupWebsocketConnection* connection, int type, const std::vector<uint8_t>& data);

    SoupServer* m_server = nullptr;
    unsigned m_port = 0;
    bool m_secure = false;
    bool m_echo = true;
    std::vector<Handshake> m_handshakes;
    std::vector<Message> m_messages;
    std::vector<SoupWebsocketConnection*> m_connections;
    int m_lastClientCloseCode = 0;
    std::string m_lastClientCloseReason;
};

} // namespace xqtest
