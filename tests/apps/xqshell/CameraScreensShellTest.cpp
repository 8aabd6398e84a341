// The camera of a native start page in the real program: its preview fills its box on the
// screen with the simulated camera's picture; a window the page opens over it and closes again
// tells the page nothing (the capture only pauses), and when the program ends, the application
// goes to the background and the page hears "stop" once.

#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The start page: a camera in the top left 300 x 400 points of a white page; once it is set up,
// a window over it that closes itself a second later.
constexpr std::string_view camerashellPage = R"page(
// Shown at the start (before it starts), then again once the window over it has closed.
var shown = 0;
page.on('onShow', function () {
    if (++shown !== 2) return;
    var later = document.createElement('$timer', { delay: 1500 });
    later.addEventListener('run', function () { console.log('camerashell: shown again'); });
    later.call('start');
});
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #ffffff' });
    var cam = document.createElement('camera', { id: 'cam', style: 'width: 300px; height: 400px' });
    ['initdone', 'stop', 'error'].forEach(function (name) {
        cam.addEventListener(name, function () { console.log('camerashell: ' + name); });
    });
    cam.addEventListener('initdone', function () {
        kiv.openWin({ name: 'cover', url: 'cover.qnt', animation: { type: 'none' } });
    });
    body.appendChild(cam);
    document.contentLoaded();
});
)page";

constexpr std::string_view camerashellCover = R"page(
page.onStart(function () {
    document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #3060c0' });
    document.contentLoaded();
    console.log('camerashell: covered');
    var later = document.createElement('$timer', { delay: 1000 });
    later.addEventListener('run', function () {
        kiv.closeWin({ animation: { type: 'none' } });
    });
    later.call('start');
});
)page";

size_t camerashellCount(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(CameraScreensShellTest, TheCameraPreviewsPausesUnderAWindowAndHearsStopWhenTheProgramLeaves)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A6000000000064\" version=\"1.0\">\n"
              "<name>Camera</name>\n<content src=\"index.qnt\"/>\n<access origin=\"*\"/>\n</widget>\n" },
            { "index.qnt", std::string(camerashellPage) }, { "cover.qnt", std::string(camerashellCover) } }));
    std::string screenshot = directory.file("screen.png");
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", screenshot, "--exit-after",
            "120", "--log", widget },
        [](const xqtest::Outcome& sofar) {
            return sofar.out.find("camerashell: shown again") != std::string::npos;
        },
        180);
    std::string all = run.out + run.err;
    EXPECT_EQ(run.err.find("(killed after"), std::string::npos) << run.err;
    EXPECT_EQ(run.status, 0) << all;
    EXPECT_EQ(camerashellCount(all, "camerashell: initdone"), 1u) << all;
    EXPECT_EQ(camerashellCount(all, "camerashell: error"), 0u) << all;
    ASSERT_EQ(camerashellCount(all, "camerashell: covered"), 1u) << all;
    ASSERT_EQ(camerashellCount(all, "camerashell: shown again"), 1u) << all;
    // Covered and shown again: no "stop" until the program ends, then one.
    EXPECT_EQ(camerashellCount(all, "camerashell: stop"), 1u) << all;
    EXPECT_GT(all.find("camerashell: stop"), all.find("camerashell: shown again")) << all;

    // The screen: the camera's picture (its test pattern, a ball on black) in the camera's box,
    // below the status bar; the page's white beside it.
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << run.err;
    if (const char* keep = std::getenv("XQ_KEEP_RENDERS"))
        (void)image->writePNG(std::string(keep) + "/camera-shell.png");
    double scale = image->pixelWidth() / 375.0;
    auto inCamera = image->pixel(int(10 * scale), int(60 * scale));
    EXPECT_TRUE(inCamera.r < 40 && inCamera.g < 40 && inCamera.b < 40)
        << int(inCamera.r) << "," << int(inCamera.g) << "," << int(inCamera.b);
    auto beside = image->pixel(int(340 * scale), int(300 * scale));
    EXPECT_TRUE(beside.r > 230 && beside.g > 230 && beside.b > 230)
        << int(beside.r) << "," << int(beside.g) << "," << int(beside.b);
}

} // namespace
