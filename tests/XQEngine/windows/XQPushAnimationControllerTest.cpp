/*
 * Checks the animations with which windows open and close, first as plain tables and then in a
 * running navigation controller. The tables cover the start and end frames, the layer transitions
 * and the length that XQPushAnimationController derives from an XQAnimation. The navigation tests
 * turn a JSON attribute into an animation, register it for the window with a delegate and push;
 * the delegate supplies the animator, and a pop gets the reversed one. Time passes through the
 * test clock, so a test can stop in the middle of a transition and compare what is shown with the
 * views' final frames.
 */
#include "XQEngine/windows/XQPushAnimationController.h"

#include "XQEngine/foundation/XQAnimation.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Transition.h"
#include "platform/ui/TransitionContext.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace ui;

namespace {

// One display frame at 60 per second. Tests add it to a length to step just past the end of an
// animation.
constexpr double frame = 1.0 / 60;

// The open animation a window makes of its "animation" attribute: the duration in
// milliseconds, 500 when missing.
XQAnimation openAnimation(const base::Value& attribute)
{
    // A missing "type" passes a null value on, for which the given default, Push, applies. The
    // subtype below falls back to FromRight in the same way.
    XQAnimation::Type type = XQAnimation::getAnimationType(
        objectForKey(attribute, "type") ? attribute["type"] : base::Value(), XQAnimation::Type::Push);
    XQAnimation::SubType subtype = XQAnimation::getAnimationSubType(
        objectForKey(attribute, "subType") ? attribute["subType"] : base::Value(),
        XQAnimation::SubType::FromRight);
    return XQAnimation(type, subtype, floatValueForKey(attribute, "duration", 500) / 1000.0);
}

// Works on a copy, so the registered open animation stays unreversed for later use.
XQAnimation closeAnimation(const XQAnimation& open)
{
    XQAnimation close = open;
    close.setReverse(true);
    return close;
}

// The widget's navigation delegate as the window controller will have it: a window with an
// open animation pushes with it and pops with its reverse.
class WindowNavigationDelegate : public NavigationControllerDelegate {
public:
    std::shared_ptr<TransitionAnimator> animationControllerForOperation(NavigationController&,
        NavigationOperation operation, ViewController& from, ViewController& to) override
    {
        // The animation belongs to the window that comes or goes: the entering one on a push, the
        // leaving one on a pop. In both cases that is the upper window, so one entry serves for
        // opening and closing.
        ViewController& window = operation == NavigationOperation::Push ? to : from;
        auto found = animations.find(&window);
        // A window without an entry gets no animator of this kind.
        if (found == animations.end())
            return nullptr;
        // Kept so that tests can look at the reverse flag, and at whether the context was let go
        // at the end.
        lastAnimator = XQPushAnimationController::pushAnimationWithAnimation(
            operation == NavigationOperation::Push ? found->second : closeAnimation(found->second));
        return lastAnimator;
    }

    // Keyed by address and owning nothing, so a controller must outlive its entry's use.
    std::map<const ViewController*, XQAnimation> animations;
    std::shared_ptr<XQPushAnimationController> lastAnimator;
};

// The members are public because tests also reach them through a plain reference to this class, as
// the interrupting lambdas in the last test do.
class WindowTransitionTest : public xqtest::ControllerTest {
public:
    void SetUp() override
    {
        root = make("root");
        second = make("second");
        navigation = NavigationController::create(root);
        // The delegate is in place before any push, as the navigation controller asks it for the
        // animator during the operation.
        navigation->setDelegate(delegate);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        clock.advance(frame);
        // Taken now, while the root view is surely in place; after a push the root view has no
        // superview to ask.
        m_container = root->view()->superview();
        ASSERT_TRUE(m_container);
    }

    void open(const char* attribute)
    {
        // Registered before the push that looks it up. The entry is replaced when a test opens the
        // same window again with another attribute.
        delegate->animations.insert_or_assign(second.get(), openAnimation(base::Value::parse(attribute)));
        navigation->pushViewController(second, true);
    }

    // The frame as displayed at this moment. The view's own frame already holds the final value
    // while an animation runs, so it cannot show progress.
    static Rect shown(const std::shared_ptr<ViewController>& controller)
    {
        return controller->view()->layer()->presentation().frame();
    }
    // The navigation controller's content view, where the windows' views come and go.
    std::shared_ptr<View> container() const { return m_container; }

    std::shared_ptr<xqtest::RecordingController> root;
    std::shared_ptr<xqtest::RecordingController> second;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<WindowNavigationDelegate> delegate = std::make_shared<WindowNavigationDelegate>();

private:
    std::shared_ptr<View> m_container;
};

TEST(XQPushAnimationController, StartAndEndFramesTable)
{
    // Both rectangles differ in every number, so a result tells whose width, height or origin went
    // into it.
    const Rect from(5, 7, 300, 600); // F: x0, y0, w0, h0
    const Rect to(11, 13, 330, 660); // T: x1, y1, w1, h1
    struct Case {
        const char* type;
        const char* subType;
        bool reverse;
        Rect toStart;
        Rect fromEnd;
    };
    // On the moving axis positions count from 0, not from the old origin, while the other axis and
    // the size stay. Push from the right: the entering view starts at its own width, 330, and the
    // leaving one ends a third of its width out, -300 / 3 = -100. Reversed, the entering view
    // starts at -330 / 3 = -110 and the leaving one ends at 300. MoveIn keeps the lower view at 0
    // and reveal keeps the entering one there, each while the other view travels a full width or
    // height.
    const std::vector<Case> cases = {
        { "push", "from_right", false, { 330, 13, 330, 660 }, { -100, 7, 300, 600 } },
        { "push", "from_right", true, { -110, 13, 330, 660 }, { 300, 7, 300, 600 } },
        { "push", "from_left", false, { -330, 13, 330, 660 }, { 100, 7, 300, 600 } },
        { "push", "from_left", true, { 110, 13, 330, 660 }, { -300, 7, 300, 600 } },
        { "push", "from_top", false, { 11, -660, 330, 660 }, { 5, 200, 300, 600 } },
        { "push", "from_top", true, { 11, 220, 330, 660 }, { 5, -600, 300, 600 } },
        { "push", "from_bottom", false, { 11, 660, 330, 660 }, { 5, -200, 300, 600 } },
        { "push", "from_bottom", true, { 11, -220, 330, 660 }, { 5, 600, 300, 600 } },
        { "movein", "from_right", false, { 330, 13, 330, 660 }, { 0, 7, 300, 600 } },
        { "movein", "from_right", true, { 0, 13, 330, 660 }, { 300, 7, 300, 600 } },
        { "movein", "from_left", false, { -330, 13, 330, 660 }, { 0, 7, 300, 600 } },
        { "movein", "from_left", true, { 0, 13, 330, 660 }, { -300, 7, 300, 600 } },
        { "movein", "from_top", false, { 11, -660, 330, 660 }, { 5, 0, 300, 600 } },
        { "movein", "from_top", true, { 11, 0, 330, 660 }, { 5, -600, 300, 600 } },
        { "movein", "from_bottom", false, { 11, 660, 330, 660 }, { 5, 0, 300, 600 } },
        { "movein", "from_bottom", true, { 11, 0, 330, 660 }, { 5, 600, 300, 600 } },
        { "reveal", "from_right", false, { 0, 13, 330, 660 }, { -300, 7, 300, 600 } },
        { "reveal", "from_right", true, { -330, 13, 330, 660 }, { 0, 7, 300, 600 } },
        { "reveal", "from_left", false, { 0, 13, 330, 660 }, { 300, 7, 300, 600 } },
        { "reveal", "from_left", true, { 330, 13, 330, 660 }, { 0, 7, 300, 600 } },
        { "reveal", "from_top", false, { 11, 0, 330, 660 }, { 5, 600, 300, 600 } },
        { "reveal", "from_top", true, { 11, 660, 330, 660 }, { 5, 0, 300, 600 } },
        { "reveal", "from_bottom", false, { 11, 0, 330, 660 }, { 5, -600, 300, 600 } },
        { "reveal", "from_bottom", true, { 11, -660, 330, 660 }, { 5, 0, 300, 600 } },
        // Other types and subtypes move nothing.
        { "fade", "from_right", false, to, from },
        { "push", "sideways", false, to, from },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.subType + (c.reverse ? " reversed" : ""));
        // The fallback subtype 99 is no member of the enum. Thus "sideways" arrives as an unknown
        // subtype and is not quietly turned into a valid one.
        XQAnimation animation(XQAnimation::getAnimationType(base::Value(c.type), XQAnimation::Type::Push),
            XQAnimation::getAnimationSubType(base::Value(c.subType), static_cast<XQAnimation::SubType>(99)),
            0.3);
        animation.setReverse(c.reverse);
        auto frames = XQPushAnimationController::framesForAnimation(animation, from, to);
        EXPECT_EQ(frames.toStart, c.toStart);
        EXPECT_EQ(frames.fromEnd, c.fromEnd);
    }
}

TEST(XQPushAnimationController, LayerTransitionTable)
{
    struct Case {
        XQAnimation::Type type;
        XQAnimation::SubType subtype;
        bool reverse;
        std::string_view layerType;
        std::string_view layerSubtype;
    };
    // Left and right map straight and swap when reversed. Top and bottom are the other way round:
    // FromTop gives the layer's from-bottom subtype and becomes from-top when reversed. An unknown
    // subtype gives from-right in both directions, and both None and an unknown type fall back to
    // push.
    const std::vector<Case> cases = {
        { XQAnimation::Type::None, XQAnimation::SubType::FromRight, false, Transition::typePush,
            Transition::subtypeFromRight },
        { XQAnimation::Type::Push, XQAnimation::SubType::FromRight, true, Transition::typePush,
            Transition::subtypeFromLeft },
        { XQAnimation::Type::MoveIn, XQAnimation::SubType::FromLeft, false, Transition::typeMoveIn,
            Transition::subtypeFromLeft },
        { XQAnimation::Type::Fade, XQAnimation::SubType::FromLeft, true, Transition::typeFade,
            Transition::subtypeFromRight },
        { XQAnimation::Type::Flip, XQAnimation::SubType::FromTop, false, Transition::typeFlip,
            Transition::subtypeFromBottom },
        { XQAnimation::Type::Reveal, XQAnimation::SubType::FromTop, true, Transition::typeReveal,
            Transition::subtypeFromTop },
        { XQAnimation::Type::Ripple, XQAnimation::SubType::FromBottom, false, Transition::typeRipple,
            Transition::subtypeFromTop },
        { XQAnimation::Type::Curl, XQAnimation::SubType::FromBottom, true, Transition::typePageCurl,
            Transition::subtypeFromBottom },
        { XQAnimation::Type::UnCurl, static_cast<XQAnimation::SubType>(7), false, Transition::typePageUnCurl,
            Transition::subtypeFromRight },
        { XQAnimation::Type::Suck, static_cast<XQAnimation::SubType>(7), true, Transition::typeSuck,
            Transition::subtypeFromRight },
        { XQAnimation::Type::Cube, XQAnimation::SubType::FromRight, false, Transition::typeCube,
            Transition::subtypeFromRight },
        { static_cast<XQAnimation::Type>(42), XQAnimation::SubType::FromRight, false, Transition::typePush,
            Transition::subtypeFromRight },
    };
    for (const auto& c : cases) {
        // The enums are printed as numbers, which also names the cases whose values have no
        // enumerator.
        SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + "/"
            + std::to_string(static_cast<int>(c.subtype)) + (c.reverse ? " reversed" : ""));
        XQAnimation animation(c.type, c.subtype, 0.4);
        animation.setReverse(c.reverse);
        auto transition = XQPushAnimationController::layerTransition(animation);
        EXPECT_EQ(transition->type(), c.layerType);
        EXPECT_EQ(transition->subtype(), c.layerSubtype);
        // The duration is handed over as it is: the half-second minimum of the frame animations
        // does not apply here.
        EXPECT_DOUBLE_EQ(transition->duration(), 0.4);
    }
}

TEST(XQPushAnimationController, LastsAtLeastHalfASecond)
{
    auto context = TransitionContext::create({}, {});
    // 0.2 is raised to the minimum of 0.5, while the 0.8 below is already longer and stays.
    EXPECT_DOUBLE_EQ(
        XQPushAnimationController(XQAnimation(XQAnimation::Type::Push, XQAnimation::SubType::FromRight, 0.2))
            .transitionDuration(*context),
        0.5);
    EXPECT_DOUBLE_EQ(
        XQPushAnimationController(XQAnimation(XQAnimation::Type::Push, XQAnimation::SubType::FromRight, 0.8))
            .transitionDuration(*context),
        0.8);
}

TEST_F(WindowTransitionTest, MoveInFromTopOpensAndClosesThroughTheTableFrames)
{
    // Read before the push, since the opening changes the root view's frame.
    Rect rootFrame = root->view()->frame(); // F of the opening, T of the closing
    open(R"({"type": "movein", "subType": "from_top", "duration": 300})");
    ASSERT_TRUE(navigation->isTransitioning());
    Rect secondFrame = second->view()->frame(); // T of the opening (the model is final at once)

    // Opening: the new window drops in from above over the still root window.
    EXPECT_EQ(shown(second),
        Rect(secondFrame.x(), -secondFrame.height(), secondFrame.width(), secondFrame.height()));
    EXPECT_EQ(shown(root), rootFrame);
    // The last subview is the one in front: a window that moves in has to cover the one below.
    EXPECT_EQ(container()->subviews().back(), second->view());
    clock.advance(0.25);
    // Half way through, the shown position must lie strictly between start and end; a jump to
    // either would fail one of the two checks.
    EXPECT_GT(shown(second).y(), -secondFrame.height());
    EXPECT_LT(shown(second).y(), secondFrame.y());
    // 300 ms asks for less than the least length: the transition lasts 0.5 s.
    clock.advance(0.2);
    // 0.45 s have passed, well beyond the 0.3 s asked for.
    EXPECT_TRUE(navigation->isTransitioning());
    clock.advance(0.05 + frame);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_EQ(shown(second), secondFrame);
    // The lower view ends at 0 on the moving axis, as the table has it for movein, and keeps its
    // x.
    EXPECT_EQ(root->view()->frame(), Rect(rootFrame.x(), 0, rootFrame.width(), rootFrame.height()));
    EXPECT_EQ(root->view()->superview(), nullptr);
    // The animator must let go of its context once the transition is complete.
    EXPECT_EQ(delegate->lastAnimator->transitionContext(), nullptr);

    // Closing, reversed: the root window waits in place under the closing window, which leaves
    // upwards.
    navigation->popViewController(true);
    ASSERT_TRUE(navigation->isTransitioning());
    EXPECT_TRUE(delegate->lastAnimator->animation().reverse());
    // The root view comes back underneath, so the leaving window stays visible until it is out.
    EXPECT_EQ(container()->subviews().back(), second->view());
    EXPECT_EQ(shown(root), Rect(rootFrame.x(), 0, rootFrame.width(), rootFrame.height()));
    EXPECT_EQ(shown(second), secondFrame);
    clock.advance(0.25);
    EXPECT_LT(shown(second).y(), secondFrame.y());
    EXPECT_GT(shown(second).y(), -secondFrame.height());
    clock.advance(0.25 + frame);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->topViewController(), root);
    // The closed window's frame stays at its end position above the container, although the view
    // has already been taken out.
    EXPECT_EQ(second->view()->frame(),
        Rect(secondFrame.x(), -secondFrame.height(), secondFrame.width(), secondFrame.height()));
    EXPECT_EQ(second->view()->superview(), nullptr);
    EXPECT_EQ(root->view()->frame(), rootFrame);
}

// Gives null when the strip has no sublayer or its first one is of another kind. The pointer
// belongs to the strip's layer and must not be used after the strip is gone.
const GradientLayer* stripGradient(const View& strip)
{
    return strip.layer()->sublayers().empty()
        ? nullptr
        : dynamic_cast<const GradientLayer*>(strip.layer()->sublayers().front().get());
}

TEST_F(WindowTransitionTest, PushFromRightCastsAShadowAndMovesTheRootByAThird)
{
    double width = root->view()->frame().width();
    open(R"({"type": "push", "subType": "from_right", "duration": 800})");
    // The window has no subviews of its own here, so the single one is the shadow strip the
    // animation added.
    ASSERT_EQ(second->view()->subviews().size(), 1u);
    auto strip = second->view()->subviews().front();
    EXPECT_EQ(strip->frame(), Rect(-10, 0, 10, second->view()->frame().height()));
    // The strip lies at x = -10, just outside the window's left edge; clipping would hide it.
    EXPECT_FALSE(second->view()->clipsToBounds());
    // Shown opacity 0 with a final alpha of 1 means that the shadow is about to fade in.
    EXPECT_DOUBLE_EQ(strip->layer()->presentation().opacity, 0);
    EXPECT_DOUBLE_EQ(strip->alpha(), 1);
    auto gradient = stripGradient(*strip);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->colors(), std::vector<Color>({ Color(0, 0, 0, 0.1), Color::clear() }));
    // The gradient runs from the strip's right edge to its left, so the shadow is darkest beside
    // the window and fades out over the page below.
    EXPECT_EQ(gradient->startPoint(), Point({ 1, 0.5 }));
    EXPECT_EQ(gradient->endPoint(), Point({ 0, 0.5 }));
    EXPECT_EQ(gradient->frame(), Rect(0, 0, 10, strip->frame().height()));
    EXPECT_DOUBLE_EQ(shown(second).x(), width);

    // 800 ms: still running after half a second.
    clock.advance(0.5 + frame);
    EXPECT_TRUE(navigation->isTransitioning());
    clock.advance(0.3);
    EXPECT_FALSE(navigation->isTransitioning());
    // The strip is temporary and must not stay behind in the window's view.
    EXPECT_TRUE(second->view()->subviews().empty());
    EXPECT_DOUBLE_EQ(root->view()->frame().x(), -width / 3);

    // Closing: the shadow fades on the closing page, the root comes back from a third out.
    navigation->popViewController(true);
    ASSERT_EQ(second->view()->subviews().size(), 1u);
    strip = second->view()->subviews().front();
    // The reverse of the opening: the shadow is fully shown and its final alpha is 0.
    EXPECT_DOUBLE_EQ(strip->layer()->presentation().opacity, 1);
    EXPECT_DOUBLE_EQ(strip->alpha(), 0);
    // On closing too, the strip belongs to the upper window, not to the entering one.
    EXPECT_TRUE(root->view()->subviews().empty());
    EXPECT_EQ(container()->subviews().back(), second->view());
    EXPECT_DOUBLE_EQ(shown(root).x(), -width / 3);
    clock.advance(0.8 + frame);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_DOUBLE_EQ(second->view()->frame().x(), width);
    EXPECT_TRUE(second->view()->subviews().empty());
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(WindowTransitionTest, RevealOpensWithTheLeavingPageInFront)
{
    open(R"({"type": "reveal", "subType": "from_left"})");
    // The new page is uncovered from below, so here the leaving page has to be in front. With no
    // duration given, the default of 500 ms applies.
    EXPECT_EQ(container()->subviews().back(), root->view());
    clock.advance(0.5 + frame);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(root->view()->frame().x(), root->view()->frame().width());
}

TEST_F(WindowTransitionTest, LayerTransitionsCompleteWhenTheyFinish)
{
    struct Case {
        const char* attribute;
        std::string_view layerType;
        double length;
    };
    // These types run as a transition on the container's layer instead of moving the two views.
    // The lengths 0.3 and 0.2 stay below half a second, so no minimum is applied, and "none" still
    // runs as a push transition.
    const std::vector<Case> cases = {
        { R"({"type": "fade", "duration": 300})", Transition::typeFade, 0.3 },
        { R"({"type": "cube", "subType": "from_top", "duration": 700})", Transition::typeCube, 0.7 },
        { R"({"type": "none", "duration": 200})", Transition::typePush, 0.2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        open(c.attribute);
        // Looked up right after the push, because the transition is gone from the layer once it
        // has finished.
        auto transition
            = std::dynamic_pointer_cast<Transition>(container()->layer()->animationForKey(Transition::key));
        ASSERT_TRUE(transition);
        EXPECT_EQ(transition->type(), c.layerType);
        // Stops 10 ms before the end, then steps over it, which pins the length down from both
        // sides.
        clock.advance(c.length - 0.01);
        EXPECT_TRUE(navigation->isTransitioning());
        clock.advance(0.01 + frame);
        EXPECT_FALSE(navigation->isTransitioning());
        EXPECT_EQ(navigation->topViewController(), second);
        EXPECT_EQ(second->view()->superview(), container());
        EXPECT_EQ(root->view()->superview(), nullptr);
        // Back to the root without animation, so that the next case can push the same window
        // again.
        navigation->popViewController(false);
        ASSERT_EQ(navigation->topViewController(), root);
    }
}

TEST_F(WindowTransitionTest, AnimationStoppedBeforeItsEndStillCompletesTheNavigation)
{
    struct Case {
        const char* name;
        const char* attribute;
        // Takes the test as an argument, so the table's lambdas need no capture and can reach its
        // container and views.
        std::function<void(WindowTransitionTest&)> interrupt;
    };
    const std::vector<Case> cases = {
        { "layer transition removed", R"({"type": "fade", "duration": 1000})",
            [](WindowTransitionTest& test) {
                test.container()->layer()->removeAnimationForKey(Transition::key);
            } },
        { "layer transition replaced", R"({"type": "curl", "duration": 1000})",
            [](WindowTransitionTest& test) {
                // A new transition takes the place of the running one, which thereby ends before
                // its time.
                test.container()->layer()->addAnimation(Transition::create("fade"));
            } },
        { "frame animation removed", R"({"type": "movein", "subType": "from_top", "duration": 1000})",
            [](WindowTransitionTest& test) {
                // Both windows' views are stopped, as a frame animation moves the entering and the
                // leaving one.
                test.second->view()->layer()->removeAllAnimations();
                test.root->view()->layer()->removeAllAnimations();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.attribute);
        // Early enough in the one-second animation that its natural end cannot be what completes
        // the navigation below.
        clock.advance(0.2);
        ASSERT_TRUE(navigation->isTransitioning());
        c.interrupt(*this);
        // A single frame is allowed for the interruption to be noticed. Without completion on an
        // early stop, the controller would remain in transition.
        clock.advance(frame);
        EXPECT_FALSE(navigation->isTransitioning());
        EXPECT_EQ(navigation->topViewController(), second);
        // The push counts as completed, not cancelled: the new window is on top and its view stays
        // in the container.
        EXPECT_EQ(second->view()->superview(), container());
        EXPECT_EQ(delegate->lastAnimator->transitionContext(), nullptr);

        // The stack moves on: an animated close runs and ends.
        navigation->popViewController(true);
        EXPECT_TRUE(navigation->isTransitioning());
        // The close lasts as long as the opening, one second, and ends back at the root, from
        // where the next case starts.
        clock.advance(1.0 + frame);
        EXPECT_FALSE(navigation->isTransitioning());
        EXPECT_EQ(navigation->topViewController(), root);
        clock.drain();
    }
}

} // namespace
