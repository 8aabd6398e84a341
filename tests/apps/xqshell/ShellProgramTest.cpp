// Runs the real program: its help, its refusals, and a headless run of the sample widget.

#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using xqtest::Enough;
using xqtest::Outcome;
using xqtest::runShell;

bool has(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// A loopback port that takes connections and never answers: a page asked of it stays loading.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(m_socket, 16) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when the port could not be opened.
    unsigned port() const { return m_port; }

private:
    int m_socket = -1;
    unsigned m_port = 0;
};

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
    std::string empty = directory.file("empty");
    std::string widget = directory.file("widget");
    ASSERT_TRUE(base::FileUtils::createDirectory(empty));
    ASSERT_TRUE(base::FileUtils::createDirectory(widget));
    ASSERT_TRUE(
        base::FileUtils::writeAtomically(widget + "/config.xml", std::string_view("<widget id='A1'/>")));

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // (A widget folder whose config.xml cannot be read is no bad application: the engine starts
    // and shows its configuration alert, see WidgetStartShellTest.)
    const std::vector<Case> cases = {
        { {}, "xqshell: no APP given" },
        { { "--no-such-option", widget }, "xqshell: unknown option --no-such-option" },
        { { "--exit-after", "never", widget }, "xqshell: --exit-after needs a positive number" },
        { { "--sandbox" }, "xqshell: option --sandbox needs a value" },
        { { "--headless", directory.file("missing") }, "does not exist" },
        { { "--headless", empty }, "neither an application bundle" },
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
// shows on the screenshot. The run lasts as long as WebKit takes: once the start page has spoken
// and the second page it opens has loaded, the test ends the program with SIGTERM, which writes
// the screenshot; --exit-after only bounds a faulty run.
TEST(ShellProgramTest, HeadlessRunOfTheSampleWidget)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    std::string screenshot = directory.file("shot.png");
    auto outcome
        = runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", screenshot,
                       "--exit-after", "60", "--log", XQ_SOURCE_DIR "/examples/widget-sample" },
            [](const Outcome& sofar) {
                return has(sofar.out, "sent = 1;") && has(sofar.out, "status: kiv.getPrefs answered")
                    && has(sofar.out, "win.html: the second window is open");
            });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("xqshell: start page loaded in "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("xqshell: screenshot written to " + screenshot), std::string::npos)
        << outcome.err;
    // Both pages had loaded and given their pictures: no warning about the screenshot.
    EXPECT_FALSE(has(outcome.err, "the screenshot may not show it")) << outcome.err;
    EXPECT_FALSE(has(outcome.err, "gave no picture")) << outcome.err;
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

// A start page whose server never answers: when the time is up the program says that the page is
// still loading, and writes the screenshot all the same.
TEST(ShellProgramTest, APageStillLoadingAtTheEndIsNamed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    SilentServer server;
    ASSERT_NE(server.port(), 0u);
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/index.html";
    ASSERT_TRUE(base::FileUtils::createDirectory(widget));
    ASSERT_TRUE(base::FileUtils::writeAtomically(widget + "/config.xml",
        "<widget id='A2'><content src='" + address + "'/><access origin='http://127.0.0.1'/></widget>"));
    std::string screenshot = directory.file("shot.png");
    auto outcome = runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
        screenshot, "--exit-after", "2", widget });
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(has(outcome.err, "start page loaded")) << outcome.err;
    // Whether the engine's window shows the loading page by then or not, the line says why the
    // picture may miss it.
    bool named = has(outcome.err, "xqshell: the page " + address + " is still loading after ")
        || has(outcome.err, "xqshell: the start page has not finished loading after ");
    EXPECT_TRUE(named) << outcome.err;
    EXPECT_TRUE(has(outcome.err, "; the screenshot may not show it\n")) << outcome.err;
    EXPECT_TRUE(has(outcome.err, "xqshell: screenshot written to " + screenshot)) << outcome.err;
    EXPECT_TRUE(ui::Image::fromFile(screenshot)) << outcome.err;
}

} // namespace
