/*
 * Keeps step samples in memory and answers queries about them through tasks posted to the main run
 * loop, so a handler never runs inside the call that caused it. Samples come from a fixture, which
 * is read in full before it replaces anything, or one at a time, which also wakes the observers
 * whose range they touch. Observers are kept by id and looked up again when their task runs, so a
 * stopped query stays silent. Fixture dates may be relative to the device's today, and are turned
 * into fixed seconds on loading.
 */
#include "platform/device/HealthStore.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"
#include "platform/device/DeviceClock.h"
#include "platform/device/DeviceDates.h"
#include "platform/device/ProfileEntry.h"

#include <algorithm>

namespace device {

namespace {

    // Both ends are inclusive: a sample from 100 to 200 overlaps a range that starts at 200. A
    // sample without one of its dates overlaps nothing, so neither queries nor observers meet it.
    bool overlaps(const StepSample& sample, double start, double end)
    {
        return sample.startDate && sample.endDate && *sample.startDate <= end && *sample.endDate >= start;
    }

    // A missing entry and one that is not a string both read as empty, so descriptive texts cannot
    // make a fixture fail.
    std::string textOf(const base::Value& json, const char* key)
    {
        auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // "today HH:mm:ss" or "today-N HH:mm:ss": that time of the day N days before the device's
    // today, in its zone.
    std::optional<double> relativeDateTime(std::string_view text)
    {
        constexpr std::string_view today = "today";
        if (text.substr(0, today.size()) != today)
            return std::nullopt;
        text.remove_prefix(today.size());
        double daysBefore = 0;
        if (!text.empty() && text.front() == '-') {
            text.remove_prefix(1);
            if (text.empty() || text.front() < '0' || text.front() > '9')
                return std::nullopt;
            // The count is read before its digits are dropped; "7 08:00:00" then leaves "
            // 08:00:00", with the space still in front.
            daysBefore = base::boundedNumber(text, base::NumberKind::Count).value_or(0);
            while (!text.empty() && text.front() >= '0' && text.front() <= '9')
                text.remove_prefix(1);
        }
        // The space is checked but kept, as it is the separator between the day and the time when
        // they are joined below.
        if (text.empty() || text.front() != ' ')
            return std::nullopt;
        // Noon of today, so that a day of 23 or 25 hours on the way back stays the day meant.
        auto start = DeviceDates::parseDate(DeviceDates::formatDate(DeviceClock::now()));
        if (!start)
            return std::nullopt;
        // On 2024-05-10, "today-7 08:00:00" goes from noon back seven times 24 hours to
        // 2024-05-03, and the joined text is "2024-05-03 08:00:00".
        std::string day = DeviceDates::formatDate(*start + 12 * 3600 - daysBefore * 24 * 3600);
        return day.empty() ? std::nullopt : DeviceDates::parseDateTime(day + std::string(text));
    }

    // A date entry: none when absent; false in `ok` when present but unreadable.
    std::optional<double> dateOf(const base::Value& json, const char* key, bool& ok)
    {
        auto found = json.find(key);
        if (found == json.end())
            return std::nullopt;
        std::optional<double> date;
        if (found->is_number()) {
            date = base::boundedNumber(*found, base::NumberKind::Quantity);
        } else if (found->is_string()) {
            const std::string& text = found->get_ref<const std::string&>();
            // The absolute form is tried first, then the one relative to today.
            date = DeviceDates::parseDateTime(text);
            if (!date)
                date = relativeDateTime(text);
        }
        // The flag is only ever lowered, so one flag can serve both dates of a sample.
        if (!date)
            ok = false;
        return date;
    }

} // namespace

void HealthStore::requestAuthorization(
    std::function<void(bool success, std::optional<std::string> error)> completion)
{
    // Taken at the time of the call: changing the setting before the answer arrives does not alter
    // it.
    bool fails = m_authorizationFails;
    base::RunLoop::main().post([completion = std::move(completion), fails] {
        if (fails)
            completion(false, std::string("Authorization request failed"));
        else
            completion(true, std::nullopt);
    });
}

HealthStore::QueryId HealthStore::startObserverQuery(double start, double end, UpdateHandler handler)
{
    QueryId query = m_nextQuery++;
    m_observers[query] = { start, end, std::move(handler) };
    // The observer must be stored first, because the posted task looks it up by id. Posting also
    // lets the caller receive the id before its handler runs.
    notify(query);
    return query;
}

void HealthStore::stopQuery(QueryId query)
{
    m_observers.erase(query);
}

void HealthStore::notify(QueryId query)
{
    base::RunLoop::main().post([this, query] {
        // The query may have been stopped between posting and running; its update is then dropped.
        auto found = m_observers.find(query);
        if (found == m_observers.end())
            return;
        UpdateHandler handler = found->second.handler; // the handler may stop its own query
        handler(std::nullopt);
    });
}

// The result is copied, sorted and cut during the call, so samples added before the handler runs
// are not in it.
void HealthStore::executeSampleQuery(double start, double end, size_t limit, SamplesHandler handler)
{
    std::vector<StepSample> found;
    for (const auto& sample : m_samples) {
        if (overlaps(sample, start, end))
            found.push_back(sample);
    }
    // The dates can be read unchecked because overlaps() lets through only samples that have both.
    // Samples with equal dates keep the order they were added in.
    std::stable_sort(found.begin(), found.end(), [](const StepSample& a, const StepSample& b) {
        if (*a.startDate != *b.startDate)
            return *a.startDate > *b.startDate;
        return *a.endDate > *b.endDate;
    });
    // Cut after sorting, so the newest samples remain; a limit of 0 means no cut.
    if (limit != 0 && found.size() > limit)
        found.resize(limit);
    base::RunLoop::main().post([handler = std::move(handler), found = std::move(found)]() mutable {
        handler(std::move(found), std::nullopt);
    });
}

void HealthStore::addSample(StepSample sample)
{
    // Stored before observers are notified, so a query made from their handlers finds it. Since
    // notify() only posts, no handler can change the observer map during this loop.
    m_samples.push_back(sample);
    for (const auto& [query, observer] : m_observers) {
        if (overlaps(sample, observer.start, observer.end))
            notify(query);
    }
}

bool HealthStore::load(const base::Value& fixture, std::string* error)
{
    ProfileEntry profileEntry("health", error);
    auto fail = [&profileEntry](std::string_view message) { return profileEntry.fail(message); };
    if (!fixture.is_object())
        return fail("not an object");
    // Gathered aside: each failure below returns before the store's own members are touched.
    std::vector<StepSample> samples;
    if (auto list = fixture.find("samples"); list != fixture.end()) {
        if (!list->is_array())
            return fail("\"samples\" is not an array");
        for (const auto& entry : *list) {
            // Counted from 1 for the message: with two samples read, the next is "sample 3".
            std::string place = "sample " + std::to_string(samples.size() + 1);
            if (!entry.is_object())
                return fail(place + " is not an object");
            StepSample sample;
            bool ok = true;
            sample.startDate = dateOf(entry, "startDate", ok);
            sample.endDate = dateOf(entry, "endDate", ok);
            if (!ok)
                return fail(
                    place + ": a date is neither \"yyyy-MM-dd HH:mm:ss\", \"today-N HH:mm:ss\" nor seconds");
            // An absent count is allowed and stays empty; one that is present must be readable.
            if (auto count = entry.find("count"); count != entry.end()) {
                sample.count = count->is_number() ? base::boundedNumber(*count, base::NumberKind::Quantity)
                                                  : std::nullopt;
                if (!sample.count)
                    return fail(place + ": \"count\" is not a finite number");
            }
            // Metadata, source and device are optional: one that is not an object is skipped and
            // leaves the default, without failing the fixture.
            if (auto metadata = entry.find("metadata"); metadata != entry.end() && metadata->is_object())
                sample.metadata = *metadata;
            if (auto source = entry.find("source"); source != entry.end() && source->is_object())
                sample.source
                    = { textOf(*source, "name"), textOf(*source, "version"), textOf(*source, "bId") };
            if (auto device = entry.find("device"); device != entry.end() && device->is_object())
                sample.device = HealthDevice { textOf(*device, "name"), textOf(*device, "manufacturer"),
                    textOf(*device, "model"), textOf(*device, "hardwareVersion"),
                    textOf(*device, "softwareVersion") };
            samples.push_back(std::move(sample));
        }
    }
    // Without an "available" entry the present setting stays.
    bool available = m_available;
    if (auto found = fixture.find("available"); found != fixture.end()) {
        if (!found->is_boolean())
            return fail("\"available\" is not true or false");
        available = found->get<bool>();
    }
    m_samples = std::move(samples);
    m_available = available;
    // Unlike availability this is set on each load: anything but "fails", or no entry, makes
    // authorization succeed.
    m_authorizationFails = textOf(fixture, "authorization") == "fails";
    return true;
}

// Answers false for a file that cannot be read as well as for a refused fixture, with no message
// for either.
bool HealthStore::loadFixtureFile(const std::string& path)
{
    auto text = base::FileUtils::readText(path);
    if (!text)
        return false;
    return loadFixture(base::parseJSON(*text));
}

// Tasks already posted for observers find nothing and do nothing. The id counter runs on, so such
// a task cannot reach a query started later.
void HealthStore::reset()
{
    m_available = true;
    m_authorizationFails = false;
    m_samples.clear();
    m_observers.clear();
}

} // namespace device
