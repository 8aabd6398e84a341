/*
 * Collects a gradient's color stops, keeping m_locations and m_colors paired by index in call
 * order.
 */
#include "native/components/basic/canvas/QNTCanvasGradient.h"

#include "XQEngine/foundation/XQColor.h"

void QNTCanvasGradient::addColorStop(double offset, std::string_view color)
{
    // Written as a negated range so that a NaN offset is refused too.
    if (!(offset >= 0 && offset <= 1) || color.empty())
        return;
    auto parsed = XQColor::colorFromNSString(color);
    if (!parsed)
        return;
    std::vector<double> locations = m_locations;
    locations.push_back(offset);
    std::vector<ui::Color> colors = m_colors;
    colors.push_back(*parsed);
    m_locations = std::move(locations);
    m_colors = std::move(colors);
}
