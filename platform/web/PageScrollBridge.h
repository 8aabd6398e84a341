#pragma once

#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace web {

class WebView;

// Keeps a web view's scroll-view model and its page in step. A script in every main-frame
// document reports the page's scroll offset, content size and viewport through a private message
// handler; the model takes them. When the model's offset changes otherwise (code, a drag of the
// model), the page is scrolled to it. Internal to WebView.
class PageScrollBridge final : public ui::ScrollViewDelegate {
public:
    static constexpr const char* messageHandlerName = "xqPageScroll";

    explicit PageScrollBridge(WebView& view);

    // The document-start script that reports the page's metrics.
    static const std::string& script();

    // A report from the page: {"x", "y", "width", "height", "viewportWidth", "viewportHeight"}.
    void pageDidReport(const base::Value& metrics);
    ui::Size viewportSize() const { return m_viewport; }

    // How far the page's drawing is moved from the view's top: the page cannot scroll past its
    // edges, the model can. Positive while the model is past the page's top (a pull, a refresh
    // header holding the content lowered), negative while past its end (a load-more footer holding
    // it raised), 0 otherwise. Views in the scroll view (the header above the content, the footer
    // below it) then sit beside the page's drawing instead of over it.
    double contentDisplacement() const;

    // After close(): the model no longer reaches the page.
    void detach();
    ~PageScrollBridge() override;

    // The page's zoom is WebKit's zoom level of the view, which the model watches from the page's
    // first report on. A change of it is a zoom attempt: the scroll view's delegate names the view
    // that zooming scales (viewForZoomingInScrollView); with none the attempt is refused and the
    // view goes back to the scale the model has; otherwise the model takes the new scale and tells
    // the delegate (will begin zooming, did zoom, did end zooming at the scale). The toolkit
    // scroll view's own zoom stays 1 (its zoom range stays 1 to 1, so neither its pinch nor
    // setZoomScale ever scales the web view): WebKit scales the page.
    double zoomScale() const { return m_zoomScale; }
    void zoomLevelDidChange(double level);

    // ui::ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    // The page zooms itself: the web view.
    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

    // Sets the model without scrolling the page again.
    void applyOffset(ui::ScrollView& scrollView, const ui::Point& offset);

private:
    void watchZoomLevel();
    void setZoomLevel(double level);

    WebView* m_view;
    ui::Size m_viewport;
    bool m_applying = false;
    WebKitWebView* m_zoomSource = nullptr; // the view whose zoom level is watched
    unsigned long m_zoomHandler = 0;
    double m_zoomScale = 1;
    bool m_applyingZoom = false;
};

} // namespace web
