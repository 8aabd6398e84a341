// The network monitor on GIO: the link type from the routing table, and GIO's change reports
// reaching pages as "online" and "offline" through the reachability source.

#include "platform/net/NetworkMonitor.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "platform/base/FileUtils.h"
#include "tests/support/RecordingPage.h"
#include "tests/support/TemporaryDirectory.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

// Tab-separated column names in the layout of the kernel's routing table, put in front of the rows
// that route() builds.
constexpr const char* routeHeader
    = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one table row. An all-zero destination with an all-zero mask is a default route; the
// flags are hexadecimal, with the lowest bit meaning that the route is up. "0003" is therefore
// usable, while "0002" is not.
std::string route(const std::string& iface, const char* destination, const char* flags, int metric,
    const char* mask = "00000000")
{
    return iface + "\t" + destination + "\t0101A8C0\t" + flags + "\t0\t0\t" + std::to_string(metric) + "\t"
        + mask + "\t0\t0\t0\n";
}

} // namespace

TEST(NetworkMonitor, TheDefaultRouteNamesTheLink)
{
    // A small copy of the system's interface tree. The "wireless" directory under wlan0 is what
    // tells a wireless link from a wired one, so the test does not depend on the machine's
    // hardware.
    xqtest::TemporaryDirectory sys;
    base::FileUtils::createDirectory(sys.file("eth0"));
    base::FileUtils::createDirectory(sys.file("wlan0"));
    base::FileUtils::createDirectory(sys.file("wlan0/wireless"));

    struct Case {
        const char* label;
        std::string table;
        std::optional<std::string> iface;
        net::ConnectionType type;
    };
    // In the metric case wlan0 comes first with 600 and eth0 second with 100, so the result cannot
    // come from row order. The last case returns ".." as the interface name, yet its link type
    // stays unknown: joined to the directory, that name would lead out of it.
    const std::vector<Case> cases = {
        { "wired default", route("eth0", "00000000", "0003", 100), "eth0", net::ConnectionType::Ethernet },
        { "wireless default", route("wlan0", "00000000", "0003", 600), "wlan0", net::ConnectionType::Wifi },
        { "lowest metric wins",
            route("wlan0", "00000000", "0003", 600) + route("eth0", "00000000", "0003", 100), "eth0",
            net::ConnectionType::Ethernet },
        { "only a subnet route", route("eth0", "0001A8C0", "0001", 0, "00FFFFFF"), std::nullopt,
            net::ConnectionType::Unknown },
        { "a route that is down", route("eth0", "00000000", "0002", 0), std::nullopt,
            net::ConnectionType::Unknown },
        { "garbage", "not a table\n\tx\n", std::nullopt, net::ConnectionType::Unknown },
        { "empty", "", std::nullopt, net::ConnectionType::Unknown },
        { "a name that climbs", route("..", "00000000", "0003", 0), "..", net::ConnectionType::Unknown },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The empty case stays truly empty, without even the header, to cover a table that could
        // not be read.
        std::string text = testCase.table.empty() ? "" : routeHeader + testCase.table;
        EXPECT_EQ(net::NetworkMonitor::defaultRouteInterface(text), testCase.iface);
        EXPECT_EQ(net::NetworkMonitor::linkType(text, sys.path()), testCase.type);
    }
    EXPECT_EQ(net::connectionTypeName(net::ConnectionType::Wifi), "wifi");
    EXPECT_EQ(net::connectionTypeName(net::ConnectionType::None), "none");
}

TEST(NetworkMonitor, GioChangesReachPagesAsOnlineAndOffline)
{
    // The source starts the shared monitor itself. The first state depends on the machine, so it
    // is only compared between source and monitor and not with a fixed value.
    XQReachabilitySource::startNetworkMonitor();
    ASSERT_TRUE(XQReachabilitySource::isMonitoring());
    auto& monitor = net::NetworkMonitor::shared();
    ASSERT_TRUE(monitor.isStarted());
    EXPECT_EQ(XQReachabilitySource::isReachable(), monitor.currentState().reachable);

    auto page = xqtest::RecordingPage::create();
    page->listener()->addEventListener("online", base::Value::object(), 1);
    page->listener()->addEventListener("offline", base::Value::object(), 2);
    GNetworkMonitor* gio = g_network_monitor_get_default();

    // Emitting the signal by hand runs the connected handlers before the call returns, so the
    // checks need no waiting. The flag in the signal decides reachability; the machine's real
    // connection is not changed.
    g_signal_emit_by_name(gio, "network-changed", FALSE);
    EXPECT_FALSE(XQReachabilitySource::isReachable());
    // Without reachability the type is none, whatever default route the real table still lists.
    EXPECT_EQ(monitor.currentState().type, net::ConnectionType::None);
    ASSERT_EQ(page->answersFor(2).size(), 1u);
    g_signal_emit_by_name(gio, "network-changed", FALSE); // no change: no event
    EXPECT_EQ(page->answersFor(2).size(), 1u);

    g_signal_emit_by_name(gio, "network-changed", TRUE);
    EXPECT_TRUE(XQReachabilitySource::isReachable());
    // The expected type is worked out from the machine's own table, since a test host may be
    // wired, wireless or without a default route. A missing table reads as empty text and gives
    // the unknown type.
    auto table = base::FileUtils::readText("/proc/net/route").value_or("");
    std::string type = net::connectionTypeName(net::NetworkMonitor::linkType(table, "/sys/class/net"));
    ASSERT_EQ(page->answersFor(1).size(), 1u);
    EXPECT_EQ(page->answersFor(1)[0].ret, (base::Value { { "connectionType", type } }));
    // The first pair of parentheses fetches the hook, the second calls it.
    EXPECT_EQ(XQReachabilitySource::connectionTypeDescription()(), type);
}
