#include "platform/device/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace device {

NetworkInterfaces& NetworkInterfaces::shared()
{
    static NetworkInterfaces* interfaces = new NetworkInterfaces;
    return *interfaces;
}

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::addresses() const
{
    if (m_unreadable)
        return std::nullopt;
    if (m_simulated)
        return entriesOf(*m_simulated);
    return readSystemList();
}

SimulatedInterface* NetworkInterfaces::simulatedInterface(const std::string& name)
{
    if (!m_simulated)
        return nullptr;
    for (auto& interface : *m_simulated) {
        if (interface.name == name)
            return &interface;
    }
    return nullptr;
}

void NetworkInterfaces::reset()
{
    m_simulated.reset();
    m_unreadable = false;
}

std::vector<InterfaceAddress> NetworkInterfaces::entriesOf(const std::vector<SimulatedInterface>& interfaces)
{
    std::vector<InterfaceAddress> entries;
    for (const auto& interface : interfaces) {
        InterfaceAddress link;
        link.name = interface.name;
        link.up = link.running = interface.up;
        link.hasCounters = true;
        link.receivedBytes = interface.receivedBytes;
        link.sentBytes = interface.sentBytes;
        entries.push_back(link);
        auto add = [&](InterfaceAddress::Family family, const std::string& address) {
            InterfaceAddress entry;
            entry.name = interface.name;
            entry.family = family;
            entry.address = address;
            entry.up = entry.running = interface.up;
            entries.push_back(entry);
        };
        for (const auto& address : interface.ipv4)
            add(InterfaceAddress::Family::IPv4, address);
        for (const auto& address : interface.ipv6)
            add(InterfaceAddress::Family::IPv6, address);
    }
    return entries;
}

std::optional<std::vector<InterfaceAddress>> NetworkInterfaces::readSystemList()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::vector<InterfaceAddress> entries;
    for (struct ifaddrs* item = list; item; item = item->ifa_next) {
        if (!item->ifa_addr || !item->ifa_name)
            continue;
        InterfaceAddress entry;
        entry.name = item->ifa_name;
        entry.up = item->ifa_flags & IFF_UP;
        entry.running = item->ifa_flags & IFF_RUNNING;
        char text[INET6_ADDRSTRLEN] = {};
        switch (item->ifa_addr->sa_family) {
        case AF_PACKET:
            entry.family = InterfaceAddress::Family::Link;
            if (item->ifa_data) {
                const auto* stats = static_cast<const struct rtnl_link_stats*>(item->ifa_data);
                entry.hasCounters = true;
                entry.receivedBytes = stats->rx_bytes;
                entry.sentBytes = stats->tx_bytes;
            }
            break;
        case AF_INET:
            entry.family = InterfaceAddress::Family::IPv4;
            inet_ntop(
                AF_INET, &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr, text, sizeof text);
            entry.address = text;
            break;
        case AF_INET6:
            entry.family = InterfaceAddress::Family::IPv6;
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr, text,
                sizeof text);
            entry.address = text;
            break;
        default:
            continue;
        }
        entries.push_back(std::move(entry));
    }
    freeifaddrs(list);
    return entries;
}

} // namespace device
