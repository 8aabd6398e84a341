#pragma once

#include "platform/base/Value.h"
#include "platform/js/Exception.h"
#include "platform/js/ValueRef.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace js {

class ProtectedValue;
struct NativeFunctionRecord;
struct ContextShared;

// One JavaScript context: its own global object. All contexts of the process share one virtual
// machine (one context group: one heap, one cache of compiled code), yet values never pass
// between contexts: no context is given another's values. A released context's objects go with
// the machine's next collection.
//
// Threads: a context is used on the thread that runs it, which in the engine is the main thread
// (contexts of other threads would take turns on the shared machine's lock);
// evaluation, calls, native functions and the exception handler all run there. Only the
// collector's finalizers may run elsewhere, and they merely hand released native functions back
// to the context, which destroys their closures on its own thread. JavaScriptCore's own lock is
// the only locking needed.
//
// Exceptions: script never raises C++ exceptions. Every exception that script raises while this
// layer runs it (syntax errors, thrown values, failures of the layer) is delivered to the exception
// handler; the operation that raised it answers an empty value. A C++ exception escaping a native
// function becomes a script Error with its message.
//
// A context must not be destroyed from inside one of its own native functions or handlers.
class Context {
public:
    using ExceptionHandler = std::function<void(Context& context, const Exception& exception)>;

    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // `prepare` runs once, just before the process's first context is made: a library that
    // shares JavaScriptCore with this layer and must set it up itself first registers here
    // (from a static initialiser, before any context can be made).
    static void setBeforeFirstContext(void (*prepare)());

    JSGlobalContextRef raw() const { return m_context; }
    ValueRef globalObject();

    // Evaluates script text; `sourceURL` and the 1-based `startingLine` appear in exceptions and
    // stacks. Answers the completion value, or an empty value when an exception was raised.
    ValueRef evaluate(std::string_view script, std::string_view sourceURL = {}, int startingLine = 1);

    // Properties of the global object.
    ValueRef global(std::string_view name);
    bool setGlobal(std::string_view name, const ValueRef& value);
    bool setGlobal(std::string_view name, const base::Value& value);
    bool deleteGlobal(std::string_view name);
    // Installs a native function as a global; answers the function.
    ValueRef setGlobalFunction(std::string_view name, NativeFunction function);

    // New values of this context.
    ValueRef makeUndefined();
    ValueRef makeNull();
    ValueRef makeBoolean(bool value);
    ValueRef makeNumber(double value);
    ValueRef makeString(std::string_view utf8);
    ValueRef makeObject();
    ValueRef makeArray(const std::vector<ValueRef>& items = {});
    ValueRef makeValue(const base::Value& value);
    // A function object that runs `function`. Its closure is destroyed on this thread: at the next
    // evaluate(), makeFunction() or collectGarbage() after the collector has finalized the function
    // object (never while a native function runs), or when the context is destroyed.
    ValueRef makeFunction(std::string_view name, NativeFunction function);
    // An ArrayBuffer holding its own copy of the bytes.
    ValueRef makeArrayBuffer(const std::vector<uint8_t>& bytes);

    // The handler that receives every exception; an empty handler leaves only the record below.
    void setExceptionHandler(ExceptionHandler handler);
    // The last exception reported, whichever handler is set.
    const std::optional<Exception>& lastException() const { return m_lastException; }
    void clearLastException() { m_lastException.reset(); }

    // Reports a thrown script value, for callers of the C API; does nothing for null.
    void reportException(JSValueRef exception);
    void reportException(const Exception& exception);

    // Asks the collector to run and destroys the closures of native functions it has released.
    void collectGarbage();

    // Closures of native functions still alive (for leak checks).
    size_t liveNativeFunctionCount() const;

private:
    friend class ProtectedValue;
    friend struct NativeFunctionCall;

    void registerProtected(ProtectedValue* handle) { m_protected.insert(handle); }
    void unregisterProtected(ProtectedValue* handle) { m_protected.erase(handle); }
    void destroyCollectedFunctions();
    void releaseAllFunctions();
    Exception describeException(JSValueRef exception);

    JSGlobalContextRef m_context { nullptr };
    JSValueRef m_functionPrototype { nullptr };
    std::shared_ptr<ContextShared> m_shared;
    std::unordered_set<ProtectedValue*> m_protected;
    ExceptionHandler m_exceptionHandler;
    std::optional<Exception> m_lastException;
    unsigned m_nativeCallDepth { 0 };
    unsigned m_reportDepth { 0 };
};

} // namespace js
