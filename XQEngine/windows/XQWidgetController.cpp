/*
 * Runs a widget's navigation stack: pushes, transition animations, rotation answers and the
 * full-screen slide back. Loading the view replaces the platform's edge swipe by a pan, whose
 * start gestureRecognizerShouldBegin decides from the stack, the finger's movement, the views
 * under it and the top controller's settings. A push switches that pan off and
 * didShowViewController switches it on again. Keyboard notifications, observed between appearing
 * and disappearing, feed the flag that makes a slide close the keyboard instead of going back.
 */
#include "XQEngine/windows/XQWidgetController.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/windows/XQPushAnimationController.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/View.h"

#include <cmath>

std::shared_ptr<XQWidgetController> XQWidgetController::create()
{
    return std::make_shared<XQWidgetController>();
}

XQWidgetController::XQWidgetController() = default;

XQWidgetController::~XQWidgetController()
{
    // The keyboard callbacks capture a raw `this`, so they must be gone before the object is, even
    // if the controller is destroyed without having disappeared.
    base::NotificationCenter::defaultCenter().removeObservers(this);
}

// Fields ---------------------------------------------------------------------------------------------

std::shared_ptr<XQOrientationController> XQWidgetController::orientationController()
{
    // Setting null rules is allowed: the next question simply creates default ones here.
    if (!m_orientationController)
        m_orientationController = XQOrientationController::init();
    return m_orientationController;
}

void XQWidgetController::setOrientationController(const std::shared_ptr<XQOrientationController>& controller)
{
    m_orientationController = controller;
}

void XQWidgetController::setOverrideInterfaceStyle(std::optional<ui::InterfaceStyle> style)
{
    // A style set before the view loads is only remembered; viewDidLoad applies it.
    m_interfaceStyle = style;
    if (isViewLoaded())
        view()->setOverrideInterfaceStyle(style);
}

// Behaviour ------------------------------------------------------------------------------------------

std::string XQWidgetController::getCurrentPage() const
{
    auto window = std::dynamic_pointer_cast<XQWebViewController>(topViewController());
    return window ? window->getCurrentPage() : std::string();
}

void XQWidgetController::pushViewController(
    const std::shared_ptr<ui::ViewController>& controller, bool animated, Completion completion)
{
    // Copied before the push, because the comparison below needs the old stack to recognise a push
    // that changed nothing.
    ControllerList before = viewControllers();
    if (m_slidBack)
        m_slidBack->setEnabled(false);
    ui::NavigationController::pushViewController(controller, animated, std::move(completion));
    // A push the stack refused shows nothing, so no "shown" would turn the gesture on again.
    if (m_slidBack && viewControllers() == before)
        m_slidBack->setEnabled(true);
}

bool XQWidgetController::shouldAutorotate() const
{
    auto top = topViewController();
    if (top && XQViewControllerExtension::supportRotate(*top))
        return top->shouldAutorotate();
    // The cast is needed because orientationController() may create the rules on first use and is
    // therefore not const.
    return const_cast<XQWidgetController*>(this)->orientationController()->shouldAutorotate();
}

unsigned XQWidgetController::supportedInterfaceOrientations() const
{
    // Chosen by the same test as in shouldAutorotate, so both answers come from the same source.
    auto top = topViewController();
    if (top && XQViewControllerExtension::supportRotate(*top))
        return top->supportedInterfaceOrientations();
    return const_cast<XQWidgetController*>(this)->orientationController()->supportedInterfaceOrientations();
}

void XQWidgetController::didShowViewController(ui::NavigationController&, ui::ViewController&, bool)
{
    if (m_slidBack)
        m_slidBack->setEnabled(true);
}

std::shared_ptr<ui::TransitionAnimator> XQWidgetController::animationControllerForOperation(
    ui::NavigationController&, ui::NavigationOperation operation, ui::ViewController& from,
    ui::ViewController& to)
{
    std::optional<XQAnimation> animation;
    if (operation == ui::NavigationOperation::Push) {
        if (auto window = dynamic_cast<XQWebViewController*>(&to))
            animation = window->openAnimation();
    } else if (operation == ui::NavigationOperation::Pop) {
        // The animation is read from the leaving window once the pop is under way, so whoever pops
        // must set the close animation beforehand, as XQWindowOpening::closeWindow does.
        if (auto window = dynamic_cast<XQWebViewController*>(&from))
            animation = window->closeAnimation();
    }
    if (!animation)
        return nullptr;
    return XQPushAnimationController::pushAnimationWithAnimation(*animation);
}

// Slide back -----------------------------------------------------------------------------------------

void XQWidgetController::viewDidLoad()
{
    ui::NavigationController::viewDidLoad();
    if (m_interfaceStyle)
        view()->setOverrideInterfaceStyle(m_interfaceStyle);
    setUpSlidBackGesture();
}

void XQWidgetController::setUpSlidBackGesture()
{
    // Without the platform's edge recognizer there is no interactive pop to drive, so no pan is
    // made and m_slidBack stays null; its users check for that.
    auto edgePan = interactivePopGestureRecognizer();
    if (!edgePan)
        return;
    setDelegate(sharedAs<XQWidgetController>());
    // A repeated call must not add a second pan to the view.
    if (m_slidBack)
        return;
    // The full-screen pan drives the navigation controller's own interactive pop.
    std::weak_ptr<XQWidgetController> weakSelf = sharedAs<XQWidgetController>();
    // The controller holds the pan and the pan holds this callback, so a strong capture would keep
    // both alive for good.
    m_slidBack = ui::PanGestureRecognizer::create([weakSelf](ui::PanGestureRecognizer& pan) {
        if (auto self = weakSelf.lock())
            self->handleInteractivePopGesture(pan);
    });
    m_slidBack->setDelegate(sharedAs<XQWidgetController>());
    view()->addGestureRecognizer(m_slidBack);
    // Both gestures would otherwise compete for the same interactive pop.
    edgePan->setEnabled(false);
}

// The checks run from plain state to those with effects. The last two may let the window handle
// the slide itself or close the keyboard, so they must stay behind the tests that can refuse
// without side effects.
bool XQWidgetController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer)
{
    auto pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan)
        return true;
    if (isTransitioning())
        return false;
    // The root window has nothing below it to slide back to.
    if (viewControllers().size() < 2)
        return false;

    const auto& ownView = view();
    ui::Point velocity = pan->velocityInView(ownView.get());
    // The pan must go right and at least as much sideways as up or down. A velocity of (300, 200)
    // passes, as does (300, 300); (200, -300) is a vertical scroll and is refused.
    if (!(velocity.x > 0 && velocity.x >= std::fabs(velocity.y)))
        return false;

    auto recognizerView = pan->view();
    std::shared_ptr<ui::View> hit;
    if (recognizerView)
        hit = recognizerView->hitTest(pan->locationInView(recognizerView.get()), nullptr);
    // Views marked below the nearest page container keep the gesture away.
    for (auto current = hit; current && !dynamic_cast<XQWebView*>(current.get());
         current = current->superview()) {
        if (XQViewLayout::disableSlidBackTransition(*current))
            return false;
    }

    auto top = topViewController();
    if (!top || XQViewControllerExtension::slidBackDisabled(*top))
        return false;
    if (XQViewControllerExtension::slidBackType(*top) == XQViewControllerExtension::SlidBackType::Edge) {
        // Where the finger came down, not where the pan's threshold was crossed.
        ui::Point start = pan->locationInView(ownView.get()) - pan->translationInView(ownView.get());
        // With the finger now at x = 55 after moving 20, the start was 35 and lies within the 40
        // of the edge zone. At x = 70 after the same movement the start was 50, and the slide is
        // refused.
        if (start.x > slidBackEdgeWidth)
            return false;
        auto window = std::dynamic_pointer_cast<XQWebViewController>(top);
        // A window that handles the slide back itself answers true, and the pan must then not pop
        // it as well.
        if (window && window->handleSlidBackEventIfNeed())
            return false;
    } else if (slidBackRefusedByTarget(hit)) {
        return false;
    }

    // The first slide only closes the keyboard. The hide notification clears the flag, so a
    // following slide can go back.
    if (m_keyboardVisible) {
        endEditing();
        return false;
    }
    return true;
}

// Full-screen mode: content under the finger that moves sideways itself keeps the pan.
bool XQWidgetController::slidBackRefusedByTarget(const std::shared_ptr<ui::View>& hit) const
{
    if (!hit)
        return false;
    std::shared_ptr<ui::View> target;
    // Looks for the nearest page container above the touched view, starting at its parent. If
    // there is none, the touched view itself is judged.
    for (auto current = hit->superview(); current; current = current->superview()) {
        if (dynamic_cast<XQWebView*>(current.get())) {
            target = current;
            break;
        }
    }
    if (!target)
        target = hit;
    if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(target)) {
        // A page scrolled sideways by 120 can still move back, so it keeps the pan; at offset 0 it
        // does so only if it always bounces horizontally. A scroll view is decided here alone,
        // without a look at its recognizers.
        return scroll->isScrollEnabled()
            && (scroll->contentOffset().x > 0 || scroll->alwaysBounceHorizontal());
    }
    for (const auto& recognizer : target->gestureRecognizers()) {
        if (dynamic_cast<ui::PanGestureRecognizer*>(recognizer.get()))
            return true;
        // Only a swipe whose direction is exactly right counts; one for left or vertical swipes
        // does not compete with going back.
        auto swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(recognizer.get());
        if (swipe && swipe->direction() == ui::SwipeDirectionRight)
            return true;
    }
    return false;
}

void XQWidgetController::endEditing()
{
    // Only an input inside this controller's view gives up focus; one belonging to another part of
    // the interface keeps it.
    auto responder = std::dynamic_pointer_cast<ui::View>(ui::Responder::currentFirstResponder());
    if (responder && isViewLoaded() && responder->isDescendantOf(view().get()))
        responder->resignFirstResponder();
}

// Keyboard -------------------------------------------------------------------------------------------

void XQWidgetController::viewWillAppear(bool animated)
{
    ui::NavigationController::viewWillAppear(animated);
    startKeyboardObservation();
}

void XQWidgetController::viewDidDisappear(bool animated)
{
    ui::NavigationController::viewDidDisappear(animated);
    stopKeyboardObservation();
}

void XQWidgetController::startKeyboardObservation()
{
    // The view can be about to appear again without having disappeared in between, and the flag
    // keeps the observers from being added twice.
    if (m_observingKeyboard)
        return;
    m_observingKeyboard = true;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::KeyboardWillShowNotification,
        [this](const base::Notification&) { m_keyboardVisible = true; });
    center.addObserver(this, ui::KeyboardWillHideNotification,
        [this](const base::Notification&) { m_keyboardVisible = false; });
}

void XQWidgetController::stopKeyboardObservation()
{
    if (!m_observingKeyboard)
        return;
    m_observingKeyboard = false;
    base::NotificationCenter::defaultCenter().removeObservers(this);
}
