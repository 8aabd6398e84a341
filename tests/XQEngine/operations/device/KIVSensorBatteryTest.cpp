// Sensor streams through the kiv object on the manual clock, the battery monitor's notifications
// and the vibration series.

#include "tests/XQEngine/operations/device/DeviceTestSupport.h"

#include "XQEngine/widget/XQBattery.h"
#include "XQEngine/widget/XQBatterySource.h"
#include "XQEngine/widget/XQVibrate.h"
#include "platform/base/NotificationCenter.h"

namespace deviceops {
namespace {

    // Starts and stops sensor streams through kiv, moves the manual clock or changes the simulated
    // readings, and counts the answers each call has received. A stream answers one call
    // repeatedly with non-final results until it is stopped or the kiv object is disposed of. The
    // battery tests take another path: a change on the simulated battery passes through the
    // monitor and comes out as notifications, which the fixture collects. The vibration test
    // checks that a series is timed by the same clock and can be cut short.
    TEST_F(DeviceTest, AccelerometerStreamsTenTimesASecondAtRestFaceUp)
    {
        // The type is matched without regard to case: this start, the lower-case one and the
        // upper-case stop below all mean the same stream.
        int64_t id = call("startSensor", { { "type", "Accelerometer" } });
        m_clock.advance(1.0);
        auto answers = answersFor(id);
        // A reading every 0.1 s gives 10 in the first second, and the half second below adds 5,
        // for 15 in all.
        ASSERT_EQ(answers.size(), 10u);
        for (const auto& answer : answers) {
            // A final answer would close the page's callback, so readings of a running stream are
            // never marked final.
            EXPECT_FALSE(answer.final);
            EXPECT_EQ(*answer.ret,
                (base::Value { { "x", 0.0 }, { "y", 0.0 }, { "z", -10.0 }, { "status", true } }));
        }
        // A second start while it runs is not answered; the readings keep going to the first.
        int64_t second = call("startSensor", { { "type", "accelerometer" } });
        m_clock.advance(0.5);
        EXPECT_TRUE(answersFor(second).empty());
        EXPECT_EQ(answersFor(id).size(), 15u);
        call("stopSensor", { { "type", "ACCELEROMETER" } });
        // A full second would bring ten more readings if the stream still ran, so an unchanged 15
        // proves the stop.
        m_clock.advance(1.0);
        EXPECT_EQ(answersFor(id).size(), 15u);
    }

    TEST_F(DeviceTest, SensorStartsThatAnswerOnceOrNotAtAll)
    {
        simulated().sensors().setAvailable(device::MotionSensor::Gyroscope, false);
        // One heading source feeds both "magnetic_field" and "orientation", so switching it off
        // makes both starts fail.
        simulated().sensors().setHeadingAvailable(false);
        simulated().sensors().setProximityAvailable(false);
        struct Case {
            // A general value rather than a string, so that a type that is no string, here 3, can
            // be passed too.
            base::Value type;
            std::optional<std::string> message; // none: no answer at all
        };
        // A known sensor the device lacks fails with a message. An unknown name such as "light",
        // or a type that is not text, is ignored without an answer.
        const std::vector<Case> cases = {
            { "gyroscope", "gyroscope is unavailable on the device" },
            { "magnetic_field", "magnetic field is unavailable on the device" },
            { "orientation", "orientation is unavailable on the device" },
            { "proximity", "proximity monitoring is unavailable on the device" },
            { "light", std::nullopt },
            { 3, std::nullopt },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.type.dump());
            int64_t id = call("startSensor", { { "type", testCase.type } });
            // Time passes before the answers are read, so silence in the last two rows is not just
            // an answer still on its way.
            m_clock.advance(1.0);
            auto answers = answersFor(id);
            if (!testCase.message) {
                EXPECT_TRUE(answers.empty());
                continue;
            }
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_TRUE(answers[0].final);
            // An unavailable sensor answers with both parts: status false as the result and the
            // reason as the error.
            EXPECT_EQ(*answers[0].ret, (base::Value { { "status", false } }));
            EXPECT_EQ(*answers[0].err, (base::Value { { "msg", *testCase.message } }));
        }
    }

    TEST_F(DeviceTest, CompassStreamsStopOneByOne)
    {
        int64_t magnetic = call("startSensor", { { "type", "magnetic_field" } });
        int64_t orientation = call("startSensor", { { "type", "orientation" } });
        m_clock.drain();
        // The values are magnetic heading, true heading, accuracy and the field vector. The
        // orientation stream reports the magnetic 90 and not the true 92.
        simulated().sensors().setHeading({ 90, 92, 5, { 1, 2, 3 } });
        ASSERT_FALSE(answersFor(magnetic).empty());
        EXPECT_EQ(*answersFor(magnetic).back().ret,
            (base::Value { { "x", 1.0 }, { "y", 2.0 }, { "z", 3.0 }, { "magneticHeading", 90.0 },
                { "trueHeading", 92.0 }, { "accuracy", 5.0 }, { "status", true } }));
        EXPECT_EQ(*answersFor(orientation).back().ret,
            (base::Value { { "orientation", 90.0 }, { "status", true } }));

        call("stopSensor", { { "type", "magnetic_field" } });
        // Counted after the stop and before the next heading, so the checks show which stream that
        // single change reaches.
        size_t magneticCount = answersFor(magnetic).size();
        size_t orientationCount = answersFor(orientation).size();
        simulated().sensors().setHeading({ 180, 182, 5 });
        EXPECT_EQ(answersFor(magnetic).size(), magneticCount);
        EXPECT_EQ(answersFor(orientation).size(), orientationCount + 1);
        // Two streams share one running source, so it must survive the first stop; stopping it
        // there would silence the orientation stream as well.
        EXPECT_EQ(simulated().sensors().runningCount(), 1u);
        call("stopSensor", { { "type", "orientation" } });
        EXPECT_EQ(simulated().sensors().runningCount(), 0u) << "the heading source stops with both streams";
    }

    TEST_F(DeviceTest, DisposeStopsEveryStream)
    {
        call("startSensor", { { "type", "accelerometer" } });
        call("startSensor", { { "type", "gyroscope" } });
        call("startSensor", { { "type", "proximity" } });
        // Three separate sources run here, unlike the two compass streams, which count as one.
        EXPECT_EQ(simulated().sensors().runningCount(), 3u);
        kiv->dispose();
        EXPECT_EQ(simulated().sensors().runningCount(), 0u);
    }

    class BatteryTest : public DeviceTest {
    protected:
        BatteryTest()
        {
            auto& center = base::NotificationCenter::defaultCenter();
            // The observers are registered under this object's address, which is also the key the
            // destructor uses to remove them.
            center.addObserver(this, XQBatterySource::stateChangedNotification,
                [this](const base::Notification& n) { states.push_back(n.userInfo()); });
            center.addObserver(this, XQBatterySource::lowStateChangedNotification,
                [this](const base::Notification& n) { lows.push_back(n.userInfo()); });
        }
        ~BatteryTest() override
        {
            // The handlers capture this and write to its vectors, so they must be gone before the
            // members are destroyed. The monitor is a shared instance and is stopped so that it
            // does not run on into the next test.
            base::NotificationCenter::defaultCenter().removeObservers(this);
            XQBattery::instance()->stop();
        }
        std::vector<base::Value> states;
        std::vector<base::Value> lows;
    };

    TEST_F(BatteryTest, EventsFireAlsoWhenMonitoringWasOnAlready)
    {
        // Another caller switched monitoring on before the monitor started.
        simulated().battery().setMonitoringEnabled(true);
        XQBatterySource::start()();
        EXPECT_TRUE(XQBatterySource::isStarted());
        struct Case {
            device::BatteryState state;
            double level;
            bool low;
            base::Value status;
        };
        // Low means above 0 and up to 20 percent: 0.20 is low, 0.21 is not, and 0.0 is not either.
        // Charging does not lift it, as 0.01 on the charger is still low. Levels are reported as
        // whole percents, and a full battery still counts as charging.
        const Case cases[] = {
            { device::BatteryState::Unplugged, 0.20, true,
                { { "isCharging", false }, { "isPlugged", false }, { "level", 20 } } },
            { device::BatteryState::Unplugged, 0.21, false,
                { { "isCharging", false }, { "isPlugged", false }, { "level", 21 } } },
            { device::BatteryState::Unplugged, 0.0, false,
                { { "isCharging", false }, { "isPlugged", false }, { "level", 0 } } },
            { device::BatteryState::Charging, 0.01, true,
                { { "isCharging", true }, { "isPlugged", true }, { "level", 1 } } },
            { device::BatteryState::Full, 1.0, false,
                { { "isCharging", true }, { "isPlugged", true }, { "level", 100 } } },
        };
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.status.dump());
            // Emptied for each row so that a size of 1 means exactly one notification per change,
            // even when state and level change together.
            states.clear();
            lows.clear();
            simulated().battery().set(testCase.state, testCase.level);
            ASSERT_EQ(states.size(), 1u);
            EXPECT_EQ(states[0], testCase.status);
            ASSERT_EQ(lows.size(), testCase.low ? 1u : 0u);
            if (testCase.low) {
                EXPECT_EQ(lows[0], testCase.status);
            }
        }
        // The direct query gives a shorter object than the notifications, without isCharging; its
        // values come from the last row.
        EXPECT_EQ(
            XQBatterySource::currentState()(), (base::Value { { "isPlugged", true }, { "level", 100 } }));
    }

    TEST_F(DeviceTest, VibrationSeriesPlaysOneAfterTheOther)
    {
        auto& vibrate = *XQVibrate::sharedVibrate();
        vibrate.startWithTimes(2);
        EXPECT_EQ(simulated().vibrations().size(), 1u);
        // The first vibration plays at once and the second is due after this interval; the five
        // seconds below show that no third follows.
        m_clock.advance(XQVibrate::vibrationSeconds);
        EXPECT_EQ(simulated().vibrations().size(), 2u);
        m_clock.advance(5);
        EXPECT_EQ(simulated().vibrations().size(), 2u);

        simulated().reset();
        vibrate.startWithTimes(3);
        // Stopping cancels the two vibrations still to come. The first was already played when the
        // series started, so one entry remains.
        vibrate.stop();
        m_clock.advance(5);
        EXPECT_EQ(simulated().vibrations(), std::vector<std::string> { "vibrate" });
    }

} // namespace
} // namespace deviceops
