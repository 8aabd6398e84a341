/*
 * Draws a ring of fading spokes as a busy sign. startAnimating stores the clock's time and shows
 * the view, draw works out the brightest spoke from the time since then, and stopAnimating ends
 * the turning and may hide the view. No step counter is kept: the position follows from the clock
 * alone, so late or uneven redraws do not change the speed.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/base/RunLoop.h"

#include <cairo.h>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

    constexpr int spokes = 12;
    // One turn of the highlight per second.
    constexpr double turnsPerSecond = 1;

} // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View({ {}, sizeForStyle(style) })
    , m_style(style)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() = default;

Size ActivityIndicatorView::sizeForStyle(ActivityIndicatorStyle style)
{
    bool large = style == ActivityIndicatorStyle::Large || style == ActivityIndicatorStyle::WhiteLarge;
    return large ? Size { 37, 37 } : Size { 20, 20 };
}

Size ActivityIndicatorView::sizeThatFits(const Size&) const
{
    return sizeForStyle(m_style);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    Rect frame = this->frame();
    Size size = sizeForStyle(style);
    // Grows or shrinks about the centre: a 20-point view at x 100 has its middle at 110, so the
    // 37-point size starts at 91.5.
    setFrame({ frame.midX() - size.width / 2, frame.midY() - size.height / 2, size.width, size.height });
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const
{
    if (m_color)
        return *m_color;
    switch (m_style) {
    case ActivityIndicatorStyle::White:
    case ActivityIndicatorStyle::WhiteLarge:
        return Color::white();
    case ActivityIndicatorStyle::Gray:
        return { 0.5, 0.5, 0.5, 1 };
    default:
        return Color::dynamic({ 0.24, 0.24, 0.26, 0.6 }, { 0.92, 0.92, 0.96, 0.6 });
    }
}

void ActivityIndicatorView::setColor(std::optional<Color> color)
{
    m_color = std::move(color);
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // While turning, the new choice waits for stopAnimating.
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicatorView::startAnimating()
{
    // A second start would otherwise reset the start time and make the highlight jump.
    if (m_animating)
        return;
    m_animating = true;
    m_startTime = base::RunLoop::main().now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

void ActivityIndicatorView::draw(cairo_t* cr, const Rect& rect)
{
    Color c = color().resolvedFor(effectiveInterfaceStyle());
    double radius = std::min(rect.width(), rect.height()) / 2;
    double head = 0;
    if (m_animating) {
        double turns = (base::RunLoop::main().now() - m_startTime) * turnsPerSecond;
        // Keeps the fraction of the current turn and steps in whole spokes: 1.3 seconds after the
        // start, 0.3 of 12 is 3.6, so the head is spoke 3.
        head = std::floor((turns - std::floor(turns)) * spokes);
    }
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, radius * 0.18));
    for (int i = 0; i < spokes; ++i) {
        // Spoke 0 points straight up, and with y growing downwards the numbers run clockwise.
        double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        // The spoke at the head is brightest; those behind it fade.
        double age = std::fmod(head - i + spokes, spokes);
        // With the head at 3, spoke 3 has age 0 and full alpha, spoke 2 has age 1, and spoke 4,
        // the next to be lit, has age 11 and about 0.31 of it.
        double alpha = c.alpha() * (1.0 - 0.75 * age / spokes);
        cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), alpha);
        cairo_move_to(
            cr, rect.midX() + std::cos(angle) * radius * 0.45, rect.midY() + std::sin(angle) * radius * 0.45);
        cairo_line_to(
            cr, rect.midX() + std::cos(angle) * radius * 0.9, rect.midY() + std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace ui
