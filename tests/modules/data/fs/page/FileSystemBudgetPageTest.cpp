// What big files cost a real page: reads hold at most their limit and answer a clear error past
// it, a range of a text is found without holding the file, a digest of 2 GiB streams off the main
// thread, and a page holds a bounded number of descriptors; the page's own timer keeps firing,
// each call is answered once, memory stays bounded. The big files are sparse, made here.

#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/Limits.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

class FileSystemBudgetPageTest : public moduletest::ModulePageFixture {
protected:
    void SetUp() override
    {
        ModulePageFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_page = openPage();
        ASSERT_TRUE(waitForScript(*m_page, "ready"));
        // The page's own timer, and the largest gap between two of its ticks.
        evaluate(*m_page,
            "var fs = kiv.require('fs'), answers = [], ticks = 0, gap = 0, last = performance.now();"
            "setInterval(function () { var now = performance.now(); gap = Math.max(gap, now - last);"
            "  last = now; ++ticks; }, 10);"
            "function keep(label) { var asked = performance.now(); return function (ret, err) {"
            "  answers.push([label, ret, err, Math.round(performance.now() - asked)]); }; } 0");
    }
    // A sparse file of `size` bytes in the page's fs:// folder, beginning with `head`.
    std::string sparseFile(const std::string& name, off_t size, const std::string& head = "")
    {
        std::string folder = XQPathResolver::filePathInXQFS(m_widget->widgetId());
        EXPECT_TRUE(base::FileUtils::createDirectory(folder));
        std::string path = folder + "/" + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return "fs://" + name;
    }
    // Lets the page's timer tick a while, the main loop turning, and answers the ticks seen.
    double ticksOver(double minimum)
    {
        double start = evaluate(*m_page, "ticks").get<double>();
        EXPECT_TRUE(waitForScript(*m_page, "ticks >= " + std::to_string(start + minimum)));
        return evaluate(*m_page, "ticks").get<double>() - start;
    }
    base::Value answers()
    {
        return base::parseJSON(evaluate(*m_page, "JSON.stringify(answers)").get<std::string>());
    }
    double gap() { return evaluate(*m_page, "gap").get<double>(); }

    std::shared_ptr<KIVWebView> m_page;
};

TEST_F(FileSystemBudgetPageTest, ReadsOfABigFileHoldOnlyTheirLimitWhileThePageTicks)
{
    const off_t size = 300 << 20;
    std::string path = sparseFile("big.txt", size, "héllo wörld");
    const int64_t before = xqtest::residentBytes();
    evaluate(*m_page,
        "var fd = fs.openSync({ path: '" + path
            + "', flags: 'read' }).fd; gap = 0; last = performance.now();"
              "fs.read({ fd: fd }, keep('whole'));"
              "fs.read({ fd: fd, offset: 1, length: 10 }, keep('range'));"
              "fs.readDown({}, keep('down'));"
              "fs.readByLength({ path: '"
            + path
            + "', substring: { start: 1, length: 10 } }, keep('text'));"
              "fs.readByLength({ path: '"
            + path + "' }, keep('all text')); 0");
    ASSERT_TRUE(waitForScript(*m_page, "answers.length === 5"));
    base::Value got = answers();
    base::Value tooLarge = { { "code", 2 }, { "msg", "file too large to read at once" } };
    EXPECT_EQ(got[0][0], "whole");
    EXPECT_EQ(got[0][1], (base::Value { { "status", false } }));
    EXPECT_EQ(got[0][2], tooLarge);
    EXPECT_EQ(got[1][1], (base::Value { { "status", true }, { "data", "éllo wör" } }));
    EXPECT_EQ(got[1][2], (base::Value { { "code", 0 } }));
    EXPECT_EQ(got[2][1], (base::Value { { "status", true }, { "data", "ld" + std::string(8, '\0') } }));
    EXPECT_EQ(got[3][1],
        (base::Value { { "status", true }, { "content", "éllo wörld" }, { "codingType", "utf8" } }));
    EXPECT_EQ(got[4][1], (base::Value { { "status", false } }));
    EXPECT_EQ(got[4][2], tooLarge);
    const int64_t grown = xqtest::peakResidentBytes() - before;
    const double largestGap = gap();

    // Once each: after another call's turn nothing more came. (The twin blocks the page by its
    // choice, for the same streaming pass.)
    EXPECT_EQ(
        evaluate(*m_page,
            "fs.readByLengthSync({ path: '" + path + "', substring: { start: 6, length: 5 } }).content"),
        "wörld");
    // What must hold the whole file answers the same failure: a splice, and a text that is not
    // UTF-8 (read whole as GB 18030). The file stays as it was.
    std::string other = sparseFile("other.txt", size, "\xFF\xFE");
    EXPECT_EQ(
        evaluate(*m_page, "JSON.stringify(fs.writeByLengthSync({ path: '" + path + "', content: 'x' }))"),
        R"({"code":2,"msg":"file too large to read at once","status":false})");
    EXPECT_EQ(evaluate(*m_page, "JSON.stringify(fs.readByLengthSync({ path: '" + other + "' }))"),
        R"({"code":2,"msg":"file too large to read at once","status":false})");
    EXPECT_EQ(base::FileUtils::fileSize(XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/big.txt")
                  .value_or(0),
        uint64_t(size));
    xqtest::runFor(0.2);
    EXPECT_EQ(answers().size(), 5u);
    EXPECT_LT(largestGap, 1000);
    EXPECT_LT(grown, int64_t(64) << 20);
    std::printf(
        "[ figures ] 300 MB file: read whole %s ms, 10 characters by length %s ms; largest gap between "
        "page ticks %.0f ms; peak memory grew %lld MiB\n",
        got[0][3].dump().c_str(), got[3][3].dump().c_str(), largestGap, static_cast<long long>(grown >> 20));
}

TEST_F(FileSystemBudgetPageTest, ADigestOfTwoGibibytesStreamsOffTheMainThread)
{
    std::string path = sparseFile("huge.bin", off_t(2) << 30);
    const int64_t before = xqtest::residentBytes();
    evaluate(*m_page,
        "gap = 0; last = performance.now(); var ticksBefore = ticks;"
        "fs.getMD5({ path: '"
            + path
            + "' }, keep('md5'));"
              "fs.exist({ path: '"
            + path + "' }, keep('after')); 0");
    // While it streams, the page keeps ticking; the call after it waits its turn.
    ASSERT_TRUE(waitForScript(*m_page, "ticks >= ticksBefore + 20"));
    EXPECT_EQ(evaluate(*m_page, "answers.length"), 0) << "2 GiB digested already: the check saw nothing";
    ASSERT_TRUE(waitForScript(*m_page, "answers.length === 2"));
    base::Value got = answers();
    EXPECT_EQ(got[0][0], "md5");
    EXPECT_EQ(
        got[0][1], (base::Value { { "status", true }, { "md5Str", "a981130cf2b7e09f4686dc273cf7187e" } }))
        << "head -c 2147483648 /dev/zero | md5sum";
    EXPECT_EQ(got[1][0], "after");
    EXPECT_EQ(got[1][1], (base::Value { { "exist", true }, { "directory", false } }));
    const int64_t grown = xqtest::peakResidentBytes() - before;
    evaluate(*m_page, "fs.existSync({ path: '" + path + "' }); 0");
    xqtest::runFor(0.2);
    EXPECT_EQ(answers().size(), 2u);
    EXPECT_LT(gap(), 1000);
    EXPECT_LT(grown, int64_t(64) << 20); // streamed: memory does not follow the file
    std::printf(
        "[ figures ] MD5 of 2 GiB: answered after %s ms; largest gap between page ticks %.0f ms; peak "
        "memory grew %lld MiB\n",
        got[0][3].dump().c_str(), gap(), static_cast<long long>(grown >> 20));
}

// A page that goes while its digest streams stops it: the module, held by its running call, goes
// at once rather than after the whole file, and the call is answered once, as a failure.
TEST_F(FileSystemBudgetPageTest, AClosingPageStopsItsDigest)
{
    std::string path = sparseFile("huge.bin", off_t(2) << 30);
    auto other = openPage();
    ASSERT_TRUE(waitForScript(*other, "ready"));
    evaluate(*other,
        "var got = []; kiv.require('fs').getMD5({ path: '" + path
            + "' }, function (ret, err) {"
              "  got.push([ret, err]); }); 0");
    std::weak_ptr<XQObject> module = other->modules().instance("XQFileSystem");
    ASSERT_FALSE(module.expired());
    ASSERT_GE(ticksOver(20), 20); // the digest is under way
    other->dispose();
    EXPECT_TRUE(xqtest::waitFor([&] { return module.expired(); }, 2))
        << "the digest ran on after its page went";
    xqtest::runFor(0.2);
    EXPECT_EQ(evaluate(*other, "JSON.stringify(got)"),
        R"([[{"status":false},{"code":2,"msg":"file not readable"}]])");
}

TEST_F(FileSystemBudgetPageTest, APageHoldsABoundedNumberOfDescriptors)
{
    std::string path = sparseFile("small.txt", 4, "abcd");
    const size_t limit = base::limits::maxOpenFilesPerPage;
    const size_t before = xqtest::openDescriptorCount();
    evaluate(*m_page,
        "var opened = [], refused = {}; for (var i = 0; i < " + std::to_string(limit + 50)
            + "; ++i) {"
              "  var r = fs.openSync({ path: '"
            + path
            + "', flags: i % 2 ? 'read' : 'update' });"
              "  if (r.status) opened.push(r.fd); else refused[JSON.stringify(r)] = "
              "(refused[JSON.stringify(r)] || 0) + 1; } 0");
    EXPECT_EQ(evaluate(*m_page, "opened.length"), static_cast<double>(limit));
    EXPECT_EQ(evaluate(*m_page, "JSON.stringify(refused)"),
        R"({"{\"code\":4,\"msg\":\"permission denied\",\"status\":false}":25,)"
        R"("{\"code\":2,\"msg\":\"file not readable\",\"status\":false}":25})");
    EXPECT_LE(xqtest::openDescriptorCount(), before + limit + 8);

    // Asynchronously the same, once; closing frees a place.
    evaluate(*m_page,
        "fs.open({ path: '" + path
            + "', flags: 'read' }, keep('full'));"
              "fs.close({ fd: opened.pop() }, keep('close'));"
              "fs.open({ path: '"
            + path + "', flags: 'read' }, keep('freed')); 0");
    ASSERT_TRUE(waitForScript(*m_page, "answers.length === 3"));
    base::Value got = answers();
    EXPECT_EQ(got[0][2], (base::Value { { "code", 2 }, { "msg", "file not readable" } }));
    EXPECT_EQ(got[1][1], (base::Value { { "status", true } }));
    EXPECT_EQ(got[2][1]["status"], true);
    EXPECT_EQ(
        evaluate(*m_page, "fs.readSync({ fd: '" + got[2][1]["fd"].get<std::string>() + "' }).data"), "abcd");

    // Another page has its own places.
    auto other = openPage();
    ASSERT_TRUE(waitForScript(*other, "ready"));
    EXPECT_EQ(evaluate(*other, "kiv.require('fs').openSync({ path: '" + path + "' }).status"), true);
}

TEST_F(FileSystemBudgetPageTest, AWritePastTheLargestFileIsRefusedAndWritesNothing)
{
    // Offsets within the bound make a sparse file at no disk cost; past it (or with more bytes
    // than the storage has free) the write is refused with the module's write error.
    struct WriteBoundCase {
        const char* offset;
        bool written;
    };
    const WriteBoundCase cases[] = {
        { "1099511627776", true }, // 1 TiB
        { "2199023255551", true }, // the last byte within the bound
        { "2199023255552", false }, // the bound itself: the byte would end past it
        { "4398046511104", false },
        { "1e300", false }, // read as the largest byte offset
        { "Infinity", false },
    };
    evaluate(*m_page,
        "var made = false; fs.createFile({ path: 'fs://bounded.bin' }, function () { made = true; }); 0");
    ASSERT_TRUE(waitForScript(*m_page, "made"));
    std::string path = XQPathResolver::filePathInXQFS(m_widget->widgetId()) + "/bounded.bin";
    uint64_t size = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.offset);
        evaluate(*m_page,
            std::string("answers = [];"
                        "fs.open({ path: 'fs://bounded.bin', flags: 'write' }, function (ret) {"
                        "  fs.write({ fd: ret.fd, data: 'x', offset: ")
                + testCase.offset
                + " }, keep('write'));"
                  "  fs.close({ fd: ret.fd }, function () {}); }); 0");
        ASSERT_TRUE(waitForScript(*m_page, "answers.length > 0"));
        auto got = answers();
        ASSERT_EQ(got.size(), 1u);
        if (testCase.written) {
            EXPECT_EQ(got[0][1], (base::Value { { "status", true } }));
            size = std::max<uint64_t>(size, std::stoull(testCase.offset) + 1);
        } else {
            EXPECT_EQ(got[0][1], (base::Value { { "status", false } }));
            EXPECT_EQ(got[0][2]["code"], 5);
        }
        EXPECT_EQ(base::FileUtils::fileSize(path).value_or(0), size);
    }
}

} // namespace
