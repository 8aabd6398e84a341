#include "native/core/QNTView.h"

#include "native/core/QNTComponent.h"
#include "native/core/QNTViewExtension.h"

QNTView::QNTView(const ui::Rect& frame)
    : ui::View(frame)
{
}

std::shared_ptr<ui::View> QNTView::hitTest(const ui::Point& point, const ui::Event* event)
{
    return componentHitTest(*this, point, event, [&] { return ui::View::hitTest(point, event); });
}

ui::Size QNTView::intrinsicContentSize() const
{
    if (auto component = qnt_component(this))
        return component->calculatedFrame().size;
    return ui::View::intrinsicContentSize();
}

std::shared_ptr<ui::View> QNTView::componentHitTest(ui::View& view, const ui::Point& point,
    const ui::Event* event, const std::function<std::shared_ptr<ui::View>()>& fallback)
{
    auto component = qnt_component(&view);
    if (!component)
        return fallback();
    if (view.isHidden() || !view.isUserInteractionEnabled() || view.alpha() < 0.01)
        return nullptr;
    if (!view.pointInside(point, event))
        return nullptr;
    auto sorted = component->_zIndexSortedSubcomponents();
    if (!sorted || sorted->empty())
        return fallback();
    for (auto child = sorted->rbegin(); child != sorted->rend(); ++child) {
        if (!(*child)->isViewLoaded())
            continue;
        const auto& childView = (*child)->view();
        if (childView->superview().get() != &view)
            continue;
        ui::Point inChild = view.convertPointToView(point, childView.get());
        if (auto hit = childView->hitTest(inChild, event))
            return hit;
    }
    return view.shared();
}
