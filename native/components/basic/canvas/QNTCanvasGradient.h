#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <string_view>
#include <vector>

// A gradient fill of the canvas: linear (type 0) from the start point to the end point, or
// radial (type 1) from the start circle to the end circle. Colour stops stay in the order added.
class QNTCanvasGradient {
public:
    enum Type : unsigned { Linear = 0, Radial = 1 };

    unsigned type() const { return m_type; }
    void setType(unsigned type) { m_type = type; }
    const std::vector<ui::Color>& colors() const { return m_colors; }
    void setColors(std::vector<ui::Color> colors) { m_colors = std::move(colors); }
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    double startRadius() const { return m_startRadius; }
    void setStartRadius(double radius) { m_startRadius = radius; }
    double endRadius() const { return m_endRadius; }
    void setEndRadius(double radius) { m_endRadius = radius; }
    ui::Point startPoint() const { return m_startPoint; }
    void setStartPoint(ui::Point point) { m_startPoint = point; }
    ui::Point endPoint() const { return m_endPoint; }
    void setEndPoint(ui::Point point) { m_endPoint = point; }

    // Appends a stop when 0 <= offset <= 1 and the text is a CSS colour; otherwise nothing.
    void addColorStop(double offset, std::string_view color);

private:
    unsigned m_type { Linear };
    std::vector<ui::Color> m_colors;
    std::vector<double> m_locations;
    double m_startRadius { 0 };
    double m_endRadius { 0 };
    ui::Point m_startPoint;
    ui::Point m_endPoint;
};
