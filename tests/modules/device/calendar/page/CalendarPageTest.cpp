// The system modules from a real page: the calendar module adds, reads, updates, lists and
// removes an event, and the audio session and privacy modules answer, through kiv.require under
// the shipped module list's names.

#include "platform/device/DeviceDates.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Drives three modules from one page in two scripts. The first takes a calendar event through its
// whole life, with each call made in the answer of the one before; the second sets the audio
// session category and then asks for the location permission state. Answers gather in a page
// object, and a flag set by the innermost callback tells the C++ side when to compare them. Zone
// and device are set before the page fixture starts and reset after it ends.
class CalendarPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        device::SimulatedDevice::shared().reset();
        device::DeviceDates::setTimeZone("Asia/Shanghai");
        ModulePageFixture::SetUp();
    }
    void TearDown() override
    {
        ModulePageFixture::TearDown();
        device::DeviceDates::setTimeZone("");
        device::SimulatedDevice::shared().reset();
    }
};

TEST_F(CalendarPageTest, EventRoundTripAndSystemState)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // The nesting fixes the order: the look-up needs the id that addEvent answers, and the update
    // must come after the removal. That update has valid times, so only the missing event can make
    // it fail.
    evaluate(*page,
        "var cal = kiv.require('XQCalendarMemo'), out = {}, done = false;"
        "cal.addEvent({ title: '周会', startTime: '2024-03-05 09:30:00', endTime: '2024-03-05 10:00:00' },"
        "  function (ret) { out.add = ret;"
        "    cal.getEventById({ eventId: ret.eventId }, function (ret) { out.get = ret;"
        "      cal.getAllEvent({ startTime: { years: '2024', month: '03', day: '05' },"
        "                        finishTime: { years: '2024', month: '03', day: '06' } }, function (ret) {"
        "        out.all = ret;"
        "        cal.removeEvent({ eventId: out.add.eventId }, function (ret) { out.remove = ret;"
        "          cal.updateEvent({ eventId: out.add.eventId, startTime: '2024-03-05 09:30:00',"
        "                            endTime: '2024-03-05 10:00:00' }, function (ret) {"
        "            out.update = ret; done = true; });"
        "        });"
        "      });"
        "    });"
        "  }); 0");
    // A call that never answers leaves done false, so a break anywhere in the chain fails here.
    ASSERT_TRUE(waitForScript(*page, "done"));
    // typeof is reached only if the status is true, so the one string checks both.
    EXPECT_EQ(evaluate(*page, "out.add.status && typeof out.add.eventId"), "string");
    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify([out.get.result.title, out.get.result.startTime, out.get.result.endTime])"),
        R"(["周会","2024-03-05 09:30:00","2024-03-05 10:00:00"])");
    // Joins the count and the id check into one value; the new event must be the only one listed.
    EXPECT_EQ(
        evaluate(*page, "out.all.result.length + ':' + (out.all.result[0].eventId === out.add.eventId)"),
        "1:true");
    EXPECT_EQ(
        evaluate(*page, "JSON.stringify([out.remove, out.update])"), R"([{"status":true},{"status":false}])");

    evaluate(*page,
        "var audio = kiv.require('VLAVAudioSession'), state = {}, stateDone = false;"
        "audio.setAudioSessionCategory({ category: 'AVAudioSessionCategoryPlayback',"
        "    options: ['AVAudioSessionCategoryOptionDuckOthers', "
        "'AVAudioSessionCategoryOptionAllowBluetooth'] },"
        "  function (ret) { state.audio = ret;"
        "    kiv.require('privacy').location({}, function (ret, err) { state.location = [ret, err];"
        "      stateDone = true; });"
        "  }); 0");
    // The location call sits inside the audio answer, so this flag covers both.
    ASSERT_TRUE(waitForScript(*page, "stateDone"));
    // JSON.stringify writes an undefined array element as null, so the null fits an err that is
    // null or not passed at all.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(state)"),
        R"({"audio":{"status":true},"location":[{"details":"notDetermined","status":true},null]})");
    // Read from the device, not from the page's answer: duck others is 2 and allow Bluetooth is 4,
    // so both options together give 6.
    EXPECT_EQ(device::SimulatedDevice::shared().audioSession().categoryOptions(), 6u);
}

} // namespace
