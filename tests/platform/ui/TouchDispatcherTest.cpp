/*
 * Plays scripted touches on a view that logs its touch messages and checks how the gesture
 * recognisers attached to it change what it hears. A script sends window points through the shared
 * dispatcher, which serves both the view and its recognisers, and the tests then read the log, the
 * recogniser's state or the touch itself. Time matters as much as position, since waits decide
 * whether taps belong together. The dispatcher and application are reset around each test. The
 * last test follows one touch through a nested view that was put together in its constructor.
 */
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ui;
using Log = std::vector<std::string>;

namespace {

// Logs the touch messages it gets.
class TouchLogView : public View {
public:
    using View::View;
    void touchesBegan(const TouchSet&, const Event*) override { log.push_back("began"); }
    // Folds a run of moves into one entry, so the log doesn't depend on how many steps a drag is
    // split into.
    void touchesMoved(const TouchSet&, const Event*) override
    {
        if (log.empty() || log.back() != "moved")
            log.push_back("moved");
    }
    void touchesEnded(const TouchSet&, const Event*) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event*) override { log.push_back("cancelled"); }
    Log log;
};

class TouchDispatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        // The origin is away from zero, so view and window coordinates differ and a forgotten
        // conversion shows up.
        view = std::make_shared<TouchLogView>(Rect(50, 100, 200, 200));
        window->addSubview(view);
    }
    // Runs while the window and view still exist, so the dispatcher lets go of its touches before
    // their targets are destroyed.
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Turns a point in the view into the window point a script needs: at(10, 10) is (60, 110).
    Point at(double x, double y) const { return TouchScript::pointIn(*view, { x, y }); }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<TouchLogView> view;
};

TEST_F(TouchDispatcherTest, RecognisedGestureCancelsTheViewsTouchesUnlessToldNot)
{
    auto pan = PanGestureRecognizer::create();
    view->addGestureRecognizer(pan);
    TouchScript script(window);

    script.tap(at(10, 10));
    EXPECT_EQ(view->log, (Log { "began", "ended" })); // the pan failed: the view had it all

    view->log.clear();
    script.drag(at(10, 10), at(110, 10), 0.3);
    // The cancellation takes the place of everything after the start: neither the moves nor the
    // end of the drag reach the view.
    EXPECT_EQ(view->log, (Log { "began", "cancelled" }));

    view->log.clear();
    pan->setCancelsTouchesInView(false);
    script.drag(at(10, 10), at(110, 10), 0.3);
    EXPECT_EQ(view->log, (Log { "began", "moved", "ended" }));
}

TEST_F(TouchDispatcherTest, DelaysHoldTouchesUntilTheRecogniserFails)
{
    auto tap = TapGestureRecognizer::create();
    tap->setDelaysTouchesBegan(true);
    view->addGestureRecognizer(tap);
    TouchScript script(window);

    // Recognised: the view never hears of the touch.
    script.tap(at(10, 10));
    EXPECT_TRUE(view->log.empty());

    // Failed by moving: the held touchesBegan arrives then, the rest as it comes.
    script.down(at(10, 10)).move(at(20, 10));
    // A move of 10 points is still within what a tap tolerates, so the recogniser hasn't failed
    // and the start stays held.
    EXPECT_TRUE(view->log.empty());
    // Now 70 points from where the touch began, which is too far for a tap.
    script.move(at(80, 10));
    EXPECT_EQ(view->log, (Log { "began", "moved" }));
    script.up();
    EXPECT_EQ(view->log, (Log { "began", "moved", "ended" }));
}

TEST_F(TouchDispatcherTest, EndOfATouchWaitsWhileADoubleTapMayFollow)
{
    auto twice = TapGestureRecognizer::create();
    twice->setNumberOfTapsRequired(2);
    view->addGestureRecognizer(twice);
    TouchScript script(window);

    script.tap(at(10, 10));
    // Only the end is held back. The start goes out at once, because this recogniser isn't told to
    // delay it.
    EXPECT_EQ(view->log, (Log { "began" }));
    // Just past the longest gap between two taps, so the recogniser gives up and the held end is
    // let through.
    script.wait(TapGestureRecognizer::maximumTapInterval + 0.01);
    EXPECT_EQ(view->log, (Log { "began", "ended" }));

    // The double tap: the first tap's held end turns into a cancellation, and so does the second's.
    view->log.clear();
    // The wait of a second keeps the earlier tap from being counted as the first of these two.
    script.wait(1).tap(at(10, 10), 2);
    EXPECT_EQ(view->log, (Log { "began", "began", "cancelled", "cancelled" }));
}

TEST_F(TouchDispatcherTest, TouchesCountTapsAndFindTheirViewOnce)
{
    std::vector<int> counts;
    auto tap = TapGestureRecognizer::create();
    // Keeps the recogniser from holding back the end of a touch, so only the counting of taps is
    // at work here.
    tap->setDelaysTouchesEnded(false);
    view->addGestureRecognizer(tap);
    TouchScript script(window);
    script.down(at(10, 10));
    auto touch = script.touch(0);
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->view(), view);
    EXPECT_TRUE(TouchDispatcher::shared().hasDeliveredToView(*touch));
    script.up();
    // Read from the pointer kept since the touch went down, as the finger has been lifted by now.
    counts.push_back(touch->tapCount());
    // A tenth of a second later and about 3 points away still counts as a second tap. After a
    // pause of a full second the count starts again at 1.
    script.wait(0.1).down(at(12, 12));
    counts.push_back(script.touch(0)->tapCount());
    script.up().wait(1).down(at(12, 12));
    counts.push_back(script.touch(0)->tapCount());
    script.up();
    EXPECT_EQ(counts, (std::vector<int> { 1, 2, 1 }));
}

TEST_F(TouchDispatcherTest, RemovingARecogniserMidGestureCancelsIt)
{
    std::vector<GestureRecognizerState> states;
    // Collects the state at each call of the handler, so the last entry shows how the gesture
    // ended for whoever listens.
    auto pan = PanGestureRecognizer::create([&](PanGestureRecognizer& p) { states.push_back(p.state()); });
    view->addGestureRecognizer(pan);
    TouchScript script(window);
    script.down(at(10, 10)).moveTo(at(60, 10), 0.1, 2);
    view->removeGestureRecognizer(pan.get());
    // The rest of the touch must not reach the removed recogniser, or a further state would follow
    // Cancelled.
    script.moveTo(at(90, 10), 0.1, 2).up();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), GestureRecognizerState::Cancelled);
    // Cancelled is reported and then left: the recogniser goes back to Possible, ready for another
    // gesture.
    EXPECT_EQ(pan->state(), GestureRecognizerState::Possible);
    EXPECT_TRUE(TouchDispatcher::shared().activeRecognizers().empty());
}

} // namespace

namespace {

// A card that builds its own content in its constructor, before any shared_ptr owns it.
class SelfBuiltCard : public View {
public:
    // The card's own shared_ptr doesn't exist until the constructor returns, so the links made by
    // addSubview can't be taken from it here. They must still lead to the card later on.
    explicit SelfBuiltCard(const Rect& frame)
        : View(frame)
    {
        button = std::make_shared<TouchPointView>(Rect(20, 30, 40, 40));
        addSubview(button);
        spare = std::make_shared<View>(Rect(0, 0, 10, 10));
        addSubview(spare);
        setTintColor(Color { 1, 0, 0, 1 });
    }
    // Records where in itself each touch began.
    class TouchPointView : public View {
    public:
        using View::View;
        // Converts to this view's own coordinates, so the recorded points don't depend on where
        // the card sits.
        void touchesBegan(const TouchSet& touches, const Event*) override
        {
            for (const auto& touch : touches)
                began.push_back(touch->locationInView(this));
        }
        std::vector<Point> began;
    };
    // The card shares ownership of its subviews, so a test can still examine one after it has left
    // the hierarchy.
    std::shared_ptr<TouchPointView> button;
    std::shared_ptr<View> spare;
};

} // namespace

TEST_F(TouchDispatcherTest, SubviewsAddedInAConstructorTakeTouchesAtTheirOwnPoints)
{
    auto card = std::make_shared<SelfBuiltCard>(Rect(10, 10, 150, 150));
    view->addSubview(card);
    ASSERT_EQ(card->button->superview(), card);
    EXPECT_EQ(card->button->window(), window.get());
    // The card set its tint after adding the button, so the button has to follow a later change in
    // its superview.
    EXPECT_EQ(card->button->tintColor(), (Color { 1, 0, 0, 1 }));
    // The button sits at (50 + 10 + 20, 100 + 10 + 30) in the window.
    EXPECT_EQ(card->button->convertPointToView({ 5, 6 }, nullptr), (Point { 85, 146 }));

    TouchScript script(window);
    // Taking the button's origin (80, 140) from (85, 146) leaves (5, 6), the point the button
    // should record.
    script.tap({ 85, 146 });
    EXPECT_EQ(card->button->began, (std::vector<Point> { { 5, 6 } }));

    card->spare->removeFromSuperview();
    EXPECT_EQ(card->subviews().size(), 1u);
    EXPECT_EQ(card->spare->superview(), nullptr);

    // The superview goes first: its subviews are left without a link, not with a dangling one.
    auto button = card->button;
    // The superview lets go of the card here and the reset drops the test's own pointer, while the
    // local copy keeps the button alive past its superview.
    card->removeFromSuperview();
    card.reset();
    EXPECT_EQ(button->superview(), nullptr);
    EXPECT_EQ(button->window(), nullptr);
}
