/*
 * Pins down how text and JSON-like numbers are read as integers, reals and booleans, and how
 * values are printed. The conversions do not report failure: unreadable text gives 0 or false,
 * trailing text is ignored, and integers out of range stop at the nearest limit. Each test runs a
 * table through one family of conversions, with the input as trace text so that a failing row can
 * be found.
 */
#include "XQEngine/foundation/XQValueConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using base::Value;
using Conversion = XQValueConversion;

namespace {

TEST(XQValueConversion, IntegerFromString)
{
    struct Case {
        const char* text;
        int64_t integer;
        int32_t int32;
    };
    constexpr int64_t max64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t min64 = std::numeric_limits<int64_t>::min();
    constexpr int32_t max32 = std::numeric_limits<int32_t>::max();
    constexpr int32_t min32 = std::numeric_limits<int32_t>::min();
    // Reading skips leading blanks, takes one sign that digits must follow directly, and stops at
    // the first other character, so "0x10" gives 0 and "- 7" gives 0. The 32-bit result is
    // clamped, not cut: 2147483648 fits in 64 bits but becomes max32.
    const Case cases[] = {
        { "12px", 12, 12 },
        { "3.9", 3, 3 },
        { "-3.9", -3, -3 },
        { "abc", 0, 0 },
        { "0x10", 0, 0 },
        { "", 0, 0 },
        { "  \t\n42abc", 42, 42 },
        { "+7", 7, 7 },
        { "- 7", 0, 0 },
        { "007", 7, 7 },
        { "9223372036854775807", max64, max32 },
        { "9223372036854775808", max64, max32 },
        { "-9223372036854775808", min64, min32 },
        { "-99999999999999999999999999999", min64, min32 },
        { "2147483648", 2147483648LL, max32 },
        { "-2147483648", -2147483648LL, min32 },
        { "99999999999999999999999999999999999999999999999999", max64, max32 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Conversion::integerFromString(c.text), c.integer);
        EXPECT_EQ(Conversion::intFromString(c.text), c.int32);
    }
}

TEST(XQValueConversion, RealFromString)
{
    struct Case {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped, so "1e+" reads as 1. Hex floats are not accepted:
    // "0x1p3" stops at the x and gives 0, where strtod would give 8. Values too small for a double
    // become 0.
    const Case cases[] = {
        { "3.5", 3.5 },
        { "  -0.25em", -0.25 },
        { "+.5", 0.5 },
        { "5.", 5 },
        { "1e3", 1000 },
        { "1E-2x", 0.01 },
        { "1e", 1 },
        { "1e+", 1 },
        { "abc", 0 },
        { ".", 0 },
        { "", 0 },
        { "0x1p3", 0 },
        { "1e-400", 0 },
        { "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Conversion::realFromString(c.text), c.value);
    }
    // Too large a real becomes a signed infinity, unlike the integers, which stop at their limits.
    EXPECT_EQ(Conversion::realFromString("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Conversion::realFromString("-1e400"), -std::numeric_limits<double>::infinity());
    // 1e300 is finite as a double but beyond the float range, so narrowing must give infinity.
    EXPECT_EQ(Conversion::floatFromString("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Conversion::floatFromNumber(Value(-1e300)), -std::numeric_limits<float>::infinity());
}

TEST(XQValueConversion, BoolFromString)
{
    struct Case {
        const char* text;
        bool value;
    };
    // After blanks, a sign and leading zeros, the next character decides: T, Y in either case or a
    // digit from 1 to 9 means true. So "01" is true, while "0.5" is false because a point follows
    // the zero.
    const Case cases[] = {
        { "true", true },
        { "YES", true },
        { "yes", true },
        { "T", true },
        { "1", true },
        { "01", true },
        { "-5", true },
        { "  +9", true },
        { "false", false },
        { "no", false },
        { "0", false },
        { "0.5", false },
        { "000", false },
        { "", false },
        { " ", false },
        { "-", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Conversion::boolFromString(c.text), c.value);
    }
}

TEST(XQValueConversion, Numbers)
{
    struct Case {
        Value number;
        int64_t integer;
        int32_t int32;
        bool boolean;
        const char* text;
    };
    // Fractions are cut toward zero, so -3.7 gives -3. The boolean tests the number itself and not
    // its integer: 0.1 gives integer 0 but true, and so does NaN. Text keeps the full value even
    // where the integers are clamped, prints booleans as 1 or 0, and drops the fraction of 2.0.
    const Case cases[] = {
        { Value(7), 7, 7, true, "7" },
        { Value(-7), -7, -7, true, "-7" },
        { Value(0), 0, 0, false, "0" },
        { Value(true), 1, 1, true, "1" },
        { Value(false), 0, 0, false, "0" },
        { Value(3.7), 3, 3, true, "3.7" },
        { Value(-3.7), -3, -3, true, "-3.7" },
        { Value(0.1), 0, 0, true, "0.1" },
        { Value(2.0), 2, 2, true, "2" },
        { Value(0.0), 0, 0, false, "0" },
        { Value(1e100), std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max(), true,
            "1e+100" },
        { Value(-1e100), std::numeric_limits<int64_t>::min(), std::numeric_limits<int32_t>::min(), true,
            "-1e+100" },
        { Value(uint64_t(18446744073709551615ULL)), std::numeric_limits<int64_t>::max(),
            std::numeric_limits<int32_t>::max(), true, "18446744073709551615" },
        { Value(int64_t(5000000000)), 5000000000, std::numeric_limits<int32_t>::max(), true, "5000000000" },
        { Value(std::nan("")), 0, 0, true, "nan" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Conversion::integerFromNumber(c.number), c.integer);
        EXPECT_EQ(Conversion::intFromNumber(c.number), c.int32);
        EXPECT_EQ(Conversion::boolFromNumber(c.number), c.boolean);
        EXPECT_EQ(Conversion::numberText(c.number), c.text);
    }
}

TEST(XQValueConversion, DescriptionOfEveryKind)
{
    struct Case {
        Value value;
        const char* text;
    };
    // A string standing alone is printed bare, but inside a container it is quoted when it holds a
    // space or a quote. Nested levels indent by four spaces. Array items are separated by commas
    // with none after the last, while each object entry ends with a semicolon.
    const Case cases[] = {
        { Value("a b"), "a b" },
        { Value(nullptr), "null" },
        { Value(12), "12" },
        { Value(true), "1" },
        { Value::array(), "(\n)" },
        { Value::object(), "{\n}" },
        { Value::array({ 1, "a", "a b", nullptr }), "(\n    1,\n    a,\n    \"a b\",\n    null\n)" },
        { Value { { "k", Value::array({ 2 }) }, { "name", "x\"y" } },
            "{\n    k = (\n        2\n    );\n    name = \"x\\\"y\";\n}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Conversion::description(c.value), c.text);
    }
}

} // namespace
