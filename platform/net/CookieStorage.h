#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _SoupCookieJar SoupCookieJar;
typedef struct _SoupCookie SoupCookie;

namespace net {

enum class SameSitePolicy { None, Lax, Strict };

// One HTTP cookie, of the shared storage and of the web views' store (web::Cookie).
struct HTTPCookie {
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

    bool operator==(const HTTPCookie&) const = default;
};

// Whether a text may stand in a cookie's name, value, domain or path: it holds no control
// character (U+0000 to U+001F other than the tab, and U+007F). A line break would end the Cookie
// header the cookie is sent in, a NUL cut it short.
bool isValidCookieText(std::string_view text);
// Whether every text of the cookie is valid and it has a name and a domain.
bool isValidCookie(const HTTPCookie& cookie);

// The process's one cookie store, shared by native requests and the web views: URL tasks read
// it for their Cookie header and store every Set-Cookie they receive; the web context mirrors it
// both ways (platform/web/CookieStore), so a cookie a page sets is sent by native requests to its
// host, and a cookie from a native response is seen by the page. It accepts every cookie.
// Thread-safe: tasks use it on their sessions' threads.
class CookieStorage {
public:
    using ObserverId = uint64_t;
    // Added (or replaced) and removed cookies of one change. Runs on the thread that changed the
    // storage; observers must not change it from inside.
    using Observer = std::function<void(
        const std::optional<HTTPCookie>& added, const std::optional<HTTPCookie>& removed)>;

    static CookieStorage& shared();

    CookieStorage();
    ~CookieStorage();
    CookieStorage(const CookieStorage&) = delete;
    CookieStorage& operator=(const CookieStorage&) = delete;

    // The cookies a request to `url` sends (domain, path, secure and expiry rules), in the
    // storage's order: longer paths first, then older cookies first.
    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
    // The Cookie header value for `url` ("a=1; b=2"), "" when none.
    std::string cookieHeaderForURL(const std::string& url) const;
    std::vector<HTTPCookie> allCookies() const;

    // Adds or replaces (same name, domain and path) a cookie; an expiry in the past removes it.
    // A cookie that is not valid (isValidCookie) is refused.
    bool setCookie(const HTTPCookie& cookie);
    // Stores the cookies of a response's Set-Cookie values for `url` (the response's address).
    void setCookiesFromResponse(const std::string& url, const std::vector<std::string>& setCookieValues);
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    SoupCookieJar* jar() const { return m_jar; }

    // Conversions to and from libsoup's cookies (which WebKit's cookie manager speaks too). The
    // caller frees the new cookie with soup_cookie_free.
    static HTTPCookie cookieFromSoup(SoupCookie* cookie);
    static SoupCookie* newSoupCookie(const HTTPCookie& cookie);

private:
    static void jarChanged(SoupCookieJar*, void* oldCookie, void* newCookie, CookieStorage* self);

    SoupCookieJar* m_jar;
    mutable std::mutex m_observerMutex;
    std::map<ObserverId, Observer> m_observers;
    ObserverId m_nextObserver = 1;
};

} // namespace net
