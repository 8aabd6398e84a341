#pragma once

#include "platform/base/Value.h"
#include "platform/device/Permissions.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

// An alarm of an event: seconds relative to the event's start (0: at the start).
struct CalendarAlarm {
    double relativeOffset = 0;
    bool operator==(const CalendarAlarm&) const = default;
};

// One calendar event. Dates are seconds since 1970.
struct CalendarEvent {
    std::string identifier; // empty until saved
    std::string calendarIdentifier;
    std::string title;
    std::string notes;
    std::string location;
    std::optional<double> startDate;
    std::optional<double> endDate;
    std::vector<CalendarAlarm> alarms;
};

// The device's calendar: events with alarms in one calendar, kept in a JSON file of the current
// sandbox (Library/Calendar/events.json, read and written whole on every use so that a fresh
// sandbox is a fresh calendar), and the application's access to events and to reminders. Access
// requests ask the simulated user when not determined (Permissions' scripted answers, default
// grant) and answer on a later turn of the main run loop. The store may be used from any thread.
class CalendarStore {
public:
    enum class Entity { Event, Reminder };

    static constexpr const char* defaultCalendarIdentifier = "calendar-default";

    PermissionState authorizationStatus(Entity entity) const;
    void setAuthorizationStatus(Entity entity, PermissionState state);
    void setScriptedAnswer(Entity entity, ScriptedAnswer answer);
    // granted, and an error text when the store could not ask (none here).
    using AccessCompletion = std::function<void(bool granted, std::optional<std::string> error)>;
    void requestAccess(Entity entity, AccessCompletion completion);

    // Saves a new event (giving it an identifier) or replaces the one with its identifier. Fails,
    // changing nothing, without a start or an end, with an end before the start, or when the
    // file cannot be written.
    bool saveEvent(CalendarEvent& event);
    // False when there is no such event.
    bool removeEvent(const std::string& identifier);
    std::optional<CalendarEvent> eventWithIdentifier(const std::string& identifier) const;
    // Whether the event overlaps [start, end], ends included.
    static bool overlaps(const CalendarEvent& event, double start, double end);
    // Every event, in the order saved: one reading of the file for work that looks at many ranges.
    std::vector<CalendarEvent> allEvents() const;
    size_t eventCount() const;

    std::string filePath() const;
    // Access back to not determined with granting answers; the events stay with their sandbox.
    void reset();

    // The device profile's "calendar" entry: the application's access to events and to reminders
    // and what the simulated user answers when asked,
    //   {"events": "granted", "reminders": "undetermined", "answers": {"reminders": "denied"}}
    // in Permissions' words. Absent keys keep their value. False with a message in `error`,
    // changing nothing, for an unknown word or an entry of the wrong type.
    bool load(const base::Value& json, std::string* error);

private:
    std::vector<CalendarEvent> load() const;
    bool store(const std::vector<CalendarEvent>& events) const;

    mutable std::mutex m_mutex;
    std::map<Entity, PermissionState> m_states;
    std::map<Entity, ScriptedAnswer> m_answers;
};

} // namespace device
