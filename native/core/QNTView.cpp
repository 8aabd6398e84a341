#include "native/core/QNTView.h"

#include "native/core/QNTComponent.h"
#include "native/core/QNTViewExtension.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"

#include <algorithm>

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

namespace {

using ChildViews = std::vector<ui::View*>;

bool takesTouches(ui::View& view, const ui::Point& point, const ui::Event* event)
{
    if (view.isHidden() || !view.isUserInteractionEnabled() || view.alpha() < 0.01)
        return false;
    if (!view.pointInside(point, event))
        return false;
    ui::Layer* layer = view.layer();
    return !(layer->hasAnimations() && layer->blocksUserInteraction(base::RunLoop::main().now()));
}

ui::Point pointInSubview(const ui::View& subview, const ui::Point& point)
{
    return subview.layer()->model().toSuperlayer().inverted().apply(point);
}

// Whether `view` is `ancestor` or lies beneath it.
bool isWithin(const ui::View* view, const ui::View* ancestor)
{
    for (; view; view = view->superview().get()) {
        if (view == ancestor)
            return true;
    }
    return false;
}

// The z-ordered test of `container`, which holds some of the component's children (`ordered`,
// lowest first) directly or in a view beneath it (a scroll component keeps them in its scroll
// view): sticky members pinned into it from deeper in the tree first, then the children it holds
// directly from the highest z down, then its other subviews front to back, a subview that holds
// children getting the same ordered test.
std::shared_ptr<ui::View> orderedHitTest(
    ui::View& container, const ui::Point& point, const ui::Event* event, const ChildViews& ordered)
{
    if (!takesTouches(container, point, event))
        return nullptr;
    const auto subviews = container.subviews();
    // A sticky member pinned here from deeper in the tree lies above everything it scrolls over.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        ui::View* subview = it->get();
        auto owner = qnt_component(subview);
        if (!owner || !owner->isPositionSticky()
            || std::find(ordered.begin(), ordered.end(), subview) != ordered.end())
            continue;
        if (auto hit = subview->hitTest(pointInSubview(*subview, point), event))
            return hit;
    }
    for (auto child = ordered.rbegin(); child != ordered.rend(); ++child) {
        ui::View* childView = *child;
        if (childView->superview().get() != &container)
            continue;
        if (auto hit = childView->hitTest(pointInSubview(*childView, point), event))
            return hit;
    }
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        ui::View* subview = it->get();
        if (std::find(ordered.begin(), ordered.end(), subview) != ordered.end())
            continue;
        ui::Point local = pointInSubview(*subview, point);
        bool holdsChildren = std::any_of(ordered.begin(), ordered.end(),
            [subview](ui::View* child) { return isWithin(child->superview().get(), subview); });
        auto hit = holdsChildren ? orderedHitTest(*subview, local, event, ordered)
                                 : subview->hitTest(local, event);
        if (hit)
            return hit;
    }
    return container.shared();
}

} // namespace

std::shared_ptr<ui::View> QNTView::componentHitTest(ui::View& view, const ui::Point& point,
    const ui::Event* event, const std::function<std::shared_ptr<ui::View>()>& fallback)
{
    auto component = qnt_component(&view);
    if (!component)
        return fallback();
    // Listening children that wait for their view get it now, so that the test finds them.
    component->_loadTouchTargetsAt(point);
    auto sorted = component->_zIndexSortedSubcomponents();
    if (!sorted || sorted->empty())
        return fallback();
    ChildViews ordered;
    ordered.reserve(sorted->size());
    for (const auto& child : *sorted) {
        if (!child->isViewLoaded())
            continue;
        ui::View* childView = child->view().get();
        // A child placed elsewhere (a pinned sticky child moved into its scroll view) is found
        // there, not through this view.
        if (childView->superview() && isWithin(childView->superview().get(), &view))
            ordered.push_back(childView);
    }
    return orderedHitTest(view, point, event, ordered);
}
