/*
 * Turns the script's keywords into the enum values and numbers used for drawing, and gives access
 * to the state's text attributes and fill gradient. The converters are static and read no state,
 * so a keyword gives the same result in every save level. A missing keyword is treated like an
 * unknown one: both end in the converter's default.
 */
#include "native/components/basic/canvas/QNTCanvasRenderingContext2DModel.h"

#include "native/components/basic/canvas/QNTCanvasGradient.h"
#include "platform/ui/Font.h"

#include <map>

QNTCanvasTextAttributes& QNTCanvasRenderingContext2DModel::textAttribute()
{
    // Created on demand, so the reference returned points into this model and is invalid once the
    // model is destroyed. A copied model has its own colours but shares the font object.
    if (!m_textAttribute)
        m_textAttribute = QNTCanvasTextAttributes { ui::Font::systemFont(10), std::nullopt, std::nullopt };
    return *m_textAttribute;
}

const std::shared_ptr<QNTCanvasGradient> QNTCanvasRenderingContext2DModel::fillGradient() const
{
    // get_if gives null when the style holds a colour text or nothing, so both cases end in the
    // null return.
    if (auto gradient = std::get_if<std::shared_ptr<QNTCanvasGradient>>(&fillStyle))
        return *gradient;
    return nullptr;
}

QNTCanvasBlendMode QNTCanvasRenderingContext2DModel::convertGlobalCompositeOperation(
    std::optional<std::string_view> name)
{
    using B = QNTCanvasBlendMode;
    // Built once, on the first call; the keys view string literals, which outlive the map.
    static const std::map<std::string_view, B> modes = {
        { "source-over", B::Normal },
        { "source-in", B::SourceIn },
        { "source-out", B::SourceOut },
        { "source-atop", B::SourceAtop },
        { "destination-over", B::DestinationOver },
        { "destination-in", B::DestinationIn },
        { "destination-out", B::DestinationOut },
        { "destination-atop", B::DestinationAtop },
        { "lighter", B::PlusLighter },
        { "copy", B::Copy },
        { "xor", B::XOR },
        { "multiply", B::Multiply },
        { "screen", B::Screen },
        { "overlay", B::Overlay },
        { "darken", B::Darken },
        { "lighten", B::Lighten },
        { "color-dodge", B::ColorDodge },
        { "color-burn", B::ColorBurn },
        { "hard-light", B::HardLight },
        { "soft-light", B::SoftLight },
        { "difference", B::Difference },
        { "exclusion", B::Exclusion },
        { "hue", B::Hue },
        { "saturation", B::Saturation },
        { "color", B::Color },
        { "luminosity", B::Luminosity },
    };
    if (!name)
        return B::Normal;
    auto found = modes.find(*name);
    // Case matters: "multiply" gives Multiply, while "Multiply" is not found and gives Normal.
    return found == modes.end() ? B::Normal : found->second;
}

QNTCanvasInterpolationQuality QNTCanvasRenderingContext2DModel::convertImageSmoothingQuality(
    std::optional<std::string_view> name)
{
    // An empty optional equals no text, so a missing name fails each test and reaches Default.
    if (name == "low")
        return QNTCanvasInterpolationQuality::Low;
    if (name == "medium")
        return QNTCanvasInterpolationQuality::Medium;
    if (name == "high")
        return QNTCanvasInterpolationQuality::High;
    return QNTCanvasInterpolationQuality::Default;
}

int QNTCanvasRenderingContext2DModel::convertTextAlign(std::optional<std::string_view> name)
{
    if (name == "center")
        return 1;
    // "end" is right whatever the text direction; "left" and "start" have no test and fall through
    // to 0.
    if (name == "right" || name == "end")
        return 2;
    return 0;
}

QNTCanvasLineCap QNTCanvasRenderingContext2DModel::convertLineCap(std::optional<std::string_view> name)
{
    if (name == "round")
        return QNTCanvasLineCap::Round;
    if (name == "square")
        return QNTCanvasLineCap::Square;
    // "butt" needs no test of its own, as it shares the default.
    return QNTCanvasLineCap::Butt;
}

QNTCanvasLineJoin QNTCanvasRenderingContext2DModel::convertLineJoin(std::optional<std::string_view> name)
{
    if (name == "bevel")
        return QNTCanvasLineJoin::Bevel;
    if (name == "round")
        return QNTCanvasLineJoin::Round;
    return QNTCanvasLineJoin::Miter;
}
