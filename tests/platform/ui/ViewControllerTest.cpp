/*
 * Follows view controllers through loading, appearing, containment, presentation and dismissal,
 * and checks how they steer the status bar, rotation and memory warnings. Controllers from make()
 * write their life cycle calls to one log, prefixed with their name, and take() returns that log
 * and empties it, so an expectation sees just what happened since the previous take. A bare take()
 * throws away setup noise. Transitions without animation finish inside the call, while animated
 * ones wait until the manual clock is advanced past their duration. The exact order of the entries
 * is the contract being tested.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"
#include "tests/support/HookScope.h"

using namespace ui;
using xqtest::Log;

namespace {

class ViewControllerTest : public xqtest::ControllerTest { };

// loadView that asks for the view before it has made one.
class EagerLoader : public ViewController {
public:
    // Calling view() from here must not start another load, or the two would call each other
    // without end. The inner call still has to give back a view, and setView then replaces it.
    void loadView() override
    {
        sawView = view() != nullptr;
        setView(View::create({ 0, 0, 10, 10 }));
    }
    bool sawView = false;
};

TEST_F(ViewControllerTest, LoadsItsViewLazilyOnce)
{
    auto controller = make("A");
    EXPECT_FALSE(controller->isViewLoaded());
    // Neither question may load the view. The first call of view() below does that.
    EXPECT_EQ(controller->viewIfLoaded(), nullptr);
    auto& view = controller->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), Screen::main().bounds());
    // The view knows its controller in two ways: as its owner and as the next responder, which is
    // where events the view doesn't handle go on to.
    EXPECT_EQ(view->owningController().get(), controller.get());
    EXPECT_EQ(view->nextResponder().get(), controller.get());
    // A second request gives back the same view without loading again, which is why the log has a
    // single viewDidLoad.
    controller->view();
    EXPECT_EQ(take(), (Log { "A.viewDidLoad" }));

    auto eager = std::make_shared<EagerLoader>();
    // The frame is the one set at the end of loadView, not that of the view handed out during
    // loading.
    EXPECT_EQ(eager->view()->frame(), Rect(0, 0, 10, 10));
    EXPECT_TRUE(eager->sawView);
}

TEST_F(ViewControllerTest, TitleFeedsTheItems)
{
    auto controller = make("A");
    controller->setTitle("Inbox");
    // The item is first asked for after the title was set, so it must pick up a title that is
    // older than itself.
    EXPECT_EQ(controller->navigationItem()->title(), "Inbox");
    EXPECT_EQ(controller->title(), "Inbox");
}

TEST_F(ViewControllerTest, RootControllerFollowsItsWindow)
{
    auto hidden = Window::create();
    auto root = make("R");
    hidden->setRootViewController(root);
    EXPECT_EQ(root->view()->superview().get(), hidden.get());
    // A hidden window loads the root's view and takes it in, but sends no appearance calls until
    // it is shown.
    EXPECT_EQ(take(), (Log { "R.viewDidLoad" }));

    hidden->makeKeyAndVisible();
    EXPECT_EQ(take(), (Log { "R.willAppear", "R.didAppear" }));
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    hidden->setHidden(true);
    // Hiding the window makes the root disappear although it remains the root controller.
    EXPECT_EQ(take(), (Log { "R.willDisappear", "R.didDisappear" }));

    hidden->setHidden(false);
    take();
    auto other = make("S");
    hidden->setRootViewController(other);
    // The old root has disappeared completely before the view of the new one is even loaded.
    EXPECT_EQ(take(),
        (Log { "R.willDisappear", "R.didDisappear", "S.viewDidLoad", "S.willAppear", "S.didAppear" }));
    EXPECT_EQ(root->view()->superview(), nullptr);
    // This window belongs to the test and not to the fixture, so it is emptied and hidden before
    // the test ends.
    hidden->setRootViewController(nullptr);
    hidden->setHidden(true);
}

TEST_F(ViewControllerTest, ChildrenShareTheParentsLifeCycle)
{
    auto parent = make("P");
    auto early = make("E");
    // Adding a child sends willMoveTo by itself, but didMoveTo is up to the caller, who sends it
    // once the child's view is in place.
    parent->addChildViewController(early);
    parent->view()->addSubview(early->view());
    early->didMoveToParentViewController(parent.get());
    window->setRootViewController(parent);
    // Until the window takes the parent, the child hears only of loading and moving. Then the
    // parent goes before the child in both halves: the two will calls first, then the two did
    // calls.
    EXPECT_EQ(take(),
        (Log { "E.willMoveTo(parent)", "P.viewDidLoad", "E.viewDidLoad", "E.didMoveTo(parent)",
            "P.willAppear", "E.willAppear", "P.didAppear", "E.didAppear" }));

    // A child added to a shown parent appears when its view goes into the window.
    auto late = make("L");
    parent->addChildViewController(late);
    parent->view()->addSubview(late->view());
    late->didMoveToParentViewController(parent.get());
    // The parent is already on screen, so both appearance calls come while the view is being
    // added, ahead of didMoveTo.
    EXPECT_EQ(take(),
        (Log {
            "L.willMoveTo(parent)", "L.viewDidLoad", "L.willAppear", "L.didAppear", "L.didMoveTo(parent)" }));
    EXPECT_EQ(late->parentViewController(), parent);

    // Removal mirrors adding: the caller announces willMoveTo(null), and
    // removeFromParentViewController sends didMoveTo(null) by itself.
    late->willMoveToParentViewController(nullptr);
    late->view()->removeFromSuperview();
    late->removeFromParentViewController();
    EXPECT_EQ(
        take(), (Log { "L.willMoveTo(null)", "L.willDisappear", "L.didDisappear", "L.didMoveTo(null)" }));
    EXPECT_EQ(parent->childViewControllers().size(), 1u);

    // No cycles: a parent never becomes its own child's child.
    early->addChildViewController(parent);
    // The request is dropped as a whole: E gets no child and P no parent. As E is already P's
    // child, accepting it would close a loop, and a walk up the parents would not end.
    EXPECT_TRUE(early->childViewControllers().empty());
    EXPECT_EQ(parent->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, PresentAndDismissInThePlatformsOrder)
{
    struct Case {
        const char* name;
        bool animated;
    };
    // The same steps run twice. In the plain round they are finished when the call returns, and in
    // the animated one the clock splits them into a start and an end.
    for (const Case& c : { Case { "plain", false }, Case { "animated", true } }) {
        SCOPED_TRACE(c.name);
        // The mark that the log puts behind an appearance call made with animation.
        std::string a = c.animated ? "(animated)" : "";
        auto root = make("A");
        window->setRootViewController(root);
        take();
        auto modal = make("B");
        int presented = 0;
        root->presentViewController(modal, c.animated, [&] { ++presented; });
        if (c.animated) {
            // No time has passed yet, so there are only the two will calls. The did calls and the
            // completion wait for the end of the animation.
            EXPECT_EQ(take(), (Log { "B.viewDidLoad", "A.willDisappear" + a, "B.willAppear" + a }));
            EXPECT_TRUE(modal->isBeingPresented());
            // Half the duration should bring the top edge to about half the window's height. The
            // tolerance of a fifth leaves room for an eased motion: in a window 800 high, 400 give
            // or take 160.
            clock.advance(ViewController::defaultPresentationDuration / 2);
            // Halfway up from the bottom edge.
            EXPECT_NEAR(
                modal->view()->frame().y(), window->bounds().height() / 2, window->bounds().height() * 0.2);
            EXPECT_EQ(presented, 0);
            // Another full duration makes one and a half in all, which is well past the end.
            clock.advance(ViewController::defaultPresentationDuration);
            EXPECT_EQ(take(), (Log { "B.didAppear" + a, "A.didDisappear" + a }));
        } else {
            EXPECT_EQ(take(),
                (Log {
                    "B.viewDidLoad", "A.willDisappear", "B.willAppear", "B.didAppear", "A.didDisappear" }));
        }
        // A counter and not a flag, so a completion that runs twice is noticed as well.
        EXPECT_EQ(presented, 1);
        EXPECT_FALSE(modal->isBeingPresented());
        EXPECT_EQ(root->presentedViewController(), modal);
        EXPECT_EQ(modal->presentingViewController(), root);
        EXPECT_EQ(modal->view()->frame(), window->bounds());
        EXPECT_EQ(modal->view()->superview(), window);
        EXPECT_EQ(root->view()->superview(), nullptr); // full screen: the presenter's view leaves

        int dismissed = 0;
        // The modal presents nothing itself, so the request is about the modal.
        modal->dismissViewController(c.animated, [&] { ++dismissed; });
        // The presenter's view has to be back before the animation starts, since it comes into
        // sight while the modal moves away.
        EXPECT_EQ(root->view()->superview(), window);
        if (c.animated) {
            EXPECT_EQ(take(), (Log { "B.willDisappear" + a, "A.willAppear" + a }));
            EXPECT_EQ(dismissed, 0);
            clock.advance(ViewController::defaultPresentationDuration + 0.05);
            // The controller that comes into view reports first and the one that leaves reports
            // last, as when presenting.
            EXPECT_EQ(take(), (Log { "A.didAppear" + a, "B.didDisappear" + a }));
        } else {
            EXPECT_EQ(take(), (Log { "B.willDisappear", "A.willAppear", "A.didAppear", "B.didDisappear" }));
        }
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(modal->presentingViewController(), nullptr);
        EXPECT_EQ(modal->view()->superview(), nullptr);
        // Takes the old root out and then empties the log, so the next round starts from a bare
        // window.
        window->setRootViewController(nullptr);
        take();
    }
}

TEST_F(ViewControllerTest, OverFullScreenKeepsThePresenterShown)
{
    auto root = make("A");
    window->setRootViewController(root);
    auto overlay = make("O");
    overlay->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    take();
    root->presentViewController(overlay, false);
    // The log has no entry for A: this style leaves the presenter visible behind the overlay, so A
    // neither disappears now nor appears again on dismissal.
    EXPECT_EQ(take(), (Log { "O.viewDidLoad", "O.willAppear", "O.didAppear" }));
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);
    overlay->dismissViewController(false);
    EXPECT_EQ(take(), (Log { "O.willDisappear", "O.didDisappear" }));
}

TEST_F(ViewControllerTest, PresentedChainAndDismissingFromTheMiddle)
{
    auto root = make("A");
    auto child = make("K");
    root->addChildViewController(child);
    window->setRootViewController(root);
    auto middle = make("B");
    auto top = make("C");
    // Presenting from a child presents from the root of its parent chain.
    child->presentViewController(middle, false);
    middle->presentViewController(top, false);
    take();
    // The request was made on K, yet A is recorded as the presenter. K still answers with B when
    // asked what it presents, because that question also goes up the parent chain.
    EXPECT_EQ(middle->presentingViewController(), root);
    EXPECT_EQ(child->presentedViewController(), middle);
    EXPECT_EQ(top->presentingViewController(), middle);
    // Follows the presented controllers to the end of the chain: A, B, C. One that presents
    // nothing is its own top.
    EXPECT_EQ(root->topPresentedViewController(), top);
    EXPECT_EQ(top->topPresentedViewController(), top);

    // One presentation at a time: refused, and the completion never runs.
    bool ran = false;
    root->presentViewController(make("X"), false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(root->presentedViewController(), middle);

    // Sent to a controller that presents, dismiss takes what it presents.
    middle->dismissViewController(false);
    // B presents C, so C goes and B, which it had covered, appears again. B itself stays presented
    // by A.
    EXPECT_EQ(take(), (Log { "C.willDisappear", "B.willAppear", "B.didAppear", "C.didDisappear" }));
    EXPECT_EQ(middle->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), middle);

    // Dismissing the middle of a chain takes everything above it; only the top animates and the
    // controller in between, already covered, hears nothing.
    middle->presentViewController(top, false);
    take();
    bool done = false;
    root->dismissViewController(true, [&] { done = true; });
    // B's view is gone before any time passes, while C's stays in the window because it is the one
    // that animates.
    EXPECT_EQ(middle->view()->superview(), nullptr);
    EXPECT_EQ(top->view()->superview(), window);
    EXPECT_EQ(root->view()->superview(), window);
    // A's view goes directly below C's, so that A is what shows as C moves away.
    EXPECT_EQ(window->subviewIndex(root->view().get()) + 1, window->subviewIndex(top->view().get()));
    EXPECT_EQ(take(), (Log { "C.willDisappear(animated)", "A.willAppear(animated)" }));
    clock.advance(1);
    EXPECT_TRUE(done);
    EXPECT_EQ(take(), (Log { "A.didAppear(animated)", "C.didDisappear(animated)" }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(middle->presentingViewController(), nullptr);
    EXPECT_EQ(top->presentingViewController(), nullptr);
    // Only A's view is left, so neither of the dismissed controllers has left one behind.
    EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ViewControllerTest, RequestsDuringATransitionRunWhenItEnds)
{
    auto root = make("A");
    window->setRootViewController(root);
    auto first = make("B");
    auto second = make("C");
    std::vector<std::string> completions;
    root->presentViewController(first, true, [&] { completions.push_back("B"); });
    // Asked on the presenter while it is busy: carried out once the first presentation is over,
    // on top of it.
    first->presentViewController(second, true, [&] { completions.push_back("C"); });
    // Waits behind the presentation of C. Being without animation doesn't let it overtake requests
    // made earlier.
    first->dismissViewController(false, [&] { completions.push_back("dismissed"); });
    EXPECT_TRUE(completions.empty());
    clock.advance(ViewController::defaultPresentationDuration + 0.05);
    // The first presentation is over and the second has begun at once: C is already registered as
    // presented, but its completion waits for its own animation.
    EXPECT_EQ(completions, (std::vector<std::string> { "B" }));
    EXPECT_EQ(first->presentedViewController(), second);
    clock.advance(ViewController::defaultPresentationDuration + 0.05);
    // When C has arrived the waiting dismissal runs within the same advance. By then B presents C,
    // so it is C that goes, and B remains on top of A.
    EXPECT_EQ(completions, (std::vector<std::string> { "B", "C", "dismissed" }));
    EXPECT_EQ(first->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), first);
}

TEST_F(ViewControllerTest, PresentingNeedsAWindow)
{
    auto loose = make("L");
    bool ran = false;
    // The controller's view is in no window, so there is nowhere to present: the request is
    // refused and its completion is dropped.
    loose->presentViewController(make("M"), false, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
    loose->dismissViewController(false, [&] { ran = true; });
    EXPECT_TRUE(ran); // nothing to dismiss: the completion runs at once
}

TEST_F(ViewControllerTest, StatusBarFollowsTheDecidingController)
{
    auto& application = Application::shared();
    auto root = make("A");
    window->setRootViewController(root);
    EXPECT_FALSE(application.isStatusBarHidden());

    root->hidesStatusBar = true;
    root->statusBarStyle = StatusBarStyle::LightContent;
    EXPECT_FALSE(application.isStatusBarHidden()); // nothing until asked
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent);

    // The last field says whether the modal, and not the root below it, is expected to determine
    // the bar.
    struct Case {
        const char* name;
        ModalPresentationStyle style;
        bool captures;
        bool decides;
    };
    const Case cases[] = {
        { "full screen", ModalPresentationStyle::FullScreen, false, true },
        { "over full screen", ModalPresentationStyle::OverFullScreen, false, false },
        { "over full screen, capturing", ModalPresentationStyle::OverFullScreen, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto modal = make("M");
        modal->setModalPresentationStyle(c.style);
        modal->setModalPresentationCapturesStatusBarAppearance(c.captures);
        // The modal differs from the root in both answers, a visible bar with dark content against
        // a hidden one with light content, so the checks show which of the two was asked.
        modal->statusBarStyle = StatusBarStyle::DarkContent;
        root->presentViewController(modal, false);
        // Negated because the modal wants the bar visible: where it decides, hidden must be false.
        EXPECT_EQ(application.isStatusBarHidden(), !c.decides);
        EXPECT_EQ(application.statusBarStyle(),
            c.decides ? StatusBarStyle::DarkContent : StatusBarStyle::LightContent);
        root->dismissViewController(false);
        // After dismissal the root's wishes are in force again without another request for an
        // update.
        EXPECT_TRUE(application.isStatusBarHidden());
        EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent);
    }

    // A navigation controller decides itself unless the engine's hook hands the question on.
    auto inner = make("I");
    inner->hidesStatusBar = false;
    auto navigation = NavigationController::create(inner);
    window->setRootViewController(navigation);
    // Making the navigation controller the root asks it anew, and the bar that the former root had
    // hidden comes back.
    EXPECT_FALSE(application.isStatusBarHidden());
    inner->hidesStatusBar = true;
    {
        // The hook is in force until the end of this block. It names the visible controller as the
        // one to ask, so inner's wish to hide the bar now counts.
        xqtest::HookScope handOn(NavigationController::childForScreenPreferences(),
            [](const NavigationController& nav) { return nav.visibleViewController(); });
        inner->setNeedsStatusBarAppearanceUpdate();
        EXPECT_TRUE(application.isStatusBarHidden());
    }

    // Without controller-based appearance the controllers leave the bar alone.
    ViewController::setViewControllerBasedStatusBarAppearance(false);
    // The bar is shown through the application while inner still wants it hidden. If it stays
    // visible after the request, the controller wasn't consulted.
    application.setStatusBarHidden(false);
    inner->setNeedsStatusBarAppearanceUpdate();
    EXPECT_FALSE(application.isStatusBarHidden());
}

TEST_F(ViewControllerTest, RotatesToTheDeviceWhenTheTopControllerAllows)
{
    auto& application = Application::shared();
    auto root = make("A");
    window->setRootViewController(root);
    std::optional<InterfaceOrientation> device = InterfaceOrientation::LandscapeLeft;
    // The hook reads the variable by reference, so assigning to it later turns the simulated
    // device. It is declared after the variable and therefore undone before the variable goes
    // away.
    xqtest::HookScope provider(ViewController::deviceOrientationProvider(), [&] { return device; });

    root->orientations = InterfaceOrientationMaskPortrait;
    ViewController::attemptRotationToDeviceOrientation();
    // The device reports landscape, but the root allows portrait alone, so nothing turns.
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::Portrait);

    root->orientations = InterfaceOrientationMaskAllButUpsideDown;
    ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // Turning must also resize the root's view to the window's new bounds.
    EXPECT_EQ(root->view()->bounds().size, window->bounds().size);

    // The application's own list has the last word.
    device = InterfaceOrientation::PortraitUpsideDown;
    root->orientations = InterfaceOrientationMaskAll;
    ViewController::attemptRotationToDeviceOrientation();
    // The controller would allow upside down, but the application doesn't list it. The interface
    // then keeps its current orientation and doesn't fall back to portrait.
    EXPECT_EQ(application.statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    // Turns the shared application back to portrait, the orientation this test found it in.
    application.setStatusBarOrientation(InterfaceOrientation::Portrait);
}

TEST_F(ViewControllerTest, MemoryWarningsReachChildrenAndPresented)
{
    auto root = make("A");
    // The test never asks for K's view, yet K must get the warning, so the warning has to travel
    // along the controllers and not along the views on screen.
    root->addChildViewController(make("K"));
    window->setRootViewController(root);
    root->presentViewController(make("B"), false);
    take();
    Application::shared().simulateMemoryWarning();
    // A controller comes first, then its children, then what it presents. A gets its warning even
    // though B covers it.
    EXPECT_EQ(take(), (Log { "A.memoryWarning", "K.memoryWarning", "B.memoryWarning" }));
}

} // namespace
