/*
 * Shows a horizontal bar of text entries and reports the index of the one that is tapped. Layout,
 * drawing and hit testing take their geometry from columns(), so captions, highlight, separators
 * and touch areas line up. Column widths are measured from the captions on each call, with nothing
 * cached. A touch marks an entry as pressed, sliding off clears it, and lifting on that same entry
 * runs the choose handler.
 */
#include "platform/ui/SelectionMenuView.h"

#include "platform/ui/CaptionView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Touch.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ui {

namespace {

    const Color barColor { 0.17, 0.17, 0.18, 0.96 };
    const Color pressedColor { 0.33, 0.33, 0.35, 1 };
    const Color separatorColor { 1, 1, 1, 0.25 };

} // namespace

SelectionMenuView::SelectionMenuView(std::vector<std::string> titles)
{
    setOpaque(false);
    setBackgroundColor(barColor);
    layer()->setCornerRadius(cornerRadius);
    // The highlight and separators are plain rectangles that reach the bar's edges; masking cuts
    // them to the rounded corners.
    layer()->setMasksToBounds(true);
    setTitles(std::move(titles));
}

void SelectionMenuView::setTitles(std::vector<std::string> titles)
{
    for (const auto& caption : m_captions)
        caption->removeFromSuperview();
    m_captions.clear();
    m_titles = std::move(titles);
    // The old index could name a different entry in the new list. With it cleared, a finger still
    // down ends without a choice.
    m_pressed.reset();
    auto font = Font::systemFont(fontSize);
    for (const auto& title : m_titles) {
        auto caption = CaptionView::create(title);
        caption->setFont(font);
        caption->setTextColor(Color::white());
        caption->setAlignment(TextAlignment::center);
        addSubview(caption);
        m_captions.push_back(caption);
    }
    // Must follow the loop, since the size is measured from the new captions.
    sizeToFit();
    setNeedsLayout();
    setNeedsDisplay();
}

std::vector<double> SelectionMenuView::naturalWidths() const
{
    std::vector<double> widths;
    widths.reserve(m_captions.size());
    for (const auto& caption : m_captions)
        widths.push_back(caption->sizeThatFits({}).width + 2 * titlePadding);
    return widths;
}

Size SelectionMenuView::sizeThatFits(const Size&) const
{
    auto widths = naturalWidths();
    if (widths.empty())
        return {};
    // Rounded up so that columns() need not shrink the entries: 50.3 + 60.4 gives 111, and the
    // spare 0.3 is shared as 0.15 each.
    return { std::ceil(std::accumulate(widths.begin(), widths.end(), 0.0)), barHeight };
}

// Gives each entry's left edge and width, in entry order. Natural widths 60 and 40 become 70 and
// 50 in a bar 120 wide, and 30 and 20 in one 50 wide.
std::vector<std::pair<double, double>> SelectionMenuView::columns() const
{
    auto widths = naturalWidths();
    double natural = std::accumulate(widths.begin(), widths.end(), 0.0);
    double available = bounds().width();
    // Wider than needed: the extra room goes to the entries evenly; narrower: in proportion.
    double extra = natural > 0 && available > natural ? (available - natural) / widths.size() : 0;
    // At most one of extra and factor has an effect. The natural > 0 tests also keep an empty list
    // from dividing by zero.
    double factor = natural > 0 && available < natural ? available / natural : 1;
    std::vector<std::pair<double, double>> result;
    double x = 0;
    for (double width : widths) {
        double column = width * factor + extra;
        result.emplace_back(x, column);
        x += column;
    }
    return result;
}

Rect SelectionMenuView::itemRect(size_t index) const
{
    auto all = columns();
    if (index >= all.size())
        return {};
    return { all[index].first, 0, all[index].second, bounds().height() };
}

std::optional<size_t> SelectionMenuView::itemIndexAt(const Point& point) const
{
    // Needed for the vertical test, as the loop compares x alone.
    if (!bounds().contains(point))
        return std::nullopt;
    auto all = columns();
    for (size_t i = 0; i < all.size(); ++i) {
        // Half-open, so a point on a shared edge belongs to the entry on its right.
        if (point.x >= all[i].first && point.x < all[i].first + all[i].second)
            return i;
    }
    return std::nullopt;
}

Rect SelectionMenuView::placement(const Size& size, const Rect& target, const Rect& area)
{
    double left = area.minX() + gap;
    double width = std::min(size.width, std::max(0.0, area.width() - 2 * gap));
    // The inner max keeps the upper limit from falling below the lower, which std::clamp requires.
    // With a gap of 10 and an area 15 wide from 0, the limits would otherwise be 10 and 5.
    double x = std::clamp(target.midX() - width / 2, left, std::max(left, area.maxX() - gap - width));
    double above = target.minY() - gap - size.height;
    double below = target.maxY() + gap;
    double y = above;
    // Above the target is preferred, then below; when neither fits, the bar goes to the area's top
    // and may cover the target.
    if (above < area.minY())
        y = below + size.height <= area.maxY() ? below : area.minY();
    return { x, y, width, size.height };
}

void SelectionMenuView::layoutSubviews()
{
    View::layoutSubviews();
    auto all = columns();
    for (size_t i = 0; i < m_captions.size() && i < all.size(); ++i)
        m_captions[i]->setFrame(
            Rect(all[i].first + titlePadding, 0, std::max(0.0, all[i].second - 2 * titlePadding), barHeight));
}

void SelectionMenuView::draw(cairo_t* cr, const Rect& rect)
{
    View::draw(cr, rect);
    auto all = columns();
    if (m_pressed && *m_pressed < all.size()) {
        cairo_set_source_rgba(
            cr, pressedColor.red(), pressedColor.green(), pressedColor.blue(), pressedColor.alpha());
        cairo_rectangle(cr, all[*m_pressed].first, 0, all[*m_pressed].second, rect.height());
        cairo_fill(cr);
    }
    cairo_set_source_rgba(
        cr, separatorColor.red(), separatorColor.green(), separatorColor.blue(), separatorColor.alpha());
    for (size_t i = 1; i < all.size(); ++i) {
        // Centres the line on a whole coordinate: a column starting at 70.3 gets a line from 69.5
        // to 70.5.
        cairo_rectangle(cr, std::round(all[i].first) - 0.5, 0, 1, rect.height());
        cairo_fill(cr);
    }
}

std::optional<size_t> SelectionMenuView::indexOfTouch(const TouchSet& touches) const
{
    if (touches.empty() || !touches.front())
        return std::nullopt;
    return itemIndexAt(touches.front()->locationInView(this));
}

void SelectionMenuView::setPressed(std::optional<size_t> index)
{
    if (index == m_pressed)
        return;
    m_pressed = index;
    setNeedsDisplay();
}

void SelectionMenuView::touchesBegan(const TouchSet& touches, const Event*)
{
    setPressed(indexOfTouch(touches));
}

void SelectionMenuView::touchesMoved(const TouchSet& touches, const Event*)
{
    // The finger sliding off the entry it pressed lets it go.
    if (m_pressed && indexOfTouch(touches) != m_pressed)
        setPressed(std::nullopt);
}

void SelectionMenuView::touchesEnded(const TouchSet& touches, const Event*)
{
    // Kept before the clearing below, so the highlight is already gone when the handler runs.
    auto pressed = m_pressed;
    setPressed(std::nullopt);
    auto index = indexOfTouch(touches);
    // Past this test index equals a set pressed value, so it holds an entry to pass on.
    if (!pressed || index != pressed || !m_chooseHandler)
        return;
    // A copy: the handler may replace the entries or drop the view.
    auto handler = m_chooseHandler;
    handler(*index);
}

void SelectionMenuView::touchesCancelled(const TouchSet&, const Event*)
{
    setPressed(std::nullopt);
}

} // namespace ui
