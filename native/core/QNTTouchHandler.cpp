/*
 * Follows one touch sequence and turns it into page events, a highlight and a long press. The
 * delegate method first decides whether a touch is watched; touchesBegan opens the sequence,
 * touchesMoved updates the highlight and the waiting long press, and touchesEnded,
 * touchesCancelled or reset closes it. A click goes out only if the highlight is still on at the
 * end and no long press came first. Listeners run inside these callbacks and may detach the
 * handler, so each callback holds a Delivery that puts the removal off.
 */
#include "native/core/QNTTouchHandler.h"

#include "native/core/QNTComponent.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTViewExtension.h"
#include "native/core/css/QNTStyleCascade.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <cmath>

namespace {

std::shared_ptr<QNTPageView> pageOf(const QNTComponent& component)
{
    // Null once the component has no page context; callers check for it.
    auto context = component.pageContext();
    return context ? context->page() : nullptr;
}

base::Value pointRecord(const ui::Point& point)
{
    return base::Value { { "x", point.x }, { "y", point.y } };
}

} // namespace

std::shared_ptr<QNTTouchHandler> QNTTouchHandler::initWithComponent(
    const std::shared_ptr<QNTComponent>& component)
{
    auto handler = std::make_shared<QNTTouchHandler>(component);
    // Its own delegate (the delegate is held weakly: an alias of the handler itself).
    handler->setDelegate(std::shared_ptr<ui::GestureRecognizerDelegate>(
        handler, static_cast<ui::GestureRecognizerDelegate*>(handler.get())));
    return handler;
}

QNTTouchHandler::QNTTouchHandler(const std::shared_ptr<QNTComponent>& component)
    : m_component(component)
{
    // Watches only: the views under it get their touches as usual, undelayed.
    setCancelsTouchesInView(false);
    setDelaysTouchesEnded(false);
}

void QNTTouchHandler::attachToView(const std::shared_ptr<ui::View>& view)
{
    if (!view)
        return;
    // A handler attached to another view stays there: the call changes nothing, not even a waiting
    // detach.
    if (auto attached = this->view()) {
        if (attached == view)
            m_detachWaiting = false;
        return;
    }
    view->addGestureRecognizer(std::static_pointer_cast<ui::GestureRecognizer>(shared_from_this()));
}

void QNTTouchHandler::detachFromView(const std::shared_ptr<ui::View>& view)
{
    if (!view || this->view() != view)
        return;
    if (m_delivering > 0) {
        m_detachWaiting = true;
        return;
    }
    m_detachWaiting = false;
    // Has to come before the removal, because it finds the component to reset through view().
    leaveActiveState();
    cancelLongPress();
    view->removeGestureRecognizer(this);
}

QNTTouchHandler::Delivery::Delivery(QNTTouchHandler& handler)
    : m_handler(handler)
    , m_keepAlive(handler.weak_from_this().lock())
{
    // A count and not a flag, since a listener may set off another delivery inside this one; only
    // the outermost one carries out a waiting detach.
    ++m_handler.m_delivering;
}

QNTTouchHandler::Delivery::~Delivery()
{
    // The handler is still alive here even if the listener dropped it: m_keepAlive is released
    // only after this body has run.
    if (--m_handler.m_delivering > 0 || !m_handler.m_detachWaiting)
        return;
    m_handler.m_detachWaiting = false;
    if (auto attached = m_handler.view())
        m_handler.detachFromView(attached);
}

// Taking a touch ------------------------------------------------------------------------------------

bool QNTTouchHandler::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch)
{
    auto owner = component();
    auto own = view();
    if (!owner || !own)
        return false;
    if (owner->_state() == QNTStyleCascade::Disabled)
        return false;
    // A touch that stops a scrolling list produces no events.
    if (auto page = pageOf(*owner); page && page->scrollView() && page->scrollView()->isDecelerating())
        return false;
    // Only deceleration refuses a touch at this point; dragging is looked at when the click is
    // about to fire.
    if (scrollingAncestor(false))
        return false;
    auto touched = touch.view();
    if (!touched || touched == own)
        return true;
    bool inside = false;
    for (auto walk = touched->superview(); walk && !inside; walk = walk->superview())
        inside = walk == own;
    // A touched view that is not beneath this one is accepted at once, as the walk below would
    // never meet `own` on its way up.
    if (!inside)
        return true;
    // Inside the view: a control on the way, or a component that handles its own touches, keeps
    // the touch.
    for (auto walk = touched; walk && walk != own; walk = walk->superview()) {
        // The touched view itself is tested too, but not the handler's own view, where the walk
        // stops.
        if (dynamic_cast<ui::Control*>(walk.get()))
            return false;
        if (auto inner = qnt_component(walk.get()); inner && inner != owner && inner->_stopPropagation())
            return false;
    }
    return true;
}

bool QNTTouchHandler::scrollingAncestor(bool dragging) const
{
    auto own = view();
    // Starts at the superview, so the view's own scrolling does not count.
    for (auto walk = own ? own->superview() : nullptr; walk; walk = walk->superview()) {
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(walk.get())) {
            if (scroll->isDecelerating() || (dragging && scroll->isDragging()))
                return true;
        }
    }
    return false;
}

// The sequence ---------------------------------------------------------------------------------------

void QNTTouchHandler::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    if (touches.empty())
        return;
    Delivery delivery(*this);
    m_sequenceOpen = true;
    m_longPressFired = false;
    // The starting point against which touchesMoved measures how far the finger has strayed.
    m_prePoint = touches.front()->locationInView(view().get());
    m_lastTouches = touches;
    if (m_listenTouchStart)
        updateAndDispatchTouches(touches, "touchstart");
    if (m_listenLongPress) {
        // A further touchesBegan restarts the wait, so no earlier timer is left to fire for it.
        cancelLongPress();
        m_longPressPending = true;
        startTimer(longPressDelay, [this] { longPressFired(); });
    }
    enterActiveState();
}

void QNTTouchHandler::touchesMoved(const ui::TouchSet& touches, const ui::Event&)
{
    if (touches.empty())
        return;
    Delivery delivery(*this);
    m_lastTouches = touches;
    if (m_listenTouchMove)
        updateAndDispatchTouches(touches, "touchmove");
    auto own = view();
    ui::Point point = touches.front()->locationInView(own.get());
    // Failure is tested first, so a failed handler loses the highlight even with the finger still
    // inside the view. Otherwise sliding out turns it off and sliding back in turns it on again,
    // which also makes a click possible again.
    if (state() == State::Failed)
        leaveActiveState();
    else if (own && own->bounds().contains(point))
        enterActiveState();
    else
        leaveActiveState();
    // Each axis is measured on its own and exactly 10 is still allowed: from (100, 100), a move to
    // (108, 109) keeps the wait, while (111, 100) ends it.
    if (m_longPressPending
        && (std::fabs(point.x - m_prePoint.x) > m_allowableMovement
            || std::fabs(point.y - m_prePoint.y) > m_allowableMovement))
        cancelLongPress();
}

void QNTTouchHandler::touchesEnded(const ui::TouchSet& touches, const ui::Event&)
{
    Delivery delivery(*this);
    // Closed before any listener runs, so a later reset does not report this finished sequence as
    // cancelled.
    m_sequenceOpen = false;
    m_lastTouches = touches;
    if (m_listenTouchEnd)
        updateAndDispatchTouches(touches, "touchend");
    cancelLongPress();
    // Must run before leaveActiveState, which clears the m_shouldFire that fireClick reads.
    fireClick(touches);
    leaveActiveState();
}

void QNTTouchHandler::touchesCancelled(const ui::TouchSet& touches, const ui::Event&)
{
    Delivery delivery(*this);
    // Keeps reset from firing a second touchcancel for the same sequence.
    m_sequenceOpen = false;
    m_lastTouches = touches;
    if (m_listenTouchCancel)
        updateAndDispatchTouches(touches, "touchcancel");
    cancelLongPress();
    leaveActiveState();
}

void QNTTouchHandler::reset()
{
    // Touches taken away in the middle of a sequence (a scroll view began its pan) are a real
    // cancel; the ordinary end of a sequence, where the handler fails because it never
    // recognises, is not.
    Delivery delivery(*this);
    if (m_sequenceOpen) {
        m_sequenceOpen = false;
        // reset is given no touches, so the event carries those of the last callback.
        if (m_listenTouchCancel)
            updateAndDispatchTouches(m_lastTouches, "touchcancel");
        leaveActiveState();
    }
    cancelLongPress();
}

void QNTTouchHandler::fireClick(const ui::TouchSet& touches)
{
    bool fire = m_shouldFire && m_listenClick && !m_longPressFired;
    m_longPressFired = false;
    // Dragging counts here as well, so lifting the finger after dragging a surrounding list is no
    // click.
    if (!fire || scrollingAncestor(true))
        return;
    updateAndDispatchTouches(touches, "click");
}

void QNTTouchHandler::enterActiveState()
{
    // Moves call this again and again; the component's state is set only when the highlight really
    // changes.
    if (m_isHighlighted)
        return;
    m_shouldFire = true;
    m_isHighlighted = true;
    if (auto owner = qnt_component(view().get()))
        owner->_setState(QNTStyleCascade::Active);
}

void QNTTouchHandler::leaveActiveState()
{
    if (!m_isHighlighted)
        return;
    m_shouldFire = false;
    m_isHighlighted = false;
    if (auto owner = qnt_component(view().get()))
        owner->_setState(QNTStyleCascade::Normal);
}

void QNTTouchHandler::longPressFired()
{
    if (!m_longPressPending)
        return;
    m_longPressPending = false;
    // A touch that a scroll view took away (the handler failed) is no long press.
    if (state() == State::Failed)
        return;
    Delivery delivery(*this);
    // Uses the latest touches, so the event reports where the finger is now and not where it went
    // down.
    updateAndDispatchTouches(m_lastTouches, "longpress");
    if (auto owner = component())
        owner->_onLongPress();
    // Read by fireClick when the finger lifts: touchend still goes out, the click does not. The
    // next touchesBegan clears it if no click test has.
    m_longPressFired = true;
}

void QNTTouchHandler::cancelLongPress()
{
    if (!m_longPressPending)
        return;
    m_longPressPending = false;
    cancelTimers();
}

// Firing ---------------------------------------------------------------------------------------------

base::Value QNTTouchHandler::touchParameter(const ui::TouchSet& touches) const
{
    auto owner = component();
    auto page = owner ? pageOf(*owner) : nullptr;
    const ui::View* content = page && page->scrollView() ? page->scrollView().get() : nullptr;
    const ui::View* visible = page ? page->pageView().get() : nullptr;
    base::Value records = base::Value::array();
    // Numbered by position in this set, so two touches get 0 and 1.
    int identifier = 0;
    for (const auto& touch : touches) {
        ui::Point pageLocation = touch->locationInView(content);
        ui::Point clientLocation = touch->locationInView(visible);
        records.push_back(base::Value { { "identifier", identifier++ }, { "pageX", pageLocation.x },
            { "pageY", pageLocation.y }, { "clientX", clientLocation.x }, { "clientY", clientLocation.y } });
    }
    // Both lists carry the same records, made from the touches passed in; "detail" is the
    // handler's own location in the scroll view.
    return base::Value { { "detail", pointRecord(locationInView(content)) }, { "touches", records },
        { "changedTouches", records } };
}

void QNTTouchHandler::updateAndDispatchTouches(const ui::TouchSet& touches, const std::string& eventName)
{
    // This strong reference keeps the component alive while its listeners run; once the component
    // is gone the event is dropped.
    auto owner = component();
    if (!owner)
        return;
    owner->_fireEvent(eventName, touchParameter(touches), owner.get());
}
