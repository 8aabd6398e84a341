#pragma once

#include "platform/base/Value.h"
#include "platform/ui/ScrollView.h"

#include <memory>
#include <string>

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

    // After close(): the model no longer reaches the page.
    void detach() { m_view = nullptr; }

    // ui::ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // Sets the model without scrolling the page again.
    void applyOffset(ui::ScrollView& scrollView, const ui::Point& offset);

private:
    WebView* m_view;
    ui::Size m_viewport;
    bool m_applying = false;
};

} // namespace web
