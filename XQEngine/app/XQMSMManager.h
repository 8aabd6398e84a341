#pragma once

#include "XQEngine/network/XQWebSocketProtocol.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {
struct URLRequest;
}
class XQProgress;

// The enterprise policy service: binds the push token, keeps a connection to the enterprise's
// message centre and obeys its commands (wipe the local data, withdraw the right of use, usage
// limits by time, network and location), and checks at launch whether the user may go on.
//
// An application carries it when its packaged settings say "enterprisePolicyService": true
// (XQPrivacy.h) and the build gives the key that signs the commands (XQ_MSM_COMMAND_KEY); both
// reach the service as XQPrivacy::getMSMCommandKey. Without the key the service stays off:
// nothing connects and the launch never waits for it. The message centre is reached only over wss://
// with the server certificate checked, so the identity cookies it receives never travel in
// clear; they go in the request's Cookie header only and are not put into the shared cookie
// storage, where pages' plain requests to that host would carry them. Commands (101 to 199) are
// obeyed only when the message carries "sign": the lower-case hex HMAC-SHA256, under the command
// key, of the compact JSON text (keys in sorted order, no spaces) of {"c": command, "id":
// identifier}, the identifier null when the message has none. Main thread.
class XQMSMManager : public XQWebSocketDelegate, public std::enable_shared_from_this<XQMSMManager> {
public:
    static std::shared_ptr<XQMSMManager> sharedManager();

    struct Placemark {
        std::optional<std::string> administrativeArea;
        std::optional<std::string> locality;
        std::optional<std::string> subLocality;
    };

    bool enableMSM() const { return m_enableMSM; }
    bool enableMSMAuth() const { return m_enableMSMAuth; }
    bool checkAuthStatusFinished() const { return m_checkAuthStatusFinished; }
    const std::string& limitMsg() const { return m_limitMsg; }
    const base::Value& limitInfo() const { return m_limitInfo; }
    const std::optional<Placemark>& currentPlacemark() const { return m_currentPlacemark; }
    std::pair<double, double> currentCoordinate() const { return m_currentCoordinate; }
    const std::string& msgCenterIp() const { return m_msgCenterIp; }
    int64_t msgCenterPort() const { return m_msgCenterPort; }
    const std::shared_ptr<XQWebSocketProtocol>& webSocket() const { return m_webSocket; }

    void checkAuthStatus();
    void bindPush();
    void doConnect();
    // The identity cookies for the message-centre host, as name and value, in order.
    std::vector<std::pair<std::string, std::string>> getCookie() const;
    void checkLimit(const base::Value& limitInfo);
    bool limitTime(const base::Value& part);
    bool limitNetwork(const base::Value& part);
    bool limitGps(const base::Value& area);
    void authStatusChanged(int64_t command);
    void didReceiveMessage(const net::WebSocketMessage& message);
    void showLimitAlert(const std::string& message);
    void showAuthAlert(const std::string& message);
    void showAuthHUD();
    void hideAuthHUD();

    void online();
    void pause();
    void resume();

    // XQWebSocketDelegate.
    void webSocket(XQWebSocketProtocol& webSocket, const net::WebSocketMessage& message) override;
    void webSocketDidOpen(XQWebSocketProtocol& webSocket) override;
    void webSocket(XQWebSocketProtocol& webSocket, const net::URLError& error) override;
    void webSocket(XQWebSocketProtocol& webSocket, int64_t code, const std::optional<std::string>& reason,
        bool wasClean) override;

    // Whether a message's "sign" authenticates its command under the key.
    static bool isAuthenticated(const base::Value& message, const std::string& key);
    static std::string signatureOf(
        const base::Value& command, const base::Value& identifier, const std::string& key);

    // What the build gives the service: the command key (empty: the service stays off), the
    // message centre's address (getUrl with the empty path, type 5: its host and port are used),
    // and the push-binding and user-status addresses (getUrl "BindPush" type 5, "getUserStatus"
    // type 4). Read once, when the manager is made.
    struct Settings {
        std::string commandKey;
        std::string messageCentreUrl;
        std::string bindPushUrl;
        std::string userStatusUrl;
    };
    // The build's settings (XQPrivacy); tests give their own.
    static base::HookPoint<Settings()>& settings();

    // What the service reads of the device; tests replace them. The connection type of the
    // network monitor (2 Wi-Fi, 3 to 5 2G to 4G); whether location is available, the position in
    // the map service's coordinates, and the device's address.
    static base::HookPoint<uint64_t()>& connectionType();
    static base::HookPoint<bool()>& isConnected();
    static base::HookPoint<bool()>& isLocationEnabled();
    static base::HookPoint<std::optional<std::pair<double, double>>()>& currentPosition();
    static base::HookPoint<std::optional<Placemark>()>& currentAddress();
    // The message-centre connection for a request (an XQWebSocketTask).
    static base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const net::URLRequest& request)>&
    makeSocket();
    // Quits the process with the status (the alerts' "退出").
    static base::HookPoint<void(int status)>& exitProcess();

    // Tests: a new manager on the next use.
    static void resetForTesting();

    XQMSMManager();
    ~XQMSMManager() override;

private:
    void activate();
    void addLimitMessage(const base::Value& part);
    void scheduleReconnect();

    bool m_isSocketConnecting = false;
    std::shared_ptr<XQWebSocketProtocol> m_webSocket;
    std::shared_ptr<XQProgress> m_progress;
    bool m_enableMSM = false;
    bool m_enableMSMAuth = false;
    bool m_checkAuthStatusFinished = false;
    std::string m_limitMsg;
    base::Value m_limitInfo;
    std::optional<Placemark> m_currentPlacemark;
    std::string m_msgCenterIp;
    int64_t m_msgCenterPort = 0;
    std::pair<double, double> m_currentCoordinate { 0, 0 };
    Settings m_settings;
    bool m_inBackground = false;
};
