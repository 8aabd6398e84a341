/*
 * Feeds short XML texts to XQXMLParser and compares the tree it builds with the same tree written
 * as JSON. Further tests cover input it must refuse, the log line for a failure, the static
 * helpers that look up a dotted path or wrap a value in an array, and the conversion of
 * dictionaries to objects. The conversion finds its class by name, so a small class with two
 * setters is registered here first. Most parsing goes through parse(), which uses a new parser for
 * each text.
 */
#include "XQEngine/widget/XQXMLParser.h"

#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Log.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An object the tree converter fills through its setters.
class XMLTestAccess : public XQObject {
public:
    // Both fields start out as null, which lets a test tell a setter that was not called from one
    // that was.
    base::Value origin;
    base::Value name;
};

XQ_REGISTER_CLASS(XMLTestAccess, XQObject)
{
    // The converter is given the property name "origin" and the value arrives through the setter
    // registered as "setOrigin:", so the two spellings must stay in step.
    cls.instanceMethod(
        "setOrigin:", [](XMLTestAccess& self, const base::Value& value) { self.origin = value; });
    cls.instanceMethod("setName:", [](XMLTestAccess& self, const base::Value& value) { self.name = value; });
}

namespace {

std::optional<base::Value> parse(std::string_view xml, std::optional<std::string> customerKey = std::nullopt)
{
    XQXMLParser parser;
    // Without a key the parser is left untouched, so its own default applies.
    if (customerKey)
        parser.setCustormerKey(*customerKey);
    // The span covers the text's bytes without copying them, so the text has to outlive the call.
    return parser.parseData(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
}

// `depth` elements, each inside the one before.
std::string nested(size_t depth)
{
    // For a depth of 2 the result is "<e><e></e></e>".
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
        open += "<e>";
        close += "</e>";
    }
    return open + close;
}

// The engine's log switched on for one test, its lines captured.
class CapturedLog {
public:
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    // Declared before the two scopes, so the list exists before the sink can write to it and is
    // destroyed after the sink is gone.
    std::vector<std::string> m_lines;
    xqtest::SwapScope<base::Log::Provider> m_enabled { base::Log::setEnabledProvider, [] { return true; } };
    // The sink holds a pointer to this object, so the object must stay where it was created.
    xqtest::SwapScope<base::Log::Sink> m_sink { base::Log::setSink,
        [this](std::string_view line) { m_lines.emplace_back(line); } };
};

TEST(XQXMLParser, TreeRules)
{
    struct Case {
        const char* name;
        const char* xml;
        const char* expected; // JSON of the result
    };
    // An element without attributes or children becomes its text, or {} when it has none.
    // Attributes or children make it a dictionary, with an attributed leaf's text under
    // "plainText". Siblings of the same name become an array from the second one on: one access
    // gives {"origin":"a"}, two give [{"origin":"a"},{"origin":"b"}]. The GBK case spells its
    // bytes as escapes, two for each character, because the source text itself is UTF-8.
    const std::vector<Case> cases = {
        { "text leaf keeps its spaces", "<w><name> My App </name></w>", R"({"w":{"name":" My App "}})" },
        { "empty leaf is an empty dictionary", "<w><name></name><x/></w>", R"({"w":{"name":{},"x":{}}})" },
        { "attributes and text", "<w><author email='a@b.c'>Me</author></w>",
            R"({"w":{"author":{"email":"a@b.c","plainText":"Me"}}})" },
        { "attributes without text", "<w><content src='index.html'/></w>",
            R"({"w":{"content":{"src":"index.html"}}})" },
        { "one repeated element is a dictionary", "<w><access origin='a'/></w>",
            R"({"w":{"access":{"origin":"a"}}})" },
        { "two make an array in document order", "<w><access origin='a'/><access origin='b'/></w>",
            R"({"w":{"access":[{"origin":"a"},{"origin":"b"}]}})" },
        { "white space between children is dropped", "<w id='1'>\n  <a>x</a>\n  text\n  <b/>\n</w>",
            R"({"w":{"id":"1","a":"x","b":{}}})" },
        { "same names at other depths stay apart",
            "<w><name>top</name><feature name='f'><name>inner</name></feature></w>",
            R"({"w":{"name":"top","feature":{"name":"inner"}}})" },
        { "a child replaces an attribute", "<w name='attr'><name>child</name></w>",
            R"({"w":{"name":"child"}})" },
        { "nested repetition per parent",
            "<w><feature name='f1'><param name='a' value='1'/><param name='b' value='2'/></feature>"
            "<feature name='f2'><param name='c' value='3'/></feature></w>",
            R"({"w":{"feature":[{"name":"f1","param":[{"name":"a","value":"1"},{"name":"b","value":"2"}]},)"
            R"({"name":"f2","param":{"name":"c","value":"3"}}]}})" },
        { "entities are resolved and pieces joined", "<w><t>a &amp; b &#x4e2d; &lt;c&gt;</t></w>",
            R"({"w":{"t":"a & b 中 <c>"}})" },
        { "CDATA is dropped", "<w><t><![CDATA[hidden]]></t><u>a<![CDATA[b]]>c</u></w>",
            R"({"w":{"t":{},"u":"ac"}})" },
        { "a leaf root with attributes", "<security version='2'/>", R"({"security":{"version":"2"}})" },
        { "names with dots do not mix", "<w><a.b>1</a.b><a><b>2</b></a></w>",
            R"({"w":{"a.b":"1","a":{"b":"2"}}})" },
        { "declared GBK is read", "<?xml version='1.0' encoding='GBK'?><w><t>\xD6\xD0\xCE\xC4</t></w>",
            R"({"w":{"t":"中文"}})" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = parse(test.xml);
        // This must stop the test on failure, because the next line reads the value.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, base::parseJSON(test.expected));
    }
}

TEST(XQXMLParser, CustomerKeyNamesTheTextOfElementsWithAttributes)
{
    auto result = parse("<w><author email='e'>Me</author></w>", "text");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, base::parseJSON(R"({"w":{"author":{"email":"e","text":"Me"}}})"));

    XQXMLParser parser;
    // The key is unset until the first parse, which fills in the default.
    EXPECT_FALSE(parser.custormerKey());
    std::string_view xml = "<w/>";
    parser.parseData(std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size()));
    EXPECT_EQ(parser.custormerKey(), "plainText");
}

TEST(XQXMLParser, RefusesWhatIsNotWellFormedOrUnsafe)
{
    struct Case {
        const char* name;
        // A std::string and not a pointer, since nested() returns a temporary that a pointer would
        // outlive.
        std::string xml;
    };
    // Entity declarations are refused whether internal or external. The internal one shows the
    // growth they allow: b stands for five times a, 10 characters each, so "&b;" would become 50.
    // The nesting case goes one level past the limit, and the check after the loop parses exactly
    // the limit.
    const std::vector<Case> cases = {
        { "empty data", "" },
        { "unclosed element", "<widget><name>x</widget>" },
        { "two roots", "<a/><b/>" },
        { "undeclared entity", "<w>&nope;</w>" },
        { "internal entity declaration",
            "<?xml version='1.0'?><!DOCTYPE w [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b "
            "'&a;&a;&a;&a;&a;'>]><w>&b;</w>" },
        { "external entity",
            "<?xml version='1.0'?><!DOCTYPE w [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><w>&x;</w>" },
        { "nesting past the limit", nested(XQXMLParser::maxDepth + 1) },
        { "an encoding iconv does not know", "<?xml version='1.0' encoding='x-no-such'?><w/>" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(parse(test.xml).has_value());
    }

    // A DOCTYPE without entities is fine, and nesting up to the limit too.
    EXPECT_TRUE(parse("<?xml version='1.0'?><!DOCTYPE w><w/>"));
    EXPECT_TRUE(parse(nested(XQXMLParser::maxDepth)));
}

TEST(XQXMLParser, LogsOneLineForAFailureWhileLoggingIsOn)
{
    // Must be created before the parse, as lines logged earlier are not captured.
    CapturedLog log;
    EXPECT_FALSE(parse("<widget><name>x</widget>"));
    // Stops the test when the count is wrong, so that the checks below do not index an empty list.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].starts_with("config.xml parse error:")) << log.lines()[0];
    // Something has to follow the prefix, so a line without any detail fails.
    EXPECT_GT(log.lines()[0].size(), std::string_view("config.xml parse error:").size());
}

TEST(XQXMLParser, Lookups)
{
    auto tree = parse("<widget><content src='main.html'/><name>n</name><access origin='a'/></widget>");
    ASSERT_TRUE(tree);
    // The path starts with the root element's name, and attributes are reached in the same way as
    // child elements.
    EXPECT_EQ(XQXMLParser::getDataAtPath("widget.content.src", *tree), base::Value("main.html"));
    EXPECT_EQ(XQXMLParser::getDataAtPath("widget.name", *tree), base::Value("n"));
    EXPECT_FALSE(XQXMLParser::getDataAtPath("widget.name.below", *tree)); // below a text
    EXPECT_FALSE(XQXMLParser::getDataAtPath("widget.missing", *tree));
    // Three entries, one each for content, name and access.
    EXPECT_EQ(XQXMLParser::getDataAtPath("widget", *tree)->size(), 3u);

    // An element that occurs once is parsed as a dictionary and a repeated one as an array.
    // Wrapping the dictionary lets a caller loop over both in the same way; text and null give an
    // empty array.
    EXPECT_EQ(XQXMLParser::getAsArray(base::parseJSON(R"({"origin":"a"})")),
        base::parseJSON(R"([{"origin":"a"}])"));
    EXPECT_EQ(XQXMLParser::getAsArray(base::parseJSON(R"([1,2])")), base::parseJSON("[1,2]"));
    EXPECT_EQ(XQXMLParser::getAsArray(base::Value("text")), base::Value::array());
    EXPECT_EQ(XQXMLParser::getAsArray(base::Value()), base::Value::array());
}

TEST(XQXMLParser, ConvertsDictionariesToObjects)
{
    // The input holds one entry that is no dictionary, a key that is not in the list of names
    // ("other") and a listed name that no entry has ("unknown"). None of these may stop the
    // conversion.
    auto objects = XQXMLParser::convertDictionaryArray(
        base::parseJSON(R"([{"origin":"a","name":"n"},"skipped",{"origin":"b","other":"x"}])"),
        "XMLTestAccess", { "origin", "name", "unknown" });
    // Three entries give two objects, since the text entry is left out and no null takes its
    // place.
    ASSERT_EQ(objects.size(), 2u);
    auto first = std::dynamic_pointer_cast<XMLTestAccess>(objects[0]);
    auto second = std::dynamic_pointer_cast<XMLTestAccess>(objects[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->origin, "a");
    EXPECT_EQ(first->name, "n");
    EXPECT_EQ(second->origin, "b");
    // The second dictionary has no "name", so that field keeps its initial null.
    EXPECT_TRUE(second->name.is_null());
    // A class name that is not registered gives an empty list, although the input has one
    // dictionary.
    EXPECT_TRUE(XQXMLParser::convertDictionaryArray(base::parseJSON("[{}]"), "NoSuchClass", { "a" }).empty());
}

} // namespace
