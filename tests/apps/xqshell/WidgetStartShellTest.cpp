// The real program on widgets whose start goes wrong or is native: a first launch or a restart
// that finds the widget's config.xml unreadable shows the configuration alert over the launch
// screen (a restart also ends the old page), and a native start page hears that its window is
// shown, once.

#include "platform/base/FileUtils.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Image.h"
#include "tests/apps/xqshell/ShellRun.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Ticks on the console every 100 ms; once the test has left "go.txt" in the widget, the page asks
// for a restart and says at which tick.
constexpr std::string_view restartingPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body style="background: #ff0000"><p>old page</p>
<script>
var ticks = 0, asked = false;
window.kivready = function () {
    var fs = kiv.require('fs');
    console.log('restart: ready');
    setInterval(function () {
        console.log('restart: tick ' + (++ticks) + ';');
        if (asked) return;
        fs.exist({ path: 'widget://go.txt' }, function (ret) {
            if (asked || !ret || !ret.exist) return;
            asked = true;
            console.log('restart: rebooting at ' + ticks + ';');
            kiv.rebootApp();
        });
    }, 100);
};
</script></body></html>
)";

bool startShellHas(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The number after the last "<prefix>" in the text.
std::optional<double> startShellLastNumber(const std::string& text, std::string_view prefix)
{
    size_t at = text.rfind(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    return base::leadingNumber(std::string_view(text).substr(at + prefix.size()));
}

bool startShellNearColour(const ui::PixelRGBA& pixel, int red, int green, int blue)
{
    return std::abs(pixel.r - red) <= 12 && std::abs(pixel.g - green) <= 12 && std::abs(pixel.b - blue) <= 12;
}

// The engine's alert in the middle of the screen: a light box on the dimmed screen.
void startShellExpectAlertInTheMiddle(const ui::Image& image)
{
    int width = image.pixelWidth();
    int height = image.pixelHeight();
    auto middle = image.pixel(width / 2, height / 2 - 20);
    EXPECT_TRUE(middle.r > 230 && middle.g > 230 && middle.b > 230) << "no alert box in the middle";
    auto corner = image.pixel(5, height - 5);
    EXPECT_LT(corner.r, 230) << "the screen around the alert is not dimmed";
}

// A widget folder in a fresh directory, for runs of the program on a display.
class WidgetStartShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
    }

    xqtest::TemporaryDirectory directory;
    std::string widget = directory.file("widget");
};

TEST_F(WidgetStartShellTest, ARestartThatFindsNoReadableWidgetShowsTheAlertAndEndsTheOldPage)
{
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              xqtest::widgetConfigXML("A6000000000062", "Restart",
                  "<access origin=\"*\"/>\n<preference name=\"debug\" value=\"true\"/>\n") },
            { "index.html", std::string(restartingPage) } }));
    std::string screenshot = directory.file("screen.png");

    // Once the page runs, the widget's config.xml is spoiled (as an editor saving half a file
    // would) and the page is told to restart; the program runs on for three seconds after the
    // page asked.
    bool spoiled = false;
    std::optional<std::chrono::steady_clock::time_point> asked;
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", screenshot, "--exit-after",
            "120", "--log", widget },
        [&](const xqtest::Outcome& sofar) {
            if (!spoiled && startShellHas(sofar.out, "restart: ready")) {
                spoiled = true;
                base::FileUtils::writeAtomically(base::FileUtils::joinPath(widget, "config.xml"),
                    std::string_view("<widget id=\"A6\"><name>"));
                base::FileUtils::writeAtomically(
                    base::FileUtils::joinPath(widget, "go.txt"), std::string_view("go"));
            }
            if (!asked && startShellHas(sofar.out, "restart: rebooting at "))
                asked = std::chrono::steady_clock::now();
            return asked && std::chrono::steady_clock::now() - *asked > std::chrono::seconds(3);
        },
        180);
    EXPECT_FALSE(startShellHas(run.err, "(killed after")) << run.err;
    ASSERT_TRUE(asked) << run.out << run.err;

    // The old page is gone with its window: its ticks stop at the restart (a page still running
    // would have ticked some thirty times more).
    auto rebootTick = startShellLastNumber(run.out, "restart: rebooting at ");
    auto lastTick = startShellLastNumber(run.out, "restart: tick ");
    ASSERT_TRUE(rebootTick && lastTick) << run.out;
    EXPECT_LE(*lastTick, *rebootTick + 5) << run.out;

    // The screen shows the launch window with the engine's alert in its middle, and none of the
    // old page's red.
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << run.err;
    startShellExpectAlertInTheMiddle(*image);
    int width = image->pixelWidth();
    int height = image->pixelHeight();
    int red = 0;
    for (int y = 0; y < height; y += 8) {
        for (int x = 0; x < width; x += 8)
            red += startShellNearColour(image->pixel(x, y), 255, 0, 0);
    }
    EXPECT_EQ(red, 0) << "the old page still shows";
}

// A first launch whose config.xml is half written: the program does not refuse the folder; the
// engine starts and its configuration alert sits in the middle of the screen. What is no widget
// at all is still refused before anything starts.
TEST_F(WidgetStartShellTest, AFirstLaunchWithAnUnreadableConfigurationShowsTheAlert)
{
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml", "<widget id=\"A6000000000064\"><name>Broken" },
            { "index.html", "<!DOCTYPE html><body style=\"background:#ff0000\">never shown</body>" } }));
    std::string screenshot = directory.file("screen.png");
    auto run = xqtest::runShell({ "--headless", "--sandbox", directory.file("sandbox"), "--screenshot",
        screenshot, "--exit-after", "4", "--log", widget });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(startShellHas(run.err, "config.xml is not well-formed XML")) << run.err;
    EXPECT_TRUE(startShellHas(run.err, "the engine starts and shows its configuration alert")) << run.err;
    auto image = ui::Image::fromFile(screenshot);
    ASSERT_TRUE(image) << run.err;
    startShellExpectAlertInTheMiddle(*image);

    std::string nothing = directory.file("nothing");
    ASSERT_TRUE(base::FileUtils::createDirectory(nothing));
    auto refused = xqtest::runShell({ "--headless", "--sandbox", directory.file("sandbox"), nothing });
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(startShellHas(refused.err, "is neither an application bundle")) << refused.err;
}

// The page script of a native start page: the page events it hears, and a line a second after
// its start.
constexpr std::string_view nativeStartPage = R"(
page.on('onShow', function () { console.log('native: onShow'); });
page.on('onHide', function () { console.log('native: onHide'); });
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; background-color: #00ff00' });
    document.contentLoaded();
    console.log('native: started');
    var later = document.createElement('$timer', { delay: 1000 });
    later.addEventListener('run', function () { console.log('native: a second later'); });
    later.call('start');
});
)";

size_t startShellOccurrences(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(WidgetStartShellTest, ANativeStartPageHearsOnShowOnce)
{
    ASSERT_TRUE(xqtest::writeFiles(widget,
        { { "config.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A6000000000063\" version=\"1.0\">\n"
              "<name>Native</name>\n<content src=\"index.qnt\"/>\n<access origin=\"*\"/>\n</widget>\n" },
            { "index.qnt", std::string(nativeStartPage) } }));
    auto run = xqtest::runShell(
        { "--headless", "--sandbox", directory.file("sandbox"), "--screenshot", directory.file("screen.png"),
            "--exit-after", "120", "--log", widget },
        [](const xqtest::Outcome& sofar) {
            return startShellHas(sofar.out + sofar.err, "native: a second later");
        },
        180);
    std::string all = run.out + run.err;
    EXPECT_FALSE(startShellHas(run.err, "(killed after")) << run.err;
    ASSERT_TRUE(startShellHas(all, "native: started")) << all;
    EXPECT_EQ(startShellOccurrences(all, "native: onShow"), 1u) << all;
    EXPECT_EQ(startShellOccurrences(all, "native: onHide"), 0u) << all;
    // The page heard it before its start.
    EXPECT_LT(all.find("native: onShow"), all.find("native: started")) << all;
}

} // namespace
