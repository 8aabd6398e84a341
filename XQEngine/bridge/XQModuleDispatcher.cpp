#include "XQEngine/bridge/XQModuleDispatcher.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleCache.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/foundation/XQCallLog.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/public/KIVManager.h"
#include "XQEngine/public/KIVModuleMethod.h"
#include "XQEngine/public/KIVModuleMethodDelegate.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/js/ValueConversion.h"
#include "platform/js/ValueRef.h"

#include <array>

namespace {

constexpr std::string_view promptPrefix = "xq://?";

constexpr std::array<std::string_view, 4> refreshHeaderMethods = { "setRefreshHeaderInfo",
    "setCustomRefreshHeaderInfo", "refreshHeaderLoading", "refreshHeaderLoadDone" };

bool isRefreshHeaderMethod(std::string_view name)
{
    for (auto method : refreshHeaderMethods) {
        if (method == name)
            return true;
    }
    return false;
}

// Every call but "callMethod" (which carries the page's own console lines), with its secrets
// masked (XQCallLog).
void logCall(const XQModuleDispatcher::Page& page, const XQModuleMethod& method)
{
    if (method.moduleMethodName() == "callMethod")
        return;
    XQCallLog::logCall(
        page.address, method.moduleName(), method.moduleMethodName(), method.param(), method.cbId());
}

// The class of the call: by its name, else by the name the platform gives a class of the
// application's own module.
const XQClass* classNamed(const std::string& className)
{
    if (className.empty())
        return nullptr;
    if (const XQClass* cls = XQRuntime::getClass(className))
        return cls;
    std::string executable
        = stringValueForKey(base::Bundle::main().infoDictionary(), "CFBundleExecutable", {});
    return XQRuntime::getClass(XQModuleManager::qualifiedClassName(executable, className));
}

std::shared_ptr<XQModule> makeModule(const XQModuleDispatcher::Page& page, const std::string& className)
{
    if (!XQModuleManager::sharedManager()->isModuleClass(className))
        return nullptr;
    const XQClass* cls = classNamed(className);
    if (!cls || !cls->isSubclassOfClass("XQModule"))
        return nullptr;
    auto module = std::dynamic_pointer_cast<XQModule>(cls->createInstance());
    if (!module || !module->initWithXQWebView(page.container))
        return nullptr;
    return module;
}

// The page's instance of the call's class, made on the first call. Under the cache's lock; the
// method runs after it is released.
std::shared_ptr<XQModule> moduleForCall(const XQModuleDispatcher::Page& page, const XQModuleMethod& method)
{
    if (!page.modules)
        return nullptr;
    auto instance = page.modules->instanceFor(
        method.className(), [&page, &method] { return makeModule(page, method.className()); });
    return std::dynamic_pointer_cast<XQModule>(instance);
}

void reportMissingClass(const XQModuleMethod& method)
{
    XQModule::showErrorMessage(
        XQModuleDispatcher::classNotFoundMessage(method.moduleName(), method.className()));
    if (base::Log::enabled())
        base::Log::line(
            "ERROR: Class '" + method.className() + "' of module '" + method.moduleName() + "' not found");
}

// A message that could not be read: its callback (when the scan found one) is answered with the
// error once, and the debugging sheet and the log say what went wrong.
void reportUnreadableMessage(const XQModuleDispatcher::Page& page, const XQModuleMethod& method)
{
    std::string text = XQModuleDispatcher::unreadableMessageText(method);
    XQModule::showErrorMessage(text);
    if (base::Log::enabled())
        base::Log::line("ERROR: " + text);
    if (method.cbId() >= 1 && page.container)
        page.container->sendResultEventWithCallbackId(method.cbId(), std::nullopt,
            base::Value { { "code", XQModuleDispatcher::unreadableMessageCode }, { "msg", text } }, true);
}

struct MethodCall {
    std::string selector;
    XQValue argument;
    // The new form's context, which answers the call; none for the old form.
    std::shared_ptr<XQModuleMethodContext> context;
};

// The selector and argument of the call; the call's parameters move into the argument.
MethodCall methodCall(const std::shared_ptr<XQModule>& module, XQModuleMethod& method)
{
    const std::string& name = method.moduleMethodName();
    if (method.newMode()) {
        if (method.sync() && method.isProperty())
            return { "jsproperty_" + name, XQValue() };
        auto context = XQModuleMethodContext::initWithModule(
            module, name, std::move(method.param()), method.cbId());
        if (!method.sync())
            return { "jsmethod_" + name + ":", XQValue(context), context };
        return { "jsmethod_sync_" + name + ":", XQValue(context), context };
    }
    base::Value param = std::move(method.param());
    if (method.cbId() >= 1)
        param["cbId"] = method.cbId();
    return { name + ":", XQValue(std::move(param)) };
}

// Who answers a call whose method threw, and what it was.
struct FailedCallAnswer {
    std::weak_ptr<XQWebViewSupportLayer> container;
    std::shared_ptr<XQModuleMethodContext> context;
    int64_t cbId = 0;
    std::string moduleName;
    std::string methodName;

    // Logs the failure and answers the call's callback once with the error: through the new
    // form's context (nothing when the method had already answered it finally), else to the
    // callback id.
    void answer(std::string_view what) const
    {
        std::string text = XQModuleDispatcher::failedMethodText(moduleName, methodName, what);
        base::Log::line("ERROR: " + text);
        base::Value error = { { "code", XQModuleDispatcher::failedMethodCode }, { "msg", std::move(text) } };
        if (context) {
            context->callbackWithRet(std::nullopt, std::move(error), true);
            return;
        }
        if (auto page = container.lock(); page && cbId >= 1)
            page->sendResultEventWithCallbackId(cbId, std::nullopt, std::move(error), true);
    }
};

// Runs the module's method; an exception it lets out (also where it runs inside a GTK signal
// handler, which an exception must not cross) ends here: the call is answered with the error and
// the program goes on.
template <class Invoke> XQValue guarded(const FailedCallAnswer& failure, Invoke&& invoke)
{
    try {
        return invoke();
    } catch (const std::exception& exception) {
        failure.answer(exception.what());
    } catch (...) {
        failure.answer("an unknown exception");
    }
    return {};
}

// The custom refresh-header redirect: the call goes to the page's refresh-header module.
bool redirectToRefreshHeader(const XQModuleDispatcher::Page& page, XQModuleMethod& method)
{
    if (method.moduleName() != "kiv" || !page.customRefreshHeader || page.customRefreshHeader->empty()
        || !isRefreshHeaderMethod(method.moduleMethodName()))
        return false;
    auto info = XQModuleManager::sharedManager()->getModuleInfo(*page.customRefreshHeader);
    auto className = info ? stringValueForKey(*info, "class") : std::nullopt;
    if (!className)
        return false;
    const XQClass* cls = classNamed(*className);
    method.setModuleName(*page.customRefreshHeader);
    method.setClassName(*className);
    method.setSync(false);
    method.setNewMode(cls && cls->instancesRespondToSelector("jsmethod_" + method.moduleMethodName() + ":"));
    return true;
}

// The call of the message object a native page hands `_executeModuleMethod`. One whose
// conversion fails (a cycle, nesting too deep) cannot be read: its top-level scalars (the
// callback id, the names, "sync") are still read one by one, so that the page can be told.
XQModuleMethod contextMessage(js::Context& script, const js::ValueRef& message)
{
    std::string failure;
    if (auto value = js::toValue(script, message.raw(), failure))
        return XQModuleMethod::fromInfo(std::move(*value));
    if (failure.empty())
        return XQModuleMethod::fromInfo(base::Value::object());
    base::Value fields = base::Value::object();
    for (const char* key : { "className", "moduleName", "moduleMethodName", "cbId", "sync" }) {
        std::string ignored;
        if (auto field = js::toValue(script, message.property(key).raw(), ignored);
            field && !field->is_structured())
            fields[key] = std::move(*field);
    }
    XQModuleMethod method = XQModuleMethod::fromInfo(fields);
    method.setReadFailure("it " + failure);
    return method;
}

} // namespace

XQValue XQModuleDispatcher::executeMethod(const Page& page, XQModuleMethod method)
{
    if (method.readFailure()) {
        reportUnreadableMessage(page, method);
        return {};
    }
    logCall(page, method);
    if (redirectToRefreshHeader(page, method)) {
        // The rewritten call is dispatched without a second redirect: a header module named
        // "kiv" would otherwise take its own call again and again.
        Page redirected = page;
        redirected.customRefreshHeader.reset();
        return executeMethod(redirected, std::move(method));
    }

    auto module = moduleForCall(page, method);
    if (!module) {
        reportMissingClass(method);
        return {};
    }

    // Read before the parameters move into the call.
    bool asynchronous = !method.sync()
        || (XQModuleManager::sharedManager()->syncMethodShouldBaseOnParam(method)
            && !boolValueForKey(method.param(), "sync", false));
    FailedCallAnswer failure { page.container, nullptr, method.cbId(), method.moduleName(),
        method.moduleMethodName() };
    MethodCall call = methodCall(module, method);
    failure.context = call.context;
    if (!module->xq_respondsSelector(call.selector)) {
        if (base::Log::enabled())
            base::Log::line("ERROR: Method '" + method.moduleMethodName() + "' not found in class '"
                + method.className() + "' of module '" + method.moduleName() + "'");
        return {};
    }

    if (asynchronous) {
        // Its answer travels through the page's result delivery, which logs it masked.
        if (XQCallLog::returnsSecret(method.moduleName(), method.moduleMethodName()))
            XQCallLog::expectSecretAnswer(page.container.get(), method.cbId());
        base::post([module, failure = std::move(failure), selector = std::move(call.selector),
                       argument = std::move(call.argument)]() mutable {
            guarded(failure, [&] {
                module->xq_invokeNoReturnMethod(selector, std::move(argument));
                return XQValue();
            });
        });
        return {};
    }
    return guarded(failure, [&] { return module->xq_invokeMethod(call.selector, std::move(call.argument)); });
}

bool XQModuleDispatcher::gateAllows(const std::shared_ptr<XQWidget>& widget, const std::string& address,
    const std::function<std::shared_ptr<KIVModuleMethod>()>& describeCall)
{
    if (widget && !address.empty() && !widget->URLIsAllowed(address))
        return false;
    if (XQEngine::engine()->isNativeSDK()) {
        if (auto delegate = KIVManager::sharedManager()->moduleMethodDelegate()) {
            auto answer = delegate->shouldInvokeModuleMethod(describeCall ? describeCall() : nullptr);
            if (answer && !*answer)
                return false;
        }
    }
    return true;
}

void XQModuleDispatcher::handleScriptMessage(
    const base::Value& body, const std::function<XQValue(XQModuleMethod)>& execute)
{
    XQModuleMethod method = XQModuleMethod::unreadable("it is not a JSON object");
    if (body.is_object())
        method = XQModuleMethod::fromInfo(body);
    else if (body.is_string())
        method = XQModuleMethod::fromJSONText(body.get_ref<const std::string&>());
    // WebKit delivers script messages on the main thread: the call runs at once, as
    // XQRunOnMainThread would run it there, without wrapping it for a queue.
    if (base::isMainThread()) {
        execute(std::move(method));
        return;
    }
    XQRunOnMainThread([execute, method = std::move(method)]() mutable { execute(std::move(method)); });
}

std::optional<std::string> XQModuleDispatcher::answerPrompt(
    std::string_view text, bool disposed, const std::function<XQValue(XQModuleMethod)>& execute)
{
    if (!text.starts_with(promptPrefix))
        return std::nullopt;
    if (disposed)
        return std::string("{}");
    XQModuleMethod method = XQModuleMethod::fromJSONText(text.substr(promptPrefix.size()));
    if (method.sync())
        return promptAnswer(execute(std::move(method)));
    XQRunOnMainThread([execute, method = std::move(method)]() mutable { execute(std::move(method)); });
    return promptAnswer(XQValue());
}

std::string XQModuleDispatcher::promptAnswer(const XQValue& value)
{
    // The JSON text of {"value": the value}, written around the value's own text rather than
    // through a copy of the value.
    const base::Value* held = value.value();
    if (!held)
        return "{}";
    return "{\"value\":" + base::toJSON(*held) + "}";
}

void XQModuleDispatcher::installContextFunction(
    js::Context& context, std::function<XQValue(XQModuleMethod)> execute)
{
    context.setGlobalFunction("_executeModuleMethod",
        [execute = std::move(execute)](
            js::Context& script, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
            XQModuleMethod method = args.empty() ? XQModuleMethod() : contextMessage(script, args[0]);
            if (method.sync()) {
                XQValue result = execute(std::move(method));
                if (const base::Value* held = result.value())
                    return script.makeValue(*held);
                return script.makeUndefined();
            }
            XQRunOnMainThread(
                [execute, method = std::move(method)]() mutable { execute(std::move(method)); });
            return script.makeUndefined();
        });
}

std::string XQModuleDispatcher::unreadableMessageText(const XQModuleMethod& method)
{
    const std::string& module = method.moduleName();
    const std::string& name = method.moduleMethodName();
    std::string call = module.empty() ? name : name.empty() ? module : module + "." + name;
    return (call.empty() ? std::string("The message of a call") : "The message of the call " + call)
        + " could not be read: " + method.readFailure().value_or("it is not a JSON object") + ".";
}

std::string XQModuleDispatcher::failedMethodText(
    std::string_view moduleName, std::string_view methodName, std::string_view what)
{
    return "method '" + std::string(methodName) + "' of module '" + std::string(moduleName)
        + "' failed: " + std::string(what);
}

std::string XQModuleDispatcher::classNotFoundMessage(
    const std::string& moduleName, const std::string& className)
{
    if (XQAppUtilsDevice::isChinese())
        return "未找到模块" + moduleName + "对应的类" + className
            + "。\n若是自定义模块，请检查module."
              "json里配置的class是否正确，并检查静态库是否是真机环境编译的。\n"
              "若是Brightpane环境，请确保Modules目录下所有的文件都已添加到工程。";
    return "Class " + className + " corresponding to module " + moduleName
        + " could not be found.\nIf customizable module, check that the class configured in module. json is "
          "correct and that the static library is compiled with device environment.\nIf you are in a "
          "Brightpane "
          "environment, make sure that all the files in the Modules directory have been added to the "
          "project.";
}
