/*
 * Checks how a launch window leaves the screen, first on a window made directly and then through
 * the manager. The first fixture starts a removal with an animation value, moves the manual clock
 * past its duration and verifies the final state and a single completion call. The second covers
 * when the manager creates a window and when it lets go: the automatic delay, a page's request,
 * embedded mode and adverts. Windows are held in a separate pointer where their state is examined
 * after the manager has dropped them.
 */
#include "XQEngine/app/XQLaunchWindow.h"

#include "XQEngine/app/XQLaunchViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Transition.h"
#include "tests/XQEngine/app/launch/LaunchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using launchtest::LaunchTest;

// Owns its window without the manager, so no automatic removal interferes and the completion
// callback can be counted.
class LaunchWindowTest : public LaunchTest {
protected:
    void SetUp() override
    {
        setMainWidget();
        window = XQLaunchWindow::create(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
    }

    // The end state shared by all animations: hidden, back at the normal level and without a root
    // controller. The count must be exactly 1, so a callback that is missing or runs twice fails
    // as well; a test that removes several windows has to reset it in between.
    void expectTakenDown()
    {
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(window->windowLevel(), ui::WindowLevelNormal);
        EXPECT_FALSE(window->rootViewController());
        EXPECT_EQ(completions, 1);
    }

    std::function<void()> countCompletion()
    {
        return [this] { ++completions; };
    }

    std::shared_ptr<XQLaunchWindow> window;
    int completions = 0;
};

TEST_F(LaunchWindowTest, ImmediateRemovalForNoneUnknownAndMissingTypes)
{
    // A null value, a bare string, the explicit none, an unknown type and an object without a
    // type. The bare "fade" must not animate, since the type is read only from an object's key.
    const std::vector<base::Value> animations { base::Value(), base::Value("fade"),
        base::Value { { "type", "none" } }, base::Value { { "type", "sideways" } }, base::Value::object() };
    for (const auto& animation : animations) {
        SCOPED_TRACE(animation.dump());
        // A removal uses up both the window and the count, so each round starts with fresh ones.
        // The clock is never advanced, which proves that the removal completes within the call.
        completions = 0;
        window = XQLaunchWindow::create(ui::Screen::main().bounds());
        window->makeKeyAndVisible();
        window->removeLaunchViewWithAnimation(animation, countCompletion());
        expectTakenDown();
    }
}

// The type is matched without regard to case, and 300 milliseconds apply because no duration is
// given. At 0.15 seconds the fade is under way; at 0.35 it is over.
TEST_F(LaunchWindowTest, FadeInCapitalsRunsThreeHundredMilliseconds)
{
    window->removeLaunchViewWithAnimation(base::Value { { "type", "FADE" } }, countCompletion());
    EXPECT_TRUE(window->rootViewController());
    clock.advance(0.15);
    // The presentation layer gives the value in flight. The wide bounds accept any reasonable
    // timing curve while still ruling out a fade that has not begun or has already finished.
    double shown = window->layer()->presentation().opacity;
    EXPECT_GT(shown, 0.05);
    EXPECT_LT(shown, 0.95);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(window->isHidden());
    clock.advance(0.2);
    expectTakenDown();
}

TEST_F(LaunchWindowTest, CubeFromTheTopRevealsWhatLiesBelowForItsDuration)
{
    // Blue below and red above, so the pixel at the end tells which window is on the screen.
    auto below = ui::Window::create();
    below->setBackgroundColor(ui::Color(0, 0, 1));
    below->makeKeyAndVisible();
    auto rootView = window->rootViewController()->view();
    rootView->setBackgroundColor(ui::Color(1, 0, 0));

    window->removeLaunchViewWithAnimation(
        base::Value { { "type", "cube" }, { "subType", "from_top" }, { "duration", 500 } },
        countCompletion());
    // The cast gives null both when no animation is stored under the key and when it is of another
    // class, so the one assertion covers both.
    auto transition = std::dynamic_pointer_cast<ui::Transition>(
        window->layer()->animationForKey(std::string(ui::Transition::key)));
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->type(), ui::Transition::typeCube);
    EXPECT_EQ(transition->subtype(), ui::Transition::subtypeFromBottom); // from_top comes in from below
    // Durations are given in milliseconds and kept in seconds: 500 becomes 0.5. The advances below
    // reach 0.1 and then 0.55, one inside the transition and one past it.
    EXPECT_DOUBLE_EQ(transition->duration(), 0.5);
    EXPECT_EQ(completions, 0);

    clock.advance(0.1);
    EXPECT_TRUE(rootView->isHidden()); // hidden at the start, so the transition reveals the window below
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(completions, 0);
    clock.advance(0.45);
    expectTakenDown();
    auto screen = ui::Renderer::renderScreen(1);
    EXPECT_EQ(screen->pixel(10, 10), (ui::PixelRGBA { 0, 0, 255, 255 }));
}

// An unknown subtype does not cancel the transition, as an unknown type would; it falls back to
// coming from the right, and the missing duration to 0.3 seconds.
TEST_F(LaunchWindowTest, TransitionsTakeTheirSubtypeOrComeFromTheRight)
{
    window->removeLaunchViewWithAnimation(
        base::Value { { "type", "push" }, { "subType", "diagonal" } }, countCompletion());
    auto transition = std::dynamic_pointer_cast<ui::Transition>(
        window->layer()->animationForKey(std::string(ui::Transition::key)));
    ASSERT_TRUE(transition);
    EXPECT_EQ(transition->type(), ui::Transition::typePush);
    EXPECT_EQ(transition->subtype(), ui::Transition::subtypeFromRight);
    EXPECT_DOUBLE_EQ(transition->duration(), 0.3);
    clock.advance(0.35);
    expectTakenDown();
}

TEST_F(LaunchWindowTest, CustomViewsGoOnTopAndOthersAreIgnored)
{
    auto custom = ui::View::create(ui::Rect { 0, 0, 10, 10 });
    window->addCustomLaunchView(custom);
    window->addCustomLaunchView(nullptr);
    auto& subviews = window->rootViewController()->view()->subviews();
    ASSERT_FALSE(subviews.empty());
    // Still the last subview after the null call, so null neither adds nor removes anything.
    EXPECT_EQ(subviews.back(), custom);
    EXPECT_EQ(
        subviews.front().get(), static_cast<ui::View*>(window->launchViewController()->ivLaunch().get()));
}

// The application delegate's control through the manager.
class LaunchWindowControlTest : public LaunchTest { };

// Called without an argument, the schedule waits 3 seconds: the window is there at 2.9 and gone at
// 3.1.
TEST_F(LaunchWindowControlTest, AutomaticRemovalAfterThreeSeconds)
{
    setMainWidget();
    launch().initLaunchView();
    launch().initLaunchView(); // one launch window at a time
    auto window = launchWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(launch().isShowLaunchWindow());
    launch().scheduleRemoveLaunchViewIfAutoLaunch();
    clock.advance(2.9);
    EXPECT_TRUE(launchWindow());
    clock.advance(0.2);
    EXPECT_FALSE(launchWindow());
    EXPECT_TRUE(window->isHidden());
    EXPECT_FALSE(window->rootViewController());
}

TEST_F(LaunchWindowControlTest, AutoLaunchFalseKeepsTheWindowUntilAPageRemovesIt)
{
    setMainWidget({ { "autoLaunch", "false" } });
    launch().initLaunchView();
    launch().scheduleRemoveLaunchViewIfAutoLaunch();
    // Far beyond the 3 second default, so a removal that was merely late would show up too.
    clock.advance(10);
    ASSERT_TRUE(launchWindow());
    EXPECT_FALSE(launchWindow()->isHidden());

    auto window = launchWindow();
    launch().removeLaunchViewWithAnimation(base::Value { { "type", "fade" }, { "duration", 200 } });
    EXPECT_TRUE(launchWindow()); // kept until the fade is over
    clock.advance(0.25);
    EXPECT_FALSE(launchWindow());
    EXPECT_TRUE(window->isHidden());
}

TEST_F(LaunchWindowControlTest, EmbeddedModeMakesNoLaunchWindow)
{
    setMainWidget();
    // The fixture's hook reads this flag when it is called, so setting it after construction still
    // takes effect.
    embedded = true;
    // With an advert in the store showLaunchView would normally make a window, so its absence is
    // due to embedded mode alone.
    addAdvert("word", 3);
    launch().initLaunchView();
    launch().showLaunchView();
    launch().addCustomLaunchView(ui::View::create());
    launch().removeLaunchView();
    EXPECT_FALSE(launchWindow());
    EXPECT_TRUE(ui::Application::shared().windows().empty());
}

TEST_F(LaunchWindowControlTest, ShowLaunchViewOnlyBringsBackAnAdvert)
{
    setMainWidget();
    launch().showLaunchView();
    EXPECT_FALSE(launchWindow());
    addAdvert("word", 1);
    launch().showLaunchView();
    ASSERT_TRUE(launchWindow());
    EXPECT_TRUE(launchWindow()->launchViewController()->currentAd());
    // An interval of 1 lasts two ticks: the count reaches 0 at one second and the window goes at
    // two.
    clock.advance(2.1);
    EXPECT_FALSE(launchWindow());
}

TEST_F(LaunchWindowControlTest, ARefusedRemovalIsNotRetried)
{
    setMainWidget();
    addAdvert("word", 5);
    launch().initLaunchView();
    launch().scheduleRemoveLaunchViewIfAutoLaunch(); // refused at 3 s: the advert still counts
    // At 3.5 seconds the refused attempt is half a second past and the count stands at 2. Five
    // ticks bring it to 0 and the sixth ends the advert, which the further 3 seconds cover.
    clock.advance(3.5);
    ASSERT_TRUE(launchWindow());
    // The advert ends on its own at about 6 s and removes the window itself.
    clock.advance(3);
    EXPECT_FALSE(launchWindow());
}

} // namespace
