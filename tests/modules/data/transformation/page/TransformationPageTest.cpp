// The transformation module on a real WebKit page: the page finds it by its listed name, parses a
// document through an old-style call and moves a file through Base64 with the new-style ones.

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

} // namespace
