// Runs the real program: its help, its refusals, and a headless run of the sample widget.

#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "tests/support/TemporaryDirectory.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Outcome {
    int status = -1; // the exit status, -1 when the program did not run or end normally
    std::string out;
    std::string err;
};

Outcome runShell(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command { XQSHELL_PATH };
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Outcome outcome;
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    if (g_spawn_sync(
            nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error)) {
        if (WIFEXITED(wait))
            outcome.status = WEXITSTATUS(wait);
    } else {
        outcome.err = error ? error->message : "spawn failed";
        g_clear_error(&error);
    }
    outcome.out = out ? out : "";
    outcome.err += err ? err : "";
    g_free(out);
    g_free(err);
    return outcome;
}

TEST(ShellProgramTest, HelpListsTheOptionsAndKeys)
{
    auto outcome = runShell({ "--help" });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    for (const char* text : { "usage: xqshell [options] APP", "--sandbox DIR", "--profile NAME", "--headless",
             "--screenshot FILE", "--exit-after SECONDS", "--log", "Escape", "Ctrl+H" }) {
        SCOPED_TRACE(text);
        EXPECT_NE(outcome.out.find(text), std::string::npos) << outcome.out;
    }
}

TEST(ShellProgramTest, BadArgumentsAndApplicationsEndWithAMessage)
{
    xqtest::TemporaryDirectory directory;
    std::string broken = directory.file("broken");
    std::string empty = directory.file("empty");
    std::string widget = directory.file("widget");
    ASSERT_TRUE(base::FileUtils::createDirectory(empty));
    ASSERT_TRUE(base::FileUtils::createDirectory(broken));
    ASSERT_TRUE(base::FileUtils::writeAtomically(
        broken + "/config.xml", std::string_view("<widget><oops></widget>")));
    ASSERT_TRUE(base::FileUtils::createDirectory(widget));
    ASSERT_TRUE(
        base::FileUtils::writeAtomically(widget + "/config.xml", std::string_view("<widget id='A1'/>")));

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        { {}, "xqshell: no APP given" },
        { { "--no-such-option", widget }, "xqshell: unknown option --no-such-option" },
        { { "--exit-after", "never", widget }, "xqshell: --exit-after needs a positive number" },
        { { "--sandbox" }, "xqshell: option --sandbox needs a value" },
        { { "--headless", directory.file("missing") }, "does not exist" },
        { { "--headless", empty }, "neither an application bundle" },
        { { "--headless", broken }, "config.xml is not well-formed XML" },
        { { "--headless", "--profile", "no-such-phone", widget }, "xqshell: device profile no-such-phone" },
        { { "--headless", "--profile", "../phone-classic", widget }, "xqshell: device profile" },
    };
    for (const auto& entry : cases) {
        std::string joined;
        for (const auto& argument : entry.arguments)
            joined += "[" + argument + "] ";
        SCOPED_TRACE(joined);
        auto outcome = runShell(entry.arguments);
        EXPECT_GT(outcome.status, 0);
        EXPECT_NE(outcome.err.find(entry.message), std::string::npos) << outcome.err;
    }
}

// The sample widget, headless: the start page loads, its bridge calls and their answers come
// out as the engine's console lines (--log), with the page's own console lines, and the page
// shows on the screenshot.
TEST(ShellProgramTest, HeadlessRunOfTheSampleWidget)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    std::string screenshot = directory.file("shot.png");
    auto outcome = runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
        screenshot, "--exit-after", "8", "--log", XQ_SOURCE_DIR "/examples/widget-sample" });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("xqshell: start page loaded in "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("xqshell: screenshot written to " + screenshot), std::string::npos)
        << outcome.err;
    // The page's calls in the order its script makes them; each answer comes after its call
    // (answers may come before later calls).
    size_t last = 0;
    for (const char* line : { "method:kiv.setPrefs", "method:kiv.getPrefs", "method:kiv.addEventListener",
             "method:kiv.sendEvent" }) {
        SCOPED_TRACE(line);
        size_t found = outcome.out.find(line, last);
        ASSERT_NE(found, std::string::npos) << outcome.out;
        last = found;
    }
    EXPECT_NE(outcome.out.find("cb:1", outcome.out.find("method:kiv.getPrefs")), std::string::npos);
    EXPECT_NE(outcome.out.find("cb:2", outcome.out.find("method:kiv.sendEvent")), std::string::npos);
    EXPECT_NE(outcome.out.find("sent = 1;"), std::string::npos) << outcome.out;
    // The page's console lines, forwarded by the bridge in the engine's console format.
    EXPECT_NE(
        outcome.out.find("console.log\nstatus: kiv.getPrefs answered: 你好, widget\n"), std::string::npos)
        << outcome.out;
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << outcome.err;
    // Not blank: more than one colour on the screen.
    auto first = image->pixel(0, image->pixelHeight() / 2);
    int different = 0;
    for (int y = 0; y < image->pixelHeight(); y += 8) {
        for (int x = 0; x < image->pixelWidth(); x += 8)
            different += !(image->pixel(x, y) == first);
    }
    EXPECT_GT(different, 20);
}

} // namespace
