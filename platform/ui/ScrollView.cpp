/*
 * Scrolls by moving the origin of the view's bounds, with moveContent as the common step for
 * drags, momentum, animations and zooming. The pan drives dragBegan, dragMoved and dragEnded,
 * while the touch tracker reports the first finger down and the last one up. dragEnded chooses a
 * target and prepares an axis for x and one for y; startMotion then has a display link call tick
 * until finishMotion stops it and tells the delegate. A single m_motion holds the timed movement
 * under way, so starting one replaces another.
 */
#include "platform/ui/ScrollView.h"

#include "platform/base/DisplayLink.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TimingFunction.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

    // The rubber band: how far the content follows a finger pulling it past an edge.
    constexpr double rubberBandFactor = 0.55;
    // Angular frequency of the bounce back, per millisecond (critically damped).
    constexpr double springFrequency = 0.012;
    // A page turns with a flick faster than this (points per millisecond).
    constexpr double pageFlickVelocity = 0.3;
    // In seconds, unlike the per-millisecond rates above: tick divides elapsed seconds by it.
    constexpr double zoomAnimationDuration = 0.3;

    double clamp(double value, double minimum, double maximum)
    {
        // Should minimum exceed maximum, minimum wins.
        return std::max(minimum, std::min(value, maximum));
    }

} // namespace

// Follows the fingers on the content: the first stops any momentum, the last lifting ends the
// tracking. It never recognises and nothing makes it fail, so it sees every touch to the end.
class ScrollView::TouchTracker : public GestureRecognizer {
public:
    TouchTracker()
    {
        // As a mere observer it neither cancels the content's touches nor holds them back.
        setCancelsTouchesInView(false);
        setDelaysTouchesEnded(false);
    }
    // Both directions are refused so that it runs beside the pan; if the pan could stop it, the
    // lift that fingerUp waits for could be missed.
    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
    bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const override { return false; }

    void touchesBegan(const TouchSet& touches, const Event&) override
    {
        // Equal counts mean that no other finger was down before, so a second finger joining a
        // scroll does nothing here.
        if (numberOfTouches() == touches.size())
            if (auto scrollView = std::dynamic_pointer_cast<ScrollView>(view()))
                scrollView->fingerDown();
    }
    void touchesEnded(const TouchSet& touches, const Event&) override { lifted(touches); }
    void touchesCancelled(const TouchSet& touches, const Event&) override { lifted(touches); }

private:
    void lifted(const TouchSet& touches)
    {
        // Lifting touches are still counted: with two fingers down and one lifting, 2 differs from
        // 1 and the tracking goes on.
        if (numberOfTouches() == touches.size())
            if (auto scrollView = std::dynamic_pointer_cast<ScrollView>(view()))
                scrollView->fingerUp();
    }
};

// Holds the content's touchesBegan back for a moment, so that a finger that starts a scroll never
// presses the content: it fails (letting the touches through) after the delay or when the fingers
// lift, and a scroll that begins first makes it fail after cancelling them.
class ScrollView::ContentTouchDelayer : public GestureRecognizer {
public:
    ContentTouchDelayer()
    {
        setCancelsTouchesInView(false);
        setDelaysTouchesBegan(true);
        setDelaysTouchesEnded(false);
    }
    // Unlike the tracker it does not refuse to be prevented, which is how a scroll that begins can
    // end it.
    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }

    void touchesBegan(const TouchSet& touches, const Event&) override
    {
        // Only the first finger starts the timer; later ones do not lengthen the delay.
        if (numberOfTouches() != touches.size())
            return;
        // The recognizer may have left Possible before the timer fires, so the state is checked
        // again then.
        startTimer(contentTouchDelay, [this] {
            if (state() == State::Possible)
                setState(State::Failed);
        });
    }
};

// The pan's action finds the scroll view through pan.view() instead of capturing it, so the
// recognizer the view owns holds no owning pointer back through its closure.
ScrollView::ScrollView(const Rect& frame)
    : View(frame)
    , m_pan(PanGestureRecognizer::create([](PanGestureRecognizer& pan) {
        if (auto self = std::dynamic_pointer_cast<ScrollView>(pan.view()))
            self->handlePan(pan);
    }))
    , m_touchTracker(std::make_shared<TouchTracker>())
    , m_touchDelayer(std::make_shared<ContentTouchDelayer>())
{
    setClipsToBounds(true);
    addGestureRecognizer(m_pan);
    addGestureRecognizer(m_touchTracker);
    addGestureRecognizer(m_touchDelayer);
}

ScrollView::~ScrollView()
{
    // stopMotion rather than finishMotion, so the delegate gets no callback from a view being
    // destroyed.
    stopMotion();
    // The run loop outlives the view, so a drag still under way must give back the tracking mode
    // it entered.
    if (m_dragging)
        base::RunLoop::main().leaveTrackingMode();
}

// The size of one device pixel in points: a scale of 2 gives 0.5. Callers take half of it as the
// distance below which two offsets count as equal.
double ScrollView::pixel() const
{
    double scale = Screen::main().scale();
    return scale > 0 ? 1 / scale : 1;
}

// Offsets and insets.

void ScrollView::moveContent(const Point& offset)
{
    // An unchanged offset stops here, so the delegate hears only of real moves, and one that sets
    // the same offset again from scrollViewDidScroll does not recurse.
    Rect b = bounds();
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    setNeedsLayout();
    didScroll();
}

void ScrollView::didScroll()
{
    if (auto delegate = this->delegate())
        delegate->scrollViewDidScroll(*this);
}

// Ends momentum through finishMotion, which clears m_decelerating and tells the delegate, but
// drops an animation without its end callback. The offset is taken as given, even outside the
// scrollable range.
void ScrollView::setContentOffset(const Point& offset)
{
    if (m_motion == Motion::Animating || m_motion == Motion::ScrollingToTop) {
        stopMotion();
    } else if (m_motion == Motion::Decelerating) {
        finishMotion();
    }
    moveContent(offset);
}

// Moves the content together with every offset remembered by a drag, the momentum or an animation,
// so that these go on without a jump. An animation from 100 to 300 that stands at 200 becomes,
// with a delta of 50, one from 150 to 350 standing at 250.
void ScrollView::shiftContentOffset(const Point& delta)
{
    if (delta == Point {})
        return;
    m_dragStartRaw = m_dragStartRaw + delta;
    m_axisX.from += delta.x;
    m_axisX.to += delta.x;
    m_axisY.from += delta.y;
    m_axisY.to += delta.y;
    m_animationFrom = m_animationFrom + delta;
    m_animationTo = m_animationTo + delta;
    moveContent(contentOffset() + delta);
}

void ScrollView::setContentOffset(const Point& offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // Nothing to animate, so no motion starts and no scrollViewDidEndScrollingAnimation follows.
    if (offset == contentOffset())
        return;
    // Must come before startMotion overwrites m_motion, or m_decelerating would stay set. The
    // starting offset is read afterwards because the delegate may move the content in the
    // callback.
    if (m_motion == Motion::Decelerating)
        finishMotion();
    m_animationFrom = contentOffset();
    m_animationTo = offset;
    startMotion(Motion::Animating);
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated)
{
    // The far edge is dealt with first and the near edge second, so a rectangle larger than the
    // view shows its start. With 0 to 100 visible, 150 to 180 gives 80; 150 to 400 gives 300 at
    // first and then 150.
    Rect visible { contentOffset(), bounds().size };
    Point target = visible.origin;
    if (rect.maxX() > visible.maxX())
        target.x = rect.maxX() - visible.width();
    if (rect.minX() < target.x)
        target.x = rect.minX();
    if (rect.maxY() > visible.maxY())
        target.y = rect.maxY() - visible.height();
    if (rect.minY() < target.y)
        target.y = rect.minY();
    target = clamped(target);
    if (target != contentOffset())
        setContentOffset(target, animated);
}

void ScrollView::setContentSize(const Size& size)
{
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    // The content size decides which axes take the safe area, so the inset is brought up to date
    // before the offset is clamped against it.
    updateAdjustedContentInset(true);
    adjustContentOffsetIfNeeded();
}

void ScrollView::setContentInset(const EdgeInsets& insets)
{
    if (m_contentInset == insets)
        return;
    m_contentInset = insets;
    // Insets set by the caller do not carry resting content along: with content taller than the
    // view, at offset 0, raising the top inset from 0 to 50 leaves the offset at 0, which is still
    // in range.
    updateAdjustedContentInset(false);
    adjustContentOffsetIfNeeded();
}

void ScrollView::adjustContentOffsetIfNeeded()
{
    // A drag, the momentum, a bounce or an animation takes the new range into account itself.
    if (m_dragging || m_zooming || m_motion != Motion::None)
        return;
    clampOffset();
}

void ScrollView::setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior behavior)
{
    m_adjustmentBehavior = behavior;
    updateAdjustedContentInset(true);
}

// Worked out afresh on each call; m_lastAdjustedInset serves only to notice a change. Never
// returns the caller's insets alone, Always adds the safe area on both axes.
EdgeInsets ScrollView::adjustedContentInset() const
{
    EdgeInsets result = m_contentInset;
    EdgeInsets safe = safeAreaInsets();
    bool vertical = false;
    bool horizontal = false;
    Size b = bounds().size;
    switch (m_adjustmentBehavior) {
    case ContentInsetAdjustmentBehavior::Never:
        return result;
    case ContentInsetAdjustmentBehavior::Always:
        vertical = horizontal = true;
        break;
    default:
        // Otherwise an axis takes the safe area only if it bounces or overflows, measured with the
        // caller's own insets so that the answer does not depend on itself. In a view 480 high
        // with a safe top of 20, content of 500 gets 20 more at the top and content of 400 gets
        // none.
        vertical = m_alwaysBounceVertical
            || m_contentSize.height + m_contentInset.top + m_contentInset.bottom > b.height;
        horizontal = m_alwaysBounceHorizontal
            || m_contentSize.width + m_contentInset.left + m_contentInset.right > b.width;
        break;
    }
    if (vertical) {
        result.top += safe.top;
        result.bottom += safe.bottom;
    }
    if (horizontal) {
        result.left += safe.left;
        result.right += safe.right;
    }
    return result;
}

// Compares the inset with the one last seen and reports a difference. With followSafeArea, content
// resting exactly at its start moves with it: when the top inset goes from 0 to 44, an offset of 0
// becomes -44, while an offset of 10 stays. During a drag the offset belongs to the finger and is
// left alone.
void ScrollView::updateAdjustedContentInset(bool followSafeArea)
{
    EdgeInsets now = adjustedContentInset();
    if (now == m_lastAdjustedInset)
        return;
    EdgeInsets before = m_lastAdjustedInset;
    // Stored before the content moves and the delegate is called, so a call that comes back here
    // finds nothing changed and returns.
    m_lastAdjustedInset = now;
    if (followSafeArea && !m_dragging) {
        // Content resting at its start stays at its start.
        Point offset = contentOffset();
        if (offset.x == -before.left)
            offset.x = -now.left;
        if (offset.y == -before.top)
            offset.y = -now.top;
        moveContent(offset);
    }
    if (auto delegate = this->delegate())
        delegate->scrollViewDidChangeAdjustedContentInset(*this);
}

Point ScrollView::minimumContentOffset() const
{
    EdgeInsets inset = adjustedContentInset();
    return { -inset.left, -inset.top };
}

// The outer max covers content smaller than the view, whose range shrinks to the single starting
// offset. Content 300 high in a view of 480 with a top inset of 20 gives max(-20, -180) = -20,
// equal to the minimum.
Point ScrollView::maximumContentOffset() const
{
    EdgeInsets inset = adjustedContentInset();
    Size b = bounds().size;
    return { std::max(-inset.left, m_contentSize.width + inset.right - b.width),
        std::max(-inset.top, m_contentSize.height + inset.bottom - b.height) };
}

Point ScrollView::clamped(const Point& offset) const
{
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    return { clamp(offset.x, minimum.x, maximum.x), clamp(offset.y, minimum.y, maximum.y) };
}

void ScrollView::clampOffset()
{
    moveContent(clamped(contentOffset()));
}

bool ScrollView::canScrollHorizontally() const
{
    // The small tolerance keeps rounding errors from making content that fits exactly count as
    // scrollable.
    EdgeInsets inset = adjustedContentInset();
    return m_alwaysBounceHorizontal
        || m_contentSize.width + inset.left + inset.right > bounds().width() + 1e-9;
}

bool ScrollView::canScrollVertically() const
{
    EdgeInsets inset = adjustedContentInset();
    return m_alwaysBounceVertical
        || m_contentSize.height + inset.top + inset.bottom > bounds().height() + 1e-9;
}

void ScrollView::layoutSubviews()
{
    View::layoutSubviews();
    // A new size can change which axes overflow and so take the safe area. When the inset is the
    // same this returns early, so frequent layouts during a scroll cost little.
    updateAdjustedContentInset(true);
}

void ScrollView::safeAreaInsetsDidChange()
{
    updateAdjustedContentInset(true);
}

// Switches.

void ScrollView::setAlwaysBounceVertical(bool bounce)
{
    m_alwaysBounceVertical = bounce;
    // A bouncing axis counts as scrolling and may therefore take the safe area.
    updateAdjustedContentInset(true);
}

void ScrollView::setAlwaysBounceHorizontal(bool bounce)
{
    m_alwaysBounceHorizontal = bounce;
    updateAdjustedContentInset(true);
}

void ScrollView::setScrollEnabled(bool enabled)
{
    m_scrollEnabled = enabled;
    m_pan->setEnabled(enabled);
}

void ScrollView::setDelaysContentTouches(bool delays)
{
    m_delaysContentTouches = delays;
    m_touchDelayer->setEnabled(delays);
}

void ScrollView::setCanCancelContentTouches(bool cancels)
{
    // The flag is needed in two places: defaultGestureShouldBegin reads it to refuse the pan, and
    // the pan gets its own copy for the touches it takes over.
    m_canCancelContentTouches = cancels;
    m_pan->setCancelsTouchesInView(cancels);
}

bool ScrollView::touchesShouldCancelInContentView(View* view) const
{
    // A Control keeps a touch it has received, so a pan starting on it does not scroll; other
    // views, and null, give theirs up.
    return !dynamic_cast<Control*>(view);
}

void ScrollView::setDecelerationRate(double rate)
{
    // The rate has to stay between 0 and 1, both excluded: restingTarget divides by -log(rate),
    // which is 0 at 1 and has no finite value at 0.
    m_decelerationRate = clamp(rate, 0.5, 0.9999);
}

// Gestures.

base::HookPoint<bool(ScrollView&, GestureRecognizer&)>& ScrollView::gestureShouldBeginHook()
{
    // One hook shared by all scroll views. Its built-in behaviour goes back to
    // defaultGestureShouldBegin on the scroll view that was asked.
    static base::HookPoint<bool(ScrollView&, GestureRecognizer&)> hook(
        "ScrollView.gestureRecognizerShouldBegin", [](ScrollView& scrollView, GestureRecognizer& recognizer) {
            return scrollView.defaultGestureShouldBegin(recognizer);
        });
    return hook;
}

bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    return gestureShouldBeginHook()(*this, recognizer);
}

bool ScrollView::defaultGestureShouldBegin(GestureRecognizer& recognizer)
{
    // A pinch needs both a range of scales and a view from the delegate to zoom.
    if (&recognizer == m_pinch.get())
        return m_maximumZoomScale > m_minimumZoomScale && zoomView();
    // Other recognizers attached to this view are not restricted here.
    if (&recognizer != m_pan.get())
        return true;
    if (!m_scrollEnabled)
        return false;
    // Content that already has the touch keeps it unless it may be taken away.
    for (const auto& touch : m_pan->touches()) {
        auto view = touch->view();
        // Touches on the scroll view itself, or not yet delivered because they are held back, are
        // no obstacle to the pan.
        if (!view || view.get() == this || !TouchDispatcher::shared().hasDeliveredToView(*touch))
            continue;
        if (!m_canCancelContentTouches || !touchesShouldCancelInContentView(view.get()))
            return false;
    }
    // A pan along an axis the content cannot move on is left to the views around.
    Point translation = m_pan->translationInView(this);
    // Only the main direction is asked about: (10, 3) needs a horizontally scrollable axis, and
    // equal parts count as vertical.
    if (std::fabs(translation.x) > std::fabs(translation.y))
        return canScrollHorizontally();
    return canScrollVertically();
}

void ScrollView::handlePan(PanGestureRecognizer& pan)
{
    switch (pan.state()) {
    case GestureRecognizerState::Began:
        // The drag counts from here, so that the content does not jump by the pan's threshold.
        pan.setTranslation({}, this);
        dragBegan();
        break;
    case GestureRecognizerState::Changed:
        dragMoved(pan.translationInView(this));
        break;
    case GestureRecognizerState::Ended:
        dragEnded(pan.velocityInView(this));
        break;
    case GestureRecognizerState::Cancelled:
        // Without velocity there is no momentum, but the content still springs back from an edge
        // or settles on a page.
        dragEnded({});
        break;
    default:
        break;
    }
}

// Dragging.

double ScrollView::rubberBand(double raw, double minimum, double maximum, double dimension) const
{
    // Takes the raw offset, where the content would be if it followed the finger fully, to the one
    // shown. Without bouncing it stops at the edge.
    if (!m_bounces || dimension <= 0)
        return clamp(raw, minimum, maximum);
    // The pull grows ever more slowly and stays below dimension. With a dimension of 400, a finger
    // 100 past the edge gives 100 * 0.55 / 400 + 1 = 1.1375, and so shows about 48 points.
    auto band = [&](double over) { return (1 - 1 / (over * rubberBandFactor / dimension + 1)) * dimension; };
    if (raw < minimum)
        return minimum - band(minimum - raw);
    if (raw > maximum)
        return maximum + band(raw - maximum);
    return raw;
}

double ScrollView::unRubberBand(double shown, double minimum, double maximum, double dimension) const
{
    // The inverse of rubberBand: about 48 points shown past the edge of a 400-point view give back
    // 100 raw points.
    if (!m_bounces || dimension <= 0)
        return shown;
    auto unband = [&](double over) {
        // Capped because a fraction of 1 would divide by zero below.
        double fraction = std::min(over / dimension, 0.99);
        return (1 / (1 - fraction) - 1) * dimension / rubberBandFactor;
    };
    if (shown < minimum)
        return minimum - unband(minimum - shown);
    if (shown > maximum)
        return maximum + unband(shown - maximum);
    return shown;
}

void ScrollView::fingerDown()
{
    m_tracking = true;
    // Only momentum stops at the touch; an animation runs on until a drag begins. A bounce stopped
    // here leaves the content past its edge, and either fingerUp or the drag deals with it.
    if (m_motion == Motion::Decelerating)
        finishMotion();
}

void ScrollView::fingerUp()
{
    // dragEnded clears m_tracking and starts any bounce for a finger that was dragging.
    if (m_dragging)
        return;
    m_tracking = false;
    // Content left past an edge by a stopped bounce goes back.
    if (clamped(contentOffset()) != contentOffset() && m_motion == Motion::None) {
        // Holds the view while the delegate is called, since a callback may drop the last other
        // owner. The other methods that take such a self do so for the same reason.
        auto self = sharedAs<ScrollView>();
        Point offset = contentOffset();
        Point inside = clamped(offset);
        // No velocity, and only the axes that lie outside their range are marked to spring back.
        prepareAxes({}, inside, inside.x != offset.x, inside.y != offset.y);
        m_decelerating = true;
        if (auto delegate = this->delegate())
            delegate->scrollViewWillBeginDecelerating(*this);
        startMotion(Motion::Decelerating);
    }
}

void ScrollView::dragBegan()
{
    if (m_dragging)
        return;
    auto self = sharedAs<ScrollView>();
    // The finger takes over from any scrolling motion. Ended momentum is reported to the delegate,
    // while a dropped animation is not.
    if (m_motion == Motion::Decelerating)
        finishMotion();
    else if (m_motion == Motion::Animating || m_motion == Motion::ScrollingToTop)
        stopMotion();
    m_tracking = true;
    m_dragging = true;
    // Matched by leaveTrackingMode in dragEnded or in the destructor; m_dragging tells whether it
    // is still owed.
    base::RunLoop::main().enterTrackingMode();
    Point offset = contentOffset();
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    Size b = bounds().size;
    // The start is kept as a raw offset so that content caught in mid-bounce does not jump. Shown
    // about 48 points past an edge, it starts 100 raw points past, and a translation of zero maps
    // back to the same 48.
    m_dragStartRaw = { unRubberBand(offset.x, minimum.x, maximum.x, b.width),
        unRubberBand(offset.y, minimum.y, maximum.y, b.height) };
    if (auto delegate = this->delegate())
        delegate->scrollViewWillBeginDragging(*this);
    if (m_keyboardDismissMode == KeyboardDismissMode::OnDrag && Keyboard::shared().isVisible())
        Keyboard::shared().dismiss();
}

void ScrollView::dragMoved(const Point& translation)
{
    if (!m_dragging)
        return;
    // In Interactive mode the keyboard goes once the finger has come down to its top edge.
    if (m_keyboardDismissMode == KeyboardDismissMode::Interactive && Keyboard::shared().isVisible()) {
        if (Window* window = this->window()) {
            if (m_pan->locationInView(window).y >= Keyboard::shared().frame().origin.y)
                Keyboard::shared().dismiss();
        }
    }
    Point offset = contentOffset();
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    Size b = bounds().size;
    // The offset is computed from the start of the drag, not from the previous step, so errors do
    // not add up and a returning finger retraces its path. A finger moving right or down lowers
    // the offset. An axis that cannot scroll keeps its offset.
    if (canScrollHorizontally())
        offset.x = rubberBand(m_dragStartRaw.x - translation.x, minimum.x, maximum.x, b.width);
    if (canScrollVertically())
        offset.y = rubberBand(m_dragStartRaw.y - translation.y, minimum.y, maximum.y, b.height);
    moveContent(offset);
}

// Where the content would come to rest after a release, for a velocity in points per millisecond
// in the direction of the offset.
Point ScrollView::restingTarget(const Point& velocity) const
{
    Point offset = contentOffset();
    Point target = offset;
    Size b = bounds().size;
    auto page = [&](double at, double v, double size) {
        if (size <= 0)
            return at;
        double position = at / size;
        // With pages of 320 and an offset of 400 the position is 1.25: a forward flick goes to
        // page 2 at 640, a backward one to page 1 at 320, and a slow release rounds to the
        // nearest, also 320.
        double index = v > pageFlickVelocity ? std::floor(position) + 1
            : v < -pageFlickVelocity         ? std::ceil(position) - 1
                                             : std::round(position);
        return index * size;
    };
    // The speed falls as exp(-decay * t), so the whole distance is velocity / decay. A rate of
    // 0.998 gives a decay of about 0.002, and 1 point per millisecond then travels about 500
    // points.
    double decay = -std::log(m_decelerationRate);
    if (m_pagingEnabled) {
        target = { page(offset.x, velocity.x, b.width), page(offset.y, velocity.y, b.height) };
    } else {
        target = { offset.x + velocity.x / decay, offset.y + velocity.y / decay };
    }
    // Content past an edge goes back to it whatever the velocity.
    return clamped(target);
}

void ScrollView::dragEnded(const Point& fingerVelocity)
{
    if (!m_dragging)
        return;
    auto self = sharedAs<ScrollView>();
    // Turns points per second of the finger into points per millisecond of the offset, which runs
    // the other way: a finger moving up at -800 gives +0.8.
    Point velocity { canScrollHorizontally() ? -fingerVelocity.x / 1000 : 0,
        canScrollVertically() ? -fingerVelocity.y / 1000 : 0 };
    Point releasedAt = contentOffset();
    Point inside = clamped(releasedAt);
    // Decided at the point of release, before the delegate is called, and passed on to
    // prepareAxes, which checks the range again.
    bool pastEdgeX = std::fabs(inside.x - releasedAt.x) > pixel() / 2;
    bool pastEdgeY = std::fabs(inside.y - releasedAt.y) > pixel() / 2;
    Point target = targetContentOffsetForDragEnd(restingTarget(velocity), velocity);
    if (auto delegate = this->delegate())
        delegate->scrollViewWillEndDragging(*this, velocity, target);
    // targetContentOffsetForDragEnd and the delegate come after restingTarget has clamped, so the
    // result is brought into range once more.
    target = clamped(target);
    double epsilon = pixel() / 2;
    bool moves = pastEdgeX || pastEdgeY || std::fabs(target.x - releasedAt.x) > epsilon
        || std::fabs(target.y - releasedAt.y) > epsilon;

    // m_dragging stays set until the delegate has returned from scrollViewDidEndDragging: insets
    // it changes there must not clamp or shift the content, which both inset paths avoid during a
    // drag.
    m_tracking = false;
    if (auto delegate = this->delegate())
        delegate->scrollViewDidEndDragging(*this, moves);
    m_dragging = false;
    base::RunLoop::main().leaveTrackingMode();
    if (!moves) {
        // What remains is at most half a pixel, so the content is put there without a motion.
        if (target != releasedAt)
            moveContent(target);
        return;
    }
    // The delegate may have moved the content or changed the insets meanwhile (a refresh header
    // holding the content lowered): the motion starts from what is there now.
    prepareAxes(velocity, target, pastEdgeX, pastEdgeY);
    m_decelerating = true;
    if (auto delegate = this->delegate())
        delegate->scrollViewWillBeginDecelerating(*this);
    if (m_decelerating)
        startMotion(Motion::Decelerating);
}

// Sets up the two axes independently: one may spring back from an edge while the other slows down
// towards its target. Velocities are in points per millisecond.
void ScrollView::prepareAxes(const Point& velocity, const Point& target, bool pastEdgeX, bool pastEdgeY)
{
    Point offset = contentOffset();
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    // With paging the fast rate applies whatever rate was set.
    double decay = -std::log(m_pagingEnabled ? decelerationRateFast : m_decelerationRate);
    double epsilon = pixel() / 2;
    auto prepare
        = [&](Axis& axis, bool pastEdge, double now, double wanted, double v, double low, double high) {
              // Reset first, so an axis with nowhere to go is left at rest.
              axis = {};
              axis.from = now;
              if (pastEdge) {
                  // Released past an edge: spring back to it, unless the content is in range by now.
                  if (now < low || now > high)
                      startSpring(axis, now, v, low, high, 0);
                  return;
              }
              wanted = clamp(wanted, low, high);
              if (std::fabs(wanted - now) <= epsilon)
                  return;
              // The curve starts with a speed of (to - from) * rate. For a target of from +
              // velocity / rate that is the release velocity itself, so the content leaves the
              // finger smoothly; another target changes the starting speed, not the duration
              // constant.
              axis.kind = Axis::Kind::Decelerate;
              axis.to = wanted;
              axis.rate = decay;
              axis.done = false;
          };
    prepare(m_axisX, pastEdgeX, offset.x, target.x, velocity.x, minimum.x, maximum.x);
    prepare(m_axisY, pastEdgeY, offset.y, target.y, velocity.y, minimum.y, maximum.y);
}

void ScrollView::startSpring(
    Axis& axis, double position, double velocity, double minimum, double maximum, double atMs) const
{
    axis = {};
    axis.kind = Axis::Kind::Spring;
    axis.from = position;
    // Remembers the side rather than the value, so axisPosition can follow an edge that moves with
    // the insets.
    axis.edge = position < minimum ? -1 : 1;
    axis.to = axis.edge < 0 ? minimum : maximum;
    axis.velocity = velocity;
    axis.rate = springFrequency;
    // Time within the running motion: 0 for a release past an edge, later for an axis that starts
    // to spring while the motion is under way.
    axis.startMs = atMs;
    axis.done = false;
}

// Answers the offset of one axis at ms milliseconds into the motion, and marks the axis done once
// it has arrived.
double ScrollView::axisPosition(Axis& axis, double ms, double minimum, double maximum) const
{
    if (axis.done)
        return axis.to;
    ms = std::max(0.0, ms - axis.startMs);
    double epsilon = pixel() / 2;
    if (axis.kind == Axis::Kind::Decelerate) {
        // Covers the same share of the remaining way in each millisecond. From 0 to 500 at a rate
        // of 0.002 it stands at about 316 after 500 ms. The curve never quite arrives, so half a
        // pixel counts as there.
        double position = axis.to + (axis.from - axis.to) * std::exp(-axis.rate * ms);
        if (std::fabs(position - axis.to) < epsilon) {
            axis.done = true;
            return axis.to;
        }
        return position;
    }
    // Critically damped spring towards the edge, which follows inset changes.
    axis.to = axis.edge < 0 ? minimum : maximum;
    // x0 is the signed distance from the edge, x the distance after ms, and speed its derivative;
    // at ms = 0 they are x0 and v. Starting at -50 without velocity, x is about -33 after 100 ms.
    double x0 = axis.from - axis.to;
    double w = axis.rate;
    double v = axis.velocity;
    double decay = std::exp(-w * ms);
    double x = (x0 + (v + w * x0) * ms) * decay;
    double speed = (v - w * (v + w * x0) * ms) * decay;
    // The speed must be small too, since content with velocity can cross the edge and would
    // otherwise be stopped in passing.
    if (std::fabs(x) < epsilon && std::fabs(speed) < 0.01) {
        axis.done = true;
        return axis.to;
    }
    return axis.to + x;
}

// Motion on the display link.

void ScrollView::startMotion(Motion motion)
{
    // The old link goes first, so two links never tick the same view.
    if (m_link)
        m_link->invalidate();
    m_link.reset();
    m_motion = motion;
    // The run loop's clock in seconds, which tick subtracts from the link's timestamp.
    m_motionStart = base::RunLoop::main().now();
    // The link gets a weak pointer so that a running motion does not keep the view alive.
    std::weak_ptr<ScrollView> weak = sharedAs<ScrollView>();
    // The tick an hour ahead brings the fractions to 1 and the decaying terms to practically
    // nothing, so the motion finishes in this one call.
    if (weak.expired()) {
        // Not owned by a shared_ptr: nothing can tick it, so it arrives at once.
        tick(m_motionStart + 3600);
        return;
    }
    m_link = base::DisplayLink::create(
        [weak](base::DisplayLink&, double timestamp) {
            if (auto self = weak.lock())
                self->tick(timestamp);
        },
        base::RunLoopMode::Common);
}

// Ends the motion silently: no delegate call, and m_decelerating is left as it was. Momentum is
// therefore ended through finishMotion, except on destruction.
void ScrollView::stopMotion()
{
    if (m_link)
        m_link->invalidate();
    m_link.reset();
    m_motion = Motion::None;
}

void ScrollView::tick(double timestamp)
{
    auto self = sharedAs<ScrollView>();
    // A timestamp from before the start counts as the start.
    double elapsed = std::max(0.0, timestamp - m_motionStart);
    switch (m_motion) {
    case Motion::Decelerating: {
        Point minimum = minimumContentOffset();
        Point maximum = maximumContentOffset();
        Point offset = contentOffset();
        double ms = elapsed * 1000;
        double epsilon = pixel() / 2;
        // An axis at rest that the insets have left past an edge meanwhile springs back as well.
        auto advanceAxis = [&](Axis& axis, double& position, double low, double high) {
            if (axis.done && (position < low - epsilon || position > high + epsilon))
                startSpring(axis, position, 0, low, high, ms);
            // An axis at rest was given no target, so its position must not be read from the axis.
            if (axis.kind != Axis::Kind::Rest)
                position = axisPosition(axis, ms, low, high);
        };
        advanceAxis(m_axisX, offset.x, minimum.x, maximum.x);
        advanceAxis(m_axisY, offset.y, minimum.y, maximum.y);
        moveContent(offset);
        // moveContent calls the delegate, which may have stopped or replaced the motion; m_motion
        // is read again so that the wrong one is not finished.
        if (m_motion == Motion::Decelerating && m_axisX.done && m_axisY.done)
            finishMotion();
        break;
    }
    case Motion::Animating:
    case Motion::ScrollingToTop: {
        double fraction = std::min(1.0, elapsed / scrollAnimationDuration);
        // Always computed from the two fixed ends, so a late or missed tick changes the smoothness
        // but not the path.
        moveContent(
            interpolate(m_animationFrom, m_animationTo, TimingFunction::easeInEaseOut().evaluate(fraction)));
        if (fraction >= 1 && (m_motion == Motion::Animating || m_motion == Motion::ScrollingToTop))
            finishMotion();
        break;
    }
    case Motion::Zooming: {
        double fraction = std::min(1.0, elapsed / zoomAnimationDuration);
        double scale = interpolate(m_zoomFrom, m_zoomTo, TimingFunction::easeInEaseOut().evaluate(fraction));
        applyZoom(scale, m_zoomContentAnchor, m_zoomVisibleAnchor);
        if (fraction >= 1 && m_motion == Motion::Zooming)
            finishMotion();
        break;
    }
    case Motion::None:
        stopMotion();
        break;
    }
}

void ScrollView::finishMotion()
{
    // The kind is copied because stopMotion resets it. Stopping comes before the callbacks, so a
    // delegate can start a new motion from one without having it stopped on return.
    Motion motion = m_motion;
    stopMotion();
    auto delegate = this->delegate();
    switch (motion) {
    case Motion::Decelerating:
        m_decelerating = false;
        if (delegate)
            delegate->scrollViewDidEndDecelerating(*this);
        break;
    case Motion::Animating:
        if (delegate)
            delegate->scrollViewDidEndScrollingAnimation(*this);
        break;
    case Motion::ScrollingToTop:
        if (delegate)
            delegate->scrollViewDidScrollToTop(*this);
        break;
    case Motion::Zooming: {
        // The animation may have ended outside the scrollable range, so the delegate is told after
        // the offset has been corrected.
        clampOffset();
        auto view = zoomView();
        if (delegate)
            delegate->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
        break;
    }
    case Motion::None:
        break;
    }
}

// Scroll to top.

bool ScrollView::scrollToTop()
{
    auto self = sharedAs<ScrollView>();
    auto delegate = this->delegate();
    if (delegate && !delegate->scrollViewShouldScrollToTop(*this))
        return false;
    if (m_motion == Motion::Decelerating)
        finishMotion();
    // Only y changes. The top lies at minus the adjusted inset, so a top inset of 64 gives -64.
    Point target { contentOffset().x, minimumContentOffset().y };
    // Already at the top: the delegate still gets its callback, only without an animation.
    if (target == contentOffset()) {
        stopMotion();
        if (delegate)
            delegate->scrollViewDidScrollToTop(*this);
        return true;
    }
    m_animationFrom = contentOffset();
    m_animationTo = target;
    startMotion(Motion::ScrollingToTop);
    return true;
}

bool ScrollView::scrollToTopInWindow(Window& window)
{
    // Acts only if exactly one visible scroll view in the window has scrollsToTop set; with two
    // candidates neither moves.
    std::vector<std::shared_ptr<ScrollView>> found;
    std::function<void(View&)> collect = [&](View& view) {
        // Returning here skips the whole subtree, so a scroll view inside a hidden view does not
        // count.
        if (view.isHidden() || view.alpha() < 0.01)
            return;
        if (auto* scrollView = dynamic_cast<ScrollView*>(&view); scrollView && scrollView->scrollsToTop())
            found.push_back(scrollView->sharedAs<ScrollView>());
        for (const auto& subview : view.subviews())
            collect(*subview);
    };
    collect(window);
    if (found.size() != 1 || !found.front())
        return false;
    return found.front()->scrollToTop();
}

// Zooming.

void ScrollView::setMinimumZoomScale(double scale)
{
    // Zero and negative scales are ignored and the previous limit stays.
    m_minimumZoomScale = scale > 0 ? scale : m_minimumZoomScale;
    updatePinchRecognizer();
}

void ScrollView::setMaximumZoomScale(double scale)
{
    m_maximumZoomScale = scale > 0 ? scale : m_maximumZoomScale;
    updatePinchRecognizer();
}

void ScrollView::updatePinchRecognizer()
{
    // The pinch recognizer exists only while there is a range to zoom in: limits of 1 and 1 remove
    // it, 1 and 3 add it.
    bool zooms = m_maximumZoomScale > m_minimumZoomScale;
    if (zooms && !m_pinch) {
        m_pinch = PinchGestureRecognizer::create([](PinchGestureRecognizer& pinch) {
            if (auto self = std::dynamic_pointer_cast<ScrollView>(pinch.view()))
                self->handlePinch(pinch);
        });
        addGestureRecognizer(m_pinch);
    } else if (!zooms && m_pinch) {
        removeGestureRecognizer(m_pinch.get());
        m_pinch.reset();
    }
}

std::shared_ptr<View> ScrollView::zoomView()
{
    auto delegate = this->delegate();
    return delegate ? delegate->viewForZoomingInScrollView(*this) : nullptr;
}

// Scales the zoomed view and then scrolls so that contentAnchor, a point in its unscaled
// coordinates, lies at visibleAnchor, measured from the visible top left corner.
void ScrollView::applyZoom(double scale, const Point& contentAnchor, const Point& visibleAnchor)
{
    auto view = zoomView();
    if (!view || scale <= 0)
        return;
    // Read before the transform changes the frame. The bounds size is not affected by the
    // transform, so it serves as the size at scale 1.
    Point origin = view->frame().origin;
    Size base = view->bounds().size;
    view->setTransform(AffineTransform::scale(scale, scale));
    // A transform scales about the centre, so the centre is moved to keep the top left corner in
    // place: a width of 100 at scale 2 from origin 0 has its centre at 100 and spans 0 to 200.
    view->setCenter({ origin.x + base.width * scale / 2, origin.y + base.height * scale / 2 });
    m_zoomScale = scale;
    // Set directly, because setContentSize could clamp the offset and pull the anchor away from
    // its place.
    m_contentSize = { base.width * scale, base.height * scale };
    // An anchor of 50 at scale 2 lies at 100; to appear 30 points from the left edge it needs an
    // offset of 70.
    moveContent({ origin.x + contentAnchor.x * scale - visibleAnchor.x,
        origin.y + contentAnchor.y * scale - visibleAnchor.y });
    if (auto delegate = this->delegate())
        delegate->scrollViewDidZoom(*this);
}

void ScrollView::setZoomScale(double scale, bool animated)
{
    Rect b = bounds();
    auto view = zoomView();
    if (!view) {
        // With no view to zoom, the clamped scale is only remembered.
        m_zoomScale = clamp(scale, m_minimumZoomScale, m_maximumZoomScale);
        return;
    }
    Point origin = view->frame().origin;
    Point visible { b.width() / 2, b.height() / 2 };
    // The content point in the middle of the view, which stays there. At offset 100, width 200 and
    // scale 2 it is (100 + 100) / 2 = 100; for scale 4 the rectangle below then starts at 75 and
    // is 50 wide.
    Point content { (b.x() + visible.x - origin.x) / m_zoomScale,
        (b.y() + visible.y - origin.y) / m_zoomScale };
    zoomToRect({ content.x - visible.x / scale, content.y - visible.y / scale, b.width() / scale,
                   b.height() / scale },
        animated);
}

void ScrollView::zoomToRect(const Rect& rect, bool animated)
{
    auto view = zoomView();
    Rect b = bounds();
    if (!view || rect.width() <= 0 || rect.height() <= 0)
        return;
    // The smaller ratio lets the whole rectangle fit: a view of 300 x 400 and a rectangle of 100 x
    // 100 give 3, not 4, before the limits apply.
    double scale = clamp(std::min(b.width() / rect.width(), b.height() / rect.height()), m_minimumZoomScale,
        m_maximumZoomScale);
    Point contentAnchor = rect.center();
    Point visibleAnchor { b.width() / 2, b.height() / 2 };
    // Without animation the delegate hears scrollViewDidZoom through applyZoom, but not
    // scrollViewDidEndZooming.
    if (!animated) {
        applyZoom(scale, contentAnchor, visibleAnchor);
        clampOffset();
        return;
    }
    if (m_motion == Motion::Decelerating)
        finishMotion();
    m_zoomFrom = m_zoomScale;
    m_zoomTo = scale;
    m_zoomContentAnchor = contentAnchor;
    m_zoomVisibleAnchor = visibleAnchor;
    startMotion(Motion::Zooming);
}

void ScrollView::handlePinch(PinchGestureRecognizer& pinch)
{
    auto self = sharedAs<ScrollView>();
    auto view = zoomView();
    auto delegate = this->delegate();
    auto state = pinch.state();
    if (state == GestureRecognizerState::Began) {
        if (!view)
            return;
        if (m_motion != Motion::None)
            finishMotion();
        m_zooming = true;
        m_pinchStartScale = m_zoomScale;
        Point at = pinch.locationInView(this);
        Point origin = view->frame().origin;
        // The content point between the fingers, in unscaled coordinates; it is kept under them
        // for the whole pinch. At 200 with origin 0 and scale 2 it is 100.
        m_pinchContentAnchor = { (at.x - origin.x) / m_zoomScale, (at.y - origin.y) / m_zoomScale };
        if (delegate)
            delegate->scrollViewWillBeginZooming(*this, view.get());
    }
    // Also ignores the rest of a pinch that found no view to zoom when it began.
    if (!m_zooming || !view)
        return;
    // Locations in a scroll view include its offset, which is taken off to get the distance from
    // the visible corner.
    Point visible = pinch.locationInView(this) - contentOffset();
    if (state == GestureRecognizerState::Began || state == GestureRecognizerState::Changed) {
        // Relative to the scale at the start of the pinch. With a maximum of 2, a pinch asking for
        // 4 shows 2 * 2^0.3, about 2.46, when zoom bounces, and 2 when it does not.
        double scale = m_pinchStartScale * pinch.scale();
        // Past the limits the content follows the fingers reluctantly, or not at all.
        if (scale > m_maximumZoomScale)
            scale = m_bouncesZoom ? m_maximumZoomScale * std::pow(scale / m_maximumZoomScale, 0.3)
                                  : m_maximumZoomScale;
        else if (scale < m_minimumZoomScale)
            scale = m_bouncesZoom ? m_minimumZoomScale * std::pow(scale / m_minimumZoomScale, 0.3)
                                  : m_minimumZoomScale;
        applyZoom(scale, m_pinchContentAnchor, visible);
        return;
    }
    if (state == GestureRecognizerState::Ended || state == GestureRecognizerState::Cancelled) {
        // A scale past a limit snaps back at once, about the same anchor. m_zooming stays set
        // meanwhile, so a size or inset change made in a callback does not clamp the offset.
        double scale = clamp(m_zoomScale, m_minimumZoomScale, m_maximumZoomScale);
        if (scale != m_zoomScale)
            applyZoom(scale, m_pinchContentAnchor, visible);
        clampOffset();
        m_zooming = false;
        if (delegate)
            delegate->scrollViewDidEndZooming(*this, view.get(), m_zoomScale);
    }
}

} // namespace ui
