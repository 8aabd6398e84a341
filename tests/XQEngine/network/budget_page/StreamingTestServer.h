#pragma once

// A loopback HTTP server on a thread of its own, for answers the main loop must not serve
// itself: a body that never ends, a body made in the test, an upload read and thrown away. Each
// connection is served on its own thread; what went out and came in is counted.

#include "tests/support/LoopbackListening.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xqtest {

class StreamingTestServer {
public:
    // What one connection is answered: the head sent as it is, then `body`, then, when `endless`,
    // pieces of 'a' until the client goes. With `sink` the request's body (Content-Length) is
    // read and thrown away first, and the answer's body is {"received": its length}.
    struct Answer {
        std::string head;
        std::vector<uint8_t> body;
        bool endless = false;
        bool sink = false;
    };

    explicit StreamingTestServer(Answer answer)
        : m_answer(std::move(answer))
    {
        m_listener = listeningLoopbackSocket(8, m_port);
        m_thread = std::thread([this] { acceptConnections(); });
    }
    ~StreamingTestServer()
    {
        m_stopping = true;
        m_thread.join();
        std::lock_guard lock(m_mutex);
        for (auto& connection : m_connections)
            connection.join();
        ::close(m_listener);
    }
    StreamingTestServer(const StreamingTestServer&) = delete;
    StreamingTestServer& operator=(const StreamingTestServer&) = delete;

    std::string url(const std::string& path = "/body") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    // Connections accepted, and those whose client went or which were answered whole.
    size_t connections() const { return m_accepted.load(); }
    size_t closedConnections() const { return m_closed.load(); }
    uint64_t bytesSent() const { return m_sent.load(); }
    uint64_t bytesReceived() const { return m_received.load(); }

    // A head with the status line, the fields and the blank line.
    static std::string head(const std::vector<std::string>& fields)
    {
        std::string text = "HTTP/1.1 200 OK\r\n";
        for (const std::string& field : fields)
            text += field + "\r\n";
        return text + "\r\n";
    }

private:
    void acceptConnections()
    {
        while (!m_stopping) {
            pollfd waiting { m_listener, POLLIN, 0 };
            if (::poll(&waiting, 1, 50) != 1)
                continue;
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            ++m_accepted;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, connection] {
                serve(connection);
                ::close(connection);
                ++m_closed;
            });
        }
    }

    // Reads until `condition` holds for what was read, the client goes or the server stops.
    bool readUntil(int connection, std::string& request, const std::function<bool()>& condition)
    {
        char buffer[65536];
        while (!condition()) {
            pollfd readable { connection, POLLIN, 0 };
            int ready = ::poll(&readable, 1, 50);
            if (m_stopping)
                return false;
            if (ready != 1)
                continue;
            ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }

    bool write(int connection, const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0) {
            if (m_stopping)
                return false;
            pollfd writable { connection, POLLOUT, 0 };
            if (::poll(&writable, 1, 50) != 1)
                continue;
            ssize_t put = ::send(connection, bytes, size, MSG_NOSIGNAL);
            if (put <= 0)
                return false;
            m_sent += static_cast<uint64_t>(put);
            bytes += put;
            size -= static_cast<size_t>(put);
        }
        return true;
    }

    void serve(int connection)
    {
        std::string request;
        if (!readUntil(connection, request, [&] { return request.find("\r\n\r\n") != std::string::npos; }))
            return;
        std::string body = m_answer.sink ? sinkBody(connection, request) : std::string();
        if (m_answer.sink && body.empty())
            return;
        std::string head = m_answer.head;
        if (m_answer.sink)
            head = StreamingTestServer::head({ "Content-Type: application/json",
                "Content-Length: " + std::to_string(body.size()), "Connection: close" });
        if (!write(connection, head.data(), head.size()))
            return;
        if (!body.empty() && !write(connection, body.data(), body.size()))
            return;
        if (!m_answer.body.empty() && !write(connection, m_answer.body.data(), m_answer.body.size()))
            return;
        std::vector<char> piece(65536, 'a');
        while (m_answer.endless && write(connection, piece.data(), piece.size())) { }
    }

    // Reads the request's body and throws it away; the answer's body, "" when it did not all come.
    std::string sinkBody(int connection, std::string& request)
    {
        size_t end = request.find("\r\n\r\n") + 4;
        std::string lower = request.substr(0, end);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        size_t at = lower.find("content-length:");
        if (at == std::string::npos)
            return {};
        uint64_t length = std::stoull(lower.substr(at + 15));
        uint64_t received = request.size() - end;
        char buffer[1 << 16];
        while (received < length) {
            pollfd readable { connection, POLLIN, 0 };
            int ready = ::poll(&readable, 1, 50);
            if (m_stopping)
                return {};
            if (ready != 1)
                continue;
            ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                return {};
            received += static_cast<uint64_t>(got);
            m_received += static_cast<uint64_t>(got);
        }
        return "{\"received\":" + std::to_string(received) + "}";
    }

    Answer m_answer;
    int m_listener = -1;
    unsigned m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<size_t> m_accepted { 0 };
    std::atomic<size_t> m_closed { 0 };
    std::atomic<uint64_t> m_sent { 0 };
    std::atomic<uint64_t> m_received { 0 };
    std::thread m_thread;
    std::mutex m_mutex; // guards m_connections
    std::vector<std::thread> m_connections;
};

} // namespace xqtest
