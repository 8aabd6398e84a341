#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/device/CalendarStore.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// Calendar events and access to the calendar and to reminders, on the process's one event store
// (XQEventStore). Event times are "yyyy-MM-dd HH:mm:ss" texts in the device's time zone.
//
// Every event has exactly one alarm at its start however often it is saved. Listing reads its
// range ({"years", "month", "day"} dictionaries) in the device's zone too, the zone in which the
// event times themselves are read and written, and walks it in touching one-year windows. Look-ups
// that find nothing answer an empty result instead of leaving the page waiting.
class XQCalendarMemo : public XQModule {
public:
    // Seconds since 1970 of the platform's distant past and distant future.
    static constexpr double distantPast = -62135596800.0;
    static constexpr double distantFuture = 64092211200.0;
    static constexpr double windowLength = 31536000.0; // 365 days

    static device::CalendarStore::Entity entityFor(const base::Value& param);
    // One bound of the listing: the dictionary's "years", "month", "day" (defaults given) as the
    // start of that day in the device's zone; `otherwise` when `bound` is no dictionary or names
    // no day.
    static double searchBound(const base::Value& bound, const std::string& years, const std::string& month,
        const std::string& day, double otherwise);
    // The windows of a listing from `start` to `end`: each at most windowLength, each starting
    // where the one before ended.
    static std::vector<std::pair<double, double>> searchWindows(double start, double end);
    static base::Value recordOf(const device::CalendarEvent& event, const std::string& identifier);

    void jsmethod_remindersAuth(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_requestAuth(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_addEvent(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_removeEvent(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_updateEvent(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getEventById(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getAllEvent(const std::shared_ptr<XQModuleMethodContext>& context);

    // Fills the event from the page's fields and saves it in the default calendar.
    bool saveEvent(device::CalendarEvent& event, const base::Value& params);

    const std::optional<std::string>& eventId() const { return m_eventId; }

private:
    std::optional<std::string> m_eventId;
};
