// The real program in development mode: started with --ide, it links to the IDE at that address
// and introduces the device, as a developer's IDE sees it.

#include "XQEngine/widget/XQPrivacy.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/FakeIDEServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The messages are searched without being cleared, so this can be asked again and again while the
// program runs and once more after it ends.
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
    // The port goes onto the program's command line, so there is no point in starting it unless
    // the server is listening.
    ASSERT_TRUE(ide.isListening());
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000091", "Linked", "<access origin=\"*\"/>\n") },
            { "index.html", "<!DOCTYPE html><html><body><h1>Linked</h1></body></html>" } }));
    // The condition ignores the program's output and looks at what the IDE has received, since the
    // link is the thing under test and the page reports nothing.
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", directory.file("screen.png"),
            "--exit-after", "60", "--ide", "127.0.0.1:" + std::to_string(ide.port()), widget },
        [&](const xqtest::Outcome&) { return ideLinkSentDeviceInfo(ide); }, 90);
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    EXPECT_GE(ide.connectionCount(), 1u) << run.err;
    EXPECT_TRUE(ideLinkSentDeviceInfo(ide)) << run.err;
    EXPECT_EQ(run.status, 0) << "the linked program ends cleanly\n" << run.err;
}

// The IDE syncs a project: the program asks for its file list, fetches the files from the IDE's
// file server, restarts on them and shows the synced page.
TEST(IDELinkShellTest, TheIDESyncsAPageThatTheProgramThenShows)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::FakeIDEServer ide;
    xqtest::HttpTestServer files;
    ASSERT_TRUE(ide.isListening());
    // The project of this application: in development mode the main widget is the synced project
    // that has the application's widget id.
    const std::string project = XQPrivacy::getWidgetId();
    files.serve("/" + project + "/config.xml",
        xqtest::HttpTestServer::Response::text(200,
            xqtest::widgetConfigXML(
                project, "Synced", "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n")));
    // The line is logged from kivready, so it proves that the synced page ran and not merely that
    // its files were fetched. It reaches the output through the "debug" preference in the synced
    // config.xml together with --log.
    files.serve("/" + project + "/index.html",
        xqtest::HttpTestServer::Response::text(200,
            "<!DOCTYPE html><html><body><h1>Synced</h1><script>window.kivready = function () { "
            "console.log('synced page shown'); };</script></body></html>"));
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    // The starting widget has a different id and never logs the awaited line, so finding that line
    // can't be owed to the page the program began with.
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000097", "Before", "<access origin=\"*\"/>\n") },
            { "index.html", "<!DOCTYPE html><html><body><h1>Before</h1></body></html>" } }));
    // The condition below is called repeatedly and uses this to send each message once. At 0 it
    // waits for the device information, at 1 it has announced the sync and waits for the request
    // for the file list, and at 2 the list has been sent.
    int stage = 0;
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", directory.file("screen.png"),
            "--exit-after", "60", "--log", "--ide", "127.0.0.1:" + std::to_string(ide.port()), widget },
        [&](const xqtest::Outcome& sofar) {
            if (stage == 0 && ideLinkSentDeviceInfo(ide)) {
                // The file server's port is sent ahead of the sync, so the program knows where to
                // fetch from by the time it gets the list.
                ide.send(base::toJSON({ { "command", 7 }, { "port", files.port() }, { "version", 2 } }));
                // Clearing has to come before the sync message. Done afterwards, it could wipe out
                // a quick reply, and stage 1 would wait for a request that had already come.
                ide.clearReceived();
                ide.send(base::toJSON({ { "command", 1 }, { "appid", project } }));
                stage = 1;
            } else if (stage == 1) {
                for (const auto& text : ide.receivedWithoutHeartbeats()) {
                    if (text.find("\"command\":2") == std::string::npos)
                        continue;
                    // The listed paths are the same strings the file server was given above, so
                    // each listed file can be fetched.
                    ide.send(base::toJSON({ { "command", 3 },
                        { "list",
                            base::Value::array(
                                { "/" + project + "/config.xml", "/" + project + "/index.html" }) },
                        { "timestamp", 1700000000 } }));
                    stage = 2;
                    // Leaving the loop keeps a second matching message in the same batch from
                    // getting the list again.
                    break;
                }
            }
            return sofar.out.find("synced page shown") != std::string::npos;
        },
        90);
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    // This tells the two kinds of failure apart: below 2 the exchange with the IDE broke off,
    // while at 2 the list was sent but the page may not have come up.
    EXPECT_EQ(stage, 2) << run.err;
    EXPECT_NE(run.out.find("synced page shown"), std::string::npos) << run.out.substr(0, 3000) << run.err;
}

} // namespace
