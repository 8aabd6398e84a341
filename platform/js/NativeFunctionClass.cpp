/*
 * Runs native closures as script functions. JavaScriptCore holds a record as each function
 * object's private data; a call unpacks the record, wraps the arguments, runs the closure and
 * turns its outcome into a script value or a script Error. When the collector drops the function
 * object, its record is queued for a living context or deleted on the spot. The shared state's
 * mutex and alive flag decide which.
 */
#include "platform/js/NativeFunctionClass.h"

#include "platform/js/Context.h"
#include "platform/js/String.h"

#include <exception>

namespace js {

JSClassRef nativeFunctionClass()
{
    // One class serves the whole process; a function-local static is initialised once even if
    // threads race to it.
    static JSClassRef functionClass = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "Function";
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.callAsFunction = NativeFunctionCall::call;
        definition.finalize = NativeFunctionCall::finalize;
        return JSClassCreate(&definition);
    }();
    return functionClass;
}

JSValueRef NativeFunctionCall::call(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
    size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception)
{
    auto* record = static_cast<NativeFunctionRecord*>(JSObjectGetPrivate(function));
    // The record's context pointer is null once the closure has been released, so a call that
    // still arrives answers undefined.
    if (!record || !record->context || !record->function)
        return JSValueMakeUndefined(ctx);
    Context& context = *record->context;

    std::vector<ValueRef> args;
    args.reserve(argumentCount);
    for (size_t i = 0; i < argumentCount; ++i)
        args.emplace_back(context, arguments[i]);
    ValueRef receiver
        = thisObject ? ValueRef(context, thisObject) : ValueRef(context, JSValueMakeUndefined(ctx));

    // While a closure runs, released closures are not destroyed (it may be one of them).
    ++context.m_nativeCallDepth;
    ValueRef result;
    std::string failure;
    // No C++ exception may unwind through JavaScriptCore's frames, so both handlers turn it into
    // text. That text must not be empty, because an empty failure means success below.
    try {
        result = record->function(context, args, receiver);
    } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty())
            failure = "native function failed";
    } catch (...) {
        failure = "native function failed";
    }
    --context.m_nativeCallDepth;

    if (!failure.empty()) {
        String message(failure);
        JSValueRef messageValue = JSValueMakeString(ctx, message.get());
        *exception = JSObjectMakeError(ctx, 1, &messageValue, nullptr);
        return JSValueMakeUndefined(ctx);
    }
    return result.isEmpty() ? JSValueMakeUndefined(ctx) : result.raw();
}

void NativeFunctionCall::finalize(JSObjectRef function)
{
    // No call into JavaScriptCore from here: a finalizer may run on any thread, inside the
    // collector. The closure is destroyed later on the context's thread, or was already.
    auto* record = static_cast<NativeFunctionRecord*>(JSObjectGetPrivate(function));
    if (!record)
        return;
    // This copy keeps the mutex alive past the delete below, which drops the record's own
    // reference and perhaps the last other one.
    std::shared_ptr<ContextShared> shared = record->shared;
    {
        std::lock_guard lock(shared->mutex);
        // Both containers change under one lock, so a finalized record leaves live as it enters
        // collected.
        if (shared->alive) {
            shared->live.erase(record);
            shared->collected.push_back(record);
            return;
        }
    }
    delete record;
}

} // namespace js
