#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace xqtest {

// A WebSocket peer on a thread of its own that answers the opening handshake of each connection
// and then writes text messages of `messageSize` bytes as fast as the connection takes them,
// until the client goes. Connections are served one after the other.
class FloodingWebSocketPeer {
public:
    explicit FloodingWebSocketPeer(size_t messageSize);
    ~FloodingWebSocketPeer();
    FloodingWebSocketPeer(const FloodingWebSocketPeer&) = delete;
    FloodingWebSocketPeer& operator=(const FloodingWebSocketPeer&) = delete;

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(m_port) + "/flood"; }
    size_t connectionsServed() const { return m_served; }
    size_t connectionsOpen() const { return m_open; }

private:
    bool waitUntil(int descriptor, short events);
    void serve();
    bool answerHandshake(int connection);
    void flood(int connection);

    int m_listener = -1;
    unsigned m_port = 0;
    std::vector<uint8_t> m_frames;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<size_t> m_served { 0 };
    std::atomic<size_t> m_open { 0 };
};

} // namespace xqtest
