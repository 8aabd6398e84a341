/*
 * Lets a page ask for calendar or reminder access and add, change, remove, fetch and list calendar
 * events. The store behind it is the one XQEventStore hands out; events pass from page
 * dictionaries into CalendarEvent through saveEvent and back out through recordOf. Adding waits
 * for the access answer and then saves on the main thread, while listing works out its bounds
 * first and does the rest on a background queue. The only state kept between calls is m_eventId,
 * the id last passed to a removal, which updating and fetching treat as gone.
 */
#include "modules/device/calendar/XQCalendarMemo.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/device/calendar/XQEventStore.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/device/DeviceClock.h"
#include "platform/device/DeviceDates.h"
#include "platform/device/PrivacyDetails.h"

#include <algorithm>
#include <map>

XQ_REGISTER_CLASS(XQCalendarMemo, XQModule)
{
    cls.instanceMethod("jsmethod_remindersAuth:", &XQCalendarMemo::jsmethod_remindersAuth);
    cls.instanceMethod("jsmethod_requestAuth:", &XQCalendarMemo::jsmethod_requestAuth);
    cls.instanceMethod("jsmethod_addEvent:", &XQCalendarMemo::jsmethod_addEvent);
    cls.instanceMethod("jsmethod_removeEvent:", &XQCalendarMemo::jsmethod_removeEvent);
    cls.instanceMethod("jsmethod_updateEvent:", &XQCalendarMemo::jsmethod_updateEvent);
    cls.instanceMethod("jsmethod_getEventById:", &XQCalendarMemo::jsmethod_getEventById);
    cls.instanceMethod("jsmethod_getAllEvent:", &XQCalendarMemo::jsmethod_getAllEvent);
}

namespace {

using device::CalendarStore;
using device::DeviceDates;
using device::PermissionState;

// A free function, so the completions and the background listing reach the store without needing a
// live module.
device::CalendarStore& calendar()
{
    return XQEventStore::shareInstance().calendar();
}

base::Value authorizationAnswer(PermissionState state)
{
    auto word = device::authorizationWord(state);
    return { { "status", word.status }, { "details", word.details } };
}

std::string eventIdOf(const std::shared_ptr<XQModuleMethodContext>& context)
{
    return stringValueForKey(context->param(), "eventId", std::string());
}

} // namespace

// A missing "entityType" means calendar, and so does exactly "calendar"; any other text, a
// misspelling included, selects reminders.
CalendarStore::Entity XQCalendarMemo::entityFor(const base::Value& param)
{
    return stringValueForKey(param, "entityType", "calendar") == "calendar" ? CalendarStore::Entity::Event
                                                                            : CalendarStore::Entity::Reminder;
}

// Access ---------------------------------------------------------------------------------------------

void XQCalendarMemo::jsmethod_remindersAuth(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // Serves both kinds despite its name: without an "entityType" the answer is about the
    // calendar. It only reads the current state and asks the user nothing.
    context->callbackWithRet(
        authorizationAnswer(calendar().authorizationStatus(entityFor(context->param()))), std::nullopt, true);
}

void XQCalendarMemo::jsmethod_requestAuth(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The completion holds the context and no module, so the answer goes out even if the module
    // has gone by then. It is passed to the main thread whichever thread the store completes on.
    // An error counts as a refusal: granted = true together with an error answers {"granted":
    // false}.
    calendar().requestAccess(
        entityFor(context->param()), [context](bool granted, std::optional<std::string> error) {
            base::runOnMain([context, granted, error] {
                context->callbackWithRet(
                    base::Value { { "granted", !error && granted } }, std::nullopt, true);
            });
        });
}

// Saving ---------------------------------------------------------------------------------------------

bool XQCalendarMemo::saveEvent(device::CalendarEvent& event, const base::Value& params)
{
    // Each field is overwritten, not merged. On an update, a title, description or location the
    // page leaves out becomes empty, and a time it leaves out is replaced too, so the page has to
    // send the whole event each time.
    event.title = stringValueForKey(params, "title", std::string());
    event.notes = stringValueForKey(params, "description", std::string());
    event.location = stringValueForKey(params, "location", std::string());
    // Times that do not read leave the event without them, and an event without both times is
    // not saved.
    event.startDate = DeviceDates::parseDateTime(stringValueForKey(params, "startTime", std::string()));
    event.endDate = DeviceDates::parseDateTime(stringValueForKey(params, "endTime", std::string()));
    // One alarm at the start: saving again keeps it instead of adding another.
    bool hasStartAlarm = std::any_of(event.alarms.begin(), event.alarms.end(),
        [](const device::CalendarAlarm& a) { return a.relativeOffset == 0; });
    // The alarm test matters for updates, where the event arrives with the alarms it was stored
    // with: one that already has offset 0 keeps its list as it is, and one with only an offset of
    // -600 ends up with both.
    if (!hasStartAlarm)
        event.alarms.push_back({ 0 });
    // Set on every save, so updating an event that sits in another calendar assigns it to the
    // default one.
    event.calendarIdentifier = XQEventStore::shareInstance().defaultCalendarForNewEvents();
    return calendar().saveEvent(event);
}

void XQCalendarMemo::jsmethod_addEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The access answer can come after the page has gone, so the completion holds the module
    // weakly and checks it on the main thread before using it. The context is held strongly
    // because its param() is read only then.
    std::weak_ptr<XQModule> weak = weak_from_this();
    calendar().requestAccess(
        CalendarStore::Entity::Event, [weak, context](bool granted, std::optional<std::string> error) {
            base::runOnMain([weak, context, granted, error] {
                auto self = std::static_pointer_cast<XQCalendarMemo>(weak.lock());
                if (!self || error)
                    return;
                if (!granted) {
                    base::Log::line("not granted");
                    return;
                }
                // saveEvent takes the event by reference, and the identifier is read from that
                // same object after the save. Success therefore needs both a true result and an
                // identifier the page can use later.
                device::CalendarEvent event;
                if (self->saveEvent(event, context->param()) && !event.identifier.empty())
                    context->callbackWithRet(
                        base::Value { { "status", true }, { "eventId", event.identifier } }, std::nullopt,
                        true);
                else
                    context->callbackWithRet(base::Value { { "status", false } }, std::nullopt, true);
            });
        });
}

void XQCalendarMemo::jsmethod_removeEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string identifier = eventIdOf(context);
    // Remembered before the store is asked and kept whatever it answers. From here on updateEvent
    // answers false and getEventById an empty result for this id, until another removal replaces
    // it; only the latest id is held.
    m_eventId = identifier;
    bool removed = calendar().removeEvent(identifier);
    context->callbackWithRet(base::Value { { "status", removed } }, std::nullopt, true);
}

void XQCalendarMemo::jsmethod_updateEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string identifier = eventIdOf(context);
    auto event = calendar().eventWithIdentifier(identifier);
    // The order of the tests counts: the event must be known to exist before it is dereferenced,
    // and saveEvent, which writes to the store, runs only when both earlier tests pass. Before any
    // removal m_eventId is empty and differs from every identifier.
    bool saved = identifier != m_eventId && event && saveEvent(*event, context->param());
    context->callbackWithRet(base::Value { { "status", saved } }, std::nullopt, true);
}

// Reading ----------------------------------------------------------------------------------------------

base::Value XQCalendarMemo::recordOf(const device::CalendarEvent& event, const std::string& identifier)
{
    // Only "eventId" is present in every record. Empty texts and missing times leave their key
    // out, so a reader must take an absent key as "not set".
    base::Value record { { "eventId", identifier } };
    if (!event.title.empty())
        record["title"] = event.title;
    if (!event.notes.empty())
        record["description"] = event.notes;
    if (!event.location.empty())
        record["location"] = event.location;
    if (event.startDate)
        record["startTime"] = DeviceDates::formatDateTime(*event.startDate);
    if (event.endDate)
        record["endTime"] = DeviceDates::formatDateTime(*event.endDate);
    return record;
}

void XQCalendarMemo::jsmethod_getEventById(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string identifier = eventIdOf(context);
    auto event = identifier == m_eventId ? std::nullopt : calendar().eventWithIdentifier(identifier);
    // Nothing found (or the event this page removed last): an empty result, so the page is not
    // left waiting.
    base::Value result = event ? recordOf(*event, identifier) : base::Value::object();
    context->callbackWithRet(base::Value { { "result", result } }, std::nullopt, true);
}

double XQCalendarMemo::searchBound(const base::Value& bound, const std::string& years,
    const std::string& month, const std::string& day, double otherwise)
{
    if (!bound.is_object())
        return otherwise;
    // Parts are filled in one by one. With defaults 2024, 05 and 06, a bound of {"years": "2020"}
    // becomes "2020-05-06". A text that parseDate cannot read falls back to `otherwise`, just as a
    // bound that is no dictionary does.
    std::string text = stringValueForKey(bound, "years", years) + "-"
        + stringValueForKey(bound, "month", month) + "-" + stringValueForKey(bound, "day", day);
    return DeviceDates::parseDate(text).value_or(otherwise);
}

std::vector<std::pair<double, double>> XQCalendarMemo::searchWindows(double start, double end)
{
    std::vector<std::pair<double, double>> windows;
    // From 0 to 40000000 this gives (0, 31536000) and (31536000, 40000000). The last window is cut
    // to `end` exactly, which is what stops the loop. When `start` is not before `end` there are
    // no windows, and the listing is empty.
    for (double w = start; w < end;) {
        double windowEnd = std::min(w + windowLength, end);
        windows.emplace_back(w, windowEnd);
        w = windowEnd;
    }
    return windows;
}

void XQCalendarMemo::jsmethod_getAllEvent(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string today = DeviceDates::formatDate(device::DeviceClock::now());
    // Cuts a "yyyy-MM-dd" text by position: "2024-05-06" gives "2024", "05" and "06".
    std::string year = today.substr(0, 4), month = today.substr(5, 2), day = today.substr(8, 2);
    const base::Value& param = context->param();
    // The defaults for missing parts differ: today's date for the start, 2018-01-01 for the
    // finish. They apply only when the page sends a dictionary; without one the range is open on
    // that side, down to distantPast or up to distantFuture.
    double start
        = searchBound(dictValueForKey(param, "startTime", base::Value()), year, month, day, distantPast);
    double end
        = searchBound(dictValueForKey(param, "finishTime", base::Value()), "2018", "01", "01", distantFuture);
    // The bounds are captured as plain numbers and the helpers used inside are static, so the work
    // does not depend on the module staying alive. The answer is sent from this queue, not from
    // the main thread.
    base::BackgroundQueue::global().async([context, start, end] {
        // An event that crosses a window boundary overlaps both windows but must be listed once,
        // so `found` is keyed by identifier. A map iterates in key order, so `order` separately
        // keeps the sequence of first appearance: by window, then as the store returned them.
        std::map<std::string, device::CalendarEvent> found;
        std::vector<std::string> order;
        // The store is read once; each window then picks its events from that reading (about
        // four thousand windows from the distant past to the distant future).
        auto events = calendar().allEvents();
        for (const auto& [from, to] : searchWindows(start, end)) {
            for (const auto& event : events) {
                if (!CalendarStore::overlaps(event, from, to))
                    continue;
                if (!found.count(event.identifier))
                    order.push_back(event.identifier);
                found[event.identifier] = event;
            }
        }
        base::Value records = base::Value::array();
        for (const auto& identifier : order)
            records.push_back(recordOf(found[identifier], identifier));
        context->callbackWithRet(base::Value { { "result", records } }, std::nullopt, true);
    });
}
