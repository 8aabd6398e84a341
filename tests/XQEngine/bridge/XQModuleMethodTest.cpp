/*
 * Checks that a bridge message becomes the same method call whether it comes as a parsed
 * dictionary or as raw JSON text. The first tests fix the defaults and conversions of the single
 * entries and the rule that the parameters form a dictionary. The next one sends each text through
 * both routes and compares their getters, so the parser itself supplies the expected values. The
 * last one takes texts that cannot be read, where a reason is set while names, id and sync flag
 * are still recovered.
 */
#include "XQEngine/bridge/XQModuleMethod.h"
#include "XQEngine/foundation/XQJSON.h"

#include <gtest/gtest.h>

namespace {

TEST(XQModuleMethodTest, ReadsEveryKeyWithItsDefault)
{
    struct Case {
        const char* name;
        base::Value info;
        std::string className, moduleName, methodName;
        base::Value param;
        int64_t cbId;
        bool sync, isProperty, newMode;
    };
    const base::Value empty = base::Value::object();
    // Mistyped entries are converted where a conversion exists: the class name 5 reads as "5", the
    // id "12" as 12, the sync text "true" as true and a newMode of 0 as false. A param that is
    // text, an array or null falls back to the empty dictionary, and a negative id is kept as it
    // is.
    const std::vector<Case> cases = {
        { "full message",
            { { "className", "XQKIV" }, { "moduleName", "kiv" }, { "moduleMethodName", "getPrefs" },
                { "param", { { "key", "k" } } }, { "cbId", 7 }, { "sync", true }, { "isProperty", true },
                { "newMode", true } },
            "XQKIV", "kiv", "getPrefs", { { "key", "k" } }, 7, true, true, true },
        { "empty message", base::Value::object(), "", "", "", empty, 0, false, false, false },
        { "not a dictionary", base::Value::array({ 1, 2 }), "", "", "", empty, 0, false, false, false },
        { "mistyped entries",
            { { "className", 5 }, { "param", "text" }, { "cbId", "12" }, { "sync", "true" },
                { "newMode", 0 } },
            "5", "", "", empty, 12, true, false, false },
        { "negative id and a parameter array", { { "cbId", -3 }, { "param", base::Value::array() } }, "", "",
            "", empty, -3, false, false, false },
        { "null entries", { { "className", nullptr }, { "param", nullptr }, { "cbId", nullptr } }, "", "", "",
            empty, 0, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto method = XQModuleMethod::moduleMethodWithInfo(c.info);
        // Stops the test here on a null result, because the checks below dereference it.
        ASSERT_TRUE(method);
        EXPECT_EQ(method->className(), c.className);
        EXPECT_EQ(method->moduleName(), c.moduleName);
        EXPECT_EQ(method->moduleMethodName(), c.methodName);
        EXPECT_EQ(method->param(), c.param);
        EXPECT_EQ(method->cbId(), c.cbId);
        EXPECT_EQ(method->sync(), c.sync);
        EXPECT_EQ(method->isProperty(), c.isProperty);
        EXPECT_EQ(method->newMode(), c.newMode);
    }
}

TEST(XQModuleMethodTest, ParametersStayADictionary)
{
    XQModuleMethod method;
    // The setter keeps the same rule as a message does: an array is not stored but replaced by an
    // empty dictionary.
    method.setParam(base::Value::array({ 1 }));
    EXPECT_EQ(method.param(), base::Value::object());
    method.setParam({ { "a", 1 } });
    EXPECT_EQ(method.param(), base::Value({ { "a", 1 } }));
}

// A message's text is read in one pass, to the same call as the parsed object gives, whatever the
// text holds: duplicates, containers where scalars belong, nesting at and past the limit, texts
// with noise around their object (read as the lenient parser reads them); a text that is no
// object at all is no call.
TEST(XQModuleMethodTest, TheTextOfAMessageGivesTheCallItsParsedObjectGives)
{
    // Wraps the inner text in that many arrays, so nested(2, "1") gives [[1]].
    auto nested = [](size_t depth, std::string inner) {
        return std::string(depth, '[') + inner + std::string(depth, ']');
    };
    // In the nested texts the outer object and the param object add two levels to the arrays. With
    // maxJSONDepth - 2 arrays the text holds exactly maxJSONDepth levels, and the next two go one
    // and two levels beyond. The last text nests too deep under an entry the call does not use,
    // with a name after it.
    const std::vector<std::string> texts = {
        R"({"className":"BenchModule","moduleName":"bench","moduleMethodName":"echo","param":{"i":5},"cbId":0,"sync":true,"isProperty":false,"newMode":true})",
        R"({"moduleName":"kiv","param":{"a":[1,2.5,{"b":null}],"c":"\u00e9\n","d":-7,"e":18446744073709551615,"f":true},"cbId":"12"})",
        R"({"className":5,"param":"text","cbId":"12","sync":"true","newMode":0})",
        R"({"cbId":-3,"param":[]})",
        R"({"className":null,"param":null,"cbId":null})",
        R"({"moduleName":"a","moduleName":"b","param":{"x":1},"param":{"y":2}})",
        R"({"param":{"x":1},"param":3})",
        R"({"className":{"k":"v"},"moduleName":["m"],"sync":[true],"other":{"deep":[[["x"]]]},"cbId":2.75})",
        R"({"cbId":1e3,"isProperty":1,"sync":"0","newMode":"yes"})",
        R"({"param":{"big":1.5e308,"tiny":-0.0,"s":"caf\u00e9 \ud83d\ude00"}})",
        R"(  {"moduleName":"spaced"}  )",
        R"({"moduleName":"unterminated")",
        R"({"moduleName":"kiv"} trailing)",
        R"(noise {"moduleName":"inside"} noise)",
        R"([{"moduleName":"array"}])",
        "",
        "not json",
        "{\"moduleName\":\"bad\xff\"}",
        R"({"param":{"n":)" + nested(base::maxJSONDepth - 2, "1") + "}}",
        R"({"param":{"n":)" + nested(base::maxJSONDepth - 1, "1") + "}}",
        R"({"param":{"n":)" + nested(base::maxJSONDepth, "1") + "}}",
        R"({"other":)" + nested(base::maxJSONDepth, "1") + R"(,"moduleName":"after"})",
    };
    for (const auto& text : texts) {
        // The nested texts run to hundreds of brackets, so the trace shows only their start.
        SCOPED_TRACE(text.substr(0, 120));
        auto parsed = xq_JSONObject(text);
        XQModuleMethod method = XQModuleMethod::fromJSONText(text);
        // A text the parser rejects and one that parses to something other than an object take the
        // same branch.
        if (!parsed || !parsed->is_object()) {
            // No call at all: it says why (the scan of what it holds is the next test's).
            EXPECT_TRUE(method.readFailure());
            EXPECT_EQ(method.param(), base::Value::object());
            EXPECT_FALSE(method.isProperty() || method.newMode());
            continue;
        }
        // The streamed reason is evaluated only when the expectation fails, which is just when
        // there is one to dereference.
        EXPECT_FALSE(method.readFailure()) << *method.readFailure();
        XQModuleMethod expected = XQModuleMethod::fromInfo(*parsed);
        EXPECT_EQ(method.className(), expected.className());
        EXPECT_EQ(method.moduleName(), expected.moduleName());
        EXPECT_EQ(method.moduleMethodName(), expected.moduleMethodName());
        EXPECT_EQ(method.param(), expected.param());
        EXPECT_EQ(method.cbId(), expected.cbId());
        EXPECT_EQ(method.sync(), expected.sync());
        EXPECT_EQ(method.isProperty(), expected.isProperty());
        EXPECT_EQ(method.newMode(), expected.newMode());
    }
}

// A text that cannot be read still tells its callback id, names and "sync" from its outer object,
// as far as the text goes, whatever it nests; lone surrogate escapes of a readable one read as
// U+FFFD.
TEST(XQModuleMethodTest, AnUnreadableTextKeepsWhatItsOuterObjectTells)
{
    // Balanced brackets, hence well-formed JSON that fails on its depth alone. The id and sync
    // flag stand after it in the first text, so finding them means getting past all 10000
    // brackets.
    std::string deep = std::string(5000, '[') + std::string(5000, ']');
    struct UnreadableText {
        std::string text;
        const char* reason;
        const char* moduleName;
        const char* moduleMethodName;
        int64_t cbId;
        bool sync;
    };
    const std::vector<UnreadableText> texts = {
        { R"({"moduleName":"m","moduleMethodName":"f","param":{"d":)" + deep + R"(},"cbId":9,"sync":true})",
            "it nests deeper than 512 levels", "m", "f", 9, true },
        { R"({"cbId":4,"moduleName":"m\u0041","param":{"a":)", "it is not valid JSON", "mA", "", 4, false },
        { R"({"cbId":"12","param":[}, "moduleName":"late"})", "it is not valid JSON", "late", "", 12, false },
        { R"({"cbId":5 "moduleName":"m"})", "it is not valid JSON", "", "", 5, false },
        { R"([{"cbId":3}])", "it is not a JSON object", "", "", 0, false },
        { "7", "it is not a JSON object", "", "", 0, false },
        { "", "it is not valid JSON", "", "", 0, false },
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.text.substr(0, 80));
        XQModuleMethod method = XQModuleMethod::fromJSONText(c.text);
        // A text that was read after all shows up as "read" in the failure message, where
        // dereferencing an empty optional would be undefined.
        EXPECT_EQ(method.readFailure().value_or("read"), c.reason);
        EXPECT_EQ(method.moduleName(), c.moduleName);
        EXPECT_EQ(method.moduleMethodName(), c.moduleMethodName);
        EXPECT_EQ(method.cbId(), c.cbId);
        EXPECT_EQ(method.sync(), c.sync);
        EXPECT_EQ(method.param(), base::Value::object());
    }

    // The name ends in a high surrogate without its partner and "s" starts with a low one, while
    // "p" holds a complete pair. Only the lone halves are replaced; the pair d83d de00 becomes
    // U+1F600.
    XQModuleMethod cut = XQModuleMethod::fromJSONText(
        R"({"moduleName":"m\ud83d","param":{"s":"\udc00x","p":"\ud83d\ude00"},"cbId":2})");
    EXPECT_FALSE(cut.readFailure());
    EXPECT_EQ(cut.moduleName(), "m\uFFFD");
    EXPECT_EQ(cut.param(), base::Value({ { "s", "\uFFFDx" }, { "p", "\U0001F600" } }));
    EXPECT_EQ(cut.cbId(), 2);
}

} // namespace
