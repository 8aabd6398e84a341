/*
 * Checks how a style dictionary reaches a Yoga node. QNTLayoutStyle::apply writes the layout
 * properties to the node and returns what the node cannot hold or tell: whether something changed,
 * whether the component is hidden, and its sticky offsets. The tests read the node back through
 * Yoga's getters, and one runs a real layout to see the effect of flex factors. Applying is
 * cumulative, so within a test the order of the calls matters. Box shadow parsing, which needs no
 * node, is checked last.
 */
#include "native/core/css/QNTLayoutStyle.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/css/QNTBoxShadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Nodes come from YGNodeNew and have to be released with YGNodeFree, not with the plain delete a
// unique_ptr would use by default.
struct NodeDeleter {
    void operator()(YGNodeRef node) const { YGNodeFree(node); }
};
using Node = std::unique_ptr<YGNode, NodeDeleter>;

Node makeNode()
{
    return Node(YGNodeNew());
}

TEST(QNTLayoutStyleTest, FlexShorthandAndItsLonghands)
{
    Node node = makeNode();
    // The longhand wins over its part of the shorthand: grow goes from 2 to 3, while shrink 1 and
    // basis 30 stay.
    auto result = QNTLayoutStyle::apply(node.get(), { { "flex", "2 1 30px" }, { "flexGrow", "3" } }, nullptr);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(YGNodeStyleGetFlexGrow(node.get()), 3);
    EXPECT_EQ(YGNodeStyleGetFlexShrink(node.get()), 1);
    YGValue basis = YGNodeStyleGetFlexBasis(node.get());
    EXPECT_EQ(basis.unit, YGUnitPoint);
    EXPECT_EQ(basis.value, 30);

    // An empty optional means that this form of "flex" leaves the factor unset, which is different
    // from setting it to 0.
    struct Case {
        const char* flex;
        std::optional<float> single, grow, shrink;
        std::optional<YGUnit> basis;
    };
    // A lone number fills the single flex factor and leaves grow, shrink and basis unset, while
    // keywords and pairs fill the longhands instead. Four words match no form and set nothing.
    const Case cases[] = {
        { "1", 1, {}, {}, {} },
        { "auto", {}, 1, 1, YGUnitAuto },
        { "none", {}, 0, 0, YGUnitAuto },
        { "initial", {}, 0, 1, YGUnitAuto },
        { "2 3", {}, 2, 3, {} },
        { "1 2 3 4", {}, {}, {}, {} },
    };
    for (auto& c : cases) {
        auto flex = QNTLayoutStyle::flexValues({ { "flex", c.flex } }, nullptr);
        EXPECT_EQ(flex.flex, c.single) << c.flex;
        EXPECT_EQ(flex.grow, c.grow) << c.flex;
        EXPECT_EQ(flex.shrink, c.shrink) << c.flex;
        EXPECT_EQ(flex.basis ? std::optional(flex.basis->unit) : std::nullopt, c.basis) << c.flex;
    }
}

// A factor left unset differs from every number, the default included: a grow of 0 set over an
// unset grow is a change (the node's "flex" no longer decides), and "flex" sets the whole
// property, so one form leaves nothing of the other behind.
TEST(QNTLayoutStyleTest, FlexFactorsCompareAgainstUnset)
{
    Node fresh = makeNode();
    // The first call turns an unset grow into 0 and counts as a change; the second finds 0 already
    // there.
    EXPECT_TRUE(QNTLayoutStyle::apply(fresh.get(), { { "flexGrow", "0" } }, nullptr).changed);
    EXPECT_FALSE(QNTLayoutStyle::apply(fresh.get(), { { "flexGrow", "0" } }, nullptr).changed);

    // A row 100 wide with one child: the child's width tells how much it grows.
    Node row = makeNode();
    // Yoga's default direction is column, in which the child's width would not show its growth.
    YGNodeStyleSetFlexDirection(row.get(), YGFlexDirectionRow);
    YGNodeStyleSetWidth(row.get(), 100);
    YGNodeStyleSetHeight(row.get(), 10);
    // A raw node, because freeing the row does not free its children; the test releases it by hand
    // at the end.
    YGNodeRef child = YGNodeNew();
    YGNodeInsertChild(row.get(), child, 0);
    // Each call styles the same child on top of what earlier calls left, so the expectations below
    // depend on their order.
    auto widthWith = [&](const QNTStyleDictionary& style) {
        QNTLayoutStyle::apply(child, style, nullptr);
        YGNodeCalculateLayout(row.get(), YGUndefined, YGUndefined, YGDirectionLTR);
        return YGNodeLayoutGetWidth(child);
    };
    // With no growth, an automatic basis and no content, the child has no width.
    EXPECT_EQ(widthWith({ { "flex", "none" } }), 0);
    EXPECT_EQ(widthWith({ { "flex", "1" } }), 100); // the grow of "none" does not outlive it
    EXPECT_FALSE(QNTLayoutStyle::apply(child, { { "flex", "1" } }, nullptr).changed);
    EXPECT_EQ(widthWith({ { "flex", "0 0 auto" } }), 0); // nor the factor the longhands
    // The child starts at 30 and, having no siblings, takes the other 70 whatever its grow factor,
    // so the factor is checked separately.
    EXPECT_EQ(widthWith({ { "flex", "2 1 30px" }, { "flexGrow", "3" } }), 100);
    EXPECT_EQ(YGNodeStyleGetFlexGrow(child), 3);
    // Yoga reports an unset flex as NaN, which equals nothing, itself included, hence isnan.
    EXPECT_TRUE(std::isnan(YGNodeStyleGetFlex(child)));
    // Detached before it is freed, so the row, which lives until the end of the scope, keeps no
    // pointer to a dead node.
    YGNodeRemoveChild(row.get(), child);
    YGNodeFree(child);
}

TEST(QNTLayoutStyleTest, AnUnchangedStyleLeavesTheNodeClean)
{
    Node node = makeNode();
    // Mixes a shorthand with one of its longhands on purpose. If left padding were written as 20
    // and then as 5, each pass would count as a change and the second apply below would fail.
    QNTStyleDictionary style
        = { { "width", "100px" }, { "height", "50%" }, { "flexDirection", "row" }, { "padding", "10px 20px" },
              { "paddingLeft", "5px" }, { "margin", "auto" }, { "alignSelf", "center" } };
    EXPECT_TRUE(QNTLayoutStyle::apply(node.get(), style, nullptr).changed);
    EXPECT_FALSE(QNTLayoutStyle::apply(node.get(), style, nullptr).changed);

    EXPECT_EQ(YGNodeStyleGetFlexDirection(node.get()), YGFlexDirectionRow);
    EXPECT_EQ(YGNodeStyleGetPadding(node.get(), YGEdgeTop).value, 10);
    EXPECT_EQ(YGNodeStyleGetPadding(node.get(), YGEdgeBottom).value, 10);
    EXPECT_EQ(YGNodeStyleGetPadding(node.get(), YGEdgeRight).value, 20);
    EXPECT_EQ(YGNodeStyleGetPadding(node.get(), YGEdgeLeft).value, 5);
    EXPECT_EQ(YGNodeStyleGetMargin(node.get(), YGEdgeTop).unit, YGUnitAuto);
    EXPECT_EQ(YGNodeStyleGetHeight(node.get()).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetAlignSelf(node.get()), YGAlignCenter);

    // A reset to the initial value ("auto") is a change.
    EXPECT_TRUE(QNTLayoutStyle::apply(node.get(), { { "height", "auto" } }, nullptr).changed);
    EXPECT_EQ(YGNodeStyleGetHeight(node.get()).unit, YGUnitAuto);
}

TEST(QNTLayoutStyleTest, KeywordFallbacks)
{
    Node node = makeNode();
    // "wrap" alone leaves the direction at column. The other values here are not recognised for
    // their properties, and each falls back to a default and not to an error.
    QNTLayoutStyle::apply(node.get(),
        { { "flexFlow", "wrap" }, { "justifyContent", "space-evenly" }, { "alignItems", "middle" },
            { "overflow", "auto" }, { "direction", "up" } },
        nullptr);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node.get()), YGFlexDirectionColumn);
    EXPECT_EQ(YGNodeStyleGetJustifyContent(node.get()), YGJustifyFlexStart);
    EXPECT_EQ(YGNodeStyleGetAlignItems(node.get()), YGAlignStretch);
    EXPECT_EQ(YGNodeStyleGetOverflow(node.get()), YGOverflowVisible);
    EXPECT_EQ(YGNodeStyleGetDirection(node.get()), YGDirectionInherit);

    // With two words, flexFlow sets both direction and wrap on the same node, replacing the
    // earlier column.
    QNTLayoutStyle::apply(node.get(), { { "flexFlow", "row-reverse wrap-reverse" } }, nullptr);
    EXPECT_EQ(YGNodeStyleGetFlexDirection(node.get()), YGFlexDirectionRowReverse);
    EXPECT_EQ(YGNodeStyleGetFlexWrap(node.get()), YGWrapWrapReverse);
}

TEST(QNTLayoutStyleTest, PositionDisplayAndStickyOffsets)
{
    Node fixed = makeNode();
    auto hidden = QNTLayoutStyle::apply(
        fixed.get(), { { "position", "fixed" }, { "display", "none" }, { "left", "5px" } }, nullptr);
    // Yoga has no fixed position, so it is laid out as absolute and keeps its left offset.
    EXPECT_EQ(YGNodeStyleGetPositionType(fixed.get()), YGPositionTypeAbsolute);
    // An absolutely placed component keeps its layout box and is only hidden.
    EXPECT_EQ(hidden.hidden, true);
    EXPECT_EQ(YGNodeStyleGetDisplay(fixed.get()), YGDisplayFlex);
    EXPECT_EQ(YGNodeStyleGetPosition(fixed.get(), YGEdgeLeft).value, 5);

    Node relative = makeNode();
    QNTLayoutStyle::apply(relative.get(), { { "display", "none" } }, nullptr);
    // In the normal flow "none" does reach the node, so the component gives up its space.
    EXPECT_EQ(YGNodeStyleGetDisplay(relative.get()), YGDisplayNone);

    Node sticky = makeNode();
    auto result
        = QNTLayoutStyle::apply(sticky.get(), { { "position", "sticky" }, { "top", "10px" } }, nullptr);
    EXPECT_TRUE(result.sticky);
    // The offset is returned and not written to the node: on a relative node, a top of 10 would
    // shift the box at once.
    EXPECT_EQ(result.stickyTop, (QNTValue { 10, QNTValue::Point }));
    EXPECT_EQ(YGNodeStyleGetPositionType(sticky.get()), YGPositionTypeRelative);
    EXPECT_EQ(YGNodeStyleGetPosition(sticky.get(), YGEdgeTop).unit, YGUnitUndefined);
    // A later style without "position" keeps a sticky component's offsets sticky.
    auto later = QNTLayoutStyle::apply(sticky.get(), { { "top", "14px" } }, nullptr, true);
    // The last argument of apply says that the component is already sticky. The node cannot tell,
    // as its position type reads as relative.
    EXPECT_TRUE(later.sticky);
    EXPECT_EQ(later.stickyTop, (QNTValue { 14, QNTValue::Point }));
    EXPECT_EQ(YGNodeStyleGetPosition(sticky.get(), YGEdgeTop).unit, YGUnitUndefined);
}

TEST(QNTLayoutStyleTest, BoxShadowByWordCount)
{
    ui::Color black = *XQColor::colorFromNSString("#000000");
    ui::Color red = *XQColor::colorFromNSString("red");
    struct Case {
        const char* text;
        double radius;
        std::optional<ui::Color> color;
    };
    // The radius is half the blur, so 6px gives 3. A colour in third place leaves the radius at 0,
    // even with a length after it. With five words the fifth gives the colour, so #000000 beats
    // the red before it, and a sixth word changes nothing. Seven words keep just the offset.
    const Case cases[] = {
        { "2px 4px", 0, std::nullopt },
        { "2px 4px inset", 0, std::nullopt },
        { "2px 4px 6px", 3, std::nullopt },
        { "2px 4px red", 0, red },
        { "2px 4px 6px #000000", 3, black },
        { "2px 4px red 8px", 0, red },
        { "2px 4px 6px 8px red", 3, red },
        { "2px 4px 6px red #000000", 3, black },
        { "2px 4px 6px 8px red inset", 3, red },
        { "1 2 3 4 5 6 7", 0, std::nullopt },
    };
    for (auto& c : cases) {
        auto shadow = QNTBoxShadow::parse(c.text);
        ASSERT_TRUE(shadow) << c.text;
        // The seven-word case is the one that starts with 1 and has the offset 1, 2; the others
        // share 2, 4.
        EXPECT_EQ(shadow->offset, (ui::Size { c.text[0] == '1' ? 1.0 : 2.0, c.text[0] == '1' ? 2.0 : 4.0 }))
            << c.text;
        EXPECT_EQ(shadow->opacity, 1) << c.text;
        EXPECT_EQ(shadow->radius, c.radius) << c.text;
        EXPECT_EQ(shadow->color, c.color) << c.text;
    }
    // A single word lacks the vertical offset, so there is no shadow at all.
    EXPECT_FALSE(QNTBoxShadow::parse("2px"));
}

} // namespace
