#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Notification;
}
class KIVEvent;
class KIVEventObserver;
class XQWebViewSupportLayer;

// The process-wide bus of named events between native code and pages. Every send posts the one
// notification "kEventsCustomNotification" on the default notification centre with the event as
// its object; native observers registered here and the page event listeners both hear it, so
// they share one namespace of names. Sending is synchronous, on the sender's thread.
//
// A few names steer the engine itself (the IDE link, the restart): native code may send them,
// pages only where the engine expects it and only from pages of the main widget
// (sendEventFromPage).
class KIVEventCenter : public XQObject, public std::enable_shared_from_this<KIVEventCenter> {
public:
    static constexpr const char* customNotification = "kEventsCustomNotification";

    static std::shared_ptr<KIVEventCenter> defaultCenter();
    ~KIVEventCenter() override;

    void sendEvent(const std::shared_ptr<KIVEvent>& event);
    void sendEventWithName(const base::Value& name, std::optional<base::Value> userInfo);
    void sendEventWithName(std::string name, std::optional<base::Value> userInfo);

    // A page's send (the "kiv" method sendEvent): refused (false, nothing sent) when the name
    // steers the engine and the page may not send it.
    bool sendEventFromPage(
        const base::Value& name, std::optional<base::Value> userInfo, const XQWebViewSupportLayer& page);
    // Names that steer the engine: "ConnectStudio" and "PrepareConnectStudio" (pages of the main
    // widget may send them) and "willRebootApp" (the engine's own code only).
    static bool isSteeringEvent(std::string_view name);
    static bool pageMaySend(std::string_view name, const XQWebViewSupportLayer& page);

    // Native observers. No duplicate check: a record registered twice is called twice.
    void addEventListener(const std::shared_ptr<XQObject>& target, std::string selector, std::string name);
    void removeEventListener(const XQObject* target, std::string_view name);
    void removeEventListener(const XQObject* target);
    std::vector<std::shared_ptr<KIVEventObserver>> observers() const { return m_observers; }

    // Delivery to the native observers whose name equals the event's exactly.
    void customEvent(const base::Notification& notification);

    KIVEventCenter() = default;

private:
    void start();

    std::vector<std::shared_ptr<KIVEventObserver>> m_observers;
};
