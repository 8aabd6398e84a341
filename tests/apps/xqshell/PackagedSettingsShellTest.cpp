// The application's packaged settings (xqshell --settings FILE, in place of the bundle's own
// PackagedSettings.json) switch on what the compiled values leave off: with the report base on an
// enterprise's own server and the enterprise policy service carried, the launch asks the
// enterprise's server for the user's status and shows its sign-in page before the start page; the
// statistics report to the servers the settings name, by the rules of the connection the program
// runs on. Loopback servers stand in for every server. A settings file that names a key is
// refused before anything starts.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StartupReport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include "platform/base/Value.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool packagedHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

constexpr std::string_view packagedStartPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><p>start</p>
<script>
window.kivready = function () {
    console.log('packaged: start page connection ' + kiv.connectionType);
};
</script></body></html>
)";

struct PackagedRun {
    xqtest::Outcome outcome;
    std::shared_ptr<ui::Image> screenshot;
};

// Runs the start page above with the settings (a JSON text) as --settings until `done` is on the
// console or the run's seconds are over.
PackagedRun runPackagedWidget(const xqtest::TemporaryDirectory& directory, const std::string& settings,
    const std::string& done, int seconds)
{
    std::string widget = directory.file("widget");
    EXPECT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000096", "Packaged",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", std::string(packagedStartPage) } }));
    EXPECT_TRUE(xqtest::writeFiles(directory.path(), { { "settings.json", settings } }));
    std::string shot = directory.file("screen.png");
    PackagedRun run;
    run.outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", shot, "--exit-after",
            std::to_string(seconds), "--log", "--settings", directory.file("settings.json"), widget },
        [&done](const xqtest::Outcome& sofar) { return !done.empty() && packagedHas(sofar.out, done); },
        seconds + 60);
    run.screenshot = ui::Image::fromFile(shot);
    return run;
}

// The enterprise's server: the user must sign in on its page, which says so on the console.
TEST(PackagedSettingsShellTest, EnterpriseSettingsShowTheSignInPageBeforeTheStartPage)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::HttpTestServer enterprise;
    ASSERT_TRUE(enterprise.isListening());
    // The user must sign in, on the enterprise's page; with "?close" the page closes itself once
    // shown, as a page does when the user has signed in.
    auto signInNeeded = [&](const std::string& page) {
        enterprise.serve("/corp/msm/getUserStatus",
            xqtest::HttpTestServer::Response::text(200,
                base::toJSON(base::Value { { "status", 1 },
                    { "result",
                        { { "authType", 1 }, { "authStatus", 0 }, { "accessToken", "corp token" },
                            { "pageurl", enterprise.url(page) } } } }),
                "application/json"));
    };
    enterprise.serve("/corp/signin.html",
        xqtest::HttpTestServer::Response::text(200,
            "<!DOCTYPE html><html><body style=\"background: rgb(0, 150, 80)\"><p>Sign in</p><script>\n"
            "window.kivready = function () {\n"
            "    console.log('packaged: sign-in page shown');\n"
            "    if (location.search === '?close') setTimeout(function () { kiv.closeWin(); }, 300);\n"
            "};\n</script></body></html>",
            "text/html"));
    enterprise.serve("/corp/push/BindPush", xqtest::HttpTestServer::Response::text(200, R"({"status":1})"));
    enterprise.serve("/corp/report/AM_Service_KIV/StartupReport_s",
        xqtest::HttpTestServer::Response::text(200, R"({"status":0})"));
    base::Value settings = { { "reportBaseUrl", enterprise.url("/corp/report/") },
        { "statisticsBaseUrl", enterprise.url("/corp/stat/") },
        { "serviceBaseUrl4", enterprise.url("/corp/msm/") },
        { "serviceBaseUrl5", enterprise.url("/corp/push/") }, { "enterprisePolicyService", true } };

    signInNeeded("/corp/signin.html");
    xqtest::TemporaryDirectory directory;
    // Long enough for the push binding 1.5 s after the launch.
    auto run = runPackagedWidget(directory, base::toJSON(settings), "", 6);
    const auto& out = run.outcome.out;
    EXPECT_EQ(enterprise.requestCount("/corp/msm/getUserStatus"), 1u) << run.outcome.err;
    EXPECT_TRUE(packagedHas(out, "packaged: sign-in page shown")) << out << run.outcome.err;
    // The start page waits under the sign-in window until it closes.
    EXPECT_FALSE(packagedHas(out, "packaged: start page")) << out;
    EXPECT_EQ(enterprise.requestCount("/corp/push/BindPush"), 1u);
    ASSERT_TRUE(run.screenshot) << run.outcome.err;
    const double scale = run.screenshot->pixelWidth() / 375.0;
    auto middle = run.screenshot->pixel(int(std::lround(187 * scale)), int(std::lround(400 * scale)));
    EXPECT_LE(std::abs(middle.r - 0) + std::abs(middle.g - 150) + std::abs(middle.b - 80), 36)
        << int(middle.r) << " " << int(middle.g) << " " << int(middle.b);

    // Once the sign-in page closes, the start page loads.
    signInNeeded("/corp/signin.html?close");
    xqtest::TemporaryDirectory again;
    auto signedIn = runPackagedWidget(again, base::toJSON(settings), "packaged: start page", 30);
    const auto& lines = signedIn.outcome.out;
    auto shown = lines.find("packaged: sign-in page shown");
    EXPECT_NE(shown, std::string::npos) << lines << signedIn.outcome.err;
    EXPECT_GT(lines.find("packaged: start page"), shown) << lines;
    EXPECT_NE(lines.find("packaged: start page"), std::string::npos) << lines;
}

// The statistics send the start-up report to the settings' report server at once on any
// connection, and the statistics report 10 s after the start only on Wi-Fi: on this machine's
// connection (under ./xq test only the loopback interface: none) nothing more is sent.
TEST(PackagedSettingsShellTest, StatisticsReportWhereTheSettingsSayByTheConnectionsRules)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::HttpTestServer service;
    ASSERT_TRUE(service.isListening());
    const std::string startPath = "/report/AM_Service_KIV/StartupReport_s";
    const std::string statisticsPath = "/stat/AM_Service_KIV/StatisticAnalysis_s";
    service.serve(startPath, xqtest::HttpTestServer::Response::text(200, R"({"status":1,"result":{}})"));
    service.serve(statisticsPath, xqtest::HttpTestServer::Response::text(200, R"({"status":1})"));
    // No enterprise policy service: only the statistics reach the servers.
    base::Value settings
        = { { "reportBaseUrl", service.url("/report/") }, { "statisticsBaseUrl", service.url("/stat/") } };

    xqtest::TemporaryDirectory directory;
    auto run = runPackagedWidget(directory, base::toJSON(settings), "", 13);
    const auto& out = run.outcome.out;
    auto at = out.find("packaged: start page connection ");
    ASSERT_NE(at, std::string::npos) << out << run.outcome.err;
    std::string connection = out.substr(at + 32, out.find('\n', at) - at - 32);
    auto reports = service.requestsFor(startPath);
    ASSERT_EQ(reports.size(), 1u) << run.outcome.err;
    // The report, deciphered with the build's report key, describes the connection the page sees.
    auto body = xqtest::decipheredReport(reports[0].body);
    ASSERT_TRUE(body.is_object());
    auto device = base::parseJSON(body.value("deviceInfo", std::string()));
    ASSERT_TRUE(device.is_object()) << base::toJSON(body);
    EXPECT_EQ(device.value("connectedType", std::string()), connection);
    EXPECT_EQ(service.requestCount(statisticsPath), connection == "wifi" ? 1u : 0u) << connection;
}

// "developerPreview": the application is a customised developer-preview build, whose project comes
// from the IDE: without one synced, the screen tells the developer so (the widget's id, sync from
// the IDE) and the bundle's start page is not loaded.
TEST(PackagedSettingsShellTest, DeveloperPreviewWithoutASyncedProjectSaysSo)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    auto run = runPackagedWidget(directory, R"({"developerPreview":true})", "", 4);
    EXPECT_FALSE(packagedHas(run.outcome.out, "packaged: start page")) << run.outcome.out;
    EXPECT_EQ(run.outcome.status, 0) << "the program with its IDE link ends cleanly\n" << run.outcome.err;
    ASSERT_TRUE(run.screenshot) << run.outcome.err;
    const double scale = run.screenshot->pixelWidth() / 375.0;
    auto at = [&](double x, double y) {
        return run.screenshot->pixel(int(std::lround(x * scale)), int(std::lround(y * scale)));
    };
    // The message's first line on the white page, 100 points from the top.
    int dark = 0;
    for (double x = 10; x < 365; x += 0.5)
        dark += at(x, 120).r < 100 ? 1 : 0;
    EXPECT_GT(dark, 20);
    auto page = at(187, 500);
    EXPECT_GE(std::min({ page.r, page.g, page.b }), 240) << int(page.r);
}

// Keys and passwords are build settings only: a packaged file that names one is refused, and the
// program ends before it starts anything.
TEST(PackagedSettingsShellTest, SettingsThatNameAKeyAreRefused)
{
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML("A6000000000097", "Refused", "") },
            { "index.html", "<p>x</p>" },
            { "key.json", R"({"reportBaseUrl":"https://corp.example/","cloudDataKey":"0123456789abcdef"})" },
            { "blank.json", R"({"reportBaseUrl":"https://corp.example/ x"})" } }));
    for (const auto& [file, why] : std::vector<std::pair<std::string, std::string>> {
             { "key.json", "\"cloudDataKey\" is not a packaged setting" },
             { "blank.json", "\"reportBaseUrl\" is not an address" }, { "absent.json", "absent.json" } }) {
        SCOPED_TRACE(file);
        auto refused = xqtest::runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--settings",
                                            widget + "/" + file, widget },
            {}, 30);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(packagedHas(refused.err, "xqshell: packaged settings: ")) << refused.err;
        EXPECT_TRUE(packagedHas(refused.err, why)) << refused.err;
        EXPECT_FALSE(packagedHas(refused.err, "0123456789abcdef")) << "a value is never written";
    }
}

} // namespace
