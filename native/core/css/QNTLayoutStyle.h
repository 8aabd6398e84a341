#pragma once

#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTValue.h"

#include <yoga/Yoga.h>

#include <optional>

// The layout half of applying a style: the flexbox and box properties of a style handed to a
// component's Yoga node. A setter runs only when the value differs from the node's (units
// differ, or a point or percent number differs), so that re-applying an unchanged style leaves
// the layout clean; an unset flex factor counts as differing from every number, even one equal
// to the default. Keywords are compared exactly; unknown ones take the listed fallbacks. Lengths
// reach the node the way QNTLayoutLength sets them, as the component's own setters do.
// What belongs to the component (sticky registration, hiding the view, border widths through
// its border model, asking for a layout) comes back in the result.
class QNTLayoutStyle {
public:
    QNTLayoutStyle() = delete;

    struct Result {
        bool changed = false; // some setter ran
        bool sticky = false; // "position" is "sticky" (the node stays relative), or it stays sticky
        std::optional<bool> hidden; // "display": hide the view exactly for "none"
        // The offsets of a sticky component (instead of the node's positions).
        std::optional<QNTValue> stickyLeft, stickyTop, stickyRight, stickyBottom;
    };

    // "flex" words and the three longhands: what grow, shrink and basis become and whether a
    // single number sets the node's flex.
    struct Flex {
        std::optional<float> flex;
        std::optional<float> grow;
        std::optional<float> shrink;
        std::optional<YGValue> basis;
        // "flex" was one factor (its longhands not given by it) / gave longhands.
        bool factorOnly = false;
        bool longhandsOnly = false;
    };
    static Flex flexValues(const QNTStyleDictionary& style, const QNTUnitContext* context);

    // A style's layout properties converted once (keywords to Yoga's values, lengths with the
    // unit context), to apply to any number of nodes: what `apply` of the style does.
    struct Compiled {
        std::optional<YGOverflow> overflow;
        std::optional<YGDirection> direction;
        std::optional<YGFlexDirection> flexDirection;
        std::optional<YGWrap> flexWrap;
        std::optional<YGJustify> justifyContent;
        std::optional<YGAlign> alignItems, alignContent, alignSelf;
        Flex flex;
        std::optional<YGPositionType> positionType;
        bool positionSticky = false;
        std::optional<bool> displayNone;
        // Offsets left, top, right, bottom: as a node's position and as a sticky offset.
        std::optional<YGValue> offsets[4];
        std::optional<QNTValue> stickyOffsets[4];
        // width, minWidth, maxWidth, height, minHeight, maxHeight.
        std::optional<YGValue> sizes[6];
        // Left, top, right, bottom, each with its longhand over the shorthand.
        std::optional<YGValue> paddings[4], margins[4];
    };
    static Compiled compile(const QNTStyleDictionary& style, const QNTUnitContext* context);

    // `sticky`: the component is sticky from an earlier style, so that offsets of a style without
    // "position" stay sticky offsets.
    static Result apply(
        YGNodeRef node, const QNTStyleDictionary& style, const QNTUnitContext* context, bool sticky = false);
    // `first`: the node takes its first style. Its lengths are then set without comparing them to
    // the node's (the node ends the same; "changed" is then true whatever was set).
    static Result apply(YGNodeRef node, const Compiled& style, bool sticky = false, bool first = false);
    // The flex-container part ("flexFlow", "flexDirection", "flexWrap", "justifyContent",
    // "alignItems", "alignContent"); true when it changed the node.
    static bool applyFlexContainer(YGNodeRef node, const QNTStyleDictionary& style);

    // Two Yoga lengths differ when their units differ, or their numbers for point and percent.
    static bool differs(const YGValue& a, const YGValue& b);
};
