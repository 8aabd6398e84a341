/*
 * Sets up one WebKit context for the whole process and routes custom scheme requests, data
 * clearing, certificate exceptions and user agent changes through it. A configuration must be
 * stored before the first call to shared(), because the constructor reads it once to choose the
 * data manager. Scheme handlers sit in a map that both the registration calls and WebKit's request
 * callback consult, so a handler can be swapped without registering with WebKit again. Views join
 * a client list, which is walked when the default user agent changes.
 */
#include "platform/web/WebContext.h"

#include "platform/base/GRef.h"
#include "platform/base/Log.h"
#include "platform/web/CookieStore.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <optional>

namespace web {

namespace {

    std::optional<WebContextConfiguration>& pendingConfiguration()
    {
        static std::optional<WebContextConfiguration> configuration;
        return configuration;
    }

    bool& sharedCreated()
    {
        static bool created = false;
        return created;
    }

    // The first character must be a lower-case letter, and the rest may add digits, "+", "-" and
    // ".". So "my-app" passes, while "1app", "App" and the empty string are refused.
    bool isValidSchemeName(const std::string& scheme)
    {
        if (scheme.empty() || !(scheme[0] >= 'a' && scheme[0] <= 'z'))
            return false;
        return std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        });
    }

    bool isBuiltInScheme(const std::string& scheme)
    {
        static const char* const builtIn[]
            = { "http", "https", "file", "data", "about", "blob", "ws", "wss", "javascript", "ftp" };
        return std::any_of(
            std::begin(builtIn), std::end(builtIn), [&](const char* name) { return scheme == name; });
    }

} // namespace

WebContext& WebContext::shared()
{
    // Never destroyed: WebKit keeps using the context until the process ends.
    static WebContext* context = [] {
        // The flag goes up before the constructor runs, so configure() answers false from the
        // moment creation begins, not only once it has finished.
        sharedCreated() = true;
        return new WebContext;
    }();
    return *context;
}

// Until the context exists, a repeated call replaces the configuration stored earlier; the last
// one wins.
bool WebContext::configure(WebContextConfiguration configuration)
{
    if (sharedCreated())
        return false;
    pendingConfiguration() = std::move(configuration);
    return true;
}

WebContext::WebContext()
{
    WebContextConfiguration configuration = pendingConfiguration().value_or(WebContextConfiguration {});
    base::GRef<WebKitWebsiteDataManager> dataManager;
    // Only two empty directories give an ephemeral context. With just one set, the context is
    // persistent and the other property is passed as null, which leaves that location to WebKit's
    // default.
    if (configuration.dataDirectory.empty() && configuration.cacheDirectory.empty()) {
        dataManager.reset(webkit_website_data_manager_new_ephemeral());
    } else {
        dataManager.reset(webkit_website_data_manager_new("base-data-directory",
            configuration.dataDirectory.empty() ? nullptr : configuration.dataDirectory.c_str(),
            "base-cache-directory",
            configuration.cacheDirectory.empty() ? nullptr : configuration.cacheDirectory.c_str(), nullptr));
    }
    // Untrusted certificates fail the load; a host allows one explicitly (allowCertificateForHost).
    webkit_website_data_manager_set_tls_errors_policy(dataManager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    m_context = webkit_web_context_new_with_website_data_manager(dataManager.get());
    m_cookieStore = std::make_unique<CookieStore>(webkit_web_context_get_cookie_manager(m_context));
    // Nothing above this layer takes downloads yet: a navigation decided as a download would
    // otherwise write into the user's download folder unasked.
    g_signal_connect(m_context, "download-started",
        G_CALLBACK(
            +[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
}

WebKitWebsiteDataManager* WebContext::webkitDataManager() const
{
    // The pointer is borrowed from the context; callers must not unref it.
    return webkit_web_context_get_website_data_manager(m_context);
}

bool WebContext::registerScheme(const std::string& scheme, URLSchemeHandler handler)
{
    if (!handler || !isValidSchemeName(scheme) || isBuiltInScheme(scheme))
        return false;
    // An unregistered scheme keeps its map key with an empty handler, so it still counts as known.
    // Registering "app", unregistering it and registering it again therefore only refills the
    // entry, and WebKit is told about the scheme once.
    bool known = m_schemeHandlers.count(scheme) > 0;
    m_schemeHandlers[scheme] = std::move(handler);
    if (known)
        return true;
    // The scheme's name lives in the map for the life of the context; WebKit gets a copy.
    webkit_web_context_register_uri_scheme(m_context, scheme.c_str(),
        reinterpret_cast<WebKitURISchemeRequestCallback>(handleSchemeRequest), this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return true;
}

void WebContext::unregisterSchemeHandler(const std::string& scheme)
{
    // The entry is emptied, not erased: the remaining key is what stops registerScheme() from
    // registering the scheme with WebKit a second time. An unknown scheme is ignored.
    auto it = m_schemeHandlers.find(scheme);
    if (it != m_schemeHandlers.end())
        it->second = nullptr; // WebKit keeps the scheme; its requests now fail
}

bool WebContext::isSchemeRegistered(const std::string& scheme) const
{
    auto it = m_schemeHandlers.find(scheme);
    return it != m_schemeHandlers.end() && it->second;
}

std::vector<std::string> WebContext::registeredSchemes() const
{
    std::vector<std::string> schemes;
    for (const auto& [scheme, handler] : m_schemeHandlers) {
        // Entries emptied by unregisterSchemeHandler() are skipped, which matches
        // isSchemeRegistered(). The names come out sorted, as the map orders them.
        if (handler)
            schemes.push_back(scheme);
    }
    return schemes;
}

void WebContext::handleSchemeRequest(WebKitURISchemeRequest* request, void* userData)
{
    auto* self = static_cast<WebContext*>(userData);
    // Stays 0 when the request has no view or the view carries no identifier, since
    // g_object_get_data then gives null.
    uint64_t viewIdentifier = 0;
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
        viewIdentifier = reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(view), "xq-web-view-id"));
    auto task = URLSchemeTask::create(request, viewIdentifier);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    auto it = self->m_schemeHandlers.find(scheme ? scheme : "");
    if (it == self->m_schemeHandlers.end() || !it->second) {
        task->fail(URLError::UnsupportedURL, "unsupported URL");
        return;
    }
    // A copy: the handler may register or replace handlers while it runs.
    URLSchemeHandler handler = it->second;
    handler(task);
}

CookieStore& WebContext::cookieStore()
{
    return *m_cookieStore;
}

void WebContext::deleteAllWebsiteData(std::function<void(bool ok)> completion)
{
    // The completion moves to the heap because the clearing ends after this method has returned.
    // The callback takes it into a unique_ptr, so it is freed once on success and on failure
    // alike. The time span of 0 passed below means data of any age.
    auto* pending = new std::function<void(bool)>(std::move(completion));
    webkit_website_data_manager_clear(
        webkitDataManager(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
            base::GErrorPtr error;
            bool ok = webkit_website_data_manager_clear_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(source), result, error.out());
            if (error)
                base::Log::line(std::string("web: deleting website data failed: ") + error->message);
            // An empty completion is allowed (it is the default argument), and calling an empty
            // std::function would throw.
            if (*done)
                (*done)(ok);
        },
        pending);
}

void WebContext::setDefaultUserAgent(const std::string& userAgent)
{
    if (userAgent == m_defaultUserAgent)
        return;
    m_defaultUserAgent = userAgent;
    // Iterates over a copy, because a client may add or remove clients while it is being told. The
    // lookup in the live list then skips those gone: if A's callback removes B, B is still in the
    // copy but is not called. A client added meanwhile is not notified, but the new value is
    // already stored for it to read.
    auto clients = m_clients;
    for (Client* client : clients) {
        if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end())
            client->defaultUserAgentDidChange();
    }
}

std::string WebContext::webKitUserAgent() const
{
    // Fresh settings hold WebKit's own agent text, untouched by m_defaultUserAgent. The text
    // belongs to the settings object, so it is copied into the returned string before that object
    // is released.
    auto settings = base::GRef<WebKitSettings>::adopt(webkit_settings_new());
    const char* agent = webkit_settings_get_user_agent(settings.get());
    return agent ? agent : "";
}

bool WebContext::allowCertificateForHost(const std::string& certificatePEM, const std::string& host)
{
    if (certificatePEM.empty() || host.empty())
        return false;
    // The length -1 means the text ends at its NUL. Text that does not parse as a certificate
    // yields null, and the method answers false without touching the context.
    auto certificate = base::GRef<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_pem(certificatePEM.c_str(), -1, nullptr));
    if (!certificate)
        return false;
    webkit_web_context_allow_tls_certificate_for_host(m_context, certificate.get(), host.c_str());
    return true;
}

void WebContext::addClient(Client* client)
{
    // Each client is held once, so it gets one notification per change. The list does not own the
    // pointers: a client has to be removed before it is destroyed.
    if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
        m_clients.push_back(client);
}

void WebContext::removeClient(Client* client)
{
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
}

} // namespace web
