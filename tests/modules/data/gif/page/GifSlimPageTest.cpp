// GIF slimming on a real WebKit page of a widget: a GIF of 10,000 frames made here is slimmed
// off the main thread while the page's timer, which calls the bridge synchronously on every
// beat, keeps beating; memory stays bounded and each call is answered once. A GIF whose frames
// together pass the animation pixel limit is refused with the module's failure result.

#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "tests/modules/ModulePageFixture.h"
#include "tests/support/MadeImages.h"
#include "tests/support/ProcessFigures.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using GifSlimPageTest = moduletest::ModulePageFixture;

TEST_F(GifSlimPageTest, ALongGifIsSlimmedWhileThePageKeepsBeating)
{
    auto write = [this](const std::string& url, const std::vector<uint8_t>& bytes) {
        auto path = XQPathResolver::getPathWithXQSchemeURL(url, std::nullopt, m_widget);
        ASSERT_TRUE(path);
        ASSERT_TRUE(base::FileUtils::createDirectory(path->substr(0, path->rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(*path, bytes));
    };
    auto longGif = xqtest::manyFrameGIF(64, 64, 10'000, 2, 64, 64);
    ASSERT_FALSE(longGif.empty());
    write("cache://slim/long.gif", longGif);
    // 8192 x 8192, five frames: each frame is within the cap, the five together are not.
    write("cache://slim/wide.gif", xqtest::manyFrameGIF(8192, 8192, 5, 2, 1, 1));

    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready && kiv.require('gifSlim') !== null"), true);
    evaluate(*page,
        "window.got = { answers: 0, wideAnswers: 0, gap: 0, last: 0, beats: 0 };"
        "var gif = kiv.require('gifSlim');"
        "setInterval(function () { kiv.getPrefs({ key: 'beat', sync: true }); var now = Date.now();"
        "  if (got.last) got.gap = Math.max(got.gap, now - got.last); got.last = now; ++got.beats; }, 16); "
        "0");
    ASSERT_TRUE(waitForScript(*page, "got.beats > 3"));
    int64_t peakBefore = xqtest::peakResidentBytes();
    auto started = std::chrono::steady_clock::now();
    evaluate(*page,
        "got.gap = 0; got.last = 0; got.beats = 0;"
        "gif.slim({ path: 'cache://slim/long.gif' }, function (ret) {"
        "  ++got.answers; got.slim = ret; got.slimmedAt = got.beats;"
        "  gif.getGifCount({ path: 'file://' + ret.path }, function (back) { got.slimCount = back.count; });"
        "});"
        "gif.slim({ path: 'cache://slim/wide.gif' }, function (ret) { ++got.wideAnswers; got.wide = ret; });"
        "gif.getGifCount({ path: 'cache://slim/long.gif' }, function (ret) { got.count = ret.count; }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.slimCount !== undefined && got.wide && got.count !== undefined"));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t grown = xqtest::peakResidentBytes() - peakBefore;
    // A few beats more, so that a second answer would show.
    ASSERT_TRUE(waitForScript(*page, "got.beats > got.slimmedAt + 10"));

    EXPECT_EQ(evaluate(*page, "got.slim.status"), true);
    EXPECT_EQ(evaluate(*page, "got.slimCount"), 5'000);
    EXPECT_EQ(evaluate(*page, "got.count"), 10'000);
    EXPECT_EQ(evaluate(*page, "got.answers"), 1);
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.wide)"), "{\"status\":false}");
    EXPECT_EQ(evaluate(*page, "got.wideAnswers"), 1);
    double gap = evaluate(*page, "got.gap").get<double>();
    EXPECT_LT(gap, 1000) << "the page's synchronous bridge calls were answered throughout";
    EXPECT_LT(grown, 64 << 20) << "164 MB if the frames were held decoded";
    std::printf("10,000-frame GIF (%zu bytes) slimmed to 5,000 in %.2f s; largest gap between beats %.0f ms "
                "over %d beats; peak grew %lld KiB\n",
        longGif.size(), seconds, gap, evaluate(*page, "got.beats").get<int>(),
        static_cast<long long>(grown >> 10));
}

// A file larger than any image (a sparse 2 GiB file that starts as a GIF) is refused unread.
TEST_F(GifSlimPageTest, AFileLargerThanAnyImageIsRefusedUnread)
{
    auto path = XQPathResolver::getPathWithXQSchemeURL("cache://slim/sparse.gif", std::nullopt, m_widget);
    ASSERT_TRUE(path);
    ASSERT_TRUE(base::FileUtils::createDirectory(path->substr(0, path->rfind('/'))));
    auto gif = xqtest::manyFrameGIF(16, 16, 3, 2, 16, 16);
    ASSERT_TRUE(base::FileUtils::writeAtomically(*path, gif));
    ASSERT_EQ(::truncate(path->c_str(), int64_t(2) << 30), 0);

    auto page = openPage();
    ASSERT_TRUE(page);
    ASSERT_EQ(evaluate(*page, "ready"), true);
    int64_t peakBefore = xqtest::peakResidentBytes();
    evaluate(*page,
        "window.got = { answers: 0 }; var gif = kiv.require('gifSlim');"
        "gif.slim({ path: 'cache://slim/sparse.gif' }, function (ret) { ++got.answers; got.slim = ret; });"
        "gif.getGifCount({ path: 'cache://slim/sparse.gif' }, function (ret) { got.count = ret.count; }); 0");
    ASSERT_TRUE(waitForScript(*page, "got.slim !== undefined && got.count !== undefined"));
    EXPECT_EQ(evaluate(*page, "JSON.stringify(got.slim)"), "{\"status\":false}");
    EXPECT_EQ(evaluate(*page, "got.count"), 0);
    EXPECT_EQ(evaluate(*page, "got.answers"), 1);
    EXPECT_LT(xqtest::peakResidentBytes() - peakBefore, 64 << 20) << "the file was not read";
}

} // namespace
