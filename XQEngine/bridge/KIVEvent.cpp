/*
 * Builds events through two factories that differ in the type of the name they take.
 */
#include "XQEngine/bridge/KIVEvent.h"

#include "XQEngine/runtime/XQRuntime.h"

XQ_REGISTER_CLASS(KIVEvent, XQObject)
{
}

std::shared_ptr<KIVEvent> KIVEvent::eventWithName(
    const base::Value& name, std::optional<base::Value> userInfo)
{
    auto event = std::make_shared<KIVEvent>();
    // An empty text still counts as a name; any other kind of value leaves it unset, and
    // KIVEventCenter::customEvent() drops the event.
    if (name.is_string())
        event->m_name = name.get<std::string>();
    event->m_userInfo = std::move(userInfo);
    return event;
}

std::shared_ptr<KIVEvent> KIVEvent::eventWithName(std::string name, std::optional<base::Value> userInfo)
{
    auto event = std::make_shared<KIVEvent>();
    event->m_name = std::move(name);
    event->m_userInfo = std::move(userInfo);
    return event;
}
