/*
 * Turns the already split arguments of a linear or radial gradient into a painted image. Both
 * renderers follow the same path: they decide whether argument 0 is a direction or shape, work out
 * the geometry, read the remaining arguments as colour stops, and let paint fill the box with a
 * cairo pattern. The geometry has to come before the stops, because a position given as a length
 * is divided by the length of the gradient line or radius.
 */
#include "native/core/drawing/QNTGradient.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/drawing/QNTBorderDrawing.h"
#include "platform/ui/Image.h"

#include <cairo.h>

#include <array>
#include <cmath>
#include <utility>

namespace QNTGradient {

namespace {

    constexpr double sqrt2 = 1.414213562373095;

    std::string withoutSpaces(std::string_view text)
    {
        std::string out;
        for (char c : text) {
            if (c != ' ')
                out += c;
        }
        return out;
    }

    struct KeywordPoints {
        std::string_view keyword;
        ui::Point start;
        ui::Point end;
    };

    // Points are fractions of the box with y pointing down, so "totop" runs from y = 1 to y = 0.
    // Corner keywords are listed in both word orders, and keywords match only without spaces:
    // linearPoints strips them first, isValidLinearGradientDirection does not.
    constexpr std::array<KeywordPoints, 12> keywordPoints { {
        { "totop", { 0, 1 }, { 0, 0 } },
        { "toright", { 0, 0 }, { 1, 0 } },
        { "tobottom", { 0, 0 }, { 0, 1 } },
        { "toleft", { 1, 0 }, { 0, 0 } },
        { "tolefttop", { 1, 1 }, { 0, 0 } },
        { "totopleft", { 1, 1 }, { 0, 0 } },
        { "torighttop", { 0, 1 }, { 1, 0 } },
        { "totopright", { 0, 1 }, { 1, 0 } },
        { "toleftbottom", { 1, 0 }, { 0, 1 } },
        { "tobottomleft", { 1, 0 }, { 0, 1 } },
        { "torightbottom", { 0, 0 }, { 1, 1 } },
        { "tobottomright", { 0, 0 }, { 1, 1 } },
    } };

    const KeywordPoints* findKeyword(std::string_view direction)
    {
        for (const auto& entry : keywordPoints) {
            if (entry.keyword == direction)
                return &entry;
        }
        return nullptr;
    }

    void addStops(cairo_pattern_t* pattern, const Stops& stops)
    {
        // Indexes both lists together, which holds because colorStops appends a colour and its
        // location as a pair.
        for (size_t i = 0; i < stops.colors.size(); ++i) {
            ui::Color color = stops.colors[i].resolved();
            cairo_pattern_add_color_stop_rgba(
                pattern, stops.locations[i], color.red(), color.green(), color.blue(), color.alpha());
        }
    }

    // Takes over the pattern and destroys it on success and on failure alike, so a caller must not
    // use or destroy it afterwards.
    std::shared_ptr<ui::Image> paint(cairo_pattern_t* pattern, const ui::Size& size, double scale,
        const std::function<void(cairo_t*)>& transform)
    {
        auto [image, cr] = QNTBeginImageContext(size, scale);
        if (!cr) {
            cairo_pattern_destroy(pattern);
            return nullptr;
        }
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // The pattern takes the user space in force when it is set; the matrix (not the whole state,
        // which holds the source too) goes back afterwards.
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        if (transform)
            transform(cr);
        cairo_set_source(cr, pattern);
        cairo_set_matrix(cr, &matrix);
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_pattern_destroy(pattern);
        // Cairo may hold back drawing, so the surface is flushed before its pixels are read by
        // other means.
        cairo_surface_flush(image->cairoSurface());
        return image;
    }

} // namespace

bool isValidLinearGradientDirection(std::string_view direction)
{
    return findKeyword(direction) || QNTConvert::canConvertAngle(direction);
}

// An argument without a readable colour is skipped but still counts in the spacing: if the middle
// one of three linear arguments is unreadable, the others stay at 0 and 1.
Stops colorStops(const std::vector<std::string>& arguments, size_t first, Kind kind, double lineLength,
    const QNTUnitContext* context)
{
    Stops stops;
    if (first >= arguments.size())
        return stops;
    size_t n = arguments.size() - first;
    for (size_t k = 0; k < n; ++k) {
        auto tokens = QNTString::componentsSeparatedByWhitespaceString(arguments[first + k]);
        if (tokens.empty())
            continue;
        auto color = XQColor::colorFromNSString(tokens[0]);
        if (!color)
            continue;
        // Linear stops spread evenly from 0 to 1. Radial ones step by sqrt2 / n: with two colours
        // the second sits at 0.707 of the radius, which is half the longer side of the box and so
        // its edge.
        double automatic = kind == Kind::Linear ? (n > 1 ? static_cast<double>(k) / (n - 1) : 0)
                                                : static_cast<double>(k) * sqrt2 / n;
        if (tokens.size() == 1) {
            stops.colors.push_back(*color);
            stops.locations.push_back(automatic);
            continue;
        }
        // Each position adds a stop of the same colour, so "10% 30%" gives stops at 0.1 and 0.3
        // with a solid band between. A length of 50 on a line of 200 gives 0.25; other units, or a
        // line of zero length, fall back to the automatic place.
        for (size_t t = 1; t < tokens.size(); ++t) {
            QNTValue value = QNTConvert::convertValue(tokens[t], context);
            double location = automatic;
            if (value.unit == QNTValue::Percent)
                location = value.value / 100.0;
            else if (value.unit == QNTValue::Point && lineLength > 0)
                location = value.value / lineLength;
            stops.colors.push_back(*color);
            stops.locations.push_back(location);
        }
    }
    return stops;
}

// Returns whether argument 0 was a direction. On false the points run from top to bottom and the
// caller must read argument 0 as a colour.
bool linearPoints(
    const std::vector<std::string>& arguments, const ui::Size& size, ui::Point& start, ui::Point& end)
{
    std::string direction = arguments.empty() ? std::string() : withoutSpaces(arguments[0]);
    start = { 0, 0 };
    end = { 0, 1 };
    if (const KeywordPoints* keyword = findKeyword(direction)) {
        start = keyword->start;
        end = keyword->end;
        return true;
    }
    if (!QNTConvert::canConvertAngle(direction))
        return false;
    double a = QNTConvert::convertAngle(direction);
    double W = size.width;
    double H = size.height;
    // L is half the gradient line in points, and dividing by W and H turns the offsets into box
    // fractions. For a 200 by 100 box at a quarter turn, L is 100 and x runs from 0 to 1 with y at
    // 0.5; at angle 0, L is 50 and the line runs from the bottom to the top.
    double L = (std::fabs(W * std::sin(a)) + std::fabs(H * std::cos(a))) / 2;
    auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    start = { single(0.5 - L * std::sin(a) / W), single(0.5 + L * std::cos(a) / H) };
    end = { single(0.5 + L * std::sin(a) / W), single(0.5 - L * std::cos(a) / H) };
    return true;
}

std::shared_ptr<ui::Image> renderLinear(const std::vector<std::string>& arguments, const ui::Size& size,
    double scale, const QNTUnitContext* context)
{
    if (arguments.size() < 2)
        return nullptr;
    ui::Point start;
    ui::Point end;
    size_t first = linearPoints(arguments, size, start, end) ? 1 : 0;
    ui::Point from { start.x * size.width, start.y * size.height };
    ui::Point to { end.x * size.width, end.y * size.height };
    double length = std::hypot(to.x - from.x, to.y - from.y);
    Stops stops = colorStops(arguments, first, Kind::Linear, length, context);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(from.x, from.y, to.x, to.y);
    addStops(pattern, stops);
    return paint(pattern, size, scale, nullptr);
}

std::shared_ptr<ui::Image> renderRadial(const std::vector<std::string>& arguments, const ui::Size& size,
    double scale, const QNTUnitContext* context)
{
    if (arguments.size() < 2)
        return nullptr;
    const std::string& shape = arguments[0];
    // These words only mark argument 0 as a shape so that it is not read as a colour. Of them,
    // "circle" alone changes the drawing; the rest give the same ellipse as no shape at all.
    bool isShape = shape == "circle" || shape == "ellipse" || shape.starts_with("closest-side")
        || shape.starts_with("farthest-side") || shape.starts_with("closest-corner")
        || shape.starts_with("farthest-corner");
    bool circle = shape == "circle";
    double W = size.width;
    double H = size.height;
    // This radius makes the ellipse pass through the corners. For 200 by 100, R is about 141.4
    // across and, after the scaling below, 70.7 down, which meets the corner 100 across and 50
    // down from the centre.
    double R = static_cast<float>(std::max(W, H) / 0.7071067811865476 * 0.5);
    Stops stops = colorStops(arguments, isShape ? 1 : 0, Kind::Radial, R, context);
    cairo_pattern_t* pattern = cairo_pattern_create_radial(W / 2, H / 2, 0, W / 2, H / 2, R);
    addStops(pattern, stops);
    auto transform = [circle, W, H](cairo_t* cr) {
        if (circle || W == H || !(W > 0) || !(H > 0))
            return;
        double sx = W < H ? W / H : 1;
        double sy = W > H ? H / W : 1;
        cairo_scale(cr, sx, sy);
        // Keeps the centre in place while the shorter side is squeezed. The shift is divided by
        // the scale because it applies in scaled units: for 200 by 100, sy is 0.5 and the shift
        // 50, so the centre's y of 50 maps to (50 + 50) * 0.5 = 50.
        cairo_translate(cr, W * (1 - sx) / 2 / sx, H * (1 - sy) / 2 / sy);
    };
    return paint(pattern, size, scale, transform);
}

} // namespace QNTGradient
