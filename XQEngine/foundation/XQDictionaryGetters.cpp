/*
 * Reads typed values out of parameter dictionaries and positional argument arrays, falling back on
 * the caller's default where an entry cannot serve. A keyed read finds its entry through
 * objectForKey, an indexed one through elementAt; both give a borrowed pointer or null, and
 * scalarOf, scalarAtIndex or stringOf then picks the conversion by the entry's kind. Numbers of a
 * declared kind go through the bounded reader instead, which clamps them. The frame getters build
 * on that reader and work out the origin of an axis before its length, because the length depends
 * on it. No state is kept between calls.
 */
#include "XQEngine/foundation/XQDictionaryGetters.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"

#include <cmath>
#include <limits>

using Conversion = XQValueConversion;

namespace {

// Booleans count as numbers throughout: true takes the number branch of the scalar getters, and
// the type queries report it as a number too.
bool isNumber(const base::Value& value)
{
    return value.is_number() || value.is_boolean();
}

bool isEmptyString(const base::Value& value)
{
    return value.is_string() && value.get_ref<const std::string&>().empty();
}

// The value must already be known to be a text. The reference points into the value and lasts no
// longer than it does.
const std::string& text(const base::Value& value)
{
    return value.get_ref<const std::string&>();
}

// A pointer into the array, not a copy: it must not outlive the array or a change to it. Null
// covers both an index past the end and a receiver that is no array, so callers need one test.
const base::Value* elementAt(const base::Value& array, size_t index)
{
    if (!array.is_array() || index >= array.size())
        return nullptr;
    return &array[index];
}

// The scalar rule of the dictionary getters: the default for an empty text or for anything that
// is neither a text nor a number, else the conversion of the entry's kind.
template <class Result, class FromString, class FromNumber>
Result scalarOf(const base::Value* entry, Result defaultValue, FromString fromString, FromNumber fromNumber)
{
    // The empty text has to be caught before the text branch, which would otherwise convert it and
    // lose the default.
    if (!entry || isEmptyString(*entry))
        return defaultValue;
    if (entry->is_string())
        return fromString(text(*entry));
    if (isNumber(*entry))
        return fromNumber(*entry);
    return defaultValue;
}

template <class Result, class FromString, class FromNumber>
Result scalarForKey(const base::Value& dict, std::string_view key, Result defaultValue, FromString fromString,
    FromNumber fromNumber)
{
    return scalarOf(objectForKey(dict, key), defaultValue, fromString, fromNumber);
}

// The array getters convert empty texts too.
template <class Result, class FromString, class FromNumber>
Result scalarAtIndex(
    const base::Value& array, size_t index, Result defaultValue, FromString fromString, FromNumber fromNumber)
{
    // Does not go through scalarOf, because that would turn an empty text into the default; here
    // it reaches fromString like other texts.
    const base::Value* element = elementAt(array, index);
    if (!element)
        return defaultValue;
    if (element->is_string())
        return fromString(text(*element));
    if (isNumber(*element))
        return fromNumber(*element);
    return defaultValue;
}

// An empty text is a result here, not a missing value, so the string getters hand "" back where
// the scalar getters by key would give their default. Null, arrays and dictionaries give nothing.
std::optional<std::string> stringOf(const base::Value* value)
{
    if (value && value->is_string())
        return text(*value);
    if (value && isNumber(*value))
        return Conversion::numberText(*value);
    return std::nullopt;
}

// Frames are built on whole points: a measure of the reader truncated; nothing counts 0.
int64_t wholePoints(std::optional<double> points)
{
    return base::boundedInteger<int64_t>(points.value_or(0));
}

// The super view's side as a whole number of points; not a number counts 0.
int64_t superSide(double size)
{
    // NaN is sorted out before the conversion to an integer. The 32-bit bounds keep the later
    // subtraction of start and margin from the side well inside 64 bits.
    return std::isnan(size) ? 0
                            : base::boundedInteger<int64_t>(size, std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max());
}

// A text measure ("20px", "1px2px" is 12): its leading number as a coordinate.
int64_t measureOfText(std::string_view value)
{
    std::string withoutPx(value);
    // The search resumes where the last "px" was cut out, so "1px2px" becomes "12px" and then
    // "12". Joining happens before the number is read; reading first would stop at 1.
    for (size_t at = withoutPx.find("px"); at != std::string::npos; at = withoutPx.find("px", at))
        withoutPx.erase(at, 2);
    return wholePoints(base::boundedNumber(std::string_view(withoutPx), base::NumberKind::Coordinate));
}

// One measure of a rect dictionary, a coordinate; nullopt when the key is missing.
std::optional<int64_t> measure(const base::Value& dict, std::string_view key)
{
    // Tells a missing key from an unusable entry: an empty text is present and measures 0, not
    // nullopt. extent relies on this, as the mere presence of an end margin changes which formula
    // it uses.
    const base::Value* entry = objectForKey(dict, key);
    if (!entry)
        return std::nullopt;
    if (entry->is_string() && !text(*entry).empty())
        return measureOfText(text(*entry));
    return wholePoints(numberValueForKey(dict, key, base::NumberKind::Coordinate));
}

// Width or height along one axis: `start` is Left (Top), `sizeKey` "w" ("h"), `endKey`
// "marginRight" ("marginBottom") and `full` the superview's width (height). Every measure is
// within the coordinates' range, so the arithmetic cannot overflow; the result is a length.
int64_t extent(
    const base::Value& dict, int64_t start, std::string_view sizeKey, std::string_view endKey, int64_t full)
{
    // With a superview of 375 and a start of 10: "marginRight" 20 alone gives 375 - 10 - 20 = 345,
    // "w" "auto" with that margin gives 345 too, neither key gives 365, and "w" "100px" gives 100
    // whatever the margin. An empty text under the size key is present but holds no number, so it
    // gives 0 and not the full side.
    const base::Value* size = objectForKey(dict, sizeKey);
    std::optional<int64_t> end = measure(dict, endKey);
    bool automatic = !size && !end;
    int64_t right = end.value_or(0);
    int64_t result = full;
    if (end)
        result = full - start - right;
    // A given size overrides what the end margin worked out above; the margin then matters only
    // for "auto".
    if (size || automatic) {
        // `automatic` must be tested first: size is null in that case, and the short circuit keeps
        // it from being dereferenced. A start outside the superview, such as 400 in 375, takes the
        // full side, since nothing would be left after it.
        if (automatic || (size->is_string() && text(*size) == "auto"))
            result = start >= 0 && start < full ? full - start - right : full;
        else if (size->is_string() && !text(*size).empty())
            result = measureOfText(text(*size));
        else
            result = wholePoints(numberValueForKey(dict, sizeKey, base::NumberKind::Coordinate));
    }
    // Margins that overlap end up here: start 300 and end 100 in 375 make -25, which becomes 375.
    // A negative size given by the page is treated the same way.
    if (result < 0)
        result = full;
    return wholePoints(base::boundedNumber(static_cast<double>(result), base::NumberKind::Length));
}

// The start of one axis: the position plus the start margin, a coordinate.
int64_t origin(const base::Value& dict, std::string_view positionKey, std::string_view marginKey)
{
    // Two measures that each fit the coordinate range can add up to more than it, so the sum is
    // bounded once more. A position of 10 and a margin of 5 start at 15; a missing one counts 0.
    double sum
        = static_cast<double>(measure(dict, positionKey).value_or(0) + measure(dict, marginKey).value_or(0));
    return wholePoints(base::boundedNumber(sum, base::NumberKind::Coordinate));
}

} // namespace

// The pointer borrows from the dictionary and is valid while that lives unchanged. A key that
// holds the null value gives a pointer to that value, not a null pointer, which is how
// valueForKeyIsNull tells the two apart.
const base::Value* objectForKey(const base::Value& dict, std::string_view key)
{
    if (!dict.is_object())
        return nullptr;
    auto entry = dict.find(key);
    return entry == dict.end() ? nullptr : &*entry;
}

int64_t integerValueForKey(const base::Value& dict, std::string_view key, int64_t defaultValue)
{
    return scalarForKey(
        dict, key, defaultValue, Conversion::integerFromString, Conversion::integerFromNumber);
}

int32_t intValueForKey(const base::Value& dict, std::string_view key, int32_t defaultValue)
{
    return scalarForKey(dict, key, defaultValue, Conversion::intFromString, Conversion::intFromNumber);
}

int64_t longlongValueForKey(const base::Value& dict, std::string_view key, int64_t defaultValue)
{
    return integerValueForKey(dict, key, defaultValue);
}

float floatValueForKey(const base::Value& dict, std::string_view key, float defaultValue)
{
    return scalarForKey(dict, key, defaultValue, Conversion::floatFromString, Conversion::floatFromNumber);
}

bool boolValueForKey(const base::Value& dict, std::string_view key, bool defaultValue)
{
    return scalarForKey(dict, key, defaultValue, Conversion::boolFromString, Conversion::boolFromNumber);
}

// Nothing is returned for an empty text before the bounded reader sees it, so both overloads with
// a default fall back on it just as for a missing key.
std::optional<double> numberValueForKey(const base::Value& dict, std::string_view key, base::NumberKind kind)
{
    const base::Value* entry = objectForKey(dict, key);
    if (!entry || isEmptyString(*entry))
        return std::nullopt;
    return base::boundedNumber(*entry, kind);
}

// The default is returned as given and is not clamped to the kind's range; a caller who needs it
// in range must pass one that is.
double numberValueForKey(const base::Value& dict, std::string_view key, base::NumberKind kind, double defaultValue)
{
    return numberValueForKey(dict, key, kind).value_or(defaultValue);
}

// The number is clamped to its kind first and truncated afterwards, so 12.9 comes out as 12 when
// the kind's range holds it. The default skips both steps.
int64_t integerValueForKey(
    const base::Value& dict, std::string_view key, base::NumberKind kind, int64_t defaultValue)
{
    auto number = numberValueForKey(dict, key, kind);
    return number ? base::boundedInteger<int64_t>(*number) : defaultValue;
}

double numberValueAtIndex(const base::Value& array, size_t index, base::NumberKind kind, double defaultValue)
{
    const base::Value* element = elementAt(array, index);
    if (!element)
        return defaultValue;
    return base::boundedNumber(*element, kind).value_or(defaultValue);
}

int64_t integerValueOf(const base::Value& entry, int64_t defaultValue)
{
    return scalarOf(&entry, defaultValue, Conversion::integerFromString, Conversion::integerFromNumber);
}

bool boolValueOf(const base::Value& entry, bool defaultValue)
{
    return scalarOf(&entry, defaultValue, Conversion::boolFromString, Conversion::boolFromNumber);
}

// An empty text comes back empty here, while integerValueOf and boolValueOf replace it with the
// default.
std::string stringValueOf(const base::Value& entry, std::string defaultValue)
{
    return stringOf(&entry).value_or(std::move(defaultValue));
}

// `length` is the upper bound itself, not a count from location. With the range 1 to 10 and a
// default of 0, an empty text gives 0 unbounded, a missing key gives the default raised to 1, "50"
// gives 10, and -1 wraps to the largest unsigned number and gives 10 as well.
int64_t integerValueForKey(const base::Value& dict, std::string_view key, int64_t defaultValue, XQRange range)
{
    const base::Value* entry = objectForKey(dict, key);
    if (entry && isEmptyString(*entry))
        return defaultValue;
    uint64_t value = static_cast<uint64_t>(integerValueForKey(dict, key, defaultValue));
    if (value < range.location)
        value = range.location;
    // Tested last, so the upper bound wins when the two cross: with location 10 and length 5, a 3
    // is raised to 10 and then lowered to 5.
    if (value > range.length)
        value = range.length;
    return static_cast<int64_t>(value);
}

std::string stringValueForKey(const base::Value& dict, std::string_view key, std::string defaultValue)
{
    return stringOf(objectForKey(dict, key)).value_or(std::move(defaultValue));
}

std::optional<std::string> stringValueForKey(const base::Value& dict, std::string_view key)
{
    return stringOf(objectForKey(dict, key));
}

base::Value arrayValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_array() ? *entry : defaultValue;
}

base::Value dictValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_object() ? *entry : defaultValue;
}

// The result has as many elements as the entry and in the same order, so an index into one fits
// the other: elements that are not texts are described, not dropped. The default is returned
// without such a conversion.
base::Value stringArrayValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue)
{
    const base::Value* entry = objectForKey(dict, key);
    if (!entry || !entry->is_array())
        return defaultValue;
    base::Value texts = base::Value::array();
    for (const auto& element : *entry)
        texts.push_back(Conversion::description(element));
    return texts;
}

// The default stands in for a missing entry or one that is no dictionary. An empty dictionary is a
// valid rect and gives a frame that fills the superview.
XQRect rectValueForKey(
    const base::Value& dict, std::string_view key, XQRect defaultValue, double superWidth, double superHeight)
{
    const base::Value* entry = objectForKey(dict, key);
    if (!entry || !entry->is_object())
        return defaultValue;
    return rectValueRelativeToSuperView(*entry, superWidth, superHeight);
}

// In a superview of 375 by 667, "x" 10, "y" 20, "w" "auto", "marginRight" 15 and "h" "100px" give
// the origin 10, 20, the width 375 - 10 - 15 = 350 and the height 100. left and top must be known
// first, since extent subtracts them. A receiver that is no dictionary gives the superview's whole
// bounds.
XQRect rectValueRelativeToSuperView(const base::Value& dict, double superWidth, double superHeight)
{
    int64_t width = superSide(superWidth);
    int64_t height = superSide(superHeight);
    int64_t left = origin(dict, "x", "marginLeft");
    int64_t top = origin(dict, "y", "marginTop");
    return {
        static_cast<double>(left),
        static_cast<double>(top),
        static_cast<double>(extent(dict, left, "w", "marginRight", width)),
        static_cast<double>(extent(dict, top, "h", "marginBottom", height)),
    };
}

// Only texts can match: the number 1 is not equal to the text "1" here. The key is still matched
// with its case.
bool existsValue(const base::Value& dict, std::string_view value, std::string_view key)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_string() && caseInsensitiveEquals(text(*entry), value);
}

// Each output may be null when the caller has no use for it. Callers must set their flags
// beforehand, as a missing key leaves them untouched and the returned true does not reveal it.
bool typeValueForKey(const base::Value& dict, std::string_view key, bool* isArray, bool* isNull,
    bool* isNumberOut, bool* isString)
{
    if (const base::Value* entry = objectForKey(dict, key)) {
        if (isArray)
            *isArray = entry->is_array();
        if (isNull)
            *isNull = entry->is_null();
        if (isNumberOut)
            *isNumberOut = isNumber(*entry);
        if (isString)
            *isString = entry->is_string();
    }
    return true;
}

bool valueForKeyIsArray(const base::Value& dict, std::string_view key)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_array();
}

// False for a missing key: the entry has to be there and hold the null value.
bool valueForKeyIsNull(const base::Value& dict, std::string_view key)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_null();
}

bool valueForKeyIsString(const base::Value& dict, std::string_view key)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && entry->is_string();
}

bool valueForKeyIsNumber(const base::Value& dict, std::string_view key)
{
    const base::Value* entry = objectForKey(dict, key);
    return entry && isNumber(*entry);
}

// Lowers the top level only; dictionaries nested in the values keep their keys. Later assignments
// overwrite earlier ones, so of "Src" and "src" the second survives, as capitals sort before small
// letters.
base::Value dictionaryWithLowercaseKeys(const base::Value& dict)
{
    base::Value lowered = base::Value::object();
    if (!dict.is_object())
        return lowered;
    for (const auto& [key, value] : dict.items())
        lowered[lowercaseString(key)] = value;
    return lowered;
}

int64_t integerValueAtIndex(const base::Value& array, size_t index, int64_t defaultValue)
{
    return scalarAtIndex(
        array, index, defaultValue, Conversion::integerFromString, Conversion::integerFromNumber);
}

float floatValueAtIndex(const base::Value& array, size_t index, float defaultValue)
{
    return scalarAtIndex(
        array, index, defaultValue, Conversion::floatFromString, Conversion::floatFromNumber);
}

bool boolValueAtIndex(const base::Value& array, size_t index, bool defaultValue)
{
    return scalarAtIndex(array, index, defaultValue, Conversion::boolFromString, Conversion::boolFromNumber);
}

// Unlike the other scalars by index, a text is not converted, so an empty argument stays empty and
// the default is kept for missing elements and those that are neither text nor number.
std::string stringValueAtIndex(const base::Value& array, size_t index, std::string defaultValue)
{
    return stringOf(elementAt(array, index)).value_or(std::move(defaultValue));
}

base::Value arrayValueAtIndex(const base::Value& array, size_t index, base::Value defaultValue)
{
    const base::Value* element = elementAt(array, index);
    return element && element->is_array() ? *element : defaultValue;
}

base::Value dictValueAtIndex(const base::Value& array, size_t index, base::Value defaultValue)
{
    const base::Value* element = elementAt(array, index);
    return element && element->is_object() ? *element : defaultValue;
}
