#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string_view>

namespace ui {

class DimmingView;
class View;
class ViewController;

// Where a popover's arrow may point from (a bit set).
enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
};

// The directions a page names: "left", "right", "up" or "down" (any letter case) allow that one,
// anything else any direction.
unsigned popoverArrowDirectionsNamed(std::string_view name);

// A tablet popover: the content controller's view in a rounded box next to an anchor rectangle,
// on the side its arrow directions allow (the first that has room: below, above, right, left of
// the anchor; below when none has), over a clear cover on the anchor view's window. An arrow of
// the box's colour on that side points at the anchor's middle (kept clear of the rounded corners). A tap on
// the cover dismisses the popover and tells the delegate; dismissPopover (the content's own buttons) does
// not.
class PopoverController : public std::enable_shared_from_this<PopoverController> {
public:
    static constexpr double arrowLength = 13;
    static constexpr double arrowBase = 34;
    static constexpr double cornerRadius = 13;
    static constexpr double animationDuration = 0.2;

    explicit PopoverController(std::shared_ptr<ViewController> content);
    static std::shared_ptr<PopoverController> create(std::shared_ptr<ViewController> content)
    {
        return std::make_shared<PopoverController>(std::move(content));
    }
    ~PopoverController();

    const std::shared_ptr<ViewController>& contentViewController() const { return m_content; }
    Size popoverContentSize() const { return m_contentSize; }
    void setPopoverContentSize(const Size& size) { m_contentSize = size; }
    // The colour of the box and its arrow (the system background unless set before presenting).
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color) { m_backgroundColor = color; }
    // Runs when a tap outside dismissed the popover.
    void setDidDismissHandler(std::function<void(PopoverController&)> handler)
    {
        m_didDismiss = std::move(handler);
    }

    // `rect` in `view`'s coordinates; nothing when the view is in no window.
    void presentPopoverFromRect(const Rect& rect, View& view, unsigned directions, bool animated);
    void dismissPopover(bool animated);
    bool isPopoverVisible() const { return m_visible; }
    // The side the arrow points from once presented, and the box (in the window's coordinates).
    PopoverArrowDirection arrowDirection() const { return m_arrow; }
    const std::shared_ptr<View>& popoverView() const { return m_box; }
    // The arrow, a subview of the box lying just outside it; its tip is the point it points at.
    const std::shared_ptr<View>& arrowView() const { return m_arrowView; }
    // Where the arrow's tip is, in the box's coordinates.
    Point arrowTip() const { return m_arrowTip; }
    const std::shared_ptr<DimmingView>& coverView() const { return m_cover; }

private:
    // The arrow on the chosen side, towards the anchor (in the window's coordinates).
    void addArrow(const Rect& anchor);

    std::shared_ptr<ViewController> m_content;
    Size m_contentSize { 320, 216 };
    Color m_backgroundColor = Color::systemBackground();
    std::function<void(PopoverController&)> m_didDismiss;
    std::shared_ptr<DimmingView> m_cover;
    std::shared_ptr<View> m_box;
    std::shared_ptr<View> m_arrowView;
    Point m_arrowTip;
    PopoverArrowDirection m_arrow = PopoverArrowDirectionUp;
    bool m_visible = false;
};

} // namespace ui
