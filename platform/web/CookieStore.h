#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace web {

enum class SameSitePolicy { None, Lax, Strict };

// One HTTP cookie of the web engine's store.
struct Cookie {
    std::string name;
    std::string value;
    // A leading "." means the domain and its subdomains; without one, the host only.
    std::string domain;
    std::string path = "/";
    // Seconds since 1970 (UTC); none: a session cookie.
    std::optional<double> expires;
    bool secure = false;
    bool httpOnly = false;
    SameSitePolicy sameSite = SameSitePolicy::Lax;

    bool operator==(const Cookie&) const = default;
};

// The cookies of the shared web context (WebContext::shared().cookieStore()), the ones every page
// sends and reads through document.cookie. Operations are asynchronous: completions run on the
// main thread once, and never after the store is gone. Main thread only.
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
    static void changed(WebKitCookieManager*, CookieStore* self);

    WebKitCookieManager* m_manager;
    unsigned long m_changedHandler = 0;
    std::map<ObserverId, std::function<void()>> m_observers;
    ObserverId m_nextObserver = 1;
    // Completions check it: a store that is gone runs none of them.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace web
