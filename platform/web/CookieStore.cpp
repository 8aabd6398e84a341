/*
 * Wraps WebKit's asynchronous cookie calls and keeps the engine's cookies and the process's cookie
 * storage in step. Each operation allocates a Pending, which travels through WebKit as user data
 * and comes back to one shared finish callback. Native changes are moved to the main thread and
 * sent to the engine; the engine's changed signal makes the store fetch the full list and apply it
 * to the storage. A flag set during that step stops the copied cookies from being sent back again.
 */
#include "platform/web/CookieStore.h"

#include "platform/base/GRef.h"
#include "platform/base/RunLoop.h"
#include "platform/net/CookieStorage.h"
#include "platform/web/WebContext.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>

namespace web {

namespace {

    using SoupCookiePtr = base::Owned<SoupCookie, soup_cookie_free>;

    SoupCookiePtr toSoupCookie(const Cookie& cookie)
    {
        return SoupCookiePtr(net::CookieStorage::newSoupCookie(cookie));
    }

    // Takes over the list and frees both its nodes and the cookies in them, so the caller must not
    // use it afterwards. A null list gives an empty vector.
    std::vector<Cookie> fromSoupList(GList* list)
    {
        std::vector<Cookie> cookies;
        for (GList* item = list; item; item = item->next)
            cookies.push_back(net::CookieStorage::cookieFromSoup(static_cast<SoupCookie*>(item->data)));
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        return cookies;
    }

    std::string errorText(const base::GErrorPtr& error)
    {
        return error && error->message ? error->message : "";
    }

} // namespace

// One asynchronous call: what it was, its completion and whether the store still exists.
struct CookieStore::Pending {
    enum class Operation { Add, Delete, Clear, GetAll, GetForURL };
    Operation operation;
    std::weak_ptr<bool> alive;
    Completion completion;
    CookiesCompletion cookiesCompletion;

    static void finish(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Takes back the object the starting method allocated, so it is freed on each way out.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        base::GErrorPtr error;
        gboolean ok = FALSE;
        GList* list = nullptr;
        switch (pending->operation) {
        case Operation::Add:
            ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
            break;
        case Operation::Delete:
            ok = webkit_cookie_manager_delete_cookie_finish(
                WEBKIT_COOKIE_MANAGER(source), result, error.out());
            break;
        case Operation::Clear:
            // Clearing is started on the data manager, not the cookie manager, so source has
            // another type here.
            ok = webkit_website_data_manager_clear_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
            break;
        case Operation::GetAll:
            list = webkit_cookie_manager_get_all_cookies_finish(
                WEBKIT_COOKIE_MANAGER(source), result, error.out());
            break;
        case Operation::GetForURL:
            list = webkit_cookie_manager_get_cookies_finish(
                WEBKIT_COOKIE_MANAGER(source), result, error.out());
            break;
        }
        std::string message = errorText(error);
        std::vector<Cookie> cookies = fromSoupList(list);
        // Checked after the finish call and the list's release, so the result is collected and
        // freed even when the store is gone.
        if (pending->alive.expired())
            return;
        if (pending->completion)
            pending->completion(ok, message);
        if (pending->cookiesCompletion)
            pending->cookiesCompletion(std::move(cookies));
    }
};

CookieStore::CookieStore(WebKitCookieManager* manager)
    : m_manager(manager)
{
    g_object_ref(m_manager);
    m_changedHandler = g_signal_connect(m_manager, "changed", G_CALLBACK(changed), this);

    // Native changes come on the thread that made them (a session's); they are applied here on
    // the main thread, unless they are this store's own changes being applied there.
    std::weak_ptr<bool> alive = m_alive;
    m_storageObserver
        = net::CookieStorage::shared().addObserver([this, alive](const std::optional<net::HTTPCookie>& added,
                                                       const std::optional<net::HTTPCookie>& removed) {
              // The order of the tests matters: the flag is a plain member, so it is read just on
              // the main thread and while the store exists.
              if (base::isMainThread() && alive.lock() && m_applyingToStorage)
                  return;
              base::runOnMain([this, alive, added, removed] {
                  // Checked again because the store may have been destroyed between the change and
                  // this run.
                  if (!alive.lock())
                      return;
                  // A replacement that reports both cookies needs just the add, since adding
                  // replaces the one with the same name, domain and path.
                  if (added)
                      addCookie(*added);
                  else if (removed)
                      deleteCookie(*removed);
              });
          });
    // The observer is registered before this first copy, so a change made in between is not
    // missed; adding a cookie twice merely replaces it.
    for (const net::HTTPCookie& cookie : net::CookieStorage::shared().allCookies())
        addCookie(cookie);
}

CookieStore::~CookieStore()
{
    // Both sources of callbacks are cut off before the manager is released. m_alive goes with the
    // members, so calls still under way finish without running their completions.
    net::CookieStorage::shared().removeObserver(m_storageObserver);
    g_signal_handler_disconnect(m_manager, m_changedHandler);
    g_object_unref(m_manager);
}

void CookieStore::applyToStorage(const std::vector<Cookie>& cookies)
{
    net::CookieStorage& storage = net::CookieStorage::shared();
    std::set<Key> keys;
    // While this is set, the storage observer ignores the changes made below; without it they
    // would go back to the engine and raise its signal again.
    m_applyingToStorage = true;
    for (const Cookie& cookie : cookies) {
        keys.insert({ cookie.name, cookie.domain, cookie.path });
        storage.setCookie(cookie);
    }
    // Only cookies seen in the engine last time can be deleted, so those that exist just in the
    // storage stay. If the last keys were a and b and now b and c arrive, b and c are set and a is
    // deleted.
    for (const Key& key : m_mirroredKeys) {
        if (!keys.count(key)) {
            net::HTTPCookie gone;
            std::tie(gone.name, gone.domain, gone.path) = key;
            storage.deleteCookie(gone);
        }
    }
    m_applyingToStorage = false;
    m_mirroredKeys = std::move(keys);
}

void CookieStore::changed(WebKitCookieManager*, CookieStore* self)
{
    // The list arrives later, so the observers below are told before the storage has been updated.
    // The plain self pointer is usable in the completion because finish skips it once the store is
    // gone.
    self->getAllCookies([self](std::vector<Cookie> cookies) { self->applyToStorage(cookies); });
    // Observers may add or remove observers while being told.
    auto observers = self->m_observers;
    for (auto& [id, observer] : observers) {
        // An observer removed by an earlier one is skipped, and one added during this round waits
        // for the next change.
        if (self->m_observers.count(id))
            observer();
    }
}

void CookieStore::addCookie(const Cookie& cookie, Completion completion)
{
    // The refusal is answered at once, before this method returns, and WebKit is not called.
    if (cookie.name.empty() || cookie.domain.empty()) {
        if (completion)
            completion(false, "a cookie needs a name and a domain");
        return;
    }
    SoupCookiePtr soup = toSoupCookie(cookie);
    // Ownership passes to finish, which WebKit calls with this pointer when the operation ends.
    auto* pending = new Pending { Pending::Operation::Add, m_alive, std::move(completion), {} };
    webkit_cookie_manager_add_cookie(m_manager, soup.get(), nullptr, Pending::finish, pending);
}

void CookieStore::getAllCookies(CookiesCompletion completion)
{
    auto* pending = new Pending { Pending::Operation::GetAll, m_alive, {}, std::move(completion) };
    webkit_cookie_manager_get_all_cookies(m_manager, nullptr, Pending::finish, pending);
}

void CookieStore::getCookies(const std::string& url, CookiesCompletion completion)
{
    auto* pending = new Pending { Pending::Operation::GetForURL, m_alive, {}, std::move(completion) };
    webkit_cookie_manager_get_cookies(m_manager, url.c_str(), nullptr, Pending::finish, pending);
}

void CookieStore::deleteCookie(const Cookie& cookie, Completion completion)
{
    SoupCookiePtr soup = toSoupCookie(cookie);
    auto* pending = new Pending { Pending::Operation::Delete, m_alive, std::move(completion), {} };
    webkit_cookie_manager_delete_cookie(m_manager, soup.get(), nullptr, Pending::finish, pending);
}

void CookieStore::deleteAllCookies(Completion completion)
{
    auto* pending = new Pending { Pending::Operation::Clear, m_alive, std::move(completion), {} };
    // The timespan 0 means cookies of any age.
    webkit_website_data_manager_clear(WebContext::shared().webkitDataManager(), WEBKIT_WEBSITE_DATA_COOKIES,
        0, nullptr, Pending::finish, pending);
}

CookieStore::ObserverId CookieStore::addObserver(std::function<void()> observer)
{
    // Numbers rise from 1 and are not reused, so an old id cannot remove a newer observer. The map
    // is ordered by id, so observers run in the order they were added.
    ObserverId id = m_nextObserver++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void CookieStore::removeObserver(ObserverId id)
{
    m_observers.erase(id);
}

std::string CookieStore::headerText(const Cookie& cookie)
{
    // A cookie a with value 1, no domain, path or expiry, no flags and the Lax policy gives "a=1;
    // Path=/; SameSite=Lax".
    std::string text = cookie.name + "=" + cookie.value;
    if (!cookie.domain.empty())
        text += "; Domain=" + cookie.domain;
    text += "; Path=" + (cookie.path.empty() ? std::string("/") : cookie.path);
    if (cookie.expires) {
        // Fractions are rounded down, also before 1970: 1.9 becomes 1 and -0.5 becomes -1. A time
        // outside GLib's date range gives null, and the text then has no Expires part.
        base::GDateTimePtr expires(
            g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(*cookie.expires))));
        if (expires) {
            base::GCharPtr date(soup_date_time_to_string(expires.get(), SOUP_DATE_HTTP));
            text += std::string("; Expires=") + (date ? date.get() : "");
        }
    }
    if (cookie.secure)
        text += "; Secure";
    if (cookie.httpOnly)
        text += "; HttpOnly";
    // Indexed by the policy's numeric value, so the order must match the enum: 0 None, 1 Lax, 2
    // Strict.
    static const char* const sameSiteNames[] = { "None", "Lax", "Strict" };
    text += std::string("; SameSite=") + sameSiteNames[static_cast<int>(cookie.sameSite)];
    return text;
}

} // namespace web
