/*
 * Decides which copy of the main widget the application runs and finds other widgets by id.
 * initMainWidget reads the bundle's copy first and hands it to the IDE or the normal choice; both
 * set the main widget, and the normal one goes back to the bundle through loadFromBundle when the
 * updated copy cannot be used. The user defaults carry the version and the documents path from one
 * start to the next. Look-ups by id go through readAndCache. One mutex guards the main widget, the
 * cache and the flags, and it is released before a widget is read, because reading may ask for
 * mainWidget().
 */
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQMProtocol.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/UserDefaults.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::string_view appVersionKey = "XQAppVersion";
constexpr std::string_view documentPathKey = "appDocumentPath";
constexpr std::string_view smartUpdateKey = "smartUpdate";

std::string configPathIn(std::string_view folder)
{
    return base::FileUtils::joinPath(folder, "config.xml");
}

// The verifier's class name is put together when asked, so that it stands nowhere whole.
std::string verifierClassName()
{
    return std::string("XQWgt") + std::string("Verifier");
}

// Replaces the first "%@" only; a format without one comes back unchanged.
std::string replacingPlaceholder(std::string_view format, std::string_view value)
{
    std::string text(format);
    if (size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

} // namespace

XQWgtManager& XQWgtManager::manager()
{
    static XQWgtManager* shared = new XQWgtManager(); // lives for the process
    return *shared;
}

XQWgtManager::XQWgtManager()
{
    // The verifier is created by class name at run time. When no instance of the protocol results,
    // m_verify stays null, so each use of it tests for null first. The manager is never destroyed,
    // so it stays valid as the delegate.
    if (auto verifier
        = std::dynamic_pointer_cast<XQMProtocol>(XQRuntime::createInstance(verifierClassName()))) {
        verifier->setDelegate(this);
        m_verify = std::move(verifier);
    }
}

std::string XQWgtManager::bundleWidgetPath()
{
    if (const auto& path = XQEngine::engine()->configuration()->defaultWidgetPath(); path && !path->empty())
        return *path;
    return XQPathResolver::filePathInBundle("widget");
}

std::string XQWgtManager::updatedWidgetPath()
{
    return XQPathResolver::filePathInDocument("Tessaryn/MainWidget/widget");
}

// Choosing the main widget ---------------------------------------------------------------------

void XQWgtManager::initMainWidget()
{
    {
        // The lock must end with this block: the choice below takes the same mutex again in
        // setMainWidget and in the flag updates, and would otherwise block itself.
        std::lock_guard lock(m_mutex);
        if (m_mainWidget)
            return;
        m_customLoaderWidgetNotFound = false;
        m_loadMainWgtFromBundle = false;
        m_isIDETestPackage = false;
    }
    auto bundleWidget = XQWidget::initWithConfigPath(configPathIn(bundleWidgetPath()), true);
    bool ideMode = XQPrivacy::isCustomQuilLet() || XQEngine::engine()->configuration()->enableWifiSync();
    if (ideMode)
        chooseInIDEMode(bundleWidget);
    else
        chooseInNormalMode(bundleWidget);
}

void XQWgtManager::chooseInIDEMode(const std::shared_ptr<XQWidget>& bundleWidget)
{
    // Stays empty without a bundle widget, which makes updateWidgetId below leave the taken
    // widget's own id alone.
    std::optional<std::string> bundleId;
    if (bundleWidget)
        bundleId = bundleWidget->widgetId();
    std::shared_ptr<XQWidget> taken;
    if (bundleWidget && bundleWidget->isIDETestPackage()) {
        taken = bundleWidget;
        std::lock_guard lock(m_mutex);
        m_loadMainWgtFromBundle = true;
        m_isIDETestPackage = true;
    } else {
        // An empty id is not valid, so without a bundle id this finds nothing and the not-found
        // flag is set.
        taken = getCustomLoaderWidget(bundleId.value_or(std::string()));
        if (!taken) {
            taken = bundleWidget;
            std::lock_guard lock(m_mutex);
            m_customLoaderWidgetNotFound = true;
        }
    }
    // The synchronised copy runs under the bundle's id, whatever its own config.xml says.
    if (taken)
        taken->updateWidgetId(bundleId);
    setMainWidget(std::move(taken));
}

void XQWgtManager::chooseInNormalMode(const std::shared_ptr<XQWidget>& bundleWidget)
{
    auto& defaults = base::UserDefaults::standard();

    // Any change of the application's version, either way, starts again from the bundle.
    base::Value storedVersion = defaults.objectForKey(appVersionKey);
    auto currentVersion = XQAppUtilsDevice::getAppVersion();
    // The stored version was read before this write; in the other order the comparison below would
    // find no change. A first start has no stored text and therefore uses the bundle.
    defaults.setObject(currentVersion ? base::Value(*currentVersion) : base::Value(), appVersionKey);
    defaults.synchronize();
    bool fromBundle = !storedVersion.is_string() || !currentVersion
        || storedVersion.get<std::string>() != *currentVersion;

    // A moved sandbox makes the updated copy unusable.
    std::string documents = XQPathResolver::appDocumentPath();
    base::Value storedDocuments = defaults.objectForKey(documentPathKey);
    // The new path is recorded at once, so one move costs one return to the bundle and the next
    // start compares equal again.
    if (!storedDocuments.is_string() || storedDocuments.get<std::string>() != documents) {
        fromBundle = true;
        defaults.setString(documents, documentPathKey);
        defaults.synchronize();
    }

    std::string updatedConfig = configPathIn(updatedWidgetPath());
    if ((m_verify && m_verify->prepareVerifyFailed()) || !base::FileUtils::isFile(updatedConfig))
        fromBundle = true;

    if (!fromBundle) {
        // Verification begins before the updated copy is parsed; if parsing fails, loadFromBundle
        // stops it again.
        if (m_verify)
            m_verify->verify();
        if (auto updated = XQWidget::initWithConfigPath(updatedConfig, true)) {
            if (bundleWidget)
                updated->updateWidgetId(bundleWidget->widgetId());
            setMainWidget(std::move(updated));
        } else {
            // An updated copy that cannot be read would keep the application from starting
            // until it is reinstalled: the bundle's copy takes its place.
            fromBundle = true;
        }
    }
    // Tested again rather than joined with an else, because the block above can still set the flag
    // when the updated copy turns out unreadable.
    if (fromBundle)
        loadFromBundle(bundleWidget);
    // Reached with no main widget when the bundle's copy could not be read either.
    if (!mainWidget())
        showConfigError();
}

void XQWgtManager::loadFromBundle(const std::shared_ptr<XQWidget>& bundleWidget)
{
    // With the folder gone, the next start finds no updated config.xml and takes the bundle again,
    // until a new copy has been put there.
    base::FileUtils::removeRecursively(updatedWidgetPath()); // errors are ignored
    if (m_verify)
        m_verify->stopVerify();
    {
        std::lock_guard lock(m_mutex);
        m_loadMainWgtFromBundle = true;
    }
    // May be null; the main widget is then empty and chooseInNormalMode shows the alert.
    setMainWidget(bundleWidget);
    if (bundleWidget) {
        auto& defaults = base::UserDefaults::standard();
        // Taken from the bundle's own preferences, false when it does not set it; an unreadable
        // bundle copy leaves the stored value as it was.
        defaults.setBool(boolValueForKey(bundleWidget->preference(), "smartUpdate", false), smartUpdateKey);
        defaults.synchronize();
    }
}

void XQWgtManager::showConfigError()
{
    bool embedded = XQEngine::engine()->isNativeSDK();
    std::string message = engineLocalizedString("config.xml解析出错");
    std::string button = engineLocalizedString(embedded ? "好" : "退出");
    // Inside a host application the button does nothing, since exiting would end the host;
    // otherwise it ends the process with status 0.
    showConfigErrorAlert()(message, button, [embedded] {
        if (!embedded)
            std::exit(0);
    });
}

void XQWgtManager::refreshMainWidget()
{
    {
        // Cache and main widget go together under one lock. initMainWidget would return at once if
        // the old main widget were still set, and it locks the mutex itself.
        std::lock_guard lock(m_mutex);
        m_xqWgtDict.clear();
        m_mainWidget = nullptr;
    }
    initMainWidget();
}

bool XQWgtManager::takeEffect()
{
    return m_verify && m_verify->verifyFinished();
}

void XQWgtManager::setMainWidget(std::shared_ptr<XQWidget> widget)
{
    std::lock_guard lock(m_mutex);
    m_mainWidget = std::move(widget);
}

std::shared_ptr<XQWidget> XQWgtManager::mainWidget() const
{
    std::lock_guard lock(m_mutex);
    return m_mainWidget;
}

std::shared_ptr<XQWidget> XQWgtManager::currentWidget() const
{
    // Asked without holding the mutex, so a provider may call back into the manager.
    if (auto top = topWidgetControllerWidget()())
        return top;
    return mainWidget();
}

bool XQWgtManager::loadMainWgtFromBundle() const
{
    std::lock_guard lock(m_mutex);
    return m_loadMainWgtFromBundle;
}

bool XQWgtManager::isIDETestPackage() const
{
    std::lock_guard lock(m_mutex);
    return m_isIDETestPackage;
}

bool XQWgtManager::customLoaderWidgetNotFound() const
{
    std::lock_guard lock(m_mutex);
    return m_customLoaderWidgetNotFound;
}

// Finding widgets ------------------------------------------------------------------------------

std::shared_ptr<XQWidget> XQWgtManager::readAndCache(const std::string& configPath)
{
    if (!base::FileUtils::isFile(configPath))
        return nullptr;
    auto widget = XQWidget::initWithConfigPath(configPath, false);
    if (!widget)
        return nullptr;
    // The key is the id from the file itself, not the one asked for: if the folder "shop" declares
    // the id "store", a later look-up of "shop" misses the cache and reads the file again. A
    // widget without id is returned but not cached, and a second reading replaces the entry.
    if (std::string widgetId = widget->widgetId(); !widgetId.empty()) {
        std::lock_guard lock(m_mutex);
        m_xqWgtDict[widgetId] = widget;
    }
    return widget;
}

std::shared_ptr<XQWidget> XQWgtManager::widgetWithId(std::string_view widgetId)
{
    // The id becomes a folder name in the paths below, so anything like "../x" is refused before a
    // path is made.
    if (!XQWidget::isValidWidgetId(widgetId))
        return nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_xqWgtDict.find(widgetId); found != m_xqWgtDict.end())
            return found->second;
    }
    // Each place is read from disk only when the one before has nothing, so a sub-widget hides a
    // synchronised or store widget of the same id.
    if (auto widget = getSubWidget(widgetId))
        return widget;
    if (auto widget = getFsWidget(widgetId))
        return widget;
    return getAppStoreWidget(widgetId);
}

std::shared_ptr<XQWidget> XQWgtManager::widgetWithPath(const std::string& folderPath) const
{
    std::string configPath = configPathIn(folderPath);
    if (!base::FileUtils::exists(configPath))
        return nullptr;
    return XQWidget::initWithConfigPath(configPath, false);
}

std::shared_ptr<XQWidget> XQWgtManager::getSubWidget(std::string_view widgetId)
{
    // The local pointer keeps the main widget alive even if another thread replaces it during the
    // look-up.
    auto main = mainWidget();
    if (!main || !XQWidget::isValidWidgetId(widgetId))
        return nullptr;
    return readAndCache(main->filePathInWidget(replacingPlaceholder("wgt/%@/config.xml", widgetId)));
}

std::shared_ptr<XQWidget> XQWgtManager::getFsWidget(std::string_view widgetId)
{
    if (!XQWidget::isValidWidgetId(widgetId))
        return nullptr;
    return readAndCache(XQPathResolver::joinPathComponent(
        XQPathResolver::filePathInXQFS("wgt"), replacingPlaceholder("%@/config.xml", widgetId)));
}

std::shared_ptr<XQWidget> XQWgtManager::getAppStoreWidget(std::string_view widgetId)
{
    if (!XQWidget::isValidWidgetId(widgetId))
        return nullptr;
    return readAndCache(XQPathResolver::joinPathComponent(
        XQPathResolver::filePathInXQFS("appStore"), replacingPlaceholder("%@/config.xml", widgetId)));
}

std::shared_ptr<XQWidget> XQWgtManager::getCustomLoaderWidget(std::string_view widgetId)
{
    // Reads the file anew, past the cache, and as an ordinary widget: its config.xml is taken as
    // plain text and its security flag comes from the file. It becomes the main widget only after
    // that.
    auto widget = getFsWidget(widgetId);
    if (widget)
        widget->setIsMainWidget(true);
    return widget;
}

std::optional<base::Value> XQWgtManager::getFsWidgets() const
{
    std::string folder = XQPathResolver::filePathInXQFS("wgt");
    auto entries = base::FileUtils::listDirectory(folder);
    if (!entries || entries->empty())
        return std::nullopt;
    base::Value list = base::Value::array();
    for (const auto& entry : *entries) {
        // Entries without a readable config.xml are skipped, so a folder with none gives an empty
        // list rather than nothing.
        auto widget = widgetWithPath(base::FileUtils::joinPath(folder, entry));
        if (!widget)
            continue;
        base::Value item = base::Value::object();
        if (widget->name())
            item["name"] = *widget->name();
        if (std::string widgetId = widget->widgetId(); !widgetId.empty())
            item["widgetId"] = widgetId;
        // The path is put together without checking that an icon exists there.
        item["iconPath"] = widget->filePathInWidget("icon");
        list.push_back(std::move(item));
    }
    return list;
}

std::string XQWgtManager::customLoaderWidgetNotFoundDesc() const
{
    auto main = mainWidget();
    // Without a main widget the message is built with an empty id.
    std::string widgetId = main ? main->widgetId() : std::string();
    if (XQAppUtilsDevice::isChinese())
        return replacingPlaceholder(
            "调试路径下未找到ID为%@的项目，请通过WiFi或者USB进行真机同步后再试。", widgetId);
    return replacingPlaceholder(
        "No project with ID %@ was found in the debugging path. Please try again after "
        "device synchronization via WiFi or USB.",
        widgetId);
}

// Hooks ----------------------------------------------------------------------------------------

base::HookPoint<XQWgtManager::TopWidgetProvider>& XQWgtManager::topWidgetControllerWidget()
{
    // Made on first call, so a provider can be installed during static initialisation of another
    // source file, whatever the order.
    static base::HookPoint<TopWidgetProvider> hook("XQWgtManager.topWidgetControllerWidget");
    return hook;
}

base::HookPoint<XQWgtManager::ConfigErrorAlert>& XQWgtManager::showConfigErrorAlert()
{
    // The default does not run the button's action, so the process goes on after the message is
    // written.
    static base::HookPoint<ConfigErrorAlert> hook(
        "XQWgtManager.showConfigErrorAlert", [](const std::string& message, const std::string&, const auto&) {
            std::fprintf(stderr, "%s\n", message.c_str());
        });
    return hook;
}
