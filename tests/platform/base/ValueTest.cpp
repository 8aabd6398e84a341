/*
 * Tests the JSON reader at its edges: nesting depth, malformed text and escapes that are not valid
 * Unicode. Refused text comes back as a discarded value, while accepted text has to survive being
 * written and read again. Generated inputs sit exactly at the depth limit and one level over it,
 * and the nesting scan is also tested alone with small limits.
 */
#include "platform/base/Value.h"

#include <gtest/gtest.h>

#include <string>

using base::Value;

namespace {

// Depth 2 around "1" gives "[[1]]".
std::string nestedArrays(size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Depth 2 gives {"k":{"k":1}}; the innermost value is a number and adds no level.
std::string nestedObjects(size_t depth)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "{\"k\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(Value, ParseJSONRefusesTextNestedTooDeeply)
{
    // The number is pinned here, so changing the constant fails this test first and makes the
    // change a deliberate one.
    const size_t limit = base::maxJSONDepth;
    ASSERT_EQ(limit, 512u);
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
    };
    const Case cases[] = {
        { "arrays at the limit", nestedArrays(limit), true },
        { "arrays one over the limit", nestedArrays(limit + 1), false },
        { "objects at the limit", nestedObjects(limit), true },
        { "objects one over the limit", nestedObjects(limit + 1), false },
        { "arrays and objects mixed over the limit", "[" + nestedObjects(limit) + "]", false },
        { "brackets inside a string do not count",
            nestedArrays(limit, "\"" + std::string(2000, '[') + std::string(2000, '{') + "\""), true },
        { "an escaped quote does not end the string",
            "[\"\\\"" + std::string(2000, '[') + "\\\\\\\"\"]", true },
        { "an escaped backslash ends before the quote, brackets after it count",
            "[\"\\\\\"," + nestedArrays(limit) + "]", false },
        { "100000 deep, balanced", nestedArrays(100000), false },
        { "100000 deep, never closed", std::string(100000, '['), false },
        { "100000 deep objects, never closed", std::string(100000, '{'), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value value = base::parseJSON(c.text);
        EXPECT_EQ(!value.is_discarded(), c.parsed);
        if (c.parsed) {
            // What was accepted can be written, copied and compared without running out of stack.
            Value copy = value;
            EXPECT_EQ(base::parseJSON(base::toJSON(copy)), value);
        }
    }
}

TEST(Value, ParseJSONAnswersADiscardedValueOnMalformedText)
{
    EXPECT_EQ(base::parseJSON(R"({"a":[1,"x",null]})"), (Value { { "a", { 1, "x", nullptr } } }));
    // A bare number is a whole document; the top level need not be an array or object.
    EXPECT_EQ(base::parseJSON("3"), Value(3));
    for (const char* text : { "", "[1,", "{\"a\"}", "nope", "]]]" }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(base::parseJSON(text).is_discarded());
    }
}

TEST(Value, NestingScanStopsAtTheGivenLimit)
{
    // Deeper means strictly more than the limit, and siblings do not add up: "[][][]" never passes
    // level 1. In "]]]][[[" the count stays at 0 through the closers and then reaches 3, which is
    // over 2; a count that went negative would end at -1 and miss it.
    EXPECT_FALSE(base::isJSONNestedDeeperThan("[[]]", 2));
    EXPECT_TRUE(base::isJSONNestedDeeperThan("[[[]]]", 2));
    EXPECT_FALSE(base::isJSONNestedDeeperThan("[][][]", 1));
    // Stray closers do not lower the count below zero.
    EXPECT_TRUE(base::isJSONNestedDeeperThan("]]]][[[", 2));
    EXPECT_FALSE(base::isJSONNestedDeeperThan("", 0));
}

} // namespace

TEST(Value, ParseJSONTurnsLoneSurrogatesIntoTheReplacementCharacterAndKeepsNul)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct SurrogateCase {
        std::string json;
        std::string text;
    };
    const SurrogateCase cases[] = {
        { R"(["\ud83d"])", replacement }, // what JSON.stringify('😀'.slice(0, 1)) writes
        { R"(["\ude00x"])", replacement + "x" },
        { R"(["a\uD83Db"])", "a" + replacement + "b" },
        { R"(["\ud83d\ude00"])", emoji }, // a whole pair stays
        { R"(["\ud83d\ud83d\ude00"])", replacement + emoji },
        { R"(["\\ud83d"])", "\\ud83d" }, // an escaped backslash, no escape
        { R"(["\u0000z"])", std::string("\0z", 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        base::Value parsed = base::parseJSON(c.json);
        ASSERT_TRUE(parsed.is_array());
        EXPECT_EQ(parsed[0].get<std::string>(), c.text);
    }
    // Object keys are repaired like values, so the entry is found under the replacement character.
    base::Value keys = base::parseJSON(R"({"\udc00": "\ud800", "ok": 1})");
    ASSERT_TRUE(keys.is_object());
    EXPECT_EQ(keys[replacement].get<std::string>(), replacement);
    // Ordinary escapes need no repair, and the result then tests as false.
    EXPECT_FALSE(base::withLoneSurrogatesReplaced(R"({"plain": "text \" \\ \n"})"));
}
