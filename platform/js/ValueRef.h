#pragma once

#include "platform/base/Value.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace js {

class Context;
class ValueRef;

// A native function callable from script: the arguments as given (missing ones are not padded)
// and the receiver (undefined for a plain call). An empty result is undefined.
using NativeFunction = std::function<ValueRef(
    Context& context, const std::vector<ValueRef>& args, const ValueRef& thisObject)>;

// A script value of one context, or empty. It is a plain reference: JavaScriptCore keeps the value
// alive while it is reachable from script or found on the native stack, so a ValueRef lives on
// the stack, for the span of a call. Values kept past that, or gathered in heap containers while
// more script values are made, belong in a ProtectedValue. A ValueRef must not outlive its context.
//
// Every operation reports a script exception it raises to the context's exception handler and
// answers empty (undefined), false or nothing; none throws. An empty ValueRef behaves as undefined.
class ValueRef {
public:
    ValueRef() = default;
    ValueRef(Context& context, JSValueRef value);

    Context* context() const { return m_context; }
    JSValueRef raw() const { return m_value; }
    // The object, or null when the value is no object.
    JSObjectRef rawObject() const;

    bool isEmpty() const { return !m_value; }
    bool isUndefined() const; // true for an empty value too
    bool isNull() const;
    bool isNullOrUndefined() const { return isUndefined() || isNull(); }
    bool isBoolean() const;
    bool isNumber() const;
    bool isString() const;
    bool isObject() const;
    bool isArray() const;
    bool isFunction() const;
    bool isDate() const;
    bool isArrayBuffer() const;
    bool isTypedArray() const;
    // The same value (===).
    bool strictEquals(const ValueRef& other) const;

    // The script's own conversions: truth, ToNumber (NaN on failure), ToString ("5" for 5,
    // "undefined" for an empty value).
    bool toBoolean() const;
    double toNumber() const;
    std::string toString() const;

    // Conversion to the engine's value type as JSON sees values: nothing for undefined, functions
    // and symbols; see ValueConversion.h.
    std::optional<base::Value> toValue() const;

    // Properties of an object; on anything else, reads answer empty and writes fail.
    ValueRef property(std::string_view name) const;
    bool hasProperty(std::string_view name) const;
    bool setProperty(std::string_view name, const ValueRef& value) const;
    bool setProperty(std::string_view name, const base::Value& value) const;
    bool deleteProperty(std::string_view name) const;
    ValueRef at(unsigned index) const;
    bool setAt(unsigned index, const ValueRef& value) const;
    // The enumerable property names, as for-in visits them.
    std::vector<std::string> propertyNames() const;
    // The "length" of an array (0 for anything else).
    size_t arrayLength() const;

    // Installs a native function as a property of this object; answers the function.
    ValueRef setFunction(std::string_view name, NativeFunction function) const;

    // Calls this value as a function. Calling something that is not a function reports a
    // TypeError. The empty result (undefined) on failure.
    ValueRef call(const std::vector<ValueRef>& args = {}) const;
    ValueRef call(const std::vector<ValueRef>& args, const ValueRef& thisObject) const;
    // Calls the member `name` of this object with this object as receiver.
    ValueRef invokeMethod(std::string_view name, const std::vector<ValueRef>& args = {}) const;
    // `new value(...args)`.
    ValueRef construct(const std::vector<ValueRef>& args = {}) const;

    // A copy of the bytes of an ArrayBuffer (nothing for any other value, typed arrays included),
    // and of the bytes a typed array views (nothing for any other value, ArrayBuffers included).
    std::optional<std::vector<uint8_t>> arrayBufferBytes() const;
    std::optional<std::vector<uint8_t>> typedArrayBytes() const;

private:
    JSContextRef ctx() const;
    bool reportIfThrown(JSValueRef exception) const;

    Context* m_context { nullptr };
    JSValueRef m_value { nullptr };
};

} // namespace js
