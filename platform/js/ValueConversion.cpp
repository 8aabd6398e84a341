/*
 * Converts script values to base::Value trees and back, following JSON.stringify in much of what
 * it drops or replaces. Both directions recurse through containers up to maxConversionDepth, and
 * put null where a container cannot be converted. The way from script can run script code, through
 * getters and toJSON, so exceptions are caught at each such step and reported to the context.
 * Binary data skips member-by-member conversion: the two byte accessors at the end lend a view of
 * the script's memory, which the converter copies at once.
 */
#include "platform/js/ValueConversion.h"

#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"
#include "platform/base/Owned.h"
#include "platform/js/Context.h"
#include "platform/js/String.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace js {

namespace {

    // Up to this magnitude a double holds every integer exactly.
    constexpr double maxSafeInteger = 9007199254740991.0; // 2^53 - 1

    void reportConversionFailure(Context& context, const char* message)
    {
        Exception exception;
        exception.name = "TypeError";
        exception.message = message;
        exception.text = std::string("TypeError: ") + message;
        context.reportException(exception);
    }

    // Names the conversions look up on every object, made once: a JSStringRef belongs to no
    // context and is safe to share between threads.
    JSStringRef staticName(const char* text)
    {
        return JSStringCreateWithUTF8CString(text);
    }

    JSStringRef toJSONName()
    {
        static JSStringRef name = staticName("toJSON");
        return name;
    }

    JSStringRef lengthName()
    {
        static JSStringRef name = staticName("length");
        return name;
    }

    JSStringRef emptyName()
    {
        static JSStringRef name = staticName("");
        return name;
    }

    // Not-a-number and the infinities become null. Whole numbers in the exact range become
    // integers, so 3.0 gives 3 and -0.0 gives 0; 2.5 stays a double, and so does 1e300, which is
    // whole but would overflow the cast.
    base::Value numberValue(double number)
    {
        if (!std::isfinite(number))
            return nullptr;
        if (std::trunc(number) == number && std::fabs(number) <= maxSafeInteger)
            return static_cast<int64_t>(number);
        return number;
    }

    // One conversion from script to Value. It keeps the objects on the path from the root to the
    // member being converted, which is what tells a cycle from an object merely reached twice.
    class ScriptToValue {
    public:
        explicit ScriptToValue(Context& context, std::string* failure = nullptr)
            : m_context(context)
            , m_ctx(context.raw())
            , m_failure(failure)
        {
        }

        bool failed() const { return m_failed; }

        // An empty optional means the value has no counterpart: convertMembers() then leaves the
        // member out, while convertArray() stores null to keep the positions. A failed container
        // is different: it yields a null value, not an empty optional.
        std::optional<base::Value> convert(JSValueRef value, bool useToJSON = true)
        {
            switch (JSValueGetType(m_ctx, value)) {
            case kJSTypeNull:
                return base::Value(nullptr);
            case kJSTypeBoolean:
                return base::Value(JSValueToBoolean(m_ctx, value));
            case kJSTypeNumber:
                return numberValue(JSValueToNumber(m_ctx, value, nullptr));
            case kJSTypeString:
                // The string copy arrives retained; adopting it releases it once the text has been
                // taken.
                return base::Value(toUTF8(String::adopt(JSValueToStringCopy(m_ctx, value, nullptr)).get()));
            case kJSTypeObject:
                // An object value is its object reference: no conversion call needed.
                return convertObject(const_cast<JSObjectRef>(value), useToJSON);
            default: // undefined, symbols, big integers
                return std::nullopt;
            }
        }

    private:
        std::optional<base::Value> convertObject(JSObjectRef object, bool useToJSON)
        {
            if (!object || JSObjectIsFunction(m_ctx, object))
                return std::nullopt;
            // Bytes cross as bytes: one copy from where the script keeps them.
            if (auto bytes = viewBytes(m_ctx, object))
                return base::Value::binary(std::vector<uint8_t>(bytes->begin(), bytes->end()));
            if (auto bytes = bufferBytes(m_ctx, object))
                return base::Value::binary(std::vector<uint8_t>(bytes->begin(), bytes->end()));
            // Runs before the object joins the path, so a toJSON that returns its own object is
            // not mistaken for a cycle. The result's own toJSON is not called, but those of its
            // members are.
            if (useToJSON) {
                if (auto replaced = callToJSON(object))
                    return convert(*replaced, false);
            }
            // Only ancestors count. With a.self = a the path holds a when the member is reached,
            // and this fails; in {p: o, q: o} the first o has been popped before q is converted,
            // so both succeed.
            if (std::find(m_path.begin(), m_path.end(), object) != m_path.end())
                return fail("cyclic object value", "refers to itself");
            // Also ends the recursion when each toJSON wraps its object in a fresh one, which the
            // cycle test cannot recognise.
            if (m_path.size() >= maxConversionDepth)
                return fail("object nested too deeply",
                    "nests deeper than " + std::to_string(maxConversionDepth) + " levels");

            // The push and pop must stay paired: a leftover entry would make a later sibling look
            // like a cycle and count towards the depth.
            m_path.push_back(object);
            base::Value result
                = JSValueIsArray(m_ctx, object) ? convertArray(object) : convertMembers(object);
            m_path.pop_back();
            return result;
        }

        // The result of the object's toJSON function (dates have one), when it has one.
        std::optional<JSValueRef> callToJSON(JSObjectRef object)
        {
            JSValueRef exception = nullptr;
            JSValueRef function = JSObjectGetProperty(m_ctx, object, toJSONName(), &exception);
            if (exception) {
                m_context.reportException(exception);
                // Undefined makes the caller drop the object. An empty optional would instead mean
                // that there is no toJSON, and the object's own members would be converted.
                return JSValueMakeUndefined(m_ctx);
            }
            if (!JSValueIsObject(m_ctx, function))
                return std::nullopt;
            JSObjectRef callable = JSValueToObject(m_ctx, function, nullptr);
            if (!JSObjectIsFunction(m_ctx, callable))
                return std::nullopt;
            // The same key is passed whatever member is being converted, so a toJSON cannot learn
            // its position from it.
            JSValueRef key = JSValueMakeString(m_ctx, emptyName());
            JSValueRef result = JSObjectCallAsFunction(m_ctx, callable, object, 1, &key, &exception);
            if (exception) {
                m_context.reportException(exception);
                return JSValueMakeUndefined(m_ctx);
            }
            return result;
        }

        base::Value convertArray(JSObjectRef array)
        {
            base::Value result = base::Value::array();
            double length
                = JSValueToNumber(m_ctx, JSObjectGetProperty(m_ctx, array, lengthName(), nullptr), nullptr);
            // A page sets any length on an empty array: past the engine's counts it is refused
            // rather than filled with billions of holes.
            if (length > base::limits::maxCount)
                return fail("array too long",
                    "holds an array of more than "
                        + std::to_string(static_cast<int64_t>(base::limits::maxCount)) + " elements");
            // The length is read once, before any element getter runs. If a getter shortens the
            // array, the missing elements read as undefined and become null; elements added
            // meanwhile are ignored.
            size_t count = base::boundedInteger<size_t>(std::isfinite(length) ? length : 0);
            for (size_t i = 0; i < count; ++i) {
                JSValueRef exception = nullptr;
                JSValueRef element
                    = JSObjectGetPropertyAtIndex(m_ctx, array, static_cast<unsigned>(i), &exception);
                if (exception) {
                    m_context.reportException(exception);
                    // Null holds the place of an element whose getter threw, so later elements
                    // keep their indexes.
                    result.push_back(nullptr);
                    continue;
                }
                std::optional<base::Value> converted = convert(element);
                // Holes, undefined and functions become null: [1, , 3] gives [1, null, 3].
                result.push_back(converted ? std::move(*converted) : base::Value(nullptr));
            }
            return result;
        }

        base::Value convertMembers(JSObjectRef object)
        {
            base::Value result = base::Value::object();
            // The name list is a snapshot owned here and released on every way out. A member that
            // an earlier getter deletes reads as undefined and is left out.
            base::Owned<OpaqueJSPropertyNameArray, JSPropertyNameArrayRelease> owned(
                JSObjectCopyPropertyNames(m_ctx, object));
            JSPropertyNameArrayRef names = owned.get();
            size_t count = JSPropertyNameArrayGetCount(names);
            for (size_t i = 0; i < count; ++i) {
                JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
                JSValueRef exception = nullptr;
                JSValueRef member = JSObjectGetProperty(m_ctx, object, name, &exception);
                if (exception) {
                    m_context.reportException(exception);
                    continue;
                }
                // Members without a counterpart vanish: {a: undefined, b: 1} gives {"b": 1}.
                if (std::optional<base::Value> converted = convert(member))
                    result[toUTF8(name)] = std::move(*converted);
            }
            return result;
        }

        // Reported once to the context's handler, or told to the caller who asked for the failure.
        base::Value fail(const char* message, std::string told)
        {
            // Only the first failure is told; later ones still yield null while the rest of the
            // tree is converted.
            if (!m_failed) {
                m_failed = true;
                if (m_failure)
                    *m_failure = std::move(told);
                else
                    reportConversionFailure(m_context, message);
            }
            return nullptr;
        }

        Context& m_context;
        JSContextRef m_ctx;
        // Null when failures go to the context's handler.
        std::string* m_failure;
        // The containers being converted, outermost first; its size is the current depth.
        std::vector<JSObjectRef> m_path;
        bool m_failed { false };
    };

    // One conversion from Value to script. The depth travels as an argument: the root has 0 and
    // each container's children one more, so maxConversionDepth nested containers pass and the
    // next becomes null.
    class ValueToScript {
    public:
        explicit ValueToScript(Context& context)
            : m_context(context)
            , m_ctx(context.raw())
        {
        }

        JSValueRef convert(const base::Value& value, unsigned depth = 0)
        {
            switch (value.type()) {
            case base::ValueType::null:
                return JSValueMakeNull(m_ctx);
            case base::ValueType::boolean:
                return JSValueMakeBoolean(m_ctx, value.get<bool>());
            case base::ValueType::number_integer:
                // Script numbers are doubles, so integers beyond 2^53 may be rounded:
                // 9007199254740993 arrives as 9007199254740992.
                return JSValueMakeNumber(m_ctx, static_cast<double>(value.get<int64_t>()));
            case base::ValueType::number_unsigned:
                return JSValueMakeNumber(m_ctx, static_cast<double>(value.get<uint64_t>()));
            case base::ValueType::number_float:
                return JSValueMakeNumber(m_ctx, value.get<double>());
            case base::ValueType::string:
                return JSValueMakeString(m_ctx, String(value.get_ref<const std::string&>()).get());
            case base::ValueType::array:
                return depth >= maxConversionDepth ? fail() : convertArray(value, depth);
            case base::ValueType::object:
                return depth >= maxConversionDepth ? fail() : convertObject(value, depth);
            case base::ValueType::discarded:
                return JSValueMakeUndefined(m_ctx);
            case base::ValueType::binary:
                // Bytes reach the script as an ArrayBuffer that owns its copy of them.
                if (JSValueRef buffer = m_context.makeArrayBuffer(value.get_binary()).raw())
                    return buffer;
                // Reached when no buffer could be made and the ValueRef came back empty.
                return JSValueMakeNull(m_ctx);
            default:
                return JSValueMakeNull(m_ctx);
            }
        }

    private:
        // Containers are made first and filled element by element, so that every value made so far
        // is reachable from one the collector sees on the stack.
        JSValueRef convertArray(const base::Value& value, unsigned depth)
        {
            JSObjectRef array = JSObjectMakeArray(m_ctx, 0, nullptr, nullptr);
            unsigned index = 0;
            for (const base::Value& element : value)
                JSObjectSetPropertyAtIndex(m_ctx, array, index++, convert(element, depth + 1), nullptr);
            return array;
        }

        JSValueRef convertObject(const base::Value& value, unsigned depth)
        {
            JSObjectRef object = JSObjectMake(m_ctx, nullptr, nullptr);
            for (const auto& [key, member] : value.items()) {
                // Going through String keeps NUL characters inside keys, which a C string would
                // cut short.
                String name(key);
                JSObjectSetProperty(
                    m_ctx, object, name.get(), convert(member, depth + 1), kJSPropertyAttributeNone, nullptr);
            }
            return object;
        }

        JSValueRef fail()
        {
            // A tree with many branches that are too deep is reported once, while each of those
            // branches becomes null.
            if (!m_failed) {
                m_failed = true;
                reportConversionFailure(m_context, "object nested too deeply");
            }
            return JSValueMakeNull(m_ctx);
        }

        Context& m_context;
        JSContextRef m_ctx;
        bool m_failed { false };
    };

} // namespace

// After a cycle, excess depth or an overlong array this still answers a value, with null at the
// failing place; the failure goes to the context's exception handler.
std::optional<base::Value> toValue(Context& context, JSValueRef value)
{
    if (!value)
        return std::nullopt;
    return ScriptToValue(context).convert(value);
}

// Here such a failure empties the whole result and fills the text instead of reaching the handler.
// An empty result with empty text means the value has no counterpart, as with undefined or a
// function. Exceptions thrown by getters or toJSON still go to the handler and do not count as
// failures.
std::optional<base::Value> toValue(Context& context, JSValueRef value, std::string& failure)
{
    failure.clear();
    if (!value)
        return std::nullopt;
    ScriptToValue conversion(context, &failure);
    std::optional<base::Value> result = conversion.convert(value);
    if (conversion.failed())
        return std::nullopt;
    return result;
}

JSValueRef fromValue(Context& context, const base::Value& value)
{
    return ValueToScript(context).convert(value);
}

// An empty optional means the value is not a typed array; an empty span means it is one without
// readable bytes. The span borrows the script's memory, so use or copy it before script runs again
// or the object can be collected.
std::optional<std::span<const uint8_t>> viewBytes(JSContextRef ctx, JSValueRef value)
{
    if (!value)
        return std::nullopt;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx, value, nullptr);
    if (type == kJSTypedArrayTypeNone || type == kJSTypedArrayTypeArrayBuffer)
        return std::nullopt;
    // The bytes pointer is the start of the whole backing buffer; the view begins at its offset.
    JSObjectRef object = const_cast<JSObjectRef>(value);
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
    size_t length = JSObjectGetTypedArrayByteLength(ctx, object, nullptr);
    JSObjectRef buffer = JSObjectGetTypedArrayBuffer(ctx, object, nullptr);
    size_t bufferLength = buffer ? JSObjectGetArrayBufferByteLength(ctx, buffer, nullptr) : 0;
    // The subtraction cannot wrap, because the offset has already been checked, whereas offset +
    // length could. For a 16-byte buffer viewed from offset 4 for 8 bytes, 8 is within 12 and the
    // span covers bytes 4 to 11.
    if (!bytes || offset > bufferLength || length > bufferLength - offset)
        return std::span<const uint8_t>();
    return std::span<const uint8_t>(bytes + offset, length);
}

// The counterpart of viewBytes() for a plain ArrayBuffer, with the same borrowing rule; no value
// satisfies both.
std::optional<std::span<const uint8_t>> bufferBytes(JSContextRef ctx, JSValueRef value)
{
    if (!value || JSValueGetTypedArrayType(ctx, value, nullptr) != kJSTypedArrayTypeArrayBuffer)
        return std::nullopt;
    JSObjectRef object = const_cast<JSObjectRef>(value);
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx, object, nullptr));
    size_t length = JSObjectGetArrayBufferByteLength(ctx, object, nullptr);
    // A buffer without a data pointer still counts as bytes, so it converts to empty binary and
    // not to an object.
    if (!bytes)
        return std::span<const uint8_t>();
    return std::span<const uint8_t>(bytes, length);
}

} // namespace js
