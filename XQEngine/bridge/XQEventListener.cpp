/*
 * Turns system notifications, gestures, scrolling, window changes and event-centre messages into
 * script callbacks for one page. Registration normalises the event name, stores its callback id in
 * m_evtDict and installs the matching source; from then on the handlers build a payload and go
 * through deliver, which looks the id up again and drops names nobody registered. The flags in
 * m_eventFlags keep a source from being installed twice, while m_observers and m_swipes hold what
 * has to be removed later. A shared_ptr must own the listener before anything is registered,
 * because the callbacks take their weak reference from shared_from_this.
 */
#include "XQEngine/bridge/XQEventListener.h"

#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/bridge/XQApplicationEventManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "XQEngine/widget/XQBatterySource.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SwipeGestureRecognizer.h"

#include <algorithm>
#include <array>
#include <string_view>

XQ_REGISTER_CLASS(XQEventListener, XQObject)
{
    // What the page container calls by name.
    cls.instanceMethod("safeAreaInsetsDidChange", &XQEventListener::safeAreaInsetsDidChange);
    cls.instanceMethod("userInterfaceStyleDidChange", &XQEventListener::userInterfaceStyleDidChange);
    cls.instanceMethod("windowDidAppear", &XQEventListener::windowDidAppear);
    cls.instanceMethod("windowDidDisappear", &XQEventListener::windowDidDisappear);
}

namespace {

// Names in this list match in any letter case. All entries must be lower case, since
// isDefaultEvent lowers the asked name before it compares. The array size must match the number of
// names: a larger size would leave empty entries, which match an empty name.
constexpr std::array<std::string_view, 31> systemEventNames = { "pause", "resume", "active", "inactive",
    "online", "offline", "batterylow", "batterystatus", "volumeup", "volumedown", "scrolltobottom",
    "viewappear", "viewdisappear", "keyback", "keymenu", "tap", "swipeleft", "swiperight", "swipeup",
    "swipedown", "longpress", "shake", "takescreenshot", "noticeclicked", "appintent", "smartupdatefinish",
    "launchviewclicked", "keyboardshow", "keyboardhide", "safeareachanged", "appidle" };

// Every page container gets its listener from here.
[[maybe_unused]] const bool installedFactory = [] {
    // Runs during static initialisation, so the factory is in place without a call from elsewhere.
    XQWebView::eventListenerFactory().install([](XQWebView& webView) -> std::shared_ptr<XQObject> {
        return XQEventListener::initWithWebView(webView.sharedAs<XQWebView>());
    });
    return true;
}();

// One row per swipe direction. The flag is a pointer to member, so the shared table can address
// the flags of whichever listener uses it.
struct SwipeKind {
    const char* event;
    unsigned direction;
    bool onScrollView;
    bool XQEventListener::EventFlags::*flag;
};

// The position in this table is also the position in m_swipes, so both must have the same length.
// Horizontal swipes are attached to the page container itself, vertical ones to its scroll view.
const std::array<SwipeKind, 4> swipeKinds = { {
    { "swiperight", ui::SwipeDirectionRight, false, &XQEventListener::EventFlags::haveAddSwiperightEvent },
    { "swipeleft", ui::SwipeDirectionLeft, false, &XQEventListener::EventFlags::haveAddSwipeleftEvent },
    { "swipeup", ui::SwipeDirectionUp, true, &XQEventListener::EventFlags::haveAddSwipeupEvent },
    { "swipedown", ui::SwipeDirectionDown, true, &XQEventListener::EventFlags::haveAddSwipedownEvent },
} };

int swipeIndex(const std::string& name)
{
    for (size_t index = 0; index < swipeKinds.size(); ++index) {
        if (name == swipeKinds[index].event)
            return static_cast<int>(index);
    }
    // Callers must test for -1 before they use the result as an index: cast to size_t it becomes a
    // huge number.
    return -1;
}

base::Value emptyPayload()
{
    return base::Value::object();
}

// The application delegate's launch facts, read and cleared by name: the delegate class lives
// in the foundation and registers its properties with the runtime. The delegate is the
// application's ("appDelegate" of the class "XQAppDelegate"), else the one the engine keeps.
std::shared_ptr<XQObject> applicationDelegate()
{
    // Looked up by name on each call, so a delegate that appears or changes later is still found.
    if (const XQClass* cls = XQRuntime::getClass("XQAppDelegate");
        cls && cls->xq_respondsSelector("appDelegate")) {
        if (auto delegate = XQRuntime::invokeMethod(*cls, "appDelegate").object())
            return delegate;
    }
    return XQEngine::engine()->xqAppDelegate();
}

base::Value delegateValue(std::string_view selector)
{
    auto delegate = applicationDelegate();
    // A missing delegate, an unknown selector and an answer without a value all come back as null,
    // so callers have only one case to test.
    if (!delegate || !delegate->xq_respondsSelector(selector))
        return base::Value();
    XQValue answer = delegate->xq_invokeMethod(selector);
    const base::Value* value = answer.value();
    return value ? *value : base::Value();
}

// Clears a delegate property a second later, on the main loop, so that pages registering later
// in the same launch do not receive it again.
void clearDelegateValueLater(std::string setter)
{
    // The delegate is looked up again when the second has passed. No owner is given for the
    // delayed call, so it also runs when the listener that asked for it is gone by then.
    base::RunLoop::main().performAfter(1.0, [setter = std::move(setter)] {
        if (auto delegate = applicationDelegate(); delegate && delegate->xq_respondsSelector(setter))
            delegate->xq_invokeNoReturnMethod(setter, XQValue(base::Value()));
    });
}

// {"iosUrl", "appParam", "sourceAppId"} from the delegate, whatever the notification carried;
// the delegate may build it itself ("appIntentPayload").
base::Value appIntentPayload()
{
    base::Value built = delegateValue("appIntentPayload");
    if (built.is_object()) {
        // A missing or non-string address becomes "", so a page can rely on iosUrl being a string.
        if (!built["iosUrl"].is_string())
            built["iosUrl"] = "";
        return built;
    }
    base::Value url = delegateValue("openUrlString");
    base::Value param = delegateValue("appParam");
    base::Value source = delegateValue("sourceAppId");
    // The fallback fixes the shape: the address and the source are strings, and only a null
    // parameter value is replaced by an empty object.
    return base::Value { { "iosUrl", url.is_string() ? url : base::Value("") },
        { "appParam", param.is_null() ? base::Value::object() : param },
        { "sourceAppId", source.is_string() ? source : base::Value("") } };
}

} // namespace

// How a notification-driven system event is installed and what it delivers.
enum class Payload {
    // The page receives an empty object, whatever the notification carried.
    Empty,
    // The notification's user info goes to the page unchanged.
    Object,
    // The connection type is asked for when the notification arrives, not when the event is
    // installed.
    Online,
    // The user info is wrapped as "value"; a null one sends no payload.
    SmartUpdate,
    KeyboardShow,
    KeyboardHide,
    NoticeClicked,
    AppIntent
};

// Ties a script event to the notification behind it, the flag that marks it as installed and the
// kind of payload it sends.
struct XQEventListener::Source {
    const char* event;
    const char* notification;
    XQEventListener::Installed flag;
    Payload payload;
};

// Expects a normalised name, because the comparison is exact. Events that are not driven by a
// notification, such as "tap" or "scroll", give nullptr.
const XQEventListener::Source* XQEventListener::sourceFor(const std::string& name)
{
    // Static storage keeps the returned pointers valid after the call.
    static const Source sources[] = {
        { "pause", ui::ApplicationDidEnterBackgroundNotification, &EventFlags::haveAddPauseEvent,
            Payload::Empty },
        { "resume", ui::ApplicationWillEnterForegroundNotification, &EventFlags::haveAddResumeEvent,
            Payload::Empty },
        { "active", ui::ApplicationDidBecomeActiveNotification, &EventFlags::haveAddActiveEvent,
            Payload::Empty },
        { "inactive", ui::ApplicationWillResignActiveNotification, &EventFlags::haveAddInactiveEvent,
            Payload::Empty },
        { "online", XQReachabilitySource::onLineNotification, &EventFlags::haveAddOnlineEvent,
            Payload::Online },
        { "offline", XQReachabilitySource::offLineNotification, &EventFlags::haveAddOfflineEvent,
            Payload::Empty },
        { "batterylow", XQBatterySource::lowStateChangedNotification, &EventFlags::haveAddBatterylowEvent,
            Payload::Object },
        { "batterystatus", XQBatterySource::stateChangedNotification, &EventFlags::haveAddBatterystatusEvent,
            Payload::Object },
        { "shake", "kEventsShakedNotification", &EventFlags::haveAddShakeEvent, Payload::Empty },
        { "takescreenshot", "ApplicationUserDidTakeScreenshotNotification",
            &EventFlags::haveAddTakescreenshotEvent, Payload::Empty },
        { "noticeclicked", "kEventsNoticeClickedNotification", &EventFlags::haveAddNoticeclickedEvent,
            Payload::NoticeClicked },
        { "launchviewclicked", "kEventsLaunchviewClickedNotification",
            &EventFlags::haveAddLaunchviewclickedEvent, Payload::Object },
        { "appintent", "kEventsAppIntentNotification", &EventFlags::haveAddAppintentEvent,
            Payload::AppIntent },
        { "smartupdatefinish", "kEventsSmartUpdateFinishNotification",
            &EventFlags::haveAddSmartupdatefinishEvent, Payload::SmartUpdate },
        { "keyboardshow", ui::KeyboardWillShowNotification, &EventFlags::haveAddKeyboardshowEvent,
            Payload::KeyboardShow },
        { "keyboardhide", ui::KeyboardWillHideNotification, &EventFlags::haveAddKeyboardhideEvent,
            Payload::KeyboardHide },
    };
    for (const auto& source : sources) {
        if (name == source.event)
            return &source;
    }
    return nullptr;
}

std::shared_ptr<XQEventListener> XQEventListener::initWithWebView(
    const std::shared_ptr<XQWebViewSupportLayer>& webView)
{
    auto listener = std::make_shared<XQEventListener>();
    listener->m_webView = webView;
    // Done here and not in a constructor, because the delegate is passed as a shared_ptr to the
    // finished listener.
    if (webView)
        webView->setScrollViewDelegate(listener);
    return listener;
}

XQEventListener::~XQEventListener()
{
    // The recognizers sit on views that can outlive the listener, so they are taken off by hand; a
    // view that is already gone needs nothing.
    for (auto& swipe : m_swipes) {
        if (auto view = swipe.view.lock(); view && swipe.recognizer)
            view->removeGestureRecognizer(swipe.recognizer.get());
    }
    base::NotificationCenter::defaultCenter().removeObservers(this);
    // Drops the calls that performOnNextTurn scheduled with this listener as their owner.
    base::RunLoop::main().cancelDelayedCalls(this);
}

bool XQEventListener::isDefaultEvent(std::string_view name)
{
    auto lower = lowercaseString(name);
    return std::find(systemEventNames.begin(), systemEventNames.end(), lower) != systemEventNames.end();
}

std::string XQEventListener::normalizedName(std::string_view name)
{
    // "KeyBack" becomes "keyback", while a page's own "MyEvent" keeps its case. Registering,
    // removing and receiving from the event centre all go through here, otherwise the keys of
    // m_evtDict would not match.
    return isDefaultEvent(name) ? lowercaseString(name) : std::string(name);
}

// 0 stands for not registered; stored ids are 1 or more because addEventListener refuses smaller
// ones.
int64_t XQEventListener::callbackId(const std::string& name) const
{
    auto found = m_evtDict.find(name);
    return found == m_evtDict.end() ? 0 : found->second;
}

// The single way out to the page. Returns false when the name has no callback or the page is gone,
// which tells callers that nothing was sent.
bool XQEventListener::deliver(const std::string& name, std::optional<base::Value> payload)
{
    int64_t cbId = callbackId(name);
    if (cbId < 1)
        return false;
    auto page = webView();
    if (!page)
        return false;
    // The last argument asks for the callback to be deleted with the answer. That holds for
    // "smartupdatefinish" alone; the other events keep their callback for the next time.
    page->sendResultEventWithCallbackId(cbId, std::move(payload), std::nullopt, name == "smartupdatefinish");
    return true;
}

void XQEventListener::deliverNoticeClicked(base::Value info)
{
    // The delegate's copy is cleared only after a delivery, so a click that no page has taken yet
    // stays there for a later registration.
    if (deliver("noticeclicked", std::move(info)))
        clearDelegateValueLater("setNoticeClickedUserInfo:");
}

void XQEventListener::deliverAppIntent()
{
    // As with notice clicks, the stored address stays with the delegate until a page has received
    // it.
    if (deliver("appintent", appIntentPayload()))
        clearDelegateValueLater("setOpenUrlString:");
}

// Registration -----------------------------------------------------------------------------------------

void XQEventListener::addEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    auto name = stringValueForKey(context->param(), "name");
    base::Value extra = dictValueForKey(context->param(), "extra", base::Value::object());
    // A missing name becomes "", which the overload below ignores.
    addEventListener(name.value_or(std::string()), extra, context->cbId());
}

void XQEventListener::addEventListener(const std::string& rawName, const base::Value& extra, int64_t cbId)
{
    if (rawName.empty() || cbId < 1)
        return;
    std::string name = normalizedName(rawName);
    // One callback per name: registering again replaces the id, while a source that is already
    // installed stays in place. The id is stored before the steps below, because some of them
    // deliver at once and look it up.
    m_evtDict[name] = cbId;
    // Done for each registration, since an event of any name can also arrive through the event
    // centre.
    installCustomEvent();

    const Source* source = sourceFor(name);
    // Must be read before install, which sets this flag; afterwards a first registration would
    // look like a repeated one.
    bool firstInstall = source && !(m_eventFlags.*source->flag);
    if (source)
        install(*source);
    answerAtRegistration(name, extra, firstInstall);
    if (name == "scrolltobottom" && !m_eventFlags.haveAddScrollToBottomEvent) {
        // A distance in points, within the lengths' range (which a 32-bit field holds).
        m_eventFlags.scrollToBottomThreshold
            = static_cast<uint32_t>(integerValueForKey(extra, "threshold", base::NumberKind::Length, 0));
        m_eventFlags.haveAddScrollToBottomEvent = true;
    } else if (name == "keyback") {
        // Set anew with each registration, so registering "keyback" again without the option turns
        // the interception off.
        m_eventFlags.slidBackIntercept = boolValueForKey(extra, "slidBackIntercept", false);
    } else if (name == "longpress") {
        // The gesture belongs to the page container, which is only asked to add it; a page that is
        // not an XQWebView gets none.
        m_haveAddLongpressEvent = true;
        if (auto page = std::dynamic_pointer_cast<XQWebView>(webView()))
            page->addLongpressGesture();
    } else if (swipeIndex(name) >= 0) {
        installSwipe(name);
    }
}

// What some events answer or set up at registration, beside their source.
void XQEventListener::answerAtRegistration(
    const std::string& name, const base::Value& extra, bool firstInstall)
{
    if (name == "batterylow") {
        // start() returns a callable, hence the second pair of parentheses.
        XQBatterySource::start()();
    } else if (name == "batterystatus") {
        if (firstInstall)
            XQBatterySource::start()();
        // The page learns the present state with each registration and need not wait for the next
        // change.
        deliver(name, XQBatterySource::currentState()());
    } else if (name == "noticeclicked" && firstInstall) {
        // The click may have launched the application before this page existed, so the stored one
        // is delivered now. A repeated registration skips this and does not receive it twice.
        base::Value info = delegateValue("noticeClickedUserInfo");
        if (!info.is_null())
            deliverNoticeClicked(std::move(info));
    } else if (name == "appintent" && firstInstall) {
        // The string test tells whether an address is waiting; a null left after clearing sends
        // nothing.
        if (delegateValue("openUrlString").is_string())
            deliverAppIntent();
    } else if (name == "viewappear") {
        auto page = webView();
        auto window = page ? page->viewController() : nullptr;
        // Makes up for an appearance that came before the page had registered.
        if (window && window->firstTriggerViewAppearEvent())
            deliver(name, emptyPayload());
    } else if (name == "appidle") {
        // The manager is shared by the whole process, so the latest registration sets the timeout
        // for all pages. Without a "timeout" the value is 0, which stops the watch.
        XQApplicationEventManager::sharedManager()->setIdleTimeout(
            integerValueForKey(extra, "timeout", base::NumberKind::Count, 0)); // whole seconds
    }
}

void XQEventListener::removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    removeEventListener(stringValueForKey(context->param(), "name").value_or(std::string()));
}

void XQEventListener::removeEventListener(const std::string& rawName)
{
    if (rawName.empty())
        return;
    std::string name = normalizedName(rawName);
    // The observer of "smartupdatefinish" stays installed; with its id erased, deliver drops what
    // arrives.
    if (const Source* source = sourceFor(name); source && name != "smartupdatefinish")
        uninstall(*source);
    if (swipeIndex(name) >= 0)
        uninstallSwipe(name);
    if (name == "scrolltobottom") {
        m_eventFlags.haveAddScrollToBottomEvent = false;
        m_eventFlags.scrollToBottomThreshold = 0;
    }
    // The id must be read before the entry is erased, because the page needs it to delete its own
    // callback.
    int64_t cbId = callbackId(name);
    if (cbId >= 1) {
        if (auto page = webView())
            page->deleteCallback(cbId);
        m_evtDict.erase(name);
    }
}

void XQEventListener::sendEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value* name = objectForKey(context->param(), "name");
    const base::Value* extra = objectForKey(context->param(), "extra");
    std::optional<base::Value> userInfo;
    // An explicit null counts as no user info.
    if (extra && !extra->is_null())
        userInfo = *extra;
    auto page = webView();
    if (!name || !page)
        return;
    // The page goes along as the sender. The name is passed on as the raw value, without a check
    // here that it is a string.
    KIVEventCenter::defaultCenter()->sendEventFromPage(*name, std::move(userInfo), *page);
}

void XQEventListener::installCustomEvent()
{
    if (m_eventFlags.haveAddCustomEvent)
        return;
    m_eventFlags.haveAddCustomEvent = true;
    // The centre exists before its first send reaches anyone.
    KIVEventCenter::defaultCenter();
    // A strong reference would keep the listener alive through the notification centre, and its
    // destructor, which removes the observer, would never run.
    std::weak_ptr<XQEventListener> weakSelf = shared_from_this();
    m_observers[KIVEventCenter::customNotification] = base::NotificationCenter::defaultCenter().addObserver(
        this, KIVEventCenter::customNotification, [weakSelf](const base::Notification& notification) {
            if (auto self = weakSelf.lock())
                self->customEvent(notification);
        });
}

void XQEventListener::install(const Source& source)
{
    // Without this check a second registration would add a second observer and the page would get
    // the event twice.
    if (m_eventFlags.*source.flag)
        return;
    m_eventFlags.*source.flag = true;
    std::weak_ptr<XQEventListener> weakSelf = shared_from_this();
    // The event name and payload kind are copied into the callback, which therefore does not
    // depend on the table row.
    std::string event = source.event;
    Payload payload = source.payload;
    m_observers[event] = base::NotificationCenter::defaultCenter().addObserver(
        this, source.notification, [weakSelf, event, payload](const base::Notification& notification) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            switch (payload) {
            case Payload::Empty:
                self->deliver(event, emptyPayload());
                break;
            case Payload::Object:
                self->deliver(event, notification.userInfo());
                break;
            case Payload::NoticeClicked:
                self->deliverNoticeClicked(notification.userInfo());
                break;
            case Payload::AppIntent:
                self->deliverAppIntent();
                break;
            case Payload::Online: {
                // An unknown connection type sends the event without a payload.
                auto type = XQReachabilitySource::connectionTypeDescription()();
                self->deliver(event,
                    type ? std::optional<base::Value>(base::Value { { "connectionType", *type } })
                         : std::nullopt);
                break;
            }
            case Payload::SmartUpdate:
                self->deliver(event,
                    notification.userInfo().is_null()
                        ? std::nullopt
                        : std::optional<base::Value>(base::Value { { "value", notification.userInfo() } }));
                break;
            case Payload::KeyboardShow:
            case Payload::KeyboardHide:
                self->keyboardEvent(event, notification);
                break;
            }
        });
}

void XQEventListener::uninstall(const Source& source)
{
    if (!(m_eventFlags.*source.flag))
        return;
    // Clearing the flag makes the next registration a first one again, which installs a new
    // observer and repeats the answers tied to a first install.
    m_eventFlags.*source.flag = false;
    auto found = m_observers.find(source.event);
    if (found != m_observers.end()) {
        base::NotificationCenter::defaultCenter().removeObserver(found->second);
        m_observers.erase(found);
    }
}

void XQEventListener::keyboardEvent(const std::string& name, const base::Notification& notification)
{
    // Only while the page is in a window; a page that is no view (a stand-in) counts as shown.
    auto page = webView();
    if (auto* view = dynamic_cast<ui::View*>(page.get()); view && !view->window())
        return;
    // Hiding has no height to report, so the notification's user info is not read.
    if (name == "keyboardhide") {
        deliver(name, emptyPayload());
        return;
    }
    base::Value frame
        = dictValueForKey(notification.userInfo(), ui::KeyboardFrameEndUserInfoKey, base::Value::object());
    // The height is cut to whole points: 335.5 is sent as 335. Without a frame in the notification
    // "h" is 0.
    deliver(name, base::Value { { "h", static_cast<int64_t>(floatValueForKey(frame, "height", 0)) } });
}

// Gestures -------------------------------------------------------------------------------------------------

std::shared_ptr<ui::SwipeGestureRecognizer> XQEventListener::swipeRecognizer(const std::string& name) const
{
    int index = swipeIndex(name);
    return index < 0 ? nullptr : m_swipes[static_cast<size_t>(index)].recognizer;
}

void XQEventListener::installSwipe(const std::string& name)
{
    // The caller has already checked that the name is a swipe.
    const auto index = static_cast<size_t>(swipeIndex(name));
    const SwipeKind& kind = swipeKinds[index];
    if (m_eventFlags.*kind.flag)
        return;
    auto page = webView();
    // Stays empty when the page is gone, has no scroll view or is no view. The flag is then not
    // set, so a later registration tries again.
    std::shared_ptr<ui::View> view;
    if (kind.onScrollView)
        view = page ? page->scrollView() : nullptr;
    else if (auto* container = dynamic_cast<ui::View*>(page.get()))
        view = container->shared();
    if (!view)
        return;
    std::weak_ptr<XQEventListener> weakSelf = shared_from_this();
    std::string event = kind.event;
    auto recognizer
        = ui::SwipeGestureRecognizer::create([weakSelf, event](ui::SwipeGestureRecognizer& swipe) {
              auto self = weakSelf.lock();
              if (self && swipe.state() == ui::GestureRecognizerState::Recognized)
                  self->deliver(event, emptyPayload());
          });
    recognizer->setDirection(kind.direction);
    view->addGestureRecognizer(recognizer);
    // The view is kept with its recognizer, so removal addresses the view it was added to even if
    // the page has another scroll view by then.
    m_swipes[index] = { recognizer, view };
    m_eventFlags.*kind.flag = true;
}

void XQEventListener::uninstallSwipe(const std::string& name)
{
    const auto index = static_cast<size_t>(swipeIndex(name));
    Swipe& swipe = m_swipes[index];
    // Also correct for a swipe that was never installed: the slot is empty and only gets reset.
    if (auto view = swipe.view.lock(); view && swipe.recognizer)
        view->removeGestureRecognizer(swipe.recognizer.get());
    swipe = {};
    m_eventFlags.*swipeKinds[index].flag = false;
}

std::optional<base::Value> XQEventListener::touchPayload(const ui::GestureRecognizer& recognizer) const
{
    auto page = webView();
    auto* container = dynamic_cast<ui::View*>(page.get());
    if (!container)
        return std::nullopt;
    ui::Point client = recognizer.locationInView(container);
    auto scroll = page->scrollView();
    // The client values are measured in the container, the page values in the scroll view. Without
    // a scroll view both pairs are equal.
    ui::Point inPage = scroll ? recognizer.locationInView(scroll.get()) : client;
    return base::Value { { "clientX", client.x }, { "clientY", client.y }, { "pageX", inPage.x },
        { "pageY", inPage.y } };
}

// The result tells the caller whether the tap went to the page: false when nobody listens or no
// position can be worked out.
bool XQEventListener::handleTapIfNeed(const ui::GestureRecognizer& recognizer)
{
    if (callbackId("tap") < 1)
        return false;
    auto payload = touchPayload(recognizer);
    if (!payload)
        return false;
    deliver("tap", std::move(payload));
    return true;
}

bool XQEventListener::handleLongPressIfNeed(const ui::GestureRecognizer& recognizer)
{
    // A long press passes through several states; reacting to Began alone sends one event per
    // press.
    if (callbackId("longpress") < 1 || recognizer.state() != ui::GestureRecognizerState::Began)
        return false;
    auto payload = touchPayload(recognizer);
    if (!payload)
        return false;
    deliver("longpress", std::move(payload));
    return true;
}

// Event centre ------------------------------------------------------------------------------------------

void XQEventListener::customEvent(const base::Notification& notification)
{
    auto event = notification.objectAs<KIVEvent>();
    // A notification without a KIVEvent or without a name is ignored.
    if (!event || !event->name())
        return;
    std::string name = normalizedName(*event->name());
    if (callbackId(name) < 1)
        return;
    // The user info arrives as "value"; an event without any, such as "appidle", sends {"value":
    // ""}.
    deliver(name, base::Value { { "value", event->userInfo().value_or(base::Value("")) } });
}

// Page container, windows and tab layouts ----------------------------------------------------------------

void XQEventListener::windowDidAppear()
{
    deliver("viewappear", emptyPayload());
}

void XQEventListener::windowDidDisappear()
{
    deliver("viewdisappear", emptyPayload());
}

void XQEventListener::safeAreaInsetsDidChange()
{
    auto page = webView();
    auto* container = dynamic_cast<XQWebView*>(page.get());
    // Nothing is sent while the container has an empty frame.
    if (!container || container->frame().isEmpty())
        return;
    ui::EdgeInsets insets = container->xq_safeAreaInsets();
    deliver("safeareachanged",
        base::Value { { "safeArea",
            { { "top", insets.top }, { "left", insets.left }, { "bottom", insets.bottom },
                { "right", insets.right } } } });
}

void XQEventListener::userInterfaceStyleDidChange()
{
    // Every style other than Dark is reported as "light".
    bool dark = ui::Application::shared().interfaceStyle() == ui::InterfaceStyle::Dark;
    deliver("interfacestylechanged", base::Value { { "style", dark ? "dark" : "light" } });
}

void XQEventListener::handleNavTitleEvent()
{
    deliver("navtitle", emptyPayload());
}

void XQEventListener::handleLeftButtonEvent(int64_t index)
{
    callbackBarButtonEventWithType("left", index);
}

void XQEventListener::handleRightButtonEvent(int64_t index)
{
    callbackBarButtonEventWithType("right", index);
}

void XQEventListener::callbackBarButtonEventWithType(const std::string& type, int64_t index)
{
    deliver("navitembtn", base::Value { { "type", type }, { "index", index } });
}

void XQEventListener::handleTabFrameEvent(int64_t index, const std::optional<std::string>& name)
{
    // A frame without a name is reported with "".
    deliver("tabframe", base::Value { { "index", index }, { "name", name.value_or("") } });
}

// Lets the native handler return before the page's script is called. The weak reference covers a
// listener that dies in between, and passing this as the owner lets the destructor cancel the
// call.
void XQEventListener::performOnNextTurn(std::function<void(XQEventListener&)> work)
{
    std::weak_ptr<XQEventListener> weakSelf = shared_from_this();
    base::RunLoop::main().performAfter(
        0,
        [weakSelf, work = std::move(work)] {
            if (auto self = weakSelf.lock())
                work(*self);
        },
        this, base::RunLoopMode::Common);
}

bool XQEventListener::handleTabBarButtonEventIfNeed(int64_t index)
{
    // The answer is given at once, while the event follows on the next turn. If the page removes
    // its callback in between, true has been returned but deliver sends nothing.
    if (callbackId("tabitembtn") < 1)
        return false;
    performOnNextTurn([index](XQEventListener& self) {
        self.deliver("tabitembtn", base::Value { { "index", index } });
    });
    return true;
}

bool XQEventListener::handleBackButtonEventIfNeed()
{
    if (callbackId("navbackbtn") < 1 && callbackId("keyback") < 1)
        return false;
    performOnNextTurn([](XQEventListener& self) {
        // Either name is enough to take over the back button. Both are tried, and deliver skips
        // the one that is not registered.
        self.deliver("navbackbtn", emptyPayload());
        self.deliver("keyback", emptyPayload());
    });
    return true;
}

bool XQEventListener::handleSlidBackEventIfNeed()
{
    // A slide back needs both the "keyback" callback and the slidBackIntercept option. Checking
    // the callback also covers an option left over after the event was removed.
    if (callbackId("keyback") < 1 || !m_eventFlags.slidBackIntercept)
        return false;
    performOnNextTurn([](XQEventListener& self) { self.deliver("keyback", emptyPayload()); });
    return true;
}

// Scrolling
// --------------------------------------------------------------------------------------------------

void XQEventListener::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    ui::Point offset = scrollView.contentOffset();
    // 1 means the offset grew (towards the bottom), 2 that it shrank, 0 that only the horizontal
    // position or nothing changed. The comparison needs the previous offset, so that is replaced
    // afterwards.
    if (offset.y > m_lastContentOffset.y)
        m_eventFlags.scrollDirection = 1;
    else if (offset.y < m_lastContentOffset.y)
        m_eventFlags.scrollDirection = 2;
    else
        m_eventFlags.scrollDirection = 0;
    m_lastContentOffset = offset;
    // Uses the direction set just above and runs whether or not "scroll" is registered.
    testScrollToBottom(scrollView);
    // Scroll steps come often, so the payload is built only for a page that listens.
    if (callbackId("scroll") < 1)
        return;
    ui::Size content = scrollView.contentSize();
    ui::Size client = scrollView.bounds().size;
    deliver("scroll",
        base::Value { { "scrollLeft", offset.x }, { "scrollTop", offset.y }, { "scrollWidth", content.width },
            { "scrollHeight", content.height }, { "clientWidth", client.width },
            { "clientHeight", client.height } });
}

void XQEventListener::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate)
{
    // The view is still moving; scrollViewDidEndDecelerating does the final test when it comes to
    // rest.
    if (willDecelerate)
        return;
    testScrollToBottom(scrollView);
    // Cleared after the test, so the next one measures from zero and not from the last report.
    m_eventFlags.scrollToBottomReportTime = 0;
}

void XQEventListener::scrollViewDidEndDecelerating(ui::ScrollView& scrollView)
{
    testScrollToBottom(scrollView);
    m_eventFlags.scrollToBottomReportTime = 0;
}

void XQEventListener::scrollViewDidScrollToTop(ui::ScrollView&)
{
    // Sent without a payload, unlike most events here, which carry at least an empty object.
    deliver("backtotop", std::nullopt);
}

void XQEventListener::testScrollToBottom(ui::ScrollView& scrollView)
{
    // Only a movement towards the bottom counts; scrolling up inside the threshold stays silent.
    if (!m_eventFlags.haveAddScrollToBottomEvent || m_eventFlags.scrollDirection != 1)
        return;
    double offset = scrollView.contentOffset().y;
    if (offset <= 0)
        return;
    ui::Size content = scrollView.contentSize();
    // With a content height of 2000, a visible height of 800 and a threshold of 100, the event is
    // due from an offset of 1100.
    if (offset < content.height - scrollView.bounds().size.height - m_eventFlags.scrollToBottomThreshold)
        return;
    double now = base::RunLoop::main().now();
    bool intervalPassed = now - m_eventFlags.scrollToBottomReportTime > 1.0;
    // Within a second of the last report the event is held back, because many scroll steps fall
    // inside the threshold. A changed content height, for example after the page has loaded more
    // rows, lets it through at once.
    if (!intervalPassed && content.height == m_lastContentSize.height)
        return;
    // Time and content size are stored only when the event is due, so suppressed steps do not
    // extend the waiting time.
    m_eventFlags.scrollToBottomReportTime = now;
    m_lastContentSize = content;
    deliver("scrolltobottom", emptyPayload());
}
