#pragma once

#include "XQEngine/bridge/XQWebView.h"

#include <memory>
#include <string>

// The page container that windows and frames create: XQWebView with what an embedding host sees
// of a page. The host's web-view delegate (webViewDelegate) has the last word on navigations the
// container allows and hears every load event after the container.
class KIVWebView : public XQWebView {
public:
    static std::shared_ptr<KIVWebView> initWithFrame(const ui::Rect& frame, const base::Value& attribute,
        const std::shared_ptr<XQPageContext>& pageContext, const std::optional<std::string>& baseUrl);
    static std::shared_ptr<KIVWebView> initWithFrame(const ui::Rect& frame);

    KIVWebView(PrivateTag tag, const ui::Rect& frame)
        : XQWebView(tag, frame)
    {
    }

    // The widget controller when it is an embedding host's widget container, else none.
    std::shared_ptr<XQPageWidgetController> widgetContainer() const;
    // The window when it is an embedding host's window container, else none.
    std::shared_ptr<XQPageWindow> windowContainer() const;
    // 0 a window's page, 1 a frame.
    unsigned webViewType() const { return static_cast<unsigned>(viewType()); }
    const std::string& name() const { return viewName(); }
    // The name of the main page container of the page's window; "" without a window.
    std::string winName() const;

    // The access gate: a call from an address the widget's access list refuses, or one the
    // embedding host's module-method delegate refuses, is dropped without any trace.
    XQValue executeMethod(XQModuleMethod method) override;
    // sendResultEventWithCallbackId under the name an embedding host uses.
    void sendResultWithCallback(
        int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete);

    using XQWebView::webView;
    std::optional<bool> webView(
        XQWebView& webView, const web::URLRequest& request, int navigationType) override;
    void webViewDidStartLoad(XQWebView& webView) override;
    void webViewDidFinishLoad(XQWebView& webView) override;
    void webView(XQWebView& webView, const web::WebError& error) override;
};
