// The real program's start and end as a user meets them: the application's own "Exit" leaves
// through the program's normal end, its transient bundle removed.

#include "platform/base/FileUtils.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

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
