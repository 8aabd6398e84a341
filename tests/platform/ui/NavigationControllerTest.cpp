/*
 * Checks how a navigation controller changes its stack, its views, its bar and the appearance
 * calls of its pages. Pages and delegate write into one log, and take() hands over what was
 * written since the last call, so a test can compare the exact order of events phase by phase.
 * Time moves when a test advances the manual clock, which lets it look at a transition halfway.
 * Changes are tried without animation, animated, with an animator from the delegate, and driven by
 * a finger or by progress values.
 */
#include "platform/ui/NavigationController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutGuide.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PercentDrivenInteractiveTransition.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/TransitionAnimator.h"
#include "platform/ui/TransitionContext.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"
#include "tests/support/HookScope.h"

using namespace ui;
using xqtest::Log;
using xqtest::RecordingController;

namespace {

// The tests start from a stack that holds the root alone, already on screen. New pages come from
// make(), whose name argument is the prefix of their log entries.
class NavigationControllerTest : public xqtest::ControllerTest {
protected:
    // A navigation controller with root "A", shown as the window's root.
    void SetUp() override
    {
        root = make("A");
        navigation = NavigationController::create(root);
        window->setRootViewController(navigation);
        // Throws away the entries written while the root was shown, so that a test's first take()
        // holds its own events alone.
        take();
    }
    // The dispatcher is shared by the whole process, so touches played by one test must not linger
    // into the next.
    void TearDown() override { TouchDispatcher::shared().resetForTesting(); }

    double width() const { return window->bounds().width(); }

    std::shared_ptr<RecordingController> root;
    std::shared_ptr<NavigationController> navigation;
};

// Writes to the same log as the controllers, which is what shows where willShow and didShow fall
// between their appearance calls. It hands out whatever animator and interaction controller a test
// has put in its fields.
class RecordingDelegate : public NavigationControllerDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }
    void willShowViewController(NavigationController&, ViewController& c, bool) override
    {
        m_log->push_back("willShow " + c.title());
    }
    void didShowViewController(NavigationController&, ViewController& c, bool) override
    {
        m_log->push_back("didShow " + c.title());
    }
    std::shared_ptr<TransitionAnimator> animationControllerForOperation(
        NavigationController&, NavigationOperation operation, ViewController&, ViewController&) override
    {
        // Kept so that a test can tell whether it was asked about a push or a pop.
        lastOperation = operation;
        return animator;
    }
    std::shared_ptr<PercentDrivenInteractiveTransition> interactionControllerForAnimationController(
        NavigationController&, TransitionAnimator&) override
    {
        return interaction;
    }

    std::shared_ptr<TransitionAnimator> animator;
    // Stays null in these tests, so transitions that use the delegate's animator run without
    // interaction.
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    NavigationOperation lastOperation = NavigationOperation::None;

private:
    std::shared_ptr<Log> m_log;
};

// An animator that does nothing until the test completes its transition.
class HeldAnimator : public TransitionAnimator {
public:
    double transitionDuration(const TransitionContext&) const override { return 0.5; }
    void animateTransition(TransitionContext& context) override
    {
        // The reference passed in is good for this call alone. Sharing ownership keeps the context
        // alive until the test completes it. The parameter hides the field of the same name, hence
        // this->.
        this->context = context.shared_from_this();
        context.containerView()->addSubview(context.toView());
        // Puts the incoming view straight at its end position, since nothing here will move it.
        context.toView()->setFrame(context.finalFrame(context.toViewController().get()));
    }
    void animationEnded(bool completed) override { ended.push_back(completed); }

    std::shared_ptr<TransitionContext> context;
    // A list rather than a flag, so that a second report of the same ending would show up as an
    // extra element.
    std::vector<bool> ended;
};

TEST_F(NavigationControllerTest, ChangesWithoutAnimationCompleteAtOnce)
{
    auto second = make("B");
    second->setTitle("Second");
    root->setTitle("First");
    bool done = false;
    // Without animation the completion runs before the push returns, so done can be checked with
    // no clock step.
    navigation->pushViewController(second, false, [&] { done = true; });
    EXPECT_TRUE(done);
    // B's view is loaded in the middle of the change, after A hears that it will disappear. The
    // new parent is announced first and confirmed last, around all the appearance calls.
    EXPECT_EQ(take(),
        (Log { "B.willMoveTo(parent)", "A.willDisappear", "B.viewDidLoad", "B.willAppear", "A.didDisappear",
            "B.didAppear", "B.didMoveTo(parent)" }));
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_EQ(navigation->visibleViewController(), second);
    EXPECT_EQ(second->navigationController(), navigation);
    EXPECT_EQ(second->parentViewController(), navigation);
    // The covered page stays on the stack, but its view leaves the view tree.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(second->view()->frame(), navigation->view()->bounds());
    auto& bar = navigation->navigationBar();
    EXPECT_EQ(bar->displayedTitle(), "Second");
    EXPECT_TRUE(bar->isBackButtonShown());
    // The back button takes its text from the page below, not from the one shown.
    EXPECT_EQ(bar->backButtonTitle(), "First");
    EXPECT_EQ(navigation->childViewControllers(), navigation->viewControllers());

    auto third = make("C");
    auto fourth = make("D");
    navigation->pushViewController(third, false);
    navigation->pushViewController(fourth, false);
    take();
    // run makes the change and returns the controllers it took off; top is the controller expected
    // to be shown afterwards.
    struct Case {
        const char* name;
        std::function<NavigationController::ControllerList()> run;
        size_t popped;
        std::shared_ptr<ViewController> top;
    };
    // The cases share one stack and depend on their order. It starts as A B C D. Pop leaves A B C,
    // pop to B leaves A B, and the repeat finds B on top already. Pop to root leaves A, which the
    // last case cannot remove.
    const Case cases[] = {
        { "pop",
            [&] { return NavigationController::ControllerList { navigation->popViewController(false) }; }, 1,
            third },
        { "pop to", [&] { return navigation->popToViewController(second, false); }, 1, second },
        { "pop to top (nothing)", [&] { return navigation->popToViewController(second, false); }, 0, second },
        { "pop to root", [&] { return navigation->popToRootViewController(false); }, 1, root },
        { "pop the root (nothing)",
            [&] {
                // A null result has to become an empty list. Wrapped as it is, it would count as
                // one popped controller.
                auto popped = navigation->popViewController(false);
                return popped ? NavigationController::ControllerList { popped }
                              : NavigationController::ControllerList {};
            },
            0, root },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run().size(), c.popped);
        EXPECT_EQ(navigation->topViewController(), c.top);
        EXPECT_EQ(c.top->appearanceState(), AppearanceState::Appeared);
        // The page's view is not a direct child of the navigation view. It sits in a container
        // that is the rearmost subview, behind the bar.
        EXPECT_EQ(c.top->view()->superview().get(), navigation->view()->subviews().front().get());
    }
    // The three pops that removed something give six entries each. The two cases that had nothing
    // to pop add none.
    EXPECT_EQ(take(),
        (Log { "D.willMoveTo(null)", "D.willDisappear", "C.willAppear", "D.didDisappear", "C.didAppear",
            "D.didMoveTo(null)", "C.willMoveTo(null)", "C.willDisappear", "B.willAppear", "C.didDisappear",
            "B.didAppear", "C.didMoveTo(null)", "B.willMoveTo(null)", "B.willDisappear", "A.willAppear",
            "B.didDisappear", "A.didAppear", "B.didMoveTo(null)" }));
    EXPECT_FALSE(navigation->navigationBar()->isBackButtonShown());

    // A stack given whole: nulls, repeats and navigation controllers are left out; an insertion
    // below the top tells the shown controller nothing.
    navigation->setViewControllers({ root, nullptr, second, second, NavigationController::create() }, false);
    // Five entries go in and two remain: the null, the second B and the nested navigation
    // controller are gone, and the order of the rest is kept.
    EXPECT_EQ(navigation->viewControllers(), (NavigationController::ControllerList { root, second }));
    take();
    navigation->setViewControllers({ third, root, second }, false);
    // C goes in at the bottom while B stays on top. C learns about its parent, but its view is
    // neither loaded nor shown, and A and B hear nothing.
    EXPECT_EQ(take(), (Log { "C.willMoveTo(parent)", "C.didMoveTo(parent)" }));
    // Pushing what is on the stack already does nothing.
    navigation->pushViewController(root, false);
    // The stack is still C A B. A second A would have made it four.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
}

TEST_F(NavigationControllerTest, AnimatedPushFinishesAfterItsTransition)
{
    auto second = make("B");
    bool done = false;
    navigation->pushViewController(second, true, [&] { done = true; });
    // The stack changes as soon as the push is made. The views and the "did" calls follow when the
    // transition ends.
    EXPECT_EQ(navigation->topViewController(), second);
    EXPECT_TRUE(navigation->isTransitioning());
    // The first half of the sequence: everything that announces the change. It stops before the
    // "did" entries, which must wait for the end.
    EXPECT_EQ(take(),
        (Log { "B.willMoveTo(parent)", "A.willDisappear(animated)", "B.viewDidLoad",
            "B.willAppear(animated)" }));
    clock.advance(NavigationController::transitionDuration / 2);
    // Halfway the new page is still between the right edge and its place at 0. The exact position
    // is left open, so the test does not depend on the timing curve.
    double x = second->view()->frame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, width());
    EXPECT_LT(root->view()->frame().x(), 0); // the page below moves left a little
    EXPECT_GE(root->view()->frame().x(), -width() / 3);
    EXPECT_FALSE(done);
    EXPECT_TRUE(take().empty());

    // The extra 0.02 carries the clock past the end, so the check does not hang on the last
    // instant of the animation.
    clock.advance(NavigationController::transitionDuration / 2 + 0.02);
    EXPECT_TRUE(done);
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(take(), (Log { "A.didDisappear(animated)", "B.didAppear(animated)", "B.didMoveTo(parent)" }));
    EXPECT_EQ(second->view()->frame().x(), 0);
    // The covered page gets its resting position back although its view is out of the tree, ready
    // for the next pop.
    EXPECT_EQ(root->view()->frame().x(), 0);
    EXPECT_EQ(root->view()->superview(), nullptr);

    // A change asked for during a transition first completes the running one.
    done = false;
    navigation->popViewController(true, [&] { done = true; });
    navigation->pushViewController(make("C"), false);
    EXPECT_TRUE(done);
    // The pop is completed first, giving A, and then C is pushed, giving A C. The pop's completion
    // has run by then too, without any clock step.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(second->parentViewController(), nullptr);
    EXPECT_EQ(second->view()->superview(), nullptr);
}

TEST_F(NavigationControllerTest, DelegateSuppliesTheAnimator)
{
    auto delegate = std::make_shared<RecordingDelegate>(log);
    auto animator = std::make_shared<HeldAnimator>();
    delegate->animator = animator;
    navigation->setDelegate(delegate);
    auto second = make("B");
    second->setTitle("B");
    bool done = false;
    navigation->pushViewController(second, true, [&] { done = true; });
    EXPECT_EQ(delegate->lastOperation, NavigationOperation::Push);
    // Stops the test here if the animator was never called, because the next line dereferences the
    // context.
    ASSERT_TRUE(animator->context);
    // This reference lives as long as the animator holds the context, so it must not be used after
    // the reset further down.
    auto& context = *animator->context;
    EXPECT_EQ(context.fromViewController(), root);
    EXPECT_EQ(context.toViewController(), second);
    EXPECT_EQ(context.fromView(), root->view());
    EXPECT_EQ(context.toView()->superview(), context.containerView());
    // The outgoing page starts from the full bounds of the navigation view, and the incoming one
    // ends there.
    EXPECT_EQ(context.initialFrame(root.get()), navigation->view()->bounds());
    EXPECT_EQ(context.finalFrame(second.get()), navigation->view()->bounds());
    EXPECT_TRUE(context.isAnimated());
    EXPECT_FALSE(context.isInteractive());

    // The transition lasts as long as the animator takes, whatever the clock says.
    clock.advance(5);
    EXPECT_FALSE(done);
    // willShow comes after the pages' own "will" calls. Five seconds, ten times the animator's
    // stated 0.5, have added nothing more.
    EXPECT_EQ(take(),
        (Log { "B.willMoveTo(parent)", "A.willDisappear(animated)", "B.viewDidLoad", "B.willAppear(animated)",
            "willShow B" }));
    context.completeTransition(true);
    context.completeTransition(true); // a second call changes nothing
    EXPECT_TRUE(done);
    EXPECT_EQ(take(),
        (Log { "A.didDisappear(animated)", "B.didAppear(animated)", "B.didMoveTo(parent)", "didShow B" }));
    // One element, although completeTransition was called twice.
    EXPECT_EQ(animator->ended, (std::vector<bool> { true }));
    EXPECT_EQ(root->view()->superview(), nullptr);

    // Empties the field, so that the next assertion proves the pop handed over a context of its
    // own.
    animator->context.reset();
    navigation->popViewController(true);
    EXPECT_EQ(delegate->lastOperation, NavigationOperation::Pop);
    ASSERT_TRUE(animator->context);
    animator->context->completeTransition(true);
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(root->view()->superview().get(), navigation->view()->subviews().front().get());
}

TEST_F(NavigationControllerTest, InteractivePopFinishesOrCancels)
{
    struct Case {
        const char* name;
        bool finish;
    };
    // Both cases run on the same navigation controller, so each has to leave the stack with A
    // alone for the next push.
    for (const Case& c : { Case { "finish", true }, Case { "cancel", false } }) {
        SCOPED_TRACE(c.name);
        auto second = make("B");
        navigation->pushViewController(second, false);
        take();
        ASSERT_TRUE(navigation->beginInteractivePop());
        EXPECT_TRUE(navigation->isInteractivelyPopping());
        // The announcements are sent when the pop begins, before any progress is given. They say
        // "animated" although a finger sets the pace.
        EXPECT_EQ(
            take(), (Log { "B.willMoveTo(null)", "B.willDisappear(animated)", "A.willAppear(animated)" }));
        navigation->updateInteractivePop(0.4);
        clock.advance(1); // the finger holds still: nothing moves by itself
        // B has moved 40 % of the way out. A starts a third of the width to the left and has 60 %
        // of that still to go. For a width of 300 this puts B at 120 and A at -60.
        EXPECT_DOUBLE_EQ(second->view()->frame().x(), 0.4 * width());
        EXPECT_NEAR(root->view()->frame().x(), -width() / 3 * 0.6, 1e-9);
        EXPECT_EQ(root->view()->superview(), second->view()->superview());
        // A lower index is drawn further back: the page that comes back must lie beneath the one
        // that slides away.
        EXPECT_LT(root->view()->superview()->subviewIndex(root->view().get()),
            root->view()->superview()->subviewIndex(second->view().get()));

        if (c.finish)
            navigation->finishInteractivePop();
        else
            navigation->cancelInteractivePop();
        EXPECT_FALSE(navigation->isInteractivelyPopping());
        EXPECT_TRUE(navigation->isTransitioning()); // the rest plays out
        // Longer than a whole transition, so it covers whatever part is left after 40 %, in either
        // direction.
        clock.advance(NavigationController::transitionDuration + 0.05);
        EXPECT_FALSE(navigation->isTransitioning());
        if (c.finish) {
            EXPECT_EQ(
                take(), (Log { "B.didDisappear(animated)", "A.didAppear(animated)", "B.didMoveTo(null)" }));
            EXPECT_EQ(navigation->topViewController(), root);
            EXPECT_EQ(second->view()->superview(), nullptr);
        } else {
            // Cancelling turns the appearance calls round: B is told it will appear again and A
            // that it will disappear, before either gets its "did" call. The last entry names the
            // parent again and so takes back the earlier willMoveTo(null).
            EXPECT_EQ(take(),
                (Log { "B.willAppear(animated)", "A.willDisappear(animated)", "A.didDisappear(animated)",
                    "B.didAppear(animated)", "B.didMoveTo(parent)" }));
            EXPECT_EQ(navigation->topViewController(), second);
            EXPECT_EQ(second->view()->frame().x(), 0);
            EXPECT_EQ(root->view()->superview(), nullptr);
            // The bar must go back to B's title along with the page.
            EXPECT_EQ(navigation->navigationBar()->displayedTitle(), second->navigationItem()->title());
            // Returns the stack to A alone; after a cancel B is still on it.
            navigation->popViewController(false);
            take();
        }
    }
    // Nothing to pop: no interactive pop.
    EXPECT_FALSE(navigation->beginInteractivePop());
}

TEST_F(NavigationControllerTest, EdgePanDrivesTheInteractivePop)
{
    auto second = make("B");
    navigation->pushViewController(second, false);
    take();
    auto recognizer = navigation->interactivePopGestureRecognizer();
    // The recogniser reacts to the left edge alone, so a drag must start there to begin a pop.
    EXPECT_EQ(recognizer->edges(), static_cast<unsigned>(RectEdgeLeft));
    EXPECT_EQ(recognizer->view(), navigation->view());

    TouchScript script(window);
    double y = window->bounds().height() / 2;
    // The touch goes down 5 points from the left edge and is still held at 70 % of the width, so
    // the pop can be inspected before the finger lifts.
    script.down({ 5, y }).moveTo({ width() * 0.7, y }, 0.3, 10);
    EXPECT_TRUE(navigation->isInteractivelyPopping());
    // B follows the finger, with half the width as a lower bound rather than an exact position.
    EXPECT_GT(second->view()->frame().x(), width() * 0.5);
    script.up();
    clock.advance(1);
    // Releasing this far across completes the pop, and the clock step lets the remaining movement
    // play out.
    EXPECT_EQ(navigation->topViewController(), root);

    // A short drag that comes back cancels.
    navigation->pushViewController(second, false);
    // The finger goes out to 100 and is moving back towards the edge, at 40, when it lifts, so the
    // page returns to its place.
    script.down({ 5, y }).moveTo({ 100, y }, 0.2, 5).moveTo({ 40, y }, 0.2, 5).up();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), second);
}

TEST_F(NavigationControllerTest, BarHidesAnimatedAndTheBackButtonPops)
{
    auto& bar = navigation->navigationBar();
    // Frames and safe areas are read next, so a pending layout has to be done first.
    navigation->view()->layoutIfNeeded();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->frame(), Rect(0, 20, width(), NavigationBar::defaultHeight));
    // The page lies under the bar, so its safe area covers both the top 20 points and the bar's
    // height.
    EXPECT_EQ(root->view()->safeAreaInsets().top, 20 + NavigationBar::defaultHeight);
    EXPECT_EQ(root->topLayoutGuide()->layoutFrame(), Rect(0, 0, width(), 20 + NavigationBar::defaultHeight));

    // The first argument hides the bar, the second animates it.
    navigation->setNavigationBarHidden(true, true);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    // The page's safe area shrinks to 20 at once, while the bar is still on its way out.
    // isHidden() on the bar turns true when the slide has ended, unlike isNavigationBarHidden(),
    // which tells the state asked for.
    EXPECT_EQ(root->view()->safeAreaInsets().top, 20);
    EXPECT_FALSE(bar->isHidden()); // still sliding away
    clock.advance(NavigationController::barHideShowDuration + 0.05);
    EXPECT_TRUE(bar->isHidden());
    navigation->setNavigationBarHidden(false, false);
    navigation->view()->layoutIfNeeded();
    EXPECT_FALSE(bar->isHidden());
    // The bar comes back below the top 20 points, not at the place it had slid to.
    EXPECT_EQ(bar->frame().y(), 20);

    auto second = make("B");
    bool triggered = false;
    // The handler captures a local by reference, so the item must not be triggered after this test
    // returns.
    second->navigationItem()->setRightBarButtonItem(
        BarButtonItem::create("Edit", [&](BarButtonItem&) { triggered = true; }));
    navigation->pushViewController(second, false);
    // The item belongs to the page. The bar shows a view for it once that page is on top.
    ASSERT_EQ(bar->rightItemViews().size(), 1u);
    EXPECT_TRUE(second->navigationItem()->rightBarButtonItem()->trigger());
    EXPECT_TRUE(triggered);

    // The back button pops animated; a replaced hook may veto it.
    bar->tapBackButton();
    clock.advance(NavigationController::transitionDuration + 0.05);
    EXPECT_EQ(navigation->topViewController(), root);

    navigation->pushViewController(second, false);
    // The hook belongs to the class, not to this controller, so the replacement is tied to a scope
    // object that lives to the end of the test.
    xqtest::HookScope veto(NavigationController::shouldPopItemOnBackButton(),
        [](NavigationController&, NavigationBar&, NavigationItem&) { return false; });
    bar->tapBackButton();
    clock.advance(1);
    EXPECT_EQ(navigation->topViewController(), second);
    // A refused pop must leave the bar's own stack alone as well: the items of A and B are both
    // still there.
    EXPECT_EQ(bar->items().size(), 2u);
}

// The running transition tells whether it is animated or interactive and how long its animator
// says it lasts; there is none before it starts, after it ends, or for a change without animation.
TEST_F(NavigationControllerTest, TransitionCoordinatorTellsTheRunningTransition)
{
    // Reports 0.8 where HeldAnimator reports 0.5, so the check below shows that the number comes
    // from this override.
    class LongAnimator : public HeldAnimator {
    public:
        double transitionDuration(const TransitionContext&) const override { return 0.8; }
    };
    EXPECT_FALSE(navigation->transitionCoordinator());
    auto second = make("B");
    navigation->pushViewController(second, false);
    EXPECT_FALSE(navigation->transitionCoordinator()) << "a change without animation is over at once";
    navigation->popViewController(true);
    auto builtIn = navigation->transitionCoordinator();
    // The fields are read through this result next, so a missing coordinator has to end the test
    // here.
    ASSERT_TRUE(builtIn);
    EXPECT_TRUE(builtIn->animated);
    EXPECT_FALSE(builtIn->interactive);
    EXPECT_DOUBLE_EQ(builtIn->transitionDuration, NavigationController::transitionDuration);
    // The roles follow the direction of the change: in a pop the page that leaves is "from" and
    // the root is "to".
    EXPECT_EQ(builtIn->fromViewController, second);
    EXPECT_EQ(builtIn->toViewController, root);
    clock.advance(NavigationController::transitionDuration + 0.05);
    EXPECT_FALSE(navigation->transitionCoordinator());

    auto delegate = std::make_shared<RecordingDelegate>(log);
    auto animator = std::make_shared<LongAnimator>();
    delegate->animator = animator;
    navigation->setDelegate(delegate);
    navigation->pushViewController(second, true);
    auto supplied = navigation->transitionCoordinator();
    ASSERT_TRUE(supplied);
    EXPECT_DOUBLE_EQ(supplied->transitionDuration, 0.8);
    ASSERT_TRUE(animator->context);
    animator->context->completeTransition(true);
    // Completing the context removes the coordinator immediately. The clock has not moved, and the
    // 0.8 is a stated length, not a timer.
    EXPECT_FALSE(navigation->transitionCoordinator());

    // The held animator would wait for the test to complete it. Without a delegate the
    // controller's own transition runs and can be driven by progress.
    navigation->setDelegate(nullptr);
    ASSERT_TRUE(navigation->beginInteractivePop());
    navigation->updateInteractivePop(0.25);
    auto interactive = navigation->transitionCoordinator();
    ASSERT_TRUE(interactive);
    EXPECT_TRUE(interactive->interactive);
    // The fraction passed to updateInteractivePop is reported unchanged.
    EXPECT_DOUBLE_EQ(interactive->percentComplete, 0.25);
    navigation->cancelInteractivePop();
    // After a cancel the way back still plays out, so the coordinator is checked once that time
    // has passed.
    clock.advance(NavigationController::transitionDuration + 0.05);
    EXPECT_FALSE(navigation->transitionCoordinator());
}

} // namespace
