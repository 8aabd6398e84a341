/*
 * Keeps a text and its attributes in step with a text layout, measures it and paints it. The
 * setters here store their value, and those that affect the layout push it there through
 * refreshLayout; a change that may alter the size also resets m_textHeight to 0, which stands for
 * not measured yet. sizeThatFits fills the measured height, the width it was asked for and
 * m_drawAfterLineSpacing, and drawing reads these, measuring again at the bounds when they are out
 * of date. The layout and the measurements are mutable because const measuring refreshes them.
 */
#include "native/core/text/QNTLabel.h"

#include "native/core/text/QNTCopyMenu.h"

#include "platform/ui/CairoOwners.h"
#include "platform/ui/Font.h"
#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <cfloat>
#include <cmath>

QNTLabel::QNTLabel(const ui::Rect& frame, std::weak_ptr<const QNTUnitContext> pageContext)
    : ui::View(frame)
    , m_attribute(std::move(pageContext))
    , m_textColor(ui::Color::label())
{
    // Lets the attribute pass the colour and line count it reads from a style back to this label.
    m_attribute.setDelegate(this);
    setUserInteractionEnabled(false);
}

void QNTLabel::refreshLayout() const
{
    // Direction marks go only into the layout's copy; m_text stays as given, so copyText returns
    // it without them.
    if (m_attribute.writingDirection().empty())
        m_layout.setText(m_text);
    else
        m_layout.setText(m_attribute.layoutText(m_text));
    m_attribute.applyTo(m_layout);
    m_layout.setNumberOfLines(m_numberOfLines);
}

void QNTLabel::setText(std::string text)
{
    m_text = std::move(text);
    m_textHeight = 0;
    refreshLayout();
    setNeedsDisplay();
}

void QNTLabel::setFont(std::shared_ptr<ui::Font> font)
{
    m_attribute.setFont(std::move(font));
    m_textHeight = 0;
    refreshLayout();
    setNeedsDisplay();
}

void QNTLabel::setTextAlignment(ui::TextAlignment alignment)
{
    m_attribute.setTextAlignment(alignment);
    refreshLayout();
    setNeedsDisplay();
}

bool QNTLabel::_setStyle(const QNTStyleDictionary& style)
{
    bool needsLayout = false;
    m_attribute.setStyle(style, needsLayout);
    if (needsLayout)
        m_textHeight = 0;
    // Needed even if setStyle already came back through setNumberOfLines: that refresh ran before
    // the later properties were read.
    refreshLayout();
    setNeedsDisplay();
    return needsLayout;
}

void QNTLabel::setTextColor(const std::optional<ui::Color>& color)
{
    m_textColor = color.value_or(ui::Color::label());
    setNeedsDisplay();
}

void QNTLabel::setNumberOfLines(int lines)
{
    m_numberOfLines = lines;
    m_textHeight = 0;
    refreshLayout();
}

void QNTLabel::layoutSubviews()
{
    ui::View::layoutSubviews();
    measureAtBoundsIfNeeded();
}

void QNTLabel::measureAtBoundsIfNeeded() const
{
    // The layout's last question may have been another width than the frame's (a candidate size,
    // or an answer it kept from an earlier pass): what is drawn is measured at the frame.
    ui::Size size = bounds().size;
    // An empty width does not discard a height already measured.
    if (m_textHeight == 0 || (size.width > 0 && size.width != m_measuredWidth))
        sizeThatFits(size);
}

ui::Size QNTLabel::sizeThatFits(const ui::Size& size) const
{
    const ui::Font& font = *m_attribute.font();
    double spacing = pLineSpacing();
    double height = size.height;
    if (m_numberOfLines == 1 && height == DBL_MAX)
        height = font.lineHeight() + spacing;
    refreshLayout();
    m_measuredWidth = size.width;
    ui::Size measured = m_layout.sizeThatFits({ size.width, height });
    // A single line measures with its line spacing below it (several lines only between them), so
    // that a one-line text is drawn centred in its line height plus spacing.
    if (!m_text.empty() && spacing > 0 && m_layout.lineCount({ size.width, height }) == 1)
        measured.height += spacing;
    // With a line height of 19 and spacing 1.5, one line measures 20.5, sets the flag and gives
    // 21. Two lines measuring 39.5 leave it unset and get the spacing added below the last: 41. A
    // negative spacing of -3 was not added above, so one line gives 19 - 3 = 16.
    m_drawAfterLineSpacing = std::fabs(font.lineHeight() + spacing - measured.height) < 1e-9;
    m_textHeight = std::ceil(measured.height + (m_drawAfterLineSpacing ? 0 : spacing));
    return { std::ceil(measured.width), m_textHeight };
}

double QNTLabel::actualTextHeight() const
{
    measureAtBoundsIfNeeded();
    return m_textHeight;
}

void QNTLabel::draw(cairo_t* cr, const ui::Rect& rect)
{
    ui::View::draw(cr, rect);
    drawTextInRect(cr, bounds());
}

void QNTLabel::drawTextInRect(cairo_t* cr, const ui::Rect& rect)
{
    if (m_text.empty())
        return;
    refreshLayout();
    ui::InterfaceStyle style = effectiveInterfaceStyle();
    ui::Rect textRect = rect;
    if (m_drawDefault) {
        // As a plain label: the text's height centred in the rectangle.
        ui::Size measured = m_layout.sizeThatFits(rect.size);
        textRect
            = { rect.x(), rect.y() + (rect.height() - measured.height) / 2, rect.width(), measured.height };
    } else {
        // Asked first because it may measure again and change m_drawAfterLineSpacing, which picks
        // the position next.
        double height = actualTextHeight();
        double y = m_drawAfterLineSpacing ? pLineSpacing() * 0.5 : rect.y();
        textRect = { rect.x(), y, rect.width(), height };
    }
    // The shadow goes under the text, and drawShadow changes the layout's colour, so the text
    // colour is set after it.
    if (const auto& shadow = m_attribute.shadow()) {
        ui::Rect shadowRect = textRect;
        shadowRect.origin = shadowRect.origin + ui::Point { shadow->offset.width, shadow->offset.height };
        drawShadow(cr, shadowRect, shadow->blurRadius, shadow->color.value_or(m_textColor), style);
    }
    m_layout.setTextColor(m_textColor);
    m_layout.draw(cr, textRect, style);
}

void QNTLabel::drawShadow(
    cairo_t* cr, const ui::Rect& rect, double blurRadius, const ui::Color& color, ui::InterfaceStyle style)
{
    m_layout.setTextColor(color);
    if (!(blurRadius > 0)) {
        m_layout.draw(cr, rect, style);
        return;
    }
    // The text's coverage drawn into a mask with room for the blur, blurred (a Gaussian of half
    // the radius, as a CSS blur), then painted in the shadow's colour.
    double dx = 1, dy = 0;
    // The length of a transformed unit vector gives the device pixels per unit, so the mask is as
    // sharp as the target.
    cairo_user_to_device_distance(cr, &dx, &dy);
    double scale = std::hypot(dx, dy);
    if (!(scale > 0))
        scale = 1;
    // A radius of 4 gives a margin of 6: a 100 by 20 text needs an area of 112 by 32, or 224 by 64
    // pixels at scale 2.
    double margin = std::ceil(blurRadius * 1.5);
    ui::Rect area { rect.x() - margin, rect.y() - margin, rect.width() + 2 * margin,
        rect.height() + 2 * margin };
    double pixelWidth = std::ceil(area.width() * scale);
    double pixelHeight = std::ceil(area.height() * scale);
    constexpr double largest = 8192;
    // An empty or oversized mask is not allocated; the shadow is then drawn unblurred.
    if (!(pixelWidth > 0) || !(pixelHeight > 0) || pixelWidth > largest || pixelHeight > largest) {
        m_layout.draw(cr, rect, style);
        return;
    }
    ui::SurfacePtr mask(cairo_image_surface_create(
        CAIRO_FORMAT_A8, static_cast<int>(pixelWidth), static_cast<int>(pixelHeight)));
    {
        ui::CairoPtr maskContext(cairo_create(mask.get()));
        cairo_scale(maskContext.get(), scale, scale);
        // Opaque, because the mask keeps only coverage; the shadow's own alpha is applied once,
        // when it is painted.
        m_layout.setTextColor(ui::Color(0, 0, 0, 1));
        m_layout.draw(maskContext.get(), { margin, margin, rect.width(), rect.height() }, style);
    }
    // Cairo needs a flush before its pixels are changed directly and a dirty mark after.
    cairo_surface_flush(mask.get());
    ui::Renderer::boxBlur(mask.get(), blurRadius / 2 * scale);
    cairo_surface_mark_dirty(mask.get());
    ui::Color resolved = color.resolvedFor(style);
    cairo_save(cr);
    cairo_translate(cr, area.x(), area.y());
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_rgba(cr, resolved.red(), resolved.green(), resolved.blue(), resolved.alpha());
    cairo_mask_surface(cr, mask.get(), 0, 0);
    cairo_restore(cr);
}

void QNTLabel::showMenu(bool show)
{
    if (show)
        QNTCopyMenu::show(*this);
    else
        QNTCopyMenu::hide();
}

std::optional<std::string> QNTLabel::copyText() const
{
    if (!m_userSelectEnabled || m_text.empty())
        return std::nullopt;
    return m_text;
}
