#pragma once

#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/runtime/XQValue.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace js {
class Context;
}
class KIVModuleMethod;
class XQModuleCache;
class XQWebViewSupportLayer;
class XQWidget;

// The bridge's dispatch of one call to the page's module instance, and the three ways calls
// enter a page container: WebKit script messages "kiv" (asynchronous calls), WebKit prompts
// beginning "xq://?" (synchronous calls, answered with the JSON of {"value": ...} or {}), and the
// JavaScript context function `_executeModuleMethod` (native pages).
//
// Dispatch finds or makes the module instance for the call's class in the page's module cache, picks the
// method form and runs it: asynchronous calls are queued on the main run loop (also when dispatch already
// runs there), synchronous calls and properties run at once on the calling thread and answer their value.
// With the log switch on every call but "callMethod" is logged through XQCallLog, which masks its
// secrets (and announces the calls whose answers are secrets, so that their answers are masked).
//
// Only a class that the module registry lists (XQModuleManager::isModuleClass) and that derives
// from XQModule becomes a module instance: a page may name any class in a message, and every
// other name fails as a missing class.
class XQModuleDispatcher {
public:
    // What dispatch needs of the page container.
    struct Page {
        // What the modules bind to, and the container's module cache.
        std::shared_ptr<XQWebViewSupportLayer> container;
        XQModuleCache* modules = nullptr;
        // The page's address (logged with every call).
        std::string address;
        // The page's custom refresh-header module, when it has one; a call is redirected to it
        // at most once.
        std::optional<std::string> customRefreshHeader;
    };

    // executeMethod: the method's value for a synchronous call that ran; nothing otherwise. A call
    // whose message could not be read (XQModuleMethod::readFailure) reaches no module: its
    // callback, when it names one, is answered once with {"code", "msg"} and the text is shown on
    // the debugging sheet and logged.
    static XQValue executeMethod(const Page& page, XQModuleMethod method);

    // The access gate of KIVWebView: false drops the call without any trace. A page with a widget
    // and an address that the widget's access list refuses is dropped; in the embedded mode the
    // host's module-method delegate may drop it too (asked with describeCall()).
    static bool gateAllows(const std::shared_ptr<XQWidget>& widget, const std::string& address,
        const std::function<std::shared_ptr<KIVModuleMethod>()>& describeCall);

    // Entry A: the body of a "kiv" script message (a message object, or its JSON text). The call
    // runs through `execute` at once; its value is dropped.
    static void handleScriptMessage(
        const base::Value& body, const std::function<XQValue(XQModuleMethod)>& execute);

    // Entry B: the answer to a prompt beginning "xq://?"; none for any other prompt, which is the
    // page's own. A disposed container answers "{}".
    static std::optional<std::string> answerPrompt(
        std::string_view text, bool disposed, const std::function<XQValue(XQModuleMethod)>& execute);
    // {"value": the value} for a value, {} for nothing or an object.
    static std::string promptAnswer(const XQValue& value);

    // Entry C: installs `_executeModuleMethod` into a native page's context: synchronous calls run
    // at once and return their value to the script; others run on the main thread and return
    // nothing. `execute` should hold the container weakly.
    static void installContextFunction(js::Context& context, std::function<XQValue(XQModuleMethod)> execute);

    // The error code, and the text, that answer a call whose message could not be read (malformed,
    // nested too deeply): the callback found in it gets {"code", "msg"} once, and the text is what
    // the debugging sheet and the log show.
    static constexpr int unreadableMessageCode = 1;
    static std::string unreadableMessageText(const XQModuleMethod& method);

    // The error code, and the text, that answer a call whose module method threw: the callback
    // gets {"code", "msg"} once (unless the method had already answered it finally), the log has
    // the text, and the program goes on. A synchronous call then answers no value.
    static constexpr int failedMethodCode = 2;
    static std::string failedMethodText(
        std::string_view moduleName, std::string_view methodName, std::string_view what);

    // The message shown when a call names no module class ("Class ... could not be found", in
    // Chinese when that is the user's language).
    static std::string classNotFoundMessage(const std::string& moduleName, const std::string& className);
};
