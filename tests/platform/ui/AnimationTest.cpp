/*
 * Checks how view blocks, springs, layer animations and transitions change what is shown over
 * time, while the model value is set at once. A manual clock replaces waiting: a test advances it
 * to an exact moment and compares the layer's presentation with a value worked out by hand.
 * Completions and stop calls come from the run loop, so a test has to advance or drain the clock
 * before it looks for them. Most values are linear on purpose, so that half the time means half
 * the way.
 */
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/SpringAnimation.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <numbers>
#include <optional>

using namespace ui;

namespace {

constexpr double frame = 1.0 / 60;

class AnimationTest : public testing::Test {
protected:
    // The application object is shared by the whole process, so state left by an earlier test is
    // cleared first.
    void SetUp() override { Application::shared().resetForTesting(); }

    // Both helpers read the presentation, which is what is shown at the clock's current time;
    // view->alpha() and view->center() give the model and do not follow an animation.
    double shownAlpha() const { return view->layer()->presentation().opacity; }
    double shownX() const { return view->layer()->presentation().position.x; }

    xqtest::ManualClock clock;
    std::shared_ptr<View> view = View::create({ 0, 0, 100, 100 });
};

// Collects a block's completion.
struct Completion {
    // Empty until the callback has run. EXPECT_FALSE(done.finished) therefore means "not called
    // yet", while a comparison with false needs a call that reported an unfinished end.
    std::optional<bool> finished;
    int calls = 0;
    std::function<void(bool)> callback()
    {
        // The callback keeps a plain pointer to this object, so the Completion has to live until
        // the animation has ended.
        return [this](bool f) {
            finished = f;
            ++calls;
        };
    }
};

class RecordingDelegate : public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
    int starts = 0;
    std::vector<bool> stops;
};

} // namespace

TEST_F(AnimationTest, BlockSetsTheModelAtOnceAndInterpolatesThePresentation)
{
    view->setAlpha(0);
    Completion done;
    View::animate(
        1, 0, { .curve = AnimationCurve::Linear }, [&] { view->setAlpha(1); }, done.callback());
    EXPECT_EQ(view->alpha(), 1);
    EXPECT_DOUBLE_EQ(shownAlpha(), 0);
    clock.advance(0.25);
    EXPECT_NEAR(shownAlpha(), 0.25, 1e-9);
    // 0.25 + 0.123 seconds give 0.373, although no frame falls on that moment: the presentation is
    // worked out from the time when it is read.
    clock.advance(0.123); // between display-link frames too
    EXPECT_NEAR(shownAlpha(), 0.373, 1e-9);
    // 0.973 of the one second has passed, so the completion must still be missing.
    clock.advance(0.6);
    EXPECT_FALSE(done.finished);
    clock.advance(0.03 + frame); // stops on the first display-link frame after the end
    EXPECT_EQ(done.finished, true);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_DOUBLE_EQ(shownAlpha(), 1);
}

TEST_F(AnimationTest, CurvesFollowTheStandardTimingFunctions)
{
    struct Case {
        AnimationCurve curve;
        double atHalf;
        double atQuarter;
    };
    // Values of the cubic Béziers (0.42, 0, 1, 1), (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1).
    const Case cases[] = {
        { AnimationCurve::Linear, 0.5, 0.25 },
        { AnimationCurve::EaseIn, 0.3153568, 0.0934647 },
        { AnimationCurve::EaseOut, 0.6846432, 0.3781381 },
        { AnimationCurve::EaseInOut, 0.5, 0.1291619 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.curve));
        auto v = View::create({ 0, 0, 100, 100 });
        // The centre runs from x 50 to 1050, so a curve value v shows as 50 + 1000 * v. After 0.5
        // of 2 seconds ease-in gives 50 + 93.4647 = 143.4647.
        View::animate(2, 0, { .curve = c.curve }, [&] { v->setCenter({ 1050, 50 }); });
        clock.advance(0.5);
        EXPECT_NEAR(v->layer()->presentation().position.x, 50 + 1000 * c.atQuarter, 1e-3);
        clock.advance(0.5);
        EXPECT_NEAR(v->layer()->presentation().position.x, 50 + 1000 * c.atHalf, 1e-3);
        clock.advance(2);
    }
    // Ease-in-ease-out is symmetric about its middle, so the value at 0.75 is one minus the value
    // at 0.25.
    EXPECT_NEAR(TimingFunction::easeInEaseOut().evaluate(0.75), 1 - 0.1291619, 1e-6);
}

TEST_F(AnimationTest, FrameAnimatesPositionAndBoundsTogether)
{
    View::animate(1, 0, { .curve = AnimationCurve::Linear }, [&] { view->setFrame({ 100, 0, 200, 50 }); });
    EXPECT_EQ(view->frame(), Rect(100, 0, 200, 50));
    clock.advance(0.5);
    // The centre goes from (50, 50) to (200, 25) and the size from 100 x 100 to 200 x 50. Halfway
    // they are (125, 37.5) and 150 x 75, which puts the origin at (125 - 75, 37.5 - 37.5) = (50,
    // 0).
    EXPECT_EQ(view->layer()->presentation().frame(), Rect(50, 0, 150, 75));
    auto keys = view->layer()->animationKeys();
    EXPECT_EQ(keys, (std::vector<std::string> { "bounds.size", "position" }));
}

TEST_F(AnimationTest, DelayShowsTheOldValueAndRepeatAutoreverses)
{
    Completion done;
    View::animate(
        1, 0.5, { .curve = AnimationCurve::Linear, .repeat = true, .repeatCount = 2, .autoreverse = true },
        [&] {
            view->setCenter({ 150, 50 });
        },
        done.callback());
    EXPECT_EQ(view->center().x, 150);
    clock.advance(0.25);
    EXPECT_DOUBLE_EQ(shownX(), 50); // still waiting
    struct Sample {
        double time; // since the start, after the delay
        double x;
    };
    // One cycle is a second forwards and a second back, and there are two of them, four seconds in
    // all. Time 1.5 is halfway back, x 100; time 2.25 is a quarter into the second cycle, x 75
    // again.
    const Sample samples[] = { { 0.25, 75 }, { 1.0, 150 }, { 1.5, 100 }, { 2.25, 75 }, { 3.5, 100 } };
    // A quarter second of the half-second delay is still to come, so the first step is 0.25 + 0.25
    // seconds.
    double elapsed = -0.25;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.time);
        clock.advance(s.time - elapsed);
        elapsed = s.time;
        EXPECT_NEAR(shownX(), s.x, 1e-9);
    }
    EXPECT_FALSE(done.finished);
    // Brings the time to the end at 4.0, with two frames more for the stop to be noticed.
    clock.advance(0.5 + 2 * frame);
    EXPECT_EQ(done.finished, true);
    // Past the end the model shows again, not where the reversed cycle stopped.
    EXPECT_DOUBLE_EQ(shownX(), 150);
}

TEST_F(AnimationTest, ReplacingOrRemovingFinishesFalse)
{
    Completion first, second, third;
    View::animate(
        1, 0, { .curve = AnimationCurve::Linear },
        [&] {
            view->setCenter({ 150, 50 });
        },
        first.callback());
    clock.advance(0.5);
    // The new animation starts from what is shown: x 100.
    View::animate(
        1, 0, { .curve = AnimationCurve::Linear },
        [&] {
            view->setCenter({ 300, 50 });
        },
        second.callback());
    EXPECT_NEAR(shownX(), 100, 1e-9);
    // Replacing an animation does not call its completion on the spot; the call is delivered when
    // the run loop turns.
    clock.drain();
    EXPECT_EQ(first.finished, false);
    // The second run goes from 100 to 300, so half of it shows 200. Had it started at the first
    // one's target of 150, this would be 225.
    clock.advance(0.5);
    EXPECT_NEAR(shownX(), 200, 1e-9);
    view->layer()->removeAllAnimations();
    // With no animation left the presentation falls back to the model, which has been 300 since
    // the block ran.
    EXPECT_DOUBLE_EQ(shownX(), 300);
    clock.drain();
    EXPECT_EQ(second.finished, false);

    // Two properties in one block: one completion, false when one of them is cut short.
    View::animate(
        1,
        [&] {
            view->setAlpha(0.5);
            view->setBackgroundColor(Color(1, 0, 0));
        },
        third.callback());
    clock.advance(0.5);
    // Only the alpha is cut short. The colour runs on to its end, and the completion waits for it
    // before reporting false once for both.
    view->layer()->removeAnimationForKey("opacity");
    clock.advance(1);
    EXPECT_EQ(third.finished, false);
    EXPECT_EQ(third.calls, 1);
}

TEST_F(AnimationTest, AFreedViewEndsItsAnimationsUnfinishedOnTheNextTurn)
{
    auto root = View::create({ 0, 0, 300, 300 });
    auto other = View::create({ 0, 0, 10, 10 });
    root->addSubview(view);
    root->addSubview(other);
    Completion alone, shared;
    View::animate(
        10, [&] { view->setAlpha(0.5); }, alone.callback());
    // One block over a view that goes and one that stays: it ends when both have ended.
    View::animate(
        1, 0, { .curve = AnimationCurve::Linear },
        [&] {
            view->setCenter({ 150, 50 });
            other->setAlpha(0.2);
        },
        shared.callback());
    clock.advance(0.5);
    std::weak_ptr<View> gone = view;
    view->removeFromSuperview();
    // The parent's reference went with the line above and this is the last one, so the view is
    // destroyed here while two animations on it are still running.
    view.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(alone.calls, 0); // not inside the release
    clock.drain();
    EXPECT_EQ(alone.finished, false);
    EXPECT_EQ(alone.calls, 1);
    EXPECT_EQ(shared.calls, 0);
    // 1.1 seconds in, the alpha of the other view has ended properly, yet the shared result is
    // false because the freed view's part did not finish.
    clock.advance(0.6);
    EXPECT_EQ(shared.finished, false);
    EXPECT_EQ(shared.calls, 1);
    // Goes far beyond the ten seconds first planned, to show that the original end does not call
    // the completion a second time.
    clock.advance(20);
    EXPECT_EQ(alone.calls, 1);
    EXPECT_EQ(shared.calls, 1);
}

TEST_F(AnimationTest, ChangingTheSameValueTwiceInABlockMakesOneAnimation)
{
    Completion done;
    View::animate(
        1, 0, { .curve = AnimationCurve::Linear },
        [&] {
            view->setCenter({ 100, 50 });
            view->setCenter({ 250, 50 });
        },
        done.callback());
    clock.advance(0.5);
    // Halfway from 50 to 250. The first change in the block leaves no animation behind that could
    // count as cut short, so the completion below reports true.
    EXPECT_NEAR(shownX(), 150, 1e-9);
    clock.advance(0.6);
    EXPECT_EQ(done.finished, true);
}

TEST_F(AnimationTest, AnimatingViewsTakeNoTouchesUnlessAllowed)
{
    auto root = View::create({ 0, 0, 300, 300 });
    root->addSubview(view);
    View::animate(1, 0.5, {}, [&] { view->setAlpha(0.5); });
    EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr), root); // also during the delay
    // Covers the delay, the duration and two frames for the stop, after which the view takes
    // touches again at alpha 0.5.
    clock.advance(1.5 + 2 * frame);
    EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr), view);
    View::animate(1, 0, { .allowUserInteraction = true }, [&] { view->setAlpha(1); });
    EXPECT_EQ(root->hitTest({ 10, 10 }, nullptr), view);
}

TEST_F(AnimationTest, NothingToAnimateCompletesOnTheNextTurn)
{
    Completion unchanged, instant;
    View::animate(
        1, [] {}, unchanged.callback());
    // A duration of zero sets the value directly and adds no animation, but its completion still
    // waits for the next turn, like that of the empty block.
    View::animate(
        0, [&] { view->setAlpha(0.3); }, instant.callback());
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_FALSE(unchanged.finished);
    clock.drain();
    EXPECT_EQ(unchanged.finished, true);
    EXPECT_EQ(instant.finished, true);

    // The inner call wins over the block around it, so the value is shown at once.
    View::animate(1, [&] { View::performWithoutAnimation([&] { view->setAlpha(0.9); }); });
    EXPECT_FALSE(view->layer()->hasAnimations());
    EXPECT_DOUBLE_EQ(shownAlpha(), 0.9);
}

TEST_F(AnimationTest, SpringsSettleOrOvershootByTheirDamping)
{
    auto sample = [&](double damping) {
        auto v = View::create({ 0, 0, 100, 100 });
        Completion done;
        View::animate(
            1, 0, damping, 0, {},
            [&] {
                v->setCenter({ 150, 50 });
            },
            done.callback());
        std::vector<double> xs;
        // 59 frames end just before the one-second duration, so the samples are taken while the
        // spring is moving. The three frames after the loop pass the end, where the value has to
        // be exactly the target.
        for (int i = 0; i < 59; ++i) {
            clock.advance(frame);
            xs.push_back(v->layer()->presentation().position.x);
        }
        clock.advance(3 * frame);
        EXPECT_EQ(done.finished, true);
        EXPECT_DOUBLE_EQ(v->layer()->presentation().position.x, 150);
        return xs;
    };
    auto critical = sample(1);
    // With damping 1 the value may never go back; the tiny allowance is for rounding.
    for (size_t i = 1; i < critical.size(); ++i)
        EXPECT_GE(critical[i], critical[i - 1] - 1e-9);
    EXPECT_LE(*std::max_element(critical.begin(), critical.end()), 150 + 1e-6);
    EXPECT_NEAR(critical.back(), 150, 0.5);
    auto bouncy = sample(0.3);
    // The way is 100 points long, so 160 asks for an overshoot of more than a tenth of it.
    EXPECT_GT(*std::max_element(bouncy.begin(), bouncy.end()), 160);

    auto spring = SpringAnimation::create("position.x");
    spring->setStiffness(200);
    spring->setDamping(5);
    // The settling duration is the time after which the rest of the swing no longer matters:
    // progress there is within 0.002 of the target.
    EXPECT_NEAR(spring->springProgress(spring->settlingDuration()), 1, 0.002);
    EXPECT_GT(spring->settlingDuration(), 1);
}

TEST_F(AnimationTest, KeyedLayerAnimationsAndTheirDelegate)
{
    Layer* layer = view->layer();
    auto spin = BasicAnimation::create("transform.rotation");
    spin->setFromValue(0.0);
    spin->setToValue(2 * std::numbers::pi);
    spin->setDuration(1);
    spin->setRepeatCount(Animation::forever);
    auto delegate = std::make_shared<RecordingDelegate>();
    spin->setDelegate(delegate);
    layer->addAnimation(spin, "myAnimation");
    ASSERT_NE(layer->animationForKey("myAnimation"), nullptr);
    EXPECT_NE(layer->animationForKey("myAnimation"), spin); // the layer keeps its own copy
    EXPECT_EQ(layer->animationForKey("other"), nullptr);

    clock.advance(10.25); // a quarter turn past ten whole ones
    // Ten repeats have gone by, but the start is reported once for the whole animation and not
    // once per cycle.
    EXPECT_EQ(delegate->starts, 1);
    // A quarter turn takes the point (1, 0) to (0, 1), which also shows that the spin runs evenly
    // without a timing function being set.
    Point right = layer->presentation().transform.apply(Point { 1, 0 });
    EXPECT_NEAR(right.x, 0, 1e-6);
    EXPECT_NEAR(right.y, 1, 1e-6);
    // An animation added to a layer changes only the presentation; the model transform is as it
    // was.
    EXPECT_TRUE(layer->transform().isIdentity());
    layer->removeAnimationForKey("myAnimation");
    EXPECT_EQ(layer->animationForKey("myAnimation"), nullptr);
    clock.drain();
    EXPECT_EQ(delegate->stops, (std::vector<bool> { false }));

    // Kept on the layer with a forwards fill, the end value stays shown.
    auto fade = BasicAnimation::create("opacity");
    fade->setToValue(0.2);
    fade->setDuration(0.5);
    fade->setRemovedOnCompletion(false);
    fade->setFillMode(FillMode::Forwards);
    // Writes into the same list as the delegate, so the list shows this stop coming after that of
    // the spin.
    fade->setDidStop([&](Animation&, bool finished) { delegate->stops.push_back(finished); });
    layer->addAnimation(fade, "fade");
    clock.advance(1);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { false, true }));
    EXPECT_DOUBLE_EQ(layer->presentation().opacity, 0.2);
    EXPECT_DOUBLE_EQ(layer->opacity(), 1);
    // The animation has stopped and reported true, yet stays on the layer because it is not
    // removed on completion. That is what keeps 0.2 shown over a model value of 1.
    EXPECT_NE(layer->animationForKey("fade"), nullptr);

    // A missing from value is what was shown; an unknown key path animates nothing.
    auto corner = BasicAnimation::create("cornerRadius");
    corner->setToValue(10.0);
    corner->setDuration(1);
    corner->setTimingFunction(TimingFunction::linear());
    layer->addAnimation(corner, "corner");
    clock.advance(0.5);
    // Halfway from the initial radius 0 to 10.
    EXPECT_DOUBLE_EQ(layer->presentation().cornerRadius, 5);
    auto bogus = BasicAnimation::create("noSuchKey");
    bogus->setToValue(1.0);
    layer->addAnimation(bogus);
    EXPECT_DOUBLE_EQ(layer->presentation().cornerRadius, 5);
}

TEST_F(AnimationTest, TransitionsReportTheirEnd)
{
    Layer* layer = view->layer();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto push = Transition::create("push", "fromRight");
    push->setDuration(0.3);
    push->setDelegate(delegate);
    layer->addAnimation(push, "anything"); // transitions always use "transition"
    auto running = std::dynamic_pointer_cast<Transition>(layer->animationForKey("transition"));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->type(), "push");
    EXPECT_EQ(running->subtype(), "fromRight");
    clock.advance(0.15);
    // 0.15 of 0.3 seconds. The run loop's clock is used because the manual clock moves that time.
    EXPECT_NEAR(*running->progressAt(base::RunLoop::main().now()), 0.5, 1e-9);
    clock.advance(0.2);
    EXPECT_EQ(delegate->starts, 1);
    EXPECT_EQ(delegate->stops, (std::vector<bool> { true }));
    EXPECT_EQ(layer->animationForKey("transition"), nullptr);

    // A new transition cuts the running one short.
    for (const char* type : { "fade", "moveIn", "reveal", "oglFlip", "rippleEffect", "pageCurl", "pageUnCurl",
             "suckEffect", "cube" }) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(Transition::isKnownType(type));
        auto t = Transition::create(type, "fromTop");
        t->setDuration(1);
        t->setDelegate(delegate);
        // The nine are added without moving the clock, and all of them use the one transition key.
        // Each new one replaces the one before, so eight end unfinished and only the last runs to
        // its end.
        layer->addAnimation(t);
    }
    clock.advance(1.1);
    // Only false entries are counted, as the list still holds the true left by the push above.
    EXPECT_EQ(std::count(delegate->stops.begin(), delegate->stops.end(), false), 8);
    EXPECT_EQ(delegate->stops.back(), true);
    EXPECT_FALSE(Transition::isKnownType("slide"));
}
