#pragma once

#include "platform/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The conversions between texts and numbers that every typed getter, the colour parser and the
// style code share, so that "12px", " 42abc" or "YES" read the same everywhere.
//
// Numbers are the JSON numbers of base::Value: integers, reals and the two booleans (true is 1,
// false is 0). None of these throws; digit runs too long for the result saturate.
class XQValueConversion {
public:
    // Leading white space, an optional sign, then decimal digits up to the first other character:
    // "12px" is 12, "3.9" is 3, "0x10" and "abc" are 0.
    static int64_t integerFromString(std::string_view text);
    static int32_t intFromString(std::string_view text);

    // The leading decimal floating-point number after white space (sign, digits, decimal point,
    // exponent); 0 when there is none, infinite when it overflows.
    static double realFromString(std::string_view text);
    static float floatFromString(std::string_view text);

    // After white space, a sign and leading zeros: true when the next character is Y, y, T, t or
    // a digit 1 to 9. "true", "YES", "01" and "-5" are true; "false", "0", "0.5" and "" are false.
    static bool boolFromString(std::string_view text);

    // The integer part of a number (reals truncate toward zero and saturate); 0 for a non-number.
    static int64_t integerFromNumber(const base::Value& number);
    static int32_t intFromNumber(const base::Value& number);
    static double realFromNumber(const base::Value& number);
    static float floatFromNumber(const base::Value& number);
    // False for 0, 0.0 and false; true for any other number.
    static bool boolFromNumber(const base::Value& number);

    // The text of a number: integers in decimal, booleans as "1" and "0", reals in the shortest
    // decimal that reads back to the same value ("3.5", "0.1", "1e+100"). Empty for a non-number.
    static std::string numberText(const base::Value& number);

    // The text that formatting a value yields: a text itself, a number's text, "null" for the
    // null value, and for arrays and dictionaries the property-list style description
    // ("(\n    1,\n    a\n)", "{\n    key = value;\n}").
    static std::string description(const base::Value& value);
    // The description's first `maxBytes` bytes at most (ending on a whole character), without
    // making the rest; `fullBytes` is the length of the whole description.
    static std::string description(const base::Value& value, size_t maxBytes, size_t& fullBytes);
    // The text's first `maxBytes` bytes at most, ending on a whole character.
    static std::string prefix(std::string_view text, size_t maxBytes);
    // The text a value is sent as (form fields, headers, queries): the compact JSON of a
    // dictionary or array, the description of anything else.
    static std::string sentText(const base::Value& value);
};
