// The signature module on a real WebKit page: the page finds it by the name the shipped module list
// gives it and calls its operations in both forms, the file operation answering from the
// background.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using SignaturePageTest = moduletest::ModulePageFixture;

TEST_F(SignaturePageTest, APageCallsTheModuleByItsListedName)
{
    auto widget = m_widget;
    auto source = XQPathResolver::getPathWithXQSchemeURL("fs://notes/plain.txt", std::nullopt, widget);
    ASSERT_TRUE(source);
    ASSERT_TRUE(base::FileUtils::createDirectory(source->substr(0, source->rfind('/'))));
    ASSERT_TRUE(base::FileUtils::writeAtomically(*source, std::string_view("page file 中文")));

    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('signature') !== null"), true);

    // The twin returns its value at once; the operation answers its callback.
    EXPECT_EQ(evaluate(*page, "kiv.require('signature').md5Sync({ data: 'abc' })"),
        "900150983CD24FB0D6963F7D28E17F72");
    evaluate(*page,
        "var got = {}; var sig = kiv.require('signature');"
        "sig.sha256({ data: 'abc' }, function (ret, err) { got.sha = [ret, err]; });"
        "sig.aesDecode({ data: 'not base64!', key: 'k' }, function (ret, err) { got.bad = [ret, err]; });"
        "sig.aes({ data: 'round trip 中文', key: 'pw' }, function (ret) {"
        "  sig.aesDecode({ data: ret.value, key: 'pw' }, function (back) { got.back = back.value; });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "got.sha && got.bad && got.back !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.sha[0])"),
        R"({"status":true,"value":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.bad)"), R"([{"status":false},{"code":-1}])");
    EXPECT_EQ(evaluate(*page, "got.back"), "round trip 中文");

    // The file operation, there and back, under the page's own folder.
    evaluate(*page,
        "sig.aesFile({ path: 'fs://notes/plain.txt', savePath: 'fs://notes/cipher.bin', key: 'k', iv: 'v' },"
        "  function (ret) { got.file = ret;"
        "    sig.aesFile({ path: 'fs://notes/cipher.bin', savePath: 'fs://notes/back.txt', key: 'k', iv: 'v',"
        "      action: 'decode' }, function (back) { got.fileBack = back; });"
        "  }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.fileBack !== undefined"));
    auto target = XQPathResolver::getPathWithXQSchemeURL("fs://notes/cipher.bin", std::nullopt, widget);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.file)"),
        (base::Value { { "status", true }, { "absolutePath", *target } }).dump());
    EXPECT_EQ(evaluate(*page, "got.fileBack.status"), true);
    auto back = base::FileUtils::readText(
        *XQPathResolver::getPathWithXQSchemeURL("fs://notes/back.txt", std::nullopt, widget));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "page file 中文");
    EXPECT_EQ(evaluate(*page, "kiv$bridge.pendingCallbackCount() > 0"), true)
        << "answers keep their callbacks";
}

} // namespace
