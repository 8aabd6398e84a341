#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQICMPPing;
class XQModuleMethodContext;
namespace device {
struct InterfaceAddress;
}
namespace net {
enum class ConnectionType;
}

// The network address module: the device's address (the public one on a cellular link, the
// Wi-Fi or loopback one otherwise), a ping of a host, whether the network is reachable, the kind
// of connection and, as a stream, the speeds of the process's one meter (QRWNetworkSpeed).
//
// The public address comes from a lookup service whose address the application configures in its
// Info.json under "XQPublicAddressLookupURL" (http or https; there is no built-in service). The
// lookup runs on the network layer, never on the main thread, and the answer is "" when nothing
// is configured or the reply is not the service's form.
class networkAddress : public XQModule {
public:
    static constexpr const char* lookupURLInfoKey = "XQPublicAddressLookupURL";

    // Connection types (getNetworkType).
    enum Type { None = 0, WiFi = 1, Cellular2G = 2, Cellular3G = 3, Cellular4G = 4 };

    ~networkAddress() override;
    void dispose() override;

    void jsmethod_get(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_ping(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_isNetConnected(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getNetworkType(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_netWorkSpeedListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_stopNetWorkSpeedListener(const std::shared_ptr<XQModuleMethodContext>& context);

    bool whetherConnectedNetwork() const;
    int getNetworkType() const;
    // The public address, answered later on the main thread ("" on any failure).
    void get4GIPAddress(std::function<void(std::string address)> completion) const;
    std::string getWIFIIPAddress() const;
    // The speed notifications' handler: answers the listener's context.
    void log();

    // The connection type of a cellular radio technology ("CTRadioAccessTechnologyLTE", or the
    // platform's short "LTE"); 0 for one outside the table and for none.
    static int typeForRadioAccessTechnology(const std::string& technology);
    // The address in the service's reply text, "" when the reply is not of its form.
    static std::string addressFromLookupReply(const std::string& reply);
    // The local address of an interface list: the last IPv4 address of an interface named "en0"
    // or "lo0", or, on Linux's own list, "lo" or the interface of the default route.
    static std::string localAddressOf(
        const std::vector<device::InterfaceAddress>& entries, const std::vector<std::string>& names);

    const std::shared_ptr<XQICMPPing>& ping() const { return m_ping; }
    bool isObservingSpeed() const { return m_observingSpeed; }

private:
    void setPing(std::shared_ptr<XQICMPPing> ping);
    void answerPing(std::optional<base::Value> ret, std::optional<base::Value> err, bool final);

    std::shared_ptr<XQModuleMethodContext> m_pingContext;
    std::shared_ptr<XQModuleMethodContext> m_netWorkSpeedContext;
    std::shared_ptr<XQICMPPing> m_ping;
    bool m_observingSpeed = false;
};
