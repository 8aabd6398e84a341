#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class XQMProtocol;
class XQWidget;

// The process-wide owner of the widgets. It chooses the main widget at start-up between the
// bundle's copy, an updated copy in Documents/Tessaryn/MainWidget/widget and, in IDE mode, the
// copy synchronised from the IDE into Documents/xqfs/wgt/<id>; it finds other widgets by id
// (sub-widgets of the main widget, synchronised and store widgets) and caches them by id.
//
// The choice runs on the main thread; the look-ups may also come from URL-loading threads, so
// the manager's state is guarded.
class XQWgtManager {
public:
    static XQWgtManager& manager();

    XQWgtManager(const XQWgtManager&) = delete;
    XQWgtManager& operator=(const XQWgtManager&) = delete;

    // Chooses the main widget; nothing when one is set. Without any readable choice the
    // configuration-error alert is shown (not in IDE mode).
    void initMainWidget();
    // Empties the cache, drops the main widget and chooses again.
    void refreshMainWidget();
    // Whether the verifier has finished with the updated copy (false without a verifier).
    bool takeEffect();
    bool needCopyFromBundle() const { return loadMainWgtFromBundle(); }

    std::shared_ptr<XQWidget> mainWidget() const;
    // The widget of the topmost open widget controller, else the main widget.
    std::shared_ptr<XQWidget> currentWidget() const;

    // The cached widget, else the main widget's sub-widget, else the synchronised widget, else
    // the store widget of that id; null for an id that is not a safe path component.
    std::shared_ptr<XQWidget> widgetWithId(std::string_view widgetId);
    // A new widget (not main, not cached) from the folder's config.xml; null when there is none.
    std::shared_ptr<XQWidget> widgetWithPath(const std::string& folderPath) const;
    // "wgt/<id>/config.xml" in the main widget's folder.
    std::shared_ptr<XQWidget> getSubWidget(std::string_view widgetId);
    // Documents/xqfs/wgt/<id>/config.xml.
    std::shared_ptr<XQWidget> getFsWidget(std::string_view widgetId);
    // Documents/xqfs/appStore/<id>/config.xml.
    std::shared_ptr<XQWidget> getAppStoreWidget(std::string_view widgetId);
    // getFsWidget, marked as main widget.
    std::shared_ptr<XQWidget> getCustomLoaderWidget(std::string_view widgetId);

    // One {"name", "widgetId", "iconPath"} per readable widget of Documents/xqfs/wgt, in
    // directory order; nothing when the folder is missing or empty.
    std::optional<base::Value> getFsWidgets() const;

    // The message for a missing IDE copy, in Chinese for a Chinese user, else in English.
    std::string customLoaderWidgetNotFoundDesc() const;

    // What the last choice did.
    bool loadMainWgtFromBundle() const;
    bool isIDETestPackage() const;
    bool customLoaderWidgetNotFound() const;
    const std::shared_ptr<XQMProtocol>& verify() const { return m_verify; }

    // The bundle copy's folder (the host's defaultWidgetPath, else <bundle>/widget) and the
    // updated copy's folder.
    static std::string bundleWidgetPath();
    static std::string updatedWidgetPath();

    // The widget of the application delegate's topmost widget controller, installed by the
    // delegate; without one currentWidget is the main widget.
    using TopWidgetProvider = std::shared_ptr<XQWidget>();
    static base::HookPoint<TopWidgetProvider>& topWidgetControllerWidget();
    // Shows the alert for a main widget that cannot be read: message and button title, and what
    // pressing the button does. The interface elements install the engine's alert (an alert
    // without a title, one button); the default, for a build without them, writes the message to
    // standard error.
    using ConfigErrorAlert = void(
        const std::string& message, const std::string& button, const std::function<void()>& buttonAction);
    static base::HookPoint<ConfigErrorAlert>& showConfigErrorAlert();

private:
    XQWgtManager();

    void chooseInIDEMode(const std::shared_ptr<XQWidget>& bundleWidget);
    void chooseInNormalMode(const std::shared_ptr<XQWidget>& bundleWidget);
    void loadFromBundle(const std::shared_ptr<XQWidget>& bundleWidget);
    void showConfigError();
    void setMainWidget(std::shared_ptr<XQWidget> widget);
    std::shared_ptr<XQWidget> readAndCache(const std::string& configPath);

    mutable std::mutex m_mutex;
    std::shared_ptr<XQWidget> m_mainWidget;
    std::map<std::string, std::shared_ptr<XQWidget>, std::less<>> m_xqWgtDict;
    bool m_loadMainWgtFromBundle = false;
    bool m_isIDETestPackage = false;
    bool m_customLoaderWidgetNotFound = false;
    std::shared_ptr<XQMProtocol> m_verify;
};
