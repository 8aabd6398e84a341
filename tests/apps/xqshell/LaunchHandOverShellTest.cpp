// The real program started as the platform starts an application: once launched it is active, so
// a local notification that fires while it runs is shown, not taken for a tap; and what the
// platform hands an application (a launch URL, a universal link, a remote notification) reaches
// the widget's pages through the program's switches.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The first step sets the alarm 800 ms ahead and counts clicks 2500 ms after the call is answered,
// which leaves well over a second for a wrongly reported click to arrive. The second step reports
// ok in either case, with 'none' after 1500 ms or with the event's JSON, so the tests have to look
// at the text after "ok". Clearing the timer keeps it from answering a second time.
constexpr std::string_view handOverSteps = R"(
step('local notification while active', function (done) {
    var clicks = 0;
    kiv.addEventListener({ name: 'noticeclicked' }, function () { ++clicks; });
    kiv.notification({ notify: { title: 'Due', content: 'Now' }, alarm: { time: Date.now() + 800 } },
        function (ret, err) {
            if (!ret || ret.id === undefined) { done(false, JSON.stringify([ret, err])); return; }
            setTimeout(function () { done(clicks === 0, 'clicks ' + clicks); }, 2500);
        });
});
step('app intent', function (done) {
    var timer = setTimeout(function () { done(true, 'none'); }, 1500);
    kiv.addEventListener({ name: 'appintent' }, function (ret) {
        clearTimeout(timer);
        done(true, JSON.stringify(ret));
    });
});
)";

bool handOverHas(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Both parts are plain copies of text and status, so they stay usable after the directory of the
// run is gone.
struct HandOverRun {
    xqtest::Outcome outcome;
    std::string reports; // the page's "handover: " lines
};

// Runs the widget once with the given switches, in a directory of its own, so two calls in one
// test share no sandbox. The page's lines are picked out of the output afterwards for the caller
// to search.
HandOverRun runHandOverWidget(const std::vector<std::string>& switches)
{
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    HandOverRun result;
    // If the files can't be written, the program is not started and the empty result is returned.
    // The callers then fail because the text they look for is missing.
    if (!xqtest::writeFiles(widget,
            { { "config.xml",
                  xqtest::widgetConfigXML("A6000000000093", "HandOver",
                      "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
                { "index.html", xqtest::stepPage("handover: ", 10000, handOverSteps) },
                { "push.json", R"({"aps":{"alert":"Hello"},"k":1})" } }))
        return result;
    std::vector<std::string> arguments { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
        directory.file("screen.png"), "--exit-after", "60", "--log" };
    // The directory is made inside this function, so a caller can't know the path of push.json. It
    // passes the word PUSH, which is swapped for that path here, and other entries go through
    // unchanged.
    for (const auto& entry : switches)
        arguments.push_back(entry == "PUSH" ? widget + "/push.json" : entry);
    arguments.push_back(widget);
    result.outcome = xqtest::runShell(
        arguments, [](const xqtest::Outcome& sofar) { return handOverHas(sofar.out, "handover: ALL DONE"); },
        90);
    // Each hit is copied up to its newline. On a last line without one, substr takes the rest of
    // the text.
    for (size_t at = result.outcome.out.find("handover: "); at != std::string::npos;
         at = result.outcome.out.find("handover: ", at + 1))
        result.reports += result.outcome.out.substr(at, result.outcome.out.find('\n', at) - at) + "\n";
    return result;
}

TEST(LaunchHandOverShellTest, LaunchedApplicationShowsANotificationThatFiresWhileItRuns)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    auto run = runHandOverWidget({});
    EXPECT_TRUE(handOverHas(run.reports, "local notification while active ok clicks 0"))
        << run.reports << run.outcome.err;
    // Without a hand-over switch no intent may arrive, so the step has to end through its timer
    // with "none".
    EXPECT_TRUE(handOverHas(run.reports, "app intent ok none")) << run.reports;
}

TEST(LaunchHandOverShellTest, LaunchURLAndUniversalLinkReachThePage)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    // The page should get the whole address as iosUrl and its query split into appParam, so
    // "from=launch" becomes the pair from and launch. The texts are compared as raw JSON, so
    // spacing and quotes count.
    auto launched = runHandOverWidget({ "--open-url", "xqdemo://start?from=launch" });
    EXPECT_TRUE(handOverHas(launched.reports, R"("iosUrl":"xqdemo://start?from=launch")"))
        << launched.reports << launched.outcome.err;
    EXPECT_TRUE(handOverHas(launched.reports, R"("appParam":{"from":"launch"})")) << launched.reports;

    auto linked = runHandOverWidget({ "--universal-link", "https://example.com/item?sku=9" });
    EXPECT_TRUE(handOverHas(linked.reports, R"("iosUrl":"https://example.com/item?sku=9")"))
        << linked.reports << linked.outcome.err;
    // Query values stay strings, so the 9 is expected in quotes.
    EXPECT_TRUE(handOverHas(linked.reports, R"("appParam":{"sku":"9"})")) << linked.reports;
}

TEST(LaunchHandOverShellTest, RemoteNotificationIsReceivedAndItsFetchCompleted)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    auto run = runHandOverWidget({ "--remote-notification", "PUSH" });
    // This message comes from the program itself and is looked for in the error output, whereas
    // the page's own lines are in the reports.
    EXPECT_TRUE(handOverHas(run.outcome.err, "the remote notification's fetch completed")) << run.outcome.err;
    EXPECT_TRUE(handOverHas(run.reports, "ALL DONE")) << run.reports;

    // A file that holds no notification stops the program with a message, before anything runs.
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000094", "Bad", "") },
            { "index.html", "<p>x</p>" }, { "list.json", "[1, 2]" } }));
    // The first file is never written, and the second is valid JSON but an array rather than an
    // object, so both a failed read and a wrong shape are tried.
    for (const std::string& file : { widget + "/absent.json", widget + "/list.json" }) {
        SCOPED_TRACE(file);
        // An empty condition is passed, as there is no output to wait for: the program is expected
        // to end by itself with status 1.
        auto refused
            = xqtest::runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
                                   directory.file("screen.png"), "--remote-notification", file, widget },
                {}, 60);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(handOverHas(refused.err, "xqshell: ")) << refused.err;
    }
}

} // namespace
