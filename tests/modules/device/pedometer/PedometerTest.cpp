// The pedometer module on the health store filled from tests/fixtures/health/steps.json as a
// device profile's "health" entry, called as the bridge calls it from a recording page.

#include "modules/device/pedometer/XQPedometer.h"
#include "platform/base/FileUtils.h"
#include "platform/device/DeviceDates.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

using moduletest::Reply;

// Each test gets the fixture file's samples in the shared simulated health store, and a module
// that reports to a recording page. steps() makes one call under a fresh id and returns whatever
// came back; answer() adds the demand for exactly one closing reply without an error. The
// constructor and destructor both reset the device, so samples added by one test do not reach the
// next.
class PedometerTest : public testing::Test {
protected:
    PedometerTest()
    {
        device::SimulatedDevice::shared().reset();
        // Times go in and out as local text without a zone. A fixed zone makes the expected texts
        // the same on every machine.
        device::DeviceDates::setTimeZone("Asia/Shanghai");
        auto fixture = base::FileUtils::readText(std::string(XQ_FIXTURES_DIR) + "/health/steps.json");
        EXPECT_TRUE(fixture);
        // If the file could not be read, the failure is already recorded, and an empty object
        // keeps the parser from being given nothing.
        m_samples = base::parseJSON(fixture.value_or("{}"));
        loadHealth(m_samples);
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000123");
        m_page = moduletest::MediaTestPage::create(m_widget);
        m_module = std::dynamic_pointer_cast<XQPedometer>(XQRuntime::createInstance("XQPedometer"));
        m_module->initWithXQWebView(m_page);
    }
    ~PedometerTest() override
    {
        // The zone is a process-wide setting like the device state, so both are undone for the
        // tests that follow.
        device::DeviceDates::setTimeZone("");
        device::SimulatedDevice::shared().reset();
    }
    device::HealthStore& health() { return device::SimulatedDevice::shared().health(); }
    // The health store as a device profile's "health" entry fills it.
    static void loadHealth(const base::Value& entry)
    {
        // Tests also call this a second time to replace the store's entry with a changed copy of
        // the samples.
        std::string error;
        EXPECT_TRUE(
            device::SimulatedDevice::shared().loadProfile({ { "device", { { "health", entry } } } }, &error))
            << error;
    }
    // The answers to one call with its own callback id, once queued work has run.
    std::vector<Reply> steps(base::Value param)
    {
        // Ids start at 1 and rise by one for each call. The observer test relies on this when it
        // asks for the replies to 1 and 2.
        int64_t cbId = m_nextId++;
        param["cbId"] = cbId;
        moduletest::call(*m_module, "getStepCount:", std::move(param));
        // The store's results arrive through queued work. After the drain an empty list means that
        // no answer was given, not that one is still due.
        base::RunLoop::main().drain();
        return m_page->repliesFor(cbId);
    }
    base::Value answer(base::Value param)
    {
        auto replies = steps(std::move(param));
        // EXPECT is used because ASSERT needs a function returning void. The check for an empty
        // list below therefore has to protect the access to the first reply.
        EXPECT_EQ(replies.size(), 1u);
        if (replies.empty())
            return base::Value();
        EXPECT_TRUE(replies[0].final);
        EXPECT_FALSE(replies[0].err);
        return replies[0].ret.value_or(base::Value());
    }

    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::MediaTestPage> m_page;
    std::shared_ptr<XQPedometer> m_module;
    // Kept after loading so that a test can copy it, change one key and load it again.
    base::Value m_samples;
    int64_t m_nextId = 1;
};

// Covers one calendar day and sets no count, so callers add count or remove as they need.
base::Value dayOne()
{
    return { { "startTime", "2024-05-01 00:00:00" }, { "endTime", "2024-05-01 23:59:59" } };
}

TEST_F(PedometerTest, CountTwoWithHandEnteredSamplesRemoved)
{
    ASSERT_TRUE(m_module);
    base::Value param = dayOne();
    // The count is applied to the newest samples before hand-entered ones are removed. The removed
    // sample still uses one of the two places, and the older one from 08:00 does not move up to
    // fill it.
    param["count"] = 2;
    param["remove"] = true;
    base::Value empty { { "name", "" }, { "version", "" }, { "bId", "" } };
    // The watch sample has no device data, yet its entry carries these keys with empty texts, so a
    // script can read them without checking.
    base::Value noDevice { { "name", "" }, { "manufacturer", "" }, { "model", "" }, { "hardwareVersion", "" },
        { "softwareVersion", "" } };
    // The whole object is compared, so a finishTime or a stepCount on the emptied entry would fail
    // the test just as a wrong number would.
    base::Value expected { { "total", 10 }, { "beginTime", "2024-05-01 09:00:00" },
        { "details",
            base::Value::array({
                { { "source", empty }, { "device", noDevice } },
                { { "source",
                      { { "name", "Watch" }, { "version", "10.4" }, { "bId", "com.apple.health.watch" } } },
                    { "device", noDevice }, { "stepCount", 10 }, { "startTime", "2024-05-01 09:00:00" },
                    { "endTime", "2024-05-01 09:10:00" } },
            }) } };
    EXPECT_EQ(answer(param), expected)
        << "the hand-entered latest sample keeps its place, empty, and gives no "
           "finishTime; 10.7 steps count 10";

    param["remove"] = false;
    base::Value kept = answer(param);
    // 250 from the hand-entered sample and 10 from the watch. The finish is the end of the newest
    // sample, the beginning the start of the oldest one returned.
    EXPECT_EQ(kept["total"], 260);
    EXPECT_EQ(kept["finishTime"], "2024-05-01 12:20:00");
    EXPECT_EQ(kept["beginTime"], "2024-05-01 09:00:00");
    // Index 0 is the latest sample, since details run from newest to oldest.
    EXPECT_EQ(kept["details"][0]["stepCount"], 250);
}

TEST_F(PedometerTest, RangesAndTheirEnds)
{
    // Every sample of the day: beginTime is the earliest returned one's start, however many.
    base::Value all = answer(dayOne());
    // The third sample adds 100 to the 260 of the two newest, giving 360.
    EXPECT_EQ(all["total"], 360);
    EXPECT_EQ(all["details"].size(), 3u);
    EXPECT_EQ(all["beginTime"], "2024-05-01 08:00:00");
    EXPECT_EQ(all["finishTime"], "2024-05-01 12:20:00");
    EXPECT_EQ(all["details"][2]["device"]["model"], "iPhone");
    EXPECT_EQ(all["details"][2]["source"]["bId"], "com.apple.Health");

    base::Value more = dayOne();
    // Only three samples exist, so beginTime has to come from the last one actually returned and
    // not from position ten.
    more["count"] = 10;
    EXPECT_EQ(answer(more)["beginTime"], "2024-05-01 08:00:00") << "a count above the samples found";

    // Five days ask for three: the sample of the 5th is past the end.
    base::Value fiveDays
        = answer({ { "startTime", "2024-05-01 00:00:00" }, { "endTime", "2024-05-06 00:00:00" } });
    // The first day's 360 and one further sample of 40.
    EXPECT_EQ(fiveDays["total"], 400);
    EXPECT_EQ(fiveDays["details"].size(), 4u);

    // A range without samples is still answered, with a zero total and an empty list. beginTime
    // and finishTime are left out, not sent empty.
    EXPECT_EQ(answer({ { "startTime", "2023-01-01 00:00:00" }, { "endTime", "2023-01-02 00:00:00" } }),
        (base::Value { { "total", 0 }, { "details", base::Value::array() } }));
}

TEST_F(PedometerTest, ObserverStopsAfterItsAnswer)
{
    EXPECT_EQ(steps(dayOne()).size(), 1u);
    EXPECT_EQ(steps(dayOne()).size(), 1u);
    EXPECT_EQ(health().runningObserverQueries(), 0u) << "no observer left behind";
    // A sample inside the queried day, so that an observer still running for either earlier call
    // would have reason to report it.
    device::StepSample later;
    later.count = 7;
    later.startDate = device::DeviceDates::parseDateTime("2024-05-01 20:00:00");
    later.endDate = device::DeviceDates::parseDateTime("2024-05-01 20:05:00");
    health().addSample(later);
    base::RunLoop::main().drain();
    EXPECT_EQ(m_page->repliesFor(1).size(), 1u) << "a change of the store answers no released callback";
    EXPECT_EQ(m_page->repliesFor(2).size(), 1u);
    // 360 + 7 shows that the new sample did reach the store and lies in the range, so the silence
    // checked above was not due to a sample that never counted.
    EXPECT_EQ(answer(dayOne())["total"], 367);
}

// In these cases the page gets nothing at all, not even an error, so a script cannot tell them
// from a slow answer. An empty, absent or unreadable time ends the call, and so do a failing
// authorization and an unavailable store.
TEST_F(PedometerTest, NoAnswerCases)
{
    EXPECT_TRUE(steps({ { "startTime", "" }, { "endTime", "2024-05-01 23:59:59" } }).empty());
    EXPECT_TRUE(steps({ { "startTime", "2024-05-01 00:00:00" } }).empty());
    EXPECT_TRUE(steps({ { "startTime", "yesterday" }, { "endTime", "2024-05-01 23:59:59" } }).empty());
    // A copy, so that the next case starts again from the unchanged samples.
    base::Value refused = m_samples;
    refused["authorization"] = "fails";
    loadHealth(refused);
    EXPECT_TRUE(steps(dayOne()).empty());
    base::Value unavailable = m_samples;
    unavailable["available"] = false;
    loadHealth(unavailable);
    EXPECT_TRUE(steps(dayOne()).empty());
    // Calls that give up must not leave an observer query running either.
    EXPECT_EQ(health().runningObserverQueries(), 0u);
}

} // namespace
