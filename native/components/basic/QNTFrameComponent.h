#pragma once

#include "native/core/QNTComponent.h"

#include <memory>
#include <optional>
#include <string>

class XQWebView;
class XQWebViewController;

// "frame": a web frame of the window that shows the native page, placed at the component's content
// rectangle by the flexbox layout. The window makes and owns the frame (or hands over the one it
// already has of the element's "name") with the element's page attributes and the native page's
// address as base; an element without "name" gets no frame until a "name" comes. The first layout
// pass that gives the frame its size starts its load; every later attribute change (less "rect")
// is applied to the frame and loads it again. The frame is the window's own kind of frame: its
// address is resolved and confined as every page address is, and its page's bridge calls answer as
// any frame's do. Destroying the element has the window remove the frame. Main thread.
class QNTFrameComponent : public QNTComponent {
public:
    // {"width": "100%", "height": "100%"}: an unstyled frame fills its parent.
    const QNTStyleDictionary& defaultStyle() const override;
    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void setAttribute(const base::Value& changed) override;
    void dispose() override;

    std::shared_ptr<XQWebView> webView() const { return m_webView.lock(); }
    bool didLoad() const { return m_didLoad; }

    // The window of a component's page as the engine's window class, and the page's address (the
    // base of every frame address); what the frame and frame-group elements place their web
    // pages through.
    static std::shared_ptr<XQWebViewController> windowOf(const QNTComponent& component);
    static std::optional<std::string> pageURLOf(const QNTComponent& component);

private:
    // Asks the window for the frame of the element's attributes and makes it the content view.
    std::shared_ptr<XQWebView> makeFrame();
    // For a frame made after the view loaded.
    void loadOncePlaced();
    void startLoading(XQWebView& frame);

    std::weak_ptr<XQWebView> m_webView;
    bool m_didLoad { false };
};
