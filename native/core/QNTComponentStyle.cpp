// The style side of QNTComponent: its cascade (QNTStyleCascade: built-in sheet, type, class, id,
// inline style and the control states) and the application of what the cascade answers. Only the
// keys of an answer are touched; a property that leaves a level comes back as an explicit reset.
// Layout properties reach the flexbox node at once (QNTLayoutStyle, plus what belongs to the
// component); view properties are applied on the main thread.
#include "native/core/QNTComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTLayoutStyle.h"
#include "native/core/css/QNTStyleManager.h"
#include "platform/ui/View.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using LayoutSetter
    = std::function<void(QNTComponent&, QNTLayout&, const std::string&, const QNTUnitContext*)>;

LayoutSetter borderSetter(YGEdge edge)
{
    return [edge](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
        layout.setBorderWidth(edge, QNTConvert::convertBorderWidth(text, context));
    };
}

// What the flexbox pass (QNTLayoutStyle) leaves to the component: border widths, the z order and
// the aspect ratio.
const std::map<std::string, LayoutSetter, std::less<>>& componentLayoutSetters()
{
    static const std::map<std::string, LayoutSetter, std::less<>> table = [] {
        std::map<std::string, LayoutSetter, std::less<>> made;
        made["aspectRatio"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAspectRatio(text == "auto" ? YGUndefined : QNTConvert::number(text));
              };
        made["zIndex"]
            = [](QNTComponent& component, QNTLayout&, const std::string& text, const QNTUnitContext*) {
                  component.setZIndex(text == "auto" ? 0 : QNTConvert::number(text));
              };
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

// "flex" as one factor and as its longhands are two forms of one property on the node: the form
// being set clears the other, so that an earlier "flex: 1" does not outlive "flex: none" (the
// longhands read as their defaults while unset) and earlier longhands do not outlive a factor.
void clearOtherFlexForm(QNTLayout& layout, const QNTStyleDictionary& style)
{
    const std::string* flex = QNTStyle::find(style, "flex");
    if (!flex)
        return;
    auto words = QNTString::componentsSeparatedByWhitespaceString(*flex);
    bool factor = words.size() == 1 && words[0] != "auto" && words[0] != "none" && words[0] != "initial";
    if (factor) {
        layout.setFlexGrow(YGUndefined);
        layout.setFlexShrink(YGUndefined);
        layout.setFlexBasis({ 0, YGUnitAuto });
    } else {
        layout.setFlex(YGUndefined);
    }
}

} // namespace

QNTStyleManager* QNTComponent::styleManager() const
{
    auto page = pageContext() ? pageContext()->page() : nullptr;
    return page ? &page->styleManager() : nullptr;
}

QNTStyleCascade& QNTComponent::styleCascade()
{
    if (!m_styleCascade) {
        m_styleCascade = std::make_unique<QNTStyleCascade>(type());
        // A component kind's own default rule (defaultStyle is virtual) is the lowest level.
        m_styleCascade->setDefaultStyleProvider([this] { return defaultStyle(); });
    }
    return *m_styleCascade;
}

QNTStyleDictionary QNTComponent::defaultStyle() const
{
    if (const QNTStyleDictionary* rule = QNTStyleManager::defaultCssStyleForSelector(type()))
        return *rule;
    return {};
}

QNTStyleDictionary QNTComponent::_allStyles()
{
    return styleCascade().allStyles();
}

void QNTComponent::_applyStyle()
{
    if (QNTStyleManager* manager = styleManager())
        _setStyle(styleCascade().loadStyle(*manager, attributes()));
}

void QNTComponent::_setState(unsigned state)
{
    QNTStyleManager* manager = styleManager();
    if (!manager || state == styleCascade().state())
        return;
    _setStyle(styleCascade().setState(state, *manager, attributes()));
}

void QNTComponent::_setStyle(const QNTStyleDictionary& style)
{
    if (style.empty())
        return;
    applyLayoutStyle(style);
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    QNTRunOnMainThread([weakSelf, style] {
        auto self = weakSelf.lock();
        if (!self)
            return;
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
    clearOtherFlexForm(layout, style);
    QNTLayoutStyle::Result result = QNTLayoutStyle::apply(layout.node(), style, context);
    if (QNTStyle::find(style, "position"))
        setIsPositionSticky(result.sticky);
    const auto& setters = componentLayoutSetters();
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
