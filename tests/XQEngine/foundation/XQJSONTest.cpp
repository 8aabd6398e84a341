/*
 * Checks writing and reading of JSON whose top level must be an array or an object. Reading first
 * parses the text as it stands and, if that fails, tries once more with a cleaned-up text; the cut
 * used for such texts is also tested alone. Failures give an empty optional, and a log line only
 * while the engine's log switch is on. That switch and the log sink are shared by the whole
 * process, so the tests change them within a scope.
 */
#include "XQEngine/foundation/XQJSON.h"

#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Log.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using base::Value;

namespace {

// Captures log lines with the engine's log switch on, restoring both afterwards.
class LogCapture {
public:
    LogCapture() { XQEngine::engine()->configuration()->setEnableLog(true); }
    ~LogCapture() { XQEngine::engine()->configuration()->setEnableLog(false); }
    // Must stay declared before m_sink: members are destroyed in reverse order, so the sink that
    // appends here is taken away while the vector still exists.
    std::vector<std::string> lines;

private:
    xqtest::SwapScope<base::Log::Sink> m_sink { base::Log::setSink,
        [this](std::string_view line) { lines.emplace_back(line); } };
};

TEST(XQJSON, WritesOnlyContainersCompactly)
{
    EXPECT_EQ(xq_JSONString(Value::object()), "{}");
    // Keys come out sorted and the slash is not escaped.
    EXPECT_EQ(xq_JSONString(Value::parse(R"({ "b": [1, 2.5, true, null], "a": "x/y" })")),
        R"({"a":"x/y","b":[1,2.5,true,null]})");
    for (const Value& value : { Value("text"), Value(1), Value(nullptr), Value(true) }) {
        EXPECT_FALSE(xq_JSONString(value));
        EXPECT_FALSE(xq_JSONData(value));
    }
    EXPECT_EQ(toJSONData(Value::array({ "é" })), (std::vector<uint8_t> { '[', '"', 0xC3, 0xA9, '"', ']' }));
    // Broken UTF-8 in a text is written, not thrown on.
    EXPECT_EQ(JSONRepresentation(Value::array({ std::string("a\xFF") })), "[\"a\xEF\xBF\xBD\"]");
}

TEST(XQJSON, ReadsWithOneLenientRetry)
{
    struct Case {
        const char* text;
        std::optional<Value> value;
    };
    // The retry drops text on one side of the container and removes line breaks, even inside
    // strings, so "line\none" becomes "lineone". Extra text on both sides is refused, as are
    // top-level scalars, broken UTF-8 and 1e999, which is too large for a double.
    const Case cases[] = {
        { R"({"a": 1})", Value { { "a", 1 } } },
        { R"([1, "x"])", Value::array({ 1, "x" }) },
        { "{\"a\": 1}\ngarbage", Value { { "a", 1 } } },
        { "garbage {\"a\": [1]}", Value { { "a", Value::array({ 1 }) } } },
        { "{\"a\": \"line\none\"}", Value { { "a", "lineone" } } },
        { "  [1]  trailing", Value::array({ 1 }) },
        { "x {\"a\": 1} y", std::nullopt },
        { "123", std::nullopt },
        { "\"text\"", std::nullopt },
        { "", std::nullopt },
        { "{\"a\": \"\xFF\"}", std::nullopt },
        { "{\"a\": 1e999}", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(xq_JSONObject(c.text), c.value);
    }
    EXPECT_EQ(JSONValue("[]"), Value::array());
    EXPECT_EQ(toJSONObject("{}"), Value::object());
}

TEST(XQJSON, RefusesDeepNesting)
{
    // Nesting of exactly maxJSONDepth is accepted, and one more bracket around it is refused with
    // an error text.
    std::string ok = std::string(maxJSONDepth, '[') + std::string(maxJSONDepth, ']');
    std::string deep = "[" + ok + "]";
    EXPECT_TRUE(parseJSONContainer(ok));
    std::string error;
    EXPECT_FALSE(parseJSONContainer(deep, &error));
    EXPECT_FALSE(error.empty());
    // Brackets inside strings do not count.
    EXPECT_TRUE(parseJSONContainer("[\"" + std::string(2000, '[') + "\\\"\"]"));
}

TEST(XQJSON, LogsParseErrorsOnlyWhenLoggingIsOn)
{
    {
        LogCapture capture;
        EXPECT_TRUE(xq_JSONObject("[1]"));
        EXPECT_TRUE(capture.lines.empty());
        // This text is read in the end, yet its failed first parse is still reported. Together
        // with "123" that makes two lines in all.
        EXPECT_TRUE(xq_JSONObject("[1] x"));
        EXPECT_FALSE(xq_JSONObject("123"));
        ASSERT_EQ(capture.lines.size(), 2u);
        for (const auto& line : capture.lines)
            EXPECT_TRUE(line.starts_with("JSON parse error : ")) << line;
        EXPECT_NE(capture.lines[1].find("array or an object"), std::string::npos) << capture.lines[1];
    }
    std::vector<std::string> lines;
    // The end of the block above switched logging off, so this sink should receive nothing.
    xqtest::SwapScope sink(base::Log::setSink, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(xq_JSONObject("nope"));
    sink.restore();
    EXPECT_TRUE(lines.empty());
}

TEST(XQJSON, CompatibilityCut)
{
    struct Case {
        const char* text;
        const char* cut;
    };
    // The text is trimmed, then cut only if it begins or ends with the container. With extra text
    // on both sides, or with a bracket missing, it is returned without a cut. Trimming covers
    // Unicode spaces too: the sample in raw bytes has a no-break space, an ideographic space and a
    // line separator.
    const Case cases[] = {
        { " \n{\"a\":1} tail\n ", "{\"a\":1}" },
        { "head {\"a\":1}", "{\"a\":1}" },
        { "[1,2] x", "[1,2]" },
        { "x [1,2]", "[1,2]" },
        { "x {\"a\":1} y", "x {\"a\":1} y" },
        { "{ no close", "{ no close" },
        { "no open }", "no open }" },
        { "{\"a\":[1]}]", "{\"a\":[1]}" },
        { "\xC2\xA0\xE3\x80\x80[1]\xE2\x80\xA8", "[1]" },
        { "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compatibilityJSONString(c.text), c.cut);
    }
}

} // namespace
