// The transformation module on a real WebKit page: the page finds it by its listed name, parses a
// document through an old-style call and moves a file through Base64 with the new-style ones; a
// careless page's documents (nested without end, swollen by attribute defaults, a child named as
// the text key) are each answered once, ordinary ones as before.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using TransformationPageTest = moduletest::ModulePageFixture;

TEST_F(TransformationPageTest, APageParsesAndMovesFilesThroughBase64)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('trans') !== null"), true);
    evaluate(*page,
        "var got = {}; var trans = kiv.require('trans');"
        "trans.parse({ data: '<r id=\"1\"><c>a</c><c>b</c>中文</r>' }, function (ret, err) { got.xml = [ret, "
        "err]; });"
        "trans.saveFile({ base64Str: 'aGVsbG8=', filePath: 'fs://page', fileName: 'h.txt' }, function (ret) {"
        "  got.saved = ret;"
        "  trans.decodeFileToBase64({ filePath: 'fs://page/h.txt' }, function (back) { got.back = back; });"
        "});"
        "trans.saveFile({ base64Str: 'aGVsbG8=', filePath: 'fs://page', fileName: '../h.txt' },"
        "  function (ret, err) { got.refused = [ret, err]; }); 0");
    ASSERT_TRUE(waitForScript(*page, "!!(got.xml && got.back && got.refused)"))
        << evaluate(*page, "JSON.stringify(got)").dump();
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.xml[0])"),
        R"({"r":{"c":["a","b"],"id":"1","plainText":"中文"}})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.saved)"), R"({"status":true})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.back)"), R"({"base64Str":"aGVsbG8=","status":true})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.refused)"), R"([{"status":false},{"msg":"文件名不合法"}])");
    auto saved = XQPathResolver::getPathWithXQSchemeURL("fs://page/h.txt", std::nullopt, m_widget);
    ASSERT_TRUE(saved);
    EXPECT_EQ(base::FileUtils::readText(*saved).value_or(""), "hello");
}

TEST_F(TransformationPageTest, EveryDocumentIsAnsweredOnce)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('trans') !== null"), true);
    // Each call records its answers; "last" is sent after all the others, and the module answers
    // on the main thread in order, so once it is answered every earlier answer has arrived.
    evaluate(*page,
        "var got = {}; var count = {}; var trans = kiv.require('trans');"
        "function parse(name, xml) {"
        "  count[name] = 0;"
        "  trans.parse({ data: xml }, function (ret, err) { count[name]++; got[name] = [ret, err]; });"
        "}"
        "function nested(depth) { return '<a>'.repeat(depth - 1) + '<a>x</a>' + '</a>'.repeat(depth - 1); }"
        "parse('deep', '<a>'.repeat(100000) + '</a>'.repeat(100000));"
        "parse('deepest', nested(512));"
        "parse('tooDeep', nested(513));"
        "parse('swollen', '<!DOCTYPE r [<!ATTLIST a x CDATA \"' + 'x'.repeat(4000) + '\">]><r>'"
        "  + '<a/>'.repeat(40000) + '</r>');"
        "parse('textKeyChild', '<a><plainText x=\"1\"/></a>');"
        "parse('textKeyChildren', '<a>t<plainText x=\"1\"/><plainText y=\"2\"/>u</a>');"
        "parse('textKeyText', '<a>t<plainText>u</plainText></a>');"
        "parse('ordinary', '<r id=\"1\"><c>a</c><c>b</c><d><e/></d>中文</r>');"
        "parse('last', '<r/>'); 0");
    ASSERT_TRUE(waitForScript(*page, "count.last === 1")) << evaluate(*page, "JSON.stringify(count)").dump();
    EXPECT_EQ(
        evaluate(*page, "Object.keys(count).filter(function (k) { return count[k] !== 1; }).join()"), "");

    // Refused documents are compared by the head of their answer: an accepted one would be huge.
    auto head = [&](const std::string& name) {
        return evaluate(*page, "JSON.stringify(got." + name + ").slice(0, 60)");
    };
    const char* const deep = R"([null,{"msg":"xml nested too deeply"}])";
    EXPECT_EQ(head("deep"), deep);
    EXPECT_EQ(head("tooDeep"), deep);
    // The deepest document accepted arrives whole.
    EXPECT_EQ(evaluate(*page,
                  "var v = got.deepest[0], n = 0; while (v && typeof v === 'object') { v = v.a; n++; }"
                  "[n, v, got.deepest[1]].join()"),
        "512,x,");
    EXPECT_EQ(head("swollen"), R"([null,{"msg":"xml too large"}])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.textKeyChild)"), R"([{"a":{"plainText":{"x":"1"}}},null])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.textKeyChildren)"),
        R"([{"a":{"plainText":["t",{"x":"1"},{"y":"2"},"u"]}},null])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.textKeyText)"), R"([{"a":"t\nu"},null])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.ordinary)"),
        R"([{"r":{"c":["a","b"],"id":"1","plainText":"中文"}},null])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.last)"), R"([{},null])");
}

} // namespace
