/*
 * Checks the conversions from CSS text to numbers, Yoga values, insets, function calls and angles.
 * Page-relative units read their sizes from a unit context, which the tests supply as a small fake
 * page or leave null to get the defaults. The rpx conversions depend on the main screen instead
 * and on a factor kept between calls, so their test resets it first. Many cases pin what happens
 * to text that does not parse, since callers get a fallback value and no error.
 */
#include "native/core/css/QNTConvert.h"

#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

// A page of a given size and root font size.
class PageMetrics : public QNTUnitContext {
public:
    // The default of 16 matches the root size used when there is no context, so "2rem" is 32
    // either way.
    PageMetrics(double width, double height, double fontSize = 16)
        : m_width(width)
        , m_height(height)
        , m_fontSize(fontSize)
    {
    }
    double pageWidth() const override { return m_width; }
    double pageHeight() const override { return m_height; }
    double htmlFontSize() const override { return m_fontSize; }

private:
    double m_width, m_height, m_fontSize;
};

// The unit is a plain integer so that one expected number can be compared with both QNTValue's and
// Yoga's units.
struct LengthCase {
    const char* text;
    float value;
    uint64_t unit;
};

TEST(QNTConvertTest, LengthsByTheirUnits)
{
    // Width and height differ so that vmin and vmax can be told apart: 10vmax is a tenth of 480,
    // 10vmin a tenth of 320.
    PageMetrics page(320, 480);
    // A number without a unit must start with a digit, so "-10", ".5" and "+5" are undefined while
    // "-10px" is read. Units and "auto" ignore case, pt counts the same as px, and an exponent
    // belongs to the number: 1.5e1px is 15.
    const LengthCase cases[] = {
        { "10px", 10, QNTValue::Point },
        { "10", 10, QNTValue::Point },
        { "-10px", -10, QNTValue::Point },
        { "-10", 0, QNTValue::Undefined },
        { ".5", 0, QNTValue::Undefined },
        { "+5", 0, QNTValue::Undefined },
        { "10pt", 10, QNTValue::Point },
        { "10PX", 10, QNTValue::Point },
        { "wide", 0, QNTValue::Undefined },
        { "", 0, QNTValue::Undefined },
        { "50%", 50, QNTValue::Percent },
        { "auto", 0, QNTValue::Auto },
        { "AUTO", 0, QNTValue::Auto },
        { "None", 0, QNTValue::Undefined },
        { "10vw", 32, QNTValue::Point },
        { "10vh", 48, QNTValue::Point },
        { "10vmax", 48, QNTValue::Point },
        { "10vmin", 32, QNTValue::Point },
        { "2rem", 32, QNTValue::Point },
        { "1.5e1px", 15, QNTValue::Point },
    };
    for (auto& c : cases) {
        QNTValue value = QNTConvert::convertValue(std::string_view(c.text), &page);
        EXPECT_FLOAT_EQ(value.value, c.value) << c.text;
        EXPECT_EQ(value.unit, c.unit) << c.text;
        // The same text goes through the Yoga conversion, and the cast holds only while both sets
        // of units share their numbering. An undefined value must carry 0 here: a NaN would fail
        // the float comparison.
        YGValue yg = QNTConvert::convertYGValue(std::string_view(c.text), &page);
        EXPECT_FLOAT_EQ(yg.value, c.value) << c.text;
        EXPECT_EQ(static_cast<uint64_t>(yg.unit), c.unit) << c.text;
    }
}

TEST(QNTConvertTest, NonTextValuesCountByTheirDescription)
{
    // The number 12.5 is read as the text "12.5", which has no unit and so counts as points.
    QNTValue value = QNTConvert::convertValueOf(base::Value(12.5), nullptr);
    EXPECT_FLOAT_EQ(value.value, 12.5f);
    EXPECT_EQ(value.unit, QNTValue::Point);
    EXPECT_EQ(QNTConvert::convertValueOf(base::Value("30%"), nullptr), (QNTValue { 30, QNTValue::Percent }));
}

TEST(QNTConvertTest, RpxSpanTheScreensSmallerSide)
{
    // The factor outlives a single call, so one left by earlier code must be cleared before it is
    // derived from this screen.
    QNTConvert::resetRpxFactor();
    ui::Rect bounds = ui::Screen::main().bounds();
    // The numbers below hold for a smaller side of 375 alone, so another screen stops the test
    // here.
    ASSERT_EQ(std::min(bounds.size.width, bounds.size.height), 375);
    // 750rpx span the smaller side, so one point is 750 / 375 = 2rpx and 20rpx are 10 points.
    EXPECT_EQ(
        QNTConvert::convertValue(std::string_view("750rpx"), nullptr), (QNTValue { 375, QNTValue::Point }));
    EXPECT_EQ(
        QNTConvert::convertValue(std::string_view("20rpx"), nullptr), (QNTValue { 10, QNTValue::Point }));
    // The factor counts rpx per point: pxToRpx multiplies by it and rpxToPx divides.
    EXPECT_DOUBLE_EQ(QNTConvert::rpxFactor(), 2);
    EXPECT_DOUBLE_EQ(QNTConvert::pxToRpx(10), 20);
    EXPECT_DOUBLE_EQ(QNTConvert::rpxToPx(10), 5);
}

TEST(QNTConvertTest, RemFollowsTheRootFontSize)
{
    PageMetrics large(375, 600, 20);
    EXPECT_FLOAT_EQ(QNTConvert::convertValue(std::string_view("2rem"), &large).value, 40);
    EXPECT_FLOAT_EQ(QNTConvert::convertValue(std::string_view("2rem"), nullptr).value, 32);
}

TEST(QNTConvertTest, PercentOfTheParent)
{
    // The second argument is the parent's length, used by percentages: 50% of 300 is 150. A length
    // in px ignores it, and "auto", having no number, gives 0.
    EXPECT_DOUBLE_EQ(QNTConvert::convertValue("50%", 300, nullptr), 150);
    EXPECT_DOUBLE_EQ(QNTConvert::convertValue("auto", 300, nullptr), 0);
    EXPECT_DOUBLE_EQ(QNTConvert::convertValue("20px", 300, nullptr), 20);
}

TEST(QNTConvertTest, BorderStylesAndWidths)
{
    EXPECT_EQ(QNTConvert::convertBorderStyle("none"), 0);
    EXPECT_EQ(QNTConvert::convertBorderStyle("solid"), 1);
    EXPECT_EQ(QNTConvert::convertBorderStyle("dotted"), 2);
    EXPECT_EQ(QNTConvert::convertBorderStyle("dashed"), 3);
    // Unlike length units, style names are case-sensitive, and an unknown one counts as "none".
    EXPECT_EQ(QNTConvert::convertBorderStyle("Solid"), 0);
    EXPECT_DOUBLE_EQ(QNTConvert::convertBorderWidth("thin", nullptr), 1);
    EXPECT_DOUBLE_EQ(QNTConvert::convertBorderWidth("medium", nullptr), 3);
    EXPECT_DOUBLE_EQ(QNTConvert::convertBorderWidth("thick", nullptr), 5);
    // The number is taken as it stands, without the unit: as a length, 2.5rem would be 40 here.
    EXPECT_DOUBLE_EQ(QNTConvert::convertBorderWidth("2.5rem", nullptr), 2.5);
}

TEST(QNTConvertTest, EdgeShorthandsSpreadOverTheSides)
{
    struct Case {
        const char* text;
        double top, right, bottom, left;
    };
    // With two values the second serves right and left; with three, left copies right. A fifth
    // value is ignored, and blank text gives zero on each side.
    const Case cases[] = {
        { "1px", 1, 1, 1, 1 },
        { "1px 2px", 1, 2, 1, 2 },
        { "1px 2px 3px", 1, 2, 3, 2 },
        { "1px 2px 3px 4px", 1, 2, 3, 4 },
        { "1px 2px 3px 4px 5px", 1, 2, 3, 4 },
        { "   ", 0, 0, 0, 0 },
    };
    for (auto& c : cases) {
        ui::EdgeInsets insets = QNTConvert::convertEdgeInsets(c.text, nullptr);
        // The insets are built in the order top, left, bottom, right, while the table follows the
        // CSS order, hence the swap.
        EXPECT_EQ(insets, (ui::EdgeInsets { c.top, c.left, c.bottom, c.right })) << c.text;
    }
    EXPECT_EQ(
        QNTConvert::convertBorderWidthEdgeInsets("thin thick", nullptr), (ui::EdgeInsets { 1, 5, 1, 5 }));

    YGEdgeInsetsValue yg = QNTConvert::convertYGEdgeInsetsValue("10% auto", nullptr);
    EXPECT_EQ(yg.top.unit, YGUnitPercent);
    EXPECT_FLOAT_EQ(yg.top.value, 10);
    EXPECT_EQ(yg.right.unit, YGUnitAuto);
    EXPECT_EQ(yg.bottom.unit, YGUnitPercent);
    EXPECT_EQ(yg.left.unit, YGUnitAuto);
    YGEdgeInsetsValue none = QNTConvert::convertYGEdgeInsetsValue("", nullptr);
    EXPECT_EQ(none.top.unit, YGUnitPoint);
    EXPECT_EQ(none.right.unit, YGUnitUndefined);
    EXPECT_EQ(none.bottom.unit, YGUnitUndefined);
    EXPECT_EQ(none.left.unit, YGUnitUndefined);
}

TEST(QNTConvertTest, FunctionCalls)
{
    auto url = QNTConvert::convertCSSFunction("url( a.png )");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->name(), "url");
    EXPECT_EQ(url->arguments(), std::vector<std::string> { "a.png" });

    auto quoted = QNTConvert::convertCSSFunction("url('b c.png')");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->arguments(), std::vector<std::string> { "b c.png" });

    // Commas inside nested parentheses do not split: there are three arguments here, where a plain
    // split would give six.
    auto gradient = QNTConvert::convertCSSFunction("linear-gradient(90deg, rgba(0, 0, 0, 0.5), red)");
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->name(), "linear-gradient");
    EXPECT_EQ(gradient->arguments(), (std::vector<std::string> { "90deg", "rgba(0, 0, 0, 0.5)", "red" }));

    // A call needs a name, an opening and a closing parenthesis; each of these lacks at least one.
    EXPECT_FALSE(QNTConvert::convertCSSFunction("(a)"));
    EXPECT_FALSE(QNTConvert::convertCSSFunction("url(a"));
    EXPECT_FALSE(QNTConvert::convertCSSFunction("plain"));
    // Empty parentheses are a valid call with no arguments, not one with a single empty argument.
    EXPECT_TRUE(QNTConvert::canConvertCSSFunction("f()"));
    auto empty = QNTConvert::convertCSSFunction("f()");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->arguments().empty());
}

TEST(QNTConvertTest, Angles)
{
    // A full turn is 2π or 400grad, so half a turn is π and 100grad is π / 2.
    EXPECT_NEAR(QNTConvert::convertAngle("0.5turn"), pi, 1e-6);
    EXPECT_NEAR(QNTConvert::convertAngle("100grad"), pi / 2, 1e-6);
    EXPECT_NEAR(QNTConvert::convertAngle("180deg"), pi, 1e-6);
    EXPECT_NEAR(QNTConvert::convertAngle("1.5rad"), 1.5, 1e-6);
    EXPECT_EQ(QNTConvert::convertAngle("0"), 0);
    // Zero is the one number accepted here without a unit. Since "45" also converts to 0, only
    // canConvertAngle tells a refused text from a real zero angle.
    EXPECT_EQ(QNTConvert::convertAngle("45"), 0);
    EXPECT_TRUE(QNTConvert::canConvertAngle("0"));
    EXPECT_TRUE(QNTConvert::canConvertAngle("3grad"));
    EXPECT_FALSE(QNTConvert::canConvertAngle("45"));
}

TEST(QNTConvertTest, AlignSelfKeywords)
{
    // "start" and "end" are aliases of the flex forms. Matching is case-sensitive, and an unknown
    // word falls back to auto.
    const std::pair<const char*, YGAlign> cases[] = {
        { "auto", YGAlignAuto },
        { "flex-start", YGAlignFlexStart },
        { "start", YGAlignFlexStart },
        { "center", YGAlignCenter },
        { "flex-end", YGAlignFlexEnd },
        { "end", YGAlignFlexEnd },
        { "stretch", YGAlignStretch },
        { "baseline", YGAlignBaseline },
        { "Center", YGAlignAuto },
    };
    for (auto& [text, align] : cases)
        EXPECT_EQ(QNTConvert::convertYGAlignSelf(text), align) << text;
}

} // namespace
