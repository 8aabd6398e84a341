/*
 * Wraps a libsoup cookie jar, translating between its cookies and HTTPCookie values. Queries take
 * copied lists from the jar, convert them and free them, so callers hold no libsoup memory.
 * Changes go to the jar, whose "changed" signal leads back to jarChanged, and that passes them to
 * the registered observers. The mutex here guards the observer map and not the jar.
 */
#include "platform/net/CookieStorage.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cmath>

namespace net {

bool isValidCookieText(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a signed char of a UTF-8 byte such as 0xC3 would be -61, count as
        // below 0x20 and be refused.
        auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool isValidCookie(const HTTPCookie& cookie)
{
    return !cookie.name.empty() && !cookie.domain.empty() && isValidCookieText(cookie.name)
        && isValidCookieText(cookie.value) && isValidCookieText(cookie.domain)
        && isValidCookieText(cookie.path);
}

HTTPCookie CookieStorage::cookieFromSoup(SoupCookie* cookie)
{
    // Turns a null text from libsoup into "", since building a std::string from null is undefined.
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    HTTPCookie result;
    result.name = text(soup_cookie_get_name(cookie));
    result.value = text(soup_cookie_get_value(cookie));
    result.domain = text(soup_cookie_get_domain(cookie));
    result.path = text(soup_cookie_get_path(cookie));
    // The date still belongs to the cookie, so it is not released here.
    if (GDateTime* expires = soup_cookie_get_expires(cookie))
        result.expires = static_cast<double>(g_date_time_to_unix(expires));
    result.secure = soup_cookie_get_secure(cookie);
    result.httpOnly = soup_cookie_get_http_only(cookie);
    switch (soup_cookie_get_same_site_policy(cookie)) {
    case SOUP_SAME_SITE_POLICY_NONE:
        result.sameSite = SameSitePolicy::None;
        break;
    case SOUP_SAME_SITE_POLICY_STRICT:
        result.sameSite = SameSitePolicy::Strict;
        break;
    default:
        result.sameSite = SameSitePolicy::Lax;
        break;
    }
    return result;
}

SoupCookie* CookieStorage::newSoupCookie(const HTTPCookie& cookie)
{
    // A max age of -1 makes a session cookie, which it stays unless an expiry is set below.
    SoupCookie* result = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
        cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
    if (cookie.expires) {
        // libsoup keeps whole seconds; floor rounds down on both sides of 1970, so 10.9 becomes 10
        // and -0.5 becomes -1.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(*cookie.expires)));
        soup_cookie_set_expires(result, expires);
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(result, cookie.secure);
    soup_cookie_set_http_only(result, cookie.httpOnly);
    switch (cookie.sameSite) {
    case SameSitePolicy::None:
        soup_cookie_set_same_site_policy(result, SOUP_SAME_SITE_POLICY_NONE);
        break;
    case SameSitePolicy::Strict:
        soup_cookie_set_same_site_policy(result, SOUP_SAME_SITE_POLICY_STRICT);
        break;
    case SameSitePolicy::Lax:
        soup_cookie_set_same_site_policy(result, SOUP_SAME_SITE_POLICY_LAX);
        break;
    }
    return result;
}

namespace {

    // Consumes the list: both its nodes and the cookies in it are freed after conversion, so it
    // must be one the caller owns.
    std::vector<HTTPCookie> takeList(GSList* list)
    {
        std::vector<HTTPCookie> cookies;
        for (GSList* item = list; item; item = item->next)
            cookies.push_back(CookieStorage::cookieFromSoup(static_cast<SoupCookie*>(item->data)));
        g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        return cookies;
    }

} // namespace

CookieStorage& CookieStorage::shared()
{
    // Never deleted, so threads still running while the process exits do not meet a destroyed
    // storage.
    static CookieStorage* storage = new CookieStorage;
    return *storage;
}

CookieStorage::CookieStorage()
    : m_jar(soup_cookie_jar_new())
{
    soup_cookie_jar_set_accept_policy(m_jar, SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
    g_signal_connect(m_jar, "changed", G_CALLBACK(jarChanged), this);
}

CookieStorage::~CookieStorage()
{
    // The jar can outlive this object if someone else holds a reference; a handler left connected
    // would then be called with a dangling pointer.
    g_signal_handlers_disconnect_by_data(m_jar, this);
    g_object_unref(m_jar);
}

std::vector<HTTPCookie> CookieStorage::cookiesForURL(const std::string& url) const
{
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri)
        return {};
    // TRUE asks for the cookies of an HTTP request, which includes the HttpOnly ones that scripts
    // may not see.
    std::vector<HTTPCookie> cookies = takeList(soup_cookie_jar_get_cookie_list(m_jar, uri, TRUE));
    g_uri_unref(uri);
    return cookies;
}

std::string CookieStorage::cookieHeaderForURL(const std::string& url) const
{
    std::string header;
    for (const HTTPCookie& cookie : cookiesForURL(url)) {
        if (!header.empty())
            header += "; ";
        header += cookie.name + "=" + cookie.value;
    }
    return header;
}

std::vector<HTTPCookie> CookieStorage::allCookies() const
{
    return takeList(soup_cookie_jar_all_cookies(m_jar));
}

bool CookieStorage::setCookie(const HTTPCookie& cookie)
{
    if (!isValidCookie(cookie))
        return false;
    // Compares every field, so a new value or expiry alone still reaches the jar. Stores that
    // mirror each other rely on this to stop passing the same cookie back and forth.
    for (const HTTPCookie& stored : allCookies()) {
        if (stored == cookie)
            return true; // unchanged: no change to announce
    }
    // The jar takes ownership of the new cookie, so it is not freed here.
    soup_cookie_jar_add_cookie(m_jar, newSoupCookie(cookie));
    return true;
}

void CookieStorage::setCookiesFromResponse(
    const std::string& url, const std::vector<std::string>& setCookieValues)
{
    if (setCookieValues.empty())
        return;
    GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri)
        return;
    // libsoup parses the raw value and uses the address for what it leaves out, such as a missing
    // domain. These cookies do not pass through isValidCookie.
    for (const std::string& value : setCookieValues)
        soup_cookie_jar_set_cookie(m_jar, uri, value.c_str());
    g_uri_unref(uri);
}

// The domain must match exactly: ".example.com" does not delete a cookie of "example.com". An
// empty path counts as "/", as in newSoupCookie.
void CookieStorage::deleteCookie(const HTTPCookie& cookie)
{
    // By name, domain and path, whatever the stored value (the jar's own match compares values).
    GSList* list = soup_cookie_jar_all_cookies(m_jar);
    for (GSList* item = list; item; item = item->next) {
        // The list holds copies, so deleting from the jar does not disturb the loop, and a copy
        // carries the stored value the jar compares.
        auto* stored = static_cast<SoupCookie*>(item->data);
        if (cookie.name == soup_cookie_get_name(stored) && cookie.domain == soup_cookie_get_domain(stored)
            && (cookie.path.empty() ? "/" : cookie.path) == soup_cookie_get_path(stored))
            soup_cookie_jar_delete_cookie(m_jar, stored);
    }
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

void CookieStorage::deleteAllCookies()
{
    GSList* list = soup_cookie_jar_all_cookies(m_jar);
    for (GSList* item = list; item; item = item->next)
        soup_cookie_jar_delete_cookie(m_jar, static_cast<SoupCookie*>(item->data));
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

CookieStorage::ObserverId CookieStorage::addObserver(Observer observer)
{
    std::lock_guard lock(m_observerMutex);
    ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void CookieStorage::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_observerMutex);
    m_observers.erase(id);
}

// An addition has just a new cookie, a deletion just an old one, and a replacement both.
void CookieStorage::jarChanged(SoupCookieJar*, void* oldCookie, void* newCookie, CookieStorage* self)
{
    std::optional<HTTPCookie> added;
    std::optional<HTTPCookie> removed;
    if (newCookie)
        added = cookieFromSoup(static_cast<SoupCookie*>(newCookie));
    if (oldCookie)
        removed = cookieFromSoup(static_cast<SoupCookie*>(oldCookie));
    // Observers are copied and called without the lock, so one may add or remove observers from
    // inside its call. One removed meanwhile can still get this change.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(self->m_observerMutex);
        for (const auto& [id, observer] : self->m_observers)
            observers.push_back(observer);
    }
    for (const Observer& observer : observers)
        observer(added, removed);
}

} // namespace net
