/*
 * Brings a style dictionary onto a Yoga node in two steps. compile() indexes the dictionary once
 * and resolves the layout properties it finds into a Compiled, without touching a node; apply()
 * writes a Compiled to a node and reports whether anything changed, and the sticky and hidden
 * state. A property the style lacks stays empty in the Compiled and, apart from the resets that
 * "flex" brings, leaves the node's value alone, so applying a style does not undo an earlier one.
 * Arrays of four sides run left, top, right, bottom in both steps, and the two must agree on it.
 */
#include "native/core/css/QNTLayoutStyle.h"

#include "native/core/QNTLayout.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"

#include <yoga/node/Node.h>

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The properties read here. A style is indexed by them in one pass over its entries, so that
// applying it costs a lookup per entry instead of one per property.
enum Prop : unsigned char {
    // The order is that of the names in propsByName(), which pairs the two by position: a new
    // property goes into both lists at the same place, before PropCount, which gives the array
    // sizes.
    PropOverflow,
    PropDirection,
    PropFlexFlow,
    PropFlexDirection,
    PropFlexWrap,
    PropJustifyContent,
    PropAlignItems,
    PropAlignContent,
    PropAlignSelf,
    PropFlex,
    PropFlexGrow,
    PropFlexShrink,
    PropFlexBasis,
    PropPosition,
    PropDisplay,
    PropLeft,
    PropTop,
    PropRight,
    PropBottom,
    PropWidth,
    PropMinWidth,
    PropMaxWidth,
    PropHeight,
    PropMinHeight,
    PropMaxHeight,
    PropPadding,
    PropPaddingLeft,
    PropPaddingTop,
    PropPaddingRight,
    PropPaddingBottom,
    PropMargin,
    PropMarginLeft,
    PropMarginTop,
    PropMarginRight,
    PropMarginBottom,
    PropCount
};

// Built on the first call and shared afterwards. The keys are views of string literals, which live
// as long as the program.
const std::unordered_map<std::string_view, Prop>& propsByName()
{
    static const std::unordered_map<std::string_view, Prop> table = [] {
        static constexpr std::string_view names[PropCount]
            = { "overflow", "direction", "flexFlow", "flexDirection", "flexWrap", "justifyContent",
                  "alignItems", "alignContent", "alignSelf", "flex", "flexGrow", "flexShrink", "flexBasis",
                  "position", "display", "left", "top", "right", "bottom", "width", "minWidth", "maxWidth",
                  "height", "minHeight", "maxHeight", "padding", "paddingLeft", "paddingTop", "paddingRight",
                  "paddingBottom", "margin", "marginLeft", "marginTop", "marginRight", "marginBottom" };
        std::unordered_map<std::string_view, Prop> made;
        // The index is the link between a name and its enumerator: names[0], "overflow", gets
        // PropOverflow.
        for (unsigned i = 0; i < PropCount; ++i)
            made.emplace(names[i], static_cast<Prop>(i));
        return made;
    }();
    return table;
}

// The values of a style's layout properties (null: not in the style).
class LayoutProps {
public:
    // Keeps pointers to the dictionary's own strings, so the dictionary must outlive this index
    // and stay unmodified while it is in use. Entries whose name is not in the table, such as a
    // colour, are passed over.
    explicit LayoutProps(const QNTStyleDictionary& style)
    {
        const auto& table = propsByName();
        for (const auto& [name, value] : style) {
            if (auto found = table.find(name); found != table.end())
                m_values[found->second] = &value;
        }
    }

    const std::string* operator[](Prop prop) const { return m_values[prop]; }

private:
    // The empty braces make each pointer null, which is how a missing property is told from one
    // with an empty text.
    const std::string* m_values[PropCount] {};
};

// Writes an enum property if the node holds another value. The flag is raised here and not
// lowered, so one flag can gather the outcome of many calls; the caller sets it to false at the
// start.
template <typename Enum, typename Get, typename Set>
void setEnum(YGNodeRef node, Enum value, Get get, Set set, bool& changed)
{
    if (get(node) != value) {
        set(node, value);
        changed = true;
    }
}

// The flex factors as the node holds them: unset stays distinct from a value equal to the
// default (Yoga's getters answer the default for an unset factor, and an unset grow lets the
// node's "flex" decide while a grow of 0 does not).
using RawFactor = facebook::yoga::FloatOptional (facebook::yoga::Style::*)() const;

// Sets a factor to `value` (NaN: unset) unless the node already holds exactly that.
void setFactor(YGNodeRef node, float value, RawFactor raw, void (*set)(YGNodeRef, float), bool& changed)
{
    // Reads the stored factor, not the getter's answer. With grow unset and a value of 0, the
    // getter would also say 0 and the write would be skipped, though the node must now hold a real
    // 0.
    facebook::yoga::FloatOptional current = (facebook::yoga::resolveRef(node)->style().*raw)();
    // NaN is unequal to itself, so "already unset" needs its own test; a plain comparison would
    // write and report a change each time.
    if (std::isnan(value) ? current.isUndefined() : (current.isDefined() && current.unwrap() == value))
        return;
    set(node, value);
    changed = true;
}

// One length property: its getter and the setter every path uses (QNTLayoutLength), called only
// when the value differs from the node's; "changed" only when the node's value did change (an
// undefined width, for one, leaves it as it is).
struct LengthSetters {
    YGValue (*get)(YGNodeConstRef);
    void (*set)(YGNodeRef, YGValue);
};

void setLength(YGNodeRef node, const YGValue& value, const LengthSetters& setters, bool& changed, bool first)
{
    // On a first application the length is written without reading the node, and it counts as a
    // change even if the value is the same.
    if (first) {
        setters.set(node, value);
        changed = true;
        return;
    }
    // Taken before the write, as it serves twice: to skip an equal value, and to see afterwards
    // whether the setter really moved the node's value.
    YGValue before = setters.get(node);
    if (!QNTLayoutStyle::differs(before, value))
        return;
    setters.set(node, value);
    if (QNTLayoutStyle::differs(setters.get(node), before))
        changed = true;
}

// The same for one edge of an edge property.
struct EdgeSetters {
    YGValue (*get)(YGNodeConstRef, YGEdge);
    void (*set)(YGNodeRef, YGEdge, YGValue);
};

void setEdge(
    YGNodeRef node, YGEdge edge, const YGValue& value, const EdgeSetters& setters, bool& changed, bool first)
{
    // As for a plain length, a first application writes without comparing.
    if (first) {
        setters.set(node, edge, value);
        changed = true;
        return;
    }
    YGValue before = setters.get(node, edge);
    if (!QNTLayoutStyle::differs(before, value))
        return;
    setters.set(node, edge, value);
    // Reads the edge back, because a setter that leaves the node as it was must not count as a
    // change.
    if (QNTLayoutStyle::differs(setters.get(node, edge), before))
        changed = true;
}

// A shorthand ("padding", "margin") to its four edges (left, top, right, bottom) with the
// longhands over their side, so that each edge is set once with its final value and a side the
// longhand overrides does not change back and forth on every application.
void compileEdges(const LayoutProps& style, Prop shorthand, const Prop sides[4], const QNTUnitContext* context,
    std::optional<YGValue> values[4])
{
    // The insets are named, so this is where CSS order turns into left, top, right, bottom. For
    // "1px 2px 3px 4px" the array becomes 4, 1, 2, 3.
    if (const std::string* value = style[shorthand]) {
        YGEdgeInsetsValue insets = QNTConvert::convertYGEdgeInsetsValue(*value, context);
        values[0] = insets.left;
        values[1] = insets.top;
        values[2] = insets.right;
        values[3] = insets.bottom;
    }
    // A longhand wins here wherever it stands in the dictionary: padding "10px" with paddingLeft
    // "4px" gives left 4 and 10 for the rest. Without a shorthand, a side that is not given stays
    // empty.
    for (int i = 0; i < 4; ++i) {
        if (const std::string* value = style[sides[i]])
            values[i] = QNTConvert::convertYGValue(*value, context);
    }
}

// Translates an array index into a Yoga edge for offsets, paddings and margins alike. Reordering
// it means reordering the property arrays in compile() and the sticky table in apply().
constexpr YGEdge edgesInOrder[4] = { YGEdgeLeft, YGEdgeTop, YGEdgeRight, YGEdgeBottom };

void setEdges(
    YGNodeRef node, const std::optional<YGValue> values[4], const EdgeSetters& setters, bool& changed, bool first)
{
    // An empty side is skipped, so the node keeps the edge it has.
    for (int i = 0; i < 4; ++i) {
        if (values[i])
            setEdge(node, edgesInOrder[i], *values[i], setters, changed, first);
    }
}

YGJustify justifyOf(std::string_view v)
{
    if (v == "center")
        return YGJustifyCenter;
    if (v == "flex-end" || v == "end")
        return YGJustifyFlexEnd;
    if (v == "space-between")
        return YGJustifySpaceBetween;
    if (v == "space-around")
        return YGJustifySpaceAround;
    // Unknown words, "space-evenly" among them, fall back to the start.
    return YGJustifyFlexStart;
}

// The align-self keywords, with "auto" and unknown words stretching.
YGAlign alignItemsOf(std::string_view v)
{
    YGAlign align = QNTConvert::convertYGAlignSelf(v);
    return align == YGAlignAuto ? YGAlignStretch : align;
}

YGAlign alignContentOf(std::string_view v)
{
    if (v == "space-between")
        return YGAlignSpaceBetween;
    if (v == "space-around")
        return YGAlignSpaceAround;
    // Caught before alignItemsOf(), which would answer baseline for it.
    if (v == "baseline")
        return YGAlignStretch;
    return alignItemsOf(v);
}

} // namespace

// Compares two lengths as layout sees them. For units other than point and percent the number has
// no meaning and may be NaN, so equal units are enough: two "auto" values do not differ, whatever
// their numbers.
bool QNTLayoutStyle::differs(const YGValue& a, const YGValue& b)
{
    if (a.unit != b.unit)
        return true;
    if (a.unit == YGUnitPoint || a.unit == YGUnitPercent)
        return a.value != b.value;
    return false;
}

namespace {

void compileFlexContainer(const LayoutProps& style, QNTLayoutStyle::Compiled& compiled)
{
    std::optional<std::string> direction, wrap;
    // The two words are told apart by position: the first is the direction, the second the wrap.
    // "row wrap" gives both, and "row" leaves the wrap empty.
    if (const std::string* flow = style[PropFlexFlow]) {
        auto words = QNTString::componentsSeparatedByWhitespaceString(*flow);
        if (!words.empty())
            direction = words[0];
        if (words.size() >= 2)
            wrap = words[1];
    }
    // The longhands are read after the shorthand, so they replace its words.
    if (const std::string* value = style[PropFlexDirection])
        direction = *value;
    if (const std::string* value = style[PropFlexWrap])
        wrap = *value;
    // An unknown word gives column, while a style without any direction leaves the field empty and
    // so the node's direction as it is.
    if (direction) {
        compiled.flexDirection = *direction == "row" ? YGFlexDirectionRow
            : *direction == "row-reverse"            ? YGFlexDirectionRowReverse
            : *direction == "column-reverse"         ? YGFlexDirectionColumnReverse
                                                     : YGFlexDirectionColumn;
    }
    if (wrap)
        compiled.flexWrap = *wrap == "wrap" ? YGWrapWrap : *wrap == "wrap-reverse" ? YGWrapWrapReverse : YGWrapNoWrap;
    if (const std::string* value = style[PropJustifyContent])
        compiled.justifyContent = justifyOf(*value);
    if (const std::string* value = style[PropAlignItems])
        compiled.alignItems = alignItemsOf(*value);
    if (const std::string* value = style[PropAlignContent])
        compiled.alignContent = alignContentOf(*value);
}

// Writes just the container properties that the style gave, and returns true if at least one of
// them changed the node.
bool applyFlexContainerProps(YGNodeRef node, const QNTLayoutStyle::Compiled& style)
{
    bool changed = false;
    if (style.flexDirection)
        setEnum(node, *style.flexDirection, YGNodeStyleGetFlexDirection, YGNodeStyleSetFlexDirection, changed);
    if (style.flexWrap)
        setEnum(node, *style.flexWrap, YGNodeStyleGetFlexWrap, YGNodeStyleSetFlexWrap, changed);
    if (style.justifyContent)
        setEnum(node, *style.justifyContent, YGNodeStyleGetJustifyContent, YGNodeStyleSetJustifyContent, changed);
    if (style.alignItems)
        setEnum(node, *style.alignItems, YGNodeStyleGetAlignItems, YGNodeStyleSetAlignItems, changed);
    if (style.alignContent)
        setEnum(node, *style.alignContent, YGNodeStyleGetAlignContent, YGNodeStyleSetAlignContent, changed);
    return changed;
}

QNTLayoutStyle::Flex flexValuesOf(const LayoutProps& style, const QNTUnitContext* context)
{
    using Flex = QNTLayoutStyle::Flex;
    Flex flex;
    std::optional<std::string> grow, shrink, basis;
    // The word count picks the form: one word is a keyword or a factor, two are grow and shrink,
    // three add the basis. Other counts give nothing.
    if (const std::string* value = style[PropFlex]) {
        auto words = QNTString::componentsSeparatedByWhitespaceString(*value);
        if (words.size() == 1) {
            if (words[0] == "auto") {
                grow = "1", shrink = "1", basis = "auto";
            } else if (words[0] == "none") {
                grow = "0", shrink = "0", basis = "auto";
            } else if (words[0] == "initial") {
                grow = "0", shrink = "1", basis = "auto";
            } else {
                // A single word that is no keyword is one factor by its leading number: "1" gives
                // flex 1. factorOnly tells apply() to clear the longhands that the style does not
                // give.
                flex.flex = QNTConvert::number(words[0]);
                flex.factorOnly = true;
            }
        } else if (words.size() == 2) {
            grow = words[0], shrink = words[1];
        } else if (words.size() == 3) {
            grow = words[0], shrink = words[1], basis = words[2];
        }
    }
    // Must stand before the longhand properties are read: the flag means that the "flex" text
    // itself gave the parts. A style with flexGrow alone does not set it, so apply() then leaves
    // the node's flex factor in place.
    if (grow || shrink || basis)
        flex.longhandsOnly = true;
    // Longhand properties replace the parts of the shorthand: flex "1 1 auto" with flexGrow "2"
    // ends as grow 2, shrink 1, basis auto. Next to a single factor they are kept beside it.
    if (const std::string* value = style[PropFlexGrow])
        grow = *value;
    if (const std::string* value = style[PropFlexShrink])
        shrink = *value;
    if (const std::string* value = style[PropFlexBasis])
        basis = *value;
    if (grow)
        flex.grow = QNTConvert::number(*grow);
    if (shrink)
        flex.shrink = QNTConvert::number(*shrink);
    if (basis)
        flex.basis = QNTConvert::convertYGValue(*basis, context);
    return flex;
}

} // namespace

bool QNTLayoutStyle::applyFlexContainer(YGNodeRef node, const QNTStyleDictionary& style)
{
    Compiled compiled;
    // The temporary index lives until the end of this statement, which is enough because the
    // Compiled holds values and no pointers into the style.
    compileFlexContainer(LayoutProps(style), compiled);
    return applyFlexContainerProps(node, compiled);
}

QNTLayoutStyle::Flex QNTLayoutStyle::flexValues(
    const QNTStyleDictionary& style, const QNTUnitContext* context)
{
    return flexValuesOf(LayoutProps(style), context);
}

// Resolves the texts once, so the result can be applied without the dictionary. Lengths in page
// units, rem and rpx are fixed here: after a change of the page size, the root font size or the
// rpx factor, the style has to be compiled again.
QNTLayoutStyle::Compiled QNTLayoutStyle::compile(const QNTStyleDictionary& dictionary, const QNTUnitContext* context)
{
    const LayoutProps style(dictionary);
    Compiled compiled;
    if (const std::string* value = style[PropOverflow]) {
        compiled.overflow = *value == "hidden" ? YGOverflowHidden
            : *value == "scroll"               ? YGOverflowScroll
                                               : YGOverflowVisible;
    }
    if (const std::string* value = style[PropDirection]) {
        compiled.direction = *value == "rtl" ? YGDirectionRTL
            : *value == "ltr"                ? YGDirectionLTR
                                             : YGDirectionInherit;
    }
    compileFlexContainer(style, compiled);
    if (const std::string* value = style[PropAlignSelf])
        compiled.alignSelf = QNTConvert::convertYGAlignSelf(*value);
    compiled.flex = flexValuesOf(style, context);
    // "fixed" is laid out like "absolute". "sticky" becomes relative plus a flag, since the node's
    // position type does not carry it; any other word is relative and clears the flag.
    if (const std::string* value = style[PropPosition]) {
        compiled.positionType
            = (*value == "absolute" || *value == "fixed") ? YGPositionTypeAbsolute : YGPositionTypeRelative;
        compiled.positionSticky = *value == "sticky";
    }
    // Any word but "none" means shown, and it is stored as false, not left empty, so that it can
    // bring a hidden node back.
    if (const std::string* value = style[PropDisplay])
        compiled.displayNone = *value == "none";
    static constexpr Prop offsets[4] = { PropLeft, PropTop, PropRight, PropBottom };
    // Each offset is kept in two forms, for the node and for the sticky fields. Which one is used
    // is decided in apply(), because a style without a position takes its stickiness from the
    // caller.
    for (int i = 0; i < 4; ++i) {
        if (const std::string* value = style[offsets[i]]) {
            compiled.offsets[i] = QNTConvert::convertYGValue(*value, context);
            compiled.stickyOffsets[i] = QNTConvert::convertValue(*value, context);
        }
    }
    // The order must match the table of getters and setters in apply(), which pairs them by index.
    static constexpr Prop sizes[6] = { PropWidth, PropMinWidth, PropMaxWidth, PropHeight, PropMinHeight, PropMaxHeight };
    for (int i = 0; i < 6; ++i) {
        if (const std::string* value = style[sizes[i]])
            compiled.sizes[i] = QNTConvert::convertYGValue(*value, context);
    }
    static constexpr Prop paddings[4] = { PropPaddingLeft, PropPaddingTop, PropPaddingRight, PropPaddingBottom };
    static constexpr Prop margins[4] = { PropMarginLeft, PropMarginTop, PropMarginRight, PropMarginBottom };
    compileEdges(style, PropPadding, paddings, context, compiled.paddings);
    compileEdges(style, PropMargin, margins, context, compiled.margins);
    return compiled;
}

QNTLayoutStyle::Result QNTLayoutStyle::apply(
    YGNodeRef node, const QNTStyleDictionary& style, const QNTUnitContext* context, bool sticky)
{
    return apply(node, compile(style, context), sticky);
}

// Writes a compiled style to the node. `sticky` is the state to keep when the style gives no
// position; `first` makes lengths and edges skip the comparison with the node. The steps depend on
// their order: the position type comes before the display and the offsets, which both read its
// outcome.
QNTLayoutStyle::Result QNTLayoutStyle::apply(YGNodeRef node, const Compiled& style, bool sticky, bool first)
{
    Result result;
    result.sticky = sticky;
    // Refers to the field of the result, so what the helpers raise is returned without a copy at
    // the end.
    bool& changed = result.changed;

    if (style.overflow)
        setEnum(node, *style.overflow, YGNodeStyleGetOverflow, YGNodeStyleSetOverflow, changed);
    if (style.direction)
        setEnum(node, *style.direction, YGNodeStyleGetDirection, YGNodeStyleSetDirection, changed);
    if (applyFlexContainerProps(node, style))
        changed = true;
    if (style.alignSelf)
        setEnum(node, *style.alignSelf, YGNodeStyleGetAlignSelf, YGNodeStyleSetAlignSelf, changed);

    // "flex" sets the whole property: one factor leaves no longhand of an earlier style behind
    // (unless the style gives it), and the longhand form leaves no earlier factor.
    const Flex& flex = style.flex;
    using facebook::yoga::Style;
    // A style that gives no "flex" takes neither branch, and an earlier factor stays on the node.
    if (flex.flex)
        setFactor(node, *flex.flex, &Style::flex, YGNodeStyleSetFlex, changed);
    else if (flex.longhandsOnly)
        setFactor(node, YGUndefined, &Style::flex, YGNodeStyleSetFlex, changed);
    // A copy, because the compiled style is const and the default below must not be written into
    // it.
    std::optional<YGValue> basis = flex.basis;
    // Example: after "0 0 50px", a style of flex "1" unsets grow and shrink, sets the factor to 1
    // and puts the basis back to auto, so nothing of the 50 remains.
    if (flex.factorOnly) {
        if (!flex.grow)
            setFactor(node, YGUndefined, &Style::flexGrow, YGNodeStyleSetFlexGrow, changed);
        if (!flex.shrink)
            setFactor(node, YGUndefined, &Style::flexShrink, YGNodeStyleSetFlexShrink, changed);
        if (!basis)
            basis = YGValue { 0, YGUnitAuto };
    }
    if (flex.grow)
        setFactor(node, *flex.grow, &Style::flexGrow, YGNodeStyleSetFlexGrow, changed);
    if (flex.shrink)
        setFactor(node, *flex.shrink, &Style::flexShrink, YGNodeStyleSetFlexShrink, changed);
    if (basis) {
        setLength(node, *basis, { YGNodeStyleGetFlexBasis, QNTLayoutLength::setFlexBasis }, changed, first);
    }

    if (style.positionType) {
        // A position in the style overrides the caller's state both ways: "relative" ends
        // stickiness, "sticky" starts it.
        result.sticky = style.positionSticky;
        setEnum(node, *style.positionType, YGNodeStyleGetPositionType, YGNodeStyleSetPositionType, changed);
    }
    if (style.displayNone) {
        bool none = *style.displayNone;
        result.hidden = none;
        // For an absolute node the display is not written, so hiding it raises no change here; the
        // caller learns of it from result.hidden alone. The type read is the one just set above.
        if (YGNodeStyleGetPositionType(node) != YGPositionTypeAbsolute)
            setEnum(node, none ? YGDisplayNone : YGDisplayFlex, YGNodeStyleGetDisplay, YGNodeStyleSetDisplay,
                changed);
    }

    // Member pointers in the order of the offsets, so that one loop serves all four sides.
    static constexpr std::optional<QNTValue> Result::*stickyOffsets[4]
        = { &Result::stickyLeft, &Result::stickyTop, &Result::stickyRight, &Result::stickyBottom };
    EdgeSetters position { YGNodeStyleGetPosition, QNTLayoutLength::setPosition };
    for (int i = 0; i < 4; ++i) {
        if (!style.offsets[i])
            continue;
        // A sticky offset goes to the result and not to the node: top "10px" fills stickyTop, the
        // node's own top is not written, and the change flag is not raised.
        if (result.sticky)
            result.*stickyOffsets[i] = style.stickyOffsets[i];
        else
            setEdge(node, edgesInOrder[i], *style.offsets[i], position, changed, first);
    }

    // Same order as the properties in compile(): width, its minimum and maximum, then the same for
    // height.
    static const LengthSetters sizes[6] = {
        { YGNodeStyleGetWidth, QNTLayoutLength::setWidth },
        { YGNodeStyleGetMinWidth, QNTLayoutLength::setMinWidth },
        { YGNodeStyleGetMaxWidth, QNTLayoutLength::setMaxWidth },
        { YGNodeStyleGetHeight, QNTLayoutLength::setHeight },
        { YGNodeStyleGetMinHeight, QNTLayoutLength::setMinHeight },
        { YGNodeStyleGetMaxHeight, QNTLayoutLength::setMaxHeight },
    };
    for (int i = 0; i < 6; ++i) {
        if (style.sizes[i])
            setLength(node, *style.sizes[i], sizes[i], changed, first);
    }

    // The shorthands were merged with their longhands in compile(), so each given edge is written
    // at most once here.
    setEdges(node, style.paddings, { YGNodeStyleGetPadding, QNTLayoutLength::setPadding }, changed, first);
    setEdges(node, style.margins, { YGNodeStyleGetMargin, QNTLayoutLength::setMargin }, changed, first);
    return result;
}
