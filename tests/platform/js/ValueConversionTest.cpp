/*
 * Checks the conversion between script values and base::Value in both directions, and the UTF-8
 * and UTF-16 conversion of strings beneath it. Most tests run a table of cases through one context
 * and then look at the list of reported exceptions, because a conversion can yield a partial value
 * and an error together. Two ways out of script are covered: the lenient one converts what it can
 * and reports problems to the context's handler, while the strict one gives a failure text instead
 * and reports nothing. Byte buffers travel as binary values rather than as arrays of numbers.
 */
#include "platform/js/ValueConversion.h"
#include "platform/js/Context.h"
#include "platform/js/String.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

class ValueConversionTest : public testing::Test {
protected:
    ValueConversionTest()
    {
        // Conversion problems reach this handler as well as errors thrown by scripts, so an empty
        // list at the end of a test means that both were absent.
        context.setExceptionHandler(
            [this](js::Context&, const js::Exception& e) { exceptions.push_back(e); });
    }

    js::Context context;
    std::vector<js::Exception> exceptions;
};

TEST_F(ValueConversionTest, ConvertsScriptValuesAsJSONSeesThem)
{
    struct Case {
        const char* script;
        // No value at all (undefined, a function, a symbol) is nullopt, which is distinct from a
        // value holding null.
        std::optional<base::Value> expected;
    };
    // Integers stay integers up to 2^53 - 1 = 9007199254740991, the next one is expected as a
    // double, and -0 becomes plain 0. NaN and the infinities become null. A surrogate without its
    // partner becomes U+FFFD, the bytes EF BF BD. An object met twice without a cycle is written
    // out twice, and unsupported values vanish from objects but leave null in arrays, as in
    // JSON.stringify.
    const std::vector<Case> cases {
        { "({a: {b: [1, 2, {c: 'd'}]}, e: true})",
            base::parseJSON(R"({"a":{"b":[1,2,{"c":"d"}]},"e":true})") },
        { "[]", base::Value::array() },
        { "({})", base::Value::object() },
        { "'\\u00e9\\u4e2d\\ud83d\\ude00'", base::Value("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80") },
        { "'a\\u0000b'", base::Value(std::string("a\0b", 3)) },
        { "'\\ud800x'", base::Value("\xEF\xBF\xBDx") },
        { "'x\\udc00'", base::Value("x\xEF\xBF\xBD") },
        // Short and long texts, ASCII or not, around the length read without a UTF-16 copy.
        { "'x'.repeat(127)", base::Value(std::string(127, 'x')) },
        { "'x'.repeat(128)", base::Value(std::string(128, 'x')) },
        { "'x'.repeat(126) + '\\u00e9'", base::Value(std::string(126, 'x') + "\xC3\xA9") },
        { "'x'.repeat(200) + '\\u00e9'", base::Value(std::string(200, 'x') + "\xC3\xA9") },
        { "'x'.repeat(200) + '\\ud800'", base::Value(std::string(200, 'x') + "\xEF\xBF\xBD") },
        { "'x'.repeat(200) + '\\u0000y'", base::Value(std::string(200, 'x') + std::string("\0y", 2)) },
        { "'\\u4e2d'.repeat(127)", base::Value([] {
             // 127 UTF-16 units that take three bytes apiece, 381 in all: a text short in units
             // can be far longer in UTF-8.
             std::string text;
             for (int i = 0; i < 127; ++i)
                 text += "\xE4\xB8\xAD";
             return text;
         }()) },
        { "9007199254740991", base::Value(int64_t(9007199254740991)) },
        { "-9007199254740991", base::Value(int64_t(-9007199254740991)) },
        { "9007199254740992", base::Value(9007199254740992.0) },
        { "-0", base::Value(0) },
        { "1.5", base::Value(1.5) },
        { "1e300", base::Value(1e300) },
        { "NaN", base::Value(nullptr) },
        { "-Infinity", base::Value(nullptr) },
        { "null", base::Value(nullptr) },
        { "undefined", std::nullopt },
        { "(function() {})", std::nullopt },
        { "Symbol('s')", std::nullopt },
        { "({a: undefined, b: null, f: function() {}, s: Symbol()})", base::parseJSON(R"({"b":null})") },
        { "[undefined, function() {}, , 1]", base::parseJSON("[null,null,null,1]") },
        { "new Date(0)", base::Value("1970-01-01T00:00:00.000Z") },
        { "({when: new Date(NaN)})", base::parseJSON(R"({"when":null})") },
        { "({toJSON: function() { return [7]; }})", base::parseJSON("[7]") },
        { "var shared = {x: 1}; ({a: shared, b: [shared]})",
            base::parseJSON(R"({"a":{"x":1},"b":[{"x":1}]})") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(context.evaluate(c.script).toValue(), c.expected);
    }
    EXPECT_TRUE(exceptions.empty());
}

// Typed arrays and ArrayBuffers are their bytes, read where the script keeps them: a view gives
// the bytes it sees (its offset and length within its buffer), whatever its element type; a
// buffer gives all of its bytes; both round-trip through an ArrayBuffer.
TEST_F(ValueConversionTest, BytesCrossAsBytes)
{
    auto bytes = [](std::vector<uint8_t> list) { return base::Value::binary(std::move(list)); };
    struct BytesCase {
        const char* script;
        std::optional<base::Value> expected;
    };
    // Element values show up as stored bytes in little-endian order: 0x0201 gives 1, 2, and the
    // float 1, which is 0x3f800000, gives 0, 0, 0x80, 0x3f. Clamping happens in script before the
    // read, so 300 is 255 and -4 is 0, while the signed -1 reads as 255.
    const std::vector<BytesCase> cases {
        { "new Uint8Array([1, 2, 255])", bytes({ 1, 2, 255 }) },
        { "new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)", bytes({ 2, 3 }) },
        { "new Uint8ClampedArray([300, -4])", bytes({ 255, 0 }) },
        { "new Uint16Array([0x0201])", bytes({ 1, 2 }) },
        { "new Float32Array([1])", bytes({ 0, 0, 0x80, 0x3f }) },
        { "new Uint8Array(0)", bytes({}) },
        { "new Uint8Array([9, 8, 7]).buffer", bytes({ 9, 8, 7 }) },
        { "new ArrayBuffer(0)", bytes({}) },
        { "({data: new Int8Array([-1]), n: 1})", base::Value { { "data", bytes({ 255 }) }, { "n", 1 } } },
        { "[new Uint8Array([4])]", base::Value::array({ bytes({ 4 }) }) },
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(context.evaluate(c.script).toValue(), c.expected);
    }
    // A large view is one read, not four million members.
    js::ValueRef large = context.evaluate("var big = new Uint8Array(1 << 22); big[12345] = 7; big");
    std::optional<base::Value> converted = large.toValue();
    ASSERT_TRUE(converted && converted->is_binary());
    // 1 << 22 is 4194304 bytes. The single 7 at index 12345 shows that positions are kept as well
    // as the length.
    ASSERT_EQ(converted->get_binary().size(), size_t(1) << 22);
    EXPECT_EQ(converted->get_binary()[12345], 7);
    // A binary value becomes an ArrayBuffer in script, not a typed array, so its bytes are read
    // back with arrayBufferBytes().
    js::ValueRef back(context, js::fromValue(context, base::Value::binary({ 5, 6 })));
    EXPECT_EQ(back.arrayBufferBytes(), (std::vector<uint8_t> { 5, 6 }));
    // In place: the bytes the view sees, and none for the other kind.
    auto view = js::viewBytes(context.raw(), context.evaluate("new Uint8Array([1, 2, 3]).subarray(1)").raw());
    ASSERT_TRUE(view);
    EXPECT_EQ(std::vector<uint8_t>(view->begin(), view->end()), (std::vector<uint8_t> { 2, 3 }));
    EXPECT_FALSE(js::viewBytes(context.raw(), context.evaluate("new ArrayBuffer(2)").raw()));
    EXPECT_FALSE(js::bufferBytes(context.raw(), context.evaluate("new Uint8Array(2)").raw()));
    EXPECT_FALSE(js::bufferBytes(context.raw(), context.evaluate("[1, 2]").raw()));
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(ValueConversionTest, ReportsCyclesAndExcessiveDepthWithoutHanging)
{
    std::optional<base::Value> cyclic
        = context.evaluate("var o = {a: 1, list: []}; o.self = o; o.list.push(o); o").toValue();
    // Both back references, the member and the list element, turn into null, and the rest of the
    // object survives. They cause one report between them, not two.
    EXPECT_EQ(cyclic, base::parseJSON(R"({"a":1,"list":[null],"self":null})"));
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].name, "TypeError");
    EXPECT_NE(exceptions[0].message.find("cyclic"), std::string::npos);

    std::optional<base::Value> deep
        = context.evaluate("var d = []; for (var i = 0; i < 1000; ++i) d = [d]; d").toValue();
    ASSERT_TRUE(deep);
    // The 1000 wrappings go past the depth limit, yet the outer levels are still delivered as an
    // array along with the report.
    EXPECT_TRUE(deep->is_array());
    ASSERT_EQ(exceptions.size(), 2u);
    EXPECT_NE(exceptions[1].message.find("deep"), std::string::npos);

    // A getter that throws is reported and its member skipped.
    EXPECT_EQ(context.evaluate("({ok: 1, get bad() { throw new Error('getter'); }})").toValue(),
        base::parseJSON(R"({"ok":1})"));
    ASSERT_EQ(exceptions.size(), 3u);
    EXPECT_EQ(exceptions[2].message, "getter");
}

// A value that must arrive whole tells why it cannot, reporting nothing: a cycle, nesting past
// the limit, an array whose length runs past the engine's counts (converted without walking it).
TEST_F(ValueConversionTest, AWholeValueTellsWhyItCannotBeConverted)
{
    struct WholeCase {
        const char* script;
        const char* failure;
    };
    for (const WholeCase& c : {
             WholeCase { "var o = {a: 1}; o.self = o; o", "refers to itself" },
             WholeCase {
                 "var d = []; for (var i = 0; i < 1000; ++i) d = [d]; d", "nests deeper than 256 levels" },
             WholeCase { "var s = []; s.length = 4e9; ({ list: s })",
                 "holds an array of more than 10000000 elements" },
             WholeCase { "({ s: 'x', n: [1, null] })", "" },
         }) {
        SCOPED_TRACE(c.script);
        // Starts non-empty so that the last case proves a successful conversion clears the text
        // rather than leaving it untouched.
        std::string failure = "before";
        std::optional<base::Value> value = js::toValue(context, context.evaluate(c.script).raw(), failure);
        EXPECT_EQ(failure, c.failure);
        // A value and a failure text exclude each other, so a caller may test either one.
        EXPECT_EQ(value.has_value(), failure.empty());
    }
    // Nothing reaches the handler on the strict path. The lenient conversion of a similar long
    // array below reports one error and still gives a value.
    EXPECT_TRUE(exceptions.empty());
    // Reported when converted as far as it goes: the long array's member is null.
    EXPECT_EQ(context.evaluate("var t = []; t.length = 4e9; ({ list: t, k: 1 })").toValue(),
        base::parseJSON(R"({"k":1,"list":null})"));
    EXPECT_EQ(exceptions.size(), 1u);
}

TEST_F(ValueConversionTest, MakesScriptValuesFromValues)
{
    struct Case {
        base::Value value;
        // Must yield a boolean in script, since strict comparison is what tells null from
        // undefined or a number from its string.
        const char* check; // evaluated with the converted value as `v`
    };
    // Script numbers are doubles, so INT64_MAX (2^63 - 1) rounds up to 2^63 and UINT64_MAX to
    // 2^64. U+1F600 lies beyond 16 bits and arrives as the pair D83D, DE00. The literal with the
    // byte FF is split in two because the hex escape would otherwise take the following letter "a"
    // as another digit.
    const std::vector<Case> cases {
        { base::parseJSON(R"({"a":{"b":[1,"x",null,false]}})"),
            "v.a.b.length === 4 && v.a.b[0] === 1 && v.a.b[1] === 'x' && v.a.b[2] === null && v.a.b[3] === "
            "false" },
        { base::Value(INT64_MAX), "v === 2 ** 63" },
        { base::Value(UINT64_MAX), "v === 2 ** 64" },
        { base::Value(int64_t(-9007199254740991)), "v === -Number.MAX_SAFE_INTEGER" },
        { base::Value(0.25), "v === 0.25" },
        { base::Value("\xF0\x9F\x98\x80"),
            "v.length === 2 && v.charCodeAt(0) === 0xD83D && v.charCodeAt(1) === 0xDE00" },
        { base::Value(std::string("a\0b", 3)), "v.length === 3 && v.charCodeAt(1) === 0" },
        { base::Value("\xFF"
                      "a"),
            "v === '\\uFFFDa'" },
        { base::Value(nullptr), "v === null" },
        { base::Value::array(), "Array.isArray(v) && v.length === 0" },
        { base::Value::object(), "typeof v === 'object' && Object.keys(v).length === 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::toJSON(c.value));
        context.setGlobal("v", c.value);
        EXPECT_TRUE(context.evaluate(c.check).toBoolean());
    }
    // A discarded value stands for no JSON at all, so script gets undefined rather than null.
    EXPECT_TRUE(context.makeValue(base::Value(base::ValueType::discarded)).isUndefined());

    // Round trip of a value holding every kind.
    base::Value mixed = base::parseJSON(
        R"({"n":-3,"d":0.5,"s":"\u00e9\ud83d\ude00","t":true,"z":null,"a":[[],{}],"o":{"k":[1,{"m":"x"}]}})");
    // Here integers, fractions, nested empties and a surrogate pair must all come back equal to
    // what went in.
    EXPECT_EQ(context.makeValue(mixed).toValue(), mixed);
    EXPECT_TRUE(exceptions.empty());
}

TEST(StringConversion, ReplacesMalformedUTF8)
{
    struct Case {
        std::string utf8;
        std::u16string expected;
    };
    // One U+FFFD replaces the longest run that could still have begun a valid sequence. E2 82 is
    // such a start and gives one. C0 can begin nothing, ED may not be followed by A0, nor F4 by
    // 90, so in those cases each byte is replaced on its own: two, three and four marks.
    const std::vector<Case> cases {
        { "a\xC3\xA9z", u"a\u00e9z" },
        { "\xF0\x9F\x98\x80", u"\U0001F600" },
        { "\xFF", u"\uFFFD" },
        { "a\xC3", u"a\uFFFD" }, // truncated
        { "\xE2\x82z", u"\uFFFDz" }, // truncated three-byte sequence: one replacement
        { "\xC0\xAF", u"\uFFFD\uFFFD" }, // overlong
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // encoded surrogate
        { "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // beyond U+10FFFF
        { std::string("\0\x80", 2), std::u16string(u"\0\uFFFD", 2) },
    };
    for (const Case& c : cases) {
        // Printed in escaped form, since the inputs hold malformed bytes and a NUL.
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(js::utf16FromUTF8(c.utf8), c.expected);
    }
    EXPECT_EQ(js::utf8FromUTF16(u"\xDC00x\xD83D"), "\xEF\xBF\xBDx\xEF\xBF\xBD");

    js::Context context;
    EXPECT_EQ(context.makeString("ok\xFF\xFE").toString(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
    // Script source goes through the same repair. C3 expects a continuation byte and "(" is none,
    // so the lead byte alone is replaced, the bracket is kept and the script still parses.
    EXPECT_EQ(context.evaluate("'\xC3(' + 'x'").toString(), "\xEF\xBF\xBD(x");
    EXPECT_EQ(js::String("na\xC3\xAFve").utf8(), "na\xC3\xAFve");
    // A null string reads as empty text, so callers need no check of their own.
    EXPECT_EQ(js::toUTF8(nullptr), "");
}

} // namespace
