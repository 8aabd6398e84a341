// The status bar the renderer draws over the screen: its content in the application's style,
// gone while hidden, and the fade and slide of showing and hiding on the manual clock.

#include "platform/ui/StatusBar.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

const std::string statusBarOutputDirectory = XQ_BINARY_DIR "/test-output/ui/";

class StatusBarTest : public testing::Test {
protected:
    StatusBarTest()
    {
        Application::shared().resetForTesting();
        StatusBar::shared().resetForTesting();
        StatusBar::shared().setFixedTime("09:41");
        window = Window::create();
        window->setBackgroundColor(Color(0.5, 0.5, 0.5));
        window->makeKeyAndVisible();
    }
    ~StatusBarTest() override
    {
        window.reset();
        Application::shared().resetForTesting();
        StatusBar::shared().resetForTesting();
    }

    // The pixels of the status bar's area that differ from the grey page, and whether any is the
    // colour asked for.
    struct Ink {
        int count = 0;
        bool white = false;
        bool black = false;
    };
    Ink inkOf(const Image& image) const
    {
        Ink ink;
        double height = Screen::main().profile().statusBarHeight;
        for (int y = 0; y < static_cast<int>(height * image.scale()); ++y) {
            for (int x = 0; x < image.pixelWidth(); ++x) {
                PixelRGBA p = image.pixel(x, y);
                if (std::abs(p.r - 128) > 8 || std::abs(p.g - 128) > 8) {
                    ++ink.count;
                    ink.white |= p.r > 240 && p.g > 240 && p.b > 240;
                    ink.black |= p.r < 15 && p.g < 15 && p.b < 15;
                }
            }
        }
        return ink;
    }
    Ink inkNow(const std::string& name = {})
    {
        auto image = Renderer::renderScreen(2);
        EXPECT_TRUE(image);
        if (!name.empty()) {
            EXPECT_TRUE(Renderer::writePNG(image, statusBarOutputDirectory + name + ".png"));
        }
        return image ? inkOf(*image) : Ink {};
    }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
};

// Light content draws white, dark content and the default style black; the page below the bar
// stays untouched.
TEST_F(StatusBarTest, ContentFollowsTheStyle)
{
    Application::shared().setStatusBarStyle(StatusBarStyle::LightContent);
    Ink light = inkNow("status-bar-light");
    EXPECT_GT(light.count, 50);
    EXPECT_TRUE(light.white);
    EXPECT_FALSE(light.black);
    Application::shared().setStatusBarStyle(StatusBarStyle::DarkContent);
    Ink dark = inkNow("status-bar-dark");
    EXPECT_TRUE(dark.black);
    EXPECT_FALSE(dark.white);
    EXPECT_EQ(StatusBar::contentColor(StatusBarStyle::Default, InterfaceStyle::Dark), Color::white());
    EXPECT_EQ(StatusBar::contentColor(StatusBarStyle::Default, InterfaceStyle::Light), Color::black());
    auto image = Renderer::renderScreen(2);
    PixelRGBA below = image->pixel(
        image->pixelWidth() / 2, static_cast<int>((Screen::main().profile().statusBarHeight + 2) * 2));
    EXPECT_EQ(below.r, 128);
}

// Hiding with the fade animation dims the bar over its duration; with slide it moves up whole;
// without animation it goes at once. Shown again, it comes back the same way.
TEST_F(StatusBarTest, HidingAndShowingPlayTheAnimation)
{
    Application::shared().setStatusBarStyle(StatusBarStyle::LightContent);
    auto& bar = StatusBar::shared();
    int full = inkNow().count;

    bar.hiddenDidChange(true, StatusBarAnimation::Fade);
    Application::shared().setStatusBarHidden(true);
    EXPECT_DOUBLE_EQ(bar.visibility(), 1);
    clock.advance(StatusBar::animationDuration / 2);
    EXPECT_NEAR(bar.visibility(), 0.5, 1e-6);
    EXPECT_EQ(bar.slideOffset(), 0);
    Ink half = inkNow("status-bar-fading");
    EXPECT_GT(half.count, 0);
    EXPECT_FALSE(half.white); // half-transparent white over grey
    clock.advance(StatusBar::animationDuration);
    EXPECT_EQ(inkNow().count, 0);

    bar.hiddenDidChange(false, StatusBarAnimation::Slide);
    Application::shared().setStatusBarHidden(false);
    double height = Screen::main().statusBarHeight();
    EXPECT_DOUBLE_EQ(bar.slideOffset(), -height);
    clock.advance(StatusBar::animationDuration / 2);
    EXPECT_NEAR(bar.slideOffset(), -height / 2, 1e-6);
    EXPECT_DOUBLE_EQ(bar.visibility(), 1);
    clock.advance(StatusBar::animationDuration);
    EXPECT_EQ(bar.slideOffset(), 0);
    EXPECT_EQ(inkNow().count, full);

    bar.hiddenDidChange(true, StatusBarAnimation::None);
    Application::shared().setStatusBarHidden(true);
    EXPECT_EQ(inkNow().count, 0);
}

// A new style shows at once, or fades the content from the old colour to the new one: over
// animationDuration for the application's animated change, over the block's duration when the
// deciding controller changes its preference inside an animation block.
TEST_F(StatusBarTest, StyleChangesFadeTheContent)
{
    auto& application = Application::shared();
    auto& bar = StatusBar::shared();
    application.setStatusBarStyle(StatusBarStyle::LightContent, false);
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::white());

    application.setStatusBarStyle(StatusBarStyle::DarkContent, true);
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::DarkContent);
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::white());
    clock.advance(StatusBar::animationDuration / 2);
    EXPECT_NEAR(bar.shownContentColor(InterfaceStyle::Light).red(), 0.5, 1e-6);
    clock.advance(StatusBar::animationDuration / 2 + 0.01);
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::black());
    // Changed again halfway through a fade, the content goes on from the grey it shows.
    application.setStatusBarStyle(StatusBarStyle::LightContent, true);
    clock.advance(StatusBar::animationDuration / 2);
    application.setStatusBarStyle(StatusBarStyle::DarkContent, true);
    EXPECT_NEAR(bar.shownContentColor(InterfaceStyle::Light).red(), 0.5, 1e-6);
    clock.advance(StatusBar::animationDuration + 0.01);
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::black());

    class Deciding : public ViewController {
    public:
        StatusBarStyle style = StatusBarStyle::DarkContent;
        StatusBarStyle preferredStatusBarStyle() const override { return style; }
    };
    auto controller = std::make_shared<Deciding>();
    window->setRootViewController(controller);
    controller->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::DarkContent);
    View::animate(1.0, [&] {
        controller->style = StatusBarStyle::LightContent;
        controller->setNeedsStatusBarAppearanceUpdate();
    });
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent);
    clock.advance(0.5);
    EXPECT_NEAR(bar.shownContentColor(InterfaceStyle::Light).red(), 0.5, 1e-6);
    clock.advance(0.51);
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::white());
    View::animate(0, [&] {
        controller->style = StatusBarStyle::DarkContent;
        controller->setNeedsStatusBarAppearanceUpdate();
    });
    EXPECT_EQ(bar.shownContentColor(InterfaceStyle::Light), Color::black())
        << "a block of 0 s changes at once";
}

} // namespace
