#pragma once

#include "native/core/css/QNTStyle.h"
#include "native/core/css/QNTValue.h"

#include <yoga/Yoga.h>

#include <optional>

// The layout half of applying a style: the flexbox and box properties of a style handed to a
// component's Yoga node. A setter runs only when the value differs from the node's (units
// differ, or a point or percent number differs), so that re-applying an unchanged style leaves
// the layout clean; an unset flex factor counts as differing from every number, even one equal
// to the default. Keywords are compared exactly; unknown ones take the listed fallbacks.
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

    // `sticky`: the component is sticky from an earlier style, so that offsets of a style without
    // "position" stay sticky offsets.
    static Result apply(
        YGNodeRef node, const QNTStyleDictionary& style, const QNTUnitContext* context, bool sticky = false);
    // The flex-container part ("flexFlow", "flexDirection", "flexWrap", "justifyContent",
    // "alignItems", "alignContent"); true when it changed the node.
    static bool applyFlexContainer(YGNodeRef node, const QNTStyleDictionary& style);

    // Two Yoga lengths differ when their units differ, or their numbers for point and percent.
    static bool differs(const YGValue& a, const YGValue& b);
};
