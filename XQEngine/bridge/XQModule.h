#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class ScrollView;
class ScrollViewDelegate;
class View;
}
class QNTComponent;
class XQPageWidgetController;
class XQPageWindow;
class XQWebViewSupportLayer;
class XQWidget;

// The base class of every native module that page scripts reach by name. A page container makes
// one instance of a module class on its page's first call of that class and keeps it until the
// page goes; the instance then receives dispose().
//
// Methods offered to pages are entries of the class's method table (XQ_REGISTER_CLASS):
//     "jsmethod_<name>:"       asynchronous; takes the call's XQModuleMethodContext and answers
//                              through callbackWithRet, once or many times
//     "jsmethod_sync_<name>:"  synchronous; takes the context, returns the page's value
//     "jsproperty_<name>"      a property; takes nothing, returns the value
//     "<name>:"                the older form; takes the parameters ("cbId" added for calls
//                              with a callback) and answers with sendResultEventWithCallbackId
// Asynchronous calls run on the main thread, queued behind the call that made them; synchronous
// and property calls run at once on the calling thread.
//
// A module holds its page, window and component weakly: once they are gone every forwarding
// operation does nothing and the getters answer nothing.
class XQModule : public XQObject, public std::enable_shared_from_this<XQModule> {
public:
    XQModule() = default;
    ~XQModule() override = default;

    // Binds the module to its page container; false means no module. Subclasses call the base
    // first.
    virtual bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView);
    // For a native page's component that hosts the module's view.
    bool initWithXQWebView(const std::shared_ptr<XQWebViewSupportLayer>& webView,
        const std::shared_ptr<QNTComponent>& component);
    // Called once when the page releases its modules (or the hosting component goes): stop
    // timers, tasks and players and forget callbacks here. Empty in the base.
    virtual void dispose() { }
    // Called on every listed module class when the application has finished launching. Empty in
    // the base.
    static void onAppLaunch(const base::Value& launchOptions);

    std::shared_ptr<XQWebViewSupportLayer> xqWebView() const { return m_xqWebView.lock(); }
    // The page's window when the module was made.
    std::shared_ptr<XQPageWindow> viewController() const { return m_viewController.lock(); }
    std::shared_ptr<QNTComponent> component() const { return m_component.lock(); }
    std::shared_ptr<XQPageWidgetController> wgtCtrl() const;
    std::shared_ptr<XQWidget> widget() const;
    // The id of the page's widget; empty without one.
    std::string widgetId() const;

    // Results and callbacks (any thread) ------------------------------------------------------------
    void sendResultEventWithCallbackId(
        int64_t cbId, std::optional<base::Value> dataDict, std::optional<base::Value> errDict, bool doDelete);
    void sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
        int32_t stringType, const std::optional<base::Value>& errDict, bool doDelete);
    void deleteCallback(int64_t cbId);

    // Scripts, paths and widget information -------------------------------------------------------------
    // Evaluated in the page when it is a text of length 1 or more; anything else is ignored.
    void evalJs(const base::Value& script);
    void evalJs(const std::string& script);
    void evalJs(const char* script) { evalJs(std::string(script ? script : "")); }
    void evalJs(const std::string& script, web::EvaluateCompletion completionHandler);
    // Engine URL schemes resolved against the page's address, for the page's widget, a file
    // confined for reading (XQPathConfinement::addressForReading); an address of another scheme
    // comes back as it is.
    std::optional<std::string> getPathWithXQSchemeURL(std::string_view url) const;
    std::optional<std::string> getPathWithXQSchemeURL(std::string_view url, bool& isAssetsLibrary) const;
    // A file the page names (engine URL, "file://" URL, absolute or page-relative path), as the
    // real path the page's widget may read or write (XQPathConfinement); nothing when refused or
    // when the text names no file.
    std::optional<std::string> pathForReading(std::string_view text) const;
    std::optional<std::string> pathForWriting(std::string_view text) const;
    std::optional<std::string> securityValueForKey(std::string_view key) const;
    // A copy of the widget's feature list (an array).
    base::Value features() const;
    std::optional<base::Value> getFeatureByName(const base::Value& featureName) const;
    // The widget preference "iOS7StatusBarAppearance" (default true).
    bool statusBarAppearance() const;

    // Views -----------------------------------------------------------------------------------------
    std::shared_ptr<ui::View> getViewByName(const base::Value& name, bool fixed) const;
    std::shared_ptr<ui::View> getViewByName(const base::Value& name) const
    {
        return getViewByName(name, true);
    }
    bool addSubview(const std::shared_ptr<ui::View>& view, const base::Value& fixedOn, bool fixed) const;
    void viewAddConstraintsWithRect(ui::View& view, const base::Value& rect) const;
    void viewUpdateConstraintsWithRect(ui::View& view, const base::Value& rect) const;
    std::shared_ptr<ui::ScrollView> scrollView() const;
    void setWebViewScrollDelegate(const std::shared_ptr<ui::ScrollViewDelegate>& delegate) const;

    // Orientation -----------------------------------------------------------------------------------
    // Free rotation of the page's widget (its widget controller's orientation rules).
    void setShouldAutorotate(bool flag) const;
    // Passed to the page's window: {"orientation": "portrait_up" | ... | "auto"}.
    void setScreenOrientation(const base::Value& param) const;
    // Added once, held weakly, to the window's rotation delegates.
    void setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& delegate) const;

    // Errors and injected scripts --------------------------------------------------------------------
    // Shows the message in the script error overlay under the title "Error" when debugging is on:
    // the main widget's preference "debug", by default on only in developer-preview builds. The
    // overlay is shown later on the main thread; any thread may call.
    static void showErrorMessage(const std::string& message);
    // Where showErrorMessage shows its overlay (the error view installs itself); nothing until then.
    static base::HookPoint<void(const std::string& message, const std::string& title)>&
    errorMessagePresenter();
    // The script joins those injected into every later web page, and with `ovz` (the default)
    // also those of every later native page.
    static void addInjectedScript(std::string_view script);
    static void addInjectedScript(std::string_view script, bool ovz);

    // Refresh-header hooks (older form), empty in the base: a page with a custom refresh header
    // sends the "kiv" calls of these names to the module that provides it.
    virtual void setRefreshHeaderInfo(const base::Value& param);
    virtual void setCustomRefreshHeaderInfo(const base::Value& param);
    virtual void refreshHeaderLoading(const base::Value& param);
    virtual void refreshHeaderLoadDone(const base::Value& param);

private:
    std::weak_ptr<XQWebViewSupportLayer> m_xqWebView;
    std::weak_ptr<XQPageWindow> m_viewController;
    std::weak_ptr<QNTComponent> m_component;
};
