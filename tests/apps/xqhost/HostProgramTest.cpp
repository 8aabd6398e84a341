// The host program embeds the engine as an application built around the SDK: its own delegate
// starts the engine through KIVManager, and the widget given on its command line shows under the
// host's own bar, with no launch window of the engine's over it; the page's bridge calls are
// answered and its console reaches the host's log.

#include "tests/apps/xqshell/ShellRun.h"
#include "tests/apps/xqshell/StartupReport.h"
#include "tests/apps/xqshell/StepPage.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include "platform/base/Value.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The page runs in the embedded engine: a preference written and read back through the bridge,
// then a background of its own, which the screenshot shows under the host's bar.
constexpr std::string_view hostedSteps = R"(
step('bridge', function (done) {
    kiv.setPrefs({ key: 'hosted', value: 'yes' });
    kiv.getPrefs({ key: 'hosted' }, function (ret) { done(ret && ret.value === 'yes', JSON.stringify(ret)); });
});
step('paint', function (done) {
    document.body.style.background = 'rgb(250, 200, 0)';
    setTimeout(function () { done(true, 'painted'); }, 600);
});
)";

bool hostHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

bool hostPixelNear(const ui::PixelRGBA& pixel, int red, int green, int blue)
{
    return std::abs(pixel.r - red) <= 12 && std::abs(pixel.g - green) <= 12 && std::abs(pixel.b - blue) <= 12;
}

TEST(HostProgramTest, HostShowsTheWidgetUnderItsOwnBar)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000095", "Hosted",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("hosted: ", 10000, hostedSteps) } }));
    std::string shot = directory.file("screen.png");
    auto outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", shot, "--exit-after", "60",
            "--log", widget },
        [](const xqtest::Outcome& sofar) { return hostHas(sofar.out, "hosted: ALL DONE"); }, 90);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(hostHas(outcome.out, "hosted: bridge ok")) << outcome.out << outcome.err;
    EXPECT_TRUE(hostHas(outcome.out, "hosted: paint ok")) << outcome.out;

    auto picture = ui::Image::fromFile(shot);
    ASSERT_TRUE(picture) << outcome.err;
    const double scale = picture->pixelWidth() / 375.0;
    auto at = [&](double x, double y) {
        return picture->pixel(int(std::lround(x * scale)), int(std::lround(y * scale)));
    };
    // The host's blue bar over the top 64 points, the page's yellow below it: no launch screen.
    EXPECT_TRUE(hostPixelNear(at(20, 40), 33, 89, 158)) << int(at(20, 40).r) << " " << int(at(20, 40).g);
    EXPECT_TRUE(hostPixelNear(at(187, 400), 250, 200, 0))
        << int(at(187, 400).r) << " " << int(at(187, 400).g);
}

// Embedded, the engine never makes its start wait for the enterprise's user-status check, even in
// an application that carries the enterprise policy service; its statistics still start, and
// their start-up report names the application's version as an embedded engine's does.
TEST(HostProgramTest, EmbeddedEngineSkipsTheEnterpriseCheckAndReportsAsAnSDK)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::HttpTestServer corp;
    ASSERT_TRUE(corp.isListening());
    const std::string startPath = "/corp/report/AM_Service_KIV/StartupReport_s";
    corp.serve(startPath, xqtest::HttpTestServer::Response::text(200, R"({"status":1,"result":{}})"));
    corp.serve("/corp/msm/getUserStatus", xqtest::HttpTestServer::Response::text(200, R"({"status":0})"));
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    base::Value settings
        = { { "reportBaseUrl", corp.url("/corp/report/") }, { "serviceBaseUrl4", corp.url("/corp/msm/") },
              { "serviceBaseUrl5", corp.url("/corp/push/") }, { "enterprisePolicyService", true } };
    ASSERT_TRUE(xqtest::writeFiles(directory.path(), { { "settings.json", base::toJSON(settings) } }));
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000099", "Hosted",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", xqtest::stepPage("hosted: ", 10000, hostedSteps) } }));
    auto outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", directory.file("screen.png"),
            "--exit-after", "30", "--log", "--settings", directory.file("settings.json"), widget },
        [&](const xqtest::Outcome& sofar) {
            return hostHas(sofar.out, "hosted: ALL DONE") && corp.requestCount(startPath) > 0;
        },
        60);
    EXPECT_TRUE(hostHas(outcome.out, "hosted: bridge ok")) << outcome.out << outcome.err;
    EXPECT_EQ(corp.requestCount("/corp/msm/getUserStatus"), 0u);
    auto reports = corp.requestsFor(startPath);
    ASSERT_EQ(reports.size(), 1u) << outcome.err;
    auto report = xqtest::decipheredReport(reports[0].body);
    ASSERT_TRUE(report.is_object());
    ASSERT_TRUE(report.contains("versionCode")) << base::toJSON(report);
    EXPECT_EQ(report["versionCode"], report["appVersion"]);
}

// A folder without config.xml is no widget: the host says so and ends before it starts anything.
TEST(HostProgramTest, FolderWithoutAWidgetIsRefused)
{
    xqtest::TemporaryDirectory directory;
    auto outcome = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), directory.path() }, {}, 30);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(hostHas(outcome.err, "xqhost: no widget folder")) << outcome.err;
}

} // namespace
