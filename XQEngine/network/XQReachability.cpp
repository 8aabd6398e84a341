/*
 * Turns the platform's reachability flags for one target into a status and posts a notification
 * when the platform reports a change. The factories wrap a platform handle and give it a key,
 * which is more than an identity: the local Wi-Fi key selects its own rule in
 * networkStatusForFlags(). A status query reads flags and radio technology afresh and hands both
 * to that function, so no status is stored here. A missing handle or unreadable flags count as not
 * reachable.
 */
#include "XQEngine/network/XQReachability.h"

#include "platform/base/NotificationCenter.h"
#include "platform/net/Reachability.h"

namespace {

std::optional<std::string> radioTechnologyOf(const net::Reachability& reachability)
{
    // An empty text has to become "none": networkStatusForFlags() would take a present but empty
    // technology for an unlisted one and answer 3G.
    auto technology = reachability.radioAccessTechnology();
    if (technology.empty())
        return std::nullopt;
    return technology;
}

} // namespace

XQReachability::XQReachability(std::string key, std::shared_ptr<net::Reachability> reachabilityRef)
    : m_key(std::move(key))
    , m_reachabilityRef(std::move(reachabilityRef))
{
}

XQReachability::~XQReachability()
{
    // The handle is shared and may outlive this object, so it must not stay scheduled on its
    // behalf.
    stopNotifier();
}

std::shared_ptr<XQReachability> XQReachability::initWithReachabilityRef(
    std::shared_ptr<net::Reachability> reachabilityRef, std::string key)
{
    // The private constructor is out of make_shared's reach. Handing the pointer to a shared_ptr
    // also sets up weak_from_this(), which startNotifier() relies on.
    return std::shared_ptr<XQReachability>(new XQReachability(std::move(key), std::move(reachabilityRef)));
}

std::shared_ptr<XQReachability> XQReachability::reachabilityWithHostName(std::string_view hostName)
{
    auto handle = net::Reachability::createWithName(hostName);
    if (!handle)
        return nullptr;
    return initWithReachabilityRef(std::move(handle), std::string(hostName));
}

std::string XQReachability::makeAddressKey(const std::array<uint8_t, 4>& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2])
        + "." + std::to_string(address[3]);
}

std::shared_ptr<XQReachability> XQReachability::reachabilityWithAddress(const std::array<uint8_t, 4>& address)
{
    auto handle = net::Reachability::createWithAddress(address);
    if (!handle)
        return nullptr;
    return initWithReachabilityRef(std::move(handle), makeAddressKey(address));
}

std::shared_ptr<XQReachability> XQReachability::reachabilityForInternetConnection()
{
    auto reachability = reachabilityWithAddress({ 0, 0, 0, 0 });
    if (reachability)
        reachability->m_key = internetConnectionKey;
    return reachability;
}

std::shared_ptr<XQReachability> XQReachability::reachabilityForLocalWiFi()
{
    auto reachability = reachabilityWithAddress({ 169, 254, 0, 0 });
    if (reachability)
        reachability->m_key = localWiFiConnectionKey;
    return reachability;
}

bool XQReachability::startNotifier()
{
    if (!m_reachabilityRef)
        return false;
    // A strong reference would form a cycle: this object owns the handle, the handle its callback,
    // and the callback this object. The lock keeps the object alive while the notification is
    // posted.
    std::weak_ptr<XQReachability> weakSelf = weak_from_this();
    bool registered = m_reachabilityRef->setCallback([weakSelf](uint32_t) {
        if (auto self = weakSelf.lock())
            base::NotificationCenter::defaultCenter().post(changedNotification, self);
    });
    if (!registered)
        return false;
    if (!m_reachabilityRef->scheduleWithMainRunLoop())
        return false;
    m_notifying = true;
    return true;
}

void XQReachability::stopNotifier()
{
    if (!m_reachabilityRef || !m_notifying)
        return;
    m_reachabilityRef->unscheduleFromMainRunLoop();
    m_reachabilityRef->setCallback(nullptr);
    m_notifying = false;
}

XQReachability::Status XQReachability::networkStatusForFlags(
    uint32_t flags, std::string_view key, const std::optional<std::string>& radioAccessTechnology)
{
    using namespace net::ReachabilityFlag;
    if (!(flags & Reachable))
        return NotReachable;
    if (key == localWiFiConnectionKey)
        return (flags & IsDirect) ? ReachableViaWiFi : NotReachable;
    if (!(flags & IsWWAN)) {
        // These three bits do not affect the choice below, so Reachable | IsDirect leaves 0 and
        // gives Wi-Fi. TransientConnection with ConnectionRequired and nothing else is not
        // reachable, while either one alone gives Wi-Fi. A rest with neither of them, such as
        // InterventionRequired alone, is not reachable.
        uint32_t rest = flags & ~(Reachable | IsLocalAddress | IsDirect);
        if (rest == (TransientConnection | ConnectionRequired))
            return NotReachable;
        if (rest & TransientConnection)
            return ReachableViaWiFi;
        if (rest == 0)
            return ReachableViaWiFi;
        if (rest & ConnectionRequired)
            return ReachableViaWiFi;
        return NotReachable;
    }
    // A reported technology decides alone, whatever the connection flags say; one not listed here,
    // such as WCDMA, counts as 3G.
    if (radioAccessTechnology) {
        namespace Radio = net::RadioAccessTechnology;
        const std::string& technology = *radioAccessTechnology;
        if (technology == Radio::NR || technology == Radio::NRNSA)
            return ReachableVia5G;
        if (technology == Radio::LTE)
            return ReachableVia4G;
        if (technology == Radio::Edge || technology == Radio::GPRS)
            return ReachableVia2G;
        return ReachableVia3G;
    }
    // Without a technology the flags give an estimate: no TransientConnection is plain WWAN,
    // TransientConnection alone is 3G, and together with ConnectionRequired it is 2G.
    if (!(flags & TransientConnection))
        return ReachableViaWWAN;
    return (flags & ConnectionRequired) ? ReachableVia2G : ReachableVia3G;
}

uint32_t XQReachability::reachabilityFlags() const
{
    if (!m_reachabilityRef)
        return 0;
    // Unreadable flags become 0, so the flag queries below answer false for them.
    return m_reachabilityRef->flags().value_or(0);
}

XQReachability::Status XQReachability::currentReachabilityStatus() const
{
    if (!m_reachabilityRef)
        return NotReachable;
    auto flags = m_reachabilityRef->flags();
    if (!flags)
        return NotReachable;
    return networkStatusForFlags(*flags, m_key, radioTechnologyOf(*m_reachabilityRef));
}

bool XQReachability::connectionRequired() const
{
    return reachabilityFlags() & net::ReachabilityFlag::ConnectionRequired;
}

bool XQReachability::isConnectionOnDemand() const
{
    using namespace net::ReachabilityFlag;
    uint32_t flags = reachabilityFlags();
    // Needs both halves: ConnectionRequired | ConnectionOnTraffic is true, ConnectionOnDemand by
    // itself is false.
    return (flags & ConnectionRequired) && (flags & (ConnectionOnTraffic | ConnectionOnDemand));
}

bool XQReachability::isInterventionRequired() const
{
    using namespace net::ReachabilityFlag;
    uint32_t flags = reachabilityFlags();
    return (flags & ConnectionRequired) && (flags & InterventionRequired);
}

net::ConnectionType XQReachability::linkType() const
{
    if (!m_reachabilityRef)
        return net::ConnectionType::None;
    return m_reachabilityRef->linkType();
}
