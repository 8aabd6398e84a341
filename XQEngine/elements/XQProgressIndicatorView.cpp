/*
 * Draws a white ring with a coloured arc and turns it with a rotation animation on the layer, so
 * the drawing itself knows no angle. The animation stored under animationKey is the only running
 * state: starting adds it, stopping removes it and isAnimating looks it up.
 */
#include "XQEngine/elements/XQProgressIndicatorView.h"

#include "platform/ui/BasicAnimation.h"

#include <cairo.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

XQProgressIndicatorView::XQProgressIndicatorView(const ui::Rect& frame)
    : ui::View(frame)
{
    setBackgroundColor(ui::Color::clear());
}

std::shared_ptr<XQProgressIndicatorView> XQProgressIndicatorView::create(const ui::Rect& frame)
{
    return std::make_shared<XQProgressIndicatorView>(frame);
}

XQProgressIndicatorView::~XQProgressIndicatorView() = default;

void XQProgressIndicatorView::startAnimating()
{
    startSpinning(*layer());
}

void XQProgressIndicatorView::startSpinning(ui::Layer& layer)
{
    // A repeated start leaves the running rotation alone; it would otherwise jump back to angle 0.
    if (layer.animationForKey(animationKey))
        return;
    auto spin = ui::BasicAnimation::create("transform.rotation");
    spin->setFromValue(0.0);
    spin->setToValue(2 * std::numbers::pi);
    spin->setDuration(1);
    // The count is practically endless, so the spin lasts until its key is removed.
    spin->setRepeatCount(FLT_MAX);
    spin->setRemovedOnCompletion(false);
    spin->setFillMode(ui::FillMode::Forwards);
    layer.addAnimation(spin, animationKey);
}

void XQProgressIndicatorView::stopAnimating()
{
    layer()->removeAnimationForKey(animationKey);
}

bool XQProgressIndicatorView::isAnimating() const
{
    return layer()->animationForKey(animationKey) != nullptr;
}

void XQProgressIndicatorView::draw(cairo_t* cr, const ui::Rect& rect)
{
    // The inset keeps the 2 point stroke inside: a side of 40 gives radius 18 and a stroke from 17
    // to 19. A side of 4 or less draws nothing.
    double radius = std::min(rect.width(), rect.height()) / 2 - 2;
    if (radius <= 0)
        return;
    double cx = rect.midX();
    double cy = rect.midY();
    cairo_save(cr);
    cairo_set_line_width(cr, 2);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_stroke(cr);
    // A sixth of the circle is painted over the white ring; a plain ring would look the same at
    // every angle.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, std::numbers::pi / 3);
    cairo_set_source_rgba(cr, 55 / 255.0, 122 / 255.0, 159 / 255.0, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
}
