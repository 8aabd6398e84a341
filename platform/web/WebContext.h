#pragma once

#include "platform/web/URLSchemeTask.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace web {

class CookieStore;

// Where the shared context keeps its data. Empty directories give an ephemeral context (nothing
// written to disk: the default, and what tests use).
struct WebContextConfiguration {
    std::string dataDirectory; // cookies, local storage, IndexedDB ...
    std::string cacheDirectory; // HTTP and other caches
};

// The one web context of the process: every web view uses it, so that pages share one web
// content process pool, one cookie store, the custom URL schemes and the website data.
// Created on first use (which also initialises GTK, see WebView::isAvailable()). Main thread only.
class WebContext {
public:
    static WebContext& shared();

    // Before the first shared() only; later calls are ignored and answer false.
    static bool configure(WebContextConfiguration configuration);

    // Custom URL schemes. The scheme is registered once with WebKit, as secure and CORS-enabled;
    // registering it again replaces the handler (WebKit keeps the first registration). Schemes
    // WebKit handles itself ("http", "https", "file", "data", "about", "blob", "ws", "wss",
    // "javascript") cannot be taken over: the call answers false. Scheme names are lower case
    // (RFC 3986: a letter, then letters, digits, "+", "-", "."); others are refused.
    bool registerScheme(const std::string& scheme, URLSchemeHandler handler);
    void unregisterSchemeHandler(const std::string& scheme); // WebKit then fails its requests (-1002)
    bool isSchemeRegistered(const std::string& scheme) const;
    std::vector<std::string> registeredSchemes() const;

    CookieStore& cookieStore();

    // Removes every kind of website data (cookies, caches, storage, databases ...) of the context;
    // `completion` (main thread) gets whether it worked.
    void deleteAllWebsiteData(std::function<void(bool ok)> completion = {});

    // The user agent of views without a custom one. "" (the default) is WebKit's own. Changing it
    // applies to the views alive now and later.
    const std::string& defaultUserAgent() const { return m_defaultUserAgent; }
    void setDefaultUserAgent(const std::string& userAgent);
    // WebKit's own user agent text (what views use with no default and no custom agent).
    std::string webKitUserAgent() const;

    // TLS: loads with an untrusted server certificate fail with -1202 (off by default: nothing is
    // allowed). A host that has evaluated the certificate itself allows it here for one host; the
    // next load of that host then succeeds. `certificatePEM` is ServerTrust::certificatePEM.
    bool allowCertificateForHost(const std::string& certificatePEM, const std::string& host);

    // The WebKit objects, for the few things this class does not wrap.
    WebKitWebContext* webkitContext() const { return m_context; }
    WebKitWebsiteDataManager* webkitDataManager() const;

    // Called by WebView: views register so that context-wide settings reach them.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void defaultUserAgentDidChange() = 0;
    };
    void addClient(Client* client);
    void removeClient(Client* client);

private:
    WebContext();
    ~WebContext() = delete; // lives for the process, like WebKit's own default context

    static void handleSchemeRequest(WebKitURISchemeRequest* request, void* userData);

    WebKitWebContext* m_context = nullptr;
    std::unique_ptr<CookieStore> m_cookieStore;
    std::map<std::string, URLSchemeHandler> m_schemeHandlers;
    std::vector<Client*> m_clients;
    std::string m_defaultUserAgent;
};

} // namespace web
