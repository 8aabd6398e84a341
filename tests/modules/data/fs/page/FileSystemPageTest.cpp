// The file-system module from a real page: kiv.require under the shipped module list's name,
// asynchronous calls with callbacks and synchronous twins through the prompt.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class FileSystemPageTest : public moduletest::ModulePageFixture { };

TEST_F(FileSystemPageTest, APageWritesReadsAndDigestsAFile)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page,
        "var fs = kiv.require('fs'), out = {}, done = false;"
        "fs.open({ path: 'fs://t/a.txt' }, function (ret, err) { out.missing = [ret, err];"
        "  fs.createFile({ path: 'fs://t/a.txt' }, function () {"
        "    fs.open({ path: 'fs://t/a.txt' }, function (opened) {"
        "      fs.write({ fd: opened.fd, data: 'héllo' }, function (ret, err) { out.write = [ret, err];"
        "        fs.read({ fd: opened.fd, offset: 0, length: 2 }, function (ret, err) { out.split = [ret, "
        "err];"
        "          fs.getMD5({ path: 'fs://t/a.txt' }, function (ret) { out.md5 = ret; done = true; });"
        "        });"
        "      });"
        "    });"
        "  });"
        "}); 0");
    ASSERT_TRUE(waitForScript(*page, "done"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.missing)"),
        R"([{"status":false},{"code":1,"msg":"file does not exist"}])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.write)"), R"([{"status":true},{"code":0}])");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.split)"),
        R"([{"status":false},{"code":3,"msg":"encodeing error"}])");
    // md5 -s "héllo"
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.md5)"),
        R"({"md5Str":"be50e8478cf24ff3595bc7307fb91b50","status":true})")
        << "printf héllo | md5sum";
    std::string file = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/t/a.txt";
    EXPECT_EQ(base::FileUtils::readText(file).value_or(""), "héllo");

    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify(fs.readByLengthSync({ path: 'fs://t/a.txt', substring: { start: 1, length: "
                  "2 } }))"),
        R"({"codingType":"utf8","content":"él","status":true})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(fs.openSync({ path: 'fs://../../x' }))"),
        R"({"code":1,"msg":"file does not exist","status":false})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(fs.existSync({ path: 'file:///etc/passwd' }))"),
        R"({"exist":false})");
}

} // namespace
