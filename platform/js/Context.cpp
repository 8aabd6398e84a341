#include "platform/js/Context.h"

#include "platform/js/NativeFunctionClass.h"
#include "platform/js/ProtectedValue.h"
#include "platform/js/String.h"
#include "platform/js/ValueConversion.h"

#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace js {

namespace {

    // A property of an error object read without reporting anything (getters may throw).
    JSValueRef quietProperty(JSContextRef ctx, JSObjectRef object, const char* name)
    {
        String key(name);
        JSValueRef ignored = nullptr;
        JSValueRef value = JSObjectGetProperty(ctx, object, key.get(), &ignored);
        return ignored ? nullptr : value;
    }

    std::string quietString(JSContextRef ctx, JSValueRef value)
    {
        if (!value || JSValueIsUndefined(ctx, value) || JSValueIsNull(ctx, value))
            return {};
        JSValueRef ignored = nullptr;
        String text = String::adopt(JSValueToStringCopy(ctx, value, &ignored));
        return ignored ? std::string() : text.utf8();
    }

    int quietInt(JSContextRef ctx, JSValueRef value)
    {
        if (!value || !JSValueIsNumber(ctx, value))
            return 0;
        double number = JSValueToNumber(ctx, value, nullptr);
        return std::isfinite(number) && number >= 0 && number < 2147483647.0 ? static_cast<int>(number) : 0;
    }

    // Every native page is a context of its own, so the page framework's functions (and the
    // page's) start cold in each page: JavaScriptCore interprets a function until its counter
    // (about 15 a call, 1 a loop turn) passes a threshold, 500 by default (100 for code compiled
    // before), and only then compiles it with its baseline compiler. A page that builds 1,001
    // components calls the framework's functions a thousand times each. With 10 for both, the
    // script of bench_native_page's realistic page took a median of 1.19 ms against 1.47 ms
    // (RealisticBuildAgainstRawYoga's script_ms, five runs side by side; 1.69 against 1.76 ms in
    // eight runs on a busier machine, whose runs vary by a quarter), the plain page's 0.645
    // against 0.661 ms; bench_native_list, bench_native_scroll and the native suites took the
    // same within their noise; 50 and 150 (one run) were no better on the two pages together.
    // JavaScriptCore freezes its options when it makes its first machine (a later change
    // crashes), and a web view of this process may make one before any context of ours (WebKit
    // hands script results and messages over as values of its own), so they are set as the
    // program loads. A threshold given in the environment ("JSC_thresholdForJITAfterWarmUp",
    // "JSC_thresholdForJITSoon") is left as given.
    constexpr int baselineThreshold = 10;

    // Once; also from the first context, should one be made while the program still loads.
    void compileEarlier()
    {
        [[maybe_unused]] static const bool set = [] {
            for (const char* name : { "thresholdForJITAfterWarmUp", "thresholdForJITSoon" }) {
                if (!std::getenv((std::string("JSC_") + name).c_str()))
                    jsc_options_set_int(name, baselineThreshold);
            }
            return true;
        }();
    }

    [[maybe_unused]] const bool compiledEarlier = (compileEarlier(), true);

    // What runs before the first context is made (setBeforeFirstContext).
    using Preparation = void (*)();
    constinit Preparation beforeFirstContext = nullptr;

    // One virtual machine for every context of the process: each context is its own global object,
    // and scripts of two contexts see nothing of each other, but the machine's parsed and compiled
    // code is kept across them, so a script run in many contexts (the native page framework) is
    // parsed once. A context of its own group started every page on a cold machine.
    JSContextGroupRef sharedGroup()
    {
        static JSContextGroupRef group = [] {
            compileEarlier();
            if (beforeFirstContext)
                beforeFirstContext();
            return JSContextGroupCreate();
        }();
        return group;
    }

} // namespace

void Context::setBeforeFirstContext(void (*prepare)())
{
    beforeFirstContext = prepare;
}

Context::Context()
    : m_context(JSGlobalContextCreateInGroup(sharedGroup(), nullptr))
    , m_shared(std::make_shared<ContextShared>())
{
    // Native functions take Function.prototype so that call, apply and bind work on them.
    JSObjectRef global = JSContextGetGlobalObject(m_context);
    JSValueRef function = quietProperty(m_context, global, "Function");
    if (function && JSValueIsObject(m_context, function))
        m_functionPrototype
            = quietProperty(m_context, JSValueToObject(m_context, function, nullptr), "prototype");
    if (m_functionPrototype)
        JSValueProtect(m_context, m_functionPrototype);
}

Context::~Context()
{
    // Closures go first, while the context can still run what their destructors do (a
    // ProtectedValue they hold unprotects itself); then the remaining protected handles; the
    // heap itself last.
    destroyCollectedFunctions();
    releaseAllFunctions();
    std::unordered_set<ProtectedValue*> handles;
    handles.swap(m_protected);
    for (ProtectedValue* handle : handles)
        handle->detachFromContext();

    std::vector<NativeFunctionRecord*> collected;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->alive = false;
        collected.swap(m_shared->collected);
    }
    for (NativeFunctionRecord* record : collected)
        delete record;

    if (m_functionPrototype)
        JSValueUnprotect(m_context, m_functionPrototype);
    // The context's objects are now garbage of the shared machine: told so, it collects them
    // soon, on its own timer, rather than amid the allocations of whatever runs next. Function
    // objects are finalized then; with the context marked gone, their (already emptied) records
    // are freed by the finalizer.
    JSGarbageCollect(m_context);
    JSGlobalContextRelease(m_context);
}

void Context::releaseAllFunctions()
{
    // A closure's destructor may make new functions; a few passes settle even that.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<NativeFunction> released;
        {
            std::lock_guard lock(m_shared->mutex);
            for (NativeFunctionRecord* record : m_shared->live) {
                record->context = nullptr;
                if (record->function) {
                    released.push_back(std::move(record->function));
                    record->function = nullptr;
                }
            }
        }
        destroyCollectedFunctions();
        if (released.empty())
            return;
        released.clear();
    }
}

void Context::destroyCollectedFunctions()
{
    std::vector<NativeFunctionRecord*> collected;
    {
        std::lock_guard lock(m_shared->mutex);
        collected.swap(m_shared->collected);
    }
    for (NativeFunctionRecord* record : collected)
        delete record;
}

size_t Context::liveNativeFunctionCount() const
{
    std::lock_guard lock(m_shared->mutex);
    size_t count = 0;
    for (NativeFunctionRecord* record : m_shared->live)
        count += record->function ? 1 : 0;
    for (NativeFunctionRecord* record : m_shared->collected)
        count += record->function ? 1 : 0;
    return count;
}

ValueRef Context::globalObject()
{
    return ValueRef(*this, JSContextGetGlobalObject(m_context));
}

ValueRef Context::evaluate(std::string_view script, std::string_view sourceURL, int startingLine)
{
    if (!m_nativeCallDepth)
        destroyCollectedFunctions();
    String text(script);
    String url = sourceURL.empty() ? String() : String(sourceURL);
    JSValueRef exception = nullptr;
    JSValueRef result
        = JSEvaluateScript(m_context, text.get(), nullptr, url.get(), std::max(startingLine, 1), &exception);
    if (exception) {
        reportException(exception);
        return {};
    }
    return ValueRef(*this, result);
}

ValueRef Context::global(std::string_view name)
{
    return globalObject().property(name);
}

bool Context::setGlobal(std::string_view name, const ValueRef& value)
{
    return globalObject().setProperty(name, value);
}

bool Context::setGlobal(std::string_view name, const base::Value& value)
{
    return globalObject().setProperty(name, value);
}

bool Context::deleteGlobal(std::string_view name)
{
    return globalObject().deleteProperty(name);
}

ValueRef Context::setGlobalFunction(std::string_view name, NativeFunction function)
{
    return globalObject().setFunction(name, std::move(function));
}

ValueRef Context::makeUndefined()
{
    return ValueRef(*this, JSValueMakeUndefined(m_context));
}

ValueRef Context::makeNull()
{
    return ValueRef(*this, JSValueMakeNull(m_context));
}

ValueRef Context::makeBoolean(bool value)
{
    return ValueRef(*this, JSValueMakeBoolean(m_context, value));
}

ValueRef Context::makeNumber(double value)
{
    return ValueRef(*this, JSValueMakeNumber(m_context, value));
}

ValueRef Context::makeString(std::string_view utf8)
{
    String text(utf8);
    return ValueRef(*this, JSValueMakeString(m_context, text.get()));
}

ValueRef Context::makeObject()
{
    return ValueRef(*this, JSObjectMake(m_context, nullptr, nullptr));
}

ValueRef Context::makeArray(const std::vector<ValueRef>& items)
{
    std::vector<JSValueRef> values;
    values.reserve(items.size());
    for (const ValueRef& item : items)
        values.push_back(item.isEmpty() ? JSValueMakeUndefined(m_context) : item.raw());
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(m_context, values.size(), values.data(), &exception);
    if (exception) {
        reportException(exception);
        return {};
    }
    return ValueRef(*this, array);
}

ValueRef Context::makeValue(const base::Value& value)
{
    return ValueRef(*this, fromValue(*this, value));
}

ValueRef Context::makeFunction(std::string_view name, NativeFunction function)
{
    if (!m_nativeCallDepth)
        destroyCollectedFunctions();
    auto* record = new NativeFunctionRecord { std::move(function), this, m_shared };
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->live.insert(record);
    }
    JSObjectRef object = JSObjectMake(m_context, nativeFunctionClass(), record);
    if (!name.empty()) {
        String key("name");
        String text(name);
        JSObjectSetProperty(m_context, object, key.get(), JSValueMakeString(m_context, text.get()),
            kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontEnum, nullptr);
    }
    // After the name: Function.prototype's read-only "name" would refuse it.
    if (m_functionPrototype)
        JSObjectSetPrototype(m_context, object, m_functionPrototype);
    return ValueRef(*this, object);
}

ValueRef Context::makeArrayBuffer(const std::vector<uint8_t>& bytes)
{
    // The buffer owns a copy; the collector frees it with the buffer, from whichever thread.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!copy)
        return {};
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    JSValueRef exception = nullptr;
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        m_context, copy, bytes.size(), [](void* data, void*) { std::free(data); }, nullptr, &exception);
    if (exception || !buffer) {
        if (!buffer)
            std::free(copy);
        reportException(exception);
        return {};
    }
    return ValueRef(*this, buffer);
}

void Context::setExceptionHandler(ExceptionHandler handler)
{
    m_exceptionHandler = std::move(handler);
}

void Context::reportException(JSValueRef exception)
{
    if (exception)
        reportException(describeException(exception));
}

void Context::reportException(const Exception& exception)
{
    m_lastException = exception;
    // An exception raised by the handler itself is recorded but not delivered again.
    if (!m_exceptionHandler || m_reportDepth)
        return;
    ExceptionHandler handler = m_exceptionHandler;
    ++m_reportDepth;
    try {
        handler(*this, exception);
    } catch (...) {
    }
    --m_reportDepth;
}

Exception Context::describeException(JSValueRef value)
{
    Exception exception;
    exception.text = quietString(m_context, value);
    if (!JSValueIsObject(m_context, value)) {
        exception.message = exception.text;
        return exception;
    }
    JSObjectRef object = JSValueToObject(m_context, value, nullptr);
    JSValueRef name = quietProperty(m_context, object, "name");
    JSValueRef message = quietProperty(m_context, object, "message");
    if (name && JSValueIsString(m_context, name))
        exception.name = quietString(m_context, name);
    if (message && JSValueIsString(m_context, message))
        exception.message = quietString(m_context, message);
    else
        exception.message = exception.text;
    exception.sourceURL = quietString(m_context, quietProperty(m_context, object, "sourceURL"));
    exception.line = quietInt(m_context, quietProperty(m_context, object, "line"));
    exception.column = quietInt(m_context, quietProperty(m_context, object, "column"));
    JSValueRef stack = quietProperty(m_context, object, "stack");
    if (stack && JSValueIsString(m_context, stack))
        exception.stack = quietString(m_context, stack);
    return exception;
}

void Context::collectGarbage()
{
    JSGarbageCollect(m_context);
    if (!m_nativeCallDepth)
        destroyCollectedFunctions();
}

} // namespace js
