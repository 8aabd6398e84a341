// The style side of QNTComponent: the cascade levels of the component (built-in sheet, type, class,
// id, inline style) and the application of a computed style. Layout properties reach the flexbox
// node at once; view properties are applied on the main thread. A property dropped from the style
// returns to its initial value.
#include "native/core/QNTComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTStyleManager.h"
#include "platform/ui/View.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using LayoutSetter
    = std::function<void(QNTComponent&, QNTLayout&, const std::string&, const QNTUnitContext*)>;

YGValue length(const std::string& text, const QNTUnitContext* context)
{
    return QNTConvert::convertYGValue(text, context);
}

template <typename Enum>
Enum keyword(
    const std::string& text, std::initializer_list<std::pair<const char*, Enum>> table, Enum fallback)
{
    for (const auto& [name, value] : table) {
        if (text == name)
            return value;
    }
    return fallback;
}

YGAlign align(const std::string& text, YGAlign fallback)
{
    return keyword<YGAlign>(text,
        { { "auto", YGAlignAuto }, { "flex-start", YGAlignFlexStart }, { "center", YGAlignCenter },
            { "flex-end", YGAlignFlexEnd }, { "stretch", YGAlignStretch }, { "baseline", YGAlignBaseline },
            { "space-between", YGAlignSpaceBetween }, { "space-around", YGAlignSpaceAround } },
        fallback);
}

void edges(QNTLayout& layout, const std::string& text, const QNTUnitContext* context,
    void (QNTLayout::*setter)(YGEdge, YGValue))
{
    YGEdgeInsetsValue insets = QNTConvert::convertYGEdgeInsetsValue(text, context);
    (layout.*setter)(YGEdgeTop, insets.top);
    (layout.*setter)(YGEdgeRight, insets.right);
    (layout.*setter)(YGEdgeBottom, insets.bottom);
    (layout.*setter)(YGEdgeLeft, insets.left);
}

LayoutSetter edgeSetter(YGEdge edge, void (QNTLayout::*setter)(YGEdge, YGValue))
{
    return [edge, setter](QNTComponent&, QNTLayout& layout, const std::string& text,
               const QNTUnitContext* context) { (layout.*setter)(edge, length(text, context)); };
}

LayoutSetter lengthSetter(void (QNTLayout::*setter)(YGValue))
{
    return [setter](QNTComponent&, QNTLayout& layout, const std::string& text,
               const QNTUnitContext* context) { (layout.*setter)(length(text, context)); };
}

LayoutSetter borderSetter(YGEdge edge)
{
    return [edge](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
        layout.setBorderWidth(edge, QNTConvert::convertBorderWidth(text, context));
    };
}

// "flex": one number is the flex factor; "grow shrink basis" (any leading part) sets those.
void setFlex(QNTLayout& layout, const std::string& text, const QNTUnitContext* context)
{
    auto words = QNTString::componentsSeparatedByWhitespaceString(text);
    if (words.size() == 1 && text != "auto" && text != "none") {
        // The single factor decides alone: the longer form's parts of an earlier value go.
        layout.setFlexGrow(YGUndefined);
        layout.setFlexShrink(YGUndefined);
        layout.setFlexBasis({ 0, YGUnitAuto });
        layout.setFlex(QNTConvert::number(text));
        return;
    }
    // The longer forms leave the single flex factor unset, so that it does not turn a basis of
    // auto into 0.
    layout.setFlex(YGUndefined);
    if (text == "auto") {
        layout.setFlexGrow(1);
        layout.setFlexShrink(1);
        layout.setFlexBasis({ 0, YGUnitAuto });
        return;
    }
    if (text == "none") {
        layout.setFlexGrow(0);
        layout.setFlexShrink(0);
        layout.setFlexBasis({ 0, YGUnitAuto });
        return;
    }
    if (!words.empty())
        layout.setFlexGrow(QNTConvert::number(words[0]));
    if (words.size() > 1)
        layout.setFlexShrink(QNTConvert::number(words[1]));
    if (words.size() > 2)
        layout.setFlexBasis(length(words[2], context));
}

const std::map<std::string, LayoutSetter, std::less<>>& layoutSetters()
{
    static const std::map<std::string, LayoutSetter, std::less<>> table = [] {
        std::map<std::string, LayoutSetter, std::less<>> made;
        made["width"] = lengthSetter(&QNTLayout::setWidth);
        made["height"] = lengthSetter(&QNTLayout::setHeight);
        made["minWidth"] = lengthSetter(&QNTLayout::setMinWidth);
        made["minHeight"] = lengthSetter(&QNTLayout::setMinHeight);
        made["maxWidth"] = lengthSetter(&QNTLayout::setMaxWidth);
        made["maxHeight"] = lengthSetter(&QNTLayout::setMaxHeight);
        made["flexBasis"] = lengthSetter(&QNTLayout::setFlexBasis);
        made["flex"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                           const QNTUnitContext* context) { setFlex(layout, text, context); };
        made["flexGrow"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                               const QNTUnitContext*) { layout.setFlexGrow(QNTConvert::number(text)); };
        made["flexShrink"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                                 const QNTUnitContext*) { layout.setFlexShrink(QNTConvert::number(text)); };
        made["flexDirection"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                                    const QNTUnitContext*) {
            layout.setFlexDirection(keyword<YGFlexDirection>(text,
                { { "row", YGFlexDirectionRow }, { "row-reverse", YGFlexDirectionRowReverse },
                    { "column", YGFlexDirectionColumn }, { "column-reverse", YGFlexDirectionColumnReverse } },
                YGFlexDirectionColumn));
        };
        made["justifyContent"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                                     const QNTUnitContext*) {
            layout.setJustifyContent(keyword<YGJustify>(text,
                { { "flex-start", YGJustifyFlexStart }, { "center", YGJustifyCenter },
                    { "flex-end", YGJustifyFlexEnd }, { "space-between", YGJustifySpaceBetween },
                    { "space-around", YGJustifySpaceAround }, { "space-evenly", YGJustifySpaceEvenly } },
                YGJustifyFlexStart));
        };
        made["alignItems"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAlignItems(align(text, YGAlignStretch));
              };
        made["alignContent"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAlignContent(align(text, YGAlignStretch));
              };
        made["alignSelf"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAlignSelf(QNTConvert::convertYGAlignSelf(text));
              };
        made["flexWrap"] = [](QNTComponent&, QNTLayout& layout, const std::string& text,
                               const QNTUnitContext*) {
            layout.setFlexWrap(keyword<YGWrap>(text,
                { { "wrap", YGWrapWrap }, { "wrap-reverse", YGWrapWrapReverse }, { "nowrap", YGWrapNoWrap } },
                YGWrapNoWrap));
        };
        made["position"]
            = [](QNTComponent& component, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setPosition(text == "absolute" || text == "fixed" ? YGPositionTypeAbsolute
                                                                           : YGPositionTypeRelative);
                  component.setIsPositionSticky(text == "sticky");
              };
        made["display"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setDisplay(text == "none" ? YGDisplayNone : YGDisplayFlex);
              };
        made["overflow"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setOverflow(keyword<YGOverflow>(text,
                      { { "hidden", YGOverflowHidden }, { "scroll", YGOverflowScroll } }, YGOverflowVisible));
              };
        made["aspectRatio"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAspectRatio(text == "auto" ? YGUndefined : QNTConvert::number(text));
              };
        made["direction"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setDirection(keyword<YGDirection>(
                      text, { { "ltr", YGDirectionLTR }, { "rtl", YGDirectionRTL } }, YGDirectionInherit));
              };
        made["zIndex"]
            = [](QNTComponent& component, QNTLayout&, const std::string& text, const QNTUnitContext*) {
                  component.setZIndex(text == "auto" ? 0 : QNTConvert::number(text));
              };
        made["left"] = edgeSetter(YGEdgeLeft, &QNTLayout::setPosition);
        made["top"] = edgeSetter(YGEdgeTop, &QNTLayout::setPosition);
        made["right"] = edgeSetter(YGEdgeRight, &QNTLayout::setPosition);
        made["bottom"] = edgeSetter(YGEdgeBottom, &QNTLayout::setPosition);
        made["margin"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
                  edges(layout, text, context, &QNTLayout::setMargin);
              };
        made["marginLeft"] = edgeSetter(YGEdgeLeft, &QNTLayout::setMargin);
        made["marginTop"] = edgeSetter(YGEdgeTop, &QNTLayout::setMargin);
        made["marginRight"] = edgeSetter(YGEdgeRight, &QNTLayout::setMargin);
        made["marginBottom"] = edgeSetter(YGEdgeBottom, &QNTLayout::setMargin);
        made["padding"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
                  edges(layout, text, context, &QNTLayout::setPadding);
              };
        made["paddingLeft"] = edgeSetter(YGEdgeLeft, &QNTLayout::setPadding);
        made["paddingTop"] = edgeSetter(YGEdgeTop, &QNTLayout::setPadding);
        made["paddingRight"] = edgeSetter(YGEdgeRight, &QNTLayout::setPadding);
        made["paddingBottom"] = edgeSetter(YGEdgeBottom, &QNTLayout::setPadding);
        made["borderWidth"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
                  ui::EdgeInsets widths = QNTConvert::convertBorderWidthEdgeInsets(text, context);
                  layout.setBorderWidth(YGEdgeTop, widths.top);
                  layout.setBorderWidth(YGEdgeLeft, widths.left);
                  layout.setBorderWidth(YGEdgeBottom, widths.bottom);
                  layout.setBorderWidth(YGEdgeRight, widths.right);
              };
        made["borderLeftWidth"] = borderSetter(YGEdgeLeft);
        made["borderTopWidth"] = borderSetter(YGEdgeTop);
        made["borderRightWidth"] = borderSetter(YGEdgeRight);
        made["borderBottomWidth"] = borderSetter(YGEdgeBottom);
        return made;
    }();
    return table;
}

// The value a layout property returns to when the style no longer has it.
std::string initialLayoutValue(std::string_view property)
{
    static const std::map<std::string, std::string, std::less<>> initial = {
        { "width", "auto" },
        { "height", "auto" },
        { "minWidth", "" },
        { "minHeight", "" },
        { "maxWidth", "" },
        { "maxHeight", "" },
        { "flexBasis", "auto" },
        { "flex", "0 1 auto" },
        { "flexGrow", "0" },
        { "flexShrink", "1" },
        { "flexDirection", "column" },
        { "justifyContent", "flex-start" },
        { "alignItems", "stretch" },
        { "alignContent", "stretch" },
        { "alignSelf", "auto" },
        { "flexWrap", "nowrap" },
        { "position", "relative" },
        { "display", "flex" },
        { "overflow", "visible" },
        { "aspectRatio", "auto" },
        { "direction", "inherit" },
        { "zIndex", "auto" },
        { "left", "" },
        { "top", "" },
        { "right", "" },
        { "bottom", "" },
        { "margin", "0" },
        { "marginLeft", "0" },
        { "marginTop", "0" },
        { "marginRight", "0" },
        { "marginBottom", "0" },
        { "padding", "0" },
        { "paddingLeft", "0" },
        { "paddingTop", "0" },
        { "paddingRight", "0" },
        { "paddingBottom", "0" },
        { "borderWidth", "0" },
        { "borderLeftWidth", "0" },
        { "borderTopWidth", "0" },
        { "borderRightWidth", "0" },
        { "borderBottomWidth", "0" },
    };
    if (auto found = initial.find(property); found != initial.end())
        return found->second;
    return {};
}

QNTStyleManager* styleManagerOf(const QNTComponent& component)
{
    auto page = component.pageContext() ? component.pageContext()->page() : nullptr;
    return page ? &page->styleManager() : nullptr;
}

} // namespace

QNTStyleDictionary QNTComponent::defaultStyle() const
{
    if (const QNTStyleDictionary* rule = QNTStyleManager::defaultCssStyleForSelector(type()))
        return *rule;
    return {};
}

QNTStyleDictionary QNTComponent::_allStyles() const
{
    QNTStyleDictionary all = defaultStyle();
    QNTStyle::merge(all, m_typeStyle);
    QNTStyle::merge(all, m_classStyle);
    QNTStyle::merge(all, m_idStyle);
    QNTStyle::merge(all, m_inlineStyle);
    return all;
}

void QNTComponent::_getTypeStyle()
{
    if (auto* manager = styleManagerOf(*this))
        m_typeStyle = manager->styleForType(type(), &attributes(), "");
}

std::optional<QNTStyleDictionary> QNTComponent::_getStyleRelatedAttribute(const base::Value& changed)
{
    if (!changed.is_object())
        return std::nullopt;
    QNTStyleManager* manager = styleManagerOf(*this);
    bool touched = false;
    if (auto found = changed.find("class"); found != changed.end()) {
        touched = true;
        m_classList = found->is_string()
            ? QNTString::componentsSeparatedByWhitespaceString(found->get<std::string>())
            : std::vector<std::string>();
        m_classStyle
            = manager ? manager->styleForClasses(m_classList, &attributes(), "") : QNTStyleDictionary();
    }
    if (auto found = changed.find("id"); found != changed.end()) {
        touched = true;
        m_idStyle = manager && found->is_string()
            ? manager->styleForId(found->get<std::string>(), &attributes(), "")
            : QNTStyleDictionary();
    }
    if (auto found = changed.find("style"); found != changed.end()) {
        touched = true;
        if (found->is_string())
            m_inlineStyle = QNTCSSParser::parseInlineStyle(found->get<std::string>());
        else if (found->is_object())
            m_inlineStyle = QNTStyle::fromValue(*found);
        else
            m_inlineStyle.clear();
    }
    if (!touched)
        return std::nullopt;
    return _allStyles();
}

void QNTComponent::_applyStyle()
{
    _getTypeStyle();
    _getStyleRelatedAttribute(attributes());
    _setStyle(_allStyles());
}

void QNTComponent::_setStyle(const QNTStyleDictionary& style)
{
    QNTStyleDictionary previous = m_appliedStyle;
    m_appliedStyle = style;
    // Dropped properties first, at their initial values; then the style.
    QNTStyleDictionary resets;
    for (const auto& [name, value] : previous) {
        if (!style.contains(name))
            resets[name] = initialLayoutValue(name);
    }
    applyLayoutStyle(resets);
    applyLayoutStyle(style);
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    QNTRunOnMainThread([weakSelf, style, previous] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (!style.contains("backgroundColor") && previous.contains("backgroundColor"))
            self->view()->setBackgroundColor(std::nullopt);
        if (!style.contains("opacity") && previous.contains("opacity"))
            self->view()->setAlpha(1);
        self->applyViewStyle(style);
        self->setStyle(style);
    });
    setNeedsLayout();
}

void QNTComponent::applyLayoutStyle(const QNTStyleDictionary& style)
{
    const QNTUnitContext* context = pageContext().get();
    QNTLayout& layout = flexLayout();
    layout.setIsEnabled(true);
    const auto& setters = layoutSetters();
    for (const auto& [name, value] : style) {
        auto setter = setters.find(name);
        if (setter != setters.end())
            setter->second(*this, layout, value, context);
    }
}

void QNTComponent::applyViewStyle(const QNTStyleDictionary& style)
{
    const auto& own = view();
    if (const std::string* colour = QNTStyle::find(style, "backgroundColor"))
        own->setBackgroundColor(XQColor::colorFromNSString(*colour));
    if (const std::string* opacity = QNTStyle::find(style, "opacity"))
        own->setAlpha(std::clamp(static_cast<double>(QNTConvert::number(*opacity)), 0.0, 1.0));
    if (const std::string* overflow = QNTStyle::find(style, "overflow"))
        own->setClipsToBounds(*overflow == "hidden");
}
