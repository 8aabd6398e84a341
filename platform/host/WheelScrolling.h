#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

namespace ui {
class ScrollView;
class View;
} // namespace ui

namespace host {

// The mouse wheel over toolkit views: the innermost scroll view under the pointer that can move
// along the wheel's direction takes the wheel and moves its content by the delta, within its valid
// offsets (0 to content less bounds, insets included), so its delegate hears each did-scroll.
// Main thread only.
class WheelScrolling {
public:
    // Points a wheel notch moves the content.
    static constexpr double pointsPerNotch = 40;

    // The innermost enabled scroll view under `point` (in `root`'s coordinates) whose content can
    // move along (deltaX, deltaY), or null.
    static std::shared_ptr<ui::ScrollView> scrollViewAt(
        const std::shared_ptr<ui::View>& root, const ui::Point& point, double deltaX, double deltaY);
    // Moves that scroll view's content by the delta in points; answers whether one took the wheel.
    static bool scroll(
        const std::shared_ptr<ui::View>& root, const ui::Point& point, double deltaX, double deltaY);
};

} // namespace host
