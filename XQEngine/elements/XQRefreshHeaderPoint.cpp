/*
 * Draws a ring of six dots and drives it as a pull-to-refresh header above a scroll view. While
 * the user drags, the scroll callbacks turn the content offset into the ring's progress; letting
 * go beyond thresholdDistance starts refreshing, which holds the content down through the top
 * inset until finishRefreshing animates that inset back. State 2 means refreshing and 0 idle, and
 * much of the code checks it to ignore its own changes to offset and inset. initWithScrollView
 * does not register the header as the delegate, so the scroll callbacks have to be passed to it.
 */
#include "XQEngine/elements/XQRefreshHeaderPoint.h"

#include "XQEngine/elements/XQProgressIndicatorView.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>

XQRefreshHeaderPointContentView::XQRefreshHeaderPointContentView(const ui::Rect& frame)
    : ui::View(frame)
    , m_pointColor(0.5, 0.5, 0.5)
{
    setBackgroundColor(ui::Color::clear());
}

void XQRefreshHeaderPointContentView::updateProgress(double progress)
{
    m_progress = progress;
    setNeedsDisplay();
}

void XQRefreshHeaderPointContentView::setPointColor(const ui::Color& color)
{
    m_pointColor = color;
    setNeedsDisplay();
}

void XQRefreshHeaderPointContentView::setPointSize(double size)
{
    m_pointSize = size;
    setNeedsDisplay();
}

void XQRefreshHeaderPointContentView::startAnimating()
{
    XQProgressIndicatorView::startSpinning(*layer());
}

void XQRefreshHeaderPointContentView::stopAnimating()
{
    // The key has to equal the one startSpinning adds the rotation under, or the ring would go on
    // turning.
    layer()->removeAnimationForKey(animationKey);
}

std::optional<XQRefreshHeaderPointContentView::Dot> XQRefreshHeaderPointContentView::dot(
    int index, const ui::Size& size) const
{
    // Each dot owns a sixth of the progress. At 0.25 dot 1 is full, dot 2 has growth (0.25 - 1/6)
    // * 6 = 0.5 and dot 3, which starts at 1/3, is not drawn.
    double start = (index - 1) / 6.0;
    if (!(m_progress > start))
        return std::nullopt;
    double growth = std::min((m_progress - start) * 6, 1.0);
    double angle = index * std::numbers::pi / 3;
    // The point size serves as a radius: in a 30-point view with size 4 a full dot lies 15 - 4 =
    // 11 from the centre and just touches the edge.
    double distance = (std::min(size.width, size.height) / 2 - m_pointSize) * growth;
    return Dot { { size.width / 2 + distance * std::cos(angle),
                     size.height / 2 + distance * std::sin(angle) },
        m_pointSize * growth };
}

void XQRefreshHeaderPointContentView::draw(cairo_t* cr, const ui::Rect& rect)
{
    cairo_save(cr);
    cairo_set_source_rgba(
        cr, m_pointColor.red(), m_pointColor.green(), m_pointColor.blue(), m_pointColor.alpha());
    for (int i = 1; i <= 6; ++i) {
        if (auto d = dot(i, rect.size)) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, d->center.x, d->center.y, d->radius, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

XQRefreshHeaderPoint::XQRefreshHeaderPoint(const ui::Rect& frame)
    : ui::View(frame)
    , m_contentView(
          std::make_shared<XQRefreshHeaderPointContentView>(ui::Rect(0, 0, contentSide, contentSide)))
{
    setAutoresizingMask(ui::FlexibleWidth);
    setBackgroundColor(ui::Color::systemBackground());
    // The ring needs its size before layoutFrame below, which reads it from the frame to centre
    // it.
    m_contentView->setPointColor(ui::Color(81 / 255.0, 83 / 255.0, 100 / 255.0));
    m_contentView->setPointSize(4);
    addSubview(m_contentView);
    layoutFrame(frame);
}

XQRefreshHeaderPoint::~XQRefreshHeaderPoint()
{
    if (m_insetAnimation)
        m_insetAnimation->cancel();
}

std::shared_ptr<XQRefreshHeaderPoint> XQRefreshHeaderPoint::initWithScrollView(
    const std::shared_ptr<ui::ScrollView>& scrollView)
{
    double width = std::trunc(scrollView->bounds().size.width);
    double height = std::trunc(ui::Screen::main().bounds().size.height);
    // One screen high and directly above the content, so the header's background fills whatever a
    // pull uncovers.
    auto header = std::make_shared<XQRefreshHeaderPoint>(ui::Rect(0, -height, width, height));
    scrollView->setBounces(true);
    scrollView->setAlwaysBounceVertical(true);
    scrollView->addSubview(header);
    header->m_scrollView = scrollView;
    return header;
}

void XQRefreshHeaderPoint::setState(int64_t state)
{
    if (state == 2) {
        m_contentView->startAnimating();
        m_contentView->updateProgress(1);
    } else if (state == 0) {
        m_contentView->stopAnimating();
    }
    m_state = state;
}

void XQRefreshHeaderPoint::calculateDefaultContentInsetTop()
{
    auto scroll = scrollView();
    // While refreshing, the inset is the enlarged one that holds the header open; storing it would
    // make that the resting value.
    if (m_state != 2 && scroll)
        m_defaultContentInsetTop = scroll->contentInset().top;
}

void XQRefreshHeaderPoint::didDefaultContentInsetChanged(const ui::EdgeInsets& insets)
{
    m_defaultContentInsetTop = insets.top;
    ui::Rect rect = frame();
    rect.origin.y = -rect.size.height - m_defaultContentInsetTop;
    setFrame(rect);
    layoutFrame(rect);
}

void XQRefreshHeaderPoint::layoutFrame(const ui::Rect& rect)
{
    ui::Size content = m_contentView->frame().size;
    // The ring is centred in the lowest band of the header. With height 800, band 65 and ring 30
    // its y is 800 - 65 + 17.5 = 752.5.
    double band = thresholdDistance();
    m_contentView->setFrame(ui::Rect((rect.size.width - content.width) / 2,
        rect.size.height - band + (band - content.height) / 2, content.width, content.height));
}

void XQRefreshHeaderPoint::layoutSubviews()
{
    ui::View::layoutSubviews();
    layoutFrame(bounds());
}

void XQRefreshHeaderPoint::scrollViewWillBeginDragging(ui::ScrollView&)
{
    calculateDefaultContentInsetTop();
}

void XQRefreshHeaderPoint::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    if (m_state == 2 || !scrollView.isDragging())
        return;
    double y = scrollView.contentOffset().y;
    // The gap below the ring, by default (65 - 30) / 2 = 17.5; progress starts once the pull has
    // passed it. With no inset, y = -41.25 gives 23.75 / 47.5 = 0.5, and y = -65 gives 1.
    double m = (m_refreshThreshold - m_contentView->frame().size.height) / 2;
    if (y <= -m)
        m_contentView->updateProgress(std::min(std::abs(m + y) / (thresholdDistance() - m), 1.0));
}

void XQRefreshHeaderPoint::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool)
{
    if (m_state != 2 && scrollView.contentOffset().y <= -thresholdDistance())
        beginRefreshing();
}

void XQRefreshHeaderPoint::animateInset(double target, bool refreshing)
{
    auto scroll = scrollView();
    if (!scroll)
        return;
    if (m_insetAnimation)
        m_insetAnimation->cancel();
    std::weak_ptr<XQRefreshHeaderPoint> weak = sharedAs<XQRefreshHeaderPoint>();
    m_insetAnimation = XQContentInsetAnimation::start(
        scroll, XQContentInsetAnimation::Edge::Top, target, [weak, refreshing] {
            auto strong = weak.lock();
            if (!strong)
                return;
            // Chosen when the animation ends, so a block set in the meantime is the one that runs.
            const Block& block = refreshing ? strong->m_refreshingBlock : strong->m_finishRefreshingBlock;
            if (block)
                block();
        });
}

void XQRefreshHeaderPoint::beginRefreshing()
{
    if (m_state == 2)
        return;
    // Set before the offset is touched, so that scroll callbacks this causes leave the progress at
    // 1.
    setState(2);
    auto scroll = scrollView();
    if (!scroll)
        return;
    // A refresh started from code may find the page at rest; it is then moved to where a
    // sufficient pull would have left it.
    if (scroll->contentOffset().y > -thresholdDistance())
        scroll->setContentOffset(ui::Point { 0, -thresholdDistance() });
    ui::EdgeInsets inset = scroll->contentInset();
    // The inset first matches the current offset so the content does not jump: released at -90, it
    // becomes 90 and then shrinks to the threshold distance in the posted animation.
    inset.top = -scroll->contentOffset().y;
    scroll->setContentInset(inset);
    std::weak_ptr<XQRefreshHeaderPoint> weak = sharedAs<XQRefreshHeaderPoint>();
    base::post([weak] {
        if (auto strong = weak.lock())
            strong->animateInset(strong->thresholdDistance(), true);
    });
}

void XQRefreshHeaderPoint::finishRefreshing()
{
    if (m_state == 0)
        return;
    setState(0);
    animateInset(m_defaultContentInsetTop, false);
}
