#pragma once

#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QNTCanvasGradient;
namespace ui {
class Font;
}

// The blend modes a composite operation names, numbered as the platform's drawing library numbers
// them; the 2D context maps them onto Cairo operators.
enum class QNTCanvasBlendMode : int {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    SoftLight = 8,
    HardLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    Color = 14,
    Luminosity = 15,
    Copy = 17,
    SourceIn = 18,
    SourceOut = 19,
    SourceAtop = 20,
    DestinationOver = 21,
    DestinationIn = 22,
    DestinationOut = 23,
    DestinationAtop = 24,
    XOR = 25,
    PlusLighter = 27,
};

enum class QNTCanvasInterpolationQuality : int { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };
enum class QNTCanvasLineCap : int { Butt = 0, Round = 1, Square = 2 };
enum class QNTCanvasLineJoin : int { Miter = 0, Round = 1, Bevel = 2 };

// What drawn text looks like: its font, its fill ("foreground") and outline colours.
struct QNTCanvasTextAttributes {
    std::shared_ptr<ui::Font> font;
    std::optional<ui::Color> foregroundColor;
    std::optional<ui::Color> strokeColor;
};

// The part of a 2D context's drawing state that the bitmap's graphics state does not hold: text
// attributes, baseline offset, dash list, shadow values and a few switches; and the converters of
// the script's keywords. Main thread.
class QNTCanvasRenderingContext2DModel {
public:
    // A fill style: none, a colour text, or a gradient.
    using FillStyle = std::variant<std::monostate, std::string, std::shared_ptr<QNTCanvasGradient>>;

    QNTCanvasRenderingContext2DModel() = default;

    bool imageSmoothingEnabled { true };
    std::optional<ui::Color> shadowUIColor;
    double baselineOffset { 0 };
    std::vector<double> lineDashLengths;
    std::vector<double> lineDashs;
    FillStyle fillStyle;
    std::string font;
    double globalAlpha { 1.0 };
    std::string globalCompositeOperation;
    std::string imageSmoothingQuality;
    std::string lineCap;
    double lineDashOffset { 0 };
    std::string lineJoin;
    double lineWidth { 1.0 };
    double miterLimit { 0 };
    double shadowBlur { 0 };
    std::string shadowColor;
    double shadowOffsetX { 0 };
    double shadowOffsetY { 0 };
    std::string strokeStyle;
    std::optional<std::string> textAlign;
    std::string textBaseline;

    // Made on first use with the system font at 10 points.
    QNTCanvasTextAttributes& textAttribute();
    const std::shared_ptr<QNTCanvasGradient> fillGradient() const;

    // Exact, case-sensitive keyword comparisons; an unknown text gives the last row's value.
    static QNTCanvasBlendMode convertGlobalCompositeOperation(std::optional<std::string_view> name);
    static QNTCanvasInterpolationQuality convertImageSmoothingQuality(std::optional<std::string_view> name);
    // 0 left, 1 centre, 2 right.
    static int convertTextAlign(std::optional<std::string_view> name);
    static QNTCanvasLineCap convertLineCap(std::optional<std::string_view> name);
    static QNTCanvasLineJoin convertLineJoin(std::optional<std::string_view> name);

private:
    std::optional<QNTCanvasTextAttributes> m_textAttribute;
};
