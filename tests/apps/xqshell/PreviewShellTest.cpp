// Development mode's screens in the real program, reached as a developer reaches them. The page
// preview: the program started with --ide links to the IDE, which tells it its file server and
// asks for the preview of one of its pages; the program shows that page full screen over the
// widget's own, fetched from the IDE, as a web page or, for a native page the IDE compiled,
// natively; a second preview replaces the first. The connection scanner: in the program's window,
// the link's status button clicked and "扫码连接" chosen in its alert. Each run ends with the
// program's own screenshot, which the checks read.

#include "platform/base/Value.h"
#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/DisplayMouse.h"
#include "tests/support/FakeIDEServer.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* previewProject = "A6000000000065";

// The IDE's web page: what it hears tells the console (forwarded in the widget's debug mode).
constexpr std::string_view previewWebPage = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0;background:rgb(0,160,80)"><h1>Preview</h1>
<script>
window.kivready = function () { console.log('preview: web shown at ' + location.pathname); };
</script></body></html>
)page";

// The IDE's compiled native page: an orange page.
constexpr std::string_view previewNativeScript = R"page(
page.onStart(function () {
    document.createElement('body', { style: 'width: 375px; height: 667px; background-color: #ff8000' });
    document.contentLoaded();
    console.log('preview: native shown');
});
)page";

bool previewSentDeviceInfo(const xqtest::FakeIDEServer& ide)
{
    for (const auto& text : ide.receivedWithoutHeartbeats())
        if (text.find("\"command\":9") != std::string::npos)
            return true;
    return false;
}

size_t previewCount(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(PreviewShellTest, TheIDEsPagesArePreviewedFullScreenWebThenNative)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::FakeIDEServer ide;
    xqtest::HttpTestServer files;
    ASSERT_TRUE(ide.isListening());
    const std::string project = previewProject;
    files.serve("/" + project + "/html/preview.html",
        xqtest::HttpTestServer::Response::text(200, std::string(previewWebPage), "text/html"));
    // The IDE serves a native page of the pages folder compiled, under .bin, as a script.
    files.serve("/" + project + "/.bin/main/native.js",
        xqtest::HttpTestServer::Response::text(
            200, std::string(previewNativeScript), "application/javascript"));

    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML(project, "Previewed",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html",
                "<!DOCTYPE html><html><body style=\"background:rgb(255,255,255)\"><h1>Own page</h1>"
                "</body></html>" } }));
    std::string screenshot = directory.file("screen.png");
    int stage = 0;
    std::chrono::steady_clock::time_point nativeShown;
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", screenshot, "--exit-after",
            "90", "--log", "--ide", "127.0.0.1:" + std::to_string(ide.port()), widget },
        [&](const xqtest::Outcome& sofar) {
            if (stage == 0 && previewSentDeviceInfo(ide)) {
                // The IDE's file server, and a version that compiles native pages.
                ide.send(base::toJSON({ { "command", 7 }, { "port", files.port() }, { "version", 3 } }));
                ide.send(base::toJSON({ { "command", 6 }, { "appid", project },
                    { "path", "/" + project + "/html/preview.html" } }));
                stage = 1;
            } else if (stage == 1 && sofar.out.find("preview: web shown") != std::string::npos) {
                ide.send(base::toJSON({ { "command", 6 }, { "appid", project },
                    { "path", "/" + project + "/pages/main/native.qnt" } }));
                stage = 2;
            } else if (stage == 2 && sofar.out.find("preview: native shown") != std::string::npos) {
                nativeShown = std::chrono::steady_clock::now();
                stage = 3;
            }
            // A second for the screen to draw the native page.
            return stage == 3 && std::chrono::steady_clock::now() - nativeShown > std::chrono::seconds(1);
        },
        120);
    std::string all = run.out + run.err;
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    ASSERT_EQ(stage, 3) << all.substr(0, 4000);
    EXPECT_EQ(previewCount(all, "preview: web shown at /" + project + "/html/preview.html"), 1u) << all;
    EXPECT_EQ(previewCount(all, "preview: native shown"), 1u) << all;
    // The engine's log names each preview's address: the native one fetched from .bin.
    EXPECT_NE(all.find("preview:http://127.0.0.1:" + std::to_string(files.port()) + "/" + project
                  + "/.bin/main/native.js"),
        std::string::npos)
        << all;

    // The screen: the native preview covers the widget's own page (no white left in the middle).
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << run.err;
    if (const char* keep = std::getenv("XQ_KEEP_RENDERS"))
        (void)image->writePNG(std::string(keep) + "/preview-shell.png");
    auto middle = image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
    EXPECT_TRUE(middle.r > 230 && middle.g > 100 && middle.g < 160 && middle.b < 40)
        << int(middle.r) << "," << int(middle.g) << "," << int(middle.b);
}

// The scanner as the developer opens it in the program's window: the link's status button
// clicked, then "扫码连接" in the address alert. The simulated camera shows its test pattern
// (no code to read) under the scanner's dimming, with the clear scan square and its hint.
TEST(PreviewShellTest, TheStatusButtonOpensTheScannerOverTheCamerasPicture)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::DisplayMouse mouse;
    if (!mouse.isAvailable())
        GTEST_SKIP() << "no X test extension to click with";
    xqtest::FakeIDEServer ide;
    ASSERT_TRUE(ide.isListening());
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", xqtest::widgetConfigXML(previewProject, "Scanned", "<access origin=\"*\"/>\n") },
            { "index.html",
                "<!DOCTYPE html><html><body style=\"background:rgb(255,255,255)\"><h1>Own page</h1>"
                "</body></html>" } }));
    std::string screenshot = directory.file("screen.png");
    int stage = 0;
    bool clicked = false;
    std::chrono::steady_clock::time_point since;
    auto after = [&](double seconds) {
        return std::chrono::steady_clock::now() - since > std::chrono::duration<double>(seconds);
    };
    auto run = xqtest::runShell(
        { "--sandbox", directory.file("sandbox"), "--screenshot", screenshot, "--exit-after", "90", "--log",
            "--ide", "127.0.0.1:" + std::to_string(ide.port()), widget },
        [&](const xqtest::Outcome&) {
            if (stage == 0 && previewSentDeviceInfo(ide)) {
                since = std::chrono::steady_clock::now();
                stage = 1;
            } else if (stage == 1 && after(1.5)) {
                // The status button: at the right edge, half way down; then the alert's last button.
                clicked = mouse.clickIn("xqshell - ", 350, 333);
                since = std::chrono::steady_clock::now();
                stage = 2;
            } else if (stage == 2 && after(1.5)) {
                clicked = clicked && mouse.clickIn("xqshell - ", 187, 466);
                since = std::chrono::steady_clock::now();
                stage = 3;
            }
            return stage == 3 && after(2);
        },
        120);
    std::string all = run.out + run.err;
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    ASSERT_EQ(stage, 3) << all.substr(0, 4000);
    EXPECT_TRUE(clicked) << "the program's window was not found on the display";
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << run.err;
    if (const char* keep = std::getenv("XQ_KEEP_RENDERS"))
        (void)image->writePNG(std::string(keep) + "/scanner-shell.png");
    // On the 375-point screen the scan square is 300 points a side, centred 30 points above the
    // middle: its white border at the top, the camera's dark picture inside it (the widget's white
    // page is gone), the hint's white text 20 points below it, the cancel item at the top left.
    double scale = image->pixelWidth() / 375.0;
    auto at = [&](double x, double y) { return image->pixel(int(x * scale), int(y * scale)); };
    auto border = at(187.5, 153.75);
    EXPECT_TRUE(border.r > 200 && border.g > 200 && border.b > 200)
        << int(border.r) << "," << int(border.g) << "," << int(border.b);
    auto inside = at(187.5, 300);
    EXPECT_TRUE(inside.r < 60 && inside.g < 60 && inside.b < 60)
        << int(inside.r) << "," << int(inside.g) << "," << int(inside.b);
    auto brightIn = [&](double x, double y, double width, double height) {
        int bright = 0;
        for (double py = y; py < y + height; py += 0.5)
            for (double px = x; px < x + width; px += 0.5) {
                auto pixel = at(px, py);
                bright += pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
            }
        return bright;
    };
    EXPECT_GT(brightIn(40, 470, 295, 30), 100) << "no hint below the square";
    EXPECT_GT(brightIn(5, 30, 60, 25), 20) << "no cancel item";
}

} // namespace
