// Feeds arbitrary text to the bridge's entries as a page would: as the body of a "kiv" script
// message (a message object or its JSON text) and as the text of a synchronous "xq://?" prompt.
// The decoded calls go through the real dispatch to a module of this target. Nothing may crash,
// every call's parameters must be a dictionary, and every prompt answer must be the JSON object
// the page's script reads.
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleCache.h"
#include "XQEngine/bridge/XQModuleDispatcher.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/public/KIVScriptMessage.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

using fuzz::check;

namespace {

// What a host sees of a call: the message, its name, extra and callback id.
void checkMessageOf(const std::shared_ptr<XQModuleMethodContext>& context)
{
    check(context->param().is_object());
    auto message = KIVScriptMessage::initWithModuleMethodContext(context);
    check(message->callback() == context->cbId());
    check(message->name() == stringValueForKey(context->param(), "name", {}));
    check(message->userInfo().has_value() == context->param().contains("extra"));
}

class FuzzModule : public XQModule {
public:
    base::Value jsmethod_sync_echo(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        checkMessageOf(context);
        return context->param();
    }
    void jsmethod_call(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        checkMessageOf(context);
        KIVScriptMessage(context).callbackWithRet(context->param(), std::nullopt, true);
        check(context->cbId() == 0);
    }
    base::Value jsproperty_version() { return "1.0"; }
    base::Value legacy(const base::Value& param)
    {
        check(param.is_object());
        return param;
    }
};

} // namespace

XQ_REGISTER_CLASS(FuzzModule, XQModule)
{
    cls.instanceMethod("jsmethod_sync_echo:", &FuzzModule::jsmethod_sync_echo);
    cls.instanceMethod("jsmethod_call:", &FuzzModule::jsmethod_call);
    cls.instanceMethod("jsproperty_version", &FuzzModule::jsproperty_version);
    cls.instanceMethod("legacy:", &FuzzModule::legacy);
}

namespace {

struct Dispatch {
    XQModuleCache modules;
    XQModuleDispatcher::Page page;
    int calls = 0;

    Dispatch()
    {
        page.modules = &modules;
        page.address = "file:///fuzz/index.html";
    }

    // Every call reaches the module of this target, whatever class it names.
    XQValue execute(XQModuleMethod method)
    {
        ++calls;
        check(method.param().is_object());
        modules.takeAll();
        modules.instanceFor(method.className(), [] { return XQRuntime::createInstance("FuzzModule"); });
        return XQModuleDispatcher::executeMethod(page, std::move(method));
    }
};

void checkPromptAnswer(const std::optional<std::string>& answer)
{
    check(answer.has_value());
    auto value = xq_JSONObject(*answer);
    check(value && value->is_object() && value->size() <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::useTemporarySandbox();
    std::string_view text = fuzz::textOf(data, size);
    Dispatch dispatch;
    auto execute = [&dispatch](XQModuleMethod method) { return dispatch.execute(std::move(method)); };

    // Script messages: the body as a structured value and as text.
    if (auto body = xq_JSONObject(text))
        XQModuleDispatcher::handleScriptMessage(*body, execute);
    XQModuleDispatcher::handleScriptMessage(base::Value(std::string(text)), execute);
    XQModuleDispatcher::handleScriptMessage(base::Value(static_cast<int64_t>(size)), execute);

    // Prompts: only "xq://?" texts are the bridge's, and a disposed page answers "{}".
    std::string prompt = "xq://?" + std::string(text);
    int before = dispatch.calls;
    check(XQModuleDispatcher::answerPrompt(prompt, true, execute) == std::string("{}"));
    check(dispatch.calls == before);
    checkPromptAnswer(XQModuleDispatcher::answerPrompt(prompt, false, execute));
    if (!text.starts_with("xq://?"))
        check(!XQModuleDispatcher::answerPrompt(text, false, execute));

    // Asynchronous calls were queued on the main loop.
    base::RunLoop::main().drain();
    return 0;
}
