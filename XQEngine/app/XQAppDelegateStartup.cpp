// The start-up road of the application delegate: preparing the process when the delegate is
// made, the launch (launch window, consent gate, launch work, services) and the main window.

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQURLProtocol.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/network/XQReachabilitySource.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"

#include <webkit2/webkit2.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace {

// In bytes: 4 MB in memory and 10 MB on disk, counted in powers of ten.
constexpr uint64_t urlCacheMemoryCapacity = 4000000;
constexpr uint64_t urlCacheDiskCapacity = 10000000;
constexpr double launchViewRemovalDelay = 3;
constexpr double customLoaderRemovalDelay = 0.2;
constexpr double ideServiceDelay = 1.5;
constexpr const char* localStorageExtension = ".localstorage";
// The backup mark of a path: an extended attribute that backup tools of this platform read.
constexpr const char* excludedFromBackupAttribute = "user.xq.excludedFromBackup";
constexpr const char* widgetDidOpenNotification = "kEventsWidgetDidOpenNotification";
constexpr const char* widgetDidCloseNotification = "kEventsWidgetDidCloseNotification";

// True when the engine runs as an SDK inside a host application. The start-up steps below use it
// to leave alone what belongs to the host, such as its status bar and its temporary files.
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
        // A name made of the extension alone is skipped: "a.localstorage" passes, while
        // ".localstorage", exactly 13 characters long, does not.
        if (!name.ends_with(localStorageExtension) || name.size() == std::strlen(localStorageExtension))
            continue;
        std::string target = base::FileUtils::joinPath(to, name);
        // An entry already in the target folder wins, and the one in the source folder stays where
        // it is. This makes the move repeatable at each start without overwriting newer storage.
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
    // The accessor is marked deprecated in newer WebKitGTK releases, so the warning is silenced
    // around this one call and stays active for the rest of the code.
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

// Each entry is a path relative to Documents when the flag is true and to Library when it is
// false. "Tessaryn/SaveFile" is listed under both roots on purpose of the table: they are two
// separate folders.
const std::vector<XQAppDelegate::EngineDirectory>& XQAppDelegate::engineDirectories()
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

void XQAppDelegate::prepareProcess()
{
    m_hashValue = fixedHashValue();
    XQAppDelegateServices::installCrashCapture()();
    // An embedding host keeps its own URL cache and temporary files.
    if (!isEmbedded()) {
        XQAppDelegateServices::installURLCache()(urlCacheMemoryCapacity, urlCacheDiskCapacity);
        removeTmpPath();
    }
    // The folders come first because the next step looks for old storage files in
    // Documents/Tessaryn/SaveFile. That step also configures the web context, so it has to run
    // before the first use of WebContext::shared() below; moved after it, the chosen storage place
    // would not take effect.
    createDir();
    setAndBackupLocalStorage();
    // The web engine's context needs a display; without one no page can show and the steps
    // that set it up are left out.
    if (web::WebView::isAvailable()) {
        acceptAllCookies();
        XQURLProtocol::registerSchemes(web::WebContext::shared());
    }
    XQReachabilitySource::startNetworkMonitor();
    initWebView();
    XQWgtManager::manager().initMainWidget();
}

void XQAppDelegate::createDir()
{
    const auto& sandbox = base::Sandbox::current();
    for (const auto& directory : engineDirectories()) {
        std::string path = base::FileUtils::joinPath(
            directory.inDocuments ? sandbox.documentsPath() : sandbox.libraryPath(), directory.path);
        base::FileUtils::createDirectory(path);
        // Only the Library copy of this folder gets the backup mark. The flag has to be tested
        // along with the path, since the Documents entry has the same relative path and would
        // match too.
        if (!directory.inDocuments && std::string_view(directory.path) == "Tessaryn/SaveFile")
            addSkipBackupAttributeToItemAtPath(path);
    }
}

bool XQAppDelegate::addSkipBackupAttributeToItemAtPath(const std::string& path)
{
    static constexpr char marked[] = "1";
    // The size leaves out the terminating zero, so the stored value is the single byte "1". With
    // flags 0 the call creates the attribute or replaces it, so marking the same folder at every
    // start succeeds.
    if (setxattr(path.c_str(), excludedFromBackupAttribute, marked, sizeof marked - 1, 0) == 0)
        return true;
    // For "a/b/SaveFile" this gives "SaveFile". Without a slash find_last_of returns npos, and
    // adding 1 wraps to 0, so the whole path is logged.
    std::string lastComponent = path.substr(path.find_last_of('/') + 1);
    base::Log::line("Error excluding " + lastComponent + " from backup " + std::strerror(errno));
    return false;
}

void XQAppDelegate::removeTmpPath()
{
    std::string tmp = base::Sandbox::current().tmpPath();
    // The folder is removed with its contents and made again, because later code expects the
    // temporary path to exist.
    base::FileUtils::removeRecursively(tmp);
    base::FileUtils::createDirectory(tmp);
}

void XQAppDelegate::setAndBackupLocalStorage()
{
    const auto& sandbox = base::Sandbox::current();
    std::string websiteData = base::FileUtils::joinPath(sandbox.libraryPath(), "WebKit/WebsiteData");
    // This folder lies inside the website data folder that is handed to the web context below, so
    // the files moved here end up within the engine's own data place.
    std::string dir = base::FileUtils::joinPath(websiteData, "LocalStorage");
    base::FileUtils::createDirectory(dir);
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(dir, "WebDatabaseDirectory");
    defaults.setString(dir, "WebKitLocalStorageDatabasePathPreferenceKey");
    defaults.synchronize();
    // The web engine keeps its website data (local storage included) there, once, before its
    // context exists; a context made earlier keeps its own place.
    web::WebContext::configure({ websiteData, base::FileUtils::joinPath(sandbox.cachesPath(), "WebKit") });

    // The order decides which file is kept. If both sources hold "x.localstorage", the one from
    // SaveFile is moved first, and the second call then finds the name taken and leaves the caches
    // copy behind.
    moveLocalStorageFiles(base::FileUtils::joinPath(sandbox.documentsPath(), "Tessaryn/SaveFile"), dir);
    moveLocalStorageFiles(XQPathResolver::appLibraryCachesPath(), dir);
}

void XQAppDelegate::initWebView()
{
    // This web engine registers the engine's schemes through its context and has no legacy web
    // view and no inner content classes: the class fields stay empty. Its own user agent and
    // language come straight from the engine, without a page.
    auto languages = base::Locale::preferredLanguages();
    // With no preferred language reported, m_language keeps the value it had.
    if (!languages.empty())
        m_language = languages.front();
    if (!web::WebView::isAvailable())
        return;
    m_defaultUserAgent = web::WebContext::shared().webKitUserAgent();
    // An empty answer is turned into no value, so that a reader of the optional sees "unknown"
    // rather than a user agent with no text.
    if (m_defaultUserAgent->empty())
        m_defaultUserAgent.reset();
    // Embedded, the web engine is woken up now so that the host's first widget loads sooner.
    if (isEmbedded()) {
        auto probe = XQWKWebView::initWithFrame(ui::Rect());
        probe->loadRequest(web::URLRequest("about:blank"));
    }
}

void XQAppDelegate::observeWidgetChanges()
{
    // The closures hold the delegate weakly, so the notification centre does not keep it alive.
    // shared_from_this needs a delegate already owned by a shared_ptr; called from the constructor
    // it would throw.
    std::weak_ptr<XQAppDelegate> weakSelf = shared_from_this();
    auto& center = base::NotificationCenter::defaultCenter();
    for (const char* name : { widgetDidOpenNotification, widgetDidCloseNotification }) {
        center.addObserver(this, name, [weakSelf](const base::Notification&) {
            if (auto self = weakSelf.lock())
                self->didCurrentWidgetChanged();
        });
    }
}

// What the rest of the engine asks of the delegate, installed once per process; each answer
// looks the delegate up when it is asked.
void XQAppDelegate::connectEngineServices()
{
    // This opener sits before the once-only guard, so it is set again on each call, while the
    // hooks further down are installed a single time for the process.
    XQLaunchWindowManager::sharedManager().setAdPageOpener([](const std::string& url) {
        if (auto delegate = appDelegate())
            delegate->showAdView(url);
    });
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    XQJSErrorView::keyWindow().install([]() -> std::shared_ptr<ui::Window> {
        if (auto delegate = appDelegate())
            return delegate->keyWindow();
        return ui::Application::shared().keyWindow();
    });
    XQWgtManager::topWidgetControllerWidget().install([]() -> std::shared_ptr<XQWidget> {
        auto delegate = appDelegate();
        // The controllers form a stack whose last element is the top one. With no delegate or an
        // empty stack the answer is null, and back() is never called on an empty vector.
        if (!delegate || delegate->m_widgetControllers.empty())
            return nullptr;
        return delegate->m_widgetControllers.back()->widget();
    });
    XQWebView::isShowLaunchWindow().install([] {
        auto delegate = appDelegate();
        return delegate && delegate->isShowLaunchWindow();
    });
    XQWebView::applicationUserAgent().install([] {
        auto delegate = appDelegate();
        // The hook returns a plain string, so both a missing delegate and an unset user agent come
        // out as an empty one.
        return delegate ? delegate->userAgent().value_or("") : std::string();
    });
    XQWebView::setApplicationUserAgent().install([](const std::string& userAgent) {
        if (auto delegate = appDelegate())
            delegate->setUserAgent(base::Value(userAgent), true);
    });
    XQWebView::rebootApp().install([] {
        if (auto delegate = appDelegate())
            delegate->rebootApp();
    });
    XQWebView::setNeedRebootApp().install([] {
        if (auto delegate = appDelegate())
            delegate->setNeedRebootApp();
    });
    // A hook that is already set is kept; this default only fills the gap. It starts loading the
    // container before handing it over, and passes a null container on unchanged.
    if (!XQPrivacyPolicyManager::widgetContainerWithAttribute().isSet()) {
        XQPrivacyPolicyManager::widgetContainerWithAttribute().install(
            [](const base::Value& attributes) -> std::shared_ptr<ui::ViewController> {
                auto container = KIVWidgetContainer::widgetContainerWithAttribute(attributes);
                if (container)
                    container->startLoad();
                return container;
            });
    }
}

// Launch ----------------------------------------------------------------------------------------------

bool XQAppDelegate::didFinishLaunchingWithOptions(const base::Value& launchOptions)
{
    // In a standalone application the launch view is set up before the gate is asked. Embedded,
    // the screen belongs to the host, so neither the status bar nor a launch view is touched.
    if (!isEmbedded()) {
        fixLandscapeStatusBar();
        initLaunchView();
    }
    std::weak_ptr<XQAppDelegate> weakSelf = shared_from_this();
    // Copied because the gate may run the work after this method has returned, when the caller's
    // options could be gone.
    base::Value options = launchOptions;
    // The first closure carries the launch itself, the second the statistics and authorisation
    // services. Both hold the delegate weakly and do nothing once it is gone.
    XQPrivacyPolicyManager::sharedManager().gateLaunchWork(
        [weakSelf, options] {
            if (auto self = weakSelf.lock())
                self->xqApplication(options);
        },
        [weakSelf] {
            if (auto self = weakSelf.lock())
                self->startCloudService();
        });
    return true;
}

void XQAppDelegate::startCloudService()
{
    if (XQAppDelegateServices::enableReport()())
        XQAppDelegateServices::startStatistic()();
    // Statistics run in both modes, but the authorisation check belongs to the standalone
    // application only.
    if (isEmbedded())
        return;
    if (XQAppDelegateServices::enableMSMAuth()())
        XQAppDelegateServices::checkAuthStatus()();
}

void XQAppDelegate::fixLandscapeStatusBar()
{
    const base::Value& hidden = base::Bundle::main().infoValue("UIStatusBarHidden");
    // Only an explicit true ends the method here; a missing key or a value of another type counts
    // as a visible bar.
    if (hidden.is_boolean() && hidden.get<bool>())
        return;
    auto& application = ui::Application::shared();
    // The pair leaves the bar visible at the end; without the second call it would stay hidden.
    application.setStatusBarHidden(true);
    application.setStatusBarHidden(false);
}

void XQAppDelegate::initLaunchView()
{
    XQLaunchWindowManager::sharedManager().initLaunchView();
}

void XQAppDelegate::initMainView()
{
    // On a repeated call the old window gives up its root controller and is hidden before the new
    // one takes its place, so two main windows are not on screen together.
    if (m_window) {
        m_window->setRootViewController(nullptr);
        m_window->setHidden(true);
    }
    auto window = ui::Window::create(ui::Screen::main().bounds());
    window->setAutoresizesSubviews(true);
    m_window = window;

    // This branch returns before the removal of the launch view is scheduled and before a main
    // container is built; the message screen schedules its own removal.
    if (XQAppUtils::isCustomQuilLet() && XQWgtManager::manager().customLoaderWidgetNotFound()) {
        showCustomLoaderMessage(window);
        return;
    }
    XQLaunchWindowManager::sharedManager().scheduleRemoveLaunchViewIfAutoLaunch(launchViewRemovalDelay);
    buildMainContainer(window);
}

void XQAppDelegate::buildMainContainer(const std::shared_ptr<ui::Window>& window)
{
    auto widget = XQWidget::mainWidget();
    // The pointer refers into the widget's preferences, so widget has to stay in scope until the
    // background is set. Without a widget or the key it is null, and an empty value is passed
    // instead.
    const base::Value* background = widget ? objectForKey(widget->preference(), "appBackground") : nullptr;
    auto container = KIVWidgetContainer::widgetContainerWithWidget(widget);
    if (container && XQOrientation::initialSupportAutorotate())
        container->orientationController()->setCanAutorotate(true);
    // The window is set up and shown even when no container could be made; only the loading below
    // is skipped in that case.
    window->setRootViewController(container);
    XQViewLayout::setBackground(*window, background ? *background : base::Value());
    window->makeKeyAndVisible();
    if (!container)
        return;
    // With the enterprise check on, its answer starts the first page (showAuthView) unless it
    // has already come.
    if (!XQAppDelegateServices::enableMSMAuth()() || XQAppDelegateServices::checkAuthStatusFinished()())
        container->startLoad();
}

void XQAppDelegate::showCustomLoaderMessage(const std::shared_ptr<ui::Window>& window)
{
    // The label keeps 10 points free on both sides: on a screen 320 wide it starts at 10 and is
    // 300 wide. Zero lines means no limit, so a long description wraps.
    double width = ui::Screen::main().bounds().width();
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 100, width - 20, 100));
    label->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin);
    label->setBackgroundColor(ui::Color::white());
    label->setNumberOfLines(0);
    label->setLineBreakMode(ui::LineBreakMode::wordWrap);
    label->setText(XQWgtManager::manager().customLoaderWidgetNotFoundDesc());

    auto container = std::make_shared<KIVWidgetContainer>();
    if (XQOrientation::initialSupportAutorotate())
        container->orientationController()->setCanAutorotate(true);
    container->setNavigationBarHidden(true);
    container->view()->setBackgroundColor(ui::Color::white());
    container->view()->addSubview(label);

    window->setRootViewController(container);
    window->makeKeyAndVisible();
    // The delegate is looked up when the timer fires instead of being captured, so the closure
    // does not depend on this object still being there.
    base::RunLoop::main().performAfter(
        customLoaderRemovalDelay,
        [] {
            if (auto delegate = appDelegate())
                delegate->removeLaunchView();
        },
        this, base::RunLoopMode::Common, "removeLaunchView");
}

void XQAppDelegate::showFpsInfo()
{
    auto widget = XQWidget::mainWidget();
    // The label is opt-in: a preference without the key counts as false. The main window must
    // exist already, because the label is added to it.
    if (!m_window || !widget || !boolValueForKey(widget->preference(), "showFpsInfo", false))
        return;
    auto label = XQAppDelegateServices::makeFPSLabel()();
    if (!label)
        return;
    // On a window 320 wide the label starts at 270 and ends at the right edge. The flexible left
    // margin keeps it at that edge when the width changes.
    label->setFrame(ui::Rect(m_window->bounds().width() - 50, 108, 50, 30));
    label->setAutoresizingMask(ui::FlexibleLeftMargin);
    m_window->addSubview(label);
    m_fpsLabel = label;
}

void XQAppDelegate::didCurrentWidgetChanged()
{
    if (!m_fpsLabel)
        return;
    // Views added when a widget opens can cover the label, so it is raised again on each open or
    // close notification. A label without a parent is left as it is.
    if (auto parent = m_fpsLabel->superview())
        parent->bringSubviewToFront(m_fpsLabel.get());
}

void XQAppDelegate::startIDEService()
{
    // One of the three conditions is enough to go on: either kind of loader application, or a
    // configuration that enables Wi-Fi sync.
    if (!XQAppUtils::isQuilLet() && !XQAppUtils::isCustomQuilLet()
        && !XQEngine::engine()->configuration()->enableWifiSync())
        return;
    // The hook is read inside the closure, so a service installed during the delay is the one that
    // gets started.
    base::RunLoop::main().performAfter(
        ideServiceDelay, [] { XQAppDelegateServices::startIDESync()(); }, this, base::RunLoopMode::Default,
        "startIDEService");
}

// Windows ---------------------------------------------------------------------------------------------

std::shared_ptr<ui::Window> XQAppDelegate::keyWindow() const
{
    // The engine's own window goes first even if another window of the application is key at the
    // moment.
    if (m_window)
        return m_window;
    return ui::Application::shared().keyWindow();
}

std::shared_ptr<ui::Window> XQAppDelegate::topWindow() const
{
    // While a launch window exists it counts as the top one, ahead of the main window.
    if (auto launch = launchWindow())
        return launch;
    return keyWindow();
}
