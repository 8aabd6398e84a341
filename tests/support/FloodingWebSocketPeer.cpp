/*
 * Serves WebSocket clients from one background thread with plain sockets, flooding each with the
 * same prepared block of frames. The constructor fills the block before it starts the thread,
 * which then only reads it. All blocking goes through waitUntil, so setting m_stop ends whichever
 * stage the thread is in.
 */
#include "tests/support/FloodingWebSocketPeer.h"

#include "tests/support/LoopbackListening.h"

#include <glib.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace xqtest {

FloodingWebSocketPeer::FloodingWebSocketPeer(size_t messageSize)
{
    m_listener = listeningLoopbackSocket(64, m_port);
    if (m_listener < 0)
        return;
    // A run of whole frames, written again and again.
    std::vector<uint8_t> frame { 0x81 };
    // A size below 126 fits in the second header byte; otherwise 126 announces two length bytes,
    // high byte first, which reach up to 65535. 1000 becomes 126, 3, 232. Frames from a server
    // carry no mask.
    if (messageSize < 126) {
        frame.push_back(static_cast<uint8_t>(messageSize));
    } else {
        frame.push_back(126);
        frame.push_back(static_cast<uint8_t>(messageSize >> 8));
        frame.push_back(static_cast<uint8_t>(messageSize & 0xff));
    }
    frame.resize(frame.size() + messageSize, 'x');
    // With messages of 1000 bytes a frame takes 1004, and 66 copies make 66264 bytes.
    while (m_frames.size() < 64 * 1024)
        m_frames.insert(m_frames.end(), frame.begin(), frame.end());
    m_thread = std::thread([this] { serve(); });
}

FloodingWebSocketPeer::~FloodingWebSocketPeer()
{
    m_stop = true;
    // The thread is joined before the listener is closed, so it never polls a closed descriptor.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        close(m_listener);
}

bool FloodingWebSocketPeer::waitUntil(int descriptor, short events)
{
    while (!m_stop) {
        pollfd entry { descriptor, events, 0 };
        // The wait is cut into 50 millisecond slices so that a stop is noticed soon. A hang-up
        // also counts as ready and shows in the caller's next recv or send.
        int ready = poll(&entry, 1, 50);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
    }
    return false;
}

void FloodingWebSocketPeer::serve()
{
    while (waitUntil(m_listener, POLLIN)) {
        int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        ++m_open;
        // Counted before the handshake, so a connection that fails it is included.
        ++m_served;
        if (answerHandshake(connection))
            flood(connection);
        close(connection);
        --m_open;
    }
}

bool FloodingWebSocketPeer::answerHandshake(int connection)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (!waitUntil(connection, POLLIN))
            return false;
        ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        request.append(buffer, static_cast<size_t>(count));
    }
    const std::string field = "Sec-WebSocket-Key: ";
    size_t start = request.find(field);
    if (start == std::string::npos)
        return false;
    start += field.size();
    std::string key = request.substr(start, request.find("\r\n", start) - start);
    // The protocol's proof: the key and this fixed text are hashed with SHA-1, and the 20 bytes
    // are sent back in Base64.
    std::string accepted = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(accepted.data()), accepted.size());
    guint8 digest[20];
    gsize digestLength = sizeof digest;
    g_checksum_get_digest(checksum, digest, &digestLength);
    g_checksum_free(checksum);
    gchar* encoded = g_base64_encode(digest, digestLength);
    std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Accept: "
        + std::string(encoded) + "\r\n\r\n";
    g_free(encoded);
    // MSG_NOSIGNAL turns a write to a departed client into an error instead of a signal that would
    // end the process.
    return send(connection, answer.data(), answer.size(), MSG_NOSIGNAL)
        == static_cast<ssize_t>(answer.size());
}

void FloodingWebSocketPeer::flood(int connection)
{
    size_t offset = 0;
    while (waitUntil(connection, POLLOUT)) {
        ssize_t written = send(
            connection, m_frames.data() + offset, m_frames.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (written <= 0)
            return;
        // A partial write resumes in mid-frame. After 60000 of 66264 bytes the offset is 60000;
        // another 6264 bring it to 0, again the start of a frame.
        offset = (offset + static_cast<size_t>(written)) % m_frames.size();
    }
}

} // namespace xqtest
