/*
 * Turns the text of a component's transform-origin and transform into the anchor point, position
 * and 4x4 matrix of its layer. The path starts in apply, which reads both entries of the style,
 * sends the first through origin and the second through transform, and writes the results to the
 * layer. The text of a transform is cut into words, each is parsed as a function, and the matrices
 * built for them are multiplied together. Points are rows multiplied from the left, so
 * translations sit in the fourth row and the left operand of concatenated acts first.
 */
#include "native/core/css/QNTTransform.h"

#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/ui/Layer.h"

#include <cmath>

namespace {

// Gives one axis of the origin as a fraction of the box: "25%" gives 0.25, and a plain 20 on a
// length of 80 gives 0.25 too. The keywords are compared first because whatever remains is read as
// a number.
double originCoordinate(const std::string& word, std::string_view low, std::string_view high, double length)
{
    if (word == low)
        return 0;
    if (word == "center")
        return 0.5;
    if (word == high)
        return 1;
    double n = QNTConvert::number(word);
    if (word.ends_with("%"))
        return n / 100;
    // An empty box has no fraction to give, so 0 stands in for the division by zero.
    return length != 0 ? n / length : 0;
}

// Takes degrees. In row form m[1][0] feeds y into x, so an ax of 45 gives a tangent of 1 and x' =
// x + y; m[0][1] feeds x into y in the same way.
ui::Transform3D shear(double ax, double ay)
{
    ui::Transform3D m;
    m.m[1][0] = std::tan(static_cast<float>(ax * 3.141592653589793 / 180));
    m.m[0][1] = std::tan(static_cast<float>(ay * 3.141592653589793 / 180));
    return m;
}

} // namespace

std::optional<QNTTransform::Origin> QNTTransform::origin(std::string_view text, const ui::Size& boundsSize)
{
    auto words = QNTString::componentsSeparatedByWhitespaceString(text);
    if (words.size() < 2)
        return std::nullopt;
    Origin origin;
    origin.anchorPoint.x = originCoordinate(words[0], "left", "right", boundsSize.width);
    origin.anchorPoint.y = originCoordinate(words[1], "top", "bottom", boundsSize.height);
    if (words.size() > 2)
        origin.anchorPointZ = QNTConvert::number(words[2]);
    return origin;
}

std::optional<ui::Transform3D> QNTTransform::matrix(
    const QNTCSSFunction& function, const ui::Size& frameSize, const QNTUnitContext* context)
{
    const auto& name = function.name();
    const auto& args = function.arguments();
    auto lengthX = [&](size_t i) { return QNTConvert::convertValue(args[i], frameSize.width, context); };
    auto lengthY = [&](size_t i) { return QNTConvert::convertValue(args[i], frameSize.height, context); };
    auto number = [&](size_t i) -> double { return QNTConvert::number(args[i]); };
    auto angle = [&](size_t i) { return QNTConvert::convertAngle(args[i]); };
    // The lambdas above index args unchecked, so each branch below tests the count first. Too few
    // arguments fall through to the empty result at the end, and extra ones are ignored.
    auto needs = [&](size_t count) { return args.size() >= count; };

    if (name == "translate" && needs(1))
        return ui::Transform3D::translation(lengthX(0), args.size() > 1 ? lengthY(1) : 0);
    if (name == "translate3d" && needs(3))
        return ui::Transform3D::translation(lengthX(0), lengthY(1), number(2));
    if (name == "translateX" && needs(1))
        return ui::Transform3D::translation(lengthX(0), 0);
    if (name == "translateY" && needs(1))
        return ui::Transform3D::translation(0, lengthY(0));
    if (name == "translateZ" && needs(1))
        return ui::Transform3D::translation(0, 0, number(0));
    if ((name == "rotate" || name == "rotateZ") && needs(1))
        return ui::Transform3D::rotation(angle(0), 0, 0, 1);
    if (name == "rotate3d" && needs(4))
        return ui::Transform3D::rotation(angle(3), number(0), number(1), number(2));
    if (name == "rotateX" && needs(1))
        return ui::Transform3D::rotation(angle(0), 1, 0, 0);
    if (name == "rotateY" && needs(1))
        return ui::Transform3D::rotation(angle(0), 0, 1, 0);
    if (name == "scale" && needs(1))
        return ui::Transform3D::scale(number(0), args.size() > 1 ? number(1) : number(0));
    if (name == "scale3d" && needs(3))
        return ui::Transform3D::scale(number(0), number(1), number(2));
    if (name == "scaleX" && needs(1))
        return ui::Transform3D::scale(number(0), 1);
    if (name == "scaleY" && needs(1))
        return ui::Transform3D::scale(1, number(0));
    if (name == "scaleZ" && needs(1))
        return ui::Transform3D::scale(1, 1, number(0));
    if (name == "skew" && needs(1))
        return shear(number(0), args.size() > 1 ? number(1) : 0);
    if (name == "skewX" && needs(1))
        return shear(number(0), 0);
    if (name == "skewY" && needs(1))
        return shear(0, number(0));
    if (name == "matrix" && needs(6)) {
        // a b c d e f: x' = a x + c y + e, y' = b x + d y + f.
        ui::Transform3D m;
        m.m[0][0] = number(0);
        m.m[0][1] = number(1);
        m.m[1][0] = number(2);
        m.m[1][1] = number(3);
        m.m[3][0] = number(4);
        m.m[3][1] = number(5);
        return m;
    }
    if (name == "matrix3d" && needs(16)) {
        // Column by column in CSS's column-vector form is row by row in the toolkit's row form.
        ui::Transform3D m;
        for (size_t i = 0; i < 16; ++i)
            m.m[i / 4][i % 4] = number(i);
        return m;
    }
    return std::nullopt;
}

std::optional<ui::Transform3D> QNTTransform::transform(
    std::string_view text, const ui::Size& frameSize, const QNTUnitContext* context)
{
    std::string value = QNTString::trim(text);
    if (value.empty())
        return std::nullopt;
    if (value == "none")
        return ui::Transform3D::identity();
    ui::Transform3D result;
    for (auto& word : QNTString::componentsSeparatedByWhitespaceString(value)) {
        auto function = QNTConvert::convertCSSFunction(word);
        if (!function)
            continue;
        // The new matrix goes on the left, so later functions act earlier: with "translateX(10px)
        // scale(2)" a point at x = 5 is doubled to 10, then moved to 20.
        if (auto m = matrix(*function, frameSize, context))
            result = m->concatenated(result);
    }
    return result;
}

void QNTTransform::apply(
    ui::Layer& layer, const QNTStyleDictionary& style, const ui::Rect& frame, const QNTUnitContext* context)
{
    if (frame.size.width <= 0 || frame.size.height <= 0)
        return;
    std::optional<double> anchorZ;
    if (const std::string* originText = QNTStyle::find(style, "transformOrigin")) {
        if (auto origin = QNTTransform::origin(*originText, layer.bounds().size)) {
            layer.setAnchorPoint(origin->anchorPoint);
            // The position is where the anchor lies in the parent, so it has to move with the
            // anchor to keep the box still: for a frame at x = 10 and 100 wide, an anchor x of 0.5
            // gives 60.
            layer.setPosition({ frame.origin.x + origin->anchorPoint.x * frame.size.width,
                frame.origin.y + origin->anchorPoint.y * frame.size.height });
            anchorZ = origin->anchorPointZ;
        }
    }
    const std::string* transformText = QNTStyle::find(style, "transform");
    if (!transformText)
        return;
    auto m = transform(*transformText, frame.size, context);
    if (!m)
        return;
    // Brings the plane z = anchorZ to zero, transforms, and shifts back, which makes that depth
    // the pivot. An identity would come out unchanged, so it is left alone.
    if (anchorZ && *anchorZ != 0 && !m->isIdentity())
        *m = ui::Transform3D::translation(0, 0, -*anchorZ)
                 .concatenated(*m)
                 .concatenated(ui::Transform3D::translation(0, 0, *anchorZ));
    layer.setTransform(*m);
}
