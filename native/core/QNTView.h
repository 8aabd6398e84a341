#pragma once

#include "platform/ui/View.h"

#include <memory>

// The default view of a component. Hit testing follows the component's z order: children with a
// higher z-index (and sticky children above all) are tried first, whatever the order of the
// subviews, also where the component keeps its children in an inner view (a scroll component's
// scroll view), which then gets the touch as it would without an ordering; a view without a
// component, or whose component has no ordering, tests like any view.
class QNTView : public ui::View {
public:
    explicit QNTView(const ui::Rect& frame = {});

    std::shared_ptr<ui::View> hitTest(const ui::Point& point, const ui::Event* event) override;
    // The size of the component's last computed frame.
    ui::Size intrinsicContentSize() const override;

    // The z-ordered hit test for any view of a component; `fallback` is the view class's own.
    static std::shared_ptr<ui::View> componentHitTest(ui::View& view, const ui::Point& point,
        const ui::Event* event, const std::function<std::shared_ptr<ui::View>()>& fallback);
};
