// What the real program draws over a widget's pages: the float box a page opens without an icon
// of its own, the notification banner, and a popover window on the tablet profile. Each run ends
// with the program's own screenshot, which the checks read, and the page console, which says what
// the pages heard.

#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// clang-format off
constexpr std::string_view floatBoxPage = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0;background:rgb(255,255,255)">
<script>
window.kivready = function () {
    kiv.showFloatBox({ preventDefault: true, duration: 60000 }, function () { });
    setTimeout(function () { console.log('floatbox: shown'); }, 1000);
};
</script></body></html>
)page";
constexpr std::string_view bannerPage = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0;background:rgb(255,255,255)">
<script>
window.kivready = function () {
    kiv.notification({ notify: { title: 'Hello', content: 'A notice' }, vibrate: [] }, function (ret) {
        console.log('banner: answered ' + JSON.stringify(ret));
        setTimeout(function () { console.log('banner: shown'); }, 1000);
    });
};
</script></body></html>
)page";
constexpr std::string_view popoverOpenerPage = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="margin:0;background:rgb(255,255,255)">
<script>
window.kivready = function () {
    kiv.openPopoverWin({ name: 'pop', url: 'pop.html', width: 400, height: 300, style: 'popover',
        arrowRect: { x: 300, y: 200, w: 20, h: 20 } });
};
</script></body></html>
)page";
constexpr std::string_view popoverPage = R"page(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
</head><body style="margin:0;background:rgb(255,0,128);height:100vh">
<script>
var firstSize = window.innerWidth + 'x' + window.innerHeight;
var appeared = false;
window.kivready = function () {
    console.log('popover: first ' + firstSize);
    kiv.addEventListener({ name: 'viewappear' }, function () {
        if (appeared) return;
        appeared = true;
        console.log('popover: viewappear ' + window.innerWidth + 'x' + window.innerHeight);
        setTimeout(function () { console.log('popover: done'); }, 1000);
    });
};
</script></body></html>
)page";
// clang-format on

bool overlayHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

bool overlayPixelNear(const ui::PixelRGBA& pixel, int red, int green, int blue)
{
    return std::abs(pixel.r - red) <= 12 && std::abs(pixel.g - green) <= 12 && std::abs(pixel.b - blue) <= 12;
}

// The console lines of the run that begin with the prefix, one a line.
std::string overlayLines(const std::string& out, std::string_view prefix)
{
    std::string lines;
    for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1))
        lines += out.substr(at, out.find('\n', at) - at) + "\n";
    return lines;
}

struct OverlayRun {
    xqtest::Outcome outcome;
    std::shared_ptr<ui::Image> screenshot;
};

// Runs the widget headless until the console shows `done`, then reads the screenshot the program
// writes as it ends.
OverlayRun runOverlayWidget(const xqtest::TemporaryDirectory& directory, const xqtest::NamedTexts& pages,
    const std::string& done, const std::vector<std::string>& options = {})
{
    std::string widget = directory.file("widget");
    xqtest::NamedTexts files { { "config.xml",
        xqtest::widgetConfigXML("A6000000000091", "Overlays",
            "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") } };
    files.insert(files.end(), pages.begin(), pages.end());
    EXPECT_TRUE(xqtest::writeFiles(widget, files));
    std::string shot = directory.file("screen.png");
    std::vector<std::string> arguments { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
        shot, "--exit-after", "30", "--log" };
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(widget);
    OverlayRun run;
    run.outcome = xqtest::runShell(
        arguments, [&done](const xqtest::Outcome& sofar) { return overlayHas(sofar.out, done); }, 120);
    run.screenshot = ui::Image::fromFile(shot);
    return run;
}

} // namespace

// The start page opens the float box without "iconPath": the box shows the application icon of
// the bundle, which for a widget folder run as it is, is the engine's (a blue rounded square with a
// white ring), flush with the right edge and vertically centred.
TEST(OverlayScreensTest, TheFloatBoxWithoutAnIconShowsTheApplicationIcon)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    auto run
        = runOverlayWidget(directory, { { "index.html", std::string(floatBoxPage) } }, "floatbox: shown");
    ASSERT_TRUE(overlayHas(run.outcome.out, "floatbox: shown")) << run.outcome.out << run.outcome.err;
    ASSERT_TRUE(run.screenshot) << run.outcome.err;
    const double scale = run.screenshot->pixelWidth() / 375.0;
    auto at = [&](double x, double y) {
        return run.screenshot->pixel(int(std::lround(x * scale)), int(std::lround(y * scale)));
    };
    // The 50 by 50 box spans x 325..375 and y 308.5..358.5: its blue left of the ring, the white
    // ring, its blue centre; the white page beside it.
    const double middle = 667 / 2.0;
    EXPECT_TRUE(overlayPixelNear(at(331, middle), 0, 122, 255)) << int(at(331, middle).r);
    EXPECT_TRUE(overlayPixelNear(at(350 - 13, middle), 255, 255, 255));
    EXPECT_TRUE(overlayPixelNear(at(350, middle), 0, 122, 255));
    EXPECT_TRUE(overlayPixelNear(at(315, middle), 255, 255, 255));
    EXPECT_TRUE(overlayPixelNear(at(350, middle - 40), 255, 255, 255));
}

// The start page alerts the user now with a notice: the banner slides in at the top with the
// application icon (the engine's, as above) in its top strip, 10 points in from the banner's corner.
TEST(OverlayScreensTest, TheNotificationBannerShowsTheApplicationIcon)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    auto run = runOverlayWidget(directory, { { "index.html", std::string(bannerPage) } }, "banner: shown");
    std::string lines = overlayLines(run.outcome.out, "banner: ");
    ASSERT_TRUE(overlayHas(lines, "banner: shown")) << lines << run.outcome.err;
    EXPECT_TRUE(overlayHas(lines, "banner: answered {\"id\":")) << lines;
    ASSERT_TRUE(run.screenshot) << run.outcome.err;
    const double scale = run.screenshot->pixelWidth() / 375.0;
    auto at = [&](double x, double y) {
        return run.screenshot->pixel(int(std::lround(x * scale)), int(std::lround(y * scale)));
    };
    // The banner (359 wide, at x 8) rests at y 10 on this screen; its 16 by 16 icon spans x 18..34
    // and y 20..36: blue inside and outside its white ring.
    EXPECT_TRUE(overlayPixelNear(at(20, 28), 0, 122, 255)) << int(at(20, 28).r) << "," << int(at(20, 28).g);
    EXPECT_TRUE(overlayPixelNear(at(26, 28), 0, 122, 255));
    EXPECT_FALSE(overlayPixelNear(at(26, 28 - 4.2), 0, 122, 255));
}

// On the tablet profile a page opens a 400 by 300 popover: the popover's page fills it (no empty
// bar over its top), lays out at 400 by 300 from its first script on, and hears "viewappear".
TEST(OverlayScreensTest, APopoverShowsItsWholePageAtItsSizeAndTellsItAppeared)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    xqtest::TemporaryDirectory directory;
    auto run = runOverlayWidget(directory,
        { { "index.html", std::string(popoverOpenerPage) }, { "pop.html", std::string(popoverPage) } },
        "popover: done", { "--profile", "tablet" });
    std::string lines = overlayLines(run.outcome.out, "popover: ");
    EXPECT_TRUE(overlayHas(lines, "popover: first 400x300")) << lines << run.outcome.err;
    EXPECT_TRUE(overlayHas(lines, "popover: viewappear 400x300")) << lines << run.outcome.err;
    ASSERT_TRUE(overlayHas(lines, "popover: done")) << lines << run.outcome.err;
    ASSERT_TRUE(run.screenshot) << run.outcome.err;
    ASSERT_EQ(run.screenshot->pixelWidth() / 768.0, run.screenshot->pixelHeight() / 1024.0);
    const double scale = run.screenshot->pixelWidth() / 768.0;
    // Down the popover's middle column the page's colour runs the popover's whole height.
    int column = -1;
    for (int x = 0; x < run.screenshot->pixelWidth() && column < 0; ++x) {
        for (int y = 0; y < run.screenshot->pixelHeight(); y += 4) {
            if (overlayPixelNear(run.screenshot->pixel(x, y), 255, 0, 128)) {
                column = x + int(200 * scale);
                break;
            }
        }
    }
    ASSERT_GE(column, 0) << "the popover's page is not on the screen";
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < run.screenshot->pixelHeight(); ++y) {
        if (overlayPixelNear(run.screenshot->pixel(column, y), 255, 0, 128)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    EXPECT_NEAR((bottom - top + 1) / scale, 300, 2);
}
