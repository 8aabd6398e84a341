#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/runtime/XQValue.h"
#include "platform/base/HookPoint.h"

#include <memory>
#include <string>

class XQModuleMethodContext;

// The module behind the page object `kiv`, registered as the module "kiv". A page container makes
// one per page document on the document's first "kiv" call.
//
// The data methods here are of the kind whose mode the page chooses: with the parameter
// "sync": true they return their result and do not call back; otherwise the bridge runs them
// asynchronously and they answer through the callback (returning a value nobody reads).
class XQKIV : public XQModule {
public:
    // Preferences of the engine (the engine preference store, kept across restarts).
    // setPrefs {"key", "value", "sync"}: stores the value (a dictionary or array as its JSON text)
    // when both are present and the value is not null; answers {} when stored. Always true.
    base::Value jsmethod_sync_setPrefs(const std::shared_ptr<XQModuleMethodContext>& context);
    // getPrefs {"key", "sync"}: the stored value, else ""; answers {"value": it}.
    base::Value jsmethod_sync_getPrefs(const std::shared_ptr<XQModuleMethodContext>& context);
    // removePrefs {"key", "sync"}: removes the key; answers {}. Always true.
    base::Value jsmethod_sync_removePrefs(const std::shared_ptr<XQModuleMethodContext>& context);

    // callMethodSync {"methodName", ...}: "getModuleInfo" with "name" answers the registry's
    // description of that module (how page scripts learn a module's methods); "getCallbackData"
    // with "key" answers a stored large callback result, which only the platform's legacy web
    // engine stores (not offered, so none). Any other name: none.
    XQValue jsmethod_sync_callMethodSync(const std::shared_ptr<XQModuleMethodContext>& context);

    // Page events, handed with the call context to the page's event listener: addEventListener
    // {"name", "extra"} registers the callback (answered at each event, not final),
    // removeEventListener {"name"} drops it, sendEvent {"name", "extra"} sends through the event
    // centre and is never answered.
    void jsmethod_addEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_removeEventListener(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_sendEvent(const std::shared_ptr<XQModuleMethodContext>& context);

    // The page-side script's entry to a few engine services, by "methodName" (never logged as a
    // bridge call): "setTimeoutSafely" answers at once with nothing (final); "showJSErrorView"
    // {"message", "url", "line" (1)} shows the script error overlay; "log" {"name" ("log"),
    // "content"} is printLog; "pageLoadElapsed" answers {"duration": the page's load time in
    // milliseconds} (final). Other names: nothing. (XQKIVApplication.cpp)
    void jsmethod_callMethod(const std::shared_ptr<XQModuleMethodContext>& context);
    // A page's console line: posted as receivedLogNotification (the parameter dictionary as its
    // object, a std::shared_ptr<base::Value>, and as its user info) and, with the engine's log
    // switch on, written as "console.<name>\n<content>" (a dictionary or array content as its JSON
    // text).
    // What kiv asks of the application above it: a restart in place, the launch view shown and
    // removed, the privacy consent given. The application layer installs these as it loads.
    struct ApplicationHooks {
        base::HookPoint<void()> rebootApp { "XQKIV.rebootApp" };
        base::HookPoint<void()> showLaunchView { "XQKIV.showLaunchView" };
        base::HookPoint<void(const base::Value&)> removeLaunchView { "XQKIV.removeLaunchView" };
        base::HookPoint<void()> agreePrivacyPolicy { "XQKIV.agreePrivacyPolicy" };
    };
    static ApplicationHooks& application();

    static void printLog(const base::Value& param);
    static constexpr const char* receivedLogNotification = "kEventsReceivedLogNotification";

    // The application delegate's restart in place, launch window and the privacy consent; none
    // answers. removeLaunchView {"animation": {"type", "subType", "duration"}}.
    // (XQKIVApplication.cpp)
    void jsmethod_rebootApp(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_showLaunchView(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_removeLaunchView(const std::shared_ptr<XQModuleMethodContext>& context);
    // Reports the user's consent: it is stored and the start-up that waited for it goes on.
    void jsmethod_agreedPrivacy(const std::shared_ptr<XQModuleMethodContext>& context);

    // Windows of the page's widget, serialised by the window-operation manager: while it is
    // locked the call is queued and runs again at the next unlock. Neither answers.
    // (XQKIVWindows.cpp)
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

    // Reports a missing parameter: "kiv.<method> require param <param>" through showErrorMessage.
    static void showParamMissError(const std::string& param, const std::string& method);

private:
    // Queues the call (this object, the selector, the context) while window operations are
    // locked; false when the caller goes on now.
    bool queueWindowOperationIfLocked(
        const std::string& selector, const std::shared_ptr<XQModuleMethodContext>& context);
    static void showJSErrorView(const XQModuleMethodContext& context);
};
