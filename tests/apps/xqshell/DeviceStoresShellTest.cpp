// The real program started with a device profile: a widget's page reads the music library, the
// step counts, the privacy settings and the radio technology through the modules and kiv as
// widgets do, and hears the profile's values.

#include "platform/base/FileUtils.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/MadeImages.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A profile of the test's own: two songs (files beside it), three step samples, location allowed
// always, badge and alert notifications, a 4G link.
constexpr std::string_view storesProfile = R"({
    "identifier": "stores-shell", "name": "Stores Phone", "idiom": "phone",
    "screen": { "width": 375, "height": 667, "scale": 2, "statusBarHeight": 20 },
    "device": {
        "permissions": { "location": "granted", "notifications": "granted" },
        "music": { "authorization": "granted", "songs": [
            { "title": "Quiet Harbour", "artist": "Lune", "albumTitle": "Tides", "duration": 12.5,
              "file": "stores-songs/harbour.wav", "artwork": "stores-songs/cover.png" },
            { "title": "Far Cloud", "artist": "Lune", "file": "stores-songs/cloud.wav", "cloud": true } ] },
        "health": { "samples": [
            { "count": 1200, "startDate": "2024-05-01 08:00:00", "endDate": "2024-05-01 08:20:00" },
            { "count": 345.9, "startDate": "2024-05-01 12:00:00", "endDate": "2024-05-01 12:05:00" },
            { "count": 5000, "startDate": "2024-05-02 07:00:00", "endDate": "2024-05-02 08:00:00" } ] },
        "privacy": { "locationScope": "always", "notificationTypes": 5 },
        "network": { "link": "cellular", "radioTechnology": "LTE" }
    }
})";

// Each step answers with what the page heard, as JSON.
constexpr std::string_view storesSteps = R"(
function heard(done, check) {
    return function (ret, err) {
        var text = JSON.stringify([ret, err]);
        try { done(check(ret, err), text); } catch (e) { done(false, 'threw ' + e + ' ' + text); }
    };
}
step('music authorization', function (done) {
    kiv.require('VLMusic').authorizationForMusic({}, heard(done, function (ret) {
        return ret.status === 'authorized'; }));
});
step('music songs', function (done) {
    kiv.require('VLMusic').scanMusic({ iCloud: true }, heard(done, function (ret) {
        return ret.status && ret.audios.length === 2 && ret.audios[0].title === 'Quiet Harbour'
            && ret.audios[0].duration === 12.5 && ret.audios[0].albumTitle === 'Tides'
            && ret.audios[1].title === 'Far Cloud';
    }));
});
step('music copy', function (done) {
    kiv.require('VLMusic').copyToSandbox({ url: 'ipod-library://item/item.m4a?id=1', savePath: 'fs://harbour.wav' },
        heard(done, function (ret) { return ret.status && /harbour\.wav$/.test(ret.realPath); }));
});
step('step counts', function (done) {
    kiv.require('XQPedometer').getStepCount({ startTime: '2024-05-01 00:00:00', endTime: '2024-05-01 23:59:59' },
        heard(done, function (ret) {
            return ret.total === 1545 && ret.details.length === 2 && ret.beginTime === '2024-05-01 08:00:00'
                && ret.finishTime === '2024-05-01 12:05:00';
        }));
});
step('location always', function (done) {
    kiv.require('privacy').location({}, heard(done, function (ret) {
        return ret.status === true && ret.details === 'authorizedAlways'; }));
});
step('notification kinds', function (done) {
    kiv.require('judgeNotification').judge({}, heard(done, function (ret) {
        return ret.status === true && ret.mold === 5; }));
});
step('radio technology', function (done) {
    kiv.require('networkAddress').getNetworkType({}, heard(done, function (ret) {
        return ret.type === 4 && kiv.connectionType === '4g';
    }));
});
)";

// This is a plain, case-sensitive substring search, so the whole wanted text, prefix and "ok"
// included, has to sit on one unbroken stretch of the output.
bool storesHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The report lines of the page ("stores: ...").
std::string storesReport(const std::string& out)
{
    // Copying starts at the prefix, so whatever the log writes ahead of it on the line is dropped
    // and each entry begins with "stores: ".
    std::string lines;
    // The search resumes one character after the last hit, so a prefix repeated within a line
    // would add the tail of that line as a second entry. If the last line has no newline yet, find
    // gives npos and the oversized count makes substr stop at the end of the text.
    for (size_t at = out.find("stores: "); at != std::string::npos; at = out.find("stores: ", at + 1))
        lines += out.substr(at, out.find('\n', at) - at) + "\n";
    return lines;
}

// The tests change XQ_PROFILES_DIR, which belongs to the whole process, so the constructor saves
// it and the destructor puts it back; otherwise one test's directory would still be set for the
// next. GoogleTest builds a new fixture object for each test, which also gives each one its own
// directory for the widget, the profile and the sandbox.
class DeviceStoresShellTest : public ::testing::Test {
protected:
    DeviceStoresShellTest()
    {
        // The value is copied into a string at once, because a later setenv or unsetenv may
        // invalidate the pointer that getenv returns.
        if (const char* previous = std::getenv("XQ_PROFILES_DIR"))
            m_previousProfiles = previous;
    }
    ~DeviceStoresShellTest() override
    {
        // A variable that was unset has to be removed again, since setting it to an empty string
        // would leave a different state behind. One that was set but empty still has a value in
        // the optional and is restored as empty.
        if (m_previousProfiles)
            ::setenv("XQ_PROFILES_DIR", m_previousProfiles->c_str(), 1);
        else
            ::unsetenv("XQ_PROFILES_DIR");
    }
    bool writeWidget(const std::string& steps)
    {
        // The "stores: " prefix given to the page is the same text that run waits for and
        // storesReport collects, so all three have to change together. The result of the write is
        // handed back so that a test can stop before it starts a program without a widget.
        return xqtest::writeFiles(m_directory.file("widget"),
            { { "config.xml",
                  xqtest::widgetConfigXML("A6000000000162", "Stores",
                      // "debug" puts the page's console lines in the program's log.
                      "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
                { "index.html", xqtest::stepPage("stores: ", 20000, steps) } });
    }
    xqtest::Outcome run(const std::vector<std::string>& profile)
    {
        // The --log switch is needed along with the widget's "debug" preference: the page's
        // answers are read from the program's log, and without them the run would have no report
        // to look at.
        std::vector<std::string> arguments { "--headless", "--sandbox", m_directory.file("sandbox"),
            "--exit-after", "90", "--log" };
        // The profile switches go between the fixed options and the widget path, which stays last.
        // An empty vector adds nothing, which is how the default profile is chosen.
        arguments.insert(arguments.end(), profile.begin(), profile.end());
        arguments.push_back(m_directory.file("widget"));
        // The condition is given the output so far, and the page's closing "ALL DONE" line is what
        // it looks for, so a page that finishes early need not use up the time allowed.
        return xqtest::runShell(
            arguments, [](const xqtest::Outcome& sofar) { return storesHas(sofar.out, "stores: ALL DONE"); },
            150);
    }

    // As a member it lives until the fixture is destroyed, so a file the program wrote into the
    // sandbox can still be read after run has returned.
    xqtest::TemporaryDirectory m_directory;
    // No value means that the variable was not set when the test began.
    std::optional<std::string> m_previousProfiles;
};

TEST_F(DeviceStoresShellTest, ThePageHearsTheProfilesStores)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // The profile in a directory of the program's profile search path, its files beside it.
    std::string profiles = m_directory.file("profiles");
    // The image bytes are passed on by iterator pair, which keeps any zero bytes that a conversion
    // from a C string would cut off at.
    auto png = xqtest::flatPNG(16, 16);
    // The names under stores-songs match the "file" and "artwork" entries of the profile. The two
    // songs differ in letter and length, 3000 times 'h' against 1000 times 'c', so the check at
    // the end can tell a wrong song or a partial copy from the right one.
    ASSERT_TRUE(xqtest::writeFiles(profiles,
        { { "stores-shell.json", std::string(storesProfile) },
            { "stores-songs/harbour.wav", std::string(3000, 'h') },
            { "stores-songs/cloud.wav", std::string(1000, 'c') },
            { "stores-songs/cover.png", std::string(png.begin(), png.end()) } }));
    ::setenv("XQ_PROFILES_DIR", profiles.c_str(), 1);
    ASSERT_TRUE(writeWidget(std::string(storesSteps)));

    auto outcome = run({ "--profile", "stores-shell" });
    std::string report = storesReport(outcome.out);
    // The names repeat those in storesSteps, so a step that fails or never runs shows up as a
    // missing "ok". For the step counts, the samples of 1 May are 1200 and 345.9, expected as the
    // whole number 1545, while the 5000 of 2 May lies outside the window asked for. The LTE link
    // is expected as type 4 and '4g'.
    for (const char* name : { "music authorization", "music songs", "music copy", "step counts",
             "location always", "notification kinds", "radio technology" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(storesHas(report, std::string("stores: ") + name + " ok")) << report << outcome.err;
    }
    // A step that has already reported ok would still pass the checks above if it were answered
    // again, so this is looked for separately.
    EXPECT_FALSE(storesHas(report, "ANSWERED TWICE")) << report;
    ASSERT_TRUE(storesHas(report, "stores: ALL DONE")) << report << outcome.err;
    // The song's own bytes reached the path the page was given.
    constexpr std::string_view key = "\"realPath\":\"";
    // The key includes the opening quote of the value, so adding its length lands on the first
    // character of the path, which then runs to the next quote. Escapes are not undone, so this
    // suits paths without quotes or backslashes.
    auto at = report.find(key);
    ASSERT_NE(at, std::string::npos) << report;
    at += key.size();
    std::string realPath = report.substr(at, report.find('"', at) - at);
    // A file that cannot be read becomes an empty string, which fails the comparison and prints
    // the path.
    EXPECT_EQ(base::FileUtils::readText(realPath).value_or(""), std::string(3000, 'h')) << realPath;
}

// A profile whose song names a file that is not there: the program says which entry and stops.
TEST_F(DeviceStoresShellTest, AnEntryThatDoesNotReadStopsTheProgram)
{
    // This test has no display check, as the program is expected to stop before it shows a page.
    std::string profiles = m_directory.file("profiles");
    std::string profile(storesProfile);
    // The altered profile depends on this exact path being in storesProfile. If it were renamed
    // there, find would give npos and replace would throw, so the test would fail rather than run
    // with the unaltered profile.
    profile.replace(profile.find("stores-songs/harbour.wav"),
        std::string_view("stores-songs/harbour.wav").size(), "stores-songs/missing.wav");
    ASSERT_TRUE(xqtest::writeFiles(profiles, { { "stores-shell.json", profile } }));
    ::setenv("XQ_PROFILES_DIR", profiles.c_str(), 1);
    ASSERT_TRUE(writeWidget(std::string(storesSteps)));
    auto outcome = run({ "--profile", "stores-shell" });
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // Songs are counted from 1 in the message, so "song 1" is Quiet Harbour, the entry whose path
    // was changed.
    EXPECT_TRUE(storesHas(outcome.err, "\"music\": song 1: no file")) << outcome.err;
    EXPECT_TRUE(storesReport(outcome.out).empty()) << "no page ran";
}

// The profile a user gets without --profile: its songs and its week of steps reach the page.
TEST_F(DeviceStoresShellTest, TheDefaultProfileHasSongsAndAWeekOfSteps)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    ::unsetenv("XQ_PROFILES_DIR");
    // With the starts 6, 3 and 0, the windows cover days 6 to 4, 3 to 1 and today alone, because
    // Math.max keeps the last end from falling in the future. That makes seven days, each read
    // once. The answers may come in any order: the step finishes when the third total arrives and
    // needs every total to be above zero.
    ASSERT_TRUE(writeWidget(R"(
function day(offset) {
    var d = new Date(Date.now() - offset * 86400000);
    function two(n) { return (n < 10 ? '0' : '') + n; }
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
}
step('songs', function (done) {
    kiv.require('VLMusic').scanMusic({}, function (ret, err) {
        done(ret.status && ret.audios.length === 2, JSON.stringify(ret));
    });
});
step('week of steps', function (done) {
    // Three-day windows cover the week: the module reads at most three days a call.
    var totals = [], starts = [6, 3, 0];
    starts.forEach(function (offset) {
        kiv.require('XQPedometer').getStepCount({ startTime: day(offset) + ' 00:00:00',
            endTime: day(Math.max(offset - 2, 0)) + ' 23:59:59' }, function (ret) {
            totals.push(ret.total);
            if (totals.length === starts.length)
                done(totals.every(function (t) { return t > 0; }), JSON.stringify(totals));
        });
    });
});
step('privacy', function (done) {
    kiv.require('judgeNotification').judge({}, function (ret) {
        done(ret.status === false && ret.mold === 0, JSON.stringify(ret) + ' (notifications not allowed yet)');
    });
});
)"));
    // With no --profile switch and XQ_PROFILES_DIR unset, nothing from the test steers the choice
    // of profile.
    auto outcome = run({});
    std::string report = storesReport(outcome.out);
    for (const char* name : { "songs", "week of steps", "privacy" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(storesHas(report, std::string("stores: ") + name + " ok")) << report << outcome.err;
    }
    ASSERT_TRUE(storesHas(report, "stores: ALL DONE")) << report << outcome.err;
}

} // namespace
