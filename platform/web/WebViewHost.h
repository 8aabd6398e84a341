#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace web {

class WebView;

// Where a web view's GTK widget lives. Headless, each view gets its own GtkOffscreenWindow of the
// view's size, rounded, at least 1 and at most base::limits::maxSurfaceSide pixels a side
// (OffscreenWebViewHost). A program with a real window installs another factory
// (WebViewHost::factory()) that places the widget inside its own GTK window at the view's place.
class WebViewHost {
public:
    virtual ~WebViewHost() = default;

    // Takes the widget (a WebKitWebView); the host keeps it shown while attached.
    virtual void attach(GtkWidget* widget, const ui::Size& size) = 0;
    // The view's frame changed (size in points; `frameInWindow` where it now sits in its window,
    // for hosts that place widgets in a real window).
    virtual void resize(const ui::Size& size, const ui::Rect& frameInWindow) = 0;
    // Gives the widget back and destroys whatever the host made for it. Called once, last.
    virtual void detach() = 0;

    using Factory = std::function<std::unique_ptr<WebViewHost>(WebView&)>;
    // The factory new views use; the default makes OffscreenWebViewHost.
    static Factory& factory();
};

class OffscreenWebViewHost final : public WebViewHost {
public:
    OffscreenWebViewHost() = default;
    ~OffscreenWebViewHost() override;

    void attach(GtkWidget* widget, const ui::Size& size) override;
    void resize(const ui::Size& size, const ui::Rect& frameInWindow) override;
    void detach() override;

private:
    GtkWidget* m_window = nullptr;
    GtkWidget* m_widget = nullptr;
};

} // namespace web
