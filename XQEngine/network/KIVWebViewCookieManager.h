#pragma once

#include "platform/web/CookieStore.h"

#include <memory>
#include <vector>

class KIVWebViewCookieProtocol;

// The process-wide list of cookies that every WebKit page receives before it loads, besides the
// cookies of the shared HTTP cookie storage (XQWKWebView::injectCookies). The bridge's cookie
// operation adds here every cookie a page sets for a URL; an embedding host may add cookies too,
// delete the web engine's cookies and set a delegate. Main thread only.
class KIVWebViewCookieManager {
public:
    static KIVWebViewCookieManager& sharedManager();

    KIVWebViewCookieManager() = default;
    KIVWebViewCookieManager(const KIVWebViewCookieManager&) = delete;
    KIVWebViewCookieManager& operator=(const KIVWebViewCookieManager&) = delete;

    // Replaces, in place, the first stored cookie with the same domain and name (exact texts; the
    // path is not compared), else appends the cookie. A cookie that is not valid
    // (net::isValidCookie: no name or domain, a control character in a text) is ignored.
    void addCookie(const web::Cookie& cookie);
    // The stored list itself, in the order of adding.
    const std::vector<web::Cookie>& storedCookies() const { return m_cookieList; }

    // Removes every cookie of the web engine's store. The stored list is left as it is, so the
    // next WebKit load copies its cookies into the engine again. `completion` (optional) runs on
    // the main thread with whether the removal worked.
    void deleteAllCookie(std::function<void(bool ok)> completion = {});

    std::shared_ptr<KIVWebViewCookieProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<KIVWebViewCookieProtocol> delegate) { m_delegate = std::move(delegate); }
    const std::vector<web::Cookie>& cookieList() const { return m_cookieList; }
    void setCookieList(std::vector<web::Cookie> cookies) { m_cookieList = std::move(cookies); }

private:
    std::vector<web::Cookie> m_cookieList;
    std::weak_ptr<KIVWebViewCookieProtocol> m_delegate;
};
