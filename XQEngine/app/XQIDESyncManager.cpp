/*
 * Keeps one WebSocket link between the app and the development tool: it connects, watches the link
 * with heartbeats, forwards log entries and dispatches the commands that arrive. doConnect()
 * starts an attempt, and the socket's reports lead to didConnectSuccess() or didConnectFail().
 * Those reports are first checked against m_webSocket and m_droppedLinks, so that a replaced link
 * cannot disturb the current one. Timers, delayed calls and observers hold the manager weakly. The
 * floating box shows the link state and leads to the address input.
 */
#include "XQEngine/app/XQIDESyncManager.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/elements/XQProgress.h"
#include "XQEngine/elements/XQToast.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/network/XQWebSocketTask.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPreference.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/net/URLSession.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <utility>

// The selector texts must stay the same as those observe() passes to the event centre, which names
// the listener methods by text.
XQ_REGISTER_CLASS(XQIDESyncManager, XQObject)
{
    cls.instanceMethod("onConnectStudio:",
        [](XQIDESyncManager& self, std::shared_ptr<KIVEvent> event) { self.onConnectStudio(event); });
    cls.instanceMethod("onPrepareConnectStudio:",
        [](XQIDESyncManager& self, std::shared_ptr<KIVEvent> event) { self.onPrepareConnectStudio(event); });
}

const ui::Color XQIDESyncManager::grayColor(232 / 255.0, 232 / 255.0, 232 / 255.0, 0.96);
const ui::Color XQIDESyncManager::greenColor(116 / 255.0, 210 / 255.0, 154 / 255.0, 0.96);
const ui::Color XQIDESyncManager::borderColor(0.75, 0.75, 0.75, 1);

namespace {

constexpr const char* receivedLogNotification = "kEventsReceivedLogNotification";
// Names the delayed heartbeat calls, so that they can be cancelled without touching the other
// delayed calls of the manager.
constexpr const char* heartbeatKey = "heartbeat";
constexpr const char* heartbeatText = "{\"command\":4}";
constexpr const char* checkAnswerText = "{\"command\":5}";

std::shared_ptr<XQIDESyncManager>& sharedSlot()
{
    static std::shared_ptr<XQIDESyncManager> manager;
    return manager;
}

// The port as a whole number: a number, or a text by its leading number (0 when it has none or
// it is not finite).
int64_t portNumber(const base::Value& port)
{
    // Other kinds of value count as 0, which doConnect() takes as "no port" and does not connect
    // to.
    if (!port.is_number() && !port.is_string())
        return 0;
    return base::boundedIntegerNumber<int64_t>(port, base::NumberKind::Count).value_or(0);
}

std::shared_ptr<ui::Window> applicationWindow()
{
    auto delegate = XQAppDelegate::appDelegate();
    return delegate ? delegate->window() : nullptr;
}

} // namespace

// observe() runs after make_shared and not in the constructor, because weak_from_this() and
// shared_from_this() work only once a shared_ptr owns the object.
std::shared_ptr<XQIDESyncManager> XQIDESyncManager::sharedManager()
{
    auto& manager = sharedSlot();
    if (!manager) {
        manager = std::make_shared<XQIDESyncManager>();
        manager->observe();
    }
    return manager;
}

void XQIDESyncManager::resetForTesting()
{
    auto& manager = sharedSlot();
    if (!manager)
        return;
    // The link is detached first, so its closing reports nothing to a manager about to go.
    // Releasing the slot then lets the destructor remove the observers, once no other owner is
    // left.
    manager->detachLink();
    if (manager->m_urlSession)
        manager->m_urlSession->invalidateAndCancel();
    manager.reset();
}

bool XQIDESyncManager::isLinkAllowed()
{
    if (XQAppUtils::isQuilLet() || XQAppUtils::isCustomQuilLet())
        return true;
    // Outside the preview builds the host must have switched the link on; without a configuration
    // it is off.
    auto configuration = XQEngine::engine()->configuration();
    return configuration && configuration->enableWifiSync();
}

XQIDESyncManager::XQIDESyncManager()
{
    m_requestTimestampInfoSavePath
        = XQPathResolver::filePathInDocument("Tessaryn/SaveFile/WiFiSyncTimestampInfo");
    // Restores the address that connectWithIp() saved, so that start() can connect without asking.
    // The port may have been saved as a number or as text; portNumber() takes both.
    auto preference = XQPreference::preference();
    auto ip = preference->objectForKey("ideIP");
    if (ip.is_string())
        m_serverIp = ip.get<std::string>();
    auto port = preference->objectForKey("idePort");
    if (!port.is_null())
        m_serverPort = portNumber(port);
}

// The observers, listeners and delayed calls were registered with this object as their key and are
// removed by it. Their weak pointers can no longer be locked at this point, so a late call would
// do nothing.
XQIDESyncManager::~XQIDESyncManager()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
    KIVEventCenter::defaultCenter()->removeEventListener(this);
    base::RunLoop::main().cancelDelayedCalls(this);
    if (m_connectTimeoutTimer)
        m_connectTimeoutTimer->invalidate();
}

void XQIDESyncManager::observe()
{
    // The callbacks capture a weak pointer, so the registrations made with them do not keep the
    // manager alive; the raw pointer passed beside them serves as the key for removal.
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    auto& centre = base::NotificationCenter::defaultCenter();
    centre.addObserver(this, receivedLogNotification, [weak](const base::Notification& notification) {
        if (auto self = weak.lock())
            self->didReceivedLog(notification);
    });
    for (const char* name : { XQKIVWindowOperation::widgetDidOpenNotification,
             XQKIVWindowOperation::widgetDidCloseNotification }) {
        centre.addObserver(this, name, [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->didCurrentWidgetChanged();
        });
    }
    centre.addObserver(
        this, ui::ApplicationDidEnterBackgroundNotification, [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->didEnterBackground();
        });
    centre.addObserver(
        this, ui::ApplicationWillEnterForegroundNotification, [weak](const base::Notification&) {
            if (auto self = weak.lock())
                self->willEnterForeground();
        });
    auto events = KIVEventCenter::defaultCenter();
    events->addEventListener(shared_from_this(), "onConnectStudio:", "ConnectStudio");
    events->addEventListener(shared_from_this(), "onPrepareConnectStudio:", "PrepareConnectStudio");
}

// Link --------------------------------------------------------------------------------------------

bool XQIDESyncManager::isLinkOpen() const
{
    // A link that is still connecting counts as not open, so callers that send drop their message
    // until the socket reports that it has opened.
    return m_webSocket && m_webSocket->readyState() == XQWebSocketProtocol::Open;
}

void XQIDESyncManager::start()
{
    if (!isLinkAllowed()) {
        base::Log::line("The IDE link is off: neither a preview build nor enabled by the host");
        return;
    }
    // The box appears even when no address is known yet and doConnect() returns at once: a click
    // on it then leads to the address input.
    showFloatBox();
    if (!isLinkOpen())
        doConnect();
}

// Saves the address and starts an attempt whose outcome goes to the completion. With a completion
// the caller reports a failure; without one didConnectFail() shows the toast. A call made while
// another attempt is running takes over: its completion replaces the stored one, which is then not
// called.
void XQIDESyncManager::connectWithIp(
    const std::string& ip, const base::Value& port, std::function<void(bool)> completion)
{
    if (!isLinkAllowed()) {
        if (completion)
            completion(false);
        return;
    }
    int64_t number = portNumber(port);
    // The same address on an open link succeeds at once without reconnecting. Ports are compared
    // as numbers, so a port given as text matches the same port given as a number.
    if (isLinkOpen() && m_serverIp == ip && m_serverPort == number) {
        if (completion)
            completion(true);
        return;
    }
    m_connectHandler = std::move(completion);
    auto preference = XQPreference::preference();
    preference->setObject(ip, "ideIP");
    // Saved in the form it was given, text or number; only m_serverPort holds the converted
    // number.
    preference->setObject(port, "idePort");
    m_serverIp = ip;
    m_serverPort = number;
    doConnect();
}

// Tries the addresses one after another, in order, until one connects. With A, B and C, a failure
// of A leaves B and C for a new call after a pause; a failure of C, then the only one left, gives
// the completion false. The completion is handed along from call to call and hears only the final
// result, not each failed address.
void XQIDESyncManager::connectWithIps(
    std::vector<std::string> ips, const base::Value& port, std::function<void(bool)> completion)
{
    if (ips.empty()) {
        if (completion)
            completion(false);
        return;
    }
    std::string first = ips.front();
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    connectWithIp(first, port, [weak, ips = std::move(ips), port, completion](bool success) mutable {
        if (success) {
            if (completion)
                completion(true);
            return;
        }
        if (ips.size() == 1) {
            if (completion)
                completion(false);
            return;
        }
        ips.erase(ips.begin());
        auto owner = weak.lock();
        if (!owner)
            return;
        // The next attempt is started from the run loop, not from within the failure report of the
        // previous link, which is still on the call stack here.
        base::RunLoop::main().performAfter(
            connectRetryPause,
            [weak, ips = std::move(ips), port, completion]() mutable {
                if (auto self = weak.lock())
                    self->connectWithIps(std::move(ips), port, std::move(completion));
            },
            owner.get(), base::RunLoopMode::Common, "connectNext");
    });
}

// Drops the current link silently. The delegate is cleared before close(), so that the closing is
// not reported back and does not end in didConnectFail() with its toast. The pending heartbeat
// goes too, as it belongs to this link.
void XQIDESyncManager::detachLink()
{
    base::RunLoop::main().cancelDelayedCalls(this, heartbeatKey);
    if (auto link = std::exchange(m_webSocket, nullptr)) {
        link->setDelegate({});
        link->close();
    }
}

void XQIDESyncManager::doConnect()
{
    // Without a complete address nothing changes: an existing link is kept and no attempt begins.
    if (m_serverIp.empty() || m_serverPort == 0)
        return;
    detachLink();
    // A link dropped earlier that has not reported yet would end this attempt with its report.
    for (const auto& dropped : std::exchange(m_droppedLinks, {}))
        dropped->setDelegate({});
    setStatus(false);
    // Stays true until the attempt succeeds or fails; the timeout handler acts only while it is
    // set.
    m_isSocketConnecting = true;
    std::string url = "ws://" + m_serverIp + ":" + std::to_string(m_serverPort) + "/websocket";
    m_webSocket = makeSocket()(url);
    if (m_connectTimeoutTimer)
        m_connectTimeoutTimer->invalidate();
    m_connectTimeoutTimer.reset();
    // No socket counts as a failed attempt at once. The old timer is already gone and no new one
    // has been started, so the failure is reported once.
    if (!m_webSocket) {
        didConnectFail();
        return;
    }
    // The delegate is set before open(), so that a report made early in the opening is not lost.
    m_webSocket->setDelegate(std::static_pointer_cast<XQWebSocketDelegate>(shared_from_this()));
    m_webSocket->open();
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    // Limits the wait for the opening. It fires once, and both outcomes of the attempt invalidate
    // it.
    m_connectTimeoutTimer = base::Timer::schedule(
        connectTimeout, false,
        [weak](base::Timer&) {
            if (auto self = weak.lock())
                self->connectTimeoutTimerHandle();
        },
        base::RunLoopMode::Common);
}

void XQIDESyncManager::didConnectSuccess()
{
    setStatus(true);
    m_isSocketConnecting = false;
    if (auto timer = std::exchange(m_connectTimeoutTimer, nullptr))
        timer->invalidate();
    // The handler is moved out of the member before it is called: it runs at most once, and a new
    // attempt started from inside it can store its own handler without losing it.
    if (auto handler = std::exchange(m_connectHandler, nullptr))
        handler(true);
}

// Ends a failed attempt and also the loss of a link that was open. In the latter case
// didConnectSuccess() has already used up the handler, so the toast tells the user.
void XQIDESyncManager::didConnectFail()
{
    setStatus(false);
    m_isSocketConnecting = false;
    if (auto timer = std::exchange(m_connectTimeoutTimer, nullptr))
        timer->invalidate();
    if (auto handler = std::exchange(m_connectHandler, nullptr))
        handler(false);
    else
        showFailToast();
}

void XQIDESyncManager::connectTimeoutTimerHandle()
{
    m_connectTimeoutTimer.reset();
    if (!m_isSocketConnecting || !m_webSocket)
        return;
    // Not detached: the link's failure report ends the attempt (didConnectFail).
    auto link = std::exchange(m_webSocket, nullptr);
    // The list keeps the link alive until it reports and lets isReporter() recognise it, although
    // it is no longer the current one.
    m_droppedLinks.push_back(link);
    link->close();
}

// Schedules a single beat; doHeartbeat() schedules the next one after sending, so the chain ends
// by itself when a beat finds the link not open.
void XQIDESyncManager::scheduleHeartbeat()
{
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    base::RunLoop::main().performAfter(
        m_doHeartbeatInterval,
        [weak] {
            if (auto self = weak.lock())
                self->doHeartbeat();
        },
        this, base::RunLoopMode::Common, heartbeatKey);
}

void XQIDESyncManager::doHeartbeat()
{
    if (!isLinkOpen())
        return;
    // The counter holds the beats sent since the last frame arrived, as didReceiveMessage() sets
    // it back to 0. If the limit were 3, beats would go out at counts 0, 1 and 2, and the fourth
    // tick, finding 3, would close the link instead of sending.
    if (m_heartSendTimes >= silentBeatsLimit) {
        m_heartSendTimes = 0;
        // Not detached: its close report runs didConnectFail, which shows the toast.
        auto link = std::exchange(m_webSocket, nullptr);
        m_droppedLinks.push_back(link);
        link->close();
        return;
    }
    ++m_heartSendTimes;
    m_webSocket->send(base::Value(heartbeatText));
    scheduleHeartbeat();
}

// Messages are not queued: without an open link, or when the value cannot be written as JSON, the
// message is dropped silently.
void XQIDESyncManager::send(const base::Value& message)
{
    if (!isLinkOpen())
        return;
    if (auto text = xq_JSONString(message))
        m_webSocket->send(base::Value(*text));
}

void XQIDESyncManager::sendDeviceInfo()
{
    send(base::Value { { "command", 9 }, { "os", "iOS" }, { "osVersion", XQAppUtils::getSystemVersion() },
        { "product", XQAppUtils::getDeviceName() }, { "model", XQAppUtils::getModel() } });
}

void XQIDESyncManager::didReceivedLog(const base::Notification& notification)
{
    if (!isLinkOpen())
        return;
    // The entry is taken from the notification's user info, or from its object when the user info
    // is not an object; anything else is ignored.
    base::Value entry = notification.userInfo();
    if (!entry.is_object()) {
        if (auto object = notification.objectAs<base::Value>())
            entry = *object;
    }
    if (!entry.is_object())
        return;
    std::string name = stringValueForKey(entry, "name", "debug");
    // "log" and "info" are both sent as "normal"; other names pass unchanged, and an entry without
    // a name becomes "debug".
    std::string level = name == "log" || name == "info" ? "normal" : name;
    std::string content;
    // Objects and arrays are sent as JSON text, strings and numbers as plain text. Other kinds,
    // such as a boolean or null, leave the content empty, but the entry is still sent.
    if (const base::Value* value = objectForKey(entry, "content")) {
        if (value->is_object() || value->is_array())
            content = xq_JSONString(*value).value_or("");
        else if (value->is_string() || value->is_number())
            content = stringValueOf(*value, "");
    }
    send(base::Value { { "command", 8 }, { "tag", "vorlo" }, { "level", level }, { "content", content } });
}

void XQIDESyncManager::didReceiveMessage(const net::WebSocketMessage& frame)
{
    // Each frame proves that the other side is alive, so the counter is reset before the frame is
    // examined: binary frames and unreadable text count as well.
    m_heartSendTimes = 0;
    ++m_framesReceived;
    const auto* text = std::get_if<std::string>(&frame);
    if (!text)
        return;
    auto message = xq_JSONObject(*text);
    if (!message || !message->is_object())
        return;
    const base::Value* command = objectForKey(*message, "command");
    // The command must be an integer in the JSON; 1.0 or "1" is ignored, as are numbers without a
    // case below.
    if (!command || !command->is_number_integer())
        return;
    switch (command->get<int64_t>()) {
    case 1:
        handleSyncRequest(*message);
        break;
    case 3:
        handleFileList(*message);
        break;
    case 5:
        // Answers a check with the same command number, as ready-made text that needs no
        // conversion by send().
        if (isLinkOpen())
            m_webSocket->send(base::Value(checkAnswerText));
        break;
    case 6:
        handlePreviewRequest(*message);
        break;
    case 7: {
        m_httpServerPort = integerValueForKey(*message, "port", defaultHttpServerPort);
        const base::Value* version = objectForKey(*message, "version");
        // A version of 3 or higher, given as a number, switches the flag on; a lower or missing
        // one leaves it as it was.
        if (version && version->is_number() && version->get<double>() >= 3)
            m_studioSupportNativeFile = true;
        break;
    }
    default:
        break;
    }
}

// Tells whether the end of this link concerns the manager: it is either the current link or one
// dropped on purpose and still awaiting its report. A dropped link is removed when found, so a
// second report from it, for example a close after an error, is ignored.
bool XQIDESyncManager::isReporter(XQWebSocketProtocol& link)
{
    if (m_webSocket.get() == &link)
        return true;
    for (auto it = m_droppedLinks.begin(); it != m_droppedLinks.end(); ++it) {
        if (it->get() == &link) {
            m_droppedLinks.erase(it);
            return true;
        }
    }
    return false;
}

void XQIDESyncManager::webSocket(XQWebSocketProtocol& link, const net::WebSocketMessage& message)
{
    // Dropped links are not accepted here, unlike in the reports of failure and closing: a late
    // frame from one must not reset the heartbeat count of the current link.
    if (m_webSocket.get() != &link)
        return;
    didReceiveMessage(message);
}

void XQIDESyncManager::webSocketDidOpen(XQWebSocketProtocol& link)
{
    if (m_webSocket.get() != &link)
        return;
    base::Log::line("webSocketDidOpen");
    didConnectSuccess();
    // A count left from an earlier link would shorten the patience with this one. Cancelling
    // before scheduling keeps a single chain of beats; the first goes out after one interval,
    // while the device information is sent at once.
    m_heartSendTimes = 0;
    base::RunLoop::main().cancelDelayedCalls(this, heartbeatKey);
    scheduleHeartbeat();
    sendDeviceInfo();
}

void XQIDESyncManager::webSocket(XQWebSocketProtocol& link, const net::URLError& error)
{
    if (!isReporter(link))
        return;
    base::Log::line("webSocket didFailWithError:" + error.description);
    didConnectFail();
}

// A close is handled like an error, whatever its code or reason: an attempt still running fails,
// and a link that was open ends with the toast.
void XQIDESyncManager::webSocket(
    XQWebSocketProtocol& link, int64_t, const std::optional<std::string>& reason, bool)
{
    if (!isReporter(link))
        return;
    base::Log::line("webSocket didCloseWithReason:" + reason.value_or("(null)"));
    didConnectFail();
}

// User interface ----------------------------------------------------------------------------------

void XQIDESyncManager::setStatus(bool green)
{
    // Kept even while there is no box, so that showFloatBox() can apply the current state when it
    // makes one.
    m_statusGreen = green;
    if (!m_floatBox)
        return;
    m_floatBox->setBackgroundColor(green ? greenColor : grayColor);
    // The border belongs to the gray state only; green removes it.
    m_floatBox->setBorderColor(green ? std::nullopt : std::optional<ui::Color>(borderColor));
}

void XQIDESyncManager::showFloatBox()
{
    if (!m_floatBox) {
        m_floatBox = XQFloatBox::init();
        m_floatBox->setDelegate(std::static_pointer_cast<XQFloatBoxDelegate>(shared_from_this()));
        m_floatBox->setTranslucenceTime(3);
        m_floatBox->setCornerRadius(25);
        // The link may have changed state before the box existed; this brings the new box up to
        // date.
        setStatus(m_statusGreen);
    }
    m_floatBox->show();
}

void XQIDESyncManager::didFloatBoxClicked()
{
    // While a preview is on screen the same click closes it, so the address input can be reached
    // only without one.
    if (m_previewContainer)
        closePreview();
    else
        showIPInputAlert();
}

void XQIDESyncManager::showIPInputAlert()
{
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    auto alert = XQAlertController::alertWithTitle(engineLocalizedString("WiFi真机同步配置"),
        engineLocalizedString("配置成功后，可在开发工具中通过WiFi进行真机同步和真机实时预览"),
        std::vector<std::string> {
            engineLocalizedString("取消"), engineLocalizedString("连接"), engineLocalizedString("扫码连接") },
        [weak](XQAlertController& shown, size_t index) {
            auto self = weak.lock();
            if (!self)
                return;
            // The index follows the order of the button titles: 1 connects, 2 opens the scanner,
            // and 0, the cancel button, does nothing.
            if (index == 1) {
                const auto& fields = shown.textFields();
                // The fields are read in the order they are added below, address first and port
                // second; swapping them there would swap the values here.
                std::string ip = fields.size() > 0 ? fields[0]->text() : std::string();
                std::string port = fields.size() > 1 ? fields[1]->text() : std::string();
                // The port is passed on as text, which portNumber() converts. No completion is
                // given, so a failure shows the toast.
                self->connectWithIp(ip, base::Value(port), nullptr);
            } else if (index == 2) {
                presentScanner()();
            }
        });
    auto preference = XQPreference::preference();
    std::string storedIp = stringValueOf(preference->objectForKey("ideIP"), "");
    std::string storedPort = stringValueOf(preference->objectForKey("idePort"), "");
    alert->addTextField([&](ui::AlertTextField& field) {
        field.setText(storedIp);
        field.setPlaceholder(engineLocalizedString("请输入IP地址"));
    });
    alert->addTextField([&](ui::AlertTextField& field) {
        field.setText(storedPort);
        field.setPlaceholder(engineLocalizedString("请输入端口号"));
        field.setKeyboardType(ui::KeyboardType::DecimalPad);
    });
    alert->show();
}

void XQIDESyncManager::showConnectProgress()
{
    auto delegate = XQAppDelegate::appDelegate();
    auto window = delegate ? delegate->keyWindow() : nullptr;
    // The view is made once and reused. Without a key window it cannot be made, and the connection
    // goes on without a progress display.
    if (!m_connectProgressView) {
        if (!window)
            return;
        m_connectProgressView = XQProgress::initWithView(*window);
        m_connectProgressView->setAnimationType(0);
        m_connectProgressView->setTitle(engineLocalizedString("连接中..."));
    }
    // Added to the window only when it has no superview, so repeated calls do not insert it again.
    if (!m_connectProgressView->superview() && window)
        window->addSubview(m_connectProgressView);
    m_connectProgressView->show();
}

void XQIDESyncManager::hideConnectProgress()
{
    if (m_connectProgressView)
        m_connectProgressView->hide();
}

void XQIDESyncManager::showFailToast()
{
    showToast()(engineLocalizedString("连接失败，请检查网络和WiFi真机同步配置"));
}

// Life cycle and page events ----------------------------------------------------------------------

void XQIDESyncManager::didEnterBackground()
{
    // Only an open link is closed for the background; an attempt still running is left to its own
    // outcome. The flag set here is what makes willEnterForeground() reconnect, and detaching
    // keeps the closing from showing the failure toast.
    if (!isLinkOpen())
        return;
    m_shouldDoConnectEnterForeground = true;
    detachLink();
    setStatus(false);
}

void XQIDESyncManager::willEnterForeground()
{
    if (m_shouldDoConnectEnterForeground)
        doConnect();
}

void XQIDESyncManager::didCurrentWidgetChanged()
{
    // A page change shows a box that already exists but does not create one.
    if (m_floatBox)
        m_floatBox->show();
}

// Connects to the tool whose addresses and port the event carries. An event without a usable port
// or without any text among its addresses is ignored before the progress view appears, so that
// view is shown only when an attempt follows.
void XQIDESyncManager::onConnectStudio(const std::shared_ptr<KIVEvent>& event)
{
    if (!event || !event->userInfo() || !isLinkAllowed())
        return;
    const base::Value& data = *event->userInfo();
    if (!data.is_object())
        return;
    const base::Value* port = objectForKey(data, "port");
    if (!port || !(port->is_string() || port->is_number()))
        return;
    std::vector<std::string> ips;
    for (const auto& ip : arrayValueForKey(data, "ips", base::Value::array())) {
        if (ip.is_string())
            ips.push_back(ip.get<std::string>());
    }
    if (ips.empty())
        return;
    // The port is turned into text here, so a number and a text in the event are saved in the same
    // form.
    base::Value portText(stringValueOf(*port, ""));
    showConnectProgress();
    std::weak_ptr<XQIDESyncManager> weak = weak_from_this();
    base::RunLoop::main().performAfter(
        connectStudioDelay,
        [weak, ips = std::move(ips), portText]() mutable {
            auto owner = weak.lock();
            if (!owner)
                return;
            // The progress view is hidden on either outcome. As a completion is given, a failure
            // leads to this alert and not to the toast, and only after the last address has
            // failed.
            owner->connectWithIps(std::move(ips), portText, [weak](bool success) {
                if (auto self = weak.lock())
                    self->hideConnectProgress();
                if (!success)
                    XQAppDelegateServices::showAlert()(std::string(), engineLocalizedString("连接失败"),
                        { engineLocalizedString("好") }, nullptr);
            });
        },
        this, base::RunLoopMode::Common, "connectStudio");
}

void XQIDESyncManager::onPrepareConnectStudio(const std::shared_ptr<KIVEvent>&)
{
    // An existing box is taken as the sign that the link has been started; start() itself checks
    // whether the link is allowed.
    if (!m_floatBox)
        start();
}

// Hooks -------------------------------------------------------------------------------------------

base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const std::string& url)>& XQIDESyncManager::makeSocket()
{
    // doConnect() creates its sockets through this hook, so the real socket task is named in this
    // one place. The hook may return null, which counts as a failed attempt.
    static base::HookPoint<std::shared_ptr<XQWebSocketProtocol>(const std::string&)> hook(
        "XQIDESyncManager.makeSocket", [](const std::string& url) -> std::shared_ptr<XQWebSocketProtocol> {
            return XQWebSocketTask::initWithURL(url);
        });
    return hook;
}

base::HookPoint<void(const std::string& text)>& XQIDESyncManager::showToast()
{
    static base::HookPoint<void(const std::string&)> hook(
        "XQIDESyncManager.showToast", [](const std::string& text) {
            // Without an application delegate or its window the text is not shown.
            if (auto window = applicationWindow())
                XQToast::initWithText(text, 4, "bottom")->showInView(window);
        });
    return hook;
}

base::HookPoint<void()>& XQIDESyncManager::rebootApp()
{
    static base::HookPoint<void()> hook("XQIDESyncManager.rebootApp", [] {
        // Does nothing when the application delegate is not available.
        if (auto delegate = XQAppDelegate::appDelegate())
            delegate->rebootApp();
    });
    return hook;
}
