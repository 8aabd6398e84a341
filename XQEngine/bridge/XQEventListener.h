#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ScrollView.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace base {
class Notification;
}
namespace ui {
class GestureRecognizer;
class SwipeGestureRecognizer;
class View;
}
class XQModuleMethodContext;
class XQWebViewSupportLayer;

// A page container's registry of page events: one callback id per event name. Registering a
// system event installs its source (an application, keyboard, reachability or engine
// notification, or the scroll test); every event is an answer to the registered callback that
// keeps it alive (final only for "smartupdatefinish"). Custom events arrive through the event
// centre. Names of the system list match in any letter case, every other name exactly.
//
// Some registrations answer at once: "batterystatus" with the battery state, "viewappear" when
// the page's window has just appeared (its firstTriggerViewAppearEvent), and, at the first
// registration, "noticeclicked" and "appintent" with what the application delegate holds of the
// notification or URL that opened the application. The delegate is read by name
// ("noticeClickedUserInfo", "openUrlString", "appIntentPayload" or "appParam" and "sourceAppId")
// and its notification and URL are cleared a second after a page received them
// ("setNoticeClickedUserInfo:", "setOpenUrlString:"). "appidle" sets the idle watcher's threshold.
//
// Main thread, but for notification handlers, which run on the posting thread (result delivery
// moves itself to the main thread).
class XQEventListener : public XQObject,
                        public ui::ScrollViewDelegate,
                        public std::enable_shared_from_this<XQEventListener> {
public:
    struct EventFlags {
        bool haveAddCustomEvent = false;
        bool haveAddPauseEvent = false;
        bool haveAddResumeEvent = false;
        bool haveAddActiveEvent = false;
        bool haveAddInactiveEvent = false;
        bool haveAddBatterylowEvent = false;
        bool haveAddBatterystatusEvent = false;
        bool haveAddOnlineEvent = false;
        bool haveAddOfflineEvent = false;
        bool haveAddSwipeleftEvent = false;
        bool haveAddSwiperightEvent = false;
        bool haveAddSwipeupEvent = false;
        bool haveAddSwipedownEvent = false;
        bool haveAddShakeEvent = false;
        bool haveAddTakescreenshotEvent = false;
        bool haveAddNoticeclickedEvent = false;
        bool haveAddLaunchviewclickedEvent = false;
        bool haveAddAppintentEvent = false;
        bool haveAddSmartupdatefinishEvent = false;
        bool haveAddKeyboardshowEvent = false;
        bool haveAddKeyboardhideEvent = false;
        bool haveAddScrollToBottomEvent = false;
        uint32_t scrollToBottomThreshold = 0;
        // 0 no vertical movement, 1 the offset grew, 2 it shrank.
        uint64_t scrollDirection = 0;
        // Seconds on the main run loop's clock; 0 when unset.
        double scrollToBottomReportTime = 0;
        bool slidBackIntercept = false;
    };

    // Binds to the page and joins its scroll delegates.
    static std::shared_ptr<XQEventListener> initWithWebView(
        const std::shared_ptr<XQWebViewSupportLayer>& webView);
    XQEventListener() = default;
    ~XQEventListener() override;

    // The 31 system event names.
    static bool isDefaultEvent(std::string_view name);
    // The lower-case form of a system name; any other name unchanged.
    static std::string normalizedName(std::string_view name);

    // From the "kiv" module --------------------------------------------------------------------------
    // param "name", "extra" (options); the context's callback id.
    void addEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void addEventListener(const std::string& name, const base::Value& extra, int64_t cbId);
    void removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void removeEventListener(const std::string& name);
    // param "name", "extra": a send through the event centre; never answered.
    void sendEvent(const std::shared_ptr<XQModuleMethodContext>& context);

    // From the event centre's notification.
    void customEvent(const base::Notification& notification);

    // From the page container, windows and tab layouts ----------------------------------------------------
    void windowDidAppear();
    void windowDidDisappear();
    void safeAreaInsetsDidChange();
    void userInterfaceStyleDidChange();
    // A tap or a long press (just begun) on the page: true when the page listens for it and the
    // event was delivered, so that the container skips its own handling.
    bool handleTapIfNeed(const ui::GestureRecognizer& recognizer);
    bool handleLongPressIfNeed(const ui::GestureRecognizer& recognizer);
    bool haveAddTapEvent() const { return callbackId("tap") > 0; }
    bool haveAddLongpressEvent() const { return m_haveAddLongpressEvent; }
    void handleNavTitleEvent();
    void handleLeftButtonEvent(int64_t index);
    void handleRightButtonEvent(int64_t index);
    void callbackBarButtonEventWithType(const std::string& type, int64_t index);
    void handleTabFrameEvent(int64_t index, const std::optional<std::string>& name);
    bool handleTabBarButtonEventIfNeed(int64_t index);
    bool handleBackButtonEventIfNeed();
    bool handleSlidBackEventIfNeed();

    // ui::ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidScrollToTop(ui::ScrollView& scrollView) override;

    // State ------------------------------------------------------------------------------------------
    std::shared_ptr<XQWebViewSupportLayer> webView() const { return m_webView.lock(); }
    const std::map<std::string, int64_t>& evtDict() const { return m_evtDict; }
    int64_t callbackId(const std::string& name) const;
    const EventFlags& eventFlags() const { return m_eventFlags; }
    ui::Point lastContentOffset() const { return m_lastContentOffset; }
    ui::Size lastContentSize() const { return m_lastContentSize; }
    // The swipe recogniser installed for "swipeleft", "swiperight", "swipeup" or "swipedown".
    std::shared_ptr<ui::SwipeGestureRecognizer> swipeRecognizer(const std::string& name) const;

    // Sends the payload to the callback of the (already normalised) name, if any; true when sent.
    bool deliver(const std::string& name, std::optional<base::Value> payload);

private:
    using Installed = bool EventFlags::*;
    struct Source;
    static const Source* sourceFor(const std::string& name);

    void install(const Source& source);
    void uninstall(const Source& source);
    void installCustomEvent();
    void answerAtRegistration(const std::string& name, const base::Value& extra, bool firstInstall);
    void deliverNoticeClicked(base::Value info);
    void deliverAppIntent();
    void keyboardEvent(const std::string& name, const base::Notification& notification);
    void installSwipe(const std::string& name);
    void uninstallSwipe(const std::string& name);
    std::optional<base::Value> touchPayload(const ui::GestureRecognizer& recognizer) const;
    void testScrollToBottom(ui::ScrollView& scrollView);
    void performOnNextTurn(std::function<void(XQEventListener&)> work);

    std::weak_ptr<XQWebViewSupportLayer> m_webView;
    std::map<std::string, int64_t> m_evtDict;
    EventFlags m_eventFlags;
    std::map<std::string, base::NotificationCenter::ObserverId> m_observers;
    struct Swipe {
        std::shared_ptr<ui::SwipeGestureRecognizer> recognizer;
        std::weak_ptr<ui::View> view;
    };
    // Right, left, up, down.
    std::array<Swipe, 4> m_swipes;
    bool m_haveAddLongpressEvent = false;
    ui::Point m_lastContentOffset;
    ui::Size m_lastContentSize;
};
