/*
 * Answers which interfaces and addresses the device has, from the kernel's list or from a
 * simulated one kept in memory. addresses() chooses the source on each call: the failure switch
 * first, then the simulated list flattened by entriesOf(), then a fresh getifaddrs() read, so
 * nothing from the system is cached. load() fills the simulated list from a device profile and
 * hands the profile's link to the network monitor, which is separate state. Both sources give the
 * same entry type, so callers need not know which one answered.
 */
#include "platform/device/NetworkInterfaces.h"

#include "platform/base/Numbers.h"
#include "platform/device/ProfileEntry.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace device {

// Created on first use and never deleted, so it stays valid for code that still runs while the
// process shuts down.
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

// The pointer leads into m_simulated itself, so a counter changed through it shows in the next
// addresses(). It is good until setSimulated() or load() replaces the list or reset() drops it.
// With duplicate names the first one is found.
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
    // Dropping the optional, rather than emptying the list, is what brings the system's list back:
    // an empty simulated list means a device without interfaces.
    m_simulated.reset();
    m_unreadable = false;
}

namespace {

    // The match is exact and case-sensitive: "wifi" is found, "WiFi" is not, and load() turns the
    // empty result into an error.
    std::optional<net::ConnectionType> linkNamed(std::string_view name)
    {
        static const std::pair<const char*, net::ConnectionType> links[] = {
            { "wifi", net::ConnectionType::Wifi },
            { "ethernet", net::ConnectionType::Ethernet },
            { "cellular", net::ConnectionType::Cellular },
            { "none", net::ConnectionType::None },
        };
        for (const auto& [text, type] : links) {
            if (name == text)
                return type;
        }
        return std::nullopt;
    }

    bool isRadioTechnology(std::string_view name)
    {
        namespace Radio = net::RadioAccessTechnology;
        static const std::string_view technologies[]
            = { Radio::GPRS, Radio::Edge, Radio::WCDMA, Radio::HSDPA, Radio::HSUPA, Radio::CDMA1x,
                  Radio::CDMAEVDORev0, "CDMAEVDORevA", "CDMAEVDORevB", Radio::LTE, Radio::NRNSA, Radio::NR };
        for (std::string_view technology : technologies) {
            if (name == technology)
                return true;
        }
        return false;
    }

    // A list of texts; false for anything else.
    bool textsOf(const base::Value& json, const char* key, std::vector<std::string>& texts)
    {
        auto found = json.find(key);
        if (found == json.end())
            return true;
        if (!found->is_array())
            return false;
        for (const auto& item : *found) {
            if (!item.is_string())
                return false;
            // Texts before a wrong item are already appended when false is returned; load() then
            // gives up the whole interface, so they go nowhere.
            texts.push_back(item.get<std::string>());
        }
        return true;
    }

} // namespace

// Works in two phases: everything is parsed and checked into the locals link and interfaces, and
// the shared state is touched at the very end. A new key must keep to this, or a later error would
// leave the profile half applied.
bool NetworkInterfaces::load(const base::Value& json, std::string* error)
{
    ProfileEntry profileEntry("network", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    if (json.is_null())
        return true;
    if (!json.is_object())
        return fail("not an object");
    std::optional<net::NetworkMonitor::State> link;
    if (auto found = json.find("link"); found != json.end()) {
        auto type = found->is_string() ? linkNamed(found->get<std::string>()) : std::nullopt;
        if (!type)
            return fail("\"link\" is none of wifi, ethernet, cellular, none");
        link = net::NetworkMonitor::State { *type != net::ConnectionType::None, *type, {} };
    }
    if (auto found = json.find("radioTechnology"); found != json.end()) {
        if (!found->is_string()
            || !(found->get<std::string>().empty() || isRadioTechnology(found->get<std::string>())))
            return fail("\"radioTechnology\" is no radio access technology");
        // This needs link already parsed, so it must stay after the "link" block. It looks at this
        // profile entry alone, not at a link set earlier.
        if (!link || link->type != net::ConnectionType::Cellular)
            return fail("\"radioTechnology\" needs the \"link\" \"cellular\"");
        link->radioAccessTechnology = found->get<std::string>();
    }
    std::optional<std::vector<SimulatedInterface>> interfaces;
    if (auto found = json.find("interfaces"); found != json.end()) {
        if (!found->is_array())
            return fail("\"interfaces\" is not an array");
        // Engaged even when the array is empty: "interfaces": [] simulates a device with no
        // interfaces, while an absent key leaves the current list alone.
        interfaces.emplace();
        for (const auto& entry : *found) {
            // Counted from one for the message: with two interfaces already accepted, the next is
            // "interface 3".
            std::string place = "interface " + std::to_string(interfaces->size() + 1);
            if (!entry.is_object())
                return fail(place + " is not an object");
            SimulatedInterface interface;
            auto name = entry.find("name");
            if (name == entry.end() || !name->is_string() || name->get<std::string>().empty())
                return fail(place + " has no \"name\"");
            interface.name = name->get<std::string>();
            if (!textsOf(entry, "ipv4", interface.ipv4) || !textsOf(entry, "ipv6", interface.ipv6))
                return fail(place + ": \"ipv4\" and \"ipv6\" are lists of texts");
            if (auto up = entry.find("up"); up != entry.end()) {
                if (!up->is_boolean())
                    return fail(place + ": \"up\" is not true or false");
                interface.up = up->get<bool>();
            }
            // Both counters go through the same checks; the pointer says which field receives the
            // value, and an absent key leaves its 0.
            for (auto [key, field] : { std::pair { "receivedBytes", &interface.receivedBytes },
                     std::pair { "sentBytes", &interface.sentBytes } }) {
                auto counter = entry.find(key);
                if (counter == entry.end())
                    continue;
                // The kernel's link counters are 32 bits and wrap; a profile's start value is one.
                auto bytes = counter->is_number()
                    ? base::boundedNumber(*counter, base::NumberKind::ByteOffset)
                    : std::nullopt;
                if (!bytes)
                    return fail(place + ": \"" + key + "\" is not a byte count");
                *field = base::boundedInteger<uint32_t>(*bytes);
            }
            interfaces->push_back(std::move(interface));
        }
    }
    if (interfaces)
        m_simulated = std::move(*interfaces);
    if (link)
        net::NetworkMonitor::shared().setSimulatedLink(std::move(*link));
    return true;
}

// An interface with two IPv4 addresses and one IPv6 address becomes four entries: link, IPv4,
// IPv4, IPv6. The link entry is there even without addresses, and the counters are on it alone, so
// a sum over all entries counts them once.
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
        // getifaddrs() may give an entry without an address, and then there is no family to read.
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
            // For AF_PACKET entries ifa_data points at the link statistics. Without it hasCounters
            // stays false, which tells missing counters from counters at 0.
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
            // This continues the for loop, not the switch, so entries of other families are left
            // out of the result.
            continue;
        }
        entries.push_back(std::move(entry));
    }
    // Names and addresses were copied into strings, so the entries outlive the list freed here. An
    // early return added to the loop would leak it.
    freeifaddrs(list);
    return entries;
}

} // namespace device
