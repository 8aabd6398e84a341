#include "native/core/css/QNTLayoutStyle.h"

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
        for (unsigned i = 0; i < PropCount; ++i)
            made.emplace(names[i], static_cast<Prop>(i));
        return made;
    }();
    return table;
}

// The values of a style's layout properties (null: not in the style).
class LayoutProps {
public:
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
    const std::string* m_values[PropCount] {};
};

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
    facebook::yoga::FloatOptional current = (facebook::yoga::resolveRef(node)->style().*raw)();
    if (std::isnan(value) ? current.isUndefined() : (current.isDefined() && current.unwrap() == value))
        return;
    set(node, value);
    changed = true;
}

// The setters of one length property: point (also undefined, through NaN), percent and, where
// Yoga has one, auto.
struct LengthSetters {
    YGValue (*get)(YGNodeConstRef);
    void (*point)(YGNodeRef, float);
    void (*percent)(YGNodeRef, float);
    void (*automatic)(YGNodeRef);
};

void setLength(YGNodeRef node, const YGValue& value, const LengthSetters& setters, bool& changed)
{
    if (!QNTLayoutStyle::differs(setters.get(node), value))
        return;
    switch (value.unit) {
    case YGUnitPoint:
        setters.point(node, value.value);
        break;
    case YGUnitPercent:
        setters.percent(node, value.value);
        break;
    case YGUnitAuto:
        if (setters.automatic) {
            setters.automatic(node);
            break;
        }
        [[fallthrough]];
    default:
        setters.point(node, YGUndefined);
        break;
    }
    changed = true;
}

// The same for one edge of an edge property.
struct EdgeSetters {
    YGValue (*get)(YGNodeConstRef, YGEdge);
    void (*point)(YGNodeRef, YGEdge, float);
    void (*percent)(YGNodeRef, YGEdge, float);
    void (*automatic)(YGNodeRef, YGEdge);
};

void setEdge(YGNodeRef node, YGEdge edge, const YGValue& value, const EdgeSetters& setters, bool& changed)
{
    if (!QNTLayoutStyle::differs(setters.get(node, edge), value))
        return;
    switch (value.unit) {
    case YGUnitPoint:
        setters.point(node, edge, value.value);
        break;
    case YGUnitPercent:
        setters.percent(node, edge, value.value);
        break;
    case YGUnitAuto:
        if (setters.automatic) {
            setters.automatic(node, edge);
            break;
        }
        [[fallthrough]];
    default:
        setters.point(node, edge, YGUndefined);
        break;
    }
    changed = true;
}

// A shorthand ("padding", "margin") to its four edges with the longhands over their side, each
// edge set once with its final value, so that a side the longhand overrides does not change
// back and forth on every application.
void setEdges(YGNodeRef node, const LayoutProps& style, Prop shorthand, const Prop sides[4],
    const EdgeSetters& setters, const QNTUnitContext* context, bool& changed)
{
    static constexpr YGEdge edges[4] = { YGEdgeLeft, YGEdgeTop, YGEdgeRight, YGEdgeBottom };
    std::optional<YGValue> values[4];
    if (const std::string* value = style[shorthand]) {
        YGEdgeInsetsValue insets = QNTConvert::convertYGEdgeInsetsValue(*value, context);
        values[0] = insets.left;
        values[1] = insets.top;
        values[2] = insets.right;
        values[3] = insets.bottom;
    }
    for (int i = 0; i < 4; ++i) {
        if (const std::string* value = style[sides[i]])
            values[i] = QNTConvert::convertYGValue(*value, context);
        if (values[i])
            setEdge(node, edges[i], *values[i], setters, changed);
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
    if (v == "baseline")
        return YGAlignStretch;
    return alignItemsOf(v);
}

} // namespace

bool QNTLayoutStyle::differs(const YGValue& a, const YGValue& b)
{
    if (a.unit != b.unit)
        return true;
    if (a.unit == YGUnitPoint || a.unit == YGUnitPercent)
        return a.value != b.value;
    return false;
}

namespace {

bool applyFlexContainerProps(YGNodeRef node, const LayoutProps& style)
{
    bool changed = false;
    std::optional<std::string> direction, wrap;
    if (const std::string* flow = style[PropFlexFlow]) {
        auto words = QNTString::componentsSeparatedByWhitespaceString(*flow);
        if (!words.empty())
            direction = words[0];
        if (words.size() >= 2)
            wrap = words[1];
    }
    if (const std::string* value = style[PropFlexDirection])
        direction = *value;
    if (const std::string* value = style[PropFlexWrap])
        wrap = *value;
    if (direction) {
        YGFlexDirection d = *direction == "row" ? YGFlexDirectionRow
            : *direction == "row-reverse"       ? YGFlexDirectionRowReverse
            : *direction == "column-reverse"    ? YGFlexDirectionColumnReverse
                                                : YGFlexDirectionColumn;
        setEnum(node, d, YGNodeStyleGetFlexDirection, YGNodeStyleSetFlexDirection, changed);
    }
    if (wrap) {
        YGWrap w = *wrap == "wrap" ? YGWrapWrap : *wrap == "wrap-reverse" ? YGWrapWrapReverse : YGWrapNoWrap;
        setEnum(node, w, YGNodeStyleGetFlexWrap, YGNodeStyleSetFlexWrap, changed);
    }
    if (const std::string* value = style[PropJustifyContent])
        setEnum(node, justifyOf(*value), YGNodeStyleGetJustifyContent, YGNodeStyleSetJustifyContent, changed);
    if (const std::string* value = style[PropAlignItems])
        setEnum(node, alignItemsOf(*value), YGNodeStyleGetAlignItems, YGNodeStyleSetAlignItems, changed);
    if (const std::string* value = style[PropAlignContent])
        setEnum(
            node, alignContentOf(*value), YGNodeStyleGetAlignContent, YGNodeStyleSetAlignContent, changed);
    return changed;
}

QNTLayoutStyle::Flex flexValuesOf(const LayoutProps& style, const QNTUnitContext* context)
{
    using Flex = QNTLayoutStyle::Flex;
    Flex flex;
    std::optional<std::string> grow, shrink, basis;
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
                flex.flex = QNTConvert::number(words[0]);
                flex.factorOnly = true;
            }
        } else if (words.size() == 2) {
            grow = words[0], shrink = words[1];
        } else if (words.size() == 3) {
            grow = words[0], shrink = words[1], basis = words[2];
        }
    }
    if (grow || shrink || basis)
        flex.longhandsOnly = true;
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
    return applyFlexContainerProps(node, LayoutProps(style));
}

QNTLayoutStyle::Flex QNTLayoutStyle::flexValues(
    const QNTStyleDictionary& style, const QNTUnitContext* context)
{
    return flexValuesOf(LayoutProps(style), context);
}

QNTLayoutStyle::Result QNTLayoutStyle::apply(
    YGNodeRef node, const QNTStyleDictionary& dictionary, const QNTUnitContext* context, bool sticky)
{
    const LayoutProps style(dictionary);
    Result result;
    result.sticky = sticky;
    bool& changed = result.changed;

    if (const std::string* value = style[PropOverflow]) {
        YGOverflow o = *value == "hidden" ? YGOverflowHidden
            : *value == "scroll"          ? YGOverflowScroll
                                          : YGOverflowVisible;
        setEnum(node, o, YGNodeStyleGetOverflow, YGNodeStyleSetOverflow, changed);
    }
    if (const std::string* value = style[PropDirection]) {
        YGDirection d = *value == "rtl" ? YGDirectionRTL
            : *value == "ltr"           ? YGDirectionLTR
                                        : YGDirectionInherit;
        setEnum(node, d, YGNodeStyleGetDirection, YGNodeStyleSetDirection, changed);
    }
    if (applyFlexContainerProps(node, style))
        changed = true;
    if (const std::string* value = style[PropAlignSelf])
        setEnum(node, QNTConvert::convertYGAlignSelf(*value), YGNodeStyleGetAlignSelf,
            YGNodeStyleSetAlignSelf, changed);

    // "flex" sets the whole property: one factor leaves no longhand of an earlier style behind
    // (unless the style gives it), and the longhand form leaves no earlier factor.
    Flex flex = flexValuesOf(style, context);
    using facebook::yoga::Style;
    if (flex.flex)
        setFactor(node, *flex.flex, &Style::flex, YGNodeStyleSetFlex, changed);
    else if (flex.longhandsOnly)
        setFactor(node, YGUndefined, &Style::flex, YGNodeStyleSetFlex, changed);
    if (flex.factorOnly) {
        if (!flex.grow)
            setFactor(node, YGUndefined, &Style::flexGrow, YGNodeStyleSetFlexGrow, changed);
        if (!flex.shrink)
            setFactor(node, YGUndefined, &Style::flexShrink, YGNodeStyleSetFlexShrink, changed);
        if (!flex.basis)
            flex.basis = YGValue { 0, YGUnitAuto };
    }
    if (flex.grow)
        setFactor(node, *flex.grow, &Style::flexGrow, YGNodeStyleSetFlexGrow, changed);
    if (flex.shrink)
        setFactor(node, *flex.shrink, &Style::flexShrink, YGNodeStyleSetFlexShrink, changed);
    if (flex.basis) {
        setLength(node, *flex.basis,
            { YGNodeStyleGetFlexBasis, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent,
                YGNodeStyleSetFlexBasisAuto },
            changed);
    }

    if (const std::string* value = style[PropPosition]) {
        YGPositionType type
            = (*value == "absolute" || *value == "fixed") ? YGPositionTypeAbsolute : YGPositionTypeRelative;
        result.sticky = *value == "sticky";
        setEnum(node, type, YGNodeStyleGetPositionType, YGNodeStyleSetPositionType, changed);
    }
    if (const std::string* value = style[PropDisplay]) {
        bool none = *value == "none";
        result.hidden = none;
        if (YGNodeStyleGetPositionType(node) != YGPositionTypeAbsolute)
            setEnum(node, none ? YGDisplayNone : YGDisplayFlex, YGNodeStyleGetDisplay, YGNodeStyleSetDisplay,
                changed);
    }

    struct Offset {
        Prop prop;
        YGEdge edge;
        std::optional<QNTValue> Result::*sticky;
    };
    static constexpr Offset offsets[] = {
        { PropLeft, YGEdgeLeft, &Result::stickyLeft },
        { PropTop, YGEdgeTop, &Result::stickyTop },
        { PropRight, YGEdgeRight, &Result::stickyRight },
        { PropBottom, YGEdgeBottom, &Result::stickyBottom },
    };
    EdgeSetters position { YGNodeStyleGetPosition, YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent,
        YGNodeStyleSetPositionAuto };
    for (auto& offset : offsets) {
        const std::string* value = style[offset.prop];
        if (!value)
            continue;
        if (result.sticky)
            result.*offset.sticky = QNTConvert::convertValue(*value, context);
        else
            setEdge(node, offset.edge, QNTConvert::convertYGValue(*value, context), position, changed);
    }

    struct Size {
        Prop prop;
        LengthSetters setters;
    };
    static const Size sizes[] = {
        { PropWidth,
            { YGNodeStyleGetWidth, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent,
                YGNodeStyleSetWidthAuto } },
        { PropMinWidth,
            { YGNodeStyleGetMinWidth, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr } },
        { PropMaxWidth,
            { YGNodeStyleGetMaxWidth, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr } },
        { PropHeight,
            { YGNodeStyleGetHeight, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent,
                YGNodeStyleSetHeightAuto } },
        { PropMinHeight,
            { YGNodeStyleGetMinHeight, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr } },
        { PropMaxHeight,
            { YGNodeStyleGetMaxHeight, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr } },
    };
    for (auto& size : sizes) {
        if (const std::string* value = style[size.prop])
            setLength(node, QNTConvert::convertYGValue(*value, context), size.setters, changed);
    }

    static constexpr Prop paddings[4]
        = { PropPaddingLeft, PropPaddingTop, PropPaddingRight, PropPaddingBottom };
    static constexpr Prop margins[4] = { PropMarginLeft, PropMarginTop, PropMarginRight, PropMarginBottom };
    setEdges(node, style, PropPadding, paddings,
        { YGNodeStyleGetPadding, YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent, nullptr }, context,
        changed);
    setEdges(node, style, PropMargin, margins,
        { YGNodeStyleGetMargin, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent, YGNodeStyleSetMarginAuto },
        context, changed);
    return result;
}
