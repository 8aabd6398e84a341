#include "XQEngine/app/XQProcessPreparation.h"

#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQUserAgentStore.h"
#include "XQEngine/bridge/XQURLProtocol.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include <webkit2/webkit2.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr uint64_t urlCacheMemoryCapacity = 4000000;
constexpr uint64_t urlCacheDiskCapacity = 10000000;
constexpr const char* localStorageExtension = ".localstorage";
// The backup mark of a path: an extended attribute that backup tools of this platform read.
constexpr const char* excludedFromBackupAttribute = "user.xq.excludedFromBackup";

bool isEmbedded()
{
    return XQEngine::engine()->isNativeSDK();
}

// Moves every ".localstorage" entry of `from` into `to` unless `to` holds one of that name.
void moveLocalStorageFiles(const std::string& from, const std::string& to)
{
    auto entries = base::FileUtils::listDirectory(from);
    if (!entries)
        return;
    for (const auto& name : *entries) {
        if (!name.ends_with(localStorageExtension) || name.size() == std::strlen(localStorageExtension))
            continue;
        std::string target = base::FileUtils::joinPath(to, name);
        if (base::FileUtils::exists(target))
            continue;
        base::FileUtils::move(base::FileUtils::joinPath(from, name), target);
    }
}

// The shared cookie storage accepts every cookie, third-party ones included. WebKit keeps the
// cookies of pages and the engine's requests in its one context.
void acceptAllCookies()
{
    WebKitWebsiteDataManager* dataManager = web::WebContext::shared().webkitDataManager();
    if (!dataManager)
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(dataManager);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (cookies)
        webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
}

// The fixed 20-letter text is a build setting: one character at each offset of the build's
// validator table.
std::string fixedHashValue()
{
    return XQPrivacy::validatorDesc([] { return std::pair<size_t, size_t>(20, 1); });
}

} // namespace

const std::vector<XQProcessPreparation::EngineDirectory>& XQProcessPreparation::engineDirectories()
{
    static const std::vector<EngineDirectory> directories = {
        { true, "Tessaryn/MainWidget" },
        { false, "Caches/Tessaryn/Cache" },
        { true, "xqfs/box" },
        { false, "Tessaryn/SaveFile" },
        { true, "Tessaryn/SaveFile" },
        { true, "xqfs/wgt" },
        { true, "xqfs/appStore" },
    };
    return directories;
}

// Creation ------------------------------------------------------------------------------------------

void XQProcessPreparation::prepare(XQUserAgentStore& userAgents)
{
    m_hashValue = fixedHashValue();
    XQAppDelegateServices::installCrashCapture()();
    // An embedding host keeps its own URL cache and temporary files.
    if (!isEmbedded()) {
        XQAppDelegateServices::installURLCache()(urlCacheMemoryCapacity, urlCacheDiskCapacity);
        removeTmpPath();
    }
    createDir();
    setAndBackupLocalStorage();
    // The web engine's context needs a display; without one no page can show and the steps
    // that set it up are left out.
    if (web::WebView::isAvailable()) {
        acceptAllCookies();
        XQURLProtocol::registerSchemes(web::WebContext::shared());
    }
    XQReachabilitySource::startNetworkMonitor();
    initWebView(userAgents);
    XQWgtManager::manager().initMainWidget();
}

void XQProcessPreparation::createDir()
{
    const auto& sandbox = base::Sandbox::current();
    for (const auto& directory : engineDirectories()) {
        std::string path = base::FileUtils::joinPath(
            directory.inDocuments ? sandbox.documentsPath() : sandbox.libraryPath(), directory.path);
        base::FileUtils::createDirectory(path);
        if (!directory.inDocuments && std::string_view(directory.path) == "Tessaryn/SaveFile")
            addSkipBackupAttributeToItemAtPath(path);
    }
}

bool XQProcessPreparation::addSkipBackupAttributeToItemAtPath(const std::string& path)
{
    static constexpr char marked[] = "1";
    if (setxattr(path.c_str(), excludedFromBackupAttribute, marked, sizeof marked - 1, 0) == 0)
        return true;
    std::string lastComponent = path.substr(path.find_last_of('/') + 1);
    base::Log::line("Error excluding " + lastComponent + " from backup " + std::strerror(errno));
    return false;
}

void XQProcessPreparation::removeTmpPath()
{
    std::string tmp = base::Sandbox::current().tmpPath();
    base::FileUtils::removeRecursively(tmp);
    base::FileUtils::createDirectory(tmp);
}

void XQProcessPreparation::setAndBackupLocalStorage()
{
    const auto& sandbox = base::Sandbox::current();
    std::string websiteData = base::FileUtils::joinPath(sandbox.libraryPath(), "WebKit/WebsiteData");
    std::string dir = base::FileUtils::joinPath(websiteData, "LocalStorage");
    base::FileUtils::createDirectory(dir);
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(dir, "WebDatabaseDirectory");
    defaults.setString(dir, "WebKitLocalStorageDatabasePathPreferenceKey");
    defaults.synchronize();
    // The web engine keeps its website data (local storage included) there, once, before its
    // context exists; a context made earlier keeps its own place.
    web::WebContext::configure({ websiteData, base::FileUtils::joinPath(sandbox.cachesPath(), "WebKit") });

    moveLocalStorageFiles(base::FileUtils::joinPath(sandbox.documentsPath(), "Tessaryn/SaveFile"), dir);
    moveLocalStorageFiles(XQPathResolver::appLibraryCachesPath(), dir);
}

void XQProcessPreparation::initWebView(XQUserAgentStore& userAgents)
{
    // This web engine registers the engine's schemes through its context and has no legacy web
    // view and no inner content classes to look up. Its own user agent and language come
    // straight from the engine, without a page.
    auto languages = base::Locale::preferredLanguages();
    if (!languages.empty())
        m_language = languages.front();
    if (!web::WebView::isAvailable())
        return;
    std::string engineUserAgent = web::WebContext::shared().webKitUserAgent();
    userAgents.setDefaultUserAgent(
        engineUserAgent.empty() ? std::nullopt : std::optional<std::string>(std::move(engineUserAgent)));
    // Embedded, the web engine is woken up now so that the host's first widget loads sooner.
    if (isEmbedded()) {
        auto probe = XQWKWebView::initWithFrame(ui::Rect());
        probe->loadRequest(web::URLRequest("about:blank"));
    }
}
