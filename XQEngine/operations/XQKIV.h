#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/foundation/XQValue.h"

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

    // Reports a missing parameter: "kiv.<method> require param <param>" through showErrorMessage.
    static void showParamMissError(const std::string& param, const std::string& method);
};
