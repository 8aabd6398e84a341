/*
 * Turns a native answer into a call of the page's callback function, either as script text or as
 * values made in a JavaScript context. sendResultEvent checks the id, moves to the main thread,
 * logs the answer and then picks the route by the page's engine; the string and delete variants
 * take the script route whatever the engine. The script builders answer none for a refused id, and
 * evaluate drops a missing script or a null evalJs, so such answers end quietly. Nothing is stored
 * between calls.
 */
#include "XQEngine/bridge/XQResultDelivery.h"

#include "XQEngine/foundation/XQCallLog.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"

namespace {

bool refuseCallbackId(int64_t cbId)
{
    if (cbId >= 1)
        return false;
    if (base::Log::enabled())
        base::Log::line("cbId is error!");
    return true;
}

// With its secrets masked (XQCallLog).
void logAnswer(const XQResultDelivery::Page& page, int64_t cbId, const std::optional<base::Value>& ret,
    const std::optional<base::Value>& err, bool doDelete)
{
    XQCallLog::logAnswer(page.owner, cbId, ret, err, doDelete);
}

// Both texts are pasted in unquoted, so they must already be JavaScript expressions. With id 7,
// the literal "ok", undefined and doDelete set, the call reads kiv$bridge.callback(7, "ok",
// undefined, 1);
std::string callbackCall(int64_t cbId, const std::string& ret, const std::string& err, bool doDelete)
{
    return "kiv$bridge.callback(" + std::to_string(cbId) + ", " + ret + ", " + err + ", "
        + (doDelete ? "1" : "0") + ");";
}

// An error dictionary as JSON for the page to parse; any other error as undefined.
std::string errorText(const std::optional<base::Value>& err)
{
    if (err && err->is_object()) {
        // An object that cannot be written as JSON falls through to undefined, like an error that
        // is no object.
        if (auto json = xq_JSONString(*err))
            return "JSON.parse(" + escapedJsonString(*json) + ")";
    }
    return "undefined";
}

void evaluate(const XQResultDelivery::Page& page, const std::optional<std::string>& script)
{
    if (script && page.evalJs)
        page.evalJs(*script);
}

} // namespace

void XQResultDelivery::sendResultEvent(const Page& page, int64_t cbId, std::optional<base::Value> ret,
    std::optional<base::Value> err, bool doDelete)
{
    if (refuseCallbackId(cbId))
        return;
    if (!base::isMainThread()) {
        // The page is captured by value because the caller's reference may be gone when the task
        // runs. The second pass repeats the id check and then carries on, being on the main
        // thread.
        base::post([page, cbId, ret = std::move(ret), err = std::move(err), doDelete]() mutable {
            sendResultEvent(page, cbId, std::move(ret), std::move(err), doDelete);
        });
        return;
    }
    if (page.engine == Page::Engine::NativePage) {
        js::Context* context = page.jsContext ? page.jsContext() : nullptr;
        // Logged before the context is tested, so an answer to a native page without a context
        // still shows in the log.
        logAnswer(page, cbId, ret, err, doDelete);
        if (context)
            callNativePageCallback(*context, cbId, ret, err, doDelete);
        return;
    }
    // Filled in before logging, so the log shows the empty object the page will receive.
    if (!ret && !err)
        ret = base::Value::object();
    logAnswer(page, cbId, ret, err, doDelete);
    evaluate(page, callbackScript(cbId, ret, err, doDelete));
}

void XQResultDelivery::sendResultEventString(const Page& page, int64_t cbId,
    const std::optional<base::Value>& data, int32_t stringType, const std::optional<base::Value>& err,
    bool doDelete)
{
    if (refuseCallbackId(cbId))
        return;
    evaluate(page, stringCallbackScript(cbId, data, stringType, err, doDelete));
}

void XQResultDelivery::deleteCallback(const Page& page, int64_t cbId)
{
    evaluate(page, deleteCallbackScript(cbId));
}

std::optional<std::string> XQResultDelivery::callbackScript(
    int64_t cbId, const std::optional<base::Value>& ret, const std::optional<base::Value>& err, bool doDelete)
{
    if (cbId < 1)
        return std::nullopt;
    // The result's text is written straight from the value (no copy of it, no text value in
    // between): a dictionary or array as JSON for the page to parse, anything else as a string.
    static const base::Value emptyResult = base::Value::object();
    // A present result wins, an error alone leaves the result undefined, and with neither the page
    // gets an empty object. A null value counts as present and is sent as its description.
    const base::Value* data = ret ? &*ret : (err ? nullptr : &emptyResult);
    std::string retText = "undefined";
    if (data && (data->is_object() || data->is_array())) {
        // A container that cannot be written as JSON arrives as undefined.
        if (auto json = xq_JSONString(*data))
            retText = "JSON.parse(" + escapedJsonString(*json) + ")";
    } else if (data && data->is_string())
        retText = escapedJsonString(data->get_ref<const std::string&>());
    else if (data)
        retText = escapedJsonString(XQValueConversion::description(*data));
    return callbackCall(cbId, retText, errorText(err), doDelete);
}

std::optional<std::string> XQResultDelivery::stringCallbackScript(int64_t cbId,
    const std::optional<base::Value>& data, int32_t stringType, const std::optional<base::Value>& err,
    bool doDelete)
{
    if (cbId < 1)
        return std::nullopt;
    std::optional<std::string> text;
    if (data) {
        if (data->is_object() || data->is_array())
            text = xq_JSONString(*data);
        else if (data->is_string())
            text = data->get<std::string>();
        else
            text = XQValueConversion::description(*data);
    }
    std::string retText = "undefined";
    // With the text [1,2], type 0 hands the page an array, while any other type hands it the
    // five-character string. An object sent with a non-zero type therefore arrives as its JSON
    // text.
    if (text)
        retText = stringType != 0 ? escapedJsonString(*text) : "JSON.parse(" + escapedJsonString(*text) + ")";
    return callbackCall(cbId, retText, errorText(err), doDelete);
}

std::optional<std::string> XQResultDelivery::deleteCallbackScript(int64_t cbId)
{
    if (cbId < 1)
        return std::nullopt;
    return "kiv$bridge.deleteCallback(" + std::to_string(cbId) + ")";
}

void XQResultDelivery::callNativePageCallback(js::Context& context, int64_t cbId,
    const std::optional<base::Value>& ret, const std::optional<base::Value>& err, bool doDelete)
{
    js::ValueRef bridge = context.global("kiv$bridge");
    // A context whose page has no bridge object has no callback to run, so the answer is dropped.
    if (!bridge.isObject())
        return;
    js::ValueRef result = ret ? context.makeValue(*ret) : context.makeUndefined();
    js::ValueRef error = err ? context.makeValue(*err) : context.makeUndefined();
    if (!ret && !err)
        result = context.makeObject();
    bridge.invokeMethod("callback",
        { context.makeNumber(static_cast<double>(cbId)), result, error, context.makeBoolean(doDelete) });
}
