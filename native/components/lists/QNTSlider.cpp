/*
 * Draws a slider with a fixed-height track and a thumb image made with cairo. Changes of size or
 * colour meet in drawThumb, which remembers what it last drew and skips equal requests.
 */
#include "native/components/lists/QNTSlider.h"

#include "platform/ui/Screen.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

QNTSlider::QNTSlider() = default;

void QNTSlider::setThumbSize(int32_t size)
{
    if (size == m_thumbSize)
        return;
    m_thumbSize = size;
    drawThumb();
}

void QNTSlider::setThumbTintColor(std::optional<ui::Color> color)
{
    ui::Slider::setThumbTintColor(color);
    // At the default size the tint passed to the base class is enough, so no image is made.
    if (m_thumbSize != m_defaultThumbSize)
        drawThumb();
}

void QNTSlider::drawThumb()
{
    ui::Color color = thumbTintColor().value_or(ui::Color::white());
    if (m_drawnSize == m_thumbSize && m_drawnColor == color)
        return;
    auto image = circleImageWithSize(m_thumbSize, color);
    // A failed image leaves the remembered size and colour untouched, so the next call tries
    // again.
    if (!image)
        return;
    m_drawnSize = m_thumbSize;
    m_drawnColor = color;
    setThumbImage(image, ui::ControlStateNormal);
    setThumbImage(image, ui::ControlStateHighlighted);
}

ui::Rect QNTSlider::trackRectForBounds(const ui::Rect& bounds) const
{
    return { 0, (bounds.height() - qntTrackHeight) / 2, bounds.width(), qntTrackHeight };
}

std::shared_ptr<ui::Image> QNTSlider::circleImageWithSize(double size, const ui::Color& color)
{
    double scale = ui::Screen::main().scale();
    // Rounding up keeps the whole circle inside the image: 15 points at scale 1.5 are 22.5 pixels,
    // so 23.
    int pixels = static_cast<int>(std::ceil(size * scale));
    auto image = ui::Image::create(pixels, pixels, scale);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_arc(cr, size / 2, size / 2, size / 2, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
    return image;
}
