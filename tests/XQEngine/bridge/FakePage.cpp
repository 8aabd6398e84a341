/*
 * Runs the page-side scripts in a JavaScript context and connects both directions of the bridge.
 * Outgoing calls leave through postMessage or prompt, go to XQModuleDispatcher, and come back to
 * executeMethod, which checks the gate and dispatches against this page's module cache. Answers
 * travel the other way: XQResultDelivery turns them into script text, which is evaluated in the
 * same context. Pages have to be made through create(), since loading needs a shared pointer to
 * the page. Disposal takes effect once and sends "dispose" to the cached modules.
 */
#include "tests/XQEngine/bridge/FakePage.h"

#include "XQEngine/bridge/XQBootstrapScript.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQResultDelivery.h"
#include "XQEngine/runtime/XQObject.h"

namespace xqtest {

// Loading is a separate step after construction because load() calls shared_from_this(), which
// throws while no shared_ptr owns the object yet.
std::shared_ptr<FakePage> FakePage::create(std::shared_ptr<XQWidget> widget, std::string address)
{
    auto page = std::make_shared<FakePage>(std::move(widget), std::move(address));
    page->load();
    return page;
}

FakePage::FakePage(std::shared_ptr<XQWidget> widget, std::string address)
    : m_widget(std::move(widget))
    , m_url(std::move(address))
{
    // Script errors are collected rather than thrown, so a test that wants to notice them has to
    // look at exceptions().
    m_context.setExceptionHandler(
        [this](js::Context&, const js::Exception& exception) { m_exceptions.push_back(exception.message); });
}

FakePage::~FakePage()
{
    dispose();
}

// The result is stored in functions inside the page's own context. It holds the page weakly to
// avoid a cycle, and a call after the page is gone yields an empty value.
std::function<XQValue(XQModuleMethod)> FakePage::executor()
{
    std::weak_ptr<FakePage> weak = shared_from_this();
    return [weak](XQModuleMethod method) -> XQValue {
        auto page = weak.lock();
        return page ? page->executeMethod(std::move(method)) : XQValue();
    };
}

void FakePage::load()
{
    // The handler object must exist before the bootstrap scripts run at the end of this method.
    m_context.evaluate("var webkit = { messageHandlers: { kiv: {} } };");
    auto execute = executor();
    std::weak_ptr<FakePage> weak = shared_from_this();
    m_context.global("webkit")
        .property("messageHandlers")
        .property("kiv")
        .setFunction("postMessage",
            [execute](js::Context& context, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
                // A missing argument, or one that cannot be converted, becomes a null value
                // instead of failing here.
                auto body = args.empty() ? base::Value() : args[0].toValue().value_or(base::Value());
                XQModuleDispatcher::handleScriptMessage(body, execute);
                return context.makeUndefined();
            });
    m_context.setGlobalFunction("prompt",
        [execute, weak](js::Context& context, const std::vector<js::ValueRef>& args, const js::ValueRef&) {
            auto page = weak.lock();
            std::string text = args.empty() ? std::string() : args[0].toString();
            // A page that is already destroyed counts as disposed.
            auto answer = XQModuleDispatcher::answerPrompt(text, !page || page->m_disposed, execute);
            // Not a bridge prompt: the script gets null, as from a cancelled dialog, and nothing
            // is recorded in m_promptAnswers.
            if (!answer)
                return context.makeNull();
            if (page)
                page->m_promptAnswers.push_back(*answer);
            return context.makeString(*answer);
        });

    auto manager = XQModuleManager::sharedManager();
    XQBootstrapScript::Page bootstrap;
    bootstrap.coreJs = manager->coreJs();
    bootstrap.tapmodeJs = manager->tapmodeJs();
    bootstrap.moduleScripts = manager->allInjectedScript(false);
    m_context.evaluate(XQBootstrapScript::build(bootstrap), "bootstrap.js");
}

XQModuleDispatcher::Page FakePage::dispatchPage()
{
    XQModuleDispatcher::Page page;
    page.container = shared_from_this();
    // A plain pointer into this page, valid because `container` in the same struct keeps the page
    // alive.
    page.modules = &m_modules;
    page.address = m_url.value_or(std::string());
    page.customRefreshHeader = m_customRefreshHeader;
    return page;
}

XQValue FakePage::executeMethod(XQModuleMethod method)
{
    std::string address = m_url.value_or(std::string());
    if (!XQModuleDispatcher::gateAllows(m_widget, address, [] { return nullptr; }))
        return {};
    return XQModuleDispatcher::executeMethod(dispatchPage(), std::move(method));
}

void FakePage::disposeModules()
{
    // takeAll hands over the modules and empties the cache, so a later call builds new instances.
    for (auto& [name, module] : m_modules.takeAll())
        module->xq_invokeNoReturnMethod("dispose");
}

void FakePage::dispose()
{
    if (m_disposed)
        return;
    // Set before the modules are told, so a dispose() that one of them triggers returns at once.
    m_disposed = true;
    disposeModules();
}

size_t FakePage::moduleCount() const
{
    return m_modules.size();
}

std::shared_ptr<XQObject> FakePage::module(const std::string& className) const
{
    return m_modules.instance(className);
}

void FakePage::sendResultEventWithCallbackId(
    int64_t cbId, std::optional<base::Value> ret, std::optional<base::Value> err, bool doDelete)
{
    XQResultDelivery::Page page;
    // Held weakly, so an answer evaluated after the page has gone is dropped.
    std::weak_ptr<FakePage> weak = shared_from_this();
    page.evalJs = [weak](const std::string& script) {
        if (auto strong = weak.lock())
            strong->evalJs(script);
    };
    XQResultDelivery::sendResultEvent(page, cbId, std::move(ret), std::move(err), doDelete);
}

void FakePage::sendResultEventWithCallbackId(int64_t cbId, const std::optional<base::Value>& dataString,
    int32_t stringType, const std::optional<base::Value>& err, bool doDelete)
{
    XQResultDelivery::Page page;
    page.evalJs = [this](const std::string& script) { evalJs(script); };
    XQResultDelivery::sendResultEventString(page, cbId, dataString, stringType, err, doDelete);
}

void FakePage::deleteCallback(int64_t cbId)
{
    XQResultDelivery::Page page;
    page.evalJs = [this](const std::string& script) { evalJs(script); };
    XQResultDelivery::deleteCallback(page, cbId);
}

void FakePage::evalJs(const std::string& script)
{
    m_context.evaluate(script);
}

void FakePage::evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion)
{
    auto result = m_context.evaluate(script);
    // Called before this method returns. The error is left empty even if the script threw; such
    // exceptions land in m_exceptions.
    if (completion)
        completion(result.toValue().value_or(base::Value()), std::nullopt);
}

} // namespace xqtest
