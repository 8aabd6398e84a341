/*
 * Turns a layer's colours and stops into one colour for a point along the gradient, using
 * effectiveLocations() to get exactly one stop per colour before colorAt() interpolates between
 * neighbours.
 */
#include "platform/ui/GradientLayer.h"

#include <algorithm>

namespace ui {

std::vector<double> GradientLayer::effectiveLocations() const
{
    if (m_locations.size() == m_colors.size() && !m_colors.empty())
        return m_locations;
    std::vector<double> even;
    // Three colours get 0, 0.5 and 1; a single one gets 0, which avoids dividing by zero.
    for (size_t i = 0; i < m_colors.size(); ++i)
        even.push_back(m_colors.size() == 1 ? 0 : double(i) / double(m_colors.size() - 1));
    return even;
}

Color GradientLayer::colorAt(double fraction) const
{
    if (m_colors.empty())
        return Color::clear();
    auto locations = effectiveLocations();
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= locations.front())
        return m_colors.front();
    for (size_t i = 1; i < m_colors.size(); ++i) {
        if (fraction <= locations[i]) {
            // The stop before lies below `fraction` here. Between stops 0.2 and 0.6, a fraction of
            // 0.3 gives t = 0.25.
            double span = locations[i] - locations[i - 1];
            double t = span > 0 ? (fraction - locations[i - 1]) / span : 1;
            Color a = m_colors[i - 1].resolved();
            Color b = m_colors[i].resolved();
            return { interpolate(a.red(), b.red(), t), interpolate(a.green(), b.green(), t),
                interpolate(a.blue(), b.blue(), t), interpolate(a.alpha(), b.alpha(), t) };
        }
    }
    return m_colors.back();
}

} // namespace ui
