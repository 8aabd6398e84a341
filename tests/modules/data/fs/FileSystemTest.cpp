// The file-system module called as the bridge calls it, on a recording page: descriptors, paging,
// writes, entries, digests, cutting and text ranges on real files of a fresh sandbox.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/fs/XQFileSystem.h"
#include "modules/data/fs/XQFileTextCoding.h"
#include "platform/base/FileUtils.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using moduletest::call;

// Runs the module's operations by selector name against real files. Each operation is tested in
// two forms: async() adds a callback id and waits for the page's reply, while sync() takes the
// direct return value of the twin whose name ends in "Sync:". writeLocal() and readLocal() go
// around the module, so that what it stores and returns is checked from outside.
class FileSystemTest : public testing::Test {
protected:
    FileSystemTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", "A0000000000007");
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_fs = moduletest::makeModule<XQFileSystem>("XQFileSystem", m_page);
    }
    ~FileSystemTest() override
    {
        // Creation can leave the module null, which one test asserts against. A test may also have
        // disposed of it already, so dispose() has to bear a second call.
        if (m_fs)
            m_fs->dispose();
    }
    // The file behind "fs://<name>".
    std::string local(const std::string& name) const
    {
        return XQPathResolver::joinPathComponent(XQPathResolver::filePathInXQFS("A0000000000007"), name);
    }
    void writeLocal(const std::string& name, std::string_view bytes) const
    {
        // An ASSERT here leaves only this helper; the calling test goes on after a failed write.
        ASSERT_TRUE(base::FileUtils::createDirectory(local(name).substr(0, local(name).rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(local(name), bytes));
    }
    std::string readLocal(const std::string& name) const
    {
        // The marker tells a missing file from an empty one, which reads as "".
        return base::FileUtils::readText(local(name)).value_or("<none>");
    }
    // Calls a twin, which hands its answer back directly and leaves the page's replies alone.
    base::Value sync(const std::string& selector, base::Value param)
    {
        return call(*m_fs, selector, std::move(param));
    }
    // The answer comes back on the main loop: the loop runs until it arrives.
    moduletest::Reply async(const std::string& selector, base::Value param)
    {
        // Taken before the call, so that only a reply to this call ends the wait.
        size_t before = m_page->replyCount();
        // This id stands for the page's callback. Tests that want a call without a callback use
        // call() directly and leave it out.
        param["cbId"] = 1;
        call(*m_fs, selector, std::move(param));
        EXPECT_TRUE(xqtest::waitFor([&] { return m_page->replyCount() > before; }))
            << selector << " gave no answer";
        // A missing reply has already failed above; the empty one only gives the caller something
        // to compare.
        return m_page->waitForReply(before + 1).value_or(moduletest::Reply {});
    }

    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQFileSystem> m_fs;
};

// Follows one file from a failed open through creation, writing and reading to a second close,
// comparing the callback form with the twin on the way.
TEST_F(FileSystemTest, OpensWritesReadsAndClosesThroughDescriptors)
{
    ASSERT_TRUE(m_widget);
    ASSERT_TRUE(m_fs);
    auto missing = async("open:", { { "path", "fs://t/a.txt" } });
    // The callback form splits its answer: the status goes into ret, the code and message into
    // err. The twins put all of them into one dictionary.
    EXPECT_EQ(missing.ret, (base::Value { { "status", false } }));
    EXPECT_EQ(missing.err, (base::Value { { "code", 1 }, { "msg", "file does not exist" } }));
    EXPECT_TRUE(missing.final);
    EXPECT_FALSE(base::FileUtils::exists(local("t/a.txt"))) << "a missing file is never created";

    EXPECT_EQ(sync("createFileSync:", { { "path", "fs://t/a.txt" } }), (base::Value { { "status", true } }));
    auto opened = async("open:", { { "path", "fs://t/a.txt" } });
    // Both halves are needed before "fd" is read from the answer below.
    ASSERT_TRUE(opened.ret && opened.ret->value("status", false));
    EXPECT_EQ(opened.err, (base::Value { { "code", 0 } }));
    std::string fd = (*opened.ret)["fd"];
    EXPECT_EQ(
        async("write:", { { "fd", fd }, { "data", "héllo" } }).ret, (base::Value { { "status", true } }));
    EXPECT_EQ(readLocal("t/a.txt"), "héllo");

    struct Case {
        int64_t offset;
        int64_t length;
        base::Value answer;
    };
    // Offsets and lengths count bytes. In "héllo" the "é" takes bytes 1 and 2, so 0+2 ends inside
    // it and fails, while 0+3 gives "hé". A length of 0 reads to the end, and an offset past the
    // end is a success with empty text.
    for (const Case& c : std::vector<Case> {
             { 0, 2, { { "status", false }, { "code", 3 }, { "msg", "encodeing error" } } }, // splits "é"
             { 0, 3, { { "status", true }, { "data", "hé" } } },
             { 3, 0, { { "status", true }, { "data", "llo" } } },
             { 4, 1000000000000, { { "status", true }, { "data", "lo" } } }, // bounded by the file
             { 99, 5, { { "status", true }, { "data", "" } } },
         })
        EXPECT_EQ(
            sync("readSync:", { { "fd", fd }, { "offset", c.offset }, { "length", c.length } }), c.answer)
            << c.offset << "+" << c.length;

    // Twins answer one dictionary without "code" on success.
    EXPECT_EQ(sync("closeSync:", { { "fd", fd } }), (base::Value { { "status", true } }));
    // The descriptor is gone after the first close, so closing it again is answered like a missing
    // file.
    EXPECT_EQ(sync("closeSync:", { { "fd", fd } }),
        (base::Value { { "status", false }, { "code", 1 }, { "msg", "file does not exist" } }));
    EXPECT_EQ(m_fs->openCount(), 0u);
}

// Checks which descriptors may read or write, then pages through the file, then writes at chosen
// offsets. The write checks build on each other's result, so their order matters.
TEST_F(FileSystemTest, ModesOffsetsAndPaging)
{
    // Thirty one-byte characters, which make three pages of 10 below.
    writeLocal("p.txt", "0123456789abcdefghijKLMNOPQRST");
    std::string reader = sync("openSync:", { { "path", "fs://p.txt" }, { "flags", "read" } })["fd"];
    std::string writer = sync("openSync:", { { "path", "fs://p.txt" }, { "flags", "write" } })["fd"];
    EXPECT_EQ(sync("writeSync:", { { "fd", reader }, { "data", "x" } })["code"], 1) << "a read descriptor";
    EXPECT_EQ(sync("readSync:", { { "fd", writer } })["code"], 1) << "a write descriptor";
    EXPECT_EQ(sync("readUpSync:", {})["code"], 1) << "the failed read made the write descriptor current";

    // This read makes the descriptor current and sets the page of 10 bytes that the paging calls,
    // which name no descriptor, go by.
    EXPECT_EQ(
        sync("readSync:", { { "fd", reader }, { "offset", 0 }, { "length", 10 } })["data"], "0123456789");
    EXPECT_EQ(sync("readUpSync:", {})["data"], "0123456789");
    // Paging up from the start returns the first page and still moves the offset back by 10. The
    // next page down therefore starts at -10 + 10 = 0 and shows the same text again, and the one
    // after it starts at 10.
    EXPECT_EQ(m_fs->currentOffset(), -10);
    EXPECT_EQ(sync("readDownSync:", {})["data"], "0123456789");
    EXPECT_EQ(sync("readDownSync:", {})["data"], "abcdefghij");
    EXPECT_EQ(sync("readDownSync:", { { "codingType", "gbk" } })["data"], "KLMNOPQRST");
    // The offset has reached 30, the end of the file: the answer is empty text.
    EXPECT_EQ(sync("readDownSync:", {})["data"], "");

    // write: appends by default, writeSync: starts at the first byte; overwrite cuts the file there.
    std::string update = sync("openSync:", { { "path", "fs://p.txt" }, { "flags", "READ" } })["fd"];
    // Flags are told apart by case: "read" gave a descriptor that refused to write, while "READ"
    // gives one that writes.
    EXPECT_TRUE(async("write:", { { "fd", update }, { "data", "!" } }).ret->value("status", false));
    EXPECT_EQ(readLocal("p.txt"), "0123456789abcdefghijKLMNOPQRST!");
    // Without an offset the twin writes over bytes 0 and 1 and leaves the rest, unlike the
    // callback form above, which added its text at the end.
    EXPECT_TRUE(sync("writeSync:", { { "fd", update }, { "data", "AB" } })["status"]);
    EXPECT_EQ(readLocal("p.txt"), "AB23456789abcdefghijKLMNOPQRST!");
    EXPECT_TRUE(sync("writeSync:",
        { { "fd", update }, { "data", "xy" }, { "offset", 4 }, { "overwrite", true } })["status"]);
    // Two bytes written at offset 4 end at 6, and overwrite drops what followed.
    EXPECT_EQ(readLocal("p.txt"), "AB23xy");
    EXPECT_TRUE(sync("writeSync:", { { "fd", update }, { "data", "z" }, { "offset", 8 } })["status"]);
    // Offset 8 lies past the 6-byte end, so the gap at bytes 6 and 7 is filled with zeros. The
    // explicit length of 9 is needed because a string built from the bare literal would stop at
    // the first zero.
    EXPECT_EQ(readLocal("p.txt"), std::string("AB23xy\0\0z", 9));

    // A call without a callback opens nothing; a write without one still writes.
    size_t before = m_fs->openCount();
    call(*m_fs, "open:", { { "path", "fs://p.txt" } });
    // Without a callback nobody could learn the descriptor, so the count has to stay as it was.
    EXPECT_EQ(m_fs->openCount(), before);
    call(*m_fs, "write:", { { "fd", update }, { "data", "Q" }, { "offset", 0 } });
    sync("existSync:", { { "path", "fs://p.txt" } }); // a twin takes its turn after the calls before it
    EXPECT_EQ(readLocal("p.txt")[0], 'Q');
    // Several descriptors are still open at this point; dispose() closes them and clears the
    // current one.
    m_fs->dispose();
    EXPECT_EQ(m_fs->openCount(), 0u);
    EXPECT_FALSE(m_fs->currentFs());
}

// A predictable source of descriptors: 7 for the first three calls, 8 after that. The first open
// takes 7, and the second has to reject 7 for as long as it is drawn and ends with 8. The count
// lives as long as the process.
long repeatedDescriptor()
{
    static int calls = 0;
    return ++calls <= 3 ? 7 : 8;
}

TEST_F(FileSystemTest, DescriptorsAreUniqueAmongOpenFiles)
{
    writeLocal("d.txt", "x");
    XQFileSystem::setDescriptorSourceForTesting(&repeatedDescriptor);
    std::string first = sync("openSync:", { { "path", "fs://d.txt" } })["fd"];
    std::string second = sync("openSync:", { { "path", "fs://d.txt" } })["fd"];
    // The source is set for the whole class, so it is put back before the checks, and nothing
    // between setting and restoring can leave the test early.
    XQFileSystem::setDescriptorSourceForTesting(nullptr);
    EXPECT_EQ(first, "7");
    EXPECT_EQ(second, "8") << "a colliding draw is drawn again";
    EXPECT_EQ(sync("closeSync:", { { "fd", 7 } })["status"], true) << "a number names its decimal text";
    // Closing 7 must not touch the other descriptor, although both were opened on the same file.
    EXPECT_EQ(sync("readSync:", { { "fd", "8" } })["data"], "x");
}

// Provokes a real write error and checks that both forms report it. The limit and the signal
// setting apply to the whole process, so the stretch where they are changed is kept short.
TEST_F(FileSystemTest, AFailedWriteIsAnsweredAsAFailure)
{
    writeLocal("w.txt", "");
    // Opened before the limit is lowered, so only the writes meet it.
    std::string fd = sync("openSync:", { { "path", "fs://w.txt" } })["fd"];
    // A file-size limit makes the write fail as a full disk would.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the write returns an error the module can answer with.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Offset 8192 is already beyond the limit of 4096, so not even one of the four bytes can be
    // stored.
    auto answer = async("write:", { { "fd", fd }, { "data", "data" }, { "offset", 8192 } });
    auto twin = sync("writeSync:", { { "fd", fd }, { "data", "data" }, { "offset", 8192 } });
    // Restored before the checks, so that reporting a failure is not itself bound by the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(answer.ret, (base::Value { { "status", false } }));
    EXPECT_EQ(answer.err, (base::Value { { "code", 5 }, { "msg", "Write failed" } }));
    EXPECT_EQ(twin, (base::Value { { "status", false }, { "code", 5 }, { "msg", "Write failed" } }));
}

// Gives every kind of operation paths that climb out with "..", name another widget's folder, are
// absolute, or use a scheme that is not a local file. All have to be refused with the same answer
// as any other failure, whether they read, create or remove.
TEST_F(FileSystemTest, PathsThatLeaveTheSandboxAreRefused)
{
    for (const char* path : { "fs://../../x", "fs://../A0000000000008/y", "file:///etc/passwd", "/etc/passwd",
             "http://example.com/a", "widget://../../../etc/passwd" }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sync("openSync:", { { "path", path } })["code"], 1);
        EXPECT_EQ(sync("existSync:", { { "path", path } }), (base::Value { { "exist", false } }));
        EXPECT_EQ(sync("createFileSync:", { { "path", path } })["status"], false);
        EXPECT_EQ(sync("createDirSync:", { { "path", path } })["status"], false);
        EXPECT_EQ(sync("removeSync:", { { "path", path } })["status"], false);
        EXPECT_EQ(sync("readByLengthSync:", { { "path", path } })["code"], 1);
        EXPECT_EQ(sync("getMD5Sync:", { { "path", path } }), (base::Value { { "status", false } }));
        EXPECT_EQ(sync("getAttributeSync:", { { "path", path } })["status"], false);
        // A copy has two paths, so the bad one is tried on each side.
        EXPECT_EQ(sync("copyToSync:", { { "oldPath", path }, { "newPath", "fs://c" } })["status"], false);
        EXPECT_EQ(sync("copyToSync:", { { "oldPath", "fs://x" }, { "newPath", path } })["status"], false);
        EXPECT_EQ(sync("cutFileSync:", { { "path", path }, { "cutFiles", "fs://c" } })["status"], false);
    }
    // removeSync was given this path twice in the loop, so its survival is checked on the disk and
    // not only by the answer.
    EXPECT_TRUE(base::FileUtils::exists("/etc/passwd"));
}

// Walks through creating, copying, moving, renaming, listing and removing. Later steps use the
// entries earlier ones left, such as r/s/g.txt, which is renamed from the copy in d.
TEST_F(FileSystemTest, EntriesAndAttributes)
{
    // Missing parent folders are made along the way; a folder that already exists is a failure
    // with code 7.
    EXPECT_EQ(sync("createDirSync:", { { "path", "fs://a/b/c" } }), (base::Value { { "status", true } }));
    EXPECT_EQ(sync("createDirSync:", { { "path", "fs://a/b/c" } }),
        (base::Value { { "status", false }, { "code", 7 }, { "msg", "file already exists" } }));
    writeLocal("f.txt", "0123456789");
    // A file with the wanted name blocks the folder with the same code as a folder would.
    EXPECT_EQ(sync("createDirSync:", { { "path", "fs://f.txt" } })["code"], 7);
    EXPECT_EQ(
        sync("createFileSync:", { { "path", "fs://n/e/w.txt" } }), (base::Value { { "status", true } }));
    EXPECT_EQ(sync("createFileSync:", { { "path", "fs://n/e/w.txt" } })["code"], 7);

    EXPECT_EQ(sync("existSync:", { { "path", "fs://a/b" } }),
        (base::Value { { "exist", true }, { "directory", true } }));
    // Without a path the answer is still "does not exist", with a message added and no code.
    EXPECT_EQ(sync("existSync:", {}), (base::Value { { "exist", false }, { "msg", "parameter error" } }));
    auto exist = async("exist:", { { "path", "fs://f.txt" } });
    EXPECT_EQ(exist.ret, (base::Value { { "exist", true }, { "directory", false } }));
    EXPECT_FALSE(exist.err);

    // newPath names the folder to copy into: it is created when missing, and the file keeps its
    // name, so the result is d/f.txt. The second copy finds that name taken and replaces nothing.
    EXPECT_EQ(sync("copyToSync:", { { "oldPath", "fs://f.txt" }, { "newPath", "fs://d" } })["status"], true);
    EXPECT_EQ(readLocal("d/f.txt"), "0123456789");
    EXPECT_EQ(sync("copyToSync:", { { "oldPath", "fs://f.txt" }, { "newPath", "fs://d" } })["code"], 7);
    // The same missing source gives code 1 from the twin and code 5 from the callback form, so
    // callers cannot share one table of codes for the two.
    EXPECT_EQ(sync("moveToSync:", { { "oldPath", "fs://none" }, { "newPath", "fs://m" } }),
        (base::Value { { "status", false }, { "code", 1 }, { "msg", "找不到文件错误" } }));
    // A failed move must not leave the target folder behind.
    EXPECT_FALSE(base::FileUtils::exists(local("m")));
    EXPECT_EQ(
        async("moveTo:", { { "oldPath", "fs://none" }, { "newPath", "fs://m" } }).err->value("code", 0), 5);
    // Unlike a copy, a rename takes the full new path, file name included, and makes the folders r
    // and s for it.
    EXPECT_EQ(
        sync("renameSync:", { { "oldPath", "fs://d/f.txt" }, { "newPath", "fs://r/s/g.txt" } })["status"],
        true);
    EXPECT_EQ(readLocal("r/s/g.txt"), "0123456789");

    EXPECT_EQ(sync("readDirSync:", { { "path", "fs://r/s" } }),
        (base::Value { { "status", true }, { "data", { "g.txt" } } }));
    EXPECT_EQ(sync("readDirSync:", { { "path", "fs://f.txt" } })["code"], 1);
    auto attributes = sync("getAttributeSync:", { { "path", "fs://r" } });
    EXPECT_EQ(attributes["attribute"]["type"], "folder");
    // A folder's size is the sum of the files below it: the 10 bytes of g.txt, two levels down.
    EXPECT_EQ(attributes["attribute"]["size"], 10);
    EXPECT_TRUE(attributes["attribute"]["creationDate"].is_string());
    // A path that is not a string counts as missing.
    EXPECT_EQ(sync("getAttributeSync:", { { "path", 5 } }),
        (base::Value { { "status", false }, { "msg", "Lack of parameter" } }));
    auto fromBackground = async("getAttribute:", { { "path", "fs://f.txt" } });
    EXPECT_EQ(fromBackground.ret->value("attribute", base::Value())["size"], 10);
    // No err at all on success, where open: sends one with code 0.
    EXPECT_FALSE(fromBackground.err);

    // The folder still holds s/g.txt, so rmdir removes contents too.
    EXPECT_EQ(sync("rmdirSync:", { { "path", "fs://r" } }), (base::Value { { "status", true } }));
    EXPECT_FALSE(base::FileUtils::exists(local("r")));
    EXPECT_EQ(sync("removeSync:", { { "path", "fs://r" } })["msg"], "file does not exist");
}

// Takes the first 32 characters of the line the tool prints, the hex digest. When the tool cannot
// run the result is empty and matches no real digest. The path must not contain a single quote.
std::string md5sum(const std::string& path)
{
    std::string command = "md5sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char line[256] = {};
    std::string out = fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    return out.substr(0, 32);
}

TEST_F(FileSystemTest, DigestsMatchMd5sum)
{
    // 24593 bytes: when read in blocks of 8192, the last one is a short block of 17.
    std::string big(3 * 8192 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 + 7);
    writeLocal("big.bin", big);
    writeLocal("empty.bin", "");
    for (const char* name : { "big.bin", "empty.bin" }) {
        auto answer = async("getMD5:", { { "path", std::string("fs://") + name } });
        EXPECT_EQ(answer.ret, (base::Value { { "status", true }, { "md5Str", md5sum(local(name)) } }))
            << name;
        EXPECT_FALSE(answer.err);
    }
    // The fixed MD5 of empty input, which does not depend on the tool being installed.
    EXPECT_EQ(
        sync("getMD5Sync:", { { "path", "fs://empty.bin" } })["md5Str"], "d41d8cd98f00b204e9800998ecf8427e");
    // Without a path the callback form explains itself in err, while the twin gives the bare
    // status.
    EXPECT_EQ(async("getMD5:", {}).err, (base::Value { { "msg", "parameter error" } }));
    EXPECT_EQ(sync("getMD5Sync:", {}), (base::Value { { "status", false } }));
    sync("createDirSync:", { { "path", "fs://folder" } });
    EXPECT_EQ(sync("getMD5Sync:", { { "path", "fs://folder" } })["status"], false) << "a folder is answered";
}

// Cuts a file with the default and with a given piece size, then tries sizes and sources that have
// to be refused by both forms with a status of false.
TEST_F(FileSystemTest, CutsFilesIntoPiecesAndRefusesSizesItCannotCount)
{
    // 2.5 MiB, so the default piece of 1 MiB gives two full pieces and a third of 524288 bytes.
    std::string source(2 * 1048576 + 524288, '\0');
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i % 251);
    writeLocal("s.bin", source);
    // A file already in the target folder under the next number must survive the cut and stay out
    // of the answer.
    writeLocal("pieces/3", "old");
    auto answer = async("cutFile:", { { "path", "fs://s.bin" }, { "cutFiles", "fs://pieces" } });
    base::Value expected = base::Value::array();
    for (const char* name : { "0", "1", "2" })
        expected.push_back(local(std::string("pieces/") + name));
    EXPECT_EQ(answer.ret, (base::Value { { "status", true }, { "cutFiles", expected } }));
    EXPECT_FALSE(answer.err);
    // Joining the pieces in order has to give the source back byte for byte.
    EXPECT_EQ(readLocal("pieces/0") + readLocal("pieces/1") + readLocal("pieces/2"), source);
    EXPECT_EQ(readLocal("pieces/2").size(), 524288u);
    EXPECT_EQ(readLocal("pieces/3"), "old");
    // cutSize counts MiB: a piece of 3 MiB holds the whole 2.5 MiB, so there is just one.
    EXPECT_EQ(sync("cutFileSync:",
                  { { "path", "fs://s.bin" }, { "cutFiles", "fs://one" }, { "cutSize", 3 } })["cutFiles"]
                  .size(),
        1u);

    // A source of 2 GiB (sparse) does not fit the cut's 32-bit count; nor do piece sizes below 1
    // or past the 32-bit range. Each is refused, never an empty success.
    writeLocal("huge.bin", "");
    int handle = ::open(local("huge.bin").c_str(), O_WRONLY);
    ASSERT_GE(handle, 0);
    // 2147483648 is one more than the largest signed 32-bit number. ftruncate sets the length
    // without writing data, so the file takes almost no space.
    ASSERT_EQ(ftruncate(handle, off_t(2147483648LL)), 0);
    ::close(handle);
    struct Case {
        const char* path;
        base::Value cutSize;
    };
    // Piece sizes are multiplied by 1048576: 2048 gives 2147483648, just past the signed 32-bit
    // range, and 4096 gives 4294967296, which would wrap to 0 in 32 bits. The text "9999999999" is
    // too large even before that.
    for (const Case& c :
        std::vector<Case> { { "fs://huge.bin", 1 }, { "fs://s.bin", 0 }, { "fs://s.bin", -1 },
            { "fs://s.bin", 2048 }, { "fs://s.bin", 4096 }, { "fs://s.bin", "9999999999" } }) {
        SCOPED_TRACE(std::string(c.path) + " " + c.cutSize.dump());
        EXPECT_EQ(
            sync("cutFileSync:", { { "path", c.path }, { "cutFiles", "fs://no" }, { "cutSize", c.cutSize } }),
            (base::Value { { "status", false } }));
        EXPECT_EQ(
            async("cutFile:", { { "path", c.path }, { "cutFiles", "fs://no" }, { "cutSize", c.cutSize } })
                .ret,
            (base::Value { { "status", false } }));
    }
    // One byte short of the default piece of 1 MiB, and already refused.
    writeLocal("small.bin", std::string(1048575, 'x'));
    EXPECT_EQ(
        sync("cutFileSync:", { { "path", "fs://small.bin" }, { "cutFiles", "fs://no" } })["status"], false);
    // Without a source path the twin answers an empty object, so there is no status to read.
    EXPECT_EQ(sync("cutFileSync:", { { "cutFiles", "fs://no" } }), base::Value::object());
}

// Covers writing into and reading from a file by position, with the text's encoding found or
// given. Positions count characters as UTF-16 units, not bytes.
TEST_F(FileSystemTest, TextRangesByPath)
{
    struct Splice {
        base::Value place;
        std::string stored;
    };
    // Without a strategy, the text from start onwards is replaced: 3 keeps "abc" and adds "XY".
    // Strategy 0 inserts at start, and a start of 99 is pulled back to 5, before the last
    // character. A positive strategy removes that many characters and puts the content at the end:
    // start 1 with 2 drops "bc" and gives "adefXY". A negative one removes nothing.
    for (const Splice& s : std::vector<Splice> {
             { { { "start", 3 } }, "abcXY" },
             { { { "start", 6 } }, "abcdef" }, // "Start position err", unchanged
             { { { "start", -1 } }, "abcdef" },
             { { { "start", 2 }, { "strategy", 0 } }, "abXYcdef" },
             { { { "start", 99 }, { "strategy", 0 } }, "abcdeXYf" },
             { { { "start", 1 }, { "strategy", 2 } }, "adefXY" },
             { { { "start", 4 }, { "strategy", 50 } }, "abcdXY" }, // past the end: to the end
             { { { "start", 1 }, { "strategy", -5 } }, "abcdefXY" },
         }) {
        SCOPED_TRACE(s.place.dump());
        writeLocal("t.txt", "abcdef");
        auto answer = sync(
            "writeByLengthSync:", { { "path", "fs://t.txt" }, { "content", "XY" }, { "place", s.place } });
        EXPECT_EQ(readLocal("t.txt"), s.stored);
        // An unchanged file marks the failing rows of the table, so a row that succeeds must not
        // store the original text.
        if (s.stored == "abcdef")
            EXPECT_EQ(answer,
                (base::Value { { "status", false }, { "code", 5 }, { "msg", "Start position err" } }));
        else
            EXPECT_EQ(answer, (base::Value { { "status", true } }));
    }
    // Empty content is refused, as is a file that does not exist; writing by position does not
    // create one.
    EXPECT_EQ(sync("writeByLengthSync:", { { "path", "fs://t.txt" }, { "content", "" } })["code"], 7);
    EXPECT_EQ(sync("writeByLengthSync:", { { "path", "fs://none.txt" }, { "content", "x" } })["code"], 1);
    EXPECT_FALSE(base::FileUtils::exists(local("none.txt")));

    // GB 18030: read as "gbk", kept in GB 18030 only when asked to.
    auto gb = XQFileTextCoding::encodeGB18030("中文abc");
    ASSERT_TRUE(gb);
    writeLocal("g.txt", *gb);
    // No coding type is passed. The bytes are not valid UTF-8, so the reader settles on "gbk" and
    // says so in the answer.
    EXPECT_EQ(sync("readByLengthSync:", { { "path", "fs://g.txt" } }),
        (base::Value { { "status", true }, { "content", "中文abc" }, { "codingType", "gbk" } }));
    // Start 1 means one character in, right after "中", although that character takes two bytes in
    // the file.
    EXPECT_EQ(sync("writeByLengthSync:",
                  { { "path", "fs://g.txt" }, { "content", "字" }, { "codingType", "gbk" },
                      { "place", { { "start", 1 }, { "strategy", 0 } } } }),
        (base::Value { { "status", true } }));
    EXPECT_EQ(readLocal("g.txt"), XQFileTextCoding::encodeGB18030("中字文abc").value());
    // Without a coding type the whole file is rewritten as UTF-8, the older characters included.
    // Start 5 is the "c", which "!" replaces.
    EXPECT_TRUE(sync("writeByLengthSync:",
        { { "path", "fs://g.txt" }, { "content", "!" }, { "place", { { "start", 5 } } } })["status"]);
    EXPECT_EQ(readLocal("g.txt"), "中字文ab!");

    writeLocal("u.txt", "a😀bcdefghi");
    struct Range {
        base::Value substring;
        std::string content;
    };
    // The emoji takes two UTF-16 units, so "a" is 0, the emoji 1 and 2, "b" 3 and "i" 10. A start
    // outside the text, whether 100 or -4, falls on the last unit and gives "i". A length of 1 at
    // the emoji cuts its pair and gives the replacement character. A negative length gives empty
    // text.
    for (const Range& r : std::vector<Range> {
             { base::Value::object(), "a😀bcdefghi" },
             { { { "start", 100 }, { "length", 1 } }, "i" },
             { { { "start", -4 }, { "length", 1 } }, "i" },
             { { { "start", 1 }, { "length", 2 } }, "😀" },
             { { { "start", 1 }, { "length", 1 } }, "\uFFFD" }, // half a pair
             { { { "start", 3 } }, "bcdefghi" }, // the default length runs past the end
             { { { "start", 9 }, { "length", 100 } }, "hi" },
             { { { "start", 2 }, { "length", -3 } }, "" },
         }) {
        SCOPED_TRACE(r.substring.dump());
        EXPECT_EQ(sync("readByLengthSync:", { { "path", "fs://u.txt" }, { "substring", r.substring } }),
            (base::Value { { "status", true }, { "content", r.content }, { "codingType", "utf8" } }));
    }
    writeLocal("e.txt", "");
    // An empty file is a failure with its own code here, while readSync: answers an empty range
    // with a success.
    EXPECT_EQ(sync("readByLengthSync:", { { "path", "fs://e.txt" } })["code"], 2);
    writeLocal("bad.txt", "\xff\xff\xff");
    // The byte 0xff occurs in neither UTF-8 nor GB 18030, so no decoding fits and the answer is
    // the encoding error.
    EXPECT_EQ(sync("readByLengthSync:", { { "path", "fs://bad.txt" } })["code"], 3);
    EXPECT_EQ(sync("readByLengthSync:", {})["code"], 7);
}

} // namespace
