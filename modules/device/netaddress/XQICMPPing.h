#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GInetAddress GInetAddress;

// An ICMP echo sender for one host: resolves the name (GIO's resolver, never blocking the main
// thread), takes the first address of either family, opens an ICMP socket and sends echo
// requests; no reply is waited for. Linux lets a process open ICMP sockets only with a capability
// (raw) or inside net.ipv4.ping_group_range (datagram): where neither is allowed the sender is a
// stand-in that reports each echo request as sent without sending it, and writes so to the
// console. Events arrive on the main thread, each on a later turn of the run loop; none after
// stop() or once the sender is released. Main thread.
class XQICMPPing : public std::enable_shared_from_this<XQICMPPing> {
public:
    struct Error {
        int code = 0;
        std::string description;
    };
    struct Delegate {
        std::function<void()> didStart;
        std::function<void()> didSendPacket;
        std::function<void(const Error&)> didFailToSendPacket;
        std::function<void(const Error&)> didFail;
    };

    static std::shared_ptr<XQICMPPing> create(std::string hostName);
    ~XQICMPPing();
    XQICMPPing(const XQICMPPing&) = delete;
    XQICMPPing& operator=(const XQICMPPing&) = delete;

    const std::string& hostName() const { return m_hostName; }
    void setDelegate(Delegate delegate) { m_delegate = std::move(delegate); }

    void start();
    // One echo request with the default payload (56 bytes).
    void sendPing();
    void stop();

    // Whether echo requests are only reported, not sent (no ICMP socket allowed).
    bool usesStandIn() const { return m_standIn; }
    // Tests: makes every later sender find ICMP sockets forbidden, as on a machine that allows none.
    static void setSocketsForbiddenForTesting(bool forbidden);

    // The resolved address ("" before resolution).
    const std::string& address() const { return m_address; }

private:
    explicit XQICMPPing(std::string hostName);
    void resolved(GInetAddress* address);
    void deliver(std::function<void(XQICMPPing&)> event);

    std::string m_hostName;
    Delegate m_delegate;
    GCancellable* m_cancellable = nullptr;
    int m_socket = -1;
    int m_family = 0;
    bool m_standIn = false;
    bool m_stopped = false;
    std::string m_address;
    unsigned char m_sockaddr[28] = {};
    unsigned m_sockaddrLength = 0;
    unsigned short m_sequence = 0;
};
