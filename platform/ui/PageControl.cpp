/*
 * Draws a centred row of dots and turns a finished touch into a step of one page. The page count
 * and the current page are the state; their setters clamp and ask for a redraw, and drawing, size
 * and dot positions are worked out from them on each call. Only the touch path sends ValueChanged,
 * so changes made by code are silent.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Touch.h"

#include <algorithm>
#include <cairo.h>
#include <numbers>

namespace ui {

namespace {

    const Color defaultIndicatorColor { 1, 1, 1, 0.3 };
    const Color defaultCurrentIndicatorColor { 1, 1, 1, 1 };

} // namespace

PageControl::PageControl(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

PageControl::~PageControl() = default;

void PageControl::setNumberOfPages(int pages)
{
    m_numberOfPages = std::max(pages, 0);
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs when there are no
    // pages. On page 4 of 5, a cut to 3 pages gives page 2.
    m_currentPage = std::clamp(m_currentPage, 0, std::max(m_numberOfPages - 1, 0));
    setNeedsDisplay();
    // The fitting size depends on the count, so the parent has to lay out again.
    if (auto parent = superview())
        parent->setNeedsLayout();
}

void PageControl::setCurrentPage(int page)
{
    m_currentPage = std::clamp(page, 0, std::max(m_numberOfPages - 1, 0));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> color)
{
    m_indicatorTint = std::move(color);
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> color)
{
    m_currentIndicatorTint = std::move(color);
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    // Without this case, zero pages would give a width of -9.
    if (pages <= 0)
        return { 0, height };
    return { pages * dotSize + (pages - 1) * dotSpacing, height };
}

Rect PageControl::indicatorRect(int page) const
{
    Rect b = bounds();
    double width = sizeForNumberOfPages(m_numberOfPages).width;
    // Three dots are 3 * 7 + 2 * 9 = 39 wide; with the centre at 50 they start at 30.5, 46.5 and
    // 62.5.
    double x = b.midX() - width / 2 + page * (dotSize + dotSpacing);
    return { x, b.midY() - dotSize / 2, dotSize, dotSize };
}

void PageControl::draw(cairo_t* cr, const Rect&)
{
    if (!showsIndicators())
        return;
    InterfaceStyle style = effectiveInterfaceStyle();
    for (int page = 0; page < m_numberOfPages; ++page) {
        Color color = (page == m_currentPage ? m_currentIndicatorTint.value_or(defaultCurrentIndicatorColor)
                                             : m_indicatorTint.value_or(defaultIndicatorColor))
                          .resolvedFor(style);
        Rect dot = indicatorRect(page);
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        // cairo_arc would draw a line from any current point left on the path, so each dot starts
        // a new one.
        cairo_new_path(cr);
        cairo_arc(cr, dot.midX(), dot.midY(), dotSize / 2, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
}

void PageControl::endTrackingWithTouch(const Touch* touch, const Event* event)
{
    Control::endTrackingWithTouch(touch, event);
    if (!touch || !showsIndicators() || !isPointInsideForTracking(touch->locationInView(this)))
        return;
    // The setter clamps, so a tap on the right half at the last page leaves the page as it was and
    // sends nothing.
    int before = m_currentPage;
    setCurrentPage(touch->locationInView(this).x < bounds().midX() ? m_currentPage - 1 : m_currentPage + 1);
    if (m_currentPage != before)
        sendActionsForControlEvents(ControlEventValueChanged);
}

} // namespace ui
