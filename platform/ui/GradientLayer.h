#pragma once

#include "platform/ui/Layer.h"

#include <vector>

namespace ui {

// A layer that fills its bounds with a linear gradient from startPoint to endPoint (unit
// coordinates of the bounds), through `colors` at `locations` (fractions from 0 to 1; empty:
// evenly spaced). Drawn under the layer's border like a background.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> colors) { m_colors = std::move(colors); }
    // A list that does not match the colours one to one counts as empty.
    std::vector<double> effectiveLocations() const;
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    Point startPoint() const { return m_start; }
    void setStartPoint(const Point& point) { m_start = point; }
    Point endPoint() const { return m_end; }
    void setEndPoint(const Point& point) { m_end = point; }

    // The colour at a fraction of the way from start to end (clamped); clear without colours.
    Color colorAt(double fraction) const;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_start { 0.5, 0 };
    Point m_end { 0.5, 1 };
};

} // namespace ui
