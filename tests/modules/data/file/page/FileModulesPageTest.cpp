// The file picker and file information modules on a real WebKit page: the user taps a file of
// 1,536 bytes on the device's document picker, and the page asks for its digest and attributes.

#include "XQEngine/widget/XQPathResolver.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/platform/device/PickerScreenTaps.h"

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

// Adds a key window for the picker to the page fixture and clears the shared device's picker after
// each test, so that a pick left unfinished does not reach the next one.
class FileModulesPageTest : public moduletest::ModulePageFixture {
protected:
    void TearDown() override
    {
        device::SimulatedDevice::shared().documentPicker().reset();
        // The override replaces the base version, so the page's own cleanup runs only because it
        // is called here.
        ModulePageFixture::TearDown();
    }

    pickertest::PickerKeyWindow m_keyWindow;
};

TEST_F(FileModulesPageTest, APagePicksAFileAndReadsItsDigest)
{
    auto path = XQPathResolver::getPathWithXQSchemeURL("fs://inbox/notes.txt", std::nullopt, m_widget);
    ASSERT_TRUE(path);
    ASSERT_TRUE(base::FileUtils::createDirectory(path->substr(0, path->rfind('/'))));
    // The length gives the size "1.50" (1536 / 1024), and length and content together give the
    // digest written out below; a change here needs a new digest.
    ASSERT_TRUE(base::FileUtils::writeAtomically(*path, std::string(1536, 'x')));
    std::string inbox = path->substr(0, path->rfind('/'));
    // With a second file in the folder, the checks on the number and order of rows can fail; a
    // single file would sit in row 0 whatever the order.
    ASSERT_TRUE(base::FileUtils::writeAtomically(inbox + "/other.txt", "other"));
    ASSERT_TRUE(device::SimulatedDevice::shared().loadProfile(
        base::Value { { "device", { { "documents", { { "folder", inbox } } } } } }));

    // The files and the device's profile are ready before the page opens, since its script asks
    // for them straight away.
    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('mtlFile') !== null && kiv.require('fileInfo') !== null"),
        true);
    // getFileMd5 is nested in the picker's callback because it needs the picked path. The two
    // getFileInfo calls do not depend on the pick. Pairs of ret and err are kept as arrays, so
    // index 1 is the error in the checks below.
    evaluate(*page,
        "var got = {}; var info = kiv.require('fileInfo');"
        "kiv.require('mtlFile').chooseLocalFiles(function (ret, err) {"
        "  got.pick = [ret, err];"
        "  info.getFileMd5({ path: 'file://' + ret.localfiles[0].filePath }, function (md5) { got.md5 = md5; "
        "});"
        "});"
        "info.getFileInfo({ path: 'fs://inbox/notes.txt' }, function (ret) { got.info = ret; });"
        "info.getFileInfo({}, function (ret, err) { got.empty = [ret, err]; }); 0");
    // The user taps the document on the picker the page opened.
    auto screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->content().sections.at(0).rows.size(), 2u);
    EXPECT_EQ(screen->content().sections[0].rows[0].title, "notes.txt");
    EXPECT_EQ(evaluate(*page, "got.pick === undefined"), true) << "nothing is answered while it shows";
    // Row 0 of section 0 is notes.txt, as checked above.
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 0));
    // The double negation turns the last object into a plain true. If the wait fails, the printed
    // object shows which answer is missing.
    ASSERT_TRUE(waitForScript(*page, "!!(got.md5 && got.info && got.empty)"))
        << evaluate(*page, "JSON.stringify(got)").dump();
    // The objects are compared as text, so the order of the keys counts as well as their values.
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.pick[0])"),
        (base::Value { { "status", true },
             { "localfiles",
                 base::Value::array(
                     { { { "filePath", *path }, { "fileName", "notes.txt" }, { "fileSize", "1.50" } } }) } })
            .dump());
    // md5 of 1,536 "x" characters.
    EXPECT_EQ(evaluate(*page, "got.md5.result"), "f50a2c77058d8691e94732f00d076b9e");
    EXPECT_EQ(evaluate(*page, "got.info.fileSize"), 1536);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.empty[1])"), R"({"msg":"路径不能为空"})");
}

} // namespace
