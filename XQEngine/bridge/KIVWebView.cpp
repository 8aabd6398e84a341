/*
 * Creates page containers, answers which window or widget they sit in, and passes navigation
 * questions and load events on to a host delegate. Each load override runs the XQWebView handling
 * first and then calls the delegate with this container as the sender, not the web view it was
 * handed.
 */
#include "XQEngine/bridge/KIVWebView.h"

#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/bridge/XQPageWindow.h"

std::shared_ptr<KIVWebView> KIVWebView::initWithFrame(const ui::Rect& frame, const base::Value& attribute,
    const std::shared_ptr<XQPageContext>& pageContext, const std::optional<std::string>& baseUrl)
{
    return make<KIVWebView>(frame, attribute, pageContext, baseUrl);
}

std::shared_ptr<KIVWebView> KIVWebView::initWithFrame(const ui::Rect& frame)
{
    // A frame alone gives a page with an empty attribute object, no page context and no base URL.
    return initWithFrame(frame, base::Value::object(), nullptr, std::nullopt);
}

std::shared_ptr<XQPageWidgetController> KIVWebView::widgetContainer() const
{
    auto controller = wgtCtrl();
    return controller && controller->isWidgetContainer() ? controller : nullptr;
}

std::shared_ptr<XQPageWindow> KIVWebView::windowContainer() const
{
    auto window = viewController();
    return window && window->isWindowContainer() ? window : nullptr;
}

std::string KIVWebView::winName() const
{
    auto window = viewController();
    if (!window)
        return {};
    // The window can exist without its main page container, which also reads as "".
    auto main = window->webView();
    return main ? main->viewName() : std::string();
}

std::optional<bool> KIVWebView::webView(
    XQWebView& webView, const web::URLRequest& request, int navigationType)
{
    // No answer from the base class counts as allowed; a refusal ends here, before the host is
    // asked.
    bool allowed = XQWebView::webView(webView, request, navigationType).value_or(true);
    if (!allowed)
        return false;
    if (auto host = webViewDelegate()) {
        // A host that gives no answer leaves the navigation allowed.
        if (auto answer = host->webView(*this, request, navigationType))
            return *answer;
    }
    return true;
}

void KIVWebView::webViewDidStartLoad(XQWebView& webView)
{
    XQWebView::webViewDidStartLoad(webView);
    if (auto host = webViewDelegate())
        host->webViewDidStartLoad(*this);
}

void KIVWebView::webViewDidFinishLoad(XQWebView& webView)
{
    XQWebView::webViewDidFinishLoad(webView);
    if (auto host = webViewDelegate())
        host->webViewDidFinishLoad(*this);
}

void KIVWebView::webView(XQWebView& webView, const web::WebError& error)
{
    XQWebView::webView(webView, error);
    if (auto host = webViewDelegate())
        host->webView(*this, error);
}
