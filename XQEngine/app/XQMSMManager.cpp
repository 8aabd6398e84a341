/*
 * Lets a remote service manage the app over a web socket: signed commands erase local data, block
 * the app or restrict it by time, network and place. The shared instance arms itself on first use:
 * a delayed push binding leads to doConnect, as do network and background notifications. A failed
 * or closed socket schedules another attempt. Text messages pass a signature check before a
 * command runs, and the last limit command is stored so that it can be tested again on return to
 * the foreground. A separate launch check asks a server for the user's status. Connection and
 * launch check stay off while the command key is empty.
 */
#include "XQEngine/app/XQMSMManager.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/network/XQWebSocketTask.h"
#include "XQEngine/network/XQXMLHttpRequest.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// The delays are in seconds: binding waits 1.5 s after activation, a lost socket is retried after
// 30 s, and a received message is handled 0.1 s later.
constexpr double bindDelay = 1.5;
constexpr double reconnectDelay = 30.0;
constexpr double messageDelay = 0.1;
constexpr double earthRadiusKilometres = 6371.0;

// Returned by reference so that sharedManager can fill the slot and resetForTesting can empty it;
// the next sharedManager call then builds and activates a new manager.
std::shared_ptr<XQMSMManager>& sharedInstance()
{
    static std::shared_ptr<XQMSMManager> instance;
    return instance;
}

std::string lowered(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for most negative values,
    // which a plain char can give for bytes of non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Keeps empty parts, so there is one part more than there are commas: "A,,B" gives "A", "" and
// "B", and an empty text gives one empty part. The address rule in limitGps relies on this when it
// asks for exactly three parts.
std::vector<std::string> splitByComma(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        // For the last part `comma` is npos, and the oversized count makes substr run to the end
        // of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Two names match when either contains the other; a missing name matches nothing.
bool namesMatch(const std::optional<std::string>& placemarkName, const std::string& ruleName)
{
    if (!placemarkName || placemarkName->empty() || ruleName.empty())
        return false;
    return placemarkName->find(ruleName) != std::string::npos
        || ruleName.find(*placemarkName) != std::string::npos;
}

// Great-circle distance by the haversine formula. Both pairs are latitude, then longitude, in
// degrees. From (30, 120) to (31, 120) it gives 6371 × π / 180, about 111.2 km.
double distanceKilometres(std::pair<double, double> from, std::pair<double, double> to)
{
    constexpr double degrees = 3.14159265358979323846 / 180.0;
    double latitude1 = from.first * degrees;
    double latitude2 = to.first * degrees;
    double deltaLatitude = latitude2 - latitude1;
    double deltaLongitude = (to.second - from.second) * degrees;
    double a = std::sin(deltaLatitude / 2) * std::sin(deltaLatitude / 2)
        + std::cos(latitude1) * std::cos(latitude2) * std::sin(deltaLongitude / 2)
            * std::sin(deltaLongitude / 2);
    return 2 * earthRadiusKilometres * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Removes the directory with its contents and makes it again, so that later writers find the path.
// Both results are dropped, so a failure goes unreported.
void emptyDirectory(const std::string& path)
{
    (void)base::FileUtils::removeRecursively(path);
    (void)base::FileUtils::createDirectory(path);
}

} // namespace

// Creation -----------------------------------------------------------------------------------------

std::shared_ptr<XQMSMManager> XQMSMManager::sharedManager()
{
    auto& instance = sharedInstance();
    if (!instance) {
        // Two steps are needed: weak_from_this gives an empty pointer inside the constructor, and
        // activate() hands such pointers to its timer and observers.
        instance = std::make_shared<XQMSMManager>();
        instance->activate();
    }
    return instance;
}

XQMSMManager::XQMSMManager() = default;

// Observers and delayed calls are registered under `this`, so they are removed before the address
// can be reused. The socket loses its delegate before it is closed, so that closing reports
// nothing back to an object being destroyed.
XQMSMManager::~XQMSMManager()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
    base::RunLoop::main().cancelDelayedCalls(this);
    if (m_webSocket) {
        m_webSocket->setDelegate({});
        m_webSocket->close();
    }
}

// Drops the shared reference only; the destructor runs once no callback or caller still holds the
// manager.
void XQMSMManager::resetForTesting()
{
    sharedInstance().reset();
}

// Reads the settings once and, if there is a command key, schedules the binding and registers the
// observers. Without a key it returns before either, and m_enableMSM keeps the later entry points
// shut.
void XQMSMManager::activate()
{
    m_settings = settings()();
    if (m_settings.commandKey.empty())
        return;
    m_enableMSM = true;
    m_enableMSMAuth = XQPrivacy::isEnterpriseEnvironment();
    // Callbacks hold the manager weakly and lock it when they run, so a pending timer or observer
    // neither prolongs its life nor calls into a destroyed one.
    std::weak_ptr<XQMSMManager> weakSelf = weak_from_this();
    base::RunLoop::main().performAfter(
        bindDelay,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->bindPush();
        },
        this, base::RunLoopMode::Common);
    auto& centre = base::NotificationCenter::defaultCenter();
    // Takes a pointer to a member function without arguments, so that each notification maps to
    // one method and its content is ignored.
    auto observe = [&](const char* name, void (XQMSMManager::*handler)()) {
        centre.addObserver(this, name, [weakSelf, handler](const base::Notification&) {
            if (auto self = weakSelf.lock())
                ((*self).*handler)();
        });
    };
    observe(XQNetworkManager::onLineNotification, &XQMSMManager::online);
    observe(ui::ApplicationDidEnterBackgroundNotification, &XQMSMManager::pause);
    observe(ui::ApplicationWillEnterForegroundNotification, &XQMSMManager::resume);
}

// What the service reads ----------------------------------------------------------------------------

base::HookPoint<XQMSMManager::Settings()>& XQMSMManager::settings()
{
    // Evaluated when the hook is called. activate() keeps the result in m_settings, so a later
    // change of these values does not reach a manager that is already active.
    static base::HookPoint<Settings()> hook("XQMSMManager.settings", [] {
        return Settings { XQPrivacy::getMSMCommandKey(), XQPrivacy::getUrl("", 5),
            XQPrivacy::getUrl("BindPush", 5), XQPrivacy::getUrl("getUserStatus", 4) };
    });
    return hook;
}

base::HookPoint<uint64_t()>& XQMSMManager::connectionType()
{
    static base::HookPoint<uint64_t()> hook(
        "XQMSMManager.connectionType", [] { return XQNetworkManager::shareManager().connectionType(); });
    return hook;
}

base::HookPoint<bool()>& XQMSMManager::isConnected()
{
    static base::HookPoint<bool()> hook(
        "XQMSMManager.isConnected", [] { return XQNetworkManager::shareManager().isConnected(); });
    return hook;
}

base::HookPoint<bool()>& XQMSMManager::isLocationEnabled()
{
    // With this default, a well-formed area rule counts as not met, since limitGps treats an
    // unavailable location as being outside.
    static base::HookPoint<bool()> hook("XQMSMManager.isLocationEnabled", [] { return false; });
    return hook;
}

base::HookPoint<std::optional<std::pair<double, double>>()>& XQMSMManager::currentPosition()
{
    static base::HookPoint<std::optional<std::pair<double, double>>()> hook(
        "XQMSMManager.currentPosition", [] { return std::optional<std::pair<double, double>>(); });
    return hook;
}

base::HookPoint<std::optional<XQMSMManager::Placemark>()>& XQMSMManager::currentAddress()
{
    static base::HookPoint<std::optional<Placemark>()> hook(
        "XQMSMManager.currentAddress", [] { return std::optional<Placemark>(); });
    return hook;
}

base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const net::URLRequest&)>& XQMSMManager::makeSocket()
{
    static base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const net::URLRequest&)> hook(
        "XQMSMManager.makeSocket",
        [](const net::URLRequest& request) -> std::shared_ptr<XQWebSocketProtocol> {
            return XQWebSocketTask::initWithURLRequest(request);
        });
    return hook;
}

base::HookPoint<void(int)>& XQMSMManager::exitProcess()
{
    // The other hook is looked up at the time of the call, so replacing that one takes effect here
    // too.
    static base::HookPoint<void(int)> hook(
        "XQMSMManager.exitProcess", [](int status) { XQAppDelegateServices::exitProcess()(status); });
    return hook;
}

// Binding and the connection --------------------------------------------------------------------------

void XQMSMManager::bindPush()
{
    if (!m_enableMSM)
        return;
    // A recorded binding skips the request and goes straight to the connection.
    if (!XQAppUtils::globalValueForKey("bindPushSuccess").isNone()) {
        doConnect();
        return;
    }
    std::string token;
    auto deviceToken = XQAppUtils::getDeviceToken();
    if (deviceToken.is_string())
        token = deviceToken.get<std::string>();
    // The substitute token is used when the device token is missing, is not a string or is empty.
    // If it is empty as well, nothing is posted.
    if (token.empty())
        token = XQAppUtils::getFakeDeviceToken();
    if (token.empty())
        return;
    std::weak_ptr<XQMSMManager> weakSelf = weak_from_this();
    XQXMLHttpRequest::postDataWithUrl(m_settings.bindPushUrl,
        base::Value { { "deviceToken", token }, { "systemType", "ios" } },
        [weakSelf](std::optional<base::Value> answer, std::optional<net::URLError>) {
            auto self = weakSelf.lock();
            // Only a status of 1 leads on to the connection; a missing status counts as 0. Other
            // outcomes are not retried here, but a later network or background notification can
            // still call doConnect.
            if (self && answer && answer->is_object() && integerValueForKey(*answer, "status", 0) == 1)
                self->doConnect();
        });
}

// Names the app, user and device to the message centre. It gives nothing until the host is known,
// so doConnect must work out the address before it calls this.
std::vector<std::pair<std::string, std::string>> XQMSMManager::getCookie() const
{
    std::vector<std::pair<std::string, std::string>> cookies;
    if (m_msgCenterIp.empty())
        return cookies;
    auto widgetId = XQAppUtils::getWidgetId();
    auto userToken = XQAppUtils::getUserToken();
    auto uuid = XQAppUtils::getUUID();
    const std::vector<std::pair<std::string, std::string>> all { { "X-Tessaryn-AppId", widgetId },
        { "X-Tessaryn-AppKey", userToken }, { "X-Tessaryn-UUID", uuid }, { "X-Tessaryn-Platform", "1" },
        { "widgetId", widgetId }, { "uuid", uuid }, { "userToken", userToken } };
    // Empty values are left out, so a user without a token sends no token cookie rather than a
    // blank one.
    for (const auto& cookie : all) {
        if (!cookie.second.empty())
            cookies.push_back(cookie);
    }
    return cookies;
}

void XQMSMManager::doConnect()
{
    // Tested on each attempt, because timers and notifications call this without knowing the
    // network state. While offline nothing is scheduled; the online notification brings the next
    // attempt.
    if (!m_enableMSM || !isConnected()())
        return;
    // Parsed once and then kept, so reconnections reuse the same host and port.
    if (m_msgCenterIp.empty()) {
        // Host and port of the configured address: only these are used, on wss://.
        const auto& url = m_settings.messageCentreUrl;
        auto schemeEnd = url.find("://");
        auto start = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
        auto authority = url.substr(start, url.find_first_of("/?#", start) - start);
        auto colon = authority.rfind(':');
        auto closing = authority.rfind(']');
        int64_t port = 443;
        // A colon inside square brackets belongs to an IPv6 address. "[::1]" keeps its colons and
        // port 443, while "[::1]:9000" has its last colon after the bracket and gives 9000.
        if (colon != std::string::npos && (closing == std::string::npos || colon > closing)) {
            port = std::atoll(authority.c_str() + colon + 1);
            authority.erase(colon);
        }
        m_msgCenterIp = authority;
        // atoll gives 0 for text that is not a number, so such a port falls back to 443, as do
        // zero and negative ones.
        m_msgCenterPort = port > 0 ? port : 443;
    }
    if (m_msgCenterIp.empty())
        return;
    // An open socket or a pending attempt is left alone. This makes it harmless for a timer and a
    // notification to ask for a connection at nearly the same time.
    if ((m_webSocket && m_webSocket->readyState() == XQWebSocketProtocol::Open) || m_isSocketConnecting)
        return;
    // The old socket is detached before it is closed; otherwise its close report could clear the
    // connecting flag of the new attempt and schedule one more reconnection.
    if (m_webSocket) {
        m_webSocket->setDelegate({});
        m_webSocket->close();
        m_webSocket.reset();
    }
    // Set before the socket exists and cleared by the open, failure and close callbacks, or just
    // below when no socket could be made. A path that left it set would block later attempts.
    m_isSocketConnecting = true;
    net::URLRequest request("wss://" + m_msgCenterIp + ":" + std::to_string(m_msgCenterPort));
    std::string header;
    for (const auto& [name, value] : getCookie())
        header += (header.empty() ? "" : "; ") + name + "=" + value;
    if (!header.empty())
        request.headers.set("Cookie", header);
    auto task = makeSocket()(request);
    m_webSocket = task;
    if (!task) {
        m_isSocketConnecting = false;
        return;
    }
    // The delegate goes in before open(), so that an early result is not missed. It is weak, so
    // the socket does not own the manager.
    task->setDelegate(weak_from_this());
    task->open();
}

// Fires once per failure or close and does not repeat. doConnect tests its conditions again at
// that time, so a timer that finds the socket open does nothing.
void XQMSMManager::scheduleReconnect()
{
    std::weak_ptr<XQMSMManager> weakSelf = weak_from_this();
    base::RunLoop::main().performAfter(
        reconnectDelay,
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->doConnect();
        },
        this, base::RunLoopMode::Common);
}

void XQMSMManager::webSocketDidOpen(XQWebSocketProtocol&)
{
    base::Log::line("webSocketDidOpen");
    m_isSocketConnecting = false;
}

void XQMSMManager::webSocket(XQWebSocketProtocol&, const net::URLError& error)
{
    base::Log::line("didFailWithError:" + error.description);
    // Cleared before the retry is scheduled, since doConnect refuses to run while the flag is set.
    m_isSocketConnecting = false;
    scheduleReconnect();
}

void XQMSMManager::webSocket(XQWebSocketProtocol&, int64_t, const std::optional<std::string>& reason, bool)
{
    base::Log::line("didCloseWithReason:" + reason.value_or("(null)"));
    m_isSocketConnecting = false;
    scheduleReconnect();
}

void XQMSMManager::webSocket(XQWebSocketProtocol&, const net::WebSocketMessage& message)
{
    if (const auto* text = std::get_if<std::string>(&message))
        base::Log::line("didReceiveMessage:" + *text);
    // The message is copied into the delayed call, because the reference is only known to be good
    // during this callback. The work then runs from the main run loop, outside the socket's own
    // call.
    std::weak_ptr<XQMSMManager> weakSelf = weak_from_this();
    base::RunLoop::main().performAfter(
        messageDelay,
        [weakSelf, message] {
            if (auto self = weakSelf.lock())
                self->didReceiveMessage(message);
        },
        this, base::RunLoopMode::Common);
}

// Messages -------------------------------------------------------------------------------------------

std::string XQMSMManager::signatureOf(
    const base::Value& command, const base::Value& identifier, const std::string& key)
{
    // The signature covers a new serialisation of the command and its identifier, not the bytes
    // received, so the sender must sign exactly the text that toJSON produces for these two
    // fields.
    auto text = base::toJSON(base::Value { { "c", command }, { "id", identifier } });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length))
        return {};
    std::string hex;
    // Two hex digits and the terminating zero. The zero-padded format turns the byte 10 into "0a",
    // so a SHA-256 digest of 32 bytes becomes 64 lower-case digits.
    char pair[3];
    for (unsigned int index = 0; index < length; ++index) {
        std::snprintf(pair, sizeof pair, "%02x", digest[index]);
        hex += pair;
    }
    return hex;
}

// Refuses a message with an empty key, no "sign" or no "c", before a signature is computed. A
// missing "id" is signed as null.
bool XQMSMManager::isAuthenticated(const base::Value& message, const std::string& key)
{
    if (key.empty() || !message.is_object())
        return false;
    auto sign = stringValueForKey(message, "sign");
    const auto* command = objectForKey(message, "c");
    if (!sign || !command)
        return false;
    const auto* identifier = objectForKey(message, "id");
    auto expected = signatureOf(*command, identifier ? *identifier : base::Value(), key);
    // An empty result means that the HMAC failed and must not match. The lengths are compared
    // first because CRYPTO_memcmp reads the given size from both buffers; it takes the same time
    // wherever the difference lies. Upper-case digits in "sign" do not match.
    return !expected.empty() && sign->size() == expected.size()
        && CRYPTO_memcmp(sign->data(), expected.data(), expected.size()) == 0;
}

// Binary messages, invalid JSON and JSON that is not an object are dropped without a reply.
void XQMSMManager::didReceiveMessage(const net::WebSocketMessage& message)
{
    const auto* text = std::get_if<std::string>(&message);
    if (!text)
        return;
    auto parsed = base::parseJSON(*text);
    if (parsed.is_discarded() || !parsed.is_object())
        return;
    if (const auto* command = objectForKey(parsed, "c"); command && command->is_object()) {
        auto number = integerValueForKey(*command, "t", 0);
        // Only numbers in this range are enterprise commands and need a signature; 107 sets limits
        // and the others go to authStatusChanged. A missing "t" reads as 0 and falls outside.
        if (number >= 101 && number <= 199) {
            if (!isAuthenticated(parsed, m_settings.commandKey)) {
                base::Log::line("An enterprise command without a valid signature is refused");
            } else if (number == 107) {
                // Stored before it is tested, so that resume() can apply the same limits later; a
                // new 107 replaces the previous one.
                m_limitInfo = *command;
                checkLimit(*command);
            } else {
                authStatusChanged(number);
            }
        }
    }
    // The reply depends on the identifier, not on the command: a message with an "id" is answered
    // even if it carries no command. It returns the identifier as it was received.
    if (const auto* identifier = objectForKey(parsed, "id"); identifier && m_webSocket)
        m_webSocket->send(base::Value(base::toJSON(base::Value { { "j", "2" }, { "id", *identifier } })));
}

// 101 erases local data without showing anything, 102 and 103 show an alert whose button ends the
// process, and other numbers have no effect.
void XQMSMManager::authStatusChanged(int64_t command)
{
    if (command == 101) {
        emptyDirectory(XQPathResolver::appLibraryCachesPath());
        auto documents = XQPathResolver::appDocumentPath();
        if (auto entries = base::FileUtils::listDirectory(documents)) {
            for (const auto& entry : *entries) {
                auto path = base::FileUtils::joinPath(documents, entry);
                // Entries of the documents directory are removed whole, except "xqfs", which is
                // cleaned one level down so that the directories kept there survive.
                if (entry != "xqfs") {
                    (void)base::FileUtils::removeRecursively(path);
                    continue;
                }
                // The installed widgets stay.
                if (auto inner = base::FileUtils::listDirectory(path)) {
                    for (const auto& name : *inner) {
                        if (name != "wgt" && name != "appStore")
                            (void)base::FileUtils::removeRecursively(base::FileUtils::joinPath(path, name));
                    }
                }
            }
        }
        auto tmp = XQPathResolver::filePathInTmp("");
        // Trailing slashes are cut so that the plain directory path is removed and created; the
        // size test keeps a lone "/" from becoming empty.
        while (tmp.size() > 1 && tmp.ends_with('/'))
            tmp.pop_back();
        emptyDirectory(tmp);
        return;
    }
    if (command == 102 || command == 103)
        showAuthAlert(engineLocalizedString("您已被取消使用权限！"));
}

// Limits --------------------------------------------------------------------------------------------

void XQMSMManager::addLimitMessage(const base::Value& part)
{
    auto message = stringValueForKey(part, "m");
    if (!message || message->empty())
        return;
    // Messages of several broken limits are collected one per line for a single alert.
    m_limitMsg = m_limitMsg.empty() ? *message : m_limitMsg + "\n" + *message;
}

void XQMSMManager::checkLimit(const base::Value& limitInfo)
{
    // Text, address and position belong to one check. Clearing them here keeps old messages out of
    // the alert and makes the location be read again.
    m_limitMsg.clear();
    m_currentPlacemark.reset();
    m_currentCoordinate = { 0, 0 };
    bool limited = false;
    // The limit is evaluated on the left of `||`, here and for the network, so its message is
    // added even when `limited` is already true. The other order would skip it.
    if (const auto* time = objectForKey(limitInfo, "tm"); time && time->is_object())
        limited = limitTime(*time) || limited;
    if (const auto* network = objectForKey(limitInfo, "nt");
        network && network->is_object() && integerValueForKey(*network, "o", 0) == 1)
        limited = limitNetwork(*network) || limited;
    // The network and area parts apply only when their "o" is 1; the time part has no such switch.
    if (const auto* gps = objectForKey(limitInfo, "gps");
        gps && gps->is_object() && integerValueForKey(*gps, "o", 0) == 1) {
        auto areas = arrayValueForKey(*gps, "l", base::Value::array());
        bool tested = false;
        bool inside = false;
        for (const auto& area : areas) {
            if (!area.is_object())
                continue;
            tested = true;
            // One area that does not limit is enough. With two areas, being inside the second
            // lifts the limit although the first failed; being outside both sets it and adds the
            // one message of the whole part.
            if (!limitGps(area)) {
                inside = true;
                break;
            }
        }
        // Without `tested`, a list that is empty or holds no objects would limit everyone.
        if (tested && !inside) {
            limited = true;
            addLimitMessage(*gps);
        }
    }
    if (limited)
        showLimitAlert(m_limitMsg);
}

bool XQMSMManager::limitTime(const base::Value& part)
{
    // Only an explicit 0 limits. The default of -1 keeps a part without "e" from doing so.
    if (integerValueForKey(part, "e", -1) != 0)
        return false;
    addLimitMessage(part);
    return true;
}

// "n" names the allowed networks as text, and the word for the current connection is searched in
// it without regard to case. With "WiFi,4G", a 3G connection looks for "3g", finds nothing and is
// limited.
bool XQMSMManager::limitNetwork(const base::Value& part)
{
    auto allowed = stringValueForKey(part, "n");
    if (!allowed)
        return false;
    std::string word;
    switch (connectionType()()) {
    case XQNetworkManager::WiFi:
        word = "wifi";
        break;
    case XQNetworkManager::Cellular2G:
        word = "2g";
        break;
    case XQNetworkManager::Cellular3G:
        word = "3g";
        break;
    case XQNetworkManager::Cellular4G:
        word = "4g";
        break;
    default:
        break;
    }
    // A connection type without a word in the switch is limited too; the explicit test is needed
    // because an empty word would be found in any text.
    bool limits = word.empty() || lowered(*allowed).find(word) == std::string::npos;
    if (limits)
        addLimitMessage(part);
    return limits;
}

// Returns true when the device is not shown to be inside the area. An incomplete or unknown rule
// returns false and so counts as met, while an unavailable location counts as outside. Type 2 is a
// circle, type 1 an address.
bool XQMSMManager::limitGps(const base::Value& area)
{
    auto type = integerValueForKey(area, "t", 0);
    if (type == 2) {
        double latitude = floatValueForKey(area, "x", 0);
        double longitude = floatValueForKey(area, "y", 0);
        double radius = floatValueForKey(area, "r", 0);
        // Missing fields read as 0, so this rejects circles without a centre or radius.
        if (latitude <= 0 || longitude <= 0 || radius <= 0)
            return false;
        if (!isLocationEnabled()())
            return true;
        // (0, 0) means that no position has been read yet. Once one is found, the remaining areas
        // of the same check reuse it.
        if (m_currentCoordinate == std::pair<double, double> { 0, 0 }) {
            if (auto position = currentPosition()())
                m_currentCoordinate = *position;
        }
        if (m_currentCoordinate == std::pair<double, double> { 0, 0 })
            return true;
        // The radius "r" is in kilometres, as is the distance, and a point exactly on the edge is
        // inside.
        return distanceKilometres(m_currentCoordinate, { latitude, longitude }) > radius;
    }
    if (type == 1) {
        auto text = stringValueForKey(area, "a");
        if (!text || text->empty())
            return false;
        auto parts = splitByComma(*text);
        // The form is province, city, district, where the last two may be empty but their commas
        // must be there: "Zhejiang,Hangzhou," is valid, "Zhejiang,Hangzhou" is not and sets no
        // limit.
        if (parts.size() != 3 || parts[0].empty())
            return false;
        if (!isLocationEnabled()())
            return true;
        if (!m_currentPlacemark)
            m_currentPlacemark = currentAddress()();
        if (!m_currentPlacemark)
            return true;
        const auto& place = *m_currentPlacemark;
        // Province and city stand in for each other when one is missing, so a place that has only
        // one of the two names can still match a rule that gives both.
        auto province = place.administrativeArea ? place.administrativeArea : place.locality;
        auto city = place.locality ? place.locality : place.administrativeArea;
        // An empty part ends the comparison: with no city, the whole province is inside, and a
        // district given after an empty city is not looked at.
        bool inside = namesMatch(province, parts[0])
            && (parts[1].empty()
                || (namesMatch(city, parts[1])
                    && (parts[2].empty() || namesMatch(place.subLocality, parts[2]))));
        return !inside;
    }
    return false;
}

// Alerts and the launch check --------------------------------------------------------------------------

void XQMSMManager::showLimitAlert(const std::string& message)
{
    // The message is captured by value because the block may run after the caller's string is
    // gone. Choosing the only button exits with status 0.
    base::runOnMain([message] {
        XQAppDelegateServices::showAlert()(engineLocalizedString("您的应用已受限"), message,
            { engineLocalizedString("退出") }, [](size_t) { exitProcess()(0); });
    });
}

void XQMSMManager::showAuthAlert(const std::string& message)
{
    base::runOnMain([message] {
        XQAppDelegateServices::showAlert()(
            std::nullopt, message, { engineLocalizedString("退出") }, [](size_t) { exitProcess()(0); });
    });
}

void XQMSMManager::showAuthHUD()
{
    auto window = ui::Application::shared().keyWindow();
    ui::Rect bounds = window ? window->bounds() : ui::Rect {};
    double side = XQProgress::boxSide;
    m_progress = XQProgress::initWithFrame({ bounds.origin.x + (bounds.size.width - side) / 2,
        bounds.origin.y + (bounds.size.height - side) / 2, side, side });
    if (!m_progress)
        return;
    m_progress->setAnimationType(0); // fade
    m_progress->setTitle(engineLocalizedString("正在安全认证..."));
    // Lays the box over the launch window, if there is one; m_progress keeps it so that
    // hideAuthHUD can find it again.
    XQLaunchWindowManager::sharedManager().addCustomLaunchView(m_progress);
    m_progress->show();
}

void XQMSMManager::hideAuthHUD()
{
    if (m_progress)
        m_progress->hide();
    m_progress.reset();
}

// Shows the progress box, posts the access token if there is one, and decides from "authType" and
// "authStatus" whether to open an authentication page or carry on without one.
void XQMSMManager::checkAuthStatus()
{
    if (!m_enableMSM)
        return;
    showAuthHUD();
    base::Value fields = base::Value::object();
    if (auto token = XQAppUtils::getAccessToken())
        fields["accessToken"] = *token;
    std::weak_ptr<XQMSMManager> weakSelf = weak_from_this();
    XQXMLHttpRequest::postDataWithUrl(m_settings.userStatusUrl, fields,
        [weakSelf](std::optional<base::Value> answer, std::optional<net::URLError>) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            const base::Value* result
                = answer && answer->is_object() ? objectForKey(*answer, "result") : nullptr;
            // Nothing but a status of 1 with an object as "result" goes further; a network failure
            // takes the same way as a refusal and ends in the exit alert.
            if (!answer || integerValueForKey(*answer, "status", -1) != 1 || !result
                || !result->is_object()) {
                self->hideAuthHUD();
                self->showAuthAlert(engineLocalizedString("安全认证失败"));
                return;
            }
            // A renewed token is stored before the delegate is called, so that what follows can
            // use it.
            if (auto token = stringValueForKey(*result, "accessToken"))
                XQAppUtils::setAccessToken(*token);
            auto type = integerValueForKey(*result, "authType", -1);
            auto status = integerValueForKey(*result, "authStatus", -1);
            auto delegate = XQAppDelegate::appDelegate();
            // Types 1 and 2 need an "authStatus" of 1; otherwise the page named by the server is
            // opened. Type 0 passes whatever the status is. An unknown or missing type does
            // neither.
            if ((type == 1 || type == 2) && status != 1) {
                auto page = stringValueForKey(*result, "pageurl");
                if (!page)
                    return;
                self->m_checkAuthStatusFinished = true;
                if (delegate)
                    delegate->showAuthView(*page);
            } else if (type == 0 || type == 1 || type == 2) {
                self->m_checkAuthStatusFinished = true;
                if (delegate)
                    delegate->showAuthView(std::nullopt);
            }
        });
}

// Life cycle ----------------------------------------------------------------------------------------

void XQMSMManager::online()
{
    // A notification can arrive while the socket is still open, and then the connection is kept.
    if (!m_webSocket || m_webSocket->readyState() != XQWebSocketProtocol::Open)
        doConnect();
}

void XQMSMManager::pause()
{
    // The keep-alive of a process in the background: this process keeps running, so the
    // reconnection timers of the connection go on as they are.
    m_inBackground = true;
    if (!m_webSocket || m_webSocket->readyState() != XQWebSocketProtocol::Open)
        doConnect();
}

void XQMSMManager::resume()
{
    m_inBackground = false;
    // Network and place may have changed in the background, so the stored limits are tested again.
    // The value is null until a first signed limit command has come in.
    if (!m_limitInfo.is_null())
        checkLimit(m_limitInfo);
}
