#pragma once

#include "platform/base/Numbers.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The typed getters through which every parameter dictionary and positional argument array is
// read. A getter never fails: a missing entry, the null value or a value of the wrong kind gives
// the caller's default. A receiver that is not a dictionary (or not an array) reads as an empty
// one. Keys match exactly. Texts and numbers convert by XQValueConversion ("12px" reads as 12,
// booleans are the numbers 1 and 0).

// A range of unsigned 64-bit bounds, as the range getter takes it.
struct XQRange {
    uint64_t location = 0;
    uint64_t length = 0;
};

// A frame in its superview's coordinates. The view toolkit's geometry will take its place.
struct XQRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const XQRect&) const = default;
};

// The entry under the key, or null when the receiver holds none (or is not a dictionary).
const base::Value* objectForKey(const base::Value& dict, std::string_view key);

// Scalars: an empty text, or an entry that is neither a text nor a number, gives the default.
int64_t integerValueForKey(const base::Value& dict, std::string_view key, int64_t defaultValue);
int32_t intValueForKey(const base::Value& dict, std::string_view key, int32_t defaultValue);
int64_t longlongValueForKey(const base::Value& dict, std::string_view key, int64_t defaultValue);
float floatValueForKey(const base::Value& dict, std::string_view key, float defaultValue);
bool boolValueForKey(const base::Value& dict, std::string_view key, bool defaultValue);

// Numbers of a declared kind, the way every page number is read (platform/base/Numbers.h): the
// entry's number, or its text's leading number ("20px"), clamped to the kind's range. A missing
// entry, an empty text, anything else, and a number that is not finite (NaN, infinities, "1e999")
// give nothing, or the default.
std::optional<double> numberValueForKey(const base::Value& dict, std::string_view key, base::NumberKind kind);
double numberValueForKey(const base::Value& dict, std::string_view key, base::NumberKind kind, double defaultValue);
// The same truncated toward zero to a whole number (a count, an index, whole milliseconds).
int64_t integerValueForKey(
    const base::Value& dict, std::string_view key, base::NumberKind kind, int64_t defaultValue);
// The same for an element of an array of positional arguments.
double numberValueAtIndex(const base::Value& array, size_t index, base::NumberKind kind, double defaultValue);

// The same rules for an entry already in hand (one found in either of two dictionaries, say).
int64_t integerValueOf(const base::Value& entry, int64_t defaultValue);
bool boolValueOf(const base::Value& entry, bool defaultValue);
std::string stringValueOf(const base::Value& entry, std::string defaultValue);

// An empty text gives the default as it is. Otherwise the integer of a text or number (else the
// default) is raised to at least range.location, then lowered to at most range.length, both
// compared as unsigned 64-bit numbers: a negative value compares above every bound and comes out
// as length.
int64_t integerValueForKey(
    const base::Value& dict, std::string_view key, int64_t defaultValue, XQRange range);

// A text unchanged (the empty text included), a number's text; else the default.
std::string stringValueForKey(const base::Value& dict, std::string_view key, std::string defaultValue);
// The same without a default: nothing where the default would be taken (a required parameter
// that is missing).
std::optional<std::string> stringValueForKey(const base::Value& dict, std::string_view key);
// The entry when it is an array (a dictionary), else the default.
base::Value arrayValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue);
base::Value dictValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue);
// An array entry as an array of texts: texts stay, every other element becomes its description
// (numbers their text, null "null"); else the default.
base::Value stringArrayValueForKey(const base::Value& dict, std::string_view key, base::Value defaultValue);

// The frame that rectValueRelativeToSuperView builds from a dictionary entry; else the default.
XQRect rectValueForKey(const base::Value& dict, std::string_view key, XQRect defaultValue, double superWidth,
    double superHeight);
// The frame of a rect dictionary ("x", "y", "w", "h", "marginLeft", "marginTop", "marginRight",
// "marginBottom"; numbers or texts such as "20px" and "auto") inside a superview whose bounds
// have the given size. Measures are whole points read as coordinates (base::NumberKind): missing
// ones count 0; without "w" and "marginRight" the width reaches the superview's right edge
// (likewise the height), and a negative width is the superview's width. The origin is a
// coordinate and the sizes are lengths of the reader's range, however large the page's numbers.
XQRect rectValueRelativeToSuperView(const base::Value& dict, double superWidth, double superHeight);

// True when the entry is a text equal to `text` ignoring case.
bool existsValue(const base::Value& dict, std::string_view text, std::string_view key);
// When the entry exists, sets each output given to whether it is an array, null, a number or a
// text; a missing entry leaves the outputs alone. Always true.
bool typeValueForKey(const base::Value& dict, std::string_view key, bool* isArray, bool* isNull,
    bool* isNumber, bool* isString);
bool valueForKeyIsArray(const base::Value& dict, std::string_view key);
bool valueForKeyIsNull(const base::Value& dict, std::string_view key);
bool valueForKeyIsString(const base::Value& dict, std::string_view key);
bool valueForKeyIsNumber(const base::Value& dict, std::string_view key);

// A new dictionary with every key lower-cased; of two keys that differ only in case, the value
// of the one that sorts last survives.
base::Value dictionaryWithLowercaseKeys(const base::Value& dict);

// Positional arguments. An empty text converts (to 0 or false) instead of giving the default; an
// index past the end gives the default.
int64_t integerValueAtIndex(const base::Value& array, size_t index, int64_t defaultValue);
float floatValueAtIndex(const base::Value& array, size_t index, float defaultValue);
bool boolValueAtIndex(const base::Value& array, size_t index, bool defaultValue);
std::string stringValueAtIndex(const base::Value& array, size_t index, std::string defaultValue);
base::Value arrayValueAtIndex(const base::Value& array, size_t index, base::Value defaultValue);
base::Value dictValueAtIndex(const base::Value& array, size_t index, base::Value defaultValue);
