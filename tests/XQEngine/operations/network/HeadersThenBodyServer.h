#pragma once

// A one-connection HTTP server on 127.0.0.1 whose response's headers go out at once while its
// body waits for the test, for what a client does between the two.

#include "tests/XQEngine/network/budget_page/StreamingTestServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace xqtest {

// A one-connection loopback server that sends a response's headers at once and holds its
// body until released (or until it gives up by itself after a generous limit).
class HeadersThenBodyServer {
public:
    HeadersThenBodyServer()
    {
        m_listener = listeningLoopbackSocket(1, m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~HeadersThenBodyServer()
    {
        releaseBody();
        m_thread.join();
        ::close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/held"; }
    void releaseBody()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_condition.notify_all();
    }

private:
    void serve()
    {
        pollfd waiting { m_listener, POLLIN, 0 };
        if (::poll(&waiting, 1, 30000) != 1)
            return;
        int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd readable { connection, POLLIN, 0 };
            ssize_t got = ::poll(&readable, 1, 30000) == 1 ? ::read(connection, buffer, sizeof buffer) : 0;
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Held: yes\r\n"
                                 "Content-Length: 4\r\nConnection: close\r\n\r\n";
        (void)!::write(connection, head.data(), head.size());
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait_for(lock, std::chrono::seconds(60), [this] { return m_released; });
        }
        (void)!::write(connection, "body", 4);
        ::close(connection);
    }

    int m_listener = -1;
    unsigned m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_released = false;
};

} // namespace xqtest
