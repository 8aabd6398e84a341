// The file-system module from a real page: kiv.require under the shipped module list's name,
// asynchronous calls with callbacks and synchronous twins through the prompt.

#include "XQEngine/widget/XQPathResolver.h"
#include "tests/modules/ModulePageFixture.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Each test opens a page, waits for its script variable ready, then runs script text through
// evaluate and compares the JSON text that comes back. Script globals such as fs, p and fd stay
// alive between evaluate calls on the same page, so later calls in a test depend on the earlier
// ones. Where the stored bytes matter, the file is also read natively under the folder
// filePathInXQFS gives for the widget, past the bridge.
class FileSystemPageTest : public moduletest::ModulePageFixture { };

TEST_F(FileSystemPageTest, APageWritesReadsAndDigestsAFile)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // The calls are nested so that their order is fixed: the first open has to run before
    // createFile, or the file would no longer be missing. The innermost callback alone sets done.
    // The closing 0 gives evaluate a plain number as the script's value.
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
    // An asynchronous failure arrives as two arguments, the status in ret and the code with its
    // message in err. The synchronous twins further down put all three in one object.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.missing)"),
        R"([{"status":false},{"code":1,"msg":"file does not exist"}])");
    // Success passes an err too, with code 0 and no msg, so a script has to look at the code and
    // not at whether err is there.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.write)"), R"([{"status":true},{"code":0}])");
    // read counts bytes. In UTF-8 é takes two, so offset 0 and length 2 cover h and the first half
    // of é, which is no valid text. The misspelt message is compared letter for letter.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.split)"),
        R"([{"status":false},{"code":3,"msg":"encodeing error"}])");
    // md5 -s "héllo"
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out.md5)"),
        R"({"md5Str":"be50e8478cf24ff3595bc7307fb91b50","status":true})")
        << "printf héllo | md5sum";
    std::string file = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/t/a.txt";
    EXPECT_EQ(base::FileUtils::readText(file).value_or(""), "héllo");

    // readByLength counts characters, not bytes: start 1 and length 2 give é and l, where the byte
    // read above cut é in half.
    EXPECT_EQ(evaluate(*page,
                  "JSON.stringify(fs.readByLengthSync({ path: 'fs://t/a.txt', substring: { start: 1, length: "
                  "2 } }))"),
        R"({"codingType":"utf8","content":"él","status":true})");
    // A path climbing out of the widget's folder gets the same answer as a file that is not there.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(fs.openSync({ path: 'fs://../../x' }))"),
        R"({"code":1,"msg":"file does not exist","status":false})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(fs.existSync({ path: 'file:///etc/passwd' }))"),
        R"({"exist":false})");
}

// Texts keep every character: a NUL given to writeByLength stays with the rest of the file, and
// read and readByLength give it back; a string cut inside a surrogate pair is stored with U+FFFD.
TEST_F(FileSystemPageTest, TextsKeepNulAndReadLoneSurrogatesAsReplacementCharacters)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    std::string file = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/t/n.txt";
    // Strategy 0 inserts. The first write leaves a, b, NUL, c, d, so start 4 is just before d, and
    // X with the lone half goes in there. The part from 2 with length 3 is then NUL, c, X. A
    // readSync with length 0 gives the whole file.
    evaluate(*page,
        "var fs = kiv.require('fs'), p = 'fs://t/n.txt', lone = '\\uD83D\\uDE00'.slice(0, 1), out = {};"
        "out.made = fs.createFileSync({ path: p }).status;"
        "out.first = fs.writeByLengthSync({ path: p, content: 'ab\\u0000cd' }).status;"
        "out.second = fs.writeByLengthSync({ path: p, content: 'X' + lone, place: { start: 4, strategy: 0 } "
        "}).status;"
        "out.back = fs.readByLengthSync({ path: p }).content;"
        "out.part = fs.readByLengthSync({ path: p, substring: { start: 2, length: 3 } }).content;"
        "var fd = fs.openSync({ path: p }).fd; out.read = fs.readSync({ fd: fd, offset: 0, length: 0 }).data;"
        "fs.closeSync({ fd: fd }); 0");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(out)"),
        "{\"made\":true,\"first\":true,\"second\":true,\"back\":\"ab\\u0000cX\uFFFDd\","
        "\"part\":\"\\u0000cX\",\"read\":\"ab\\u0000cX\uFFFDd\"}");
    // The length is passed because the literal holds a NUL, where a plain C string would end. It
    // counts five single bytes, three for U+FFFD and one for d, 9 in all.
    EXPECT_EQ(base::FileUtils::readText(file).value_or(""), std::string("ab\0cX\uFFFDd", 9));

    // Asynchronously too: one answer, the lone half stored as U+FFFD.
    evaluate(*page,
        "var answers = [];"
        "fs.writeByLength({ path: p, content: lone, place: { start: 0, strategy: 1 } }, function (ret, err) {"
        "  answers.push(ret.status);"
        "  fs.readByLength({ path: p, substring: { start: 0, length: 2 } }, function (ret) { "
        "answers.push(ret.content); });"
        "}); 0");
    // Two entries are due, the write's status and the text read back. A repeated callback would
    // make the array longer, which the comparison below shows.
    ASSERT_TRUE(waitForScript(*page, "answers.length === 2"));
    evaluate(*page, "fs.existSync({ path: p })"); // one more round trip: a further answer would be in
    EXPECT_EQ(evaluate(*page, "JSON.stringify(answers)"), "[true,\"b\\u0000\"]")
        << "strategy 1 replaces one unit";
    // The a at the start is gone and the three bytes of the new U+FFFD stand after d: 9 - 1 + 3 =
    // 11 bytes.
    EXPECT_EQ(base::FileUtils::readText(file).value_or(""), std::string("b\0cX\uFFFDd\uFFFD", 11));
}

// Paths are texts: a number names no file, even one the page's folder holds under that name.
TEST_F(FileSystemPageTest, ANumberNamesNoFile)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    // The file has to exist. Without it the calls below would fail for want of a file and show
    // nothing about how a number is treated.
    ASSERT_TRUE(base::FileUtils::writeAtomically(inBundle("widget/4242"), "not for numbers"));
    // Comparing with false asks for a real boolean; an undefined field would not pass.
    EXPECT_EQ(evaluate(*page, "kiv.require('fs').existSync({ path: 4242 }).exist"), false);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(kiv.require('fs').readByLengthSync({ path: 4242 }))"),
        R"({"code":1,"msg":"file does not exist","status":false})");
    EXPECT_EQ(evaluate(*page, "JSON.stringify(kiv.require('fs').openSync({ path: 4242, flags: 'read' }))"),
        R"({"code":1,"msg":"file does not exist","status":false})");
    // A script turns [4242] into the text 4242 when it needs a string, so an array is tried as
    // well as a bare number.
    EXPECT_EQ(evaluate(*page, "kiv.require('fs').createFileSync({ path: [4242] }).status"), false);
}

// Offsets and lengths of any size are read within their ranges and answered.
TEST_F(FileSystemPageTest, OffsetsAndLengthsOfAnySizeAreAnswered)
{
    auto page = openPage();
    ASSERT_TRUE(waitForScript(*page, "ready"));
    evaluate(*page,
        "var fs = kiv.require('fs'), p = 'fs://t/o.txt'; fs.createFileSync({ path: p });"
        "fs.writeByLengthSync({ path: p, content: 'abc' }); var fd = fs.openSync({ path: p }).fd; 0");
    // The entries are pasted in as script source, so '1e19' with its quotes is a string there.
    // 1e39 is beyond single precision, 1e19 beyond a signed 64-bit integer, and 9007199254740993
    // is 2^53 + 1, which a script number cannot hold exactly.
    for (const char* number : { "-1", "0", "1e39", "1e300", "-1e300", "'1e19'", "9007199254740993" }) {
        SCOPED_TRACE(number);
        std::string n = number;
        // One array gathers four answers. readDownSync and readUpSync get no fields at all and
        // still have to answer.
        base::Value answers = evaluate(*page,
            "JSON.stringify([fs.readSync({ fd: fd, offset: " + n + ", length: " + n
                + " }),"
                  " fs.readDownSync({}), fs.readUpSync({}),"
                  " fs.readByLengthSync({ path: p, substring: { start: "
                + n + ", length: " + n + " } })])");
        // A script that threw would give no string, so this stops before the parse.
        ASSERT_TRUE(answers.is_string());
        base::Value parsed = base::Value::parse(answers.get<std::string>());
        for (const base::Value& answer : parsed)
            EXPECT_TRUE(answer.contains("status")) << answer.dump();
        // The other three may succeed or fail as long as they carry a status; readByLength, at
        // index 3, has to succeed for all these numbers.
        EXPECT_EQ(parsed[3]["status"], true) << parsed[3].dump();
    }
    // An offset past the end gives empty data, and one below zero counts as 0, so length 2 then
    // reads ab.
    EXPECT_EQ(evaluate(*page, "fs.readSync({ fd: fd, offset: 1e300, length: 1 }).data"), "");
    EXPECT_EQ(evaluate(*page, "fs.readSync({ fd: fd, offset: -1e300, length: 2 }).data"), "ab");
}

} // namespace
