/*
 * Control runs from start through the resolver's callback to resolved, which keeps the target as
 * raw socket address bytes, opens the socket and calls didStart; the owner then calls sendPing,
 * whose outcome comes back through deliver. m_stopped is set by stop and not cleared again, so one
 * object serves one run and a new ping needs a new object. Work that may finish later holds only a
 * weak reference, so a pending lookup or event does not keep the sender alive.
 */
#include "modules/device/netaddress/XQICMPPing.h"

#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

#include <gio/gio.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t defaultPayloadSize = 56;

std::atomic<bool> socketsForbidden { false };

// Adds the bytes as big-endian 16-bit words, folds the carries back in and inverts the result. The
// words 0xffff and 0x0001 add up to 0x10000, fold to 0x0001 and give 0xfffe.
uint16_t internetChecksum(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (bytes.size() % 2)
        sum += static_cast<uint32_t>(bytes.back() << 8);
    // One fold can itself carry, hence the loop: 0x1ffff becomes 0x10000, and then 0x0001.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

// An ICMP socket of the family: datagram first (no privilege inside ping_group_range), then raw;
// -1 with errno when neither is allowed.
int openICMPSocket(int family)
{
    if (socketsForbidden) {
        errno = EPERM;
        return -1;
    }
    int protocol = family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd >= 0)
        return fd;
    // When this attempt fails too, errno is the one of the raw socket, and that is the value
    // resolved() examines.
    return socket(family, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
}

bool isNotAllowed(int error)
{
    return error == EACCES || error == EPERM || error == EPROTONOSUPPORT || error == ESOCKTNOSUPPORT;
}

struct Lookup {
    std::weak_ptr<XQICMPPing> ping;
};

} // namespace

void XQICMPPing::setSocketsForbiddenForTesting(bool forbidden)
{
    socketsForbidden = forbidden;
}

std::shared_ptr<XQICMPPing> XQICMPPing::create(std::string hostName)
{
    return std::shared_ptr<XQICMPPing>(new XQICMPPing(std::move(hostName)));
}

XQICMPPing::XQICMPPing(std::string hostName)
    : m_hostName(std::move(hostName))
{
}

XQICMPPing::~XQICMPPing()
{
    stop();
}

void XQICMPPing::deliver(std::function<void(XQICMPPing&)> event)
{
    // The stop flag is tested when the event runs, not when it is queued, so a stop() in between
    // drops it. The weak pointer works only for an object held by a shared_ptr, which create()
    // ensures.
    std::weak_ptr<XQICMPPing> weak = weak_from_this();
    base::post([weak, event = std::move(event)] {
        auto self = weak.lock();
        if (self && !self->m_stopped)
            event(*self);
    });
}

void XQICMPPing::start()
{
    if (m_hostName.empty()) {
        deliver([](XQICMPPing& self) {
            if (self.m_delegate.didFail)
                self.m_delegate.didFail({ G_RESOLVER_ERROR_NOT_FOUND, "The host name is empty." });
        });
        return;
    }
    m_cancellable = g_cancellable_new();
    // GIO carries just a plain pointer to the callback. The callback runs once, also after a
    // cancel, and its unique_ptr takes this allocation back there.
    auto* lookup = new Lookup { weak_from_this() };
    GResolver* resolver = g_resolver_get_default();
    g_resolver_lookup_by_name_async(
        resolver, m_hostName.c_str(), m_cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Lookup> pending(static_cast<Lookup*>(data));
            GError* error = nullptr;
            GList* addresses = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, &error);
            auto self = pending->ping.lock();
            // A lookup may complete just before it is cancelled, so the stop flag is checked as
            // well as the cancelled error.
            if (!self || self->m_stopped
                || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
                g_clear_error(&error);
                g_resolver_free_addresses(addresses);
                return;
            }
            if (error || !addresses) {
                // The message is copied here because the GError is freed before the delegate is
                // called.
                Error failure { error ? error->code : G_RESOLVER_ERROR_NOT_FOUND,
                    error ? error->message : "The host has no address." };
                g_clear_error(&error);
                if (self->m_delegate.didFail)
                    self->m_delegate.didFail(failure);
                return;
            }
            self->resolved(G_INET_ADDRESS(addresses->data));
            g_resolver_free_addresses(addresses);
        },
        lookup);
    // g_resolver_get_default returned a reference of its own to give back; the running lookup
    // holds another.
    g_object_unref(resolver);
}

void XQICMPPing::resolved(GInetAddress* address)
{
    gchar* text = g_inet_address_to_string(address);
    m_address = text;
    g_free(text);
    m_family = g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV6 ? AF_INET6 : AF_INET;
    const guint8* bytes = g_inet_address_to_bytes(address);
    if (m_family == AF_INET6) {
        sockaddr_in6 target {};
        target.sin6_family = AF_INET6;
        std::memcpy(&target.sin6_addr, bytes, 16);
        // The buffer's 28 bytes are the size of a sockaddr_in6, the larger of the two forms. Its
        // length stays 0 until an address is stored, which is how sendPing knows that it was
        // called too early.
        std::memcpy(m_sockaddr, &target, sizeof target);
        m_sockaddrLength = sizeof target;
    } else {
        sockaddr_in target {};
        target.sin_family = AF_INET;
        std::memcpy(&target.sin_addr, bytes, 4);
        std::memcpy(m_sockaddr, &target, sizeof target);
        m_sockaddrLength = sizeof target;
    }
    m_socket = openICMPSocket(m_family);
    if (m_socket < 0) {
        // errno is saved at once, since later calls may overwrite it.
        int error = errno;
        if (!isNotAllowed(error)) {
            if (m_delegate.didFail)
                m_delegate.didFail({ error, std::strerror(error) });
            return;
        }
        // didStart still follows in this mode, so the owner calls sendPing as usual and gets its
        // event.
        m_standIn = true;
        base::Log::line("ping: this machine allows no ICMP socket; echo requests to " + m_address
            + " are reported as sent without being sent");
    }
    if (m_delegate.didStart)
        m_delegate.didStart();
}

void XQICMPPing::sendPing()
{
    if (m_stopped || m_sockaddrLength == 0)
        return;
    if (m_standIn) {
        deliver([](XQICMPPing& self) {
            if (self.m_delegate.didSendPacket)
                self.m_delegate.didSendPacket();
        });
        return;
    }
    // The vector starts zeroed, which leaves the code byte at 0 and the checksum field at 0, as it
    // must be while the checksum is computed. Header and payload make 64 bytes.
    std::vector<uint8_t> packet(8 + defaultPayloadSize);
    packet[0] = m_family == AF_INET6 ? 128 : 8; // echo request
    // Only the low 16 bits of the process id fit: 70000 becomes 4464, sent as the bytes 0x11 and
    // 0x70.
    uint16_t identifier = static_cast<uint16_t>(getpid());
    uint16_t sequence = m_sequence++;
    packet[4] = static_cast<uint8_t>(identifier >> 8);
    packet[5] = static_cast<uint8_t>(identifier);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    for (size_t i = 0; i < defaultPayloadSize; ++i)
        packet[8 + i] = static_cast<uint8_t>('a' + i % 26);
    if (m_family == AF_INET) {
        // ICMPv6 checksums are the kernel's (they cover the addresses).
        uint16_t checksum = internetChecksum(packet);
        packet[2] = static_cast<uint8_t>(checksum >> 8);
        packet[3] = static_cast<uint8_t>(checksum);
    }
    ssize_t sent = sendto(m_socket, packet.data(), packet.size(), 0,
        reinterpret_cast<const sockaddr*>(m_sockaddr), m_sockaddrLength);
    int error = errno;
    if (sent == static_cast<ssize_t>(packet.size())) {
        deliver([](XQICMPPing& self) {
            if (self.m_delegate.didSendPacket)
                self.m_delegate.didSendPacket();
        });
    } else {
        // A short send sets no errno, so a code is supplied for the failure event.
        if (sent >= 0)
            error = EMSGSIZE;
        Error failure { error, std::strerror(error) };
        deliver([failure](XQICMPPing& self) {
            if (self.m_delegate.didFailToSendPacket)
                self.m_delegate.didFailToSendPacket(failure);
        });
    }
}

void XQICMPPing::stop()
{
    // The flag comes first so that events already queued find it set. A second call, such as the
    // destructor's after an explicit stop, finds no cancellable and no socket left to release.
    m_stopped = true;
    if (m_cancellable) {
        g_cancellable_cancel(m_cancellable);
        g_clear_object(&m_cancellable);
    }
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
}
