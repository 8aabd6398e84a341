/*
 * Answers a page's request for steps in a time range. getStepCount passes through three
 * asynchronous stages, namely authorization, an observer query and a sample query, and answerFor
 * then turns the samples into the result event. Each stage holds the module weakly and ends
 * quietly when it is gone. The health store is fetched again at each stage rather than captured.
 */
#include "modules/device/pedometer/XQPedometer.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "modules/device/pedometer/XQHealthStore.h"
#include "platform/device/DeviceDates.h"

#include <cstdint>
#include <memory>

XQ_REGISTER_CLASS(XQPedometer, XQModule)
{
    cls.instanceMethod("getStepCount:", &XQPedometer::getStepCount);
}

namespace {

using device::DeviceDates;
using device::StepSample;

// Only the integer 1 under this key marks a sample as entered by hand; a missing key or another
// number does not.
bool isUserEntered(const StepSample& sample)
{
    auto found = sample.metadata.find("HKWasUserEntered");
    return found != sample.metadata.end() && found->is_number_integer() && found->get<int64_t>() == 1;
}

// A null sample yields the same keys with empty strings, so the records in "details" have one
// shape whether or not a sample was removed.
base::Value sourceRecord(const StepSample* sample)
{
    if (!sample)
        return { { "name", "" }, { "version", "" }, { "bId", "" } };
    return { { "name", sample->source.name }, { "version", sample->source.version },
        { "bId", sample->source.bundleIdentifier } };
}

base::Value deviceRecord(const StepSample* sample)
{
    device::HealthDevice none;
    const device::HealthDevice& recorder = sample && sample->device ? *sample->device : none;
    return { { "name", recorder.name }, { "manufacturer", recorder.manufacturer },
        { "model", recorder.model }, { "hardwareVersion", recorder.hardwareVersion },
        { "softwareVersion", recorder.softwareVersion } };
}

} // namespace

// Expects the newest sample first. With counts 120 and 300, where the first was entered by hand
// and such samples are removed, "details" still has two records but "total" is 300.
base::Value XQPedometer::answerFor(const std::vector<StepSample>& samples, bool removeUserEntered)
{
    int64_t total = 0;
    base::Value details = base::Value::array();
    base::Value answer = base::Value::object();
    for (size_t i = 0; i < samples.size(); ++i) {
        // A hand-entered sample, when those are removed, keeps its place as an empty record.
        const StepSample* sample = removeUserEntered && isUserEntered(samples[i]) ? nullptr : &samples[i];
        base::Value record { { "source", sourceRecord(sample) }, { "device", deviceRecord(sample) } };
        if (sample && sample->count) {
            // The count is converted before it is added, so the total equals the sum of the
            // "stepCount" values shown.
            int64_t steps = static_cast<int64_t>(*sample->count);
            record["stepCount"] = steps;
            total += steps;
        }
        if (sample && sample->startDate)
            record["startTime"] = DeviceDates::formatDateTime(*sample->startDate);
        if (sample && sample->endDate)
            record["endTime"] = DeviceDates::formatDateTime(*sample->endDate);
        details.push_back(std::move(record));
        // The earliest returned sample begins the range, the latest ends it.
        if (i + 1 == samples.size() && sample && sample->startDate)
            answer["beginTime"] = DeviceDates::formatDateTime(*sample->startDate);
        // When the sample at either end is removed or has no date, its key is left out; the
        // neighbouring sample does not take its place.
        if (i == 0 && sample && sample->endDate)
            answer["finishTime"] = DeviceDates::formatDateTime(*sample->endDate);
    }
    answer["total"] = total;
    answer["details"] = std::move(details);
    return answer;
}

void XQPedometer::getStepCount(const base::Value& param)
{
    auto& store = XQHealthStore::shareInstance().store();
    if (!store.isHealthDataAvailable())
        return;
    std::weak_ptr<XQModule> weak = weak_from_this();
    store.requestAuthorization([weak, param](bool success, std::optional<std::string>) {
        auto self = std::static_pointer_cast<XQPedometer>(weak.lock());
        if (!self || !success)
            return;
        auto start = DeviceDates::parseDateTime(stringValueForKey(param, "startTime", std::string()));
        auto end = DeviceDates::parseDateTime(stringValueForKey(param, "endTime", std::string()));
        if (!start || !end)
            return;
        // Limits the range by moving its end and keeping its start, so a request that is too long
        // loses its latest part.
        double last = std::min(*end, *start + longestRange);
        int64_t count = integerValueForKey(param, "count", base::NumberKind::Count, 0);
        bool remove = boolValueForKey(param, "remove", false);
        int64_t cbId = integerValueForKey(param, "cbId", -1);
        auto& health = XQHealthStore::shareInstance().store();
        // The observer needs its own id to stop itself, but the id is known only once
        // startObserverQuery returns. The shared box is filled then and read in the callback,
        // which relies on the first update coming after that assignment.
        auto query = std::make_shared<device::HealthStore::QueryId>(0);
        *query = health.startObserverQuery(
            *start, last, [weak, query, start, last, count, remove, cbId](auto error) {
                auto& observed = XQHealthStore::shareInstance().store();
                // One answer per call: the observer ends with its first update.
                observed.stopQuery(*query);
                if (error)
                    return;
                // A negative count would turn into a huge size_t, so -1 is passed on as 0, just
                // like an absent count.
                size_t limit = count > 0 ? static_cast<size_t>(count) : 0;
                observed.executeSampleQuery(*start, last, limit, [weak, remove, cbId](auto samples, auto) {
                    if (auto module = std::static_pointer_cast<XQPedometer>(weak.lock()))
                        module->sendResultEventWithCallbackId(
                            cbId, answerFor(samples, remove), std::nullopt, true);
                });
            });
    });
}
