/*
 * Follows one finger at a time over a control and turns its path into event bits for registered
 * callbacks. touchesBegan stores the touch, and the move, end and cancel handlers do nothing
 * unless that same touch is in their set. The handlers update the flags first, then call the
 * tracking hooks a subclass can override, then send the events, so callbacks see the new state.
 * Flag changes go through setters that call stateDidChange only when the value differs.
 */
#include "platform/ui/Control.h"

#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

    std::shared_ptr<Touch> findTouch(const TouchSet& touches, const std::shared_ptr<Touch>& wanted)
    {
        // While nothing is tracked, wanted is null and the result is null too, which is how the
        // handlers skip touches they never accepted.
        auto it = std::find(touches.begin(), touches.end(), wanted);
        return it == touches.end() ? nullptr : *it;
    }

} // namespace

Control::Control(const Rect& frame)
    : View(frame)
{
}

Control::~Control() = default;

void Control::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    // Disabling in mid-touch ends the touch as a cancellation, so targets get TouchCancel with
    // isEnabled() already false.
    if (!enabled && m_trackedTouch)
        touchesCancelled({ m_trackedTouch }, nullptr);
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

unsigned Control::state() const
{
    unsigned state = ControlStateNormal;
    if (m_highlighted)
        state |= ControlStateHighlighted;
    if (!m_enabled)
        state |= ControlStateDisabled;
    if (m_selected)
        state |= ControlStateSelected;
    return state;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment alignment)
{
    m_horizontalAlignment = alignment;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment alignment)
{
    m_verticalAlignment = alignment;
    setNeedsLayout();
}

Control::TargetId Control::addTarget(Action action, uint32_t events)
{
    // Ids start at 1, which leaves 0 free to mean that nothing was added.
    if (!action || !events)
        return 0;
    TargetId id = m_nextTargetId++;
    m_targets.push_back({ id, events, std::move(action) });
    return id;
}

void Control::removeTarget(TargetId id)
{
    std::erase_if(m_targets, [id](const Target& target) { return target.id == id; });
}

void Control::removeTargetsForControlEvents(uint32_t events)
{
    // A target for 0x41 (TouchDown and TouchUpInside) that loses 0x40 stays with 0x01; one that
    // loses 0x41 is erased below.
    for (auto& target : m_targets)
        target.events &= ~events;
    std::erase_if(m_targets, [](const Target& target) { return target.events == 0; });
}

uint32_t Control::allControlEvents() const
{
    uint32_t events = 0;
    for (const auto& target : m_targets)
        events |= target.events;
    return events;
}

void Control::sendActionsForControlEvents(uint32_t events)
{
    // A target may remove targets or the control itself.
    auto keepAlive = sharedAs<Control>();
    // Iterating over a copy keeps the loop valid when an action edits m_targets. A target removed
    // during the run is still called this time, and one added waits for the next send.
    auto targets = m_targets;
    for (const auto& target : targets)
        if (target.events & events)
            target.action(*this);
}

bool Control::isPointInsideForTracking(const Point& point) const
{
    // Negative insets grow the rectangle: a control 100 points wide accepts x from -70 to 170.
    return bounds().insetBy(-touchInsideMargin, -touchInsideMargin).contains(point);
}

bool Control::beginTrackingWithTouch(const Touch&, const Event*)
{
    return true;
}

bool Control::continueTrackingWithTouch(const Touch&, const Event*)
{
    return true;
}

void Control::endTrackingWithTouch(const Touch*, const Event*)
{
}

void Control::cancelTrackingWithEvent(const Event*)
{
}

void Control::touchesBegan(const TouchSet& touches, const Event* event)
{
    if (!m_enabled || m_trackedTouch || touches.empty())
        return;
    auto keepAlive = sharedAs<Control>();
    m_trackedTouch = touches.front();
    m_touchInside = true;
    setHighlighted(true);
    m_tracking = beginTrackingWithTouch(*m_trackedTouch, event);
    // Read before sending, because a TouchDown action may disable the control, and that clears
    // m_trackedTouch.
    bool repeat = m_trackedTouch->tapCount() > 1;
    sendActionsForControlEvents(ControlEventTouchDown);
    if (repeat)
        sendActionsForControlEvents(ControlEventTouchDownRepeat);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event)
{
    auto touch = findTouch(touches, m_trackedTouch);
    if (!touch)
        return;
    auto keepAlive = sharedAs<Control>();
    bool inside = isPointInsideForTracking(touch->locationInView(this));
    bool wasInside = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    // Once the hook answers false it is not called again for this touch, but highlighting and drag
    // events go on.
    if (m_tracking)
        m_tracking = continueTrackingWithTouch(*touch, event);
    // Crossing the edge is reported first, then the drag on the new side.
    if (inside != wasInside)
        sendActionsForControlEvents(inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit);
    sendActionsForControlEvents(inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event)
{
    auto touch = findTouch(touches, m_trackedTouch);
    if (!touch)
        return;
    auto keepAlive = sharedAs<Control>();
    m_touchInside = isPointInsideForTracking(touch->locationInView(this));
    // Cleared before the hook and the actions run, so disabling the control from either does not
    // add a TouchCancel to a finished touch.
    m_trackedTouch.reset();
    setHighlighted(false);
    if (m_tracking)
        endTrackingWithTouch(touch.get(), event);
    m_tracking = false;
    sendActionsForControlEvents(m_touchInside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const Event* event)
{
    auto touch = findTouch(touches, m_trackedTouch);
    if (!touch)
        return;
    auto keepAlive = sharedAs<Control>();
    m_trackedTouch.reset();
    setHighlighted(false);
    if (m_tracking)
        cancelTrackingWithEvent(event);
    m_tracking = false;
    m_touchInside = false;
    sendActionsForControlEvents(ControlEventTouchCancel);
}

bool Control::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    // A single tap on a control is the control's own action, not a superview's gesture.
    if (recognizer.view().get() == this)
        return true;
    // Only the one-finger single tap of another view is refused; its double tap or a pan may still
    // begin.
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
    return !(tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1);
}

} // namespace ui
