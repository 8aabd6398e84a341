/*
 * Checks the typed getters that read loosely typed dictionaries and arrays: numbers, texts,
 * booleans, containers, ranges and frames. The tests share one pattern, in which a getter converts
 * what it finds or hands back the caller's default, and the defaults are chosen so that the two
 * outcomes can be told apart. Dictionary and array getters differ on empty texts, which the tables
 * make visible. Frames are worked out from a dictionary of positions, sizes and margins together
 * with the size of the superview. The last test covers getters that take a NumberKind and clamp
 * the result to its limits.
 */
#include "XQEngine/foundation/XQDictionaryGetters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using base::Value;

namespace {

// One dictionary holding every kind of entry the getters meet.
const Value& sample()
{
    // Parsed once on first use and shared by several tests; being const, it cannot carry changes
    // from one test to another.
    static const Value dict = Value::parse(R"({
        "empty": "", "text": "  42abc", "real": "3.9", "px": "12px", "hex": "0x10", "yes": "yes",
        "int": 7, "float": 3.7, "negative": -5, "true": true, "false": false, "two": 2,
        "null": null, "array": [1, null, "a", [2], {"k": "v"}], "dict": {"a": 1}
    })");
    return dict;
}

TEST(XQDictionaryGetters, ScalarsFollowTheSharedRule)
{
    // Missing, empty, null and container entries give the default. Texts are read from the front
    // after leading spaces: "  42abc" gives 42, "12px" gives 12, and "0x10" stops at the x and
    // gives 0. Fractions are cut towards zero, so 3.9 gives 3. "yes" is 0 as a number but true as
    // a boolean. As the boolean default is true, the false results for "hex" and "false" must come
    // from the conversion.
    struct Case {
        const char* key;
        int64_t integer;
        int32_t int32;
        float real;
        bool boolean;
    };
    // Defaults: integer 99, int 98, float 9.5, bool true (for false results, the rule shows).
    const Case cases[] = {
        { "missing", 99, 98, 9.5f, true },
        { "empty", 99, 98, 9.5f, true },
        { "null", 99, 98, 9.5f, true },
        { "array", 99, 98, 9.5f, true },
        { "dict", 99, 98, 9.5f, true },
        { "text", 42, 42, 42, true },
        { "real", 3, 3, 3.9f, true },
        { "px", 12, 12, 12, true },
        { "hex", 0, 0, 0, false },
        { "yes", 0, 0, 0, true },
        { "int", 7, 7, 7, true },
        { "float", 3, 3, 3.7f, true },
        { "negative", -5, -5, -5, true },
        { "true", 1, 1, 1, true },
        { "false", 0, 0, 0, false },
        { "two", 2, 2, 2, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The default is 99 here and 98 for the 32-bit getter, so a getter that returned the wrong
        // default would be noticed.
        EXPECT_EQ(integerValueForKey(sample(), c.key, 99), c.integer);
        EXPECT_EQ(longlongValueForKey(sample(), c.key, 99), c.integer);
        EXPECT_EQ(intValueForKey(sample(), c.key, 98), c.int32);
        EXPECT_FLOAT_EQ(floatValueForKey(sample(), c.key, 9.5f), c.real);
        EXPECT_EQ(boolValueForKey(sample(), c.key, true), c.boolean);
    }
}

TEST(XQDictionaryGetters, BooleanTexts)
{
    // Each call below passes the opposite of the expected result as its default, which proves that
    // the text itself decided.
    Value dict
        = { { "a", "true" }, { "b", "false" }, { "c", "0" }, { "d", "1" }, { "e", "yes" }, { "f", "no" } };
    EXPECT_TRUE(boolValueForKey(dict, "a", false));
    EXPECT_FALSE(boolValueForKey(dict, "b", true));
    EXPECT_FALSE(boolValueForKey(dict, "c", true));
    EXPECT_TRUE(boolValueForKey(dict, "d", false));
    EXPECT_TRUE(boolValueForKey(dict, "e", false));
    EXPECT_FALSE(boolValueForKey(dict, "f", true));
}

TEST(XQDictionaryGetters, KeysMatchExactlyAndNonDictionariesReadAsEmpty)
{
    EXPECT_EQ(integerValueForKey(sample(), "INT", -1), -1);
    // Null, a number, a text that equals the key and an array: a receiver that is no dictionary
    // acts like an empty one and does not throw.
    for (const Value& receiver : { Value(), Value(3), Value("int"), Value::array({ 7 }) }) {
        SCOPED_TRACE(receiver.dump());
        EXPECT_EQ(integerValueForKey(receiver, "int", -1), -1);
        EXPECT_EQ(stringValueForKey(receiver, "int", "d"), "d");
        EXPECT_EQ(dictionaryWithLowercaseKeys(receiver), Value::object());
        EXPECT_FALSE(valueForKeyIsNumber(receiver, "int"));
    }
}

TEST(XQDictionaryGetters, RangeGetter)
{
    Value dict = { { "big", 150 }, { "negative", -5 }, { "empty", "" }, { "mid", "50" }, { "low", 2 } };
    // With this range 150 is cut to 100, and -5 also comes out as 100, not as 0. The default for a
    // missing key passes through the range as well, so 500 becomes 100, but the default for an
    // empty text is returned unchanged as 500. In the last check 2 is raised to the lower end, 10.
    XQRange range { 0, 100 };
    EXPECT_EQ(integerValueForKey(dict, "big", 0, range), 100);
    EXPECT_EQ(integerValueForKey(dict, "negative", 0, range), 100);
    EXPECT_EQ(integerValueForKey(dict, "missing", 500, range), 100);
    EXPECT_EQ(integerValueForKey(dict, "empty", 500, range), 500);
    EXPECT_EQ(integerValueForKey(dict, "mid", 0, range), 50);
    EXPECT_EQ(integerValueForKey(dict, "low", 0, XQRange { 10, 100 }), 10);
}

TEST(XQDictionaryGetters, TextsAndContainers)
{
    // An empty text is a real value for the string getter, unlike for the number getters, which
    // give their default for it.
    EXPECT_EQ(stringValueForKey(sample(), "empty", "d"), "");
    EXPECT_EQ(stringValueForKey(sample(), "null", "d"), "d");
    EXPECT_EQ(stringValueForKey(sample(), "int", "d"), "7");
    // A boolean is written as a number, so true reads "1" and not "true".
    EXPECT_EQ(stringValueForKey(sample(), "true", "d"), "1");
    EXPECT_EQ(stringValueForKey(sample(), "float", "d"), "3.7");
    EXPECT_EQ(stringValueForKey(sample(), "array", "d"), "d");
    EXPECT_EQ(stringValueForKey(sample(), "empty"), "");
    EXPECT_EQ(stringValueForKey(sample(), "int"), "7");
    // Without a default the result is optional, which lets a caller tell an empty text from a null
    // or missing entry.
    EXPECT_EQ(stringValueForKey(sample(), "null"), std::nullopt);
    EXPECT_EQ(stringValueForKey(sample(), "missing"), std::nullopt);

    EXPECT_EQ(arrayValueForKey(sample(), "array", Value()), sample()["array"]);
    // The default comes back as it was given, even when it is a text and the getter is meant for
    // arrays.
    EXPECT_EQ(arrayValueForKey(sample(), "dict", "d"), "d");
    EXPECT_EQ(dictValueForKey(sample(), "dict", Value()), Value({ { "a", 1 } }));
    EXPECT_EQ(dictValueForKey(sample(), "array", Value()), Value());

    // No element is dropped, so positions stay the same: null becomes the text "null", and nested
    // containers become indented text over several lines.
    EXPECT_EQ(stringArrayValueForKey(sample(), "array", Value()),
        Value::array({ "1", "null", "a", "(\n    2\n)", "{\n    k = v;\n}" }));
    EXPECT_EQ(stringArrayValueForKey(sample(), "text", "d"), "d");
}

TEST(XQDictionaryGetters, ProbesAndLowercaseCopy)
{
    Value dict
        = { { "Name", "Alpha" }, { "n", 1 }, { "z", nullptr }, { "a", Value::array() }, { "ß", "ÄÖ" } };
    // The stored text is put into lower case before the comparison, "Alpha" to "alpha", so callers
    // pass the value in lower case. The key must match exactly, and the number 1 does not equal
    // the text "1".
    EXPECT_TRUE(existsValue(dict, "alpha", "Name"));
    EXPECT_TRUE(existsValue(dict, "äö", "ß"));
    EXPECT_FALSE(existsValue(dict, "1", "n"));
    EXPECT_FALSE(existsValue(dict, "alpha", "name"));

    // The flags start out opposite to what "n" should give, so the checks show that each one is
    // written, the false ones included.
    bool isArray = false, isNull = true, isNumber = false, isString = true;
    EXPECT_TRUE(typeValueForKey(dict, "n", &isArray, &isNull, &isNumber, &isString));
    EXPECT_FALSE(isArray);
    EXPECT_FALSE(isNull);
    EXPECT_TRUE(isNumber);
    EXPECT_FALSE(isString);
    // For a missing key the call still returns true and leaves the flags untouched. Callers must
    // therefore set them beforehand and cannot use the result as a test for presence.
    isArray = isNull = isNumber = isString = true;
    EXPECT_TRUE(typeValueForKey(dict, "missing", &isArray, &isNull, &isNumber, &isString));
    EXPECT_TRUE(isArray && isNull && isNumber && isString);
    // Null pointers are allowed for flags the caller does not want.
    EXPECT_TRUE(typeValueForKey(dict, "z", nullptr, &isNull, nullptr, nullptr));
    EXPECT_TRUE(isNull);

    EXPECT_TRUE(valueForKeyIsArray(dict, "a"));
    EXPECT_TRUE(valueForKeyIsNull(dict, "z"));
    EXPECT_TRUE(valueForKeyIsString(dict, "Name"));
    // A boolean counts as a number here.
    EXPECT_TRUE(valueForKeyIsNumber(Value { { "b", false } }, "b"));
    // A missing key is not the same as a stored null.
    EXPECT_FALSE(valueForKeyIsNull(dict, "missing"));

    EXPECT_EQ(dictionaryWithLowercaseKeys(Value::object()), Value::object());
    // "X" and "x" fall together in lower case, so three entries become two, and the value kept is
    // 2, from the key that was already in lower case.
    Value lowered = dictionaryWithLowercaseKeys(Value { { "Content-Type", "a" }, { "X", 1 }, { "x", 2 } });
    EXPECT_EQ(lowered.size(), 2u);
    EXPECT_EQ(lowered["content-type"], "a");
    EXPECT_EQ(lowered["x"], 2);
}

TEST(XQDictionaryGetters, ArrayGettersConvertEmptyTexts)
{
    // Index 0 marks the difference from the dictionary getters: an empty text in an array is
    // converted, to 0 or false, and does not give the default. Null at index 4 still does.
    Value array = Value::parse(R"(["", "12px", 3.7, true, null, [1], {"a": 1}, "yes"])");
    EXPECT_EQ(integerValueAtIndex(array, 0, 9), 0);
    EXPECT_FALSE(boolValueAtIndex(array, 0, true));
    EXPECT_FLOAT_EQ(floatValueAtIndex(array, 0, 9), 0);
    EXPECT_EQ(stringValueAtIndex(array, 0, "d"), "");
    EXPECT_EQ(integerValueAtIndex(array, 1, 9), 12);
    EXPECT_FLOAT_EQ(floatValueAtIndex(array, 2, 9), 3.7f);
    EXPECT_EQ(integerValueAtIndex(array, 3, 9), 1);
    EXPECT_EQ(stringValueAtIndex(array, 3, "d"), "1");
    EXPECT_EQ(integerValueAtIndex(array, 4, 9), 9);
    EXPECT_EQ(stringValueAtIndex(array, 4, "d"), "d");
    EXPECT_EQ(arrayValueAtIndex(array, 5, Value()), Value::array({ 1 }));
    EXPECT_EQ(arrayValueAtIndex(array, 6, Value()), Value());
    EXPECT_EQ(dictValueAtIndex(array, 6, Value()), Value({ { "a", 1 } }));
    EXPECT_TRUE(boolValueAtIndex(array, 7, false));
    // Past the end and on a receiver that is no array: the default.
    EXPECT_EQ(integerValueAtIndex(array, 8, 9), 9);
    EXPECT_EQ(stringValueAtIndex(Value::object(), 0, "d"), "d");
}

TEST(XQDictionaryGetters, FrameInsideSuperview)
{
    struct Case {
        const char* rect;
        XQRect frame;
    };
    // Without a size the frame fills what is left: x 5 plus marginLeft 5 gives 10, and 320 - 10 -
    // 20 = 290. If the rest is negative (320 - 400) or larger than the superview (320 + 10), the
    // full 320 is used. An explicit w beats marginRight. "auto" and -1 mean fill, but "Auto" is
    // read as a number and gives 0, as do an empty text and null. "px" is removed wherever it
    // stands, so "1px2px" is 12.
    const Case cases[] = {
        { R"({})", { 0, 0, 320, 480 } },
        { R"({"x": 10})", { 10, 0, 310, 480 } },
        { R"({"marginLeft": 10, "marginRight": 10})", { 10, 0, 300, 480 } },
        { R"({"x": 10, "w": 100})", { 10, 0, 100, 480 } },
        { R"({"x": 10, "w": 100, "marginRight": 50})", { 10, 0, 100, 480 } },
        { R"({"w": -1})", { 0, 0, 320, 480 } },
        { R"({"x": 400})", { 400, 0, 320, 480 } },
        { R"({"y": "20px"})", { 0, 20, 320, 460 } },
        { R"({"y": 30, "h": "auto"})", { 0, 30, 320, 450 } },
        { R"({"y": 500, "h": "auto"})", { 0, 500, 320, 480 } },
        { R"({"x": 5, "marginLeft": 5, "w": "auto", "marginRight": 20})", { 10, 0, 290, 480 } },
        { R"({"x": "1px2px", "w": "50.9"})", { 12, 0, 50, 480 } },
        { R"({"x": 10.9, "w": "", "h": null})", { 10, 0, 0, 0 } },
        { R"({"x": -10})", { -10, 0, 320, 480 } },
        { R"({"marginRight": 400})", { 0, 0, 320, 480 } },
        { R"({"marginBottom": "80px", "y": 100})", { 0, 100, 320, 300 } },
        { R"({"w": "Auto"})", { 0, 0, 0, 480 } },
        // Measures of any size stay within the reader's range, sums included.
        { R"({"x": 2147483647, "marginLeft": 1, "w": 99999999999})",
            { base::limits::maxLength, 0, base::limits::maxLength, 480 } },
        { R"({"x": -1e39, "y": "1e19", "h": 1e300})",
            { -base::limits::maxLength, base::limits::maxLength, 320, base::limits::maxLength } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect);
        // The width of 320.7 is cut to 320 before the sums, which is why the expected frames hold
        // whole numbers.
        XQRect frame = rectValueRelativeToSuperView(Value::parse(c.rect), 320.7, 480);
        EXPECT_EQ(frame.x, c.frame.x);
        EXPECT_EQ(frame.y, c.frame.y);
        EXPECT_EQ(frame.width, c.frame.width);
        EXPECT_EQ(frame.height, c.frame.height);
    }

    // A rect entry that is not a dictionary gives the whole fallback, not a frame that fills the
    // superview as an empty dictionary would.
    Value dict = { { "rect", { { "x", 10 } } }, { "bad", "x" } };
    XQRect fallback { 1, 2, 3, 4 };
    EXPECT_EQ(rectValueForKey(dict, "rect", fallback, 320, 480), (XQRect { 10, 0, 310, 480 }));
    EXPECT_EQ(rectValueForKey(dict, "bad", fallback, 320, 480), fallback);
    EXPECT_EQ(rectValueForKey(dict, "missing", fallback, 320, 480), fallback);
}

} // namespace

TEST(XQDictionaryGetters, NumbersOfAKindAreClampedAndNonFiniteOnesGiveTheDefault)
{
    base::Value dict = base::Value::parse(R"({"d": -1, "big": 1e300, "text": "1e19", "px": "20px", "empty": ""})");
    // Added after parsing, because JSON has no way to write a NaN.
    dict["nan"] = std::nan("");
    using base::NumberKind;
    // A number outside its kind's limits moves to the nearest one: -1 ms becomes 0, and 1e300
    // becomes the longest duration. Only values that are no usable number, such as NaN, an empty
    // text or null, give the default.
    EXPECT_EQ(numberValueForKey(dict, "d", NumberKind::Milliseconds, 300), 0);
    EXPECT_EQ(numberValueForKey(dict, "big", NumberKind::Milliseconds, 300), base::limits::maxDurationMilliseconds);
    EXPECT_EQ(numberValueForKey(dict, "nan", NumberKind::Length, 7), 7);
    EXPECT_EQ(numberValueForKey(dict, "empty", NumberKind::Length, 7), 7);
    EXPECT_EQ(numberValueForKey(dict, "missing", NumberKind::Length), std::nullopt);
    EXPECT_EQ(numberValueForKey(dict, "px", NumberKind::Length, 0), 20);
    // 1e19 is beyond the int64_t maximum of about 9.22e18, so the clamp has to happen before the
    // conversion to an integer.
    EXPECT_EQ(integerValueForKey(dict, "text", NumberKind::Count, 1), static_cast<int64_t>(base::limits::maxCount));
    EXPECT_EQ(numberValueAtIndex(base::Value::parse("[1e39, null]"), 0, NumberKind::Coordinate, 0),
        base::limits::maxLength);
    EXPECT_EQ(numberValueAtIndex(base::Value::parse("[1e39, null]"), 1, NumberKind::Coordinate, 5), 5);
}
