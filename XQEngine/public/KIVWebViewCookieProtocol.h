#pragma once

#include <functional>

namespace web {
class CookieStore;
}

class XQWKWebView;

// An embedding host's say in the cookies of WebKit pages (KIVWebViewCookieManager's delegate).
// Both operations are optional: a delegate that does not take one over answers false and the
// engine carries on as if there were no delegate.
class KIVWebViewCookieProtocol {
public:
    virtual ~KIVWebViewCookieProtocol() = default;

    // Before each load of `webView`: the delegate sets its own cookies and then runs `completion`
    // (once, on the main thread); the load waits for it, so a delegate that never runs it stops
    // the load. True when the delegate took the completion over.
    virtual bool webView(XQWKWebView& /*webView*/, std::function<void()> /*completion*/) { return false; }

    // After every change of the web engine's cookie store.
    virtual void webView(XQWKWebView& /*webView*/, web::CookieStore& /*cookieStore*/) { }
};
