/*
 * Tracks the device's connection and announces changes through the notification center. The
 * constructor subscribes to reachability changes, and startNetworkMonitor() creates two watchers:
 * one for the internet connection in general, one for a probe host. The first supplies the stored
 * type and connected flag; the second only answers isNetworkConnected(). On a change the stored
 * state is updated first and the notifications follow.
 */
#include "XQEngine/network/XQNetworkManager.h"

#include "XQEngine/network/XQReachability.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/NetworkMonitor.h"

XQNetworkManager& XQNetworkManager::shareManager()
{
    // A function-local static is created once, under the compiler's lock.
    static XQNetworkManager* manager = new XQNetworkManager;
    return *manager;
}

XQNetworkManager::XQNetworkManager()
{
    // The observer captures a bare pointer, which stays valid for the shared instance because that
    // is never deleted.
    base::NotificationCenter::defaultCenter().addObserver(this, XQReachability::changedNotification,
        [this](const base::Notification& notification) { reachabilityChanged(notification); });
}

void XQNetworkManager::startNetworkMonitor()
{
    // Repeated calls do nothing once the watcher exists. If its creation failed, the member is
    // still null and a later call tries again.
    if (m_internetReach)
        return;
    // The engine's connection-type query answers from here from now on.
    XQAppUtilsDevice::setConnectionTypeProvider([] { return shareManager().connectionTypeDescription(); });
    m_internetReach = XQReachability::reachabilityForInternetConnection();
    m_hostReach = XQReachability::reachabilityWithHostName(probeHostName);
    if (!m_internetReach) {
        m_connectionType = NotConnected;
        m_isConnected = false;
        return;
    }
    m_internetReach->startNotifier();
    if (m_hostReach)
        m_hostReach->startNotifier();
    // Reads the starting state without posting a notification; observers hear of later changes
    // only.
    takeStatusOf(*m_internetReach);
}

bool XQNetworkManager::isNetworkConnected() const
{
    // False until monitoring has started, and also when the host watcher could not be made.
    return m_hostReach && m_hostReach->currentReachabilityStatus() != XQReachability::NotReachable;
}

uint64_t XQNetworkManager::connectionTypeForStatus(int status, bool wiredLink, bool unknownLink)
{
    switch (status) {
    case XQReachability::NotReachable:
        return NotConnected;
    case XQReachability::ReachableViaWiFi:
        // The link flags matter only for this status, and wired wins over unknown: both set gives
        // Ethernet.
        if (wiredLink)
            return Ethernet;
        return unknownLink ? Unknown : WiFi;
    // A cellular link of unspecified generation is counted as 2G, the lowest.
    case XQReachability::ReachableViaWWAN:
    case XQReachability::ReachableVia2G:
        return Cellular2G;
    case XQReachability::ReachableVia3G:
        return Cellular3G;
    case XQReachability::ReachableVia4G:
        return Cellular4G;
    case XQReachability::ReachableVia5G:
        return Cellular5G;
    default:
        return Unknown;
    }
}

std::string XQNetworkManager::descriptionOf(uint64_t connectionType)
{
    switch (connectionType) {
    case Ethernet:
        return "ethernet";
    case WiFi:
        return "wifi";
    case Cellular2G:
        return "2g";
    case Cellular3G:
        return "3g";
    case Cellular4G:
        return "4g";
    case Cellular5G:
        return "5g";
    case NotConnected:
        return "none";
    default:
        return "unknown";
    }
}

void XQNetworkManager::takeStatusOf(const XQReachability& reachability)
{
    auto status = reachability.currentReachabilityStatus();
    auto link = reachability.linkType();
    m_connectionType = connectionTypeForStatus(
        status, link == net::ConnectionType::Ethernet, link == net::ConnectionType::Unknown);
    m_isConnected = status != XQReachability::NotReachable;
}

void XQNetworkManager::reachabilityChanged(const base::Notification& notification)
{
    auto reachability = notification.objectAs<XQReachability>();
    if (!reachability)
        return;
    // Changes of the probe host are left out, so an unreachable host does not mark the device as
    // offline.
    if (m_hostReach && reachability->isEqual(*m_hostReach))
        return;
    takeStatusOf(*reachability);
    uint64_t type = connectionType();
    auto& center = base::NotificationCenter::defaultCenter();
    // Anything but NotConnected, Unknown included, counts as online. A move from Wi-Fi to 4G
    // therefore posts the online notification again, then the type change with the new type as its
    // value.
    center.post(type == NotConnected ? offLineNotification : onLineNotification);
    center.post(typeChangedNotification, nullptr, base::Value(type));
}
