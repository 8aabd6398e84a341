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
#include "native/core/css/QNTBoxShadow.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTConvert.h"
#include "native/core/css/QNTLayoutStyle.h"
#include "native/core/css/QNTStyleManager.h"
#include "native/core/css/QNTTransform.h"
#include "native/core/drawing/QNTComponentDrawing.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>

namespace {

using LayoutSetter
    = std::function<void(QNTComponent&, QNTLayout&, const std::string&, const QNTUnitContext*)>;

LayoutSetter borderSetter(YGEdge edge)
{
    return [edge](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext* context) {
        layout.setBorderWidth(edge, QNTConvert::convertBorderWidth(text, context));
    };
}

// What the flexbox pass (QNTLayoutStyle) leaves to the component: border widths and the aspect
// ratio (the names componentLayoutProperties finds).
const std::unordered_map<std::string_view, LayoutSetter>& componentLayoutSetters()
{
    static const std::unordered_map<std::string_view, LayoutSetter> table = [] {
        std::unordered_map<std::string_view, LayoutSetter> made;
        made["aspectRatio"]
            = [](QNTComponent&, QNTLayout& layout, const std::string& text, const QNTUnitContext*) {
                  layout.setAspectRatio(text == "auto" ? YGUndefined : QNTConvert::number(text));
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

// Calls `each` with the entries of a style that componentLayoutSetters may set: "aspectRatio" and
// the names beginning with "border" (one sorted range), not every entry of the style.
template <typename Each> void componentLayoutProperties(const QNTStyleDictionary& style, Each each)
{
    if (auto ratio = style.find("aspectRatio"); ratio != style.end())
        each(*ratio);
    for (auto it = style.lower_bound(std::string_view("border")); it != style.end() && it->first.starts_with("border");
         ++it)
        each(*it);
}

// Whether a style holds a property componentLayoutProperties finds.
bool hasComponentLayoutProperties(const QNTStyleDictionary& style)
{
    bool found = false;
    componentLayoutProperties(style, [&found](const auto&) { found = true; });
    return found;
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
        m_styleCascade.emplace(type());
        // A component kind's own default rule (defaultStyle is virtual) is the lowest level.
        m_styleCascade->setDefaultStyleProvider(
            [](const void* owner) -> const QNTStyleDictionary& {
                return static_cast<const QNTComponent*>(owner)->defaultStyle();
            },
            this);
    }
    return *m_styleCascade;
}

const QNTStyleDictionary& QNTComponent::defaultStyle() const
{
    return *QNTStyleManager::defaultCssRulesForTag(type()).normal;
}

QNTStyleDictionary QNTComponent::_allStyles()
{
    return styleCascade().allStyles();
}

void QNTComponent::_applyStyle()
{
    QNTStyleManager* manager = styleManager();
    if (!manager)
        return;
    // Shared with the components styled alike, and so is its compiled layout half.
    const QNTCompactAttributes* compact = compactAttributes();
    auto first = compact ? styleCascade().loadSharedStyle(*manager, *compact)
                         : styleCascade().loadSharedStyle(*manager, attributes());
    if (first->empty())
        return;
    if (!first->reachesView)
        first->reachesView = first->anyOf(reachesView);
    const QNTLayoutStyle::Compiled& layout = first->compiledLayout(pageContext().get());
    if (*first->reachesView || !base::isMainThread()
        || (m_view && QNTComponentDrawing::backgroundLayer(*this, false))) {
        _setStyle(first->all(), layout);
        return;
    }
    // Nothing for the view half to apply: the layout half, and the style handed to the kind. The
    // plain view kind reads no style of its own (it has no setStyle), so that its layout half
    // needs the merged cascade only for what the compiled half leaves out.
    if (!first->setsComponentLayout)
        first->setsComponentLayout = first->anyOf(hasComponentLayoutProperties);
    if (canDeferView() && !*first->setsComponentLayout) {
        static const QNTStyleDictionary none;
        applyLayoutStyle(none, layout);
        return;
    }
    applyLayoutStyle(first->all(), layout);
    setStyle(first->all());
}

namespace {

// What applyViewStyle and the drawing read, by name or name prefix: a style with none of them
// leaves a view without a background layer as it is. Sorted.
constexpr std::string_view viewStylePrefixes[] = { "background", "border", "boxShadow", "opacity",
    "overflow", "transform", "transition", "visibility", "zIndex" };

} // namespace

bool QNTComponent::reachesView(const QNTStyleDictionary& style)
{
    // One pass over the style's few names (a search per prefix compares many more texts).
    for (const auto& [name, value] : style) {
        if (name.empty())
            continue;
        for (std::string_view prefix : viewStylePrefixes) {
            if (prefix[0] == name[0] && std::string_view(name).starts_with(prefix))
                return true;
        }
    }
    return false;
}

void QNTComponent::_applyStyle(const QNTStyleSheet& sheet)
{
    _setStyle(styleCascade().styleForLateSheet(sheet, attributes()));
}

void QNTComponent::_setState(unsigned state)
{
    QNTStyleManager* manager = styleManager();
    if (!manager || state == styleCascade().state())
        return;
    _setStyle(styleCascade().setState(state, *manager, attributes()));
}

void QNTComponent::_setStyle(QNTStyleDictionary style)
{
    if (style.empty())
        return;
    _setStyle(style, QNTLayoutStyle::compile(style, pageContext().get()));
}

void QNTComponent::_setStyle(const QNTStyleDictionary& style, const QNTLayoutStyle::Compiled& layout)
{
    applyLayoutStyle(style, layout);
    if (!m_view && m_loaded && base::isMainThread() && !reachesView(style)) {
        // Nothing of it for a view: none is made for it.
        setStyle(style);
        return;
    }
    if (base::isMainThread()) {
        applyViewStyle(style);
        setStyle(style);
        return;
    }
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    QNTRunOnMainThread([weakSelf, style] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->applyViewStyle(style);
        self->setStyle(style);
    });
}

void QNTComponent::applyLayoutStyle(const QNTStyleDictionary& style, const QNTLayoutStyle::Compiled& compiled)
{
    const QNTUnitContext* context = pageContext().get();
    QNTLayout& layout = flexLayout();
    layout.setIsEnabled(true);
    QNTLayoutStyle::Result result
        = QNTLayoutStyle::apply(layout.node(), compiled, isPositionSticky(), !layout.isStyled());
    layout.setStyled();
    if (compiled.positionType) {
        // Registered with the scroll container once, when the component becomes sticky; the
        // flag clears when the position stops being sticky.
        bool wasSticky = isPositionSticky();
        setIsPositionSticky(result.sticky);
        if (result.sticky && !wasSticky) {
            if (auto scroll = _findScrollComponent())
                scroll->addStickyComponent(sharedComponent());
        }
    }
    if (result.sticky) {
        if (result.stickyLeft)
            layout.setStickyLeft(*result.stickyLeft);
        if (result.stickyTop)
            layout.setStickyTop(*result.stickyTop);
        if (result.stickyRight)
            layout.setStickyRight(*result.stickyRight);
        if (result.stickyBottom)
            layout.setStickyBottom(*result.stickyBottom);
    }
    // A view made later starts shown.
    if (result.hidden && (m_view || *result.hidden))
        view()->setHidden(*result.hidden);
    const auto& setters = componentLayoutSetters();
    componentLayoutProperties(style, [&](const auto& entry) {
        auto setter = setters.find(entry.first);
        if (setter != setters.end())
            setter->second(*this, layout, entry.second, context);
    });
    if (result.changed)
        setNeedsLayout();
}

std::shared_ptr<QNTComponent> QNTComponent::_findScrollComponent() const
{
    for (auto ancestor = supercomponent(); ancestor; ancestor = ancestor->supercomponent()) {
        if (ancestor->isScrollViewBaseComponent())
            return ancestor;
        if (auto scroll = ancestor->scrollComponent())
            return scroll;
    }
    return nullptr;
}

// Reads only the properties of viewStylePrefixes (above).
void QNTComponent::applyViewStyle(const QNTStyleDictionary& style)
{
    const auto& own = view();
    ui::Layer& layer = *own->layer();
    // A style without transition properties keeps the transitions it had.
    if (auto infos = QNTTransitionInfo::transitionInfosWithStyle(style); infos && !infos->empty()) {
        rare().transitionInfos = std::move(*infos);
        installLayerActions();
    }
    if (const std::string* visibility = QNTStyle::find(style, "visibility"))
        own->setHidden(*visibility == "hidden");
    if (const std::string* opacity = QNTStyle::find(style, "opacity"))
        own->setAlpha(std::clamp(static_cast<double>(QNTConvert::number(*opacity)), 0.0, 1.0));
    if (const std::string* overflow = QNTStyle::find(style, "overflow")) {
        if (*overflow == "visible")
            own->setClipsToBounds(false);
        else if (*overflow == "hidden")
            own->setClipsToBounds(true);
    }
    if (const std::string* zIndex = QNTStyle::find(style, "zIndex")) {
        double z = *zIndex == "auto" ? 0 : QNTConvert::number(*zIndex);
        setZIndex(z);
        layer.setZPosition(z);
    }
    if (const std::string* shadow = QNTStyle::find(style, "boxShadow")) {
        if (auto parsed = QNTBoxShadow::parse(*shadow))
            parsed->applyTo(layer);
    }
    applyDrawingStyle(style);
    _applyTransform(style);
}

// Background colour, background image, gradient and border drawing: the one place where a style
// reaches them. The component's background layer (QNTComponentDrawing) paints them.
void QNTComponent::applyDrawingStyle(const QNTStyleDictionary& style)
{
    QNTComponentDrawing::applyStyle(*this, style);
}

void QNTComponent::_applyTransform(const QNTStyleDictionary& style)
{
    if (QNTStyle::find(style, "transform") || QNTStyle::find(style, "transformOrigin"))
        m_hasTransformStyle = true;
    QNTTransform::apply(*view()->layer(), style, m_calculatedFrame, pageContext().get());
}

void QNTComponent::reapplyTransformAfterFrameChange(const ui::Rect& frame)
{
    // A view made later takes the frame then (no transform without a view).
    if (!m_view)
        return;
    const auto& own = m_view;
    // The box is placed untransformed, then the cascade's transform goes back on; neither step
    // is a change of the style, so neither plays a transition (the frame itself may).
    static const ui::Transform3D identity;
    if (m_hasTransformStyle || !(own->layer()->transform() == identity)) {
        m_suppressLayerActions = true;
        own->layer()->setTransform(identity);
        m_suppressLayerActions = false;
    }
    own->setFrame(frame);
    QNTComponentDrawing::viewFrameDidChange(*this);
    if (!m_hasTransformStyle)
        return;
    m_suppressLayerActions = true;
    _applyTransform(_allStyles());
    m_suppressLayerActions = false;
}

namespace {

// The transition key of a layer key path ("bounds.size" changes "bounds", the shadow's colour,
// offset, radius and opacity change "shadow"), or empty for paths that no transition animates.
std::string_view transitionKeyOf(std::string_view keyPath)
{
    if (keyPath == "bounds" || keyPath == "bounds.size" || keyPath == "bounds.origin")
        return "bounds";
    for (std::string_view key : { "position", "opacity", "transform", "anchorPoint", "backgroundColor", "contents" })
        if (keyPath == key)
            return key;
    for (std::string_view key : { "shadowColor", "shadowOffset", "shadowRadius", "shadowOpacity" })
        if (keyPath == key)
            return "shadow";
    return {};
}

} // namespace

void QNTComponent::installLayerActions()
{
    ui::Layer* layer = view()->layer();
    if (layer->hasActionHandler())
        return;
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    layer->setActionHandler([weakSelf](ui::Layer& changed, std::string_view keyPath,
                                const std::optional<ui::AnimationValue>& from) {
        if (auto self = weakSelf.lock())
            self->runActionForKey(changed, keyPath, from);
    });
}

std::shared_ptr<ui::BasicAnimation> QNTComponent::transitionAnimationForKey(std::string_view key) const
{
    if (!m_frameDidCalculated || m_suppressLayerActions)
        return nullptr;
    for (const auto& info : transitionInfos()) {
        if (auto described = info.animationForProperty(key))
            return described;
    }
    return nullptr;
}

void QNTComponent::runActionForKey(
    ui::Layer& layer, std::string_view keyPath, const std::optional<ui::AnimationValue>& from)
{
    // No transition before the component has had a usable frame (its first styling).
    if (!m_frameDidCalculated || m_suppressLayerActions || !from)
        return;
    std::string_view key = transitionKeyOf(keyPath);
    if (key.empty())
        return;
    auto to = layer.valueForKeyPath(keyPath);
    if (!to)
        return;
    // The background layer shows a plain colour as its own colour rather than as drawn contents:
    // a transition of the drawn background ("background") moves it too.
    bool drawnColour = key == "backgroundColor" && &layer != view()->layer();
    auto infos = transitionInfos();
    for (const auto& info : infos) {
        auto described = info.animationForProperty(key);
        if (!described && drawnColour)
            described = info.animationForProperty("contents");
        if (!described)
            continue;
        // Played on the key path that changed, from what was shown to the new value.
        auto animation = ui::BasicAnimation::create(std::string(keyPath));
        animation->setDuration(described->duration());
        animation->setBeginTime(described->beginTime());
        animation->setTimingFunction(described->timingFunction());
        animation->setFromValue(from);
        animation->setToValue(to);
        animation->setFillMode(ui::FillMode::Both);
        layer.addAnimation(animation);
    }
}
