// "notification" and "cancelNotification" through the kiv object on the device's scheduler and
// the manual clock: identifiers across a restart, permission refusals, alarms by time of day and
// weekday, alerts now.

#include "tests/XQEngine/operations/device/DeviceTestSupport.h"

#include "XQEngine/operations/XQNotificationCenter.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/DeviceClock.h"

#include <ctime>

using device::PermissionState;
using device::Resource;

namespace deviceops {
namespace {

    // Follows a notification call from its parameters to the scheduler, banner, sound, vibration
    // and torch of the simulated device. With an alarm the call becomes entries in the scheduler,
    // one for each valid weekday if weekdays are given; without one it takes effect at once and
    // schedules nothing. The answer to a call with "notify" is an identifier, which is counted up
    // in the user defaults and is what cancelNotification takes. Calls with an alarm need the
    // clock drained before their entries are checked.
    class NotificationTest : public DeviceTest {
    protected:
        NotificationTest()
        {
            // Holds only until a test resets the device itself; such a test has to set the
            // permission it needs again.
            simulated().permissions().setState(Resource::Notifications, PermissionState::Authorized);
        }
        // The nested "extra" object turns up again in the user info of a scheduled entry and on
        // the banner, where the tests look for it.
        base::Value notify() const
        {
            return { { "title", "T" }, { "content", "C" }, { "extra", { { "k", 1 } } } };
        }
        // Returns a copy, so it has to be called again to see the effect of a later call.
        std::vector<device::LocalNotification> scheduled() { return simulated().notifications().scheduled(); }
    };

    TEST_F(NotificationTest, IdentifiersGrowAcrossARestart)
    {
        // The alarm time is in milliseconds and the fire date in seconds, so 4102444800000 is
        // expected as 4102444800.0 below.
        int64_t first
            = call("notification", { { "notify", notify() }, { "alarm", { { "time", 4102444800000 } } } });
        int64_t second
            = call("notification", { { "notify", notify() }, { "alarm", { { "time", 4102444800000 } } } });
        m_clock.drain();
        ASSERT_EQ(answersFor(first).size(), 1u);
        ASSERT_EQ(answersFor(second).size(), 1u);
        // The first identifier is taken as found; only the steps of one after it are checked.
        int64_t n = (*answersFor(first)[0].ret)["id"].get<int64_t>();
        EXPECT_EQ(*answersFor(second)[0].ret, (base::Value { { "id", n + 1 } }));
        // What a new process reads from the defaults file, and where its centre goes on from.
        base::UserDefaults fresh;
        // The defaults hold the last identifier given out, not the next one.
        EXPECT_EQ(fresh.integerForKey(XQNotificationCenter::idKey), n + 1);
        XQNotificationCenter restarted;
        // call() would go through the kiv object, so the context is built by hand and passed
        // straight to the second centre.
        auto context = page->context(kiv, "notification", { { "notify", notify() } });
        int64_t third = context->cbId();
        restarted.notification(context);
        EXPECT_EQ(*answersFor(third)[0].ret, (base::Value { { "id", n + 2 } }));

        auto list = scheduled();
        // Two entries, not three: the third call had no alarm and was not scheduled.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(*list[0].fireDate, 4102444800.0);
        EXPECT_EQ(list[0].userInfo, (base::Value { { "notificationId", n }, { "extra", { { "k", 1 } } } }));
        EXPECT_EQ(list[0].title, "T");
        EXPECT_EQ(list[0].body, "C");
    }

    TEST_F(NotificationTest, WithoutPermissionTheCallStillAnswersItsIdentifier)
    {
        struct Case {
            const char* label;
            PermissionState state;
        };
        // Permission can be lacking in two ways: refused earlier, or still open and refused when
        // the call asks. The scripted answer below matters for the second.
        for (const auto& testCase : { Case { "denied", PermissionState::Denied },
                 Case { "asked and refused", PermissionState::NotDetermined } }) {
            SCOPED_TRACE(testCase.label);
            simulated().reset();
            simulated().permissions().setState(Resource::Notifications, testCase.state);
            simulated().permissions().setScriptedAnswer(
                Resource::Notifications, device::ScriptedAnswer::Deny);
            int64_t id = call("notification", { { "notify", notify() }, { "alarm", { { "hour", 8 } } } });
            m_clock.drain();
            ASSERT_EQ(answersFor(id).size(), 1u);
            ASSERT_TRUE(answersFor(id)[0].ret);
            base::Value ret = *answersFor(id)[0].ret;
            // An answer of the wrong shape becomes 0, so the next check fails and prints it.
            int64_t identifier = ret.is_object() ? ret.value("id", int64_t { 0 }) : 0;
            EXPECT_GE(identifier, 1) << ret.dump();
            EXPECT_EQ(ret, (base::Value { { "id", identifier } }));
            EXPECT_FALSE(answersFor(id)[0].err);
            EXPECT_TRUE(answersFor(id)[0].final);
            // The refusal shows only here: the answer is final, has an identifier and carries no
            // error.
            EXPECT_TRUE(scheduled().empty());
        }
    }

    TEST_F(NotificationTest, AlarmTimesOfDayAndWeekdays)
    {
        // Hour 25 and minute 70 are out of range: the current hour and minute, so tomorrow.
        double now = device::DeviceClock::now();
        call("notification", { { "notify", notify() }, { "alarm", { { "hour", 25 }, { "minutes", 70 } } } });
        m_clock.drain();
        ASSERT_EQ(scheduled().size(), 1u);
        // The current time of day is no longer ahead, so the alarm moves on by one day, 86400
        // seconds.
        EXPECT_NEAR(*scheduled()[0].fireDate - now, 86400, 1);
        EXPECT_EQ(scheduled()[0].repeatInterval, 0);
        // Clears the first alarm, so that the count below covers only the next call.
        simulated().notifications().reset();

        // Weekdays may be numbers or text and count from 1 for Sunday. So 1 becomes tm_wday 0, "7"
        // becomes 6, and 9 is dropped without failing the call.
        int64_t id = call("notification",
            { { "notify", notify() },
                { "alarm", { { "hour", 7 }, { "minutes", 30 }, { "daysOfWeek", { 1, "7", 9 } } } } });
        m_clock.drain();
        auto list = scheduled();
        ASSERT_EQ(list.size(), 2u) << "9 is no weekday";
        int weekdays[2];
        for (size_t i = 0; i < 2; ++i) {
            std::time_t time = static_cast<std::time_t>(*list[i].fireDate);
            std::tm parts {};
            // The alarm is given in local time, so the fire date has to be split in the local
            // zone.
            localtime_r(&time, &parts);
            weekdays[i] = parts.tm_wday;
            EXPECT_EQ(parts.tm_hour, 7);
            EXPECT_EQ(parts.tm_min, 30);
            EXPECT_EQ(parts.tm_sec, 0);
            EXPECT_EQ(list[i].repeatInterval, XQNotificationCenter::week);
            // The first firing falls within the next seven days, and the weekly repeat takes over
            // from there.
            EXPECT_LT(*list[i].fireDate - now, 7 * 86400.0);
        }
        EXPECT_EQ(weekdays[0], 0); // Sunday
        EXPECT_EQ(weekdays[1], 6); // Saturday
        // One answer and one identifier, although the call made two entries.
        ASSERT_EQ(answersFor(id).size(), 1u);
        int64_t notificationId = (*answersFor(id)[0].ret)["id"].get<int64_t>();

        // The call's identifier cancels both.
        call("cancelNotification", { { "id", notificationId + 1 } });
        // An identifier that no entry carries cancels nothing.
        EXPECT_EQ(scheduled().size(), 2u);
        call("cancelNotification", { { "id", notificationId } });
        EXPECT_TRUE(scheduled().empty());
    }

    TEST_F(NotificationTest, ScheduledNotificationFiresOnTheClock)
    {
        double now = device::DeviceClock::now();
        call("notification",
            { { "notify", notify() }, { "alarm", { { "time", static_cast<int64_t>((now + 90) * 1000) } } } });
        m_clock.drain();
        m_clock.advance(60);
        EXPECT_TRUE(simulated().notifications().delivered().empty());
        // 60 and 31 make 91 seconds, just past the 90 set above; at 60 nothing may have been
        // delivered.
        m_clock.advance(31);
        ASSERT_EQ(simulated().notifications().delivered().size(), 1u);
        EXPECT_EQ(simulated().notifications().delivered()[0].title, "T");
    }

    TEST_F(NotificationTest, AlertNowShowsSoundsAndVibrates)
    {
        int64_t id = call("notification", { { "notify", notify() } });
        // Without an alarm the answer is there when the call returns, with no drain.
        ASSERT_EQ(answersFor(id).size(), 1u);
        EXPECT_TRUE((*answersFor(id)[0].ret).contains("id"));
        auto banner = XQNotificationCenter::defaultCenter()->notificationView();
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->notification().title, "T");
        EXPECT_EQ(banner->notification().extra, (base::Value { { "k", 1 } }));
        EXPECT_EQ(simulated().soundsPlayed().size(), 1u);
        // The vibrations are spread over time, so the clock has to move before they are counted.
        m_clock.advance(5);
        EXPECT_EQ(simulated().vibrations().size(), 2u);
        EXPECT_TRUE(scheduled().empty());

        // Only "vibrate": once per entry, no answer; "light" flashes the torch.
        simulated().reset();
        // Three entries give three vibrations, even with each value 0. Without "notify" there is
        // no sound either.
        int64_t quiet = call("notification", { { "vibrate", { 0, 0, 0 } }, { "light", true } });
        // Has to be checked before the clock moves, because the torch is off again after the
        // advance.
        EXPECT_TRUE(simulated().isTorchOn());
        m_clock.advance(5);
        EXPECT_FALSE(simulated().isTorchOn());
        EXPECT_EQ(simulated().vibrations().size(), 3u);
        EXPECT_TRUE(simulated().soundsPlayed().empty());
        EXPECT_TRUE(answersFor(quiet).empty());
        // The banner from the first half is held by the shared centre, which outlives this test,
        // so it is taken down here.
        XQNotificationCenter::defaultCenter()->notificationView()->remove();
    }

} // namespace
} // namespace deviceops
