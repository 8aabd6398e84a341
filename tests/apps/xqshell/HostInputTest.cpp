/*
 * Drives the host's pointer and device keys against the real window, gesture and application
 * classes, all within the test process. Pointer presses become touches that reach a view by
 * position and window level, while the keys act on the application or slide in from the screen
 * edge. What happened is gathered through gesture callbacks and notification observers and then
 * compared. Time moves when a test advances the manual clock, so a result that depends on a delay
 * has to be checked after the matching advance. The application, touch dispatcher and notification
 * centre are shared by the process, so the fixture clears what it used around each test.
 */
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/host/DeviceKeys.h"
#include "platform/host/PointerTouches.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen-sized window with a tappable square at (50, 100, 100, 100), on the manual clock.
class HostInputTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The resets come before the window is created, so that it is shown in a fresh application
        // and not beside windows or touches an earlier test left.
        ui::Application::shared().resetForTesting();
        ui::TouchDispatcher::shared().resetForTesting();
        window = ui::Window::create();
        square = std::make_shared<ui::View>(ui::Rect(50, 100, 100, 100));
        square->addGestureRecognizer(ui::TapGestureRecognizer::create([this](ui::TapGestureRecognizer& tap) {
            // Callbacks for other states are ignored, so one tap adds one entry, and the entry is
            // true if the recogniser reports the square as its view.
            if (tap.state() == ui::GestureRecognizerState::Recognized)
                taps.push_back(tap.view() == square);
        }));
        window->addSubview(square);
        window->makeKeyAndVisible();
    }

    void TearDown() override
    {
        // The observers hold a lambda that captures this fixture, and the notification centre
        // outlives it. Left registered, they would write into a destroyed object on the next post.
        base::NotificationCenter::defaultCenter().removeObservers(this);
        ui::TouchDispatcher::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    void recordNotifications(const std::vector<const char*>& names)
    {
        for (const char* name : names) {
            // The names are stored in the order they are posted, across all the observed
            // notifications, so a test can compare a whole sequence. Registering under this is
            // what lets TearDown remove them together.
            base::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const base::Notification& note) { posted.push_back(note.name()); });
        }
    }

    // Declared first, the clock exists before the window and views and is destroyed after them.
    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> square;
    std::vector<bool> taps; // one per recognised tap: whether it was the square's recogniser
    std::vector<std::string> posted;
};

TEST_F(HostInputTest, MousePressAndReleaseAtAPointTapTheViewThere)
{
    host::PointerTouches mouse;
    // The square covers x 50 to 150 and y 100 to 200, so this point is its centre. The lookup is
    // static and needs no press.
    EXPECT_EQ(host::PointerTouches::viewAt(ui::Point(100, 150)), square);
    mouse.press(ui::Point(100, 150));
    EXPECT_TRUE(mouse.isDown());
    EXPECT_EQ(mouse.touchedView(), square);
    clock.advance(0.05);
    // The release is 2 across and 1 down from the press, a small slip that still has to count as a
    // tap.
    mouse.release(ui::Point(102, 151));
    EXPECT_FALSE(mouse.isDown());
    clock.advance(0.5);
    EXPECT_EQ(taps, std::vector<bool> { true });

    // Elsewhere: the window takes the touch, the square's recogniser never sees it.
    mouse.press(ui::Point(300, 500));
    EXPECT_EQ(mouse.touchedView(), window);
    mouse.release(ui::Point(300, 500));
    // A drag farther than a tap allows is no tap.
    mouse.press(ui::Point(60, 110));
    clock.advance(0.05);
    // The drag covers 80 points each way, about 113 in all, yet starts and ends inside the square.
    // It is therefore the distance that rules out the tap, not leaving the view.
    mouse.move(ui::Point(140, 190));
    mouse.release(ui::Point(140, 190));
    // Moves and releases without a press change nothing.
    mouse.move(ui::Point(100, 150));
    mouse.release(ui::Point(100, 150));
    clock.advance(1);
    // The one entry is still the tap from the start, so neither the press elsewhere, the drag nor
    // the stray release added another.
    EXPECT_EQ(taps, std::vector<bool> { true });
}

TEST_F(HostInputTest, ThePressGoesToTheTopmostWindowThatTakesTouches)
{
    auto alert = ui::Window::create(ui::Rect(0, 0, 375, 200));
    alert->setWindowLevel(ui::WindowLevelAlert);
    bool alertTapped = false;
    alert->addGestureRecognizer(ui::TapGestureRecognizer::create([&](ui::TapGestureRecognizer& tap) {
        // Each callback overwrites the flag, so it tells the last state heard and has to be
        // cleared by hand before the next tap.
        alertTapped = tap.state() == ui::GestureRecognizerState::Recognized;
    }));
    alert->setHidden(false);
    EXPECT_EQ(host::PointerTouches::windowAt(ui::Point(100, 150)), alert);
    // The alert ends at y 200, so this point falls through to the window below it.
    EXPECT_EQ(host::PointerTouches::windowAt(ui::Point(100, 300)), window);

    host::PointerTouches mouse;
    mouse.press(ui::Point(100, 150));
    mouse.release(ui::Point(100, 150));
    clock.advance(0.5);
    EXPECT_TRUE(alertTapped);
    EXPECT_TRUE(taps.empty());

    // A window lower on the screen gets the point in its own coordinates.
    alert->setFrame(ui::Rect(0, 400, 375, 200));
    alertTapped = false;
    EXPECT_EQ(host::PointerTouches::windowAt(ui::Point(100, 150)), window);
    // The alert's top is now at 400, so 450 on the screen is 50 inside it. Used unconverted, 450
    // would lie beyond its height of 200.
    mouse.press(ui::Point(100, 450));
    EXPECT_EQ(mouse.touchedView(), alert);
    mouse.release(ui::Point(100, 450));
    clock.advance(0.5);
    EXPECT_TRUE(alertTapped);
}

TEST_F(HostInputTest, BackSlidesFromTheLeftEdgeUnlessAHandlerTakesIt)
{
    std::vector<ui::GestureRecognizerState> states;
    auto edge = ui::ScreenEdgePanGestureRecognizer::create(
        [&](ui::ScreenEdgePanGestureRecognizer& pan) { states.push_back(pan.state()); });
    edge->setEdges(ui::RectEdgeLeft);
    window->addGestureRecognizer(edge);

    host::DeviceKeys keys;
    keys.back();
    EXPECT_TRUE(keys.isSlidingBack());
    // The slide runs on the manual clock, and the extra 0.1 carries it past its end.
    clock.advance(host::DeviceKeys::slideBackDuration + 0.1);
    EXPECT_FALSE(keys.isSlidingBack());
    // This has to stop the test when nothing was recorded, because front and back on an empty
    // vector are undefined.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), ui::GestureRecognizerState::Began);
    EXPECT_EQ(states.back(), ui::GestureRecognizerState::Ended);

    states.clear();
    int handled = 0;
    keys.setBackHandler([&] { ++handled; });
    keys.back();
    // Advancing the clock gives a slide started in spite of the handler time to show up in states.
    clock.advance(1);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(states.empty());
}

TEST_F(HostInputTest, HomeShakeAndScreenshotGoThroughTheApplication)
{
    auto& application = ui::Application::shared();
    application.finishLaunching(); // launched, as the program's start leaves it
    // Observing starts after the launch, so notifications posted by finishLaunching itself are not
    // mixed into the trip compared below.
    recordNotifications(
        { ui::ApplicationWillResignActiveNotification, ui::ApplicationDidEnterBackgroundNotification,
            ui::ApplicationWillEnterForegroundNotification, ui::ApplicationDidBecomeActiveNotification,
            ui::ApplicationMotionNotification, host::DeviceKeys::userDidTakeScreenshotNotification });

    host::DeviceKeys keys;
    // The argument is the time away in seconds: the application is in the background at once,
    // still there after 1.9 and active again by 2.1.
    keys.home(2);
    EXPECT_EQ(application.applicationState(), ui::ApplicationState::Background);
    keys.home(2); // already away: no second trip
    clock.advance(1.9);
    EXPECT_EQ(application.applicationState(), ui::ApplicationState::Background);
    clock.advance(0.2);
    EXPECT_EQ(application.applicationState(), ui::ApplicationState::Active);
    std::vector<std::string> trip
        = { ui::ApplicationWillResignActiveNotification, ui::ApplicationDidEnterBackgroundNotification,
              ui::ApplicationWillEnterForegroundNotification, ui::ApplicationDidBecomeActiveNotification };
    // The exact comparison also shows that the second home press added no notifications of its
    // own.
    EXPECT_EQ(posted, trip);

    posted.clear();
    keys.shake();
    // One shake is expected to post the motion notification twice.
    EXPECT_EQ(posted,
        (std::vector<std::string> { ui::ApplicationMotionNotification, ui::ApplicationMotionNotification }));

    posted.clear();
    xqtest::TemporaryDirectory directory;
    EXPECT_TRUE(keys.screenshot(directory.file("shots/screen.png")));
    EXPECT_EQ(posted, std::vector<std::string> { host::DeviceKeys::userDidTakeScreenshotNotification });
}

} // namespace
