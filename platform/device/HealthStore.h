#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {

// The app that wrote a sample, and the device that recorded it.
struct HealthSource {
    std::string name;
    std::string version;
    std::string bundleIdentifier;
};
struct HealthDevice {
    std::string name;
    std::string manufacturer;
    std::string model;
    std::string hardwareVersion;
    std::string softwareVersion;
};

// One step-count sample. Dates are seconds since 1970; metadata is an object
// ({"HKWasUserEntered": 1} for one the user typed in).
struct StepSample {
    std::optional<double> count;
    std::optional<double> startDate;
    std::optional<double> endDate;
    base::Value metadata = base::Value::object();
    HealthSource source;
    std::optional<HealthDevice> device;
};

// The device's health store of step-count samples, filled from a fixture:
//   {"available": true, "authorization": "granted" | "fails",
//    "samples": [{"count": 120, "startDate": "2024-05-01 08:00:00", "endDate": "...",
//                 "metadata": {"HKWasUserEntered": 1}, "source": {"name", "version", "bId"},
//                 "device": {"name", "manufacturer", "model", "hardwareVersion", "softwareVersion"}}]}
// with dates in the device's zone (DeviceDates), as "today HH:mm:ss" or "today-N HH:mm:ss" (that
// time N days before the device's today, so that a profile's week of samples stays the last week),
// or as seconds since 1970. Observer queries hear
// one update shortly after they start and one after every change of samples in their range;
// sample queries answer on a later turn. Every answer comes on the main run loop. Main thread.
class HealthStore {
public:
    using QueryId = uint64_t;
    using UpdateHandler = std::function<void(std::optional<std::string> error)>;
    using SamplesHandler
        = std::function<void(std::vector<StepSample> samples, std::optional<std::string> error)>;

    bool isHealthDataAvailable() const { return m_available; }
    void setHealthDataAvailable(bool available) { m_available = available; }
    void setAuthorizationFails(bool fails) { m_authorizationFails = fails; }
    // Reading steps, nothing to share: (success, error).
    void requestAuthorization(std::function<void(bool success, std::optional<std::string> error)> completion);

    // Samples that overlap [start, end].
    QueryId startObserverQuery(double start, double end, UpdateHandler handler);
    void stopQuery(QueryId query);
    size_t runningObserverQueries() const { return m_observers.size(); }
    // Newest first: start date descending, then end date descending; at most `limit` (0: all).
    void executeSampleQuery(double start, double end, size_t limit, SamplesHandler handler);

    void addSample(StepSample sample);
    const std::vector<StepSample>& samples() const { return m_samples; }

    // Replaces the samples and settings; false (nothing changed) when the fixture is not an
    // object, a sample is not one, its numbers are not finite or its dates do not read, with a
    // message in `error` (the device profile's "health" entry comes this way).
    bool load(const base::Value& fixture, std::string* error);
    bool loadFixture(const base::Value& fixture) { return load(fixture, nullptr); }
    bool loadFixtureFile(const std::string& path);
    void reset();

private:
    struct Observer {
        double start;
        double end;
        UpdateHandler handler;
    };
    void notify(QueryId query);

    bool m_available = true;
    bool m_authorizationFails = false;
    std::vector<StepSample> m_samples;
    std::map<QueryId, Observer> m_observers;
    QueryId m_nextQuery = 1;
};

} // namespace device
