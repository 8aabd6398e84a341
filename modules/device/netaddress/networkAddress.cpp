/*
 * Answers page calls about the network through the context each call brings. Address, connectivity
 * and type are worked out anew per call from a fresh reachability object, whereas ping and the
 * speed stream keep their context in a member because their answers come from later events. The
 * module owns its ping sender and replaces it on each ping call, but the speed meter is shared by
 * the process, so the module just observes it. Callbacks that may outlive the module hold it
 * weakly or do not hold it at all.
 */
#include "modules/device/netaddress/networkAddress.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQHttpRequestClient.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/device/netaddress/QRWNetworkSpeed.h"
#include "modules/device/netaddress/XQICMPPing.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/net/Reachability.h"

#include <algorithm>
#include <array>

XQ_REGISTER_CLASS(networkAddress, XQModule)
{
    cls.instanceMethod("jsmethod_get:", &networkAddress::jsmethod_get);
    cls.instanceMethod("jsmethod_ping:", &networkAddress::jsmethod_ping);
    cls.instanceMethod("jsmethod_isNetConnected:", &networkAddress::jsmethod_isNetConnected);
    cls.instanceMethod("jsmethod_getNetworkType:", &networkAddress::jsmethod_getNetworkType);
    cls.instanceMethod("jsmethod_netWorkSpeedListener:", &networkAddress::jsmethod_netWorkSpeedListener);
    cls.instanceMethod(
        "jsmethod_stopNetWorkSpeedListener:", &networkAddress::jsmethod_stopNetWorkSpeedListener);
}

namespace {

// The reachability of the default route (the IPv4 any-address), made anew for every question.
std::shared_ptr<net::Reachability> defaultRoute()
{
    return net::Reachability::createWithAddress({ 0, 0, 0, 0 });
}

constexpr const char* radioPrefix = "CTRadioAccessTechnology";

} // namespace

// Observers are registered under this pointer as their key, so they are removed here as well for a
// module that was not disposed.
networkAddress::~networkAddress()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void networkAddress::dispose()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
    // Clearing the flag along with the observers keeps the two in step: it is true only while the
    // pair is registered. The meter is left running, as other modules may be listening to it.
    m_observingSpeed = false;
    m_netWorkSpeedContext.reset();
    setPing(nullptr);
    m_pingContext.reset();
}

// Address ----------------------------------------------------------------------------------------------

void networkAddress::jsmethod_get(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Flags that cannot be read count as 0, thus as unreachable, and lead to the local address.
    // The & binds tighter than &&, so the bit test is one operand of the chain.
    auto route = defaultRoute();
    bool cellular = route && route->flags().value_or(0) & net::ReachabilityFlag::Reachable
        && route->linkType() == net::ConnectionType::Cellular;
    if (!cellular) {
        context->callbackWithRet(base::Value { { "address", getWIFIIPAddress() } }, std::nullopt, true);
        return;
    }
    // The capture keeps the context alive until the lookup answers.
    get4GIPAddress([context](std::string address) {
        context->callbackWithRet(base::Value { { "address", std::move(address) } }, std::nullopt, true);
    });
}

std::string networkAddress::addressFromLookupReply(const std::string& reply)
{
    static constexpr std::string_view prefix = "var returnCitySN = ";
    // The prefix is 19 characters long, and the size test demands at least one more, so the string
    // is not empty when its last character is removed below.
    if (reply.rfind(prefix, 0) != 0 || reply.size() <= prefix.size())
        return {};
    std::string json = reply.substr(prefix.size());
    // Exactly one character goes, so the semicolon has to be the very last one in the reply;
    // anything after it would leave the semicolon in the JSON text.
    json.pop_back(); // the closing semicolon
    base::Value parsed = base::parseJSON(json);
    if (!parsed.is_object())
        return {};
    auto found = parsed.find("cip");
    if (found == parsed.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

void networkAddress::get4GIPAddress(std::function<void(std::string address)> completion) const
{
    const base::Value configured = base::Bundle::main().infoValue(lookupURLInfoKey);
    // A missing or non-string setting becomes "", which fails the scheme test below and so takes
    // the same path as an unusable URL.
    std::string url = configured.is_string() ? configured.get<std::string>() : std::string();
    bool usable = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // The handler captures the completion and not the module, and the parser it calls is static,
    // so the module may be gone when the reply comes.
    auto task = usable ? XQHttpRequestClient::get(url,
                    [completion](std::optional<std::vector<uint8_t>> data, std::optional<net::URLError>) {
                        completion(data ? addressFromLookupReply(std::string(data->begin(), data->end()))
                                        : std::string());
                    })
                       : nullptr;
    if (!task) {
        // Nothing configured (or no URL): "" on a later turn, as a lookup would answer.
        base::post([completion] { completion(std::string()); });
    }
}

std::string networkAddress::localAddressOf(
    const std::vector<device::InterfaceAddress>& entries, const std::vector<std::string>& names)
{
    std::string address;
    for (const auto& entry : entries) {
        if (entry.family != device::InterfaceAddress::Family::IPv4)
            continue;
        // A later match overwrites an earlier one, so the order of the interface list decides, not
        // the order of the names. With "lo" listed before "eth0" and both names wanted, the answer
        // is the address of "eth0"; if that has no IPv4 entry, the loopback address remains.
        if (std::find(names.begin(), names.end(), entry.name) != names.end())
            address = entry.address;
    }
    return address;
}

std::string networkAddress::getWIFIIPAddress() const
{
    auto& interfaces = device::NetworkInterfaces::shared();
    auto entries = interfaces.addresses();
    if (!entries)
        return {};
    std::vector<std::string> names { "en0", "lo0" };
    if (!interfaces.isSimulated()) {
        // Linux's names for the same two: the loopback and the interface of the default route.
        names.push_back("lo");
        // Without a readable route table or a default route, the loopback and the two fixed names
        // are all that can match.
        if (auto routes = base::FileUtils::readText("/proc/net/route")) {
            if (auto name = net::NetworkMonitor::defaultRouteInterface(*routes))
                names.push_back(*name);
        }
    }
    return localAddressOf(*entries, names);
}

// Ping ---------------------------------------------------------------------------------------------------

void networkAddress::setPing(std::shared_ptr<XQICMPPing> ping)
{
    // The old sender is stopped before it is replaced, since an event from it would otherwise be
    // answered on the context of the newer ping.
    if (m_ping)
        m_ping->stop();
    m_ping = std::move(ping);
}

void networkAddress::answerPing(std::optional<base::Value> ret, std::optional<base::Value> err, bool final)
{
    if (m_pingContext)
        m_pingContext->callbackWithRet(std::move(ret), std::move(err), final);
    // Stopping after the first answer drops events still queued, so one sender gives at most one
    // answer. The sender stays in m_ping until the next ping or dispose.
    if (m_ping)
        m_ping->stop();
}

void networkAddress::jsmethod_ping(const std::shared_ptr<XQModuleMethodContext>& context)
{
    m_pingContext = context;
    // A missing target becomes an empty host name, which the sender reports through didFail.
    auto ping = XQICMPPing::create(stringValueForKey(context->param(), "target", std::string()));
    // The module owns the sender and the sender owns these handlers, so a strong capture would
    // form a cycle and neither would be freed.
    std::weak_ptr<networkAddress> weak = std::static_pointer_cast<networkAddress>(shared_from_this());
    auto errorOf = [](const XQICMPPing::Error& error) {
        return base::Value { { "code", error.code }, { "msg", error.description } };
    };
    ping->setDelegate({
        .didStart =
            [weak] {
                if (auto self = weak.lock(); self && self->m_ping)
                    self->m_ping->sendPing();
            },
        .didSendPacket =
            [weak] {
                if (auto self = weak.lock())
                    self->answerPing(base::Value { { "status", true } }, std::nullopt, true);
            },
        .didFailToSendPacket =
            [weak, errorOf](const XQICMPPing::Error& error) {
                if (auto self = weak.lock())
                    self->answerPing(base::Value { { "status", false } }, errorOf(error), true);
            },
        .didFail =
            [weak, errorOf](const XQICMPPing::Error& error) {
                if (auto self = weak.lock())
                    self->answerPing(base::Value { { "status", false } }, errorOf(error), false);
            },
    });
    // The sender is stored before it starts because the didStart handler sends through m_ping.
    setPing(ping);
    ping->start();
}

// Connectivity and type -----------------------------------------------------------------------------------

bool networkAddress::whetherConnectedNetwork() const
{
    auto route = defaultRoute();
    auto flags = route ? route->flags() : std::nullopt;
    if (!flags)
        return false;
    // A route that would first need a connection to be set up does not count as connected.
    // getNetworkType tests the Reachable bit alone, so it can name a type where this returns
    // false.
    return (*flags & net::ReachabilityFlag::Reachable)
        && !(*flags & net::ReachabilityFlag::ConnectionRequired);
}

void networkAddress::jsmethod_isNetConnected(const std::shared_ptr<XQModuleMethodContext>& context)
{
    context->callbackWithRet(base::Value { { "status", whetherConnectedNetwork() } }, std::nullopt, true);
}

// Strips the long prefix if present and then looks for an exact match:
// "CTRadioAccessTechnologyCDMAEVDORevA" becomes "CDMAEVDORevA" and gives Cellular3G, which is 3.
// An empty name matches nothing and gives None.
int networkAddress::typeForRadioAccessTechnology(const std::string& technology)
{
    std::string_view name = technology;
    if (name.rfind(radioPrefix, 0) == 0)
        name.remove_prefix(std::string_view(radioPrefix).size());
    namespace Radio = net::RadioAccessTechnology;
    static const std::array<std::pair<std::string_view, int>, 10> table { {
        { Radio::GPRS, Cellular2G },
        { Radio::Edge, Cellular2G },
        { Radio::WCDMA, Cellular3G },
        { Radio::HSDPA, Cellular3G },
        { Radio::HSUPA, Cellular3G },
        { Radio::CDMA1x, Cellular2G },
        { Radio::CDMAEVDORev0, Cellular3G },
        { "CDMAEVDORevA", Cellular3G },
        { "CDMAEVDORevB", Cellular3G },
        { Radio::LTE, Cellular4G },
    } };
    for (const auto& [literal, type] : table) {
        if (name == literal)
            return type;
    }
    return None;
}

int networkAddress::getNetworkType() const
{
    auto route = defaultRoute();
    if (!route || !(route->flags().value_or(0) & net::ReachabilityFlag::Reachable))
        return None;
    // Every reachable link that is not cellular is reported as WiFi, whatever its kind. None
    // covers both an unreachable network and a cellular technology outside the table.
    if (route->linkType() != net::ConnectionType::Cellular)
        return WiFi;
    return typeForRadioAccessTechnology(route->radioAccessTechnology());
}

void networkAddress::jsmethod_getNetworkType(const std::shared_ptr<XQModuleMethodContext>& context)
{
    context->callbackWithRet(base::Value { { "type", getNetworkType() } }, std::nullopt, true);
}

// Speed ---------------------------------------------------------------------------------------------------

void networkAddress::jsmethod_netWorkSpeedListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The latest call takes over the stream: a former context gets no further answers.
    m_netWorkSpeedContext = context;
    QRWNetworkSpeed::shareNetworkSpeed().startMonitoringNetworkSpeed();
    // One registration per module however often the page calls: a second pair would answer
    // every tick twice.
    if (m_observingSpeed)
        return;
    m_observingSpeed = true;
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<networkAddress> weak = std::static_pointer_cast<networkAddress>(shared_from_this());
    // Both notifications share this handler, so a tick that posts both speeds answers the page
    // twice.
    auto handler = [weak](const base::Notification&) {
        if (auto self = weak.lock())
            self->log();
    };
    center.addObserver(this, QRWNetworkSpeed::receivedSpeedNotification, handler);
    center.addObserver(this, QRWNetworkSpeed::sendSpeedNotification, handler);
}

void networkAddress::jsmethod_stopNetWorkSpeedListener(const std::shared_ptr<XQModuleMethodContext>&)
{
    // Dropping the context is enough to silence the stream, since log() returns early without one.
    // The observers and the meter stay, and a later listener call only has to set a context again.
    m_netWorkSpeedContext.reset();
}

void networkAddress::log()
{
    if (!m_netWorkSpeedContext)
        return;
    const auto& meter = QRWNetworkSpeed::shareNetworkSpeed();
    // The meter posts the received speed before it updates the sent one, so the first of a tick's
    // two answers still carries the previous sent text, or "0" when there is none yet. The last
    // argument is false because more answers follow.
    m_netWorkSpeedContext->callbackWithRet(
        base::Value { { "received", meter.receivedNetworkSpeed().value_or("0") },
            { "send", meter.sendNetworkSpeed().value_or("0") } },
        std::nullopt, false);
}
