/*
 * Keeps calendar events in a JSON file in the sandbox's library and the access permissions in
 * memory. Every event operation reads the whole file again, and a change writes the whole list
 * back, so no event list is cached between calls. One mutex covers both the permissions and the
 * read-change-write sequence on the file; the file helpers do not take it themselves and rely on
 * the public methods to hold it. Event operations do not consult the permission state, so a caller
 * that wants it enforced has to check it first.
 */
#include "platform/device/CalendarStore.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/base/Value.h"
#include "platform/device/ProfileEntry.h"

#include <glib.h>

#include <algorithm>

namespace device {

namespace {

    // An absent date is left out rather than written as 0, so that it reads back as absent and not
    // as a real date.
    base::Value toJSON(const CalendarEvent& event)
    {
        base::Value alarms = base::Value::array();
        for (const auto& alarm : event.alarms)
            alarms.push_back({ { "relativeOffset", alarm.relativeOffset } });
        base::Value json { { "identifier", event.identifier }, { "calendar", event.calendarIdentifier },
            { "title", event.title }, { "notes", event.notes }, { "location", event.location },
            { "alarms", alarms } };
        if (event.startDate)
            json["startDate"] = *event.startDate;
        if (event.endDate)
            json["endDate"] = *event.endDate;
        return json;
    }

    // A missing key and a value that is no string both give an empty text, so the reader cannot
    // tell them apart.
    std::string textOf(const base::Value& json, const char* key)
    {
        auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    std::optional<double> dateOf(const base::Value& json, const char* key)
    {
        auto found = json.find(key);
        if (found == json.end() || !found->is_number())
            return std::nullopt;
        return found->get<double>();
    }

    // The identifier is the one required field, since saving, finding and removing go by it; an
    // entry without one is dropped. Other fields fall back to empty text or no date.
    std::optional<CalendarEvent> fromJSON(const base::Value& json)
    {
        if (!json.is_object() || textOf(json, "identifier").empty())
            return std::nullopt;
        CalendarEvent event;
        event.identifier = textOf(json, "identifier");
        event.calendarIdentifier = textOf(json, "calendar");
        event.title = textOf(json, "title");
        event.notes = textOf(json, "notes");
        event.location = textOf(json, "location");
        event.startDate = dateOf(json, "startDate");
        event.endDate = dateOf(json, "endDate");
        if (auto alarms = json.find("alarms"); alarms != json.end() && alarms->is_array()) {
            // An alarm without a numeric offset is kept with offset 0 rather than dropped.
            for (const auto& alarm : *alarms)
                event.alarms.push_back({ dateOf(alarm, "relativeOffset").value_or(0) });
        }
        return event;
    }

} // namespace

PermissionState CalendarStore::authorizationStatus(Entity entity) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_states.find(entity);
    // No entry stands for NotDetermined, which is why clearing the map is enough to reset the
    // permissions.
    return found == m_states.end() ? PermissionState::NotDetermined : found->second;
}

void CalendarStore::setAuthorizationStatus(Entity entity, PermissionState state)
{
    std::lock_guard lock(m_mutex);
    m_states[entity] = state;
}

void CalendarStore::setScriptedAnswer(Entity entity, ScriptedAnswer answer)
{
    std::lock_guard lock(m_mutex);
    m_answers[entity] = answer;
}

// Only an undetermined entity uses the scripted answer, and the outcome is recorded as its state.
// With Deny scripted, the first request stores Denied and reports false; scripting Grant
// afterwards changes nothing until the state is undetermined again.
void CalendarStore::requestAccess(Entity entity, AccessCompletion completion)
{
    PermissionState state;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_states.find(entity);
        state = found == m_states.end() ? PermissionState::NotDetermined : found->second;
        if (state == PermissionState::NotDetermined) {
            auto answer = m_answers.find(entity);
            // Without a scripted answer access is granted. Limit counts as a full grant, because
            // the outcome here is only Authorized or Denied.
            bool grants = answer == m_answers.end() || answer->second == ScriptedAnswer::Grant
                || answer->second == ScriptedAnswer::Limit;
            state = grants ? PermissionState::Authorized : PermissionState::Denied;
            m_states[entity] = state;
        }
    }
    bool granted = state == PermissionState::Authorized;
    // Posted after the lock is released, so the completion can call back into the store.
    base::RunLoop::main().post(
        [completion = std::move(completion), granted] { completion(granted, std::nullopt); });
}

std::string CalendarStore::filePath() const
{
    return base::FileUtils::joinPath(base::Sandbox::current().libraryPath(), "Calendar/events.json");
}

// The caller must hold the mutex. A missing file, malformed text or a missing event list gives an
// empty result, while a single unusable entry is skipped and the rest are kept.
std::vector<CalendarEvent> CalendarStore::load() const
{
    std::vector<CalendarEvent> events;
    auto text = base::FileUtils::readText(filePath());
    if (!text)
        return events;
    base::Value json = base::parseJSON(*text);
    if (!json.is_object() || !json.contains("events") || !json["events"].is_array())
        return events;
    for (const auto& entry : json["events"]) {
        if (auto event = fromJSON(entry))
            events.push_back(std::move(*event));
    }
    return events;
}

bool CalendarStore::store(const std::vector<CalendarEvent>& events) const
{
    base::Value list = base::Value::array();
    for (const auto& event : events)
        list.push_back(toJSON(event));
    std::string path = filePath();
    // The directory has to exist before the file can be written. Its own result is not looked at;
    // the outcome of the write is what the caller gets.
    base::FileUtils::createDirectory(
        base::FileUtils::joinPath(base::Sandbox::current().libraryPath(), "Calendar"));
    return static_cast<bool>(
        base::FileUtils::writeAtomically(path, base::Value { { "events", list } }.dump(1)));
}

bool CalendarStore::saveEvent(CalendarEvent& event)
{
    // Both dates are required, and the end may equal the start: 100 to 100 is accepted, 100 to 99
    // is refused.
    if (!event.startDate || !event.endDate || *event.endDate < *event.startDate)
        return false;
    std::lock_guard lock(m_mutex);
    auto events = load();
    // Work is done on a copy, so the caller's event receives a new identifier only once the file
    // is written; after a failed write it still counts as new.
    CalendarEvent saved = event;
    if (saved.identifier.empty()) {
        gchar* uuid = g_uuid_string_random();
        // The text is copied into the event before GLib's buffer is freed.
        saved.identifier = uuid;
        g_free(uuid);
    }
    // An identifier that is given but not found in the file is no error: the event is appended
    // under it.
    auto existing = std::find_if(events.begin(), events.end(),
        [&](const CalendarEvent& e) { return e.identifier == saved.identifier; });
    if (existing != events.end())
        *existing = saved;
    else
        events.push_back(saved);
    if (!store(events))
        return false;
    event.identifier = saved.identifier;
    return true;
}

bool CalendarStore::removeEvent(const std::string& identifier)
{
    std::lock_guard lock(m_mutex);
    auto events = load();
    // This only rearranges the list in memory; an unknown identifier returns before the file is
    // written.
    auto removed = std::remove_if(
        events.begin(), events.end(), [&](const CalendarEvent& e) { return e.identifier == identifier; });
    if (identifier.empty() || removed == events.end())
        return false;
    events.erase(removed, events.end());
    return store(events);
}

std::optional<CalendarEvent> CalendarStore::eventWithIdentifier(const std::string& identifier) const
{
    std::lock_guard lock(m_mutex);
    for (auto& event : load()) {
        if (event.identifier == identifier)
            return event;
    }
    return std::nullopt;
}

// Both ends are inclusive: an event from 10 to 20 overlaps the range 20 to 30 but not 21 to 30. An
// event lacking either date overlaps nothing.
bool CalendarStore::overlaps(const CalendarEvent& event, double start, double end)
{
    return event.startDate && event.endDate && *event.startDate <= end && *event.endDate >= start;
}

std::vector<CalendarEvent> CalendarStore::allEvents() const
{
    std::lock_guard lock(m_mutex);
    return load();
}

size_t CalendarStore::eventCount() const
{
    std::lock_guard lock(m_mutex);
    return load().size();
}

// Everything is checked into local maps before the lock is taken, so a failing entry changes no
// permission or answer. Null is accepted and changes nothing.
bool CalendarStore::load(const base::Value& json, std::string* error)
{
    ProfileEntry profileEntry("calendar", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    if (json.is_null())
        return true;
    if (!json.is_object())
        return fail("not an object");
    static const std::pair<const char*, Entity> entities[]
        = { { "events", Entity::Event }, { "reminders", Entity::Reminder } };
    std::map<Entity, PermissionState> states;
    std::map<Entity, ScriptedAnswer> answers;
    const base::Value none;
    auto answersEntry = json.find("answers");
    if (answersEntry != json.end() && !answersEntry->is_object())
        return fail("\"answers\" is not an object");
    for (const auto& [key, entity] : entities) {
        if (auto found = json.find(key); found != json.end()) {
            auto state = found->is_string() ? permissionStateNamed(found->get<std::string>()) : std::nullopt;
            // Limited is refused here although it is a known state name, because calendar access
            // has no such state.
            if (!state || *state == PermissionState::Limited)
                return fail(
                    std::string("\"") + key + "\" is none of granted, denied, restricted, undetermined");
            states[entity] = *state;
        }
        if (answersEntry == json.end())
            continue;
        if (auto found = answersEntry->find(key); found != answersEntry->end()) {
            auto answer = found->is_string() ? scriptedAnswerNamed(found->get<std::string>()) : std::nullopt;
            // An empty optional differs from both values, so unknown names and values that are no
            // strings fail here too, and the dereference below has a value.
            if (answer != ScriptedAnswer::Grant && answer != ScriptedAnswer::Deny)
                return fail(std::string("the answer of \"") + key + "\" is neither granted nor denied");
            answers[entity] = *answer;
        }
    }
    std::lock_guard lock(m_mutex);
    // Merged key by key: an entity that the entry does not name keeps its earlier state and
    // answer.
    for (const auto& [entity, state] : states)
        m_states[entity] = state;
    for (const auto& [entity, answer] : answers)
        m_answers[entity] = answer;
    return true;
}

// Only permissions and scripted answers are cleared; the events file stays as it is.
void CalendarStore::reset()
{
    std::lock_guard lock(m_mutex);
    m_states.clear();
    m_answers.clear();
}

} // namespace device
