/*
 * Wraps JavaScriptCore's C calls so that native code can read, change, call and construct script
 * values without handling exceptions itself. Operations on objects first fetch the object through
 * rawObject(), which is null for an empty or primitive value; passing that check also proves there
 * is a context to dereference. Calls that can raise are given a local exception slot, and
 * reportIfThrown() hands whatever lands there to the context before a fallback is returned. Misuse
 * noticed on the native side, such as calling a number, takes the same route with a TypeError
 * built here.
 */
#include "platform/js/ValueRef.h"

#include "platform/base/Owned.h"
#include "platform/js/Context.h"
#include "platform/js/String.h"
#include "platform/js/ValueConversion.h"

#include <cmath>
#include <limits>

namespace js {

namespace {

    // How a value that cannot be called or used as an object is named in the TypeError reported.
    std::string describeType(JSContextRef ctx, JSValueRef value)
    {
        // An empty reference has no value to ask JavaScriptCore about, so it is named as the
        // undefined it behaves as: calling one reports "undefined is not a function".
        if (!value)
            return "undefined";
        switch (JSValueGetType(ctx, value)) {
        case kJSTypeUndefined:
            return "undefined";
        case kJSTypeNull:
            return "null";
        case kJSTypeBoolean:
            return "a boolean";
        case kJSTypeNumber:
            return "a number";
        case kJSTypeString:
            return "a string";
        case kJSTypeSymbol:
            return "a symbol";
        case kJSTypeObject:
            return "an object";
        // Keeps the message readable for a value type the cases above do not list.
        default:
            return "a value";
        }
    }

    // Fills in an exception by hand, since no script threw one. The text joins name and message,
    // as in "TypeError: a number is not a function".
    Exception typeError(std::string message)
    {
        Exception exception;
        exception.name = "TypeError";
        exception.message = std::move(message);
        // The parameter has been moved from by now, so the text must be built from the stored
        // message.
        exception.text = "TypeError: " + exception.message;
        return exception;
    }

} // namespace

// A non-null value must come with its context. The methods rely on this: many test only m_value
// and then use m_context unchecked.
ValueRef::ValueRef(Context& context, JSValueRef value)
    : m_context(&context)
    , m_value(value)
{
}

// Null for a default-constructed reference, which is why callers test the value before passing
// this to JavaScriptCore.
JSContextRef ValueRef::ctx() const
{
    return m_context ? m_context->raw() : nullptr;
}

// Turns the exception slot of a finished call into a yes or no, reporting on the way. Callers must
// test it before trusting the call's result. The context is dereferenced only when something was
// thrown, which takes a call made with a real context.
bool ValueRef::reportIfThrown(JSValueRef exception) const
{
    if (!exception)
        return false;
    m_context->reportException(exception);
    return true;
}

// The conversion gets no exception slot because the value is already known to be an object, so
// nothing has to be converted and nothing can throw.
JSObjectRef ValueRef::rawObject() const
{
    return isObject() ? JSValueToObject(ctx(), m_value, nullptr) : nullptr;
}

bool ValueRef::isUndefined() const
{
    return !m_value || JSValueIsUndefined(ctx(), m_value);
}
bool ValueRef::isNull() const
{
    return m_value && JSValueIsNull(ctx(), m_value);
}
bool ValueRef::isBoolean() const
{
    return m_value && JSValueIsBoolean(ctx(), m_value);
}
bool ValueRef::isNumber() const
{
    return m_value && JSValueIsNumber(ctx(), m_value);
}
bool ValueRef::isString() const
{
    return m_value && JSValueIsString(ctx(), m_value);
}
bool ValueRef::isObject() const
{
    return m_value && JSValueIsObject(ctx(), m_value);
}
bool ValueRef::isArray() const
{
    return m_value && JSValueIsArray(ctx(), m_value);
}
bool ValueRef::isDate() const
{
    return m_value && JSValueIsDate(ctx(), m_value);
}

bool ValueRef::isFunction() const
{
    JSObjectRef object = rawObject();
    return object && JSObjectIsFunction(ctx(), object);
}

// JavaScriptCore counts ArrayBuffer among its typed array types, so one query serves both this
// test and isTypedArray(), and no value passes both.
bool ValueRef::isArrayBuffer() const
{
    return m_value && JSValueGetTypedArrayType(ctx(), m_value, nullptr) == kJSTypedArrayTypeArrayBuffer;
}

bool ValueRef::isTypedArray() const
{
    if (!m_value)
        return false;
    JSTypedArrayType type = JSValueGetTypedArrayType(ctx(), m_value, nullptr);
    return type != kJSTypedArrayTypeNone && type != kJSTypedArrayTypeArrayBuffer;
}

// Empty equals empty and also equals a real script undefined, but not null. Two non-empty values
// are left to the script's ===, so NaN differs from itself.
bool ValueRef::strictEquals(const ValueRef& other) const
{
    if (isEmpty() || other.isEmpty())
        return isUndefined() && other.isUndefined();
    return JSValueIsStrictEqual(ctx(), m_value, other.m_value);
}

// Needs no exception slot: truth conversion runs no script and cannot throw.
bool ValueRef::toBoolean() const
{
    return m_value && JSValueToBoolean(ctx(), m_value);
}

// May run script, since an object is converted through its own valueOf or toString. A symbol
// throws, which is reported and gives NaN.
double ValueRef::toNumber() const
{
    if (!m_value)
        return std::numeric_limits<double>::quiet_NaN();
    JSValueRef exception = nullptr;
    double number = JSValueToNumber(ctx(), m_value, &exception);
    return reportIfThrown(exception) ? std::numeric_limits<double>::quiet_NaN() : number;
}

std::string ValueRef::toString() const
{
    if (!m_value)
        return "undefined";
    JSValueRef exception = nullptr;
    // The copy is owned by the caller, so it is adopted at once and released on both paths, thrown
    // or not.
    String text = String::adopt(JSValueToStringCopy(ctx(), m_value, &exception));
    return reportIfThrown(exception) ? std::string() : text.utf8();
}

std::optional<base::Value> ValueRef::toValue() const
{
    if (!m_value)
        return std::nullopt;
    return js::toValue(*m_context, m_value);
}

// A getter may run script here. A missing property gives a non-empty reference holding undefined,
// while a non-object or a throwing getter gives an empty one; isUndefined() is true for all of
// these, isEmpty() only for the last two.
ValueRef ValueRef::property(std::string_view name) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return {};
    String key(name);
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetProperty(ctx(), object, key.get(), &exception);
    return reportIfThrown(exception) ? ValueRef() : ValueRef(*m_context, value);
}

// Inherited properties count too, so "toString" is found on an ordinary object.
bool ValueRef::hasProperty(std::string_view name) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return false;
    String key(name);
    return JSObjectHasProperty(ctx(), object, key.get());
}

bool ValueRef::setProperty(std::string_view name, const ValueRef& value) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return false;
    String key(name);
    JSValueRef exception = nullptr;
    // JavaScriptCore must be given a real value, so an empty reference is stored as undefined. The
    // property then exists, unlike after deleteProperty().
    JSValueRef raw = value.isEmpty() ? JSValueMakeUndefined(ctx()) : value.raw();
    JSObjectSetProperty(ctx(), object, key.get(), raw, kJSPropertyAttributeNone, &exception);
    return !reportIfThrown(exception);
}

bool ValueRef::setProperty(std::string_view name, const base::Value& value) const
{
    // Checked before converting, both to spare the work and because the conversion dereferences
    // the context, which an empty reference lacks.
    if (!isObject())
        return false;
    return setProperty(name, ValueRef(*m_context, fromValue(*m_context, value)));
}

bool ValueRef::deleteProperty(std::string_view name) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return false;
    String key(name);
    JSValueRef exception = nullptr;
    bool deleted = JSObjectDeleteProperty(ctx(), object, key.get(), &exception);
    // False either when the deletion threw or when the script engine refused it, as for a
    // non-configurable property.
    return !reportIfThrown(exception) && deleted;
}

ValueRef ValueRef::at(unsigned index) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return {};
    JSValueRef exception = nullptr;
    JSValueRef value = JSObjectGetPropertyAtIndex(ctx(), object, index, &exception);
    return reportIfThrown(exception) ? ValueRef() : ValueRef(*m_context, value);
}

bool ValueRef::setAt(unsigned index, const ValueRef& value) const
{
    JSObjectRef object = rawObject();
    if (!object)
        return false;
    JSValueRef exception = nullptr;
    JSValueRef raw = value.isEmpty() ? JSValueMakeUndefined(ctx()) : value.raw();
    JSObjectSetPropertyAtIndex(ctx(), object, index, raw, &exception);
    return !reportIfThrown(exception);
}

std::vector<std::string> ValueRef::propertyNames() const
{
    std::vector<std::string> names;
    JSObjectRef object = rawObject();
    if (!object)
        return names;
    // The name array is a copy owned here and released on return. The names inside it belong to
    // the array, so each is turned into UTF-8 while it is still alive.
    base::Owned<OpaqueJSPropertyNameArray, JSPropertyNameArrayRelease> owned(
        JSObjectCopyPropertyNames(ctx(), object));
    JSPropertyNameArrayRef array = owned.get();
    size_t count = JSPropertyNameArrayGetCount(array);
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back(toUTF8(JSPropertyNameArrayGetNameAtIndex(array, i)));
    return names;
}

size_t ValueRef::arrayLength() const
{
    if (!isArray())
        return 0;
    double length = property("length").toNumber();
    // Reading the length can fail and give NaN. Testing for finite and positive first keeps the
    // cast to size_t defined; everything else counts as 0.
    return std::isfinite(length) && length > 0 ? static_cast<size_t>(length) : 0;
}

// The function is returned only if it was really installed. When the assignment throws, the caller
// gets an empty reference and the context has the report.
ValueRef ValueRef::setFunction(std::string_view name, NativeFunction function) const
{
    if (!isObject())
        return {};
    ValueRef made = m_context->makeFunction(name, std::move(function));
    return setProperty(name, made) ? made : ValueRef();
}

ValueRef ValueRef::call(const std::vector<ValueRef>& args) const
{
    return call(args, ValueRef());
}

ValueRef ValueRef::call(const std::vector<ValueRef>& args, const ValueRef& thisObject) const
{
    if (!m_context)
        return {};
    // An empty reference that still has a context reaches this point and is reported; one without
    // a context has nowhere to report to and returned silently above.
    if (!isFunction()) {
        m_context->reportException(typeError(describeType(ctx(), m_value) + " is not a function"));
        return {};
    }
    // Arguments keep their positions: an empty one is passed as undefined, not dropped, so {a,
    // empty, b} still arrives as three.
    std::vector<JSValueRef> raw;
    raw.reserve(args.size());
    for (const ValueRef& arg : args)
        raw.push_back(arg.isEmpty() ? JSValueMakeUndefined(ctx()) : arg.raw());
    JSValueRef exception = nullptr;
    // A receiver that is empty or primitive becomes null here, and JavaScriptCore then uses the
    // global object as receiver.
    JSValueRef result = JSObjectCallAsFunction(
        ctx(), rawObject(), thisObject.rawObject(), raw.size(), raw.data(), &exception);
    if (reportIfThrown(exception) || !result)
        return {};
    return ValueRef(*m_context, result);
}

ValueRef ValueRef::invokeMethod(std::string_view name, const std::vector<ValueRef>& args) const
{
    if (!m_context)
        return {};
    if (!isObject()) {
        m_context->reportException(typeError(
            describeType(ctx(), m_value) + " is not an object (calling '" + std::string(name) + "')"));
        return {};
    }
    // The member is read once and that same function is called, so a getter runs a single time and
    // the check holds for what is called.
    ValueRef method = property(name);
    if (!method.isFunction()) {
        m_context->reportException(typeError("'" + std::string(name) + "' is not a function"));
        return {};
    }
    return method.call(args, *this);
}

ValueRef ValueRef::construct(const std::vector<ValueRef>& args) const
{
    if (!m_context)
        return {};
    JSObjectRef constructor = rawObject();
    // Being an object is not enough: arrow functions, for example, can be called but not
    // constructed.
    if (!constructor || !JSObjectIsConstructor(ctx(), constructor)) {
        m_context->reportException(typeError(describeType(ctx(), m_value) + " is not a constructor"));
        return {};
    }
    std::vector<JSValueRef> raw;
    raw.reserve(args.size());
    for (const ValueRef& arg : args)
        raw.push_back(arg.isEmpty() ? JSValueMakeUndefined(ctx()) : arg.raw());
    JSValueRef exception = nullptr;
    JSObjectRef result = JSObjectCallAsConstructor(ctx(), constructor, raw.size(), raw.data(), &exception);
    if (reportIfThrown(exception) || !result)
        return {};
    return ValueRef(*m_context, result);
}

std::optional<std::vector<uint8_t>> ValueRef::arrayBufferBytes() const
{
    if (!isArrayBuffer())
        return std::nullopt;
    JSObjectRef object = rawObject();
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx(), object, nullptr));
    size_t length = JSObjectGetArrayBufferByteLength(ctx(), object, nullptr);
    // A null pointer, as a buffer without storage may have, gives an empty vector; nothing is
    // reserved for values of the wrong type.
    if (!bytes)
        return std::vector<uint8_t>();
    return std::vector<uint8_t>(bytes, bytes + length);
}

std::optional<std::vector<uint8_t>> ValueRef::typedArrayBytes() const
{
    if (!isTypedArray())
        return std::nullopt;
    // The bytes pointer is the start of the whole backing buffer; the view begins at its offset.
    JSObjectRef object = rawObject();
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx(), object, nullptr));
    size_t offset = JSObjectGetTypedArrayByteOffset(ctx(), object, nullptr);
    size_t length = JSObjectGetTypedArrayByteLength(ctx(), object, nullptr);
    JSObjectRef buffer = JSObjectGetTypedArrayBuffer(ctx(), object, nullptr);
    size_t bufferLength = buffer ? JSObjectGetArrayBufferByteLength(ctx(), buffer, nullptr) : 0;
    // The offset is tested first so that the subtraction cannot wrap around. With a 16-byte
    // buffer, offset 4 and length 8, 8 fits in the remaining 12 and bytes 4 to 11 are copied; a
    // length of 13 would give an empty vector.
    if (!bytes || offset > bufferLength || length > bufferLength - offset)
        return std::vector<uint8_t>();
    return std::vector<uint8_t>(bytes + offset, bytes + offset + length);
}

} // namespace js
