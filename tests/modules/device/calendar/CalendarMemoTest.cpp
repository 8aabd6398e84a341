// The calendar module on the device's file-backed calendar of a fresh sandbox, called as the
// bridge calls it from two recording pages.

#include "modules/device/calendar/XQCalendarMemo.h"
#include "platform/device/DeviceDates.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/media/MediaModuleCalls.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

using device::CalendarStore;
using device::DeviceDates;
using device::PermissionState;
using moduletest::Reply;

// Calls the calendar module's methods directly and compares the recorded replies with the
// simulated device's event store. Two pages of one widget each get their own module and caller,
// while the store behind them is shared, so a change made through one can be looked up through the
// other. The constructor resets the device and fixes the time zone before it builds widget, pages,
// modules and callers in that order, each needing the one before. The helpers add an event or wait
// for a listing, and the tests build on them.
class CalendarMemoTest : public testing::Test {
protected:
    CalendarMemoTest()
    {
        device::SimulatedDevice::shared().reset();
        // A fixed zone makes the wall-clock strings map to the same seconds on whatever machine
        // runs the test.
        DeviceDates::setTimeZone("Asia/Shanghai");
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000122");
        m_pageA = moduletest::MediaTestPage::create(m_widget);
        m_pageB = moduletest::MediaTestPage::create(m_widget);
        m_moduleA = make(m_pageA);
        m_moduleB = make(m_pageB);
        m_a.emplace(m_moduleA, m_pageA);
        m_b.emplace(m_moduleB, m_pageB);
    }
    ~CalendarMemoTest() override
    {
        // The zone and the device outlive the fixture, so neither may carry over into the next
        // test.
        DeviceDates::setTimeZone("");
        device::SimulatedDevice::shared().reset();
    }
    static std::shared_ptr<XQCalendarMemo> make(const std::shared_ptr<moduletest::MediaTestPage>& page)
    {
        // The instance is made by class name, as a runtime look-up; the cast gives null if there
        // is none or it has another type, and then it is not initialised.
        auto module = std::dynamic_pointer_cast<XQCalendarMemo>(XQRuntime::createInstance("XQCalendarMemo"));
        if (module)
            module->initWithXQWebView(page);
        return module;
    }
    CalendarStore& store() { return device::SimulatedDevice::shared().calendar(); }
    // The access a device profile's "calendar" entry gives ({"events": "granted", "answers":
    // {"events": "denied"}} ...), as the program loads it.
    static void loadCalendar(base::Value calendar)
    {
        std::string error;
        // Wraps the entry as device.calendar. Loads add up within a test: a key that is not named
        // keeps the value an earlier load or request gave it, which AccessStatesAndRequests relies
        // on.
        EXPECT_TRUE(device::SimulatedDevice::shared().loadProfile(
            { { "device", { { "calendar", calendar } } } }, &error))
            << error;
    }
    std::string add(base::Value fields)
    {
        auto reply = m_a->answer("addEvent", std::move(fields));
        // value_or turns a missing reply into a null value, so a silent module shows up as a
        // failed expectation and an empty id instead of an access to an empty optional.
        EXPECT_EQ(reply.ret.value_or(base::Value())["status"], true);
        return reply.ret.value_or(base::Value()).value("eventId", std::string());
    }
    // The listing answers from a background queue, which wakes no main loop: its answer is
    // polled for.
    Reply listing(base::Value param = base::Value::object())
    {
        // The callback id ties the wait to this call, so replies to earlier calls on the same page
        // are not mistaken for its answer.
        int64_t cbId = m_a->call("getAllEvent", std::move(param));
        EXPECT_TRUE(xqtest::pollUntil([&] { return !m_pageA->repliesFor(cbId).empty(); }, 0.01));
        auto replies = m_pageA->repliesFor(cbId);
        // If the poll ran out, its expectation has already failed; the empty Reply lets the
        // caller's own check on ret stop the test.
        return replies.empty() ? Reply {} : replies[0];
    }
    static base::Value meeting()
    {
        return { { "title", "Standup" }, { "description", "daily" }, { "location", "Room 2" },
            { "startTime", "2024-03-05 09:30:00" }, { "endTime", "2024-03-05 09:45:00" } };
    }

    // Declared first, so it is built before the widget that takes its path and destroyed after
    // everything below it.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::MediaTestPage> m_pageA;
    std::shared_ptr<moduletest::MediaTestPage> m_pageB;
    std::shared_ptr<XQCalendarMemo> m_moduleA;
    std::shared_ptr<XQCalendarMemo> m_moduleB;
    // Optional because a caller needs its module and page, which exist only once the constructor
    // body has made them.
    std::optional<moduletest::JsCaller> m_a;
    std::optional<moduletest::JsCaller> m_b;
};

TEST_F(CalendarMemoTest, AccessStatesAndRequests)
{
    ASSERT_TRUE(m_moduleA);
    // Undetermined counts as status true, like granted; only restricted and denied give false.
    struct Case {
        const char* state;
        base::Value expected;
    } cases[] = {
        { "undetermined", { { "status", true }, { "details", "notDetermined" } } },
        { "restricted", { { "status", false }, { "details", "restricted" } } },
        { "granted", { { "status", true }, { "details", "authorized" } } },
        { "denied", { { "status", false }, { "details", "denied" } } },
    };
    for (const auto& c : cases) {
        // Only reminders are set in each round, so the check after the loop can show that events
        // were not touched.
        loadCalendar({ { "reminders", c.state } });
        auto reply = m_a->answer("remindersAuth", { { "entityType", "reminder" } });
        EXPECT_EQ(reply.ret, c.expected);
        EXPECT_TRUE(reply.final);
    }
    // Without an entityType the call asks about events.
    EXPECT_EQ(m_a->answer("remindersAuth").ret, cases[0].expected) << "events stay undetermined";

    // The entry under answers is what the simulated user replies when asked; it does not itself
    // set the access state.
    loadCalendar({ { "answers", { { "events", "denied" } } } });
    EXPECT_EQ(m_a->answer("requestAuth").ret, (base::Value { { "granted", false } }));
    // Any entityType given here is taken for reminders. The last round of the loop left them
    // denied, and the load above named only events.
    EXPECT_EQ(m_a->answer("requestAuth", { { "entityType", "anything" } }).ret,
        (base::Value { { "granted", false } }))
        << "reminders are denied already";
    // Sets events back to undetermined along with the new answer, so the refusal above cannot
    // decide this request.
    loadCalendar({ { "events", "undetermined" }, { "answers", { { "events", "granted" } } } });
    EXPECT_EQ(m_a->answer("requestAuth").ret, (base::Value { { "granted", true } }));

    loadCalendar({ { "events", "denied" } });
    // A page gets no callback at all in this case, so the test checks for silence and then that
    // nothing was stored.
    EXPECT_TRUE(m_a->quiet("addEvent", meeting()).empty()) << "refused access: no answer";
    EXPECT_EQ(store().eventCount(), 0u);
}

TEST_F(CalendarMemoTest, AddGetUpdateRemove)
{
    std::string id = add(meeting());
    ASSERT_FALSE(id.empty());
    auto got = m_a->answer("getEventById", { { "eventId", id } });
    EXPECT_EQ(got.ret,
        (base::Value { { "result",
            { { "eventId", id }, { "title", "Standup" }, { "description", "daily" }, { "location", "Room 2" },
                { "startTime", "2024-03-05 09:30:00" }, { "endTime", "2024-03-05 09:45:00" } } } }));
    EXPECT_TRUE(got.final);
    // Reads the store behind the module, since the page's answer shows neither seconds nor alarms.
    auto stored = store().eventWithIdentifier(id);
    ASSERT_TRUE(stored);
    // 09:30 at UTC+8 is 01:30 UTC on 5 March 2024, which is 1709602200 seconds after 1970.
    EXPECT_EQ(*stored->startDate, 1709602200.0) << "read in the device's zone (UTC+8)";
    // meeting() asks for no alarm, so this one comes from addEvent itself.
    ASSERT_EQ(stored->alarms.size(), 1u);

    // Updates rewrite every field and keep the one alarm at the start.
    for (int i = 0; i < 3; ++i) {
        // Three rounds make a growing list plain: if each update appended an alarm there would be
        // four at the end. Description and location are left out on purpose, for the look-up
        // below.
        auto updated = m_a->answer("updateEvent",
            { { "eventId", id }, { "title", "Retro" }, { "startTime", "2024-03-06 10:00:00" },
                { "endTime", "2024-03-06 11:00:00" } });
        EXPECT_EQ(updated.ret, (base::Value { { "status", true } }));
    }
    stored = store().eventWithIdentifier(id);
    EXPECT_EQ(stored->alarms, (std::vector<device::CalendarAlarm> { { 0 } })) << "no alarm added per update";
    // The second page reads the first page's update through the shared store. Emptied fields are
    // left out of the result, not returned as empty strings.
    EXPECT_EQ(m_b->answer("getEventById", { { "eventId", id } }).ret,
        (base::Value { { "result",
            { { "eventId", id }, { "title", "Retro" }, { "startTime", "2024-03-06 10:00:00" },
                { "endTime", "2024-03-06 11:00:00" } } } }))
        << "fields not given become empty";
    EXPECT_EQ(m_a->answer("updateEvent", { { "eventId", id }, { "title", "no times" } }).ret,
        (base::Value { { "status", false } }));
    EXPECT_EQ(
        m_a->answer("addEvent", { { "title", "no times" } }).ret, (base::Value { { "status", false } }));
    // 2024 is a leap year, but February still ends on the 29th. The date must be refused, not
    // rolled over to 1 March; the end time is valid, so the start alone causes the refusal.
    EXPECT_EQ(m_a->answer("addEvent",
                     { { "title", "bad" }, { "startTime", "2024-02-30 10:00:00" },
                         { "endTime", "2024-03-01 10:00:00" } })
                  .ret,
        (base::Value { { "status", false } }));

    // Remove, then this page's update answers false and its look-up answers an empty result;
    // the other page is not affected by this page's last removal.
    std::string other = add(meeting());
    EXPECT_EQ(m_a->answer("removeEvent", { { "eventId", id } }).ret, (base::Value { { "status", true } }));
    EXPECT_EQ(m_a->answer("updateEvent", { { "eventId", id } }).ret, (base::Value { { "status", false } }));
    EXPECT_EQ(m_a->answer("getEventById", { { "eventId", id } }).ret,
        (base::Value { { "result", base::Value::object() } }));
    // Removing the same id twice is not silently accepted: the second call finds nothing and
    // answers false.
    EXPECT_EQ(m_a->answer("removeEvent", { { "eventId", id } }).ret, (base::Value { { "status", false } }));
    // An id that never existed answers just like a removed one, with an empty result object and
    // not an error.
    EXPECT_EQ(m_a->answer("getEventById", { { "eventId", "no-such-event" } }).ret,
        (base::Value { { "result", base::Value::object() } }));
    EXPECT_EQ(
        m_b->answer("getEventById", { { "eventId", other } }).ret.value_or(base::Value())["result"]["title"],
        "Standup");
    EXPECT_EQ(m_a->answer("removeEvent", { { "eventId", other } }).ret, (base::Value { { "status", true } }));
    // The update carries a full set of valid times, so its refusal can come only from the missing
    // event and not from missing fields.
    base::Value again = meeting();
    again["eventId"] = other;
    EXPECT_EQ(m_b->answer("updateEvent", again).ret, (base::Value { { "status", false } }))
        << "a removed event is gone for every page";
}

TEST_F(CalendarMemoTest, ListingOverARange)
{
    // 03:00 on the 5th in the device's zone (UTC+8) is 19:00 UTC on the 4th: a range read in a
    // zone eight seconds east of UTC would miss it from a range that starts on the 5th, and list
    // it in a range that ends at the start of the 5th.
    std::string early = add({ { "title", "Early" }, { "startTime", "2024-03-05 03:00:00" },
        { "endTime", "2024-03-05 03:30:00" } });
    std::string id = add(meeting());
    // Lies outside both bounded ranges below and shows up only in the listing without bounds.
    add({ { "title", "Later" }, { "startTime", "2026-07-01 08:00:00" },
        { "endTime", "2026-07-01 09:00:00" } });
    // The bounds are local midnights, 1709568000 and 1709654400. Early at 1709578800 and the
    // meeting at 1709602200 both fall between them.
    auto listed = listing({ { "startTime", { { "years", "2024" }, { "month", "03" }, { "day", "05" } } },
        { "finishTime", { { "years", "2024" }, { "month", "03" }, { "day", "06" } } } });
    ASSERT_TRUE(listed.ret);
    // Stops the test unless there are two entries, as the lines below index both.
    ASSERT_EQ(listed.ret->at("result").size(), 2u);
    EXPECT_EQ(listed.ret->at("result")[0]["eventId"], early);
    EXPECT_EQ(listed.ret->at("result")[0]["startTime"], "2024-03-05 03:00:00");
    EXPECT_EQ(listed.ret->at("result")[1]["eventId"], id);
    EXPECT_TRUE(listed.final);

    // The range ends at 1709568000, three hours before Early. Read eight seconds east of UTC, the
    // same end would be 1709596792, which is past Early's start and would list it.
    auto before = listing({ { "startTime", { { "years", "2024" }, { "month", "01" }, { "day", "01" } } },
        { "finishTime", { { "years", "2024" }, { "month", "03" }, { "day", "05" } } } });
    EXPECT_EQ(before.ret, (base::Value { { "result", base::Value::array() } }))
        << "nothing found still answers";

    auto everything = listing();
    ASSERT_TRUE(everything.ret);
    EXPECT_EQ(everything.ret->at("result").size(), 3u) << "distant past to distant future";
    // An empty finishTime object is not the same as none: its missing parts fall back to
    // 2018-01-01, whereas leaving it out means the distant future. All three events are later than
    // 2018, so nothing is listed.
    auto untilDefault = listing({ { "finishTime", base::Value::object() } });
    EXPECT_EQ(untilDefault.ret, (base::Value { { "result", base::Value::array() } })) << "up to 2018-01-01";
}

TEST_F(CalendarMemoTest, SearchWindowsTouch)
{
    // Three full windows and a rest of 10 make four: the last runs from three window lengths to
    // three window lengths plus 10.
    auto windows = XQCalendarMemo::searchWindows(0, 3 * XQCalendarMemo::windowLength + 10);
    ASSERT_EQ(windows.size(), 4u);
    for (size_t i = 1; i < windows.size(); ++i)
        EXPECT_EQ(windows[i].first, windows[i - 1].second) << "no gap between windows";
    EXPECT_EQ(windows.back().second, 3 * XQCalendarMemo::windowLength + 10);
    // A range with no length gives no window at all, not one empty window.
    EXPECT_TRUE(XQCalendarMemo::searchWindows(5, 5).empty());

    // An event that lies exactly where one window ends and the next begins is found.
    double edge = DeviceDates::parseDate("2020-01-01").value() + XQCalendarMemo::windowLength;
    device::CalendarEvent event;
    event.title = "edge";
    event.startDate = edge;
    event.endDate = edge;
    // Saved straight into the store, so the exact second does not have to pass through the
    // module's date strings.
    ASSERT_TRUE(store().saveEvent(event));
    auto listed = listing({ { "startTime", { { "years", "2020" }, { "month", "01" }, { "day", "01" } } },
        { "finishTime", { { "years", "2023" }, { "month", "01" }, { "day", "01" } } } });
    ASSERT_TRUE(listed.ret);
    // Exactly one also means that an event touching two windows is not listed twice.
    EXPECT_EQ(listed.ret->at("result").size(), 1u);

    struct Case {
        base::Value bound;
        double expected;
    } bounds[] = {
        { { { "years", "2024" }, { "month", "3" }, { "day", "5" } }, 1709568000.0 },
        { { { "years", "2024" }, { "month", "13" }, { "day", "5" } }, -1.0 },
        { base::Value(), -1.0 },
    };
    // The fallback of -1 differs from the date that the default parts 2000-01-01 would give, so
    // the null case shows that those parts are not used when there is no bound object.
    for (const auto& c : bounds)
        EXPECT_EQ(XQCalendarMemo::searchBound(c.bound, "2000", "01", "01", -1.0), c.expected)
            << c.bound.dump();
}

} // namespace
