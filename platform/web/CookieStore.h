#pragma once

#include "platform/net/CookieStorage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace web {

// One HTTP cookie of the web engine's store: the same value as the HTTP cookie storage's. A
// leading "." of the domain means the domain and its subdomains; without one, the host only.
// `expires` is in seconds since 1970 (UTC), none for a session cookie.
using SameSitePolicy = net::SameSitePolicy;
using Cookie = net::HTTPCookie;

// The cookies of the shared web context (WebContext::shared().cookieStore()), the ones every page
// sends and reads through document.cookie. Operations are asynchronous: completions run on the
// main thread once, and never after the store is gone. Main thread only.
//
// The store mirrors the process's HTTP cookie storage (net::CookieStorage::shared(), what native
// requests send and fill) both ways, so that pages and native requests share one set of cookies:
// a cookie a native response sets is added here, and every change of the web engine's cookies
// (a page's document.cookie, a Set-Cookie of a page load, a removal) is applied there.
class CookieStore {
public:
    using Completion = std::function<void(bool ok, const std::string& error)>;
    using CookiesCompletion = std::function<void(std::vector<Cookie> cookies)>;
    using ObserverId = uint64_t;

    explicit CookieStore(WebKitCookieManager* manager);
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

    // Adds or replaces (same name, domain and path) a cookie. A cookie without a name or a
    // domain is refused (completion with false and a message).
    void addCookie(const Cookie& cookie, Completion completion = {});
    // Every cookie of the store.
    void getAllCookies(CookiesCompletion completion);
    // The cookies a request to `url` would send (domain, path, secure and expiry rules).
    void getCookies(const std::string& url, CookiesCompletion completion);
    void deleteCookie(const Cookie& cookie, Completion completion = {});
    // Removes every cookie of the store (through the website data of the context).
    void deleteAllCookies(Completion completion = {});

    // Called on the main thread after every change of the store, by a page or through this class.
    ObserverId addObserver(std::function<void()> observer);
    void removeObserver(ObserverId id);

    // The Set-Cookie text of a cookie: "name=value; Domain=...; Path=...[; Expires=<HTTP date>]
    // [; Secure][; HttpOnly]; SameSite=None|Lax|Strict".
    static std::string headerText(const Cookie& cookie);

    WebKitCookieManager* webkitCookieManager() const { return m_manager; }

private:
    struct Pending;
    using Key = std::tuple<std::string, std::string, std::string>; // name, domain, path
    static void changed(WebKitCookieManager*, CookieStore* self);
    // The web engine's cookies applied to the HTTP cookie storage: added or changed ones set,
    // those gone since the last time removed.
    void applyToStorage(const std::vector<Cookie>& cookies);

    uint64_t m_storageObserver = 0;
    std::set<Key> m_mirroredKeys;
    bool m_applyingToStorage = false;

    WebKitCookieManager* m_manager;
    unsigned long m_changedHandler = 0;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
    // Completions check it: a store that is gone runs none of them.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace web
