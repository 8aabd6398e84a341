/*
 * Reads CSS value texts by their ending or as whole keywords and gives numbers, Yoga values or the
 * parts of a function call. Lengths with a unit go through convertValue(), which takes the leading
 * number, resolves page units against the context and bounds the result; the edge shorthands run a
 * converter over each word. Text that cannot be read gives zero, an empty value or a default
 * keyword, without an error. The one state kept between calls is the rpx factor, measured from the
 * screen on first use.
 */
#include "native/core/css/QNTConvert.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/Numbers.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace {

// 0 stands for "not measured yet". No lock guards it, so the calls must stay on one thread.
float s_rpxFactor = 0;

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix);
}

// A length of the page: finite and within the engine's range, or none (an overflow to infinity).
QNTValue bounded(double value, QNTValue::Unit unit)
{
    auto length = base::boundedNumber(value, base::NumberKind::Coordinate);
    return length ? QNTValue { static_cast<float>(*length), unit } : QNTValue {};
}

QNTValue points(double value)
{
    return bounded(value, QNTValue::Point);
}

double pageWidth(const QNTUnitContext* context)
{
    // Without a context the page counts as 0 wide, so "vw" lengths come out as 0.
    return context ? context->pageWidth() : 0;
}

double pageHeight(const QNTUnitContext* context)
{
    return context ? context->pageHeight() : 0;
}

// One to four words spread over the sides in CSS order (top, right, bottom, left).
template <typename T, typename Convert>
bool spreadEdges(std::string_view text, Convert convert, T& top, T& right, T& bottom, T& left)
{
    auto words = QNTString::componentsSeparatedByWhitespaceString(text);
    // The sides keep what the caller put in them.
    if (words.empty())
        return false;
    T v[4];
    // Words past the fourth are ignored, and the switch below reads just the slots filled here.
    // "4px 8px" gives 4 to top and bottom and 8 to right and left.
    size_t count = std::min<size_t>(words.size(), 4);
    for (size_t i = 0; i < count; ++i)
        v[i] = convert(words[i]);
    switch (count) {
    case 1:
        top = right = bottom = left = v[0];
        break;
    case 2:
        top = bottom = v[0];
        right = left = v[1];
        break;
    case 3:
        top = v[0];
        right = left = v[1];
        bottom = v[2];
        break;
    default:
        top = v[0];
        right = v[1];
        bottom = v[2];
        left = v[3];
        break;
    }
    return true;
}

} // namespace

float QNTConvert::number(std::string_view text)
{
    return static_cast<float>(base::boundedNumber(text, base::NumberKind::Scale).value_or(0));
}

QNTValue QNTConvert::convertValueOf(const base::Value& value, const QNTUnitContext* context)
{
    if (value.is_string())
        return convertValue(value.get_ref<const std::string&>(), context);
    // A description without a unit is a length only if it begins with a digit.
    return convertValue(XQValueConversion::description(value), context);
}

QNTValue QNTConvert::convertValue(std::string_view text, const QNTUnitContext* context)
{
    if (text.empty())
        return {};
    // As a double: "1e39px" is a length beyond the range (clamped), not a float's infinity.
    double n = base::leadingNumber(text).value_or(0);
    // Must come before the "px" test, since "10rpx" ends in "px" too. With a factor of 2 it is 5
    // points.
    if (endsWith(text, "rpx"))
        return points(rpxToPx(n));
    if (endsWith(text, "px"))
        return points(n);
    if (endsWith(text, "%"))
        return bounded(n, QNTValue::Percent);
    if (caseInsensitiveEquals(text, "auto"))
        return { 0, QNTValue::Auto };
    if (caseInsensitiveEquals(text, "none"))
        return {};
    // On a page 400 wide, "50vw" is 400 / 100 x 50 = 200 points.
    if (endsWith(text, "vw"))
        return points(pageWidth(context) / 100 * n);
    if (endsWith(text, "vh"))
        return points(pageHeight(context) / 100 * n);
    if (endsWith(text, "vmax"))
        return points(std::max(pageWidth(context), pageHeight(context)) / 100 * n);
    if (endsWith(text, "vmin"))
        return points(std::min(pageWidth(context), pageHeight(context)) / 100 * n);
    // Without a context the root font size is taken as 16, so "2rem" gives 32.
    if (endsWith(text, "rem"))
        return points((context ? context->htmlFontSize() : 16) * n);
    // Catches plain numbers and units not tested above: "12" and "12em" both give 12 points, while
    // "-5" and ".5" do not begin with a digit and give the empty value.
    if (text.front() >= '0' && text.front() <= '9')
        return points(n);
    return {};
}

double QNTConvert::convertValue(std::string_view text, double parent, const QNTUnitContext* context)
{
    QNTValue value = convertValue(text, context);
    // "25%" of a parent of 200 gives 50; "auto" gives 0.
    if (value.unit == QNTValue::Percent)
        return parent * value.value / 100;
    return value.value;
}

double QNTConvert::rpxFactor()
{
    if (s_rpxFactor == 0) {
        ui::Rect bounds = ui::Screen::main().bounds();
        double side = std::min(bounds.size.width, bounds.size.height);
        // A side of 375 gives 1 / (1 x 0.5) = 2. While the screen has no size the factor stays 0,
        // and the next call measures again.
        if (side > 0)
            s_rpxFactor = static_cast<float>(1 / (side / 375 * 0.5));
    }
    return s_rpxFactor;
}

void QNTConvert::resetRpxFactor()
{
    s_rpxFactor = 0;
}

int QNTConvert::convertBorderStyle(std::string_view text)
{
    if (text == "solid")
        return 1;
    if (text == "dotted")
        return 2;
    if (text == "dashed")
        return 3;
    return 0;
}

double QNTConvert::convertBorderWidth(std::string_view text, const QNTUnitContext*)
{
    // The keywords match whole and in lower case; a word without a leading number gives 0.
    if (text == "thin")
        return 1;
    if (text == "medium")
        return 3;
    if (text == "thick")
        return 5;
    return number(text);
}

ui::EdgeInsets QNTConvert::convertBorderWidthEdgeInsets(std::string_view text, const QNTUnitContext* context)
{
    ui::EdgeInsets insets;
    spreadEdges<double>(
        text, [context](const std::string& word) { return convertBorderWidth(word, context); }, insets.top,
        insets.right, insets.bottom, insets.left);
    return insets;
}

ui::EdgeInsets QNTConvert::convertEdgeInsets(std::string_view text, const QNTUnitContext* context)
{
    ui::EdgeInsets insets;
    // The unit is dropped here: "10%" gives 10 and "auto" gives 0.
    spreadEdges<double>(
        text, [context](const std::string& word) { return convertValue(word, context).value; }, insets.top,
        insets.right, insets.bottom, insets.left);
    return insets;
}

YGEdgeInsetsValue QNTConvert::convertYGEdgeInsetsValue(std::string_view text, const QNTUnitContext* context)
{
    YGEdgeInsetsValue insets;
    bool any = spreadEdges<YGValue>(
        text, [context](const std::string& word) { return convertYGValue(word, context); }, insets.top,
        insets.right, insets.bottom, insets.left);
    // Blank text sets the top to 0 points and leaves the other sides as constructed.
    if (!any)
        insets.top = { 0, YGUnitPoint };
    return insets;
}

bool QNTConvert::canConvertCSSFunction(std::string_view text)
{
    size_t open = text.find('(');
    // A name must stand before the bracket: "(a)" is no function call, "url()" is one.
    return open != std::string_view::npos && open > 0 && text.ends_with(")");
}

std::optional<QNTCSSFunction> QNTConvert::convertCSSFunction(std::string_view text)
{
    if (!canConvertCSSFunction(text))
        return std::nullopt;
    size_t open = text.find('(');
    std::string name(text.substr(0, open));
    // For "url(a.png)" the bracket is at 3 and the size is 10, so 10 - 3 - 2 = 5 characters
    // remain: "a.png".
    std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string> arguments;
    for (auto& part : QNTString::componentsSeparatedByString(inner, ","))
        arguments.push_back(QNTString::unwrap(QNTString::trim(part)));
    return QNTCSSFunction(std::move(name), std::move(arguments));
}

bool QNTConvert::canConvertAngle(std::string_view text)
{
    return text == "0" || text.ends_with("deg") || text.ends_with("grad") || text.ends_with("rad")
        || text.ends_with("turn");
}

double QNTConvert::convertAngle(std::string_view text)
{
    constexpr double pi = 3.141592653589793;
    double n = number(text);
    if (text.ends_with("deg"))
        return n * pi / 180;
    // Must come before the "rad" test, since "grad" ends in "rad" too. 100grad is 2 x 100 x pi /
    // 400, a quarter turn.
    if (text.ends_with("grad"))
        return 2 * n * pi / 400;
    if (text.ends_with("rad"))
        return n;
    if (text.ends_with("turn"))
        return 2 * n * pi;
    return 0;
}

YGAlign QNTConvert::convertYGAlignSelf(std::string_view text)
{
    if (text == "flex-start" || text == "start")
        return YGAlignFlexStart;
    if (text == "center")
        return YGAlignCenter;
    if (text == "flex-end" || text == "end")
        return YGAlignFlexEnd;
    if (text == "stretch")
        return YGAlignStretch;
    if (text == "baseline")
        return YGAlignBaseline;
    // Auto also answers for unknown words; alignItemsOf() of the layout style turns both into
    // stretch.
    return YGAlignAuto;
}
