#pragma once

#include <optional>

class XQWebView;
namespace web {
struct URLRequest;
struct WebError;
}

// An embedding host's observer of every page: the last receiver in the chain of web-view
// delegates (the page's own, its window's, its widget container's, then KIVManager's). Every
// method is optional; the defaults do nothing, so a host overrides what it follows. The web
// container passes the page container itself as the web view and calls the load callbacks after
// its own handling.
class KIVWebViewDelegate {
public:
    virtual ~KIVWebViewDelegate() = default;

    // Whether the page may load the request (navigation types: 0 link, 1 form submission, 2 back
    // or forward, 3 reload, 4 form resubmission, 5 other); none when the host does not decide.
    virtual std::optional<bool> webView(
        XQWebView& /*webView*/, const web::URLRequest& /*request*/, int /*navigationType*/)
    {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(XQWebView& /*webView*/) { }
    virtual void webViewDidFinishLoad(XQWebView& /*webView*/) { }
    virtual void webView(XQWebView& /*webView*/, const web::WebError& /*error*/) { }
};
