#pragma once

#include "platform/base/HookPoint.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>

namespace base {
class DisplayLink;
}

namespace ui {

class PanGestureRecognizer;
class PinchGestureRecognizer;
class ScrollView;
class Window;

// What a scroll view tells its delegate. Velocities are in points per millisecond of the content
// offset (positive: the offset grows).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // Every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView&) { }
    virtual void scrollViewWillBeginDragging(ScrollView&) { }
    // At the end of a drag, with where it would come to rest; the delegate may choose another rest.
    virtual void scrollViewWillEndDragging(
        ScrollView&, const Point& /*velocity*/, Point& /*targetContentOffset*/)
    {
    }
    // willDecelerate: the content keeps moving (momentum or bouncing back).
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) { }
    virtual void scrollViewWillBeginDecelerating(ScrollView&) { }
    // The motion after a drag has stopped (at rest, or stopped by a touch).
    virtual void scrollViewDidEndDecelerating(ScrollView&) { }
    // An animated setContentOffset or scrollRectToVisible has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) { }
    virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView&) { }
    // The view that zooming scales (none: no zooming).
    virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) { }
    virtual void scrollViewDidZoom(ScrollView&) { }
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) { }
    virtual void scrollViewDidChangeAdjustedContentInset(ScrollView&) { }
};

// How the safe area adds to the content inset: Automatic and ScrollableAxes add it on the axes that
// scroll (content larger than the view, or always-bounce), Always on all, Never on none.
enum class ContentInsetAdjustmentBehavior { Automatic, ScrollableAxes, Never, Always };
enum class ScrollIndicatorStyle { Default, Black, White };
// What a drag of the content does to the software keyboard: nothing; take it down as the drag
// begins; or take it down once the finger has pulled the content down into the keyboard.
enum class KeyboardDismissMode { None, OnDrag, Interactive };

// A view whose bounds origin is the content offset: it shows the part of its content (its
// subviews, laid out in content coordinates) that the offset selects. It scrolls by its own pan
// recogniser, zooms by its pinch recogniser (with a delegate's view for zooming), decelerates after
// a drag with the platform's exponential decay, rubber-bands past the edges and springs back, and
// snaps to pages. Every motion runs on the run loop's display link, so a manual clock drives it.
//
// The valid offsets run from (-left, -top) of the adjusted inset to the content size plus the
// adjusted right and bottom insets less the bounds size (never below the minimum).
class ScrollView : public View, public GestureBeginPolicy {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;
    static std::shared_ptr<ScrollView> create(const Rect& frame = {})
    {
        return std::make_shared<ScrollView>(frame);
    }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // Content offset and size.
    Point contentOffset() const { return bounds().origin; }
    // Not clamped; stops a running scroll animation.
    void setContentOffset(const Point& offset);
    // Animated: moves there over scrollAnimationDuration, then scrollViewDidEndScrollingAnimation;
    // an offset equal to the current one starts nothing.
    void setContentOffset(const Point& offset, bool animated);
    static constexpr double scrollAnimationDuration = 0.3;
    // Scrolls the least distance that shows `rect` (content coordinates), within the valid offsets.
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Changing the content size or the inset leaves the offset where it is, unless that falls
    // outside the valid offsets while the content rests: then it moves to the nearest valid one.
    Size contentSize() const { return m_contentSize; }
    virtual void setContentSize(const Size& size);
    EdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& insets);
    EdgeInsets adjustedContentInset() const;
    ContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return m_adjustmentBehavior; }
    void setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior behavior);
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // Behaviour switches.
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce);
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce);
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool paging) { m_pagingEnabled = paging; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool scrolls) { m_scrollsToTop = scrolls; }
    KeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismissMode; }
    void setKeyboardDismissMode(KeyboardDismissMode mode) { m_keyboardDismissMode = mode; }
    // Content touches wait a moment (contentTouchDelay) in case the finger starts a scroll.
    bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool delays);
    static constexpr double contentTouchDelay = 0.15;
    // A drag that begins cancels the content's touches (when touchesShouldCancelInContentView
    // allows it for the touched view).
    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool cancels);
    // Default: true unless the view is a control.
    virtual bool touchesShouldCancelInContentView(View* view) const;
    // Per millisecond: what remains of the velocity after each millisecond of momentum.
    static constexpr double decelerationRateNormal = 0.998;
    static constexpr double decelerationRateFast = 0.99;
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate);

    // Indicators (kept for the owner; the stand-in draws none).
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalIndicator = shows; }
    ScrollIndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    void setIndicatorStyle(ScrollIndicatorStyle style) { m_indicatorStyle = style; }
    EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { m_indicatorInsets = insets; }
    void flashScrollIndicators() { }

    // Zooming: between the minimum and maximum scale (1 and 1: no zooming), of the delegate's view
    // for zooming, which is scaled by a transform with its frame's origin kept and sets the content
    // size.
    double minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(double scale);
    double maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(double scale);
    double zoomScale() const { return m_zoomScale; }
    // Clamped; keeps the centre of the visible area. Animated calls scrollViewDidEndZooming at the end.
    void setZoomScale(double scale, bool animated = false);
    // Zooms so that `rect` (in the zoom view's coordinates) fills the view, centred.
    void zoomToRect(const Rect& rect, bool animated);
    bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool bounces) { m_bouncesZoom = bounces; }
    bool isZooming() const { return m_zooming; }

    // Motion states: a finger is on the content; it drags it; the content moves on after a drag.
    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return m_pan; }
    // Present while zooming is possible (the maximum above the minimum).
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return m_pinch; }

    // The drag as the pan recogniser reports it, which tests may drive directly: fingerDown stops
    // any momentum, dragBegan starts dragging, dragMoved takes the finger's translation since the
    // drag began (in the view's coordinates), dragEnded the finger's velocity in points per second,
    // then the content decelerates, bounces back or snaps to its page. fingerUp without a drag lets
    // go (bouncing back when the content was left past an edge).
    void fingerDown();
    void fingerUp();
    void dragBegan();
    void dragMoved(const Point& translation);
    void dragEnded(const Point& velocity);

    // A tap on the status bar: the one visible scroll view of the window that scrolls to top (none
    // when several do) scrolls to its top, animated, then tells its delegate. Answers whether one did.
    static bool scrollToTopInWindow(Window& window);
    // The same for this view (asks the delegate first); answers whether it scrolls.
    bool scrollToTop();

    // Whether its own pan and pinch may begin. The platform's rule is defaultGestureShouldBegin;
    // gestureShouldBeginHook() lets the engine replace it.
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;
    bool defaultGestureShouldBegin(GestureRecognizer& recognizer);
    static base::HookPoint<bool(ScrollView&, GestureRecognizer&)>& gestureShouldBeginHook();

    // Whether the content can move along each axis (content larger than the view, or always-bounce).
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;

protected:
    // Moves the content offset by `delta` without stopping what moves it: a drag goes on from the
    // shifted place, and a deceleration, bounce or animation arrives shifted as much. For a
    // subclass whose content above the visible area changed size, so that what is shown stays put.
    void shiftContentOffset(const Point& delta);
    // Where a drag released at `velocity` (points per millisecond) comes to rest, given the scroll
    // view's own choice (`proposed`: the momentum's end, or the page with paging), before the
    // delegate's scrollViewWillEndDragging may change it. By default the proposed offset.
    virtual Point targetContentOffsetForDragEnd(const Point& proposed, const Point& /*velocity*/)
    {
        return proposed;
    }

private:
    class TouchTracker;
    class ContentTouchDelayer;

    enum class Motion { None, Decelerating, Animating, ScrollingToTop, Zooming };
    struct Axis {
        enum class Kind { Rest, Decelerate, Spring } kind = Kind::Rest;
        double from = 0;
        double to = 0;
        int edge = 0; // springs: -1 back to the minimum, 1 to the maximum (followed as insets change)
        double velocity = 0; // points per millisecond at the start (springs)
        double rate = 0; // decay per millisecond (decelerate), angular frequency (spring)
        double startMs = 0; // when this axis began to move, in milliseconds of the motion
        bool done = true;
    };

    void didScroll();
    // Moves the content without stopping any motion.
    void moveContent(const Point& offset);
    // After anything that may change the adjusted inset: tells the delegate, and with
    // followSafeArea keeps an offset that sat at the minimum there.
    void updateAdjustedContentInset(bool followSafeArea);
    void updatePinchRecognizer();
    void handlePan(PanGestureRecognizer& pan);
    void handlePinch(PinchGestureRecognizer& pinch);

    // Motion on the display link.
    void startMotion(Motion motion);
    void stopMotion();
    void tick(double timestamp);
    void finishMotion();
    double axisPosition(Axis& axis, double milliseconds, double minimum, double maximum) const;
    // After a drag: how each axis moves on from the current offset, given where it was released
    // and whether that was past an edge (of the range at that moment).
    void prepareAxes(const Point& velocity, const Point& target, bool pastEdgeX, bool pastEdgeY);
    Point restingTarget(const Point& velocity) const;
    Point clamped(const Point& offset) const;
    double pixel() const;
    double rubberBand(double raw, double minimum, double maximum, double dimension) const;
    double unRubberBand(double shown, double minimum, double maximum, double dimension) const;

    std::shared_ptr<View> zoomView();
    void applyZoom(double scale, const Point& contentAnchor, const Point& visibleAnchor);
    void clampOffset();
    // After the insets or the content size changed: content left past an edge while nothing moves
    // it goes to the edge (animated when inside an animation block).
    void adjustContentOffsetIfNeeded();
    void startSpring(
        Axis& axis, double position, double velocity, double minimum, double maximum, double atMs) const;

    std::weak_ptr<ScrollViewDelegate> m_delegate;
    Size m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_lastAdjustedInset;
    EdgeInsets m_indicatorInsets;
    ContentInsetAdjustmentBehavior m_adjustmentBehavior = ContentInsetAdjustmentBehavior::Automatic;
    ScrollIndicatorStyle m_indicatorStyle = ScrollIndicatorStyle::Default;
    double m_decelerationRate = decelerationRateNormal;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_pagingEnabled = false;
    bool m_scrollEnabled = true;
    bool m_scrollsToTop = true;
    KeyboardDismissMode m_keyboardDismissMode = KeyboardDismissMode::None;
    bool m_delaysContentTouches = true;
    bool m_canCancelContentTouches = true;
    bool m_showsHorizontalIndicator = true;
    bool m_showsVerticalIndicator = true;

    double m_minimumZoomScale = 1;
    double m_maximumZoomScale = 1;
    double m_zoomScale = 1;
    bool m_bouncesZoom = true;
    bool m_zooming = false;
    double m_pinchStartScale = 1;
    Point m_pinchContentAnchor;

    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    Point m_dragStartRaw; // the offset a zero translation gives, before rubber-banding

    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<PinchGestureRecognizer> m_pinch;
    std::shared_ptr<GestureRecognizer> m_touchTracker;
    std::shared_ptr<GestureRecognizer> m_touchDelayer;

    std::shared_ptr<base::DisplayLink> m_link;
    Motion m_motion = Motion::None;
    double m_motionStart = 0;
    Axis m_axisX;
    Axis m_axisY;
    // Animated offset and zoom changes.
    Point m_animationFrom;
    Point m_animationTo;
    double m_zoomFrom = 1;
    double m_zoomTo = 1;
    Point m_zoomContentAnchor;
    Point m_zoomVisibleAnchor;
};

} // namespace ui
