/*
 * Drives the one shared simulated device part by part: permissions, location, sensors, battery,
 * notifications, composers, clipboard, URLs and profiles. Each test sets what the user or the
 * hardware would do, then checks what the callbacks receive. Some answers are queued for a later
 * turn, so tests drain or advance a manual clock before expecting them, and a check made before
 * that step shows nothing was answered inline. Other changes reach running clients directly from
 * the setter, and those are checked without a drain. Because the device outlives each test, the
 * fixture resets it on both sides.
 */
#include "platform/device/SimulatedDevice.h"
#include "platform/device/DeviceClock.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

using namespace device;

namespace {

class SimulatedDeviceTest : public ::testing::Test {
protected:
    // Members are built before this body runs and destroyed after the destructor's body, so both
    // resets happen while the manual clock exists.
    SimulatedDeviceTest() { SimulatedDevice::shared().reset(); }
    ~SimulatedDeviceTest() override { SimulatedDevice::shared().reset(); }

    SimulatedDevice& device() { return SimulatedDevice::shared(); }
    xqtest::ManualClock m_clock;
};

} // namespace

TEST_F(SimulatedDeviceTest, PermissionRequestsFollowStateAndScriptedAnswer)
{
    struct Case {
        PermissionState before;
        ScriptedAnswer answer;
        Resource resource;
        PermissionState after;
        bool asks;
    };
    // Only NotDetermined lets the scripted answer decide; a state already settled wins over it, so
    // Denied with Grant stays Denied. Limit gives Limited for Photos but falls back to Authorized
    // for Contacts.
    const Case cases[] = {
        { PermissionState::NotDetermined, ScriptedAnswer::Grant, Resource::Camera,
            PermissionState::Authorized, true },
        { PermissionState::NotDetermined, ScriptedAnswer::Deny, Resource::Microphone, PermissionState::Denied,
            true },
        { PermissionState::NotDetermined, ScriptedAnswer::Limit, Resource::Photos, PermissionState::Limited,
            true },
        { PermissionState::NotDetermined, ScriptedAnswer::Limit, Resource::Contacts,
            PermissionState::Authorized, true },
        { PermissionState::Denied, ScriptedAnswer::Grant, Resource::Camera, PermissionState::Denied, false },
        { PermissionState::Restricted, ScriptedAnswer::Grant, Resource::Location, PermissionState::Restricted,
            false },
        { PermissionState::Authorized, ScriptedAnswer::Deny, Resource::Notifications,
            PermissionState::Authorized, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(
            std::string(resourceName(testCase.resource)) + " " + permissionStateName(testCase.before));
        // Camera appears in two rows, first expecting one ask and later none, so the count left by
        // the earlier row has to be cleared here.
        device().permissions().reset();
        device().permissions().setState(testCase.resource, testCase.before);
        device().permissions().setScriptedAnswer(testCase.resource, testCase.answer);
        // Starts empty so that "not answered yet" differs from every permission state.
        std::optional<PermissionState> answered;
        device().permissions().request(testCase.resource, [&](PermissionState state) { answered = state; });
        EXPECT_FALSE(answered) << "answers on a later turn, never inside the request";
        m_clock.drain();
        ASSERT_TRUE(answered);
        EXPECT_EQ(*answered, testCase.after);
        EXPECT_EQ(device().permissions().state(testCase.resource), testCase.after);
        // A settled state still answers its callback, but does not count as asking the user.
        EXPECT_EQ(device().permissions().askedCount(testCase.resource), testCase.asks ? 1 : 0);
    }
}

TEST_F(SimulatedDeviceTest, HeldRequestWaitsForTheUser)
{
    auto& permissions = device().permissions();
    // Hold leaves requests unanswered until answerPending is called, which lets a test look at the
    // time while the prompt is open.
    permissions.setScriptedAnswer(Resource::Microphone, ScriptedAnswer::Hold);
    std::vector<PermissionState> answers;
    permissions.request(Resource::Microphone, [&](PermissionState state) { answers.push_back(state); });
    permissions.request(Resource::Microphone, [&](PermissionState state) { answers.push_back(state); });
    // A minute on the clock must not answer a held request: there is no timeout.
    m_clock.advance(60);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(permissions.pendingCount(Resource::Microphone), 2u);
    // One answer settles both waiting requests, and the pending count falls from 2 to 0.
    permissions.answerPending(Resource::Microphone, ScriptedAnswer::Grant);
    m_clock.drain();
    EXPECT_EQ(answers, (std::vector { PermissionState::Authorized, PermissionState::Authorized }));
    EXPECT_EQ(permissions.pendingCount(Resource::Microphone), 0u);
}

TEST_F(SimulatedDeviceTest, LocationDeliversCurrentThenPushedFixesAndFailures)
{
    auto& location = device().location();
    // Pushed before any client exists, so it becomes the current fix, which a new client receives
    // first, on a later turn.
    location.pushFix({ 39.9, 116.4 });
    std::vector<LocationFix> fixes;
    std::vector<std::string> failures;
    auto client = location.startUpdates([&](const LocationFix& fix) { fixes.push_back(fix); },
        [&](const std::string& d) { failures.push_back(d); });
    EXPECT_TRUE(fixes.empty());
    m_clock.drain();
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].latitude, 39.9);
    // The pushed fix gave no timestamp, so it is stamped from the device clock; the tolerance is
    // one second.
    EXPECT_NEAR(fixes[0].timestamp, DeviceClock::now(), 1);
    // With a client running, a push is delivered within the call, hence no drain. The last field
    // is an explicit timestamp and is kept as 1000 instead of being replaced by the current time.
    location.pushFix({ 48.85, 2.35, 0, 5, 1000 });
    ASSERT_EQ(fixes.size(), 2u);
    EXPECT_EQ(fixes[1].timestamp, 1000);
    location.fail("no signal");
    EXPECT_EQ(failures, std::vector<std::string> { "no signal" });
    location.stopUpdates(client);
    // After stopUpdates a push no longer reaches this client, so the count stays at 2.
    location.pushFix({ 1, 2 });
    EXPECT_EQ(fixes.size(), 2u);
}

TEST_F(SimulatedDeviceTest, AccelerometerAtRestFaceUpStreamsAtItsInterval)
{
    auto& sensors = device().sensors();
    std::vector<Vector3> readings;
    auto stream = sensors.startMotion(
        MotionSensor::Accelerometer, 0.1, [&](const Vector3& v) { readings.push_back(v); });
    // Zero is the id returned when a stream could not start, so a running stream needs a nonzero
    // one.
    ASSERT_NE(stream, 0u);
    m_clock.advance(1.0);
    // One second at an interval of 0.1 gives 1.0 / 0.1 = 10 readings.
    ASSERT_EQ(readings.size(), 10u);
    EXPECT_EQ(readings[0], (Vector3 { 0, 0, -1 }));
    // Changing the reading sends nothing by itself; the next tick picks it up. That is why the
    // final count is 10 + 1 = 11.
    sensors.setReading(MotionSensor::Accelerometer, { 0.5, 0, -0.5 });
    m_clock.advance(0.1);
    EXPECT_EQ(readings.back(), (Vector3 { 0.5, 0, -0.5 }));
    sensors.stop(stream);
    m_clock.advance(1.0);
    EXPECT_EQ(readings.size(), 11u);

    // Starting an unavailable sensor yields id 0.
    sensors.setAvailable(MotionSensor::Gyroscope, false);
    EXPECT_EQ(sensors.startMotion(MotionSensor::Gyroscope, 0.1, [](const Vector3&) {}), 0u);
}

TEST_F(SimulatedDeviceTest, CompassAndProximityReportChanges)
{
    auto& sensors = device().sensors();
    std::vector<double> headings;
    std::vector<bool> near;
    auto compass = sensors.startHeading([&](const Heading& h) { headings.push_back(h.magneticHeading); });
    sensors.startProximity([&](bool value) { near.push_back(value); });
    // The compass sends its current heading, 0, on a later turn after starting, while proximity
    // sends no initial value.
    m_clock.drain();
    EXPECT_EQ(headings, std::vector<double> { 0 });
    // The first number is the magnetic heading, the one the callback records; a change arrives
    // without draining.
    sensors.setHeading({ 90, 92, 5 });
    EXPECT_EQ(headings, (std::vector<double> { 0, 90 }));
    sensors.setProximityNear(true);
    // Repeating the same value is not a change, so only one report is expected.
    sensors.setProximityNear(true);
    EXPECT_EQ(near, std::vector<bool> { true });
    sensors.stop(compass);
    sensors.setHeading({ 180, 182, 5 });
    EXPECT_EQ(headings.size(), 2u);
}

TEST_F(SimulatedDeviceTest, BatteryReportsOnlyWhileMonitored)
{
    auto& battery = device().battery();
    int changes = 0;
    battery.addObserver([&] { ++changes; });
    // Until monitoring is enabled, the state reads Unknown and the level -1, whatever has been
    // set.
    EXPECT_EQ(battery.state(), BatteryState::Unknown);
    EXPECT_EQ(battery.level(), -1);
    // The values are stored without a report and become readable once monitoring starts. Enabling
    // monitoring does not notify either, since the count is still 0 afterwards.
    battery.set(BatteryState::Charging, 0.5);
    EXPECT_EQ(changes, 0);
    battery.setMonitoringEnabled(true);
    EXPECT_EQ(battery.state(), BatteryState::Charging);
    EXPECT_EQ(battery.level(), 0.5);
    battery.set(BatteryState::Charging, 0.5);
    EXPECT_EQ(changes, 0) << "no change, no report";
    battery.set(BatteryState::Unplugged, 0.2);
    EXPECT_EQ(changes, 1);
}

TEST_F(SimulatedDeviceTest, NotificationsFireOnTheRunLoopClockAndRepeat)
{
    auto& scheduler = device().notifications();
    std::vector<std::string> fired;
    scheduler.setObserver([&](const LocalNotification& n) { fired.push_back(n.title); });
    // Fire dates are absolute times, so they are computed from the same clock that the test
    // advances.
    double now = DeviceClock::now();
    scheduler.schedule({ "once", "", "", base::Value::object(), now + 60, 0 });
    scheduler.schedule({ "weekly", "", "", { { "id", 7 } }, now + 120, 7 * 86400 });
    // Without a fire date the notification is delivered inside schedule, so "now" comes first
    // although it was scheduled last.
    scheduler.schedule({ "now", "", "", base::Value::object(), std::nullopt, 0 });
    EXPECT_EQ(fired, std::vector<std::string> { "now" });
    // One second short of the 60 at which "once" is due.
    m_clock.advance(59);
    EXPECT_EQ(fired.size(), 1u);
    // 59 + 61 = 120 seconds, which passes "once" at 60 and reaches "weekly" at 120, in that order.
    m_clock.advance(61);
    EXPECT_EQ(fired, (std::vector<std::string> { "now", "once", "weekly" }));
    // One full repeat interval later "weekly" fires again, making four. It stays scheduled, while
    // the one-time entries are gone.
    m_clock.advance(7 * 86400);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(scheduler.scheduled().size(), 1u);
    // The default of 0 lets the predicate run on entries whose user info has no id; the result is
    // the number cancelled.
    EXPECT_EQ(
        scheduler.cancelIf([](const LocalNotification& n) { return n.userInfo.value("id", 0) == 7; }), 1u);
    m_clock.advance(7 * 86400);
    EXPECT_EQ(fired.size(), 4u);
}

TEST_F(SimulatedDeviceTest, ComposersAnswerProgrammatically)
{
    auto& composers = device().composers();
    std::vector<ComposeResult> results;
    composers.setMessageResult(ComposeResult::Cancelled);
    composers.presentMessage({ "hi", { "123", "456" } }, [&](ComposeResult r) { results.push_back(r); });
    m_clock.drain();
    EXPECT_EQ(results, std::vector { ComposeResult::Cancelled });
    EXPECT_EQ(composers.messages().at(0).recipients, (std::vector<std::string> { "123", "456" }));

    // While answers are held, draining the clock is not enough; finishPending delivers them, and
    // does so within the call.
    composers.setHoldsAnswers(true);
    composers.setPickedContact(Contact { "Ada", "Lovelace", "555" });
    std::optional<Contact> picked;
    composers.presentContactPicker([&](std::optional<Contact> c) { picked = std::move(c); });
    m_clock.drain();
    EXPECT_FALSE(picked);
    composers.finishPending();
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->phone, "555");
}

// A page presenting in a loop: every presentation is answered, and what the device keeps of them
// stays the most recent few.
TEST_F(SimulatedDeviceTest, PresentationRecordsKeepTheMostRecentFew)
{
    auto& composers = device().composers();
    auto& picker = device().documentPicker();
    auto& photos = device().photoLibrary();
    int answered = 0;
    for (int i = 0; i < 1000; ++i) {
        std::string n = std::to_string(i);
        // Two of the three presentations in each round have a callback, so 1000 rounds give 2000
        // answers; the preview has none.
        composers.presentMessage({ n, { "1" } }, [&](ComposeResult) { ++answered; });
        picker.present({ "public.data" + n }, [&](std::optional<std::string>) { ++answered; });
        photos.showPreview("file:///" + n);
    }
    m_clock.drain();
    EXPECT_EQ(answered, 2000);
    // The count covers every presentation, while the stored records are capped at recordLogLimit.
    EXPECT_EQ(picker.presentationCount(), 1000);
    ASSERT_EQ(composers.messages().size(), device::recordLogLimit);
    EXPECT_EQ(composers.messages().back().body, "999");
    // The oldest records are dropped first. If the limit were 10, for instance, messages 990 to
    // 999 would remain and the front would be "990".
    EXPECT_EQ(composers.messages().front().body, std::to_string(1000 - device::recordLogLimit));
    ASSERT_EQ(picker.presentations().size(), device::recordLogLimit);
    EXPECT_EQ(picker.presentations().back(), std::vector<std::string> { "public.data999" });
    ASSERT_EQ(photos.previews().size(), device::recordLogLimit);
    EXPECT_EQ(photos.previews().back(), "file:///999");
}

TEST_F(SimulatedDeviceTest, ClipboardBrightnessAndURLs)
{
    // Keeps the test from reading or overwriting the clipboard of the machine it runs on.
    device().clipboard().setUsesSystemClipboard(false);
    EXPECT_FALSE(device().clipboard().text());
    device().clipboard().setText("copied");
    EXPECT_EQ(device().clipboard().text(), "copied");
    // Brightness is clamped to its upper bound, so 1.5 reads back as 1.
    device().setBrightness(1.5);
    EXPECT_EQ(device().brightness(), 1);
    EXPECT_TRUE(device().urlHandler().open("tel://123"));
    // A refused address is not added to the opened list, which therefore holds just the first one.
    EXPECT_FALSE(device().urlHandler().open("no scheme"));
    EXPECT_EQ(device().urlHandler().opened(), std::vector<std::string> { "tel://123" });
    EXPECT_FALSE(device().urlHandler().opensExternally());
}

TEST_F(SimulatedDeviceTest, ProfileSetsTheStartingState)
{
    // The unknown resource "bogus" must not make the load fail. "answers" and "reducedAccuracy"
    // sit beside the resource names in the same object but set other things.
    base::Value profile = base::parseJSON(R"({
        "identifier": "test", "screen": { "width": 375, "height": 667 },
        "device": {
            "permissions": { "camera": "denied", "photos": "limited", "bogus": "granted",
                             "answers": { "microphone": "hold" }, "reducedAccuracy": true },
            "location": { "latitude": 48.8566, "longitude": 2.3522 },
            "battery": { "level": 0.15, "state": "charging" },
            "brightness": 0.25, "sensors": { "gyroscope": false },
            "composers": { "canSendMail": false }, "voiceOver": true
        } })");
    ASSERT_TRUE(device().loadProfile(profile));
    EXPECT_EQ(device().permissions().state(Resource::Camera), PermissionState::Denied);
    EXPECT_EQ(device().permissions().state(Resource::Photos), PermissionState::Limited);
    EXPECT_EQ(device().permissions().scriptedAnswer(Resource::Microphone), ScriptedAnswer::Hold);
    EXPECT_TRUE(device().permissions().reducedAccuracy());
    ASSERT_TRUE(device().location().currentFix());
    EXPECT_EQ(device().location().currentFix()->latitude, 48.8566);
    // The profile's battery values read as Unknown and -1 until monitoring is on.
    device().battery().setMonitoringEnabled(true);
    EXPECT_EQ(device().battery().level(), 0.15);
    EXPECT_EQ(device().battery().state(), BatteryState::Charging);
    EXPECT_EQ(device().brightness(), 0.25);
    EXPECT_FALSE(device().sensors().isAvailable(MotionSensor::Gyroscope));
    EXPECT_FALSE(device().composers().canSendMail());
    EXPECT_TRUE(device().isVoiceOverRunning());
    // "device" has to be an object; a number there makes the load report failure.
    EXPECT_FALSE(device().loadProfile(base::parseJSON(R"({"device": 3})")));
}

TEST_F(SimulatedDeviceTest, NamedProfilesOfTheRepositoryLoad)
{
    for (const char* name : { "phone-classic", "phone-notch", "phone-paris-no-camera" }) {
        SCOPED_TRACE(name);
        // Clears the previous profile, so the checks after the loop see only the last one,
        // phone-paris-no-camera.
        device().reset();
        std::string error;
        EXPECT_TRUE(device().loadProfileNamed(name, &error)) << error;
    }
    EXPECT_EQ(device().permissions().state(Resource::Camera), PermissionState::Denied);
    ASSERT_TRUE(device().location().currentFix());
    EXPECT_NEAR(device().location().currentFix()->latitude, 48.85, 0.1);
    std::string error;
    // A name that climbs out with ".." and a name that matches no profile are both refused through
    // the return value.
    EXPECT_FALSE(device().loadProfileNamed("../escape", &error));
    EXPECT_FALSE(device().loadProfileNamed("no-such-profile", &error));
}
