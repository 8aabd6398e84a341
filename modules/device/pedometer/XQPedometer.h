#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/device/HealthStore.h"

#include <vector>

// Step counts of a time range from the process's health store (XQHealthStore). Older call form:
// getStepCount: reads "startTime" and "endTime" ("yyyy-MM-dd HH:mm:ss" in the device's zone, at
// most three days apart), "count" (0: every sample) and "remove" (hand-entered samples count as
// absent), and answers {"total", "beginTime", "finishTime", "details"} once, final. The observer
// query behind a call stops after its answer, so no later change of the store answers a
// callback the page has released. No answer when health data is unavailable, authorisation
// fails, or a time is empty or does not read.
class XQPedometer : public XQModule {
public:
    static constexpr double longestRange = 259200.0; // three days

    // The answer for the samples in their returned order (newest first).
    static base::Value answerFor(const std::vector<device::StepSample>& samples, bool removeUserEntered);

    void getStepCount(const base::Value& param);
};
