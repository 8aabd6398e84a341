// The file picker and file information modules called as the bridge calls them, on a recording
// page: picks and cancels tapped on the simulated device's document picker, which lists the
// profile's documents folder, attributes, and MD5 digests checked against the md5sum tool.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/file/XQMtlFile.h"
#include "modules/data/file/fileInfo.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const char* const widgetId = "A0000000000030";

// Returns the first 32 characters the md5sum tool prints, which are the hex digest; the file name
// after them is not read. The result is empty when the pipe cannot be opened. The path stands
// between single quotes on a shell line, so it must not contain one.
std::string md5sum(const std::string& path)
{
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    char digits[33] = {};
    size_t got = std::fread(digits, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(digits, got);
}

// Drives both modules against the shared simulated device. A test writes files with writeLocal(),
// offers their folder with documentsIn(), then uses choose() for calls that show the picker and
// run() for calls that answer without it.
class FileModulesTest : public testing::Test {
protected:
    FileModulesTest()
    {
        // The device is shared by the whole process, so a profile or picker record left by an
        // earlier test is cleared before anything uses it. The destructor does the same for the
        // next test.
        device::SimulatedDevice::shared().reset();
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_picker = moduletest::makeModule<XQMtlFile>("XQMtlFile", m_page);
        m_info = moduletest::makeModule<fileInfo>("fileInfo", m_page);
    }
    ~FileModulesTest() override { device::SimulatedDevice::shared().reset(); }

    std::string local(const std::string& name) const
    {
        return XQPathResolver::joinPathComponent(XQPathResolver::filePathInXQFS(widgetId), name);
    }
    std::string writeLocal(const std::string& name, size_t size) const
    {
        std::string bytes;
        // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while
        // byte 256 is (1792 + 1) & 0xff = 1. Blocks read twice or in the wrong order therefore
        // change the digest.
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xff));
        EXPECT_TRUE(base::FileUtils::createDirectory(local(name).substr(0, local(name).rfind('/'))));
        EXPECT_TRUE(base::FileUtils::writeAtomically(local(name), bytes));
        return local(name);
    }
    // The device's documents are the files of `folder`, as a profile names them.
    static void documentsIn(const std::string& folder, bool available = true)
    {
        ASSERT_TRUE(device::SimulatedDevice::shared().loadProfile(base::Value {
            { "device", { { "documents", { { "folder", folder }, { "available", available } } } } } }));
    }
    // A call with callback id 1; its answer, or nothing when none came.
    template <class Module>
    std::optional<moduletest::Reply> run(const std::shared_ptr<Module>& module,
        void (Module::*operation)(const std::shared_ptr<XQModuleMethodContext>&), base::Value param)
    {
        size_t before = m_page->replyCount();
        ((*module).*operation)(XQModuleMethodContext::initWithModule(module, "method", std::move(param), 1));
        // Looks once, straight after the call, without running the main loop. It suits operations
        // that answer before they return; a later reply would count as none.
        if (m_page->replyCount() == before)
            return std::nullopt;
        return m_page->waitForReply(before + 1);
    }
    // chooseLocalFiles with callback id 1, its picker's row of that title tapped (none: Cancel);
    // the answer, or nothing when none came by the time the picker has gone.
    std::optional<moduletest::Reply> choose(
        const std::optional<std::string>& title, const std::function<void()>& beforeTap = {})
    {
        size_t before = m_page->replyCount();
        m_picker->jsmethod_chooseLocalFiles(
            XQModuleMethodContext::initWithModule(m_picker, "chooseLocalFiles", base::Value::object(), 1));
        auto screen = pickertest::waitForPickerScreen();
        EXPECT_TRUE(screen);
        // EXPECT_TRUE does not leave the function, so a missing screen has to be caught before it
        // is used.
        if (!screen)
            return std::nullopt;
        // Runs while the rows are already listed and nothing is picked yet, so a test can change a
        // file between the two.
        if (beforeTap)
            beforeTap();
        const auto& rows = screen->content().sections.at(0).rows;
        // No row matches when the title is absent, and none when it is not listed; both cases end
        // in a tap on Cancel.
        auto row = std::find_if(
            rows.begin(), rows.end(), [&](const auto& r) { return title && r.title == *title; });
        if (row != rows.end())
            pickertest::tapPickerRow(*screen, 0, static_cast<size_t>(row - rows.begin()));
        else
            pickertest::tapPickerView(*screen->cancelButton());
        EXPECT_TRUE(pickertest::waitUntilPickerGone());
        // After a pick the loop may run for up to 10 but stops as soon as the reply is there.
        // After a cancel no reply is expected, so the shorter limit of 0.5 is normally waited out
        // in full.
        base::RunLoop::main().runUntil([&] { return m_page->replyCount() > before; }, title ? 10 : 0.5);
        if (m_page->replyCount() == before)
            return std::nullopt;
        return m_page->waitForReply(before + 1);
    }

    xqtest::SandboxScope m_sandbox;
    pickertest::PickerKeyWindow m_keyWindow;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQMtlFile> m_picker;
    std::shared_ptr<fileInfo> m_info;
};

// Picks each file in turn from one folder and compares the whole answer, then checks that there
// was one reply and one presentation for each pick.
TEST_F(FileModulesTest, ATapOnADocumentAnswersPathNameAndKilobytes)
{
    ASSERT_TRUE(m_picker);
    auto& picker = device::SimulatedDevice::shared().documentPicker();
    struct Case {
        std::string path;
        const char* name;
        const char* size;
    };
    // Sizes are bytes divided by 1024 with two decimals: 1536 gives 1.50, 1048576 gives 1024.00,
    // and 10 gives 0.0098, shown as 0.01. The files are written while this table is built, before
    // the folder is offered to the picker.
    const std::vector<Case> cases {
        { writeLocal("picked/report.pdf", 1536), "report.pdf", "1.50" },
        { writeLocal("picked/big.bin", 1048576), "big.bin", "1024.00" },
        { writeLocal("picked/empty.txt", 0), "empty.txt", "0.00" },
        { writeLocal("picked/gone.txt", 5), "gone.txt", "0.00" },
        { writeLocal("picked/archive.tar.gz", 10), "archive.tar.gz", "0.01" },
    };
    documentsIn(local("picked"));
    for (const auto& c : cases) {
        // "gone.txt" goes while the picker shows: a file that cannot be read counts 0.00.
        auto reply = choose(c.name, [&] {
            if (std::string(c.name) == "gone.txt")
                ::unlink(c.path.c_str());
        });
        ASSERT_TRUE(reply) << c.path;
        EXPECT_EQ(reply->ret,
            (base::Value { { "status", true },
                { "localfiles",
                    base::Value::array(
                        { { { "filePath", c.path }, { "fileName", c.name }, { "fileSize", c.size } } }) } }))
            << c.path;
        EXPECT_FALSE(reply->err);
        EXPECT_TRUE(reply->final);
    }
    // The condition is never true, so the loop runs its full time and a second answer to any pick
    // would be counted.
    base::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(m_page->replyCount(), cases.size()) << "one answer a pick";
    // Asserted rather than expected, because back() on an empty list is undefined.
    ASSERT_EQ(picker.presentations().size(), cases.size());
    EXPECT_EQ(picker.presentations().back(), XQMtlFile::documentTypes());
    EXPECT_EQ(XQMtlFile::documentTypes().size(), 19u);
}

TEST_F(FileModulesTest, CancelsAMissingPickerAndAPageThatGoes)
{
    writeLocal("inbox/a.txt", 3);
    documentsIn(local("inbox"));
    auto& picker = device::SimulatedDevice::shared().documentPicker();
    EXPECT_FALSE(choose(std::nullopt)) << "a cancel answers nothing";
    EXPECT_EQ(picker.presentationCount(), 1);

    documentsIn(local("inbox"), false);
    // run() does not turn the main loop, so this also shows that an unavailable picker is answered
    // before the call returns.
    auto unavailable = run(m_picker, &XQMtlFile::jsmethod_chooseLocalFiles, base::Value::object());
    ASSERT_TRUE(unavailable);
    EXPECT_EQ(unavailable->ret, (base::Value { { "status", false } }));
    EXPECT_EQ(unavailable->err, (base::Value { { "message", "不支持" } }));
    EXPECT_EQ(picker.presentationCount(), 1) << "nothing is shown";
    EXPECT_FALSE(device::PickerScreen::shownScreen());

    // The page goes while the picker shows: the picker goes with it and answers nobody.
    documentsIn(local("inbox"), true);
    size_t before = m_page->replyCount();
    m_picker->jsmethod_chooseLocalFiles(
        XQModuleMethodContext::initWithModule(m_picker, "chooseLocalFiles", base::Value::object(), 1));
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    // dispose() ends the module while its picker is still up, then the test drops its own handle.
    // m_picker is null from here on, so later steps cannot use run() or choose() with it.
    m_picker->dispose();
    m_picker.reset();
    EXPECT_TRUE(pickertest::waitUntilPickerGone());
    // Leaves time for a late reply, which would raise the count compared below.
    base::RunLoop::main().runUntil([] { return false; }, 0.5);
    EXPECT_EQ(m_page->replyCount(), before);
}

TEST_F(FileModulesTest, FileInformation)
{
    std::string path = writeLocal("info/a.bin", 1536);
    // The question uses the scheme URL, while the answer's absPath is the resolved local path.
    auto reply = run(m_info, &fileInfo::jsmethod_getFileInfo, { { "path", "fs://info/a.bin" } });
    ASSERT_TRUE(reply && reply->ret);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const base::Value& ret = *reply->ret;
    EXPECT_EQ(ret["absPath"], path);
    EXPECT_EQ(ret["fileSize"], 1536);
    // lastModified is in seconds with a fraction, so the nanoseconds are divided by 1e9 before the
    // two are compared; 1e-3 allows for rounding to milliseconds.
    EXPECT_NEAR(ret["lastModified"].get<double>(), info.st_mtim.tv_sec + info.st_mtim.tv_nsec / 1e9, 1e-3);
    EXPECT_EQ(ret["canRead"], true);
    EXPECT_EQ(ret["canWrite"], true);
    // Exactly five keys, so a field added to the answer fails here until it is checked as well.
    EXPECT_EQ(ret.size(), 5u);
    EXPECT_FALSE(reply->err);

    auto folder = run(m_info, &fileInfo::jsmethod_getFileInfo, { { "path", "fs://info" } });
    ASSERT_TRUE(folder && folder->ret);
    EXPECT_EQ((*folder->ret)["absPath"], local("info"));

    struct Case {
        base::Value param;
        const char* msg;
    };
    // A missing and an empty path share one message. A file that does not exist, an absolute path
    // outside the sandbox and a path that climbs out of it share the other, so the page cannot
    // tell those three apart. In each case only err is filled.
    for (const auto& c : std::vector<Case> {
             { base::Value::object(), "路径不能为空" },
             { { { "path", "" } }, "路径不能为空" },
             { { { "path", "fs://info/none" } }, "解析文件失败" },
             { { { "path", "/etc/hostname" } }, "解析文件失败" },
             { { { "path", "fs://../../../../etc" } }, "解析文件失败" },
         }) {
        auto failure = run(m_info, &fileInfo::jsmethod_getFileInfo, c.param);
        ASSERT_TRUE(failure) << c.param.dump();
        EXPECT_FALSE(failure->ret) << c.param.dump();
        EXPECT_EQ(failure->err, (base::Value { { "msg", c.msg } })) << c.param.dump();
    }
}

TEST_F(FileModulesTest, DigestsEqualMd5sum)
{
    // Covers the empty file, a single byte, both sides of 256 and a much larger file.
    for (size_t size : { size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(100000) }) {
        std::string name = "md5/" + std::to_string(size) + ".bin";
        std::string path = writeLocal(name, size);
        auto reply = run(m_info, &fileInfo::jsmethod_getFileMd5, { { "path", "fs://" + name } });
        ASSERT_TRUE(reply && reply->ret) << size;
        EXPECT_EQ((*reply->ret)["result"], md5sum(path)) << size;
        // Two empty strings would pass the comparison above if the tool could not run; the length
        // rules that out.
        EXPECT_EQ((*reply->ret)["result"].get<std::string>().size(), 32u);
    }
    // A file that cannot be read still gets a ret, with an empty digest and no distinction of the
    // cause. Only a call without a path, below, is answered through err.
    for (const char* path : { "fs://md5/none.bin", "/etc/hostname" }) {
        auto missing = run(m_info, &fileInfo::jsmethod_getFileMd5, { { "path", path } });
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->ret, (base::Value { { "result", "" } })) << path;
    }
    auto empty = run(m_info, &fileInfo::jsmethod_getFileMd5, base::Value::object());
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->ret);
    EXPECT_EQ(empty->err, (base::Value { { "msg", "路径不能为空" } }));
}

} // namespace
