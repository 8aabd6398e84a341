/*
 * Feeds style dictionaries to a border info object and compares the widths, styles, colours and
 * corner radii it reports. Values persist from one update to the next, so the tests that reuse one
 * object depend on the order of their updates, while the table-driven ones build a fresh object
 * per row. The layout and display flags describe the latest update alone.
 */
#include "native/core/drawing/QNTBorderInfo.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const ui::Color borderRed { 1, 0, 0, 1 };
// CSS "green" is 0, 128, 0, not full-intensity green, hence the fraction.
const ui::Color borderGreen { 0, 128 / 255.0, 0, 1 };
const ui::Color borderBlue { 0, 0, 1, 1 };
const ui::Color borderBlack { 0, 0, 0, 1 };

QNTValue px(float value)
{
    return { value, QNTValue::Point };
}
QNTValue percent(float value)
{
    return { value, QNTValue::Percent };
}

// Positional initialisers follow the CSS clockwise order, so { 2, 1, 1, 1 } differs at the top
// only.
struct Sides {
    double top, right, bottom, left;
};

// A failure is reported at a line in this helper, so the label is what tells which call it came
// from.
void expectWidths(const QNTBorderInfo& info, Sides widths, const std::string& label)
{
    EXPECT_EQ(info.borderTopWidth(), widths.top) << label;
    EXPECT_EQ(info.borderRightWidth(), widths.right) << label;
    EXPECT_EQ(info.borderBottomWidth(), widths.bottom) << label;
    EXPECT_EQ(info.borderLeftWidth(), widths.left) << label;
}

} // namespace

TEST(QNTBorderInfo, ShorthandSetsWidthStyleAndColourAndReportsLayoutOnlyOnChange)
{
    QNTBorderInfo info;
    info.updateWithStyle({ { "border", "1px solid red" } });
    expectWidths(info, { 1, 1, 1, 1 }, "border");
    EXPECT_EQ(info.borderWidth(), 1);
    EXPECT_EQ(info.borderStyle(), QNTBorderInfo::Solid);
    EXPECT_EQ(info.borderLeftStyle(), QNTBorderInfo::Solid);
    EXPECT_EQ(info.borderColor(), borderRed);
    EXPECT_EQ(info.borderRightColor(), borderRed);
    EXPECT_TRUE(info.needsLayout());
    EXPECT_TRUE(info.needsDisplay());

    // Repeating the same border leaves the widths at 1, so no layout is due, yet a repaint is
    // still requested.
    info.updateWithStyle({ { "border", "1px solid red" } });
    EXPECT_FALSE(info.needsLayout());
    EXPECT_TRUE(info.needsDisplay());

    // The text colour is no border property: both flags drop, and the border stays red instead of
    // following it.
    info.updateWithStyle({ { "color", "blue" } });
    EXPECT_FALSE(info.needsLayout());
    EXPECT_FALSE(info.needsDisplay());
    EXPECT_EQ(info.borderColor(), borderRed);
}

TEST(QNTBorderInfo, ShorthandTokensTakeTheRolesLeftOpen)
{
    struct Case {
        const char* border;
        double width; // -1: unchanged (0)
        long style;
        // Empty when the shorthand names no colour.
        std::optional<ui::Color> color;
    };
    // Tokens may come in any order, and the first one to fill a role keeps it: "2px 3px" stays 2
    // wide, and "solid 2px blue green" stays blue. The spaces inside rgb(0, 0, 0) do not split it.
    // In "wavy 2px" the unknown word leaves even the width at 0.
    const Case cases[] = {
        { "red 2px", 2, QNTBorderInfo::None, borderRed },
        { "2px 3px", 2, QNTBorderInfo::None, std::nullopt },
        { "solid 2px blue green", 2, QNTBorderInfo::Solid, borderBlue },
        { "rgb(0, 0, 0) dashed 3px", 3, QNTBorderInfo::Dashed, borderBlack },
        { "dotted red thick", 5, QNTBorderInfo::Dotted, borderRed },
        { "thin", 1, QNTBorderInfo::None, std::nullopt },
        { "double", 0, QNTBorderInfo::None, std::nullopt },
        { "wavy 2px", 0, QNTBorderInfo::None, std::nullopt },
    };
    for (const auto& entry : cases) {
        QNTBorderInfo info;
        info.updateWithStyle({ { "border", entry.border } });
        EXPECT_EQ(info.borderTopWidth(), entry.width) << entry.border;
        EXPECT_EQ(info.borderStyle(), entry.style) << entry.border;
        EXPECT_EQ(info.borderTopColor(), entry.color) << entry.border;
    }
}

TEST(QNTBorderInfo, SideShorthandsAndLonghands)
{
    QNTBorderInfo info;
    // The side shorthand overrides "border" for its own side. A style set on one side also shows
    // in borderStyle(), here Dashed, whereas borderWidth() keeps the 1 given for all sides.
    info.updateWithStyle({ { "border", "1px solid red" }, { "borderTop", "2px dashed" } });
    expectWidths(info, { 2, 1, 1, 1 }, "borderTop");
    EXPECT_EQ(info.borderTopStyle(), QNTBorderInfo::Dashed);
    EXPECT_EQ(info.borderRightStyle(), QNTBorderInfo::Solid);
    EXPECT_EQ(info.borderStyle(), QNTBorderInfo::Dashed);
    EXPECT_EQ(info.borderWidth(), 1);
    EXPECT_TRUE(info.needsLayout());

    // Two values pair up: the first goes to top and bottom, the second to right and left. Styles
    // do not alter widths, so no layout follows.
    info.updateWithStyle({ { "borderStyle", "solid dashed" } });
    EXPECT_EQ(info.borderTopStyle(), QNTBorderInfo::Solid);
    EXPECT_EQ(info.borderBottomStyle(), QNTBorderInfo::Solid);
    EXPECT_EQ(info.borderRightStyle(), QNTBorderInfo::Dashed);
    EXPECT_EQ(info.borderLeftStyle(), QNTBorderInfo::Dashed);
    EXPECT_EQ(info.borderStyle(), QNTBorderInfo::Solid);
    EXPECT_FALSE(info.needsLayout());

    // Longhands win over shorthands of the same dictionary.
    info.updateWithStyle({ { "borderWidth", "4px" }, { "borderLeft", "6px" }, { "borderLeftWidth", "-2" },
        { "borderBottomColor", "blue" }, { "borderRightStyle", "dotted" } });
    // Left is offered 4, 6 and -2 in one dictionary; the longhand's -2 is kept, sign included.
    expectWidths(info, { 4, 4, 4, -2 }, "longhands");
    EXPECT_EQ(info.borderWidth(), 4);
    EXPECT_EQ(info.borderBottomColor(), borderBlue);
    EXPECT_EQ(info.borderStyle(), QNTBorderInfo::Dotted);

    // "double" is stored as None and replaces the earlier styles instead of leaving them.
    info.updateWithStyle({ { "borderStyle", "double" } });
    EXPECT_EQ(info.borderStyle(), QNTBorderInfo::None);
    EXPECT_EQ(info.borderRightStyle(), QNTBorderInfo::None);

    // Four values run clockwise from the top, and borderColor() reports the first.
    info.updateWithStyle({ { "borderColor", "red green blue black" } });
    EXPECT_EQ(info.borderTopColor(), borderRed);
    EXPECT_EQ(info.borderRightColor(), borderGreen);
    EXPECT_EQ(info.borderBottomColor(), borderBlue);
    EXPECT_EQ(info.borderLeftColor(), borderBlack);
    EXPECT_EQ(info.borderColor(), borderRed);
}

TEST(QNTBorderInfo, RadiiExpandToCorners)
{
    struct Case {
        const char* radius;
        // Each corner holds a horizontal radius, then a vertical one.
        QNTBorderRadiusValue topLeft, topRight, bottomRight, bottomLeft;
        bool display;
    };
    const QNTBorderRadiusValue zero {};
    // Each side of the slash expands to four corners by itself: "10px 20px / 5px" gives top right
    // 20 across and 5 down. With three values, bottom left copies top right. A fifth value before
    // a slash is dropped, but without a slash five values leave the radii at zero while still
    // requesting display. A second slash or an empty horizontal part changes nothing.
    const Case cases[] = {
        { "10px", { px(10), px(10) }, { px(10), px(10) }, { px(10), px(10) }, { px(10), px(10) }, true },
        { "10px 5%", { px(10), px(10) }, { percent(5), percent(5) }, { px(10), px(10) },
            { percent(5), percent(5) }, true },
        { "1px 2px 3px", { px(1), px(1) }, { px(2), px(2) }, { px(3), px(3) }, { px(2), px(2) }, true },
        { "1px 2px 3px 4px", { px(1), px(1) }, { px(2), px(2) }, { px(3), px(3) }, { px(4), px(4) }, true },
        { "10px 20px / 5px", { px(10), px(5) }, { px(20), px(5) }, { px(10), px(5) }, { px(20), px(5) },
            true },
        { "1px 2px 3px 4px 5px / 6px 7px", { px(1), px(6) }, { px(2), px(7) }, { px(3), px(6) },
            { px(4), px(7) }, true },
        { "1px / 2px / 3px", zero, zero, zero, zero, false },
        { "/ 2px", zero, zero, zero, zero, false },
        { "1px 2px 3px 4px 5px", zero, zero, zero, zero, true },
    };
    for (const auto& entry : cases) {
        QNTBorderInfo info;
        info.updateWithStyle({ { "borderRadius", entry.radius } });
        EXPECT_EQ(info.borderTopLeftRadius(), entry.topLeft) << entry.radius;
        EXPECT_EQ(info.borderTopRightRadius(), entry.topRight) << entry.radius;
        EXPECT_EQ(info.borderBottomRightRadius(), entry.bottomRight) << entry.radius;
        EXPECT_EQ(info.borderBottomLeftRadius(), entry.bottomLeft) << entry.radius;
        EXPECT_EQ(info.needsDisplay(), entry.display) << entry.radius;
    }

    QNTBorderInfo info;
    // In a corner longhand the space separates horizontal from vertical, so "8px 4px" is one
    // corner; in the shorthand it would separate corners.
    info.updateWithStyle({ { "borderRadius", "3px" }, { "borderTopLeftRadius", "8px 4px" } });
    EXPECT_EQ(info.borderTopLeftRadius(), (QNTBorderRadiusValue { px(8), px(4) }));
    EXPECT_EQ(info.borderTopRightRadius(), (QNTBorderRadiusValue { px(3), px(3) }));
}

TEST(QNTBorderInfo, ValidityTests)
{
    // A bare zero and a missing leading digit are both accepted.
    for (const char* text : { "thin", "medium", "thick", "0", ".5px", "3em" })
        EXPECT_TRUE(QNTBorderInfo::isValidBorderWidth(text)) << text;
    for (const char* text : { "-1px", "solid", "px" })
        EXPECT_FALSE(QNTBorderInfo::isValidBorderWidth(text)) << text;
    // Validity is wider than what an update stores: "double" passes here although it ends up as
    // None.
    for (const char* text : { "none", "hidden", "double", "outset", "solid" })
        EXPECT_TRUE(QNTBorderInfo::isValidBorderStyle(text)) << text;
    // Keywords are matched case-sensitively.
    EXPECT_FALSE(QNTBorderInfo::isValidBorderStyle("Solid"));
}
