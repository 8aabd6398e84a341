/*
 * Slides a round badge down over a container view as the user swipes, and spins it while a refresh
 * runs. The header's own pan recogniser feeds handlePanGesture, which moves the state from 0
 * (idle) to 1 (dragging); the release then either starts refreshing (2) or sends the badge back.
 * The badge moves inside the header, which itself stays just above the container's top edge. A
 * repeating timer turns the badge in state 2 and ends itself on the first tick that finds another
 * state. The methods that move the badge need the one initWithContainerView creates.
 */
#include "XQEngine/elements/XQRefreshHeaderSwipe.h"

#include "platform/base/Timer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>

namespace {

ui::Color withHalfAlpha(const ui::Color& color)
{
    return ui::Color(color.red(), color.green(), color.blue(), 0.5);
}

void setSourceColor(cairo_t* cr, const ui::Color& color)
{
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
}

} // namespace

XQRefreshHeaderSwipeCenterView::XQRefreshHeaderSwipeCenterView(const ui::Rect& frame)
    : ui::View(frame)
    , m_progressColor(69 / 255.0, 192 / 255.0, 26 / 255.0)
    , m_progressColorAlpha(withHalfAlpha(m_progressColor))
    , m_bgColor(238 / 255.0, 238 / 255.0, 238 / 255.0)
{
}

void XQRefreshHeaderSwipeCenterView::setProgressColor(const ui::Color& color)
{
    m_progressColor = color;
    m_progressColorAlpha = withHalfAlpha(color);
    setNeedsDisplay();
}

void XQRefreshHeaderSwipeCenterView::setBgColor(const ui::Color& color)
{
    m_bgColor = color;
    setNeedsDisplay();
}

void XQRefreshHeaderSwipeCenterView::setEndAngle(double angle)
{
    m_endAngle = angle;
    setNeedsDisplay();
}

void XQRefreshHeaderSwipeCenterView::setShowArrow(bool show)
{
    m_showArrow = show;
    setNeedsDisplay();
}

const ui::Color& XQRefreshHeaderSwipeCenterView::arcColor() const
{
    // A finished drag sets exactly 1.0 * fullArc, so the solid colour appears just when the swipe
    // has gone far enough to refresh.
    return m_endAngle < fullArc ? m_progressColorAlpha : m_progressColor;
}

ui::Point XQRefreshHeaderSwipeCenterView::calcCircleCoordinateWithCenter(
    const ui::Point& center, double angle, double radius)
{
    // Sine goes to x and the cosine is subtracted from y, because y grows downwards: around (23,
    // 23) with radius 11.5, 90 degrees gives (34.5, 23).
    float radians = static_cast<float>(angle) * static_cast<float>(std::numbers::pi) / 180.0f;
    return { center.x + radius * std::sin(radians), center.y - radius * std::cos(radians) };
}

void XQRefreshHeaderSwipeCenterView::draw(cairo_t* cr, const ui::Rect&)
{
    const ui::Point center { radius, radius };
    cairo_save(cr);
    setSourceColor(cr, m_bgColor);
    cairo_arc(cr, center.x, center.y, radius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);

    setSourceColor(cr, arcColor());
    cairo_set_line_width(cr, 2);
    // Cairo's angles grow clockwise on screen, as the arc does.
    cairo_arc(cr, center.x, center.y, arcRadius, -std::numbers::pi / 2, m_endAngle - std::numbers::pi / 2);
    // The arrowhead grows with the arc. At the full 315 degrees its base runs from radius 10 to 13
    // and its tip lies at 327 degrees; at half the arc it is 10.75 to 12.25 with the tip 6 degrees
    // ahead.
    double f = std::min(m_endAngle / fullArc, 1.0);
    double degrees = m_endAngle * 180 / std::numbers::pi;
    // Without the arrow p1 and p2 coincide, which flattens the triangle to the line from there to
    // p3.
    ui::Point p1
        = calcCircleCoordinateWithCenter(center, degrees, m_showArrow ? arcRadius - 1.5 * f : arcRadius);
    ui::Point p2
        = calcCircleCoordinateWithCenter(center, degrees, m_showArrow ? arcRadius + 1.5 * f : arcRadius);
    ui::Point p3 = calcCircleCoordinateWithCenter(center, degrees + 12 * f, arcRadius);
    // Keeps the triangle apart from the arc's end; the single stroke below draws both.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, p1.x, p1.y);
    cairo_line_to(cr, p2.x, p2.y);
    cairo_line_to(cr, p3.x, p3.y);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
}

XQRefreshHeaderSwipe::XQRefreshHeaderSwipe(const ui::Rect& frame)
    : ui::View(frame)
{
    setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    setBackgroundColor(ui::Color::clear());
}

XQRefreshHeaderSwipe::~XQRefreshHeaderSwipe()
{
    if (m_rotatingTimer)
        m_rotatingTimer->invalidate();
}

std::shared_ptr<XQRefreshHeaderSwipe> XQRefreshHeaderSwipe::initWithContainerView(
    const std::shared_ptr<ui::View>& containerView, const std::shared_ptr<ui::ScrollView>& scrollView)
{
    using Badge = XQRefreshHeaderSwipeCenterView;
    // In a container 390 wide, x is (390 - 46) / 2 = 172. At y = -46 the header lies wholly
    // outside the container, whose clipping hides it at rest.
    double x = (std::trunc(containerView->bounds().size.width) - Badge::side) / 2;
    auto header = std::make_shared<XQRefreshHeaderSwipe>(ui::Rect(x, -Badge::side, Badge::side, Badge::side));
    // The scroll view is optional; without one the content offset counts as 0.
    if (scrollView)
        scrollView->setBounces(false);
    header->m_scrollView = scrollView;

    // The header owns the recogniser, so a strong reference in its callback would form a cycle.
    std::weak_ptr<XQRefreshHeaderSwipe> weak = header;
    header->m_pan = ui::PanGestureRecognizer::create([weak](ui::PanGestureRecognizer& pan) {
        auto strong = weak.lock();
        if (!strong)
            return;
        auto view = pan.view();
        strong->handlePanGesture(
            pan.state(), pan.translationInView(view.get()).y, pan.velocityInView(view.get()).y);
    });
    header->m_pan->setDelegate(header);
    containerView->addGestureRecognizer(header->m_pan);
    containerView->addSubview(header);
    containerView->setClipsToBounds(true);

    auto badge = std::make_shared<Badge>(header->bounds());
    badge->setBackgroundColor(ui::Color::clear());
    badge->layer()->setCornerRadius(Badge::radius);
    badge->layer()->setShadowColor(ui::Color(0, 0, 0));
    badge->layer()->setShadowOpacity(0.2);
    badge->layer()->setShadowRadius(2);
    badge->layer()->setShadowOffset(ui::Size { 0, 0 });
    badge->setHidden(true);
    header->addSubview(badge);
    header->m_centerView = badge;
    return header;
}

void XQRefreshHeaderSwipe::setBgColor(std::optional<ui::Color> color)
{
    if (color && m_centerView)
        m_centerView->setBgColor(*color);
}

void XQRefreshHeaderSwipe::setProgressColor(std::optional<ui::Color> color)
{
    if (color && m_centerView)
        m_centerView->setProgressColor(*color);
}

void XQRefreshHeaderSwipe::rotateBadge(double angle)
{
    // Adds to the current rotation; finishRefreshing sets the transform back to identity once the
    // badge is away.
    m_centerView->setTransform(m_centerView->transform().rotated(angle));
}

void XQRefreshHeaderSwipe::handlePanGesture(
    ui::GestureRecognizerState state, double translationY, double velocityY)
{
    auto scroll = scrollView();
    double offset = scroll ? scroll->contentOffset().y : 0;
    switch (state) {
    case ui::GestureRecognizerState::Began:
        m_originContentOffset = offset;
        break;
    case ui::GestureRecognizerState::Changed:
        // A swipe that starts with the page scrolled down first brings the page to its top.
        if (m_originContentOffset > 0 && offset > 0)
            break;
        panGestureChanged(translationY, velocityY);
        break;
    case ui::GestureRecognizerState::Possible:
        break;
    // Whatever else ends the gesture, a cancelled pan included, is handled like a release, so the
    // badge cannot stay halfway.
    default:
        panGestureEnded();
        break;
    }
}

void XQRefreshHeaderSwipe::panGestureChanged(double translationY, double velocityY)
{
    if (translationY <= 0)
        return;
    m_dragDown = velocityY > 0;
    // The first downward event only reveals the badge; the following ones move it. While
    // refreshing, just the direction is recorded.
    if (m_state == 0)
        beginDragging();
    else if (m_state == 1)
        showDraggingState(translationY - m_originContentOffset);
}

void XQRefreshHeaderSwipe::panGestureEnded()
{
    if (m_state == 0)
        finishRefreshing();
    else if (m_state == 1) {
        // The centre is distance + 23, so with the default offset a refresh needs a distance of at
        // least 83, a centre at 106.
        if (m_centerView->center().y >= m_minRefreshOffset + XQRefreshHeaderSwipeCenterView::radius)
            beginRefreshing();
        else
            finishRefreshing();
    }
}

void XQRefreshHeaderSwipe::beginDragging()
{
    m_state = 1;
    if (auto parent = superview())
        parent->bringSubviewToFront(this);
    m_centerView->setHidden(false);
    rotateBadge(std::numbers::pi / 2);
    m_centerView->setShowArrow(true);
}

void XQRefreshHeaderSwipe::showDraggingState(double distance)
{
    double m = m_minRefreshOffset;
    // The badge follows the finger up to twice the refresh offset, 166 by default, and then stays
    // where it was last put.
    if (distance < 2 * m) {
        ui::Point center = m_centerView->center();
        m_centerView->setCenter(ui::Point { center.x, distance + XQRefreshHeaderSwipeCenterView::radius });
    }
    m_centerView->setEndAngle(std::min(distance / m, 1.0) * XQRefreshHeaderSwipeCenterView::fullArc);
    // Added on each event, so the badge turns faster the further it is pulled: 0.015 radians at
    // 41.5 points, 0.03 at 83. Swiping back up reverses it.
    double turn = 0.03 * distance / m;
    rotateBadge(m_dragDown ? turn : -turn);
}

void XQRefreshHeaderSwipe::beginRefreshing()
{
    if (m_state == 2)
        return;
    m_state = 2;
    if (auto parent = superview())
        parent->bringSubviewToFront(this);
    m_centerView->setHidden(false);
    m_centerView->setEndAngle(XQRefreshHeaderSwipeCenterView::fullArc);

    std::weak_ptr<XQRefreshHeaderSwipe> weak = sharedAs<XQRefreshHeaderSwipe>();
    // A timer from the previous refresh may not have had its last tick yet; left running, it would
    // double the speed.
    if (m_rotatingTimer)
        m_rotatingTimer->invalidate();
    // The timer holds the header until its first tick after refreshing has ended.
    auto self = sharedAs<XQRefreshHeaderSwipe>();
    m_rotatingTimer = base::Timer::schedule(
        rotatingInterval, true, [self](base::Timer&) { self->handleRotatingTimer(); },
        base::RunLoopMode::Common);

    double x = m_centerView->center().x;
    double y = m_minRefreshOffset + XQRefreshHeaderSwipeCenterView::radius;
    // The block captures x and y by reference, so this relies on animate calling it before
    // returning. The refreshing block runs once the badge has reached its place.
    ui::View::animate(
        animationDuration,
        [&] {
            m_centerView->setCenter(ui::Point { x, y });
        },
        [weak](bool) {
            auto strong = weak.lock();
            if (strong && strong->m_refreshingBlock)
                strong->m_refreshingBlock();
        });
}

void XQRefreshHeaderSwipe::handleRotatingTimer()
{
    if (m_state == 2) {
        // 4.5 degrees every 0.01 seconds make a full turn in 80 ticks, about 0.8 seconds.
        rotateBadge(std::numbers::pi / 40);
        return;
    }
    if (m_rotatingTimer)
        m_rotatingTimer->invalidate();
    // Header and timer hold each other through the callback; dropping the timer here breaks that
    // cycle.
    m_rotatingTimer = nullptr;
}

void XQRefreshHeaderSwipe::finishRefreshing()
{
    if (!m_centerView)
        return;
    auto badge = m_centerView;
    double x = badge->center().x;
    static constexpr double rest = XQRefreshHeaderSwipeCenterView::radius;
    // After a refresh the badge shrinks on the spot and returns to rest unseen; after a short
    // swipe it slides back up. The completions hold the badge itself, so they do not depend on the
    // header still existing.
    if (m_state == 2) {
        ui::View::animate(
            animationDuration, [&] { badge->setTransform(badge->transform().scaled(0.1, 0.1)); },
            [badge, x](bool) {
                badge->setCenter(ui::Point { x, rest });
                badge->setTransform(ui::AffineTransform::identity());
                badge->setHidden(true);
            });
    } else {
        ui::View::animate(
            animationDuration,
            [&] {
                badge->setCenter(ui::Point { x, rest });
            },
            [badge](bool) {
                badge->setTransform(ui::AffineTransform::identity());
                badge->setHidden(true);
            });
    }
    // Changed only after the branch above has read it. The next timer tick sees 0 and stops the
    // rotation.
    m_state = 0;
    m_originContentOffset = 0;
}
