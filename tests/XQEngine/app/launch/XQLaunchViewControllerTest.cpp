/*
 * Drives the launch screen through the launch window manager and checks the result on the
 * controller, the window and rendered pixels. A test puts the main widget, screen profile, bundle
 * images, info values and adverts in place first, because initLaunchView builds the screen from
 * them. Without an advert the window can be removed at once. With one, a timer on the manual clock
 * holds the window until the countdown, the skip button or a tap ends it. A few tests skip the
 * window and ask the controller's names or orientation masks directly.
 */
#include "XQEngine/app/XQLaunchViewController.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/app/launch/LaunchTestSupport.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

namespace {

using launchtest::LaunchTest;
using launchtest::writeImage;

class LaunchScreenTest : public LaunchTest {
protected:
    std::shared_ptr<XQLaunchViewController> controller()
    {
        // Null before a launch view exists and after it is removed, so tests assert on the result
        // before going through it.
        auto window = launchWindow();
        return window ? window->launchViewController() : nullptr;
    }

    // The colour the launch picture shows at its centre, as rendered.
    ui::PixelRGBA centrePixel()
    {
        // Needs a launch window, as the pointer is dereferenced unchecked. The centre is a good
        // place to sample because the disc of writeLaunchImage stays clear of it: on 375 x 667 the
        // disc spans y from about 160 to 285, while the sample is taken at y 333.
        auto image = ui::Renderer::render(*launchWindow(), 1);
        return image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
    }

    // The word is looked up in the engine's strings instead of being written out translated, so
    // the expected title is not tied to one language.
    std::string skipTitle(int seconds)
    {
        return std::to_string(seconds) + " " + engineLocalizedString("跳过");
    }
};

// Pure mapping from pixel size, orientation, pad flag and scale to image names, so neither a
// widget nor a window is set up.
TEST_F(LaunchScreenTest, ImageNamesFollowTheScreenModeAndOrientation)
{
    struct Case {
        int w, h;
        bool portrait, pad;
        double scale;
        std::vector<std::string> names;
    };
    // Sizes are in pixels, and where a row has two names the second is the fallback for a bundle
    // that lacks the first. Landscape rows pass the sides either way round: 1242 x 2688 and 1792 x
    // 828 both find their landscape image. Sizes without a name of their own, such as 1000 x 1000,
    // get the 736h image of their orientation.
    const std::vector<Case> cases {
        { 1536, 2048, true, true, 2, { "LaunchImage-700-Portrait@2x~ipad" } },
        { 768, 1024, true, true, 1, { "LaunchImage-700-Portrait" } },
        { 1242, 2688, true, false, 3, { "LaunchImage-1200-Portrait-2688h@3x" } },
        { 828, 1792, true, false, 2, { "LaunchImage-1200-Portrait-1792h@2x" } },
        { 1125, 2436, true, false, 3, { "LaunchImage-1100-Portrait-2436h@3x", "LaunchImage-1100-2436h@3x" } },
        { 1242, 2208, true, false, 3, { "LaunchImage-800-Portrait-736h@3x" } },
        { 1125, 2001, true, false, 3, { "LaunchImage-800-667h@2x" } },
        { 750, 1334, true, false, 2, { "LaunchImage-800-667h@2x" } },
        { 640, 1136, true, false, 2, { "LaunchImage-700-568h@2x" } },
        { 640, 960, true, false, 2, { "LaunchImage-700@2x" } },
        { 320, 480, true, false, 1, { "LaunchImage-700@2x" } },
        { 1000, 1000, true, false, 2, { "LaunchImage-800-Portrait-736h@3x" } },
        { 2048, 1536, false, true, 2, { "LaunchImage-700-Landscape@2x~ipad" } },
        { 1024, 768, false, true, 1, { "LaunchImage-700-Landscape~ipad" } },
        { 1242, 2688, false, false, 3, { "LaunchImage-1200-Landscape-2688h@3x" } },
        { 1792, 828, false, false, 2, { "LaunchImage-1200-Landscape-1792h@2x" } },
        { 1125, 2436, false, false, 3,
            { "LaunchImage-1100-Landscape-2436h@3x", "LaunchImage-1100-2436h@3x" } },
        { 750, 1334, false, false, 2, { "LaunchImage-800-Landscape-736h@3x" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::to_string(c.w) + "x" + std::to_string(c.h) + (c.portrait ? " portrait" : " landscape"));
        EXPECT_EQ(XQLaunchViewController::launchImageNames(c.w, c.h, c.portrait, c.pad, c.scale), c.names);
    }
}

TEST_F(LaunchScreenTest, ShowsTheBundleImageOfTheScreenAndCanBeRemoved)
{
    setMainWidget();
    writeLaunchImage("LaunchImage-800-667h@2x", 0, 0.5, 1); // the default 750 x 1334 screen
    // A red decoy under a name that belongs to other screen sizes: if the wrong name were chosen,
    // the centre pixel would turn red.
    writeLaunchImage("LaunchImage-700@2x", 1, 0, 0);
    launch().initLaunchView();
    ASSERT_TRUE(launchWindow());
    // One level above normal keeps the launch window over the application's ordinary windows.
    EXPECT_EQ(launchWindow()->windowLevel(), ui::WindowLevelNormal + 1);
    EXPECT_TRUE(launchWindow()->isKeyWindow());
    EXPECT_EQ(launchWindow()->frame(), ui::Screen::main().bounds());
    auto launchController = controller();
    ASSERT_TRUE(launchController && launchController->ivLaunch());
    EXPECT_TRUE(launchController->canRemove());
    EXPECT_FALSE(launchController->skipButton());
    EXPECT_EQ(launchController->ivLaunch()->contentMode(), ui::ContentMode::ScaleAspectFill);
    // The green part 0.5 becomes 127.5 of 255 and is stored as 128.
    EXPECT_EQ(centrePixel(), (ui::PixelRGBA { 0, 128, 255, 255 }));

    // Only the success of the write is checked; the picture goes to the build tree and is compared
    // with nothing.
    std::string png = std::string(XQ_BINARY_DIR) + "/tests/XQEngine/app/launch/launch-screen.png";
    EXPECT_TRUE(ui::Renderer::writeScreenPNG(png));
}

// 320 x 480 at scale 1 has the small screen's name as its only candidate. 375 x 812 at scale 3 is
// 1125 x 2436 pixels, whose first name, LaunchImage-1100-Portrait-2436h@3x, is not in the bundle,
// so the second one must be tried.
TEST_F(LaunchScreenTest, SmallScreensAndTheNotchFallbackFindTheirImages)
{
    setMainWidget();
    // Ten pixels square is enough, since the aspect fill mode scales the picture over the whole
    // screen and the centre takes its colour.
    writeImage(bundlePath() + "/LaunchImage-700@2x.png", 10, 10, 1, 0, 0);
    writeImage(bundlePath() + "/LaunchImage-1100-2436h@3x.png", 10, 10, 0, 1, 0);
    struct Case {
        double width, height, scale;
        ui::PixelRGBA colour;
    };
    for (const auto& c :
        std::vector<Case> { { 320, 480, 1, { 255, 0, 0, 255 } }, { 375, 812, 3, { 0, 255, 0, 255 } } }) {
        SCOPED_TRACE(std::to_string(c.width));
        // The profile must change before initLaunchView, which chooses the image for the screen it
        // finds.
        setProfile(c.width, c.height, c.scale);
        launch().initLaunchView();
        ASSERT_TRUE(controller());
        EXPECT_TRUE(controller()->ivLaunch()->image());
        EXPECT_EQ(centrePixel(), c.colour);
        // Each round has to remove its window, because initLaunchView leaves an existing one in
        // place and the next size would then be tested against the old picture.
        launch().removeLaunchView();
        EXPECT_FALSE(launchWindow());
    }
}

TEST_F(LaunchScreenTest, NoImageLeavesAClearScreen)
{
    setMainWidget();
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_FALSE(controller()->ivLaunch()->image());
    // Alpha 0 means that nothing opaque is drawn, neither by the window nor by the empty image
    // view, so whatever lies below would show through.
    EXPECT_EQ(centrePixel().a, 0);
    EXPECT_TRUE(launchWindow()->canRemove());
}

// Two rounds on one bundle: first the storyboard alone, where the image view stays empty and the
// green background shows, then with an advert, whose magenta picture covers it.
TEST_F(LaunchScreenTest, StoryboardLiesUnderTheAdvertOrAnEmptyPicture)
{
    setMainWidget();
    setInfo(base::Value { { "UILaunchStoryboardName", "Launch" } });
    base::FileUtils::writeAtomically(
        bundlePath() + "/Launch.storyboardc", std::string_view(R"({"backgroundColor": "#00ff00"})"));
    writeLaunchImage("LaunchImage-800-667h@2x", 1, 0, 0); // not used under a storyboard

    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_TRUE(controller()->loadedStoryboard());
    EXPECT_FALSE(controller()->ivLaunch()->image());
    EXPECT_EQ(centrePixel(), (ui::PixelRGBA { 0, 255, 0, 255 }));
    // Makes room for the second round; with a window still up, initLaunchView would not build one
    // that picks up the advert.
    launch().removeLaunchView();

    addAdvert("word", 3);
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_TRUE(controller()->loadedStoryboard());
    EXPECT_TRUE(controller()->ivLaunch()->image());
    EXPECT_EQ(centrePixel(), (ui::PixelRGBA { 255, 0, 255, 255 }));
    auto& subviews = controller()->view()->subviews();
    ASSERT_EQ(subviews.size(), 2u);
    // Later subviews are drawn over earlier ones, so the image view must come last for the advert
    // to hide the storyboard.
    EXPECT_EQ(subviews.back().get(), static_cast<ui::View*>(controller()->ivLaunch().get()));
}

// The interval 2.9 is cut to 2 whole seconds. The title then reads 2, 1 and 0 at 0, 1 and 2
// seconds, and the tick at 3 seconds takes the window down, so the advert stays one second longer
// than the number it starts with.
TEST_F(LaunchScreenTest, AdvertCountsDownAndHoldsTheWindowUntilItEnds)
{
    setMainWidget();
    addAdvert("word", 2.9);
    launch().initLaunchView();
    // Held here so that the controller can still be examined after the window has gone.
    auto launchController = controller();
    ASSERT_TRUE(launchController);
    EXPECT_FALSE(launchWindow()->canRemove());
    ASSERT_TRUE(launchController->currentAd());
    EXPECT_EQ(launchController->skipInterval(), 2);
    auto button = launchController->skipButton();
    ASSERT_TRUE(button);
    // On a screen 375 wide this puts x at 305, and the width of 60 leaves a margin of 10 on the
    // right.
    EXPECT_EQ(button->frame(), (ui::Rect { 375 - 70, 30, 60, 24 }));
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(2));
    EXPECT_EQ(button->superview().get(), static_cast<ui::View*>(launchController->ivLaunch().get()));
    ASSERT_TRUE(launchController->skipTimer());
    EXPECT_EQ(launchController->skipTimer()->mode(), base::RunLoopMode::Common);

    // Neither the automatic removal nor a page's request takes an advert down.
    launch().removeLaunchViewWithAnimation(base::Value { { "type", "fade" } });
    // Falls due at 0.5 seconds, inside the first advance below, and must leave the window standing
    // because canRemove is still false.
    launch().scheduleRemoveLaunchViewIfAutoLaunch(0.5);
    clock.advance(1);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(1));
    clock.advance(1);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal), skipTitle(0));
    EXPECT_TRUE(launchWindow());
    clock.advance(1); // the tick after 0 ends the advert
    EXPECT_FALSE(launchWindow());
    EXPECT_TRUE(launchController->canRemove());
    // The timer is let go together with the window, so no later tick can act on an advert that has
    // ended.
    EXPECT_FALSE(launchController->skipTimer());
}

// Zero does not mean no advert: the title starts at 0 and the window stays until the first tick
// after one second. The two advances stop just before it, at 0.99, and just after it, at 1.01.
TEST_F(LaunchScreenTest, AdvertOfIntervalZeroEndsOnTheFirstTick)
{
    setMainWidget();
    addAdvert(std::nullopt, 0);
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_EQ(controller()->skipButton()->titleForState(ui::ControlStateNormal), skipTitle(0));
    clock.advance(0.99);
    EXPECT_TRUE(launchWindow());
    clock.advance(0.02);
    EXPECT_FALSE(launchWindow());
}

TEST_F(LaunchScreenTest, SkipButtonEndsTheAdvert)
{
    setMainWidget();
    addAdvert("word", 5);
    launch().initLaunchView();
    clock.advance(0.1);
    auto button = controller()->skipButton();
    // The touch script works on the window, so the button's middle is converted from its own
    // coordinates; a null target view stands for the window.
    ui::Point centre = button->convertPointToView(
        { button->bounds().size.width / 2, button->bounds().size.height / 2 }, nullptr);
    ui::TouchScript(launchWindow()).tap(centre);
    // No clock advance follows the tap, so skipping has to remove the window at once, unlike a tap
    // on the advert itself.
    EXPECT_FALSE(launchWindow());
}

// A tap stops the countdown and starts a removal that takes between 0.7 and 0.9 seconds. Only when
// the window has gone is the outcome delivered: an extra holding a widget or web address goes to
// the page opener, while any other text, or none, is posted as a notification. Each round checks
// that exactly one of the two happened.
TEST_F(LaunchScreenTest, TapOnTheAdvertOpensItsPageOrTellsThePages)
{
    setMainWidget();
    std::vector<std::string> opened;
    std::vector<base::Value> posted;
    auto& centre = base::NotificationCenter::defaultCenter();
    // The callback writes to a local vector by reference, so the observer is removed at the end of
    // the test, before that vector goes out of scope.
    auto observer = centre.addObserver(this, "kEventsLaunchviewClickedNotification",
        [&](const base::Notification& notification) { posted.push_back(notification.userInfo()); });

    struct Case {
        std::optional<std::string> extra;
        bool opensPage;
    };
    const std::vector<Case> cases { { "widget://ad.html", true }, { "https://example.com/ad", true },
        { "word", false }, { std::nullopt, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.value_or("(none)"));
        opened.clear();
        posted.clear();
        // Leaves the new advert as the only one in the store, so the round cannot be given the
        // extra of an earlier case.
        store->ads.clear();
        launch().setAdPageOpener([&](const std::string& url) { opened.push_back(url); });
        addAdvert(c.extra, 5);
        launch().initLaunchView();
        auto launchController = controller();
        ASSERT_TRUE(launchController);
        // Well away from the skip button, which covers x 305 to 365 and y 30 to 54; hitting that
        // would end the advert without opening or posting anything.
        ui::TouchScript(launchWindow()).tap({ 100, 400 });
        EXPECT_FALSE(launchController->skipTimer());
        // A second tap does nothing: the recogniser is gone.
        EXPECT_TRUE(launchController->ivLaunch()->gestureRecognizers().empty());
        clock.advance(0.7);
        EXPECT_TRUE(launchWindow());
        EXPECT_TRUE(opened.empty() && posted.empty());
        clock.advance(0.2);
        EXPECT_FALSE(launchWindow());
        if (c.opensPage) {
            EXPECT_EQ(opened, std::vector<std::string> { *c.extra });
            EXPECT_TRUE(posted.empty());
        } else {
            EXPECT_TRUE(opened.empty());
            ASSERT_EQ(posted.size(), 1u);
            // A missing extra is posted as an empty string, so the value key is present in both
            // cases.
            EXPECT_EQ(posted[0], (base::Value { { "value", c.extra.value_or("") } }));
        }
    }
    centre.removeObserver(observer);
}

TEST_F(LaunchScreenTest, AdvertIsOnlyShownInPortraitAndOnlyWhenItsImageLoads)
{
    setMainWidget();
    setInfo(
        base::Value { { "UISupportedInterfaceOrientations", { "UIInterfaceOrientationLandscapeLeft" } } });
    addAdvert("word", 3);
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_TRUE(ui::isLandscape(ui::Application::shared().statusBarOrientation()));
    EXPECT_FALSE(controller()->currentAd());
    EXPECT_FALSE(controller()->skipButton());
    // With the advert passed over, nothing holds the window, even though the store still has the
    // advert.
    EXPECT_TRUE(launchWindow()->canRemove());
    EXPECT_EQ(controller()->supportedInterfaceOrientations(), ui::InterfaceOrientationMaskLandscape);
    launch().removeLaunchView();
    EXPECT_FALSE(launchWindow());

    // An advert whose image no longer decodes is cleared and the ordinary picture shows.
    setInfo(base::Value::object());
    store->ads.clear();
    // The store was just emptied, so the path is again ads/0, where the first advert's valid
    // picture still lies. The write below must replace it, or the image would load.
    addAdvert("word", 3, /*writeFile=*/false);
    base::FileUtils::writeAtomically(store->ads[0].filePath(), std::string_view("not an image"));
    EXPECT_FALSE(XQLaunchWindow::shouldShowAD());
    launch().showLaunchView();
    // showLaunchView makes a window only for an advert that can be shown, while initLaunchView
    // below makes one in either case.
    EXPECT_FALSE(launchWindow());
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_FALSE(controller()->currentAd());
    // One clearing in total over the three calls above: clearAd empties the store, so later
    // lookups get no advert and have nothing left to clear.
    EXPECT_EQ(store->clearCount, 1);
    EXPECT_TRUE(launchWindow()->canRemove());
}

TEST_F(LaunchScreenTest, NoAdvertStoreMeansNoAdvert)
{
    setMainWidget();
    // The arguments are evaluated before the swap, so sharedStore() still yields the fixture's
    // fake store here.
    xqtest::SwapScope noStore(XQLaunchAdStore::setSharedStore, nullptr, XQLaunchAdStore::sharedStore());
    EXPECT_FALSE(XQLaunchWindow::shouldShowAD());
    launch().showLaunchView();
    EXPECT_FALSE(launchWindow());
    launch().initLaunchView();
    ASSERT_TRUE(controller());
    EXPECT_FALSE(controller()->currentAd());
    EXPECT_TRUE(launchWindow()->canRemove());
}

TEST_F(LaunchScreenTest, SkipButtonMovesBelowTheSafeArea)
{
    setMainWidget();
    // Built by hand because the fixture's setProfile takes no safe area insets.
    auto profile = ui::DeviceProfile::builtIn();
    profile.screenSize = { 375, 812 };
    profile.scale = 3;
    profile.safeAreaInsets = { 44, 0, 34, 0 };
    ui::Screen::main().setProfile(profile);
    addAdvert("word", 3);
    launch().initLaunchView();
    // Layout is forced so that the frame read below already takes the insets into account: the top
    // moves from 30 to 44 + 10 = 54.
    launchWindow()->layoutIfNeeded();
    auto button = controller()->skipButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), (ui::Rect { 375 - 70, 44 + 10, 60, 24 }));
    std::string png = std::string(XQ_BINARY_DIR) + "/tests/XQEngine/app/launch/launch-advert.png";
    EXPECT_TRUE(ui::Renderer::writeScreenPNG(png));
}

// Without autorotate the initial orientation sets the mask, and either landscape side allows both.
// With autorotate the initial orientation no longer matters: the last row starts in landscape and
// still allows all but upside down. shouldAutorotate is true in every row, so the limit comes from
// the mask alone.
TEST_F(LaunchScreenTest, SupportedOrientationsFollowTheInitialOrientationAndAutorotate)
{
    struct Case {
        const char* orientation;
        bool autorotate;
        unsigned mask;
    };
    const std::vector<Case> cases {
        { "UIInterfaceOrientationPortrait", false, ui::InterfaceOrientationMaskPortrait },
        { "UIInterfaceOrientationPortraitUpsideDown", false, ui::InterfaceOrientationMaskPortraitUpsideDown },
        { "UIInterfaceOrientationLandscapeRight", false, ui::InterfaceOrientationMaskLandscape },
        { "UIInterfaceOrientationLandscapeLeft", true, ui::InterfaceOrientationMaskAllButUpsideDown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        setMainWidget({ { "autorotate", c.autorotate ? "true" : "false" } });
        setInfo(base::Value { { "UIInterfaceOrientation", c.orientation } });
        // Created without a window, so there is nothing to remove between rounds; the widget and
        // info must be set before the mask is read.
        auto launchController = XQLaunchViewController::create();
        EXPECT_TRUE(launchController->shouldAutorotate());
        EXPECT_EQ(launchController->supportedInterfaceOrientations(), c.mask);
    }
}

} // namespace
