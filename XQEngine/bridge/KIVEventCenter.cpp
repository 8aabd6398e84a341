/*
 * Carries named events from native code and pages to native observers by way of the default
 * notification centre. Each send posts a KIVEvent, and customEvent(), which start() subscribes to
 * that notification, calls the observers registered under its name. Sends from pages pass a check
 * of the name first. Observers are kept as records that do not keep their targets alive.
 */
#include "XQEngine/bridge/KIVEventCenter.h"

#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventObserver.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"

#include <algorithm>

XQ_REGISTER_CLASS(KIVEventCenter, XQObject)
{
}

std::shared_ptr<KIVEventCenter> KIVEventCenter::defaultCenter()
{
    // Lives as long as the process: objects that the process's end destroys later than this
    // function's first caller (a static manager) still remove their listeners from it.
    static const auto* center = new std::shared_ptr<KIVEventCenter>([] {
        auto made = std::make_shared<KIVEventCenter>();
        // Called after make_shared and not from a constructor, because shared_from_this() works
        // only once a shared_ptr owns the object.
        made->start();
        return made;
    }());
    return *center;
}

KIVEventCenter::~KIVEventCenter()
{
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

void KIVEventCenter::start()
{
    // A strong pointer in the handler would let the subscription keep the centre alive, and the
    // destructor that ends the subscription would not run.
    std::weak_ptr<KIVEventCenter> weakSelf = shared_from_this();
    base::NotificationCenter::defaultCenter().addObserver(
        this, customNotification, [weakSelf](const base::Notification& notification) {
            if (auto self = weakSelf.lock())
                self->customEvent(notification);
        });
}

void KIVEventCenter::sendEvent(const std::shared_ptr<KIVEvent>& event)
{
    if (!event)
        return;
    base::NotificationCenter::defaultCenter().post(customNotification, event);
}

void KIVEventCenter::sendEventWithName(const base::Value& name, std::optional<base::Value> userInfo)
{
    sendEvent(KIVEvent::eventWithName(name, std::move(userInfo)));
}

void KIVEventCenter::sendEventWithName(std::string name, std::optional<base::Value> userInfo)
{
    sendEvent(KIVEvent::eventWithName(std::move(name), std::move(userInfo)));
}

bool KIVEventCenter::isSteeringEvent(std::string_view name)
{
    return name == "ConnectStudio" || name == "PrepareConnectStudio" || name == "willRebootApp";
}

bool KIVEventCenter::pageMaySend(std::string_view name, const XQWebViewSupportLayer& page)
{
    if (!isSteeringEvent(name))
        return true;
    if (name == "willRebootApp")
        return false;
    auto pageWidget = page.widget();
    auto mainWidget = XQWidget::mainWidget();
    // Both are tested for null because two missing widgets would compare equal and let the page
    // through.
    return pageWidget && mainWidget && pageWidget == mainWidget;
}

bool KIVEventCenter::sendEventFromPage(
    const base::Value& name, std::optional<base::Value> userInfo, const XQWebViewSupportLayer& page)
{
    // A name that is no text skips the check: its event stays nameless and customEvent() drops it.
    if (name.is_string() && !pageMaySend(name.get_ref<const std::string&>(), page)) {
        base::Log::line("refused event '" + name.get<std::string>() + "' from a page that may not send it");
        return false;
    }
    sendEventWithName(name, std::move(userInfo));
    return true;
}

void KIVEventCenter::addEventListener(
    const std::shared_ptr<XQObject>& target, std::string selector, std::string name)
{
    m_observers.push_back(std::make_shared<KIVEventObserver>(target, std::move(selector), std::move(name)));
}

void KIVEventCenter::removeEventListener(const XQObject* target, std::string_view name)
{
    // isTarget() is false for a record whose target has gone, so such records stay until the
    // overload without a name prunes them.
    std::erase_if(
        m_observers, [&](const auto& record) { return record->name() == name && record->isTarget(target); });
}

void KIVEventCenter::removeEventListener(const XQObject* target)
{
    // Records whose target has gone are pruned here too: they could never be called again.
    std::erase_if(
        m_observers, [&](const auto& record) { return record->isTarget(target) || !record->target(); });
}

void KIVEventCenter::customEvent(const base::Notification& notification)
{
    auto event = notification.objectAs<KIVEvent>();
    if (!event || !event->name())
        return;
    // A snapshot: observers may add or remove records while being called.
    const auto snapshot = m_observers;
    // A record removed during this loop is still called in this round; one added waits for the
    // next event.
    for (const auto& record : snapshot) {
        if (record->name() != *event->name())
            continue;
        auto target = record->target();
        // The test for an empty selector must come before back() below, which is undefined on an
        // empty string.
        if (!target || record->selector().empty() || !target->xq_respondsSelector(record->selector()))
            continue;
        // A trailing colon stands for one argument: "changed:" receives the event, "changed" is
        // called with none.
        if (record->selector().back() == ':')
            target->xq_invokeNoReturnMethod(record->selector(), XQValue(event));
        else
            target->xq_invokeNoReturnMethod(record->selector());
    }
}
