// Reachability statuses from flags and the radio's technology, the connection types they give,
// and the monitor's notifications as the machine's network changes (through the network
// monitor's settable state, the path GIO's reports take).

#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/network/XQReachability.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "platform/base/NotificationCenter.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/net/Reachability.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using namespace net::ReachabilityFlag;
namespace Radio = net::RadioAccessTechnology;

// Shorthand for the table rows. An empty radio text stands for a cellular link whose technology is
// not known.
net::NetworkMonitor::State state(bool reachable, net::ConnectionType type, std::string radio = {})
{
    return { reachable, type, std::move(radio) };
}

// Every notification of the monitor, in order: "online", "offline" or "type <n>".
class MonitorRecorder {
public:
    // All three observers are registered under this object's address, which lets the destructor
    // remove them with one call. That removal is required, because the handlers write to events
    // through the captured pointer and the notification center outlives the recorder.
    MonitorRecorder()
    {
        auto& center = base::NotificationCenter::defaultCenter();
        center.addObserver(this, XQNetworkManager::onLineNotification,
            [this](const base::Notification&) { events.push_back("online"); });
        center.addObserver(this, XQNetworkManager::offLineNotification,
            [this](const base::Notification&) { events.push_back("offline"); });
        // The new type travels as a uint64_t in the notification's user info and is recorded as a
        // number, so Wi-Fi appears as "type 2".
        center.addObserver(
            this, XQNetworkManager::typeChangedNotification, [this](const base::Notification& note) {
                events.push_back("type " + std::to_string(note.userInfo().get<uint64_t>()));
            });
    }
    ~MonitorRecorder() { base::NotificationCenter::defaultCenter().removeObservers(this); }
    // Hands out the events so far and empties the list, so each check sees only what happened
    // since the previous one.
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

// Puts GIO's own report back after a test changed the machine's state.
class NetworkStateScope {
public:
    // Tests declare this before their recorder. Locals are destroyed in reverse order, so the
    // recorder is already gone when the real state is reported and does not see that change.
    // Without a GIO monitor the network is reported as unavailable.
    ~NetworkStateScope()
    {
        GNetworkMonitor* gio = g_network_monitor_get_default();
        net::NetworkMonitor::shared().networkChanged(gio && g_network_monitor_get_network_available(gio));
    }
};

} // namespace

// Checks the pure mapping from flags, target key and optional radio technology to a status number,
// without touching the machine's state.
TEST(XQReachability, StatusFollowsTheFlagsAndTheRadio)
{
    const std::string internet = XQReachability::internetConnectionKey;
    const std::string localWiFi = XQReachability::localWiFiConnectionKey;
    struct Case {
        const char* label;
        uint32_t flags;
        std::string key;
        std::optional<std::string> radio;
        int status;
    };
    // Off cellular, the internet target gives 2 or 0: transient alone still gives 2, transient
    // with required gives 0, and on-traffic counts only together with required. The local Wi-Fi
    // target also needs the direct flag. On cellular a known technology decides, and an unlisted
    // name such as "CDMA1x" gives 4. With no technology the flags decide: neither transient nor
    // required gives 1, both give 3, transient alone gives 4.
    const std::vector<Case> cases = {
        { "not reachable", ConnectionRequired, internet, std::nullopt, 0 },
        { "plain reachable", Reachable, internet, std::nullopt, 2 },
        { "reachable, local address and direct", Reachable | IsLocalAddress | IsDirect, internet,
            std::nullopt, 2 },
        { "transient plus required only", Reachable | TransientConnection | ConnectionRequired, internet,
            std::nullopt, 0 },
        { "transient", Reachable | TransientConnection, internet, std::nullopt, 2 },
        { "connection required", Reachable | ConnectionRequired | ConnectionOnTraffic, internet, std::nullopt,
            2 },
        { "on traffic without required", Reachable | ConnectionOnTraffic, internet, std::nullopt, 0 },
        { "local Wi-Fi, direct", Reachable | IsDirect, localWiFi, std::nullopt, 2 },
        { "local Wi-Fi, not direct", Reachable, localWiFi, std::nullopt, 0 },
        { "cellular LTE", Reachable | IsWWAN, internet, Radio::LTE, 5 },
        { "cellular NR", Reachable | IsWWAN, internet, Radio::NR, 6 },
        { "cellular NR non-standalone", Reachable | IsWWAN, internet, Radio::NRNSA, 6 },
        { "cellular Edge", Reachable | IsWWAN, internet, Radio::Edge, 3 },
        { "cellular GPRS", Reachable | IsWWAN, internet, Radio::GPRS, 3 },
        { "cellular WCDMA", Reachable | IsWWAN, internet, Radio::WCDMA, 4 },
        { "cellular, another technology", Reachable | IsWWAN, internet, "CDMA1x", 4 },
        { "cellular, no technology, no transient", Reachable | IsWWAN, internet, std::nullopt, 1 },
        { "cellular, no technology, transient and required",
            Reachable | IsWWAN | TransientConnection | ConnectionRequired, internet, std::nullopt, 3 },
        { "cellular, no technology, transient", Reachable | IsWWAN | TransientConnection, internet,
            std::nullopt, 4 },
    };
    for (const auto& testCase : cases) {
        // Names the table row in a failure message, since every row fails on the same line.
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(XQReachability::networkStatusForFlags(testCase.flags, testCase.key, testCase.radio),
            testCase.status);
    }
}

TEST(XQReachability, TargetsAreKeyedAndReadTheMachinesState)
{
    NetworkStateScope restore;
    auto internet = XQReachability::reachabilityForInternetConnection();
    auto wifi = XQReachability::reachabilityForLocalWiFi();
    auto host = XQReachability::reachabilityWithHostName("example.org");
    auto address = XQReachability::reachabilityWithAddress({ 10, 1, 2, 3 });
    ASSERT_TRUE(internet && wifi && host && address);
    EXPECT_EQ(internet->key(), "InternetConnection");
    EXPECT_EQ(wifi->key(), "LocalWiFiConnection");
    EXPECT_EQ(host->key(), "example.org");
    EXPECT_EQ(address->key(), "10.1.2.3");
    // An empty host name yields no object at all, so callers have to check the pointer.
    EXPECT_EQ(XQReachability::reachabilityWithHostName(""), nullptr);
    // Two separately made objects for one host are equal, so equality does not depend on identity.
    EXPECT_TRUE(host->isEqual(*XQReachability::reachabilityWithHostName("example.org")));
    EXPECT_FALSE(host->isEqual(*internet));

    auto& monitor = net::NetworkMonitor::shared();
    // The targets were made before this change and are not made again: they read the shared
    // monitor's state at the time of each question.
    monitor.setState(state(true, net::ConnectionType::Wifi));
    EXPECT_EQ(internet->currentReachabilityStatus(), XQReachability::ReachableViaWiFi);
    EXPECT_TRUE(wifi->isReachableViaWiFi());
    monitor.setState(state(true, net::ConnectionType::Ethernet));
    EXPECT_FALSE(wifi->isReachable()); // the local Wi-Fi network is not there on a wire
    EXPECT_TRUE(internet->isReachable());
    monitor.setState(state(true, net::ConnectionType::Cellular));
    // Cellular without a technology still counts as reachable over WWAN. The flags say only that
    // much; the technology is not part of them.
    EXPECT_TRUE(internet->isReachableViaWWAN());
    EXPECT_EQ(internet->reachabilityFlags(), Reachable | IsWWAN);
    monitor.setState(state(true, net::ConnectionType::Cellular, Radio::LTE));
    // The link is cellular as before, and only the added technology turns the answer into 4G.
    EXPECT_EQ(host->currentReachabilityStatus(), XQReachability::ReachableVia4G);
    monitor.setState(state(false, net::ConnectionType::None));
    EXPECT_EQ(internet->reachabilityFlags(), 0u);
    EXPECT_FALSE(host->isReachable());
    // A reachability without handle answers 0 to everything.
    auto empty = XQReachability::initWithReachabilityRef(nullptr, "none");
    // The object exists even without a handle, so it can be asked without a null check; only
    // starting its notifier reports failure.
    EXPECT_EQ(empty->currentReachabilityStatus(), XQReachability::NotReachable);
    EXPECT_EQ(empty->reachabilityFlags(), 0u);
    EXPECT_FALSE(empty->startNotifier());
}

TEST(XQNetworkManager, StatusesMapToConnectionTypes)
{
    struct Case {
        int status;
        bool wired;
        bool unknownLink;
        uint64_t type;
        const char* text;
    };
    // Status and type are different numberings: status 0 becomes type 7, and statuses 1 and 3 both
    // become type 3. The two flags are tried with status 2, where a wired link turns type 2 into 1
    // and an unknown link turns it into 0. A status outside the range, here 9, gives 0.
    const std::vector<Case> cases = {
        { 0, false, false, 7, "none" },
        { 1, false, false, 3, "2g" },
        { 2, false, false, 2, "wifi" },
        { 2, true, false, 1, "ethernet" },
        { 2, false, true, 0, "unknown" },
        { 3, false, false, 3, "2g" },
        { 4, false, false, 4, "3g" },
        { 5, false, false, 5, "4g" },
        { 6, false, false, 6, "5g" },
        { 9, false, false, 0, "unknown" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        uint64_t type = XQNetworkManager::connectionTypeForStatus(
            testCase.status, testCase.wired, testCase.unknownLink);
        EXPECT_EQ(type, testCase.type);
        EXPECT_EQ(XQNetworkManager::descriptionOf(type), testCase.text);
    }
}

TEST(XQNetworkManager, EveryChangePostsOnlineOrOfflineThenTheType)
{
    NetworkStateScope restore;
    // The manager is shared by the whole process, so this test works on the same object as the
    // others.
    auto& manager = XQNetworkManager::shareManager();
    // Created before the monitor starts, so that a notification posted by the start itself would
    // be caught.
    MonitorRecorder recorder;
    manager.startNetworkMonitor();
    EXPECT_TRUE(recorder.take().empty()) << "the first value is taken without a notification";
    auto internet = manager.internetReach();
    auto host = manager.hostReach();
    ASSERT_TRUE(internet && host);
    EXPECT_EQ(host->key(), XQNetworkManager::probeHostName);
    manager.startNetworkMonitor();
    EXPECT_EQ(manager.internetReach(), internet) << "a second start makes no second pair";
    EXPECT_EQ(manager.hostReach(), host);

    auto& monitor = net::NetworkMonitor::shared();
    // One change of the machine's state with everything it must lead to: the exact events in
    // order, the description and the connected flag.
    struct Step {
        const char* label;
        net::NetworkMonitor::State state;
        std::vector<std::string> events;
        const char* description;
        bool connected;
    };
    // The steps build on each other, since each one changes the state left by the one before.
    // Cellular without a technology shows the full path: its flags give status 1, status 1 maps to
    // type 3, and type 3 reads "2g". The wired link comes last because the checks after the loop
    // rely on its type 1.
    const std::vector<Step> steps = {
        { "Wi-Fi", state(true, net::ConnectionType::Wifi), { "online", "type 2" }, "wifi", true },
        { "cellular 3G", state(true, net::ConnectionType::Cellular, Radio::WCDMA), { "online", "type 4" },
            "3g", true },
        { "another 3G technology: the type stays, both are posted again",
            state(true, net::ConnectionType::Cellular, Radio::HSDPA), { "online", "type 4" }, "3g", true },
        { "LTE", state(true, net::ConnectionType::Cellular, Radio::LTE), { "online", "type 5" }, "4g", true },
        { "cellular without technology", state(true, net::ConnectionType::Cellular), { "online", "type 3" },
            "2g", true },
        { "the network lost", state(false, net::ConnectionType::None), { "offline", "type 7" }, "none",
            false },
        { "a wired link", state(true, net::ConnectionType::Ethernet), { "online", "type 1" }, "ethernet",
            true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        monitor.setState(step.state);
        // The events are read right after setState without waiting, so they must be posted before
        // it returns. Comparing the whole list also rules out extra events and a swapped order.
        EXPECT_EQ(recorder.take(), step.events);
        EXPECT_EQ(manager.connectionTypeDescription(), step.description);
        // The device utility has to give the same text as the manager.
        EXPECT_EQ(XQAppUtilsDevice::getConnectedType(), step.description);
        EXPECT_EQ(manager.isConnected(), step.connected);
    }

    // Reports of the probed host count for isNetworkConnected only, not for the type.
    base::NotificationCenter::defaultCenter().post(XQReachability::changedNotification, host);
    // The report was posted by hand with the host as its object, and it must not lead to either
    // kind of event.
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(manager.isNetworkConnected());
    // Another target's report counts like the internet's.
    auto other = XQReachability::reachabilityWithAddress({ 10, 0, 0, 1 });
    base::NotificationCenter::defaultCenter().post(XQReachability::changedNotification, other);
    // Nothing changed on the machine, yet the report makes the monitor evaluate again and post
    // both events. The type is 1 because the wired link of the last step is still in place.
    EXPECT_EQ(recorder.take(), (std::vector<std::string> { "online", "type 1" }));
    // A notification whose object is no reachability counts for nothing.
    base::NotificationCenter::defaultCenter().post(XQReachability::changedNotification, &manager);
    // The object posted here is the manager itself, so the handler must recognize a foreign object
    // before using it as a reachability.
    EXPECT_TRUE(recorder.take().empty());
}

TEST(XQNetworkManager, ThePageEventSourceIsAFrontOfTheMonitor)
{
    NetworkStateScope restore;
    MonitorRecorder recorder;
    // The text is turned into a machine state and comes back through the manager's usual
    // notifications, with "5g" arriving as type 6.
    XQReachabilitySource::setReachable(true, "5g");
    EXPECT_TRUE(XQReachabilitySource::isMonitoring());
    EXPECT_TRUE(XQReachabilitySource::isReachable());
    // The accessor returns a callable, so the second pair of parentheses is what asks for the
    // current text.
    EXPECT_EQ(XQReachabilitySource::connectionTypeDescription()(), "5g");
    EXPECT_EQ(recorder.take(), (std::vector<std::string> { "online", "type 6" }));
    // No type is passed when the network is lost; the description becomes "none" and the type 7.
    XQReachabilitySource::setReachable(false);
    EXPECT_FALSE(XQReachabilitySource::isReachable());
    EXPECT_EQ(XQReachabilitySource::connectionTypeDescription()(), "none");
    EXPECT_EQ(recorder.take(), (std::vector<std::string> { "offline", "type 7" }));
    XQReachabilitySource::setReachable(true, "wifi");
    // Set through the source and read from the manager: both have to look at one state, not at two
    // copies.
    EXPECT_EQ(XQNetworkManager::shareManager().connectionType(), XQNetworkManager::WiFi);
}
