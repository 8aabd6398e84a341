/*
 * Gives a wheel movement to a native scroll view. scroll() has scrollViewAt() climb from the hit
 * view towards the root for one that can still move, then sets its new offset, held within the
 * bounds. A view already at its end is passed over, so the wheel carries on to the one around it.
 */
#include "platform/host/WheelScrolling.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <algorithm>

namespace host {

namespace {

    // Whether the content can move by `delta` along an axis from `offset` between the bounds.
    bool canMove(double offset, double minimum, double maximum, double delta)
    {
        // A zero delta never counts as movement. At offset 0 with minimum 0, a delta of -40 is
        // refused and 40 is accepted if the maximum is above 0.
        return (delta > 0 && offset < maximum) || (delta < 0 && offset > minimum);
    }

    bool canMove(const ui::ScrollView& view, double deltaX, double deltaY)
    {
        ui::Point offset = view.contentOffset();
        ui::Point minimum = view.minimumContentOffset();
        ui::Point maximum = view.maximumContentOffset();
        // One movable axis is enough to take a diagonal wheel.
        return canMove(offset.x, minimum.x, maximum.x, deltaX)
            || canMove(offset.y, minimum.y, maximum.y, deltaY);
    }

} // namespace

std::shared_ptr<ui::ScrollView> WheelScrolling::scrollViewAt(
    const std::shared_ptr<ui::View>& root, const ui::Point& point, double deltaX, double deltaY)
{
    if (!root)
        return nullptr;
    for (auto view = root->hitTest(point, nullptr); view; view = view->superview()) {
        auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(view);
        if (scrollView && scrollView->isScrollEnabled() && canMove(*scrollView, deltaX, deltaY))
            return scrollView;
        // Scroll views outside `root` are not considered.
        if (view == root)
            break;
    }
    return nullptr;
}

bool WheelScrolling::scroll(
    const std::shared_ptr<ui::View>& root, const ui::Point& point, double deltaX, double deltaY)
{
    auto scrollView = scrollViewAt(root, point, deltaX, deltaY);
    if (!scrollView)
        return false;
    ui::Point offset = scrollView->contentOffset();
    ui::Point minimum = scrollView->minimumContentOffset();
    ui::Point maximum = scrollView->maximumContentOffset();
    // Clamped per axis: from 380 with a maximum of 400, a delta of 40 stops at 400.
    scrollView->setContentOffset({ std::clamp(offset.x + deltaX, minimum.x, maximum.x),
        std::clamp(offset.y + deltaY, minimum.y, maximum.y) });
    return true;
}

} // namespace host
