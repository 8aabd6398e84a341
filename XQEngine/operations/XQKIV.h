#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/runtime/XQValue.h"
#include "platform/base/HookPoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ViewController;
class Window;
}
class XQKIVStorageOperation;
class XQKIVWindowOperation;
class XQModuleMethodContext;
class XQSlidLayoutController;
class XQWebViewController;
class XQWidgetController;

// The module behind the page object `kiv`, registered as the module "kiv". A page container makes
// one per page document on the document's first "kiv" call and disposes it with the document.
//
// Methods come in three kinds (the class's method table, XQKIV.cpp): asynchronous
// "jsmethod_<name>:" answering through the call context, synchronous "jsmethod_sync_<name>:"
// returning the value, and "jsproperty_<name>" properties. The data methods whose mode the page
// chooses read "sync" themselves: with "sync": true they return their result and do not call
// back; otherwise the bridge runs them asynchronously and they answer through the callback.
//
// Methods of other concerns are handed, context unchanged, to operation objects made on first use:
// the window operation (openWidget, closeWidget) and the storage operation are this engine's own
// classes; the interface, media, device, network and base operations, the mini-program facade
// and the notification centre are found by class name in the class registry. An entry whose
// operation class (or method) is not there yet answers {"msg": "kiv.<name> is not available"},
// final (a synchronous entry returns nothing and logs the same text).
class XQKIV : public XQModule {
public:
    XQKIV();
    ~XQKIV() override;

    // Sends dispose to the facade, the device, media, network and interface operations, in that
    // order, when they were made; makes none.
    void dispose() override;

    // Operation objects, made on first use and kept ---------------------------------------------
    const std::shared_ptr<XQKIVWindowOperation>& windowOperation();
    const std::shared_ptr<XQKIVStorageOperation>& storageOperation();
    // Registry classes "XQKIVUIComponentOperation", "XQKIVMediaOperation", "XQKIVDeviceOperation",
    // "XQKIVNetworkOperation", "XQKIVBaseOperation"; none while the class is not registered.
    std::shared_ptr<XQObject> uiComponentOperation();
    std::shared_ptr<XQObject> mediaOperation();
    std::shared_ptr<XQObject> deviceOperation();
    std::shared_ptr<XQObject> networkOperation();
    std::shared_ptr<XQObject> baseOperation();
    // The mini-program facade, registry class "XQKIVWX", told this object with "initWithKIV:".
    std::shared_ptr<XQObject> wxKiv();
    // Whether the operation was made (tests of dispose).
    bool hasOperation(std::string_view propertyName) const;

    // Forwarding (XQKIVForwarding.cpp) -------------------------------------------------------------
    // The target's method "<name>:" with the context; "not available" when there is none.
    void forward(const std::shared_ptr<XQObject>& target, std::string_view name,
        const std::shared_ptr<XQModuleMethodContext>& context);
    XQValue forwardSync(const std::shared_ptr<XQObject>& target, std::string_view name,
        const std::shared_ptr<XQModuleMethodContext>& context);
    // invokeKiv / invokeKivSync {"kivMethodName"}: the facade's method of that name; a missing name
    // or one the facade lacks answers nothing (and returns nothing).
    void jsmethod_invokeKiv(const std::shared_ptr<XQModuleMethodContext>& context);
    XQValue jsmethod_sync_invokeKivSync(const std::shared_ptr<XQModuleMethodContext>& context);
    static std::string notAvailableMessage(std::string_view name);
    static void answerNotAvailable(
        std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context);

    // Data (XQKIVData.cpp) --------------------------------------------------------------------------
    // Preferences of the engine (the engine preference store, kept across restarts).
    // setPrefs {"key", "value", "sync"}: stores the value (a dictionary or array as its JSON text)
    // when both are present and the value is not null; answers {} when stored. Always true.
    base::Value jsmethod_sync_setPrefs(const std::shared_ptr<XQModuleMethodContext>& context);
    // getPrefs {"key", "sync"}: the stored value, else ""; answers {"value": it}.
    base::Value jsmethod_sync_getPrefs(const std::shared_ptr<XQModuleMethodContext>& context);
    // removePrefs {"key", "sync"}: removes the key; answers {}. Always true.
    base::Value jsmethod_sync_removePrefs(const std::shared_ptr<XQModuleMethodContext>& context);
    // Process-wide memory store: setGlobalData {"key", "value"} (true), getGlobalData {"key"}
    // (the value, else "").
    base::Value jsmethod_sync_setGlobalData(const std::shared_ptr<XQModuleMethodContext>& context);
    XQValue jsmethod_sync_getGlobalData(const std::shared_ptr<XQModuleMethodContext>& context);
    // loadSecureValue {"key", "sync"}: the widget's security item, else ""; answers {"value"}.
    base::Value jsmethod_sync_loadSecureValue(const std::shared_ptr<XQModuleMethodContext>& context);
    // readFile {"path", "sync", "large"}: the UTF-8 text of a file of the page's widget. With
    // "sync" the text or "" on any failure. Otherwise read on a background thread and answered
    // {"status": true, "data": text} (the text itself with "large"), or ret {"status": false}
    // (none with "large") with err code 1 "file does not exist" (also for a folder and for a path
    // outside the widget's areas), 2 "file not readable", 3 "encodeing error".
    base::Value jsmethod_sync_readFile(const std::shared_ptr<XQModuleMethodContext>& context);
    // writeFile {"data", "path", "append", "sync"}: writes the text, making the folders. Without
    // data or path: the missing parameter is reported and answered {"status": false} with
    // {"msg": "param error"}; a file that cannot be written (or lies outside the widget's areas)
    // {"status": false} with {"code": 4, "msg": "file is not writeable"}; else {"status": true}.
    base::Value jsmethod_sync_writeFile(const std::shared_ptr<XQModuleMethodContext>& context);
    // clearCache {"timeThreshold" (days, 0)}: the web and URL caches emptied, the cache folder's
    // files last changed at least that many days ago deleted (folders stay); answers {}.
    void jsmethod_clearCache(const std::shared_ptr<XQModuleMethodContext>& context);
    // getCacheSize {"sync"}: bytes in the cache folder, 0 below 500000; answers {"size"}.
    base::Value jsmethod_sync_getCacheSize(const std::shared_ptr<XQModuleMethodContext>& context);
    // getTotalSpace / getFreeDiskSpace {"sync"}: bytes of the volume of the application's home,
    // -3 when unreadable; answers {"size"}.
    base::Value jsmethod_sync_getTotalSpace(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value jsmethod_sync_getFreeDiskSpace(const std::shared_ptr<XQModuleMethodContext>& context);

    // The cache folder work, on any thread: files not changed after `threshold` (seconds since
    // the epoch) are deleted; the byte total of a folder's files.
    static void clearCache(const std::string& path, double threshold);
    static int64_t folderSizeAtPath(const std::string& path);
    // Below this the cache size is reported as 0.
    static constexpr int64_t reportedCacheMinimum = 500000;

    // Page (XQKIVPage.cpp) --------------------------------------------------------------------------
    // historyBack / historyForward {"query", "frameName"}: {"status": moved (or could move)}.
    void jsmethod_historyBack(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_historyForward(const std::shared_ptr<XQModuleMethodContext>& context);
    // setFocus {"focus", "inputId"}: focus or blur the element of that id (the id is passed to the
    // script as a string literal, so no id can change the script); while the widget's navigation
    // controller plays an animated transition, once its duration and 0.15 s more have passed.
    void jsmethod_setFocus(const std::shared_ptr<XQModuleMethodContext>& context);
    // pageUp {"top", "animate"} / pageDown {"bottom", "animate"}: {"scrolled"}.
    void jsmethod_pageUp(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_pageDown(const std::shared_ptr<XQModuleMethodContext>& context);
    // pageLoadElapsed: {"duration": the page's load time in milliseconds}.
    void jsmethod_pageLoadElapsed(const std::shared_ptr<XQModuleMethodContext>& context);
    // accessNative {"name", "extra"}: a KIVScriptMessage to the host's script-message delegate.
    void jsmethod_accessNative(const std::shared_ptr<XQModuleMethodContext>& context);
    // Page events, handed with the call context to the page's event listener: addEventListener
    // {"name", "extra"} registers the callback (answered at each event, not final),
    // removeEventListener {"name"} drops it, sendEvent {"name", "extra"} sends through the event
    // centre and is never answered.
    void jsmethod_addEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_sendEvent(const std::shared_ptr<XQModuleMethodContext>& context);
    // The new scroll offset of pageUp / pageDown for offset y, visible height h and content height
    // c; none when the page does not move.
    static std::optional<double> pageUpOffset(double y, double h, bool top);
    static std::optional<double> pageDownOffset(double y, double h, double c, bool bottom);
    // The focus script for an element id ("focus" or "blur").
    static std::string focusScript(const std::string& inputId, bool focus);

    // Application (XQKIVApplication.cpp) ------------------------------------------------------------
    // callMethodSync {"methodName", ...}: "getModuleInfo" with "name" answers the registry's
    // description of that module (how page scripts learn a module's methods); "getCallbackData"
    // with "key" answers a stored large callback result, which only the platform's legacy web
    // engine stores (not offered, so none). Any other name: none.
    XQValue jsmethod_sync_callMethodSync(const std::shared_ptr<XQModuleMethodContext>& context);
    // The page-side script's entry to a few engine services, by "methodName" (never logged as a
    // bridge call): "setTimeoutSafely" answers at once with nothing (final); "showJSErrorView"
    // {"message", "url", "line" (1)} shows the script error overlay; "log" {"name" ("log"),
    // "content"} is printLog; "pageLoadElapsed" answers {"duration": the page's load time in
    // milliseconds} (final). Other names: nothing.
    void jsmethod_callMethod(const std::shared_ptr<XQModuleMethodContext>& context);
    // The application delegate's restart in place, launch window and the privacy consent; none
    // answers. removeLaunchView {"animation": {"type", "subType", "duration"}}.
    void jsmethod_rebootApp(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_showLaunchView(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_removeLaunchView(const std::shared_ptr<XQModuleMethodContext>& context);
    // Reports the user's consent: it is stored and the start-up that waited for it goes on.
    void jsmethod_agreedPrivacy(const std::shared_ptr<XQModuleMethodContext>& context);
    // getFsWidgets: {"status": true, "data": the installed widgets} or {"status": false};
    // getFsWidgetsSync: the list.
    void jsmethod_getFsWidgets(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value jsmethod_sync_getFsWidgetsSync(const std::shared_ptr<XQModuleMethodContext>& context);
    // setKeepScreenOn {"keepOn", "keepScreenOn"}: the idle timer off while true; answers {}.
    void jsmethod_setKeepScreenOn(const std::shared_ptr<XQModuleMethodContext>& context);
    // setAppIconBadge {"badge" (integer as text)}: asks for the notification permission and, once
    // granted, sets the application icon's badge number; nothing is answered.
    void jsmethod_setAppIconBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value jsmethod_sync_getAppIconBadge(const std::shared_ptr<XQModuleMethodContext>& context);
    // getPhoneNumber {"sync"}: always "" (answered {"value": ""}).
    base::Value jsmethod_sync_getPhoneNumber(const std::shared_ptr<XQModuleMethodContext>& context);
    // openApp {"iosUrl" (required), "appParam" (entries added as the query), "query", "sync"}:
    // with "query" answers {"installed": some application opens the address}; else opens it,
    // answering only a failure {"msg": "Application not installed"}. Without "iosUrl":
    // {"msg": "param error"}.
    base::Value jsmethod_sync_openApp(const std::shared_ptr<XQModuleMethodContext>& context);
    // The address openApp opens: the text (percent-escaped when it is no URL) with the entries
    // "key=value" (both escaped as URI components; dictionaries and arrays as JSON) as its query.
    static std::string openAppAddress(const std::string& iosUrl, const base::Value& appParam);
    // isNetworkConnected: {"status": the network monitor can reach its probed host}.
    void jsmethod_isNetworkConnected(const std::shared_ptr<XQModuleMethodContext>& context);

    // What kiv asks of the application above it. The application layer installs these as it
    // loads; until then each does nothing and answers nothing.
    struct ApplicationHooks {
        base::HookPoint<void()> rebootApp { "XQKIV.rebootApp" };
        base::HookPoint<void()> showLaunchView { "XQKIV.showLaunchView" };
        base::HookPoint<void(const base::Value&)> removeLaunchView { "XQKIV.removeLaunchView" };
        base::HookPoint<void()> agreePrivacyPolicy { "XQKIV.agreePrivacyPolicy" };
        // The language set for the application; none when start-up set none.
        base::HookPoint<std::optional<std::string>()> language { "XQKIV.language" };
        // The parameters of the URL that opened the application; null when none.
        base::HookPoint<base::Value()> appParam { "XQKIV.appParam" };
        // The open widget containers, the front-most last (none: no application delegate).
        base::HookPoint<std::vector<std::shared_ptr<XQWidgetController>>*()> widgetControllers {
            "XQKIV.widgetControllers"
        };
        // The application window, and the root it showed before the first widget opened.
        base::HookPoint<std::shared_ptr<ui::Window>()> window { "XQKIV.window" };
        base::HookPoint<std::shared_ptr<ui::ViewController>()> savedRootViewController {
            "XQKIV.savedRootViewController"
        };
        base::HookPoint<void(std::shared_ptr<ui::ViewController>)> setSavedRootViewController {
            "XQKIV.setSavedRootViewController"
        };
        // Ends the process (closeWidget with nothing open).
        base::HookPoint<void(int)> exitApplication { "XQKIV.exitApplication" };
    };
    static ApplicationHooks& application();

    // A page's console line: posted as receivedLogNotification (the parameter dictionary as its
    // object, a std::shared_ptr<base::Value>, and as its user info) and, with the engine's log
    // switch on, written as "console.<name>\n<content>" (a dictionary or array content as its JSON
    // text).
    static void printLog(const base::Value& param);
    static constexpr const char* receivedLogNotification = "kEventsReceivedLogNotification";

    // Windows (XQKIVWindows.cpp) -----------------------------------------------------------------
    // Windows of the page's widget, serialised by the window-operation manager: while it is
    // locked the call is queued and runs again at the next unlock. None answers.
    // openWin {"name" (required: nothing happens without it), "url", "animation", "hidden",
    // "singleInstance", "below", "delay", page attributes}: opens, reuses or reloads the window of
    // that name on the page's stack (XQWindowOpening), its relative address resolved against the
    // calling page's.
    void jsmethod_openWin(const std::shared_ptr<XQModuleMethodContext>& context);
    // closeWin {"name" (default the page's window), "animation"}: closes the window. The last
    // window of a stack is not closed: a presented widget is dismissed, else the widget's or the
    // window's back handler runs, else nothing happens. The root window stays unless the engine
    // runs embedded.
    void jsmethod_closeWin(const std::shared_ptr<XQModuleMethodContext>& context);
    // closeToWin {"name" (required), "animation"}: pops back to the named window (or the layout
    // holding a pane of that name).
    void jsmethod_closeToWin(const std::shared_ptr<XQModuleMethodContext>& context);
    // openDrawerLayout: openWin with a drawer layout window. openDrawerPane {"type"} from the
    // layout's own page; closeDrawerPane also from a pane's page.
    void jsmethod_openDrawerLayout(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_openDrawerPane(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_closeDrawerPane(const std::shared_ptr<XQModuleMethodContext>& context);
    // openSlidLayout {"name" ("slidLayout"), the layout's description}: brings the open layout of
    // that name to the top, else makes one (its events answer this call) and pushes it, not
    // serialised. openSlidPane {"name", "type"}, closeSlidPane, lockSlidPane, unlockSlidPane act on
    // the layout of that name on the stack, else the one whose opening runs.
    void jsmethod_openSlidLayout(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_openSlidPane(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_closeSlidPane(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_lockSlidPane(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_unlockSlidPane(const std::shared_ptr<XQModuleMethodContext>& context);
    std::shared_ptr<XQSlidLayoutController> slidLayoutFor(const XQModuleMethodContext& context) const;
    // windows: [{"name", "children"?}] of the stack; frames: [{"name", "parent"}] of the window.
    base::Value jsmethod_sync_windows(const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value jsmethod_sync_frames(const std::shared_ptr<XQModuleMethodContext>& context);
    // execScript {"script", "name", "frameName"}, loadData {"url", "data", "name", "frameName"}:
    // in the named window (stack, panes, cache) or the page's own.
    void jsmethod_execScript(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_loadData(const std::shared_ptr<XQModuleMethodContext>& context);
    // The window's frame and frame-group handling, by name (setWinAttr, openFrame, ...).
    void callWindowMethod(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context);
    // openTabLayout: openWin with a tab layout window. setTabLayoutAttr, setNavBarAttr,
    // setTabBarAttr, setTabBarItemAttr go to the page's window when it is a tab layout;
    // getNavBarAttr / getTabBarAttr answer its bars, elsewhere hiddenBarAttributes().
    void jsmethod_openTabLayout(const std::shared_ptr<XQModuleMethodContext>& context);
    void callTabLayoutMethod(std::string_view name, const std::shared_ptr<XQModuleMethodContext>& context);
    base::Value tabLayoutBarAttributes(
        bool navigationBar, const std::shared_ptr<XQModuleMethodContext>& context);
    // getNavBarAttr / getTabBarAttr outside a tab layout.
    static base::Value hiddenBarAttributes();

    // Presentation (XQKIVPresentation.cpp) --------------------------------------------------------
    // openPopoverWin {"name", "url", "width" (540), "height" (620), "style", "bgColor",
    // "arrowRect", "arrowDirection"}: on a tablet, outside a popover, a window shown as a form sheet
    // of that size (the "popover" style too: the toolkit has no popover controller).
    void jsmethod_openPopoverWin(const std::shared_ptr<XQModuleMethodContext>& context);
    // closePopoverWin: dismisses the presented widget that holds the page.
    void jsmethod_closePopoverWin(const std::shared_ptr<XQModuleMethodContext>& context);
    // setScreenOrientation {"orientation"}: the page's window's.
    void jsmethod_setScreenOrientation(const std::shared_ptr<XQModuleMethodContext>& context);
    // setStatusBarStyle {"style" ("light"), "animated" (true)}: "dark" gives dark content, any
    // other text light content, for the application (its bar fading to it when animated) and the
    // page's window (inside a view animation of 0.3 s, 0 s when not animated).
    void jsmethod_setStatusBarStyle(const std::shared_ptr<XQModuleMethodContext>& context);
    // setFullScreen {"fullScreen" (the current state), "animation" ("none" | "fade" | "slide")}:
    // hides or shows the status bar. True.
    base::Value jsmethod_sync_setFullScreen(const std::shared_ptr<XQModuleMethodContext>& context);
    // setInterfaceStyle {"style" (required), "target" ("app" | "window" | the widget)}; nothing.
    XQValue jsmethod_sync_setInterfaceStyle(const std::shared_ptr<XQModuleMethodContext>& context);
    // getInterfaceStyle {"target"}: "dark" or "light".
    base::Value jsmethod_sync_getInterfaceStyle(const std::shared_ptr<XQModuleMethodContext>& context);
    // Whether the page's window belongs to a presented widget controller.
    bool isCurrentInPopoverWindow() const;
    static constexpr int defaultPopoverWidth = 540;
    static constexpr int defaultPopoverHeight = 620;

    // Properties (XQKIVProperties.cpp) ---------------------------------------------------------------
    // The value of the property of that name ("appId" ... "jailbreak"); null for another name.
    base::Value property(std::string_view name) const;
    // The names of the properties, in the order of the class's table.
    static const std::vector<std::string>& propertyNames();

    // Reports a missing parameter: "kiv.<method> require param <param>" through showErrorMessage.
    static void showParamMissError(const std::string& param, const std::string& method);

    // The page's window when it is one (for a frame, the window holding it).
    std::shared_ptr<XQWebViewController> pageWindow() const;
    // The page's stack: its widget controller, else its window's, else the window's navigation
    // controller.
    std::shared_ptr<XQWidgetController> widgetController() const;

private:
    // Queues the call (this object, the selector, the context) while window operations are
    // locked; false when the caller goes on now.
    bool queueWindowOperationIfLocked(
        const std::string& selector, const std::shared_ptr<XQModuleMethodContext>& context);
    static void showJSErrorView(const XQModuleMethodContext& context);
    // openWin's work (serialised, the calling page's address as base) with windows of the class
    // `makeWindow` makes (none: the plain window class).
    void openWindowOfClass(const std::string& selector, const std::shared_ptr<XQModuleMethodContext>& context,
        std::function<std::shared_ptr<XQWebViewController>()> makeWindow);
    std::shared_ptr<XQObject> makeOperation(std::shared_ptr<XQObject>& slot, const char* className);

    std::shared_ptr<XQKIVWindowOperation> m_windowOperation;
    std::shared_ptr<XQKIVStorageOperation> m_storageOperation;
    std::shared_ptr<XQObject> m_uiComponentOperation;
    std::shared_ptr<XQObject> m_mediaOperation;
    std::shared_ptr<XQObject> m_deviceOperation;
    std::shared_ptr<XQObject> m_networkOperation;
    std::shared_ptr<XQObject> m_baseOperation;
    std::shared_ptr<XQObject> m_wxKiv;
};
