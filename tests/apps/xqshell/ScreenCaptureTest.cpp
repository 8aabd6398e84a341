#include "platform/host/ScreenCapture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/WebViewScripts.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool near(const ui::PixelRGBA& pixel, int red, int green, int blue)
{
    return std::abs(pixel.r - red) <= 8 && std::abs(pixel.g - green) <= 8 && std::abs(pixel.b - blue) <= 8;
}

// A white toolkit window with a black label at the top and a real web page (an inline document,
// blue, with a red box at its top-left corner) in the lower half.
class ScreenCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "no display";
        ui::Application::shared().resetForTesting();
        window = ui::Window::create();
        window->setBackgroundColor(ui::Color(1, 1, 1));
        label = std::make_shared<ui::Label>(ui::Rect(20, 40, 300, 60));
        label->setText("WWWWWWWW");
        label->setTextColor(ui::Color(0, 0, 0));
        window->addSubview(label);
        page = web::WebView::create(ui::Rect(25, 300, 300, 300));
        window->addSubview(page);
        window->makeKeyAndVisible();
        page->loadHTMLString(
            "<html><body style='margin:0;background:rgb(0,128,255)'>"
            "<div style='width:50px;height:50px;background:rgb(255,0,0)'></div></body></html>",
            "");
        ASSERT_TRUE(xqtest::waitForLoad(*page));
    }

    void TearDown() override
    {
        if (page)
            page->close();
        ui::Application::shared().resetForTesting();
    }

    // The page paints some time after its load ends: captures until the page shows (or the
    // wait's limit passes; the last capture then shows what went wrong).
    std::shared_ptr<ui::Image> captureShowingThePage(const std::string& path, double scale)
    {
        bool written = true;
        xqtest::pollUntil([&] {
            written = static_cast<bool>(host::ScreenCapture::writePNG(path, scale));
            auto image = written ? ui::Image::fromFile(path) : nullptr;
            return !written || (image && near(image->pixel(int(200 * scale), int(500 * scale)), 0, 128, 255));
        });
        return written ? ui::Image::fromFile(path) : nullptr;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<web::WebView> page;
};

TEST_F(ScreenCaptureTest, WholeScreenShowsToolkitViewsAndThePageAtItsFrame)
{
    EXPECT_EQ(host::ScreenCapture::visibleWebViews(), std::vector<std::shared_ptr<web::WebView>> { page });
    xqtest::TemporaryDirectory directory;
    auto image = captureShowingThePage(directory.file("out/screen.png"), 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 375);
    EXPECT_EQ(image->pixelHeight(), 667);

    // The page at its frame: its blue body, and its red box at the frame's top-left corner.
    EXPECT_TRUE(near(image->pixel(200, 500), 0, 128, 255));
    EXPECT_TRUE(near(image->pixel(40, 315), 255, 0, 0));
    EXPECT_TRUE(near(image->pixel(85, 315), 0, 128, 255));
    // Outside the frame the window's white.
    EXPECT_TRUE(near(image->pixel(10, 500), 255, 255, 255));
    EXPECT_TRUE(near(image->pixel(340, 315), 255, 255, 255));
    EXPECT_TRUE(near(image->pixel(200, 650), 255, 255, 255));
    // The label drew dark text in its frame.
    int dark = 0;
    for (int y = 40; y < 100; ++y) {
        for (int x = 20; x < 320; ++x)
            dark += image->pixel(x, y).r < 100;
    }
    EXPECT_GT(dark, 50);
}

TEST_F(ScreenCaptureTest, CapturesFollowTheScaleAndHiddenPagesAreLeftOut)
{
    xqtest::TemporaryDirectory directory;
    auto image = captureShowingThePage(directory.file("screen@2x.png"), 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);
    EXPECT_TRUE(near(image->pixel(400, 1000), 0, 128, 255));

    page->setHidden(true);
    EXPECT_TRUE(host::ScreenCapture::visibleWebViews().empty());
    auto hidden = host::ScreenCapture::render(1);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(near(hidden->pixel(200, 500), 255, 255, 255));

    // Without windows the screen is black, not transparent.
    window->setHidden(true);
    auto empty = host::ScreenCapture::render(1);
    ASSERT_TRUE(empty);
    auto pixel = empty->pixel(100, 100);
    EXPECT_EQ(pixel.a, 255);
    EXPECT_TRUE(near(pixel, 0, 0, 0));
}

} // namespace
