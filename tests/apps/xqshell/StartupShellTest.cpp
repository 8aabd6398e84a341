// The real program's start and end as a user meets them: a consent page that restarts the
// application holds the main widget back until the user agrees, after which one main page runs;
// a remote notification that arrives while the application is active shows its alert as an
// in-app notice; the application's own "Exit" leaves through the program's normal end, its
// transient bundle removed.

#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool startupHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// TMPDIR of the programs this test runs, put back afterwards.
class StartupTemporaryFolder {
public:
    explicit StartupTemporaryFolder(const std::string& path)
    {
        if (const char* previous = std::getenv("TMPDIR"))
            m_previous = previous;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~StartupTemporaryFolder()
    {
        if (m_previous)
            setenv("TMPDIR", m_previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_previous;
};

// The transient bundles the program left in a folder.
size_t startupLeftBundles(const std::string& folder)
{
    size_t count = 0;
    if (auto entries = base::FileUtils::listDirectory(folder)) {
        for (const auto& name : *entries)
            count += name.starts_with("xqshell-bundle-");
    }
    return count;
}

// The main page: once its bridge is ready it says so with a number of its own, and ticks with it.
constexpr std::string_view startupMainPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="background:#3366ff"><p>main</p>
<script>
var me = String(Math.floor(Math.random() * 1e9));
window.kivready = function () {
    console.log('main: ready ' + me + ';');
    setInterval(function () { console.log('main: tick ' + me + ';'); }, 200);
};
</script></body></html>
)";

// The native consent page: it restarts the application and, a second later, reports consent
// (`restartFirst`), or reports consent and restarts at once.
std::string startupConsentPage(bool restartFirst)
{
    std::string page = R"(
page.onStart(function () {
    document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #00ff00' });
    document.contentLoaded();
    console.log('consent: shown');
    function later(ms, run) {
        var timer = document.createElement('$timer', { delay: ms });
        timer.addEventListener('run', run);
        timer.call('start');
    }
)";
    page += restartFirst ? R"(
    later(300, function () { console.log('consent: restarting'); kiv.rebootApp(); });
    later(1300, function () { console.log('consent: agreeing'); kiv.agreedPrivacy(); });
)"
                         : R"(
    later(300, function () {
        console.log('consent: agreeing');
        kiv.agreedPrivacy();
        console.log('consent: restarting');
        kiv.rebootApp();
    });
)";
    return page + "});\n";
}

// The numbers after each "<prefix>" in the text, up to the ";" that ends them.
std::vector<std::string> startupNumbersAfter(const std::string& text, std::string_view prefix)
{
    std::vector<std::string> found;
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        size_t start = at + prefix.size();
        size_t end = text.find(';', start);
        if (end != std::string::npos)
            found.push_back(text.substr(start, end - start));
    }
    return found;
}

class StartupShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(base::FileUtils::createDirectory(tmp));
    }

    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    std::string tmp = directory.file("tmp");
};

// A first launch asks for consent with a native page that restarts the application before (or
// right after) the user agrees: nothing of the main widget runs before consent, and afterwards
// exactly one main page runs. The next launch asks no more.
TEST_F(StartupShellTest, AConsentPageThatRestartsLeavesOneMainPageAfterConsent)
{
    for (bool restartFirst : { true, false }) {
        SCOPED_TRACE(restartFirst ? "restart, then consent" : "consent, then restart");
        xqtest::TemporaryDirectory place;
        std::string app = place.file("widget");
        ASSERT_TRUE(xqtest::writeFiles(app,
            { { "config.xml",
                  xqtest::widgetConfigXML("A6000000000066", "Consent",
                      "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n"
                      "<preference name=\"privacyPromptMode\" value=\"custom\"/>\n") },
                { "index.html", std::string(startupMainPage) },
                { "pages/privacy/privacy.js", startupConsentPage(restartFirst) } }));
        std::vector<std::string> arguments = { "--headless", "--sandbox", place.file("sandbox"),
            "--screenshot", place.file("screen.png"), "--exit-after", "100", "--log", app };
        // Runs on for two seconds after the first main page said it is ready.
        std::optional<std::chrono::steady_clock::time_point> ready;
        auto untilTwoSecondsOfMainPage = [&](const xqtest::Outcome& sofar) {
            if (!ready && startupHas(sofar.out + sofar.err, "main: ready "))
                ready = std::chrono::steady_clock::now();
            return ready && std::chrono::steady_clock::now() - *ready > std::chrono::seconds(2);
        };
        auto first = xqtest::runShell(arguments, untilTwoSecondsOfMainPage, 120);
        std::string all = first.out + first.err;
        EXPECT_FALSE(startupHas(first.err, "(killed after")) << first.err;
        ASSERT_TRUE(startupHas(all, "consent: restarting")) << all;
        size_t agreed = all.find("consent: agreeing");
        ASSERT_NE(agreed, std::string::npos) << all;
        size_t firstMain = all.find("main: ");
        ASSERT_NE(firstMain, std::string::npos) << all;
        EXPECT_GT(firstMain, agreed) << "the main page ran before consent:\n" << all;
        auto readies = startupNumbersAfter(all, "main: ready ");
        EXPECT_EQ(readies.size(), 1u) << all;
        auto ticks = startupNumbersAfter(all, "main: tick ");
        EXPECT_GE(ticks.size(), 5u) << all;
        EXPECT_EQ(std::set<std::string>(ticks.begin(), ticks.end()).size(), 1u) << all;

        ready.reset();
        auto second = xqtest::runShell(arguments, untilTwoSecondsOfMainPage, 120);
        EXPECT_FALSE(startupHas(second.out + second.err, "consent: shown")) << second.out << second.err;
        EXPECT_EQ(startupNumbersAfter(second.out + second.err, "main: ready ").size(), 1u)
            << second.out << second.err;
    }
}

// A remote notification handed to the running application (--remote-notification): its alert
// shows as the engine's in-app notice over the page, and the fetch is completed.
TEST_F(StartupShellTest, ARemoteNotificationWhileActiveShowsItsAlertInTheApplication)
{
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000067", "Push", "<access origin=\"*\"/>\n") },
            { "index.html", "<!DOCTYPE html><body style=\"background:#ff00ff; margin:0\"></body>" },
            { "push.json",
                R"({"aps": {"alert": {"title": "Parcel", "subtitle": "Courier", "body": "At the door"}},)"
                R"( "order": 42})" },
            { "quiet.json", R"({"aps": {"content-available": 1}, "order": 43})" } }));
    // The dark pixels of the notice's text in the top of the screen, where the page is plain.
    auto noticeTextPixels = [&](const std::string& push) {
        std::string screenshot = directory.file(push + ".png");
        auto run = xqtest::runShell(
            { "--headless", "--sandbox", directory.file("sandbox-" + push), "--screenshot", screenshot,
                "--exit-after", "2", "--remote-notification", widget + "/" + push, widget },
            {}, 120);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(startupHas(run.err, "the remote notification's fetch completed")) << run.err;
        auto image = ui::Image::fromFile(screenshot);
        EXPECT_TRUE(image) << run.err;
        int dark = 0;
        for (int y = 90; image && y < 210; ++y) {
            for (int x = 30; x < image->pixelWidth() - 30; ++x) {
                auto pixel = image->pixel(x, y);
                dark += pixel.r < 80 && pixel.g < 80 && pixel.b < 80;
            }
        }
        return dark;
    };
    EXPECT_GT(noticeTextPixels("push.json"), 200);
    // A push without an alert shows nothing.
    EXPECT_EQ(noticeTextPixels("quiet.json"), 0);
}

// The page closes the main widget without asking (the application's "Exit"): the program ends by
// itself with status 0 and its transient bundle is gone.
TEST_F(StartupShellTest, TheApplicationsExitEndsTheProgramWithoutLeftovers)
{
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000065", "Exit", "<access origin=\"*\"/>\n") },
            { "index.html",
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
                "window.kivready = function () { console.log('exit: closing');"
                " setTimeout(function () { kiv.closeWidget({ silent: true }); }, 200); };"
                "</script></body></html>" } }));
    StartupTemporaryFolder folder(tmp);
    auto run = xqtest::runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
                                    directory.file("screen.png"), "--exit-after", "100", "--log", widget },
        {}, 120);
    EXPECT_FALSE(startupHas(run.err, "(killed after")) << run.err;
    ASSERT_TRUE(startupHas(run.out + run.err, "method:kiv.closeWidget")) << run.out << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(startupHas(run.err, "the application ended itself (status 0)")) << run.err;
    EXPECT_EQ(startupLeftBundles(tmp), 0u);
}

} // namespace
