// A page hands the signature module a file of a terabyte (sparse, made by the page itself with the
// fs module): every operation that takes a file answers once with its error, the twins return
// their empty text, the program goes on, the page's timer keeps firing and no file is left behind.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/ProcessFigures.h"

#include <filesystem>
#include <iostream>
#include <map>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using SignatureBigFilePageTest = moduletest::ModulePageFixture;

TEST_F(SignatureBigFilePageTest, EveryFileOperationOnATerabyteFileAnswersOnceWithAnError)
{
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // The page makes the file: one byte written at 1 TiB.
    evaluate(*page,
        "var fs = kiv.require('fs'), sig = kiv.require('signature'), made = null, answers = [];"
        "var ticks = 0, gap = 0, last = performance.now();"
        "setInterval(function () { var now = performance.now(); gap = Math.max(gap, now - last);"
        "  last = now; ++ticks; }, 10);"
        "fs.createFile({ path: 'fs://huge.bin' }, function () {"
        "  fs.open({ path: 'fs://huge.bin', flags: 'write' }, function (ret) {"
        "    fs.write({ fd: ret.fd, data: 'x', offset: 1099511627776 }, function (written, err) {"
        "      fs.close({ fd: ret.fd }, function () { made = [written, err]; }); }); }); }); 0");
    ASSERT_TRUE(waitForScript(*page, "made !== null"));
    ASSERT_EQ(evaluate(*page, "JSON.stringify(made[0])"), R"({"status":true})");
    auto huge = XQPathResolver::getPathWithXQSchemeURL("fs://huge.bin", std::nullopt, m_widget);
    ASSERT_TRUE(huge);
    ASSERT_EQ(base::FileUtils::fileSize(*huge).value_or(0), 1099511627777u);
    int64_t residentBefore = xqtest::residentBytes();

    // The twins return their empty text at once.
    EXPECT_EQ(
        evaluate(*page, "sig.aesFileSync({ path: 'fs://huge.bin', savePath: 'fs://huge.enc', key: 'k' })"),
        "");
    EXPECT_EQ(evaluate(*page, "sig.aesFileSync({ path: 'fs://huge.bin', key: 'k' })"), "");
    EXPECT_EQ(evaluate(*page, "sig.rsaSync({ data: 'abc', publicKey: 'fs://huge.bin' })"), "");
    EXPECT_EQ(evaluate(*page, "sig.rsaDecodeSync({ data: 'YWJj', privateKey: 'fs://huge.bin' })"), "");
    // The asynchronous forms answer once each, with their error.
    evaluate(*page,
        "function keep(label) { return function (ret, err) { answers.push([label, ret, err]); }; }"
        "sig.aesFile({ path: 'fs://huge.bin', savePath: 'fs://huge.enc', key: 'k' }, keep('aesFile'));"
        "sig.aesFile({ path: 'fs://huge.bin', key: 'k', action: 'decode' }, keep('aesFile cache'));"
        "sig.rsa({ data: 'abc', publicKey: 'fs://huge.bin' }, keep('rsa'));"
        "sig.rsaDecode({ data: 'YWJj', privateKey: 'fs://huge.bin' }, keep('rsaDecode'));"
        "fs.open({ path: 'fs://huge.bin', flags: 'write' }, function (ret) {"
        "  fs.write({ fd: ret.fd, data: 'y', offset: 4398046511104 }, keep('write past the bound'));"
        "  fs.close({ fd: ret.fd }, function () {}); }); 0");
    ASSERT_TRUE(waitForScript(*page, "answers.length >= 5"));
    double ticks = evaluate(*page, "ticks").get<double>();
    ASSERT_TRUE(waitForScript(*page, "ticks >= " + std::to_string(ticks + 10)));
    auto answers = base::parseJSON(evaluate(*page, "JSON.stringify(answers)").get<std::string>());
    ASSERT_TRUE(answers.is_array());
    ASSERT_EQ(answers.size(), 5u) << answers.dump();
    std::map<std::string, base::Value> byLabel;
    for (const auto& answer : answers)
        byLabel[answer[0].get<std::string>()] = answer;
    EXPECT_EQ(byLabel.size(), 5u) << "each answered once: " << answers.dump();
    // The result could never fit the storage: refused as a target that cannot be written.
    EXPECT_EQ(byLabel["aesFile"][1], (base::Value { { "status", false } }));
    EXPECT_EQ(byLabel["aesFile"][2], (base::Value { { "code", 2 } }));
    EXPECT_EQ(byLabel["aesFile cache"][2], (base::Value { { "code", 2 } }));
    // A key file is read whole only up to a key file's size.
    EXPECT_EQ(byLabel["rsa"][2], (base::Value { { "code", -1 } }));
    EXPECT_EQ(byLabel["rsaDecode"][2], (base::Value { { "code", -1 } }));
    EXPECT_EQ(byLabel["write past the bound"][2]["code"], 5);

    EXPECT_LT(evaluate(*page, "gap").get<double>(), 1000) << "the page's timer kept firing";
    std::cout << "largest gap between the page's ticks: " << evaluate(*page, "gap").get<double>() << " ms\n";
    EXPECT_LT(xqtest::residentBytes() - residentBefore, int64_t(256) << 20);
    EXPECT_EQ(base::FileUtils::fileSize(*huge).value_or(0), 1099511627777u) << "the bound wrote nothing";

    // Nothing made beside the source, in the target's folder or the module's cache folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(huge->substr(0, huge->rfind('/'))))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> { "huge.bin" });
    auto cacheFolder = XQPathResolver::getPathWithXQSchemeURL("cache://signature", std::nullopt, m_widget);
    ASSERT_TRUE(cacheFolder);
    if (std::filesystem::exists(*cacheFolder)) {
        EXPECT_TRUE(std::filesystem::is_empty(*cacheFolder));
    }
}

} // namespace
