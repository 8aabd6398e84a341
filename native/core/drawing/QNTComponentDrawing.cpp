/*
 * Connects a component to the layer that paints its border and background. A style goes first into
 * the layer's border info, from there into the flex layout as four edge widths when a width
 * changed, and last into the layer itself. The layer is found by searching the view's sublayers,
 * since no pointer to it is kept here, and it reaches back to the component through a host object
 * and an action handler that both hold it weakly. Frame and appearance changes are passed on only
 * to a layer that already exists.
 */
#include "native/core/drawing/QNTComponentDrawing.h"

#include "native/core/QNTComponent.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTPageContext.h"
#include "native/core/drawing/QNTBackgroundLayer.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace {

// Locks the component afresh on every call, because a strong pointer would keep it alive as long
// as the host. Once the component is gone, the insets are zero, the pointers are null or empty,
// and a URL comes back unchanged.
class ComponentHost : public QNTBackgroundLayerHost {
public:
    explicit ComponentHost(const std::shared_ptr<QNTComponent>& component)
        : m_component(component)
    {
    }

    ui::EdgeInsets paddingInset() const override
    {
        auto component = m_component.lock();
        return component ? component->paddingInset() : ui::EdgeInsets();
    }
    ui::EdgeInsets contentInset() const override
    {
        auto component = m_component.lock();
        return component ? component->contentInset() : ui::EdgeInsets();
    }
    std::weak_ptr<const QNTUnitContext> unitContext() const override
    {
        auto component = m_component.lock();
        if (!component || !component->pageContext())
            return {};
        return std::static_pointer_cast<const QNTUnitContext>(component->pageContext());
    }
    std::optional<std::string> pathForURL(std::string_view url) const override
    {
        auto component = m_component.lock();
        if (!component || !component->pageContext())
            return std::string(url);
        return component->pageContext()->getPathWithXQSchemeURL(url);
    }
    ui::View* view() const override
    {
        auto component = m_component.lock();
        return component && component->isViewLoaded() ? component->view().get() : nullptr;
    }
    ui::View* contentView() const override
    {
        auto component = m_component.lock();
        return component ? component->contentView().get() : nullptr;
    }
    std::shared_ptr<ui::BasicAnimation> contentsTransition() const override
    {
        auto component = m_component.lock();
        return component ? component->transitionAnimationForKey("contents") : nullptr;
    }

private:
    std::weak_ptr<QNTComponent> m_component;
};

std::shared_ptr<QNTBackgroundLayer> findLayer(ui::View& view)
{
    for (const auto& sublayer : view.layer()->sublayers()) {
        if (auto layer = std::dynamic_pointer_cast<QNTBackgroundLayer>(sublayer))
            return layer;
    }
    return nullptr;
}

// Whether the style has a property whose name starts with `prefix` (the keys are sorted).
bool hasPropertyOf(const QNTStyleDictionary& style, std::string_view prefix)
{
    // The first key not less than the prefix is also the first that could start with it, so one
    // lookup is enough. With the keys "background-color", "border-top-width" and "color", the
    // prefix "border" lands on "border-top-width".
    auto first = style.lower_bound(prefix);
    return first != style.end() && first->first.starts_with(prefix);
}

} // namespace

namespace QNTComponentDrawing {

std::shared_ptr<QNTBackgroundLayer> backgroundLayer(QNTComponent& component, bool create)
{
    const auto& view = component.view();
    if (auto layer = findLayer(*view))
        return layer;
    if (!create)
        return nullptr;
    auto layer = QNTBackgroundLayer::create(std::make_shared<ComponentHost>(component.sharedComponent()));
    // The component is the layer's delegate: its transitions animate the background colour too.
    std::weak_ptr<QNTComponent> weakComponent = component.sharedComponent();
    layer->setActionHandler([weakComponent](ui::Layer& changed, std::string_view keyPath,
                                const std::optional<ui::AnimationValue>& from) {
        if (auto owner = weakComponent.lock())
            owner->runActionForKey(changed, keyPath, from);
    });
    layer->applyBackgroundAttachment(std::nullopt);
    // A new layer needs the bounds now: viewFrameDidChange skips a component without a layer, so
    // an earlier frame change never reached this one.
    layer->setLayerFrame(view->bounds());
    return layer;
}

void applyStyle(QNTComponent& component, const QNTStyleDictionary& style)
{
    // The layer reads only border and background properties: a component none of whose styles
    // has one gets no layer (most of a page's boxes draw nothing of their own).
    auto layer
        = backgroundLayer(component, hasPropertyOf(style, "border") || hasPropertyOf(style, "background"));
    // Null only when the style has neither kind of property and no earlier style made a layer. An
    // existing layer still takes the style.
    if (!layer)
        return;
    QNTBorderInfo& border = layer->borderInfo();
    border.updateWithStyle(style);
    if (border.needsLayout()) {
        QNTLayout& layout = component.flexLayout();
        // A negative width reaches the layout node as 0, while the border info keeps its own
        // value. All four edges are written even if one changed, as the info holds the accumulated
        // width of each.
        layout.setBorderWidth(YGEdgeTop, std::max(border.borderTopWidth(), 0.0));
        layout.setBorderWidth(YGEdgeRight, std::max(border.borderRightWidth(), 0.0));
        layout.setBorderWidth(YGEdgeBottom, std::max(border.borderBottomWidth(), 0.0));
        layout.setBorderWidth(YGEdgeLeft, std::max(border.borderLeftWidth(), 0.0));
        component.setNeedsLayout();
    }
    // Comes after the border update because `border` refers to the layer's own info, which must
    // already hold the new values here.
    layer->applyStyle(style);
}

void viewFrameDidChange(QNTComponent& component)
{
    if (!component.isViewLoaded())
        return;
    auto layer = backgroundLayer(component, false);
    if (!layer)
        return;
    layer->setLayerFrame(component.view()->bounds());
    // Laid out now: draw before the next frame is rendered rather than one turn later.
    layer->displayIfNeeded();
}

void userInterfaceStyleDidChange(QNTComponent& component)
{
    if (auto layer = component.isViewLoaded() ? backgroundLayer(component, false) : nullptr)
        layer->userInterfaceStyleDidChange();
}

} // namespace QNTComponentDrawing
