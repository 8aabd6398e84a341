#pragma once

#include "platform/ui/Geometry.h"

#include <memory>

typedef union _GdkEvent GdkEvent;

namespace web {
class WebView;
}

namespace host {

// Hands the pointer and the keyboard to the real WebKit page under the pointer. The toolkit sees
// the mouse as a touch (PointerTouches); the page itself lives in a WebKit widget off the screen,
// so the same press, moves, release, wheel and keys are written again as GDK events of that
// widget, at the point of the page under the pointer. A press picks the page that then receives
// the moves and the release (like a pointer grab) and the keys (focus). Main thread only.
class WebInputForwarder {
public:
    // The web view shown at the screen point (the hit-tested view or its nearest web view
    // ancestor), or null.
    static std::shared_ptr<web::WebView> webViewAt(const ui::Point& screenPoint);

    // `button` as GDK numbers them (1 left); `modifiers` a GdkModifierType mask.
    void press(const ui::Point& screenPoint, unsigned button, unsigned modifiers);
    void move(const ui::Point& screenPoint, unsigned modifiers);
    void release(const ui::Point& screenPoint, unsigned button, unsigned modifiers);
    void scroll(const ui::Point& screenPoint, double deltaX, double deltaY, unsigned modifiers);
    // A key press or release of the program's window (copied, not taken); false when no page has
    // the focus.
    bool key(const GdkEvent* event);

    std::shared_ptr<web::WebView> focusedWebView() const { return m_focused.lock(); }

private:
    static ui::Point pointInView(const web::WebView& view, const ui::Point& screenPoint);

    std::weak_ptr<web::WebView> m_grabbed;
    std::weak_ptr<web::WebView> m_focused;
};

} // namespace host
