#include "platform/device/HealthStore.h"

#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/device/DeviceDates.h"

#include <algorithm>

namespace device {

namespace {

    bool overlaps(const StepSample& sample, double start, double end)
    {
        return sample.startDate && sample.endDate && *sample.startDate <= end && *sample.endDate >= start;
    }

    std::string textOf(const base::Value& json, const char* key)
    {
        auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // A date entry: none when absent; false in `ok` when present but unreadable.
    std::optional<double> dateOf(const base::Value& json, const char* key, bool& ok)
    {
        auto found = json.find(key);
        if (found == json.end())
            return std::nullopt;
        if (found->is_number())
            return found->get<double>();
        std::optional<double> date
            = found->is_string() ? DeviceDates::parseDateTime(found->get<std::string>()) : std::nullopt;
        if (!date)
            ok = false;
        return date;
    }

} // namespace

void HealthStore::requestAuthorization(
    std::function<void(bool success, std::optional<std::string> error)> completion)
{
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
        auto found = m_observers.find(query);
        if (found == m_observers.end())
            return;
        UpdateHandler handler = found->second.handler; // the handler may stop its own query
        handler(std::nullopt);
    });
}

void HealthStore::executeSampleQuery(double start, double end, size_t limit, SamplesHandler handler)
{
    std::vector<StepSample> found;
    for (const auto& sample : m_samples) {
        if (overlaps(sample, start, end))
            found.push_back(sample);
    }
    std::stable_sort(found.begin(), found.end(), [](const StepSample& a, const StepSample& b) {
        if (*a.startDate != *b.startDate)
            return *a.startDate > *b.startDate;
        return *a.endDate > *b.endDate;
    });
    if (limit != 0 && found.size() > limit)
        found.resize(limit);
    base::RunLoop::main().post([handler = std::move(handler), found = std::move(found)]() mutable {
        handler(std::move(found), std::nullopt);
    });
}

void HealthStore::addSample(StepSample sample)
{
    m_samples.push_back(sample);
    for (const auto& [query, observer] : m_observers) {
        if (overlaps(sample, observer.start, observer.end))
            notify(query);
    }
}

bool HealthStore::loadFixture(const base::Value& fixture)
{
    if (!fixture.is_object())
        return false;
    std::vector<StepSample> samples;
    if (auto list = fixture.find("samples"); list != fixture.end() && list->is_array()) {
        for (const auto& entry : *list) {
            if (!entry.is_object())
                return false;
            StepSample sample;
            bool ok = true;
            sample.startDate = dateOf(entry, "startDate", ok);
            sample.endDate = dateOf(entry, "endDate", ok);
            if (!ok)
                return false;
            if (auto count = entry.find("count"); count != entry.end() && count->is_number())
                sample.count = count->get<double>();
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
    m_samples = std::move(samples);
    if (auto available = fixture.find("available"); available != fixture.end() && available->is_boolean())
        m_available = available->get<bool>();
    m_authorizationFails = textOf(fixture, "authorization") == "fails";
    return true;
}

bool HealthStore::loadFixtureFile(const std::string& path)
{
    auto text = base::FileUtils::readText(path);
    if (!text)
        return false;
    return loadFixture(base::parseJSON(*text));
}

void HealthStore::reset()
{
    m_available = true;
    m_authorizationFails = false;
    m_samples.clear();
    m_observers.clear();
}

} // namespace device
