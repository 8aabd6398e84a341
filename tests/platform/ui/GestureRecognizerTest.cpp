/*
 * Plays scripted touches into a window holding one view and checks which states each gesture
 * recogniser reports to its targets. A TouchScript supplies the downs, moves, waits and lifts, and
 * record collects the states as they are reported. Failure reports nothing, so an empty list is
 * how the tests see that a gesture was not recognised. The first tests take the recognisers one at
 * a time; the last three cover how they wait for each other, compete, and are held back by a
 * delegate.
 */
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ui;
using State = GestureRecognizerState;

namespace {

class GestureRecognizerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The application and the dispatcher are shared by the whole process. They are reset
        // before the window is made, and again in TearDown, so that a test does not start with
        // what another one left.
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        // The view's origin is (50, 100) in the window, so at(50, 50) is the window point (100,
        // 150) as long as the view has no transform.
        view = View::create({ 50, 100, 200, 200 });
        window->addSubview(view);
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // A point of the view in window coordinates.
    Point at(double x, double y) const { return TouchScript::pointIn(*view, { x, y }); }

    // The states the recogniser reports to its actions.
    static std::shared_ptr<std::vector<State>> record(GestureRecognizer& recognizer)
    {
        // The callback holds its own share of the list, so the list lives as long as either the
        // recogniser or the test needs it. The state is copied during the call because it moves on
        // afterwards: a tap is back at Possible once its sequence is over.
        auto states = std::make_shared<std::vector<State>>();
        recognizer.addTarget([states](GestureRecognizer& r) { states->push_back(r.state()); });
        return states;
    }

    // As a member, the clock exists before SetUp runs and until after TearDown, so it spans every
    // touch and wait of a test.
    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<View> view;
};

TEST_F(GestureRecognizerTest, TapCountsTapsAndFingers)
{
    struct Case {
        const char* name;
        int tapsRequired;
        int touchesRequired;
        int taps;
        int fingers;
        double moveBy; // between down and up of every tap
        bool recognized;
    };
    // The finger count must match exactly: two fingers do not satisfy a recogniser that wants one,
    // just as one does not satisfy a recogniser that wants two.
    const Case cases[] = {
        { "one tap", 1, 1, 1, 1, 0, true },
        { "double tap", 2, 1, 2, 1, 0, true },
        { "one of two taps", 2, 1, 1, 1, 0, false },
        { "two-finger tap", 1, 2, 1, 2, 0, true },
        { "one finger for two", 1, 2, 1, 1, 0, false },
        { "two fingers for one", 1, 1, 1, 2, 0, false },
        { "moved too far", 1, 1, 1, 1, 60, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tap = TapGestureRecognizer::create();
        tap->setNumberOfTapsRequired(c.tapsRequired);
        tap->setNumberOfTouchesRequired(c.touchesRequired);
        auto states = record(*tap);
        view->addGestureRecognizer(tap);
        TouchScript script(window);
        if (c.moveBy == 0) {
            script.tap(at(50, 50), c.taps, c.fingers);
        } else {
            // The moved row is played by hand as one tap of one finger that lifts 60 points from
            // where it went down; its taps and fingers fields are not read.
            script.down(at(50, 50)).wait(0.02).move(at(50 + c.moveBy, 50)).up();
        }
        script.wait(1); // past any wait for a further tap
        // A tap reports a single Recognized, with no Began or Ended around it.
        EXPECT_EQ(*states, c.recognized ? std::vector<State> { State::Recognized } : std::vector<State> {});
        EXPECT_EQ(tap->state(), State::Possible); // reset after the sequence
        // Without this, the recogniser of this row would still be on the view and compete for the
        // touches of the next.
        view->removeGestureRecognizer(tap.get());
    }
}

TEST_F(GestureRecognizerTest, DoubleTapFailsWhenTheSecondTapComesTooLate)
{
    auto tap = TapGestureRecognizer::create();
    tap->setNumberOfTapsRequired(2);
    auto states = record(*tap);
    view->addGestureRecognizer(tap);
    TouchScript script(window);
    // The second tap comes 0.05 s after the allowed interval has run out, so the pair does not
    // count.
    script.tap(at(50, 50)).wait(TapGestureRecognizer::maximumTapInterval + 0.05).tap(at(50, 50));
    EXPECT_TRUE(states->empty());
    // The late tap was the first of a new pair, so one more tap straight after it completes a
    // double tap.
    script.tap(at(50, 50));
    EXPECT_EQ(*states, std::vector<State> { State::Recognized });
}

TEST_F(GestureRecognizerTest, LongPressBeginsAfterItsMinimumDurationOnTheClock)
{
    auto press = LongPressGestureRecognizer::create();
    press->setMinimumPressDuration(0.5);
    auto states = record(*press);
    view->addGestureRecognizer(press);
    TouchScript script(window);

    // The waits bracket the 0.5 s duration: at 0.49 s the press is still possible, and at 0.51 s
    // it has begun. No touch event comes in between, so passing time alone must start it.
    script.down(at(50, 50)).wait(0.49);
    EXPECT_EQ(press->state(), State::Possible);
    script.wait(0.02);
    EXPECT_EQ(press->state(), State::Began);
    script.move(at(120, 80)); // after beginning, any movement is a change
    script.up();
    EXPECT_EQ(*states, (std::vector<State> { State::Began, State::Changed, State::Ended }));
    // The location stays readable after the finger has lifted and is where it last was.
    EXPECT_EQ(press->locationInView(view.get()), (Point { 120, 80 }));

    // Moving past the allowance before the time is up fails it; so does lifting early.
    states->clear();
    // The finger moves 11 points, from 50 to 61, which is past the allowance. The wait of a full
    // second after it shows that a failed press does not begin later while the finger is still
    // down.
    script.down(at(50, 50)).wait(0.2).move(at(50, 61)).wait(1).up();
    script.down(at(50, 50)).wait(0.3).up().wait(1);
    EXPECT_TRUE(states->empty());
}

TEST_F(GestureRecognizerTest, PanReportsTranslationAndVelocity)
{
    std::vector<Point> translations;
    Point velocity;
    auto pan = PanGestureRecognizer::create([&](PanGestureRecognizer& p) {
        translations.push_back(p.translationInView(p.view().get()));
        velocity = p.velocityInView(p.view().get());
    });
    auto states = record(*pan);
    view->addGestureRecognizer(pan);

    TouchScript script(window);
    // The drag covers (100, 50) in ten moves of (10, 5), each taking 0.05 s.
    script.drag(at(20, 20), at(120, 70), 0.5, 10);
    // Stops the test here if there are too few reports, since the second one is read by index
    // below.
    ASSERT_GE(states->size(), 3u);
    EXPECT_EQ(states->front(), State::Began);
    EXPECT_EQ((*states)[1], State::Changed);
    EXPECT_EQ(states->back(), State::Ended);
    // The first move (10, 5) already passes the threshold; the last report is the whole drag.
    EXPECT_EQ(translations.front(), (Point { 10, 5 }));
    EXPECT_EQ(translations.back(), (Point { 100, 50 }));
    EXPECT_NEAR(velocity.x, 200, 1e-3); // 100 points in 0.5 s
    EXPECT_NEAR(velocity.y, 100, 1e-3);

    // setTranslation rebases; a finger that rests before lifting has no velocity left.
    translations.clear();
    // Sets the translation back to zero at the moment the pan begins, so later reports count from
    // there. The returned token is what removeTarget takes at the end.
    auto rebase = pan->addTarget([](GestureRecognizer& r) {
        if (r.state() == State::Began)
            static_cast<PanGestureRecognizer&>(r).setTranslation({}, r.view().get());
    });
    script.down(at(20, 20)).moveTo(at(20, 120), 0.2, 4).wait(0.3).up();
    // Four moves of 25 points make 100. The pan begins on the first and is rebased there, which
    // leaves 3 x 25 = 75. The rest of 0.3 s before lifting brings the velocity down to zero.
    EXPECT_EQ(translations.back(), (Point { 0, 75 }));
    EXPECT_EQ(velocity, (Point { 0, 0 }));
    pan->removeTarget(rebase);
}

TEST_F(GestureRecognizerTest, PanTranslationFollowsTheViewsCoordinates)
{
    view->setTransform(AffineTransform::scale(2, 2));
    auto pan = PanGestureRecognizer::create();
    Point last;
    pan->addTarget([&](GestureRecognizer& r) {
        last = static_cast<PanGestureRecognizer&>(r).translationInView(view.get());
    });
    view->addGestureRecognizer(pan);
    TouchScript(window).drag(
        TouchScript::centerOf(*view), TouchScript::centerOf(*view) + Point { 60, -40 }, 0.2, 4);
    // The view is drawn at twice its size, so a drag of (60, -40) in the window is (30, -20) in
    // the view's own coordinates.
    EXPECT_NEAR(last.x, 30, 1e-9);
    EXPECT_NEAR(last.y, -20, 1e-9);
}

TEST_F(GestureRecognizerTest, SwipeRecognisesOnlyItsDirections)
{
    struct Case {
        const char* name;
        // A set of direction bits; a swipe in any one of them is enough.
        unsigned directions;
        Point by;
        double duration;
        bool recognized;
    };
    // A little drift is allowed, as 5 points sideways in an 80 point swipe up. The diagonal goes
    // further right than down and still fails, so being the larger part of the movement is not
    // enough. The slow row repeats the distance of the first and differs only in time.
    const Case cases[] = {
        { "right", SwipeDirectionRight, { 100, 0 }, 0.2, true },
        { "left when right is asked", SwipeDirectionRight, { -100, 0 }, 0.2, false },
        { "up among several", SwipeDirectionLeft | SwipeDirectionUp, { 5, -80 }, 0.2, true },
        { "diagonal", SwipeDirectionRight, { 80, 60 }, 0.2, false },
        { "too slow", SwipeDirectionRight, { 100, 0 }, 1.5, false },
        { "too short", SwipeDirectionDown, { 0, 30 }, 0.2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto swipe = SwipeGestureRecognizer::create();
        swipe->setDirection(c.directions);
        auto states = record(*swipe);
        view->addGestureRecognizer(swipe);
        TouchScript(window).drag(at(100, 100), at(100 + c.by.x, 100 + c.by.y), c.duration, 10).wait(1);
        EXPECT_EQ(*states, c.recognized ? std::vector<State> { State::Recognized } : std::vector<State> {});
        // Takes this row's recogniser off so that it cannot see the next row's swipe.
        view->removeGestureRecognizer(swipe.get());
    }
}

TEST_F(GestureRecognizerTest, PinchScalesWithTheFingersDistance)
{
    auto pinch = PinchGestureRecognizer::create();
    std::vector<double> scales;
    double velocity = 0;
    pinch->addTarget([&](GestureRecognizer& r) {
        scales.push_back(static_cast<PinchGestureRecognizer&>(r).scale());
        velocity = static_cast<PinchGestureRecognizer&>(r).velocity();
    });
    auto states = record(*pinch);
    view->addGestureRecognizer(pinch);

    TouchScript script(window);
    script.pinch(at(100, 100), 50, 150, 0.5, 10);
    EXPECT_EQ(states->front(), State::Began);
    EXPECT_EQ(states->back(), State::Ended);
    // The scale is the fingers' distance divided by their distance at the start: 150 / 50 = 3. It
    // counts from where the fingers went down, not from where the pinch was noticed.
    EXPECT_NEAR(scales.back(), 3.0, 1e-9);
    EXPECT_GT(velocity, 0);

    scales.clear();
    script.pinch(at(100, 100), 160, 40, 0.3, 6);
    // A new pinch measures from its own start, so this is 40 / 160 = 0.25 with nothing carried
    // over from the 3 before. The velocity is positive while the fingers part and negative while
    // they close.
    EXPECT_NEAR(scales.back(), 0.25, 1e-9);
    EXPECT_LT(velocity, 0);

    // One finger is no pinch.
    states->clear();
    script.drag(at(50, 50), at(150, 150), 0.3);
    EXPECT_TRUE(states->empty());
}

TEST_F(GestureRecognizerTest, ScreenEdgePanStartsOnlyAtItsEdgeAndMovesAway)
{
    auto edge = ScreenEdgePanGestureRecognizer::create();
    edge->setEdges(RectEdgeLeft);
    auto states = record(*edge);
    // The recogniser goes on the window because the view starts at x = 50, and a touch at x = 5
    // would miss it.
    window->addGestureRecognizer(edge);
    TouchScript script(window);

    script.drag({ 5, 300 }, { 105, 300 }, 0.3);
    EXPECT_EQ(states->front(), State::Began);
    EXPECT_EQ(states->back(), State::Ended);
    states->clear();
    script.drag({ 100, 300 }, { 200, 300 }, 0.3); // not at the edge
    script.drag({ 5, 300 }, { 5, 400 }, 0.3); // along the edge
    EXPECT_TRUE(states->empty());
}

TEST_F(GestureRecognizerTest, RequiredFailureOrdersSingleAfterDoubleTap)
{
    std::vector<std::string> log;
    auto single = TapGestureRecognizer::create([&](TapGestureRecognizer&) { log.push_back("single"); });
    auto twice = TapGestureRecognizer::create([&](TapGestureRecognizer&) { log.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    // The single tap may only be reported once the double tap has failed. Without this link it
    // would not have to wait for a possible second tap.
    single->requireGestureRecognizerToFail(twice);
    view->addGestureRecognizer(single);
    view->addGestureRecognizer(twice);
    TouchScript script(window);

    // One tap: the single tap waits until the double tap gives up.
    script.tap(at(50, 50));
    EXPECT_TRUE(log.empty());
    // The finger is already up, yet the single tap is neither recognised nor failed: it is held
    // back until the other one decides.
    EXPECT_EQ(single->state(), State::Possible);
    script.wait(TapGestureRecognizer::maximumTapInterval + 0.01);
    EXPECT_EQ(log, std::vector<std::string> { "single" });

    // Two taps: the double tap wins and the single tap fails.
    log.clear();
    // The first wait separates these taps from the one before, so that it is not counted with
    // them. The last wait gives a held single tap time to show up late, which it must not.
    script.wait(1).tap(at(50, 50), 2).wait(1);
    EXPECT_EQ(log, std::vector<std::string> { "double" });
}

TEST_F(GestureRecognizerTest, CompetingRecognisersTakeTurnsUnlessSimultaneous)
{
    struct Simultaneous : GestureRecognizerDelegate {
        bool allow = false;
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override
        {
            return allow;
        }
    };
    auto delegate = std::make_shared<Simultaneous>();
    auto inner = PanGestureRecognizer::create();
    auto outer = PanGestureRecognizer::create();
    auto press = LongPressGestureRecognizer::create();
    // Only the inner recogniser gets the delegate, so a yes from one side is enough for both to
    // run together.
    inner->setDelegate(delegate);
    auto innerStates = record(*inner);
    auto outerStates = record(*outer);
    auto pressStates = record(*press);
    view->addGestureRecognizer(inner);
    // The window contains the view, so recognisers on it take part in touches that land in the
    // view.
    window->addGestureRecognizer(outer);
    window->addGestureRecognizer(press);

    TouchScript script(window);
    script.drag(at(20, 20), at(120, 20), 0.3);
    EXPECT_EQ(innerStates->front(), State::Began); // the deeper view's recogniser goes first
    EXPECT_TRUE(outerStates->empty());

    innerStates->clear();
    delegate->allow = true;
    // The same drag as before; only the delegate's answer differs, and now both pans run to their
    // end.
    script.drag(at(20, 20), at(120, 20), 0.3);
    EXPECT_EQ(innerStates->front(), State::Began);
    EXPECT_EQ(outerStates->front(), State::Began);
    EXPECT_EQ(outerStates->back(), State::Ended);

    // A long press that began keeps a later pan from beginning.
    innerStates->clear();
    outerStates->clear();
    delegate->allow = false;
    // The finger rests for 0.6 s, long enough for the press to begin before there is any movement
    // for a pan to see. The delegate says no again, so the pans have to stay out.
    script.down(at(20, 20)).wait(0.6).moveTo(at(120, 20), 0.3).up();
    EXPECT_EQ(pressStates->front(), State::Began);
    EXPECT_TRUE(innerStates->empty());
    EXPECT_TRUE(outerStates->empty());
}

TEST_F(GestureRecognizerTest, DelegateCanKeepTouchesAwayAndRefuseToBegin)
{
    struct Gate : GestureRecognizerDelegate {
        bool receive = true;
        bool begin = true;
        // Counts how often the delegate is asked about beginning, which tells a touch that was
        // kept away from a gesture that was refused.
        int asked = 0;
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) override { return receive; }
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override
        {
            ++asked;
            return begin;
        }
    };
    auto gate = std::make_shared<Gate>();
    auto tap = TapGestureRecognizer::create();
    tap->setDelegate(gate);
    auto states = record(*tap);
    view->addGestureRecognizer(tap);
    TouchScript script(window);

    gate->receive = false;
    script.tap(at(10, 10));
    // The touch was withheld, so the tap never got as far as asking whether it may begin.
    EXPECT_EQ(gate->asked, 0);
    gate->receive = true;
    gate->begin = false;
    script.wait(1).tap(at(10, 10));
    // The touch now arrives and the question is put once; the refusal leaves no state behind.
    EXPECT_EQ(gate->asked, 1);
    EXPECT_TRUE(states->empty());
    gate->begin = true;
    script.wait(1).tap(at(10, 10));
    // The list is never cleared in this test, so this one entry also shows that the two earlier
    // taps reported nothing.
    EXPECT_EQ(*states, std::vector<State> { State::Recognized });

    // Disabled: sees nothing.
    tap->setEnabled(false);
    script.wait(1).tap(at(10, 10));
    // Still the single entry from the allowed tap, so the disabled recogniser added none.
    EXPECT_EQ(states->size(), 1u);
}

} // namespace
