// The real program in development mode: started with --ide, it links to the IDE at that address
// and introduces the device, as a developer's IDE sees it.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/FakeIDEServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool ideLinkSentDeviceInfo(const xqtest::FakeIDEServer& ide)
{
    for (const auto& text : ide.receivedWithoutHeartbeats())
        if (text.find("\"command\":9") != std::string::npos)
            return true;
    return false;
}

TEST(IDELinkShellTest, IDESwitchLinksToTheIDE)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::FakeIDEServer ide;
    ASSERT_TRUE(ide.isListening());
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000091", "Linked", "<access origin=\"*\"/>\n") },
            { "index.html", "<!DOCTYPE html><html><body><h1>Linked</h1></body></html>" } }));
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", directory.file("screen.png"),
            "--exit-after", "60", "--ide", "127.0.0.1:" + std::to_string(ide.port()), widget },
        [&](const xqtest::Outcome&) { return ideLinkSentDeviceInfo(ide); }, 90);
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    EXPECT_GE(ide.connectionCount(), 1u) << run.err;
    EXPECT_TRUE(ideLinkSentDeviceInfo(ide)) << run.err;
}

} // namespace
