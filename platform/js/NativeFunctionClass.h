#pragma once

#include "platform/js/ValueRef.h"

#include <JavaScriptCore/JavaScript.h>

#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace js {

class Context;
struct NativeFunctionRecord;

// The part of a context that the collector's finalizers reach, possibly from another thread and
// possibly after the context is gone; guarded by its mutex.
struct ContextShared {
    std::mutex mutex;
    bool alive { true };
    std::unordered_set<NativeFunctionRecord*> live;
    // Finalized function objects whose closures wait to be destroyed on the context's thread.
    std::vector<NativeFunctionRecord*> collected;
};

// The private data of one native function object.
struct NativeFunctionRecord {
    NativeFunction function;
    Context* context { nullptr }; // null once the context has released the closure
    std::shared_ptr<ContextShared> shared;
};

// The class of native function objects: calls run the record's closure, finalization hands the
// record back to its context (or frees it when the context is gone).
JSClassRef nativeFunctionClass();

struct NativeFunctionCall {
    static JSValueRef call(JSContextRef ctx, JSObjectRef function, JSObjectRef thisObject,
        size_t argumentCount, const JSValueRef arguments[], JSValueRef* exception);
    static void finalize(JSObjectRef function);
};

} // namespace js
