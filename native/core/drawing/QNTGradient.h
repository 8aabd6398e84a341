#pragma once

#include "native/core/css/QNTValue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Image;
}

// CSS gradient functions as bitmaps: the arguments of "linear-gradient" and "radial-gradient"
// (and their "repeating-" forms, drawn once like the plain ones) read into colour stops and drawn
// with Cairo's linear and radial patterns into an image of the tile size.
namespace QNTGradient {

// Colours with one location each, in the order written.
struct Stops {
    std::vector<ui::Color> colors;
    std::vector<double> locations;
};

enum class Kind { Linear, Radial };

// The direction keywords without spaces ("toright", "totopleft" ...) and angles ("45deg").
bool isValidLinearGradientDirection(std::string_view direction);
// The stops of `arguments` from `first` on. A colour alone is placed automatically (linear: k /
// (n - 1); radial: k x sqrt(2) / n); each further token repeats the colour at its percentage, or
// at a length's share of `lineLength` (points), or else at the automatic place, so colours and
// locations always pair up. A stop whose colour does not parse is skipped but still counts.
Stops colorStops(const std::vector<std::string>& arguments, size_t first, Kind kind, double lineLength,
    const QNTUnitContext* context);
// The gradient line's ends as fractions of the size (start, end); false when the first argument is
// no direction (then top to bottom).
bool linearPoints(
    const std::vector<std::string>& arguments, const ui::Size& size, ui::Point& start, ui::Point& end);
// Null with fewer than two arguments or an empty size.
std::shared_ptr<ui::Image> renderLinear(const std::vector<std::string>& arguments, const ui::Size& size,
    double scale, const QNTUnitContext* context);
std::shared_ptr<ui::Image> renderRadial(const std::vector<std::string>& arguments, const ui::Size& size,
    double scale, const QNTUnitContext* context);

} // namespace QNTGradient
