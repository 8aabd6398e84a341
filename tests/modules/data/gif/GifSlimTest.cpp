// The GIF slimming module called as the bridge calls it, on a recording page: GIFs made here with
// giflib are slimmed, and the new files read back with giflib (frames kept, delays, loop count).

#include "modules/data/gif/gifSlim.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/SandboxScope.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

const char* const widgetId = "A0000000000029";

// giflib's output function: UserData is the pointer handed to EGifOpen, here the vector that
// collects the bytes. The returned count tells giflib how much was taken, and anything short of
// length counts as a failed write.
int appendBytes(GifFileType* file, const GifByteType* bytes, int length)
{
    static_cast<std::vector<uint8_t>*>(file->UserData)
        ->insert(static_cast<std::vector<uint8_t>*>(file->UserData)->end(), bytes, bytes + length);
    return length;
}

// A GIF of `frames` 6 x 4 frames, frame i filled with palette colour i (red i * 20), each
// showing `delay` hundredths of a second.
std::vector<uint8_t> makeGIF(int frames, int delay)
{
    // giflib writes into this vector through its address until the file is closed, so it has to
    // outlive file.
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendBytes, &error);
    GifColorType colours[32] = {};
    // Red alone tells frames apart. It stays unique for i up to 12 (240); from 13 on it wraps (260
    // % 256 = 4) and readGIF could no longer tell the source frame from it.
    for (int i = 0; i < 32; ++i)
        colours[i] = { static_cast<GifByteType>(i * 20 % 256), 40, 90 };
    // giflib accepts only colour counts that are powers of two, hence 32 entries for far fewer
    // frames.
    ColorMapObject* map = GifMakeMapObject(32, colours);
    // true selects GIF89a, the version that has the control extension carrying the delay.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, 6, 4, 8, 0, map);
    for (int i = 0; i < frames; ++i) {
        GraphicsControlBlock control {};
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        // A control extension applies to the image that follows it, so it has to be written before
        // the image descriptor.
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE,
            static_cast<int>(EGifGCBToExtension(&control, extension)), extension);
        // Without a colour map of its own the frame uses the one given with the screen descriptor.
        EGifPutImageDesc(file, 0, 0, 6, 4, false, nullptr);
        std::vector<GifByteType> row(6, static_cast<GifByteType>(i));
        for (int y = 0; y < 4; ++y)
            EGifPutLine(file, row.data(), 6);
    }
    // Closing writes the trailer and frees file, so out is complete only after this. The map made
    // above is not freed with it and goes separately.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

// What giflib reads of a GIF file: each frame's red at (0, 0) over 20 (its source frame), each
// delay in hundredths, and the loop count of its NETSCAPE2.0 block (-1 without one).
struct ReadGIF {
    std::vector<int> frames;
    std::vector<int> delays;
    int loopCount = -1;
};

// Nothing comes back when the file cannot be opened or decoded, which keeps a broken file apart
// from one without frames.
std::optional<ReadGIF> readGIF(const std::string& path)
{
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (!file)
        return std::nullopt;
    // DGifSlurp decodes the whole file into SavedImages. The handle stays open when it fails, so
    // this path has to close it as well.
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &error);
        return std::nullopt;
    }
    ReadGIF read;
    for (int i = 0; i < file->ImageCount; ++i) {
        const SavedImage& image = file->SavedImages[i];
        // A frame's own colour map goes before the shared one, so the result does not depend on
        // which of the two the writer chose.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        // RasterBits[0] is the palette index of the top left pixel. Source frame 4 has red 80, and
        // 80 / 20 gives 4 again.
        read.frames.push_back(map->Colors[image.RasterBits[0]].Red / 20);
        GraphicsControlBlock control {};
        // For a frame without a control block this call fails and control stays zeroed, so the
        // delay reads as 0.
        DGifSavedExtensionToGCB(file, i, &control);
        read.delays.push_back(control.DelayTime);
        // The loop count takes two neighbouring blocks, the name and then the data. Stopping one
        // short of the end keeps next inside the array, and a frame without blocks skips the loop.
        for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
            const ExtensionBlock& block = image.ExtensionBlocks[b];
            const ExtensionBlock& next = image.ExtensionBlocks[b + 1];
            // The data block holds an identifying byte and then the count, low byte first: 1, 0, 0
            // reads as 0, which means looping without end.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11
                && std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3)
                read.loopCount = next.Bytes[1] | (next.Bytes[2] << 8);
        }
    }
    DGifCloseFile(file, &error);
    return read;
}

// Drives gifSlim without a web page: source stores a file and gives its URL, run calls one module
// method and waits for its reply, and slim builds on run and reads the written GIF back with
// giflib. A test can therefore compare frames, delays and loop count, not just the module's own
// answer.
class GifSlimTest : public testing::Test {
protected:
    GifSlimTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_gif = moduletest::makeModule<gifSlim>("gifSlim", m_page);
    }
    // Sources live under the caches, away from the Documents folder the new files go to.
    std::string source(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path
            = *XQPathResolver::getPathWithXQSchemeURL("cache://gif/" + name, std::nullopt, m_widget);
        // The part before the last slash is the parent folder, which is made before the file is
        // written into it.
        EXPECT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(base::FileUtils::writeAtomically(path, bytes));
        // The URL is returned and not the resolved path, so the module does its own resolving as
        // it would for a page.
        return "cache://gif/" + name;
    }
    base::Value run(
        void (gifSlim::*operation)(const std::shared_ptr<XQModuleMethodContext>&), base::Value param)
    {
        // Replies pile up on the page for the whole test. Counting them before the call makes
        // number before + 1 the reply to this call.
        size_t before = m_page->replyCount();
        ((*m_gif).*operation)(XQModuleMethodContext::initWithModule(m_gif, "method", std::move(param), 1));
        // The work runs off the main thread and answers through the main loop.
        base::RunLoop::main().runUntil([&] { return m_page->replyCount() > before; }, 30);
        auto reply = m_page->waitForReply(before + 1);
        // This holds for refused input too: the module reports failure in ret, never through err,
        // and its answer is the last one.
        EXPECT_TRUE(reply && reply->final && !reply->err);
        return reply && reply->ret ? *reply->ret : base::Value();
    }
    // The slimmed file read back; nothing when slim failed.
    std::optional<ReadGIF> slim(const std::string& path, std::optional<int> count)
    {
        base::Value param { { "path", path } };
        // Without a count the key is left out altogether, so the module's default applies.
        if (count)
            param["count"] = *count;
        auto answer = run(&gifSlim::jsmethod_slim, param);
        if (answer.value("status", false) != true)
            return std::nullopt;
        std::string written = answer.value("path", "");
        EXPECT_EQ(
            written.substr(0, XQPathResolver::appDocumentPath().size()), XQPathResolver::appDocumentPath());
        EXPECT_EQ(written.substr(written.size() - 4), ".gif");
        auto read = readGIF(written);
        EXPECT_TRUE(read) << "giflib reads " << written;
        return read;
    }

    // Declared first, so it is there before the constructor uses its root and goes last, after the
    // module, page and widget.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<gifSlim> m_gif;
};

TEST_F(GifSlimTest, KeepsFramesSpreadFromTheFirstSharingTheWholeDuration)
{
    ASSERT_TRUE(m_gif);
    std::string ten = source("ten.gif", makeGIF(10, 10)); // 1 s in all
    std::string eleven = source("eleven.gif", makeGIF(11, 10));
    struct Case {
        std::string path;
        std::optional<int> count;
        std::vector<int> frames;
        int delay;
    };
    // The step is a whole division and the duration is shared out. For 10 frames and count 3 the
    // step is 10 / 3 = 3, giving 0, 3, 6 at 100 / 3 = 33 hundredths. Without a count half the
    // frames stay, rounded down: 11 gives 5, step 2, at 110 / 5 = 22. A count above the number of
    // frames keeps them all with their delay.
    const std::vector<Case> cases {
        { ten, std::nullopt, { 0, 2, 4, 6, 8 }, 20 },
        { ten, 5, { 0, 2, 4, 6, 8 }, 20 },
        { ten, 3, { 0, 3, 6 }, 33 },
        { ten, 10, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 10 },
        { ten, 25, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 10 },
        { eleven, std::nullopt, { 0, 2, 4, 6, 8 }, 22 },
    };
    for (const auto& c : cases) {
        auto read = slim(c.path, c.count);
        ASSERT_TRUE(read) << c.path << " " << c.count.value_or(-1);
        EXPECT_EQ(read->frames, c.frames) << c.path << " " << c.count.value_or(-1);
        EXPECT_EQ(read->delays, std::vector<int>(c.frames.size(), c.delay)) << c.path;
        // makeGIF writes no loop block, so the 0 found here was put in by the slimming.
        EXPECT_EQ(read->loopCount, 0) << "loops for ever";
    }
    // A count of 0 or below is a failure and does not fall back to the default half.
    EXPECT_FALSE(slim(ten, 0)) << "no frame survives";
    EXPECT_FALSE(slim(ten, -2));
    EXPECT_EQ(run(&gifSlim::jsmethod_getGifCount, { { "path", ten } }), (base::Value { { "count", 10 } }));
}

TEST_F(GifSlimTest, StillImagesMissingFilesAndFailedWrites)
{
    auto still = ui::Image::create(5, 5);
    std::string png = source("still.png", still->pngData());
    // Count 0, which fails for an animation, is accepted for a still image. The result is a GIF
    // with one frame and no delay.
    for (std::optional<int> count : { std::optional<int>(), std::optional<int>(0) }) {
        auto read = slim(png, count);
        ASSERT_TRUE(read) << "a still image is its own frame";
        EXPECT_EQ(read->frames.size(), 1u);
        EXPECT_EQ(read->delays, std::vector<int> { 0 });
    }
    std::string words = source("words.gif", { 'n', 'o' });
    // Bytes that are no image, a missing file and an empty path all get the same plain answer,
    // without a reason.
    for (const std::string& path : { words, std::string("cache://gif/none.gif"), std::string("") }) {
        EXPECT_EQ(run(&gifSlim::jsmethod_slim, { { "path", path } }), (base::Value { { "status", false } }))
            << path;
        EXPECT_EQ(run(&gifSlim::jsmethod_getGifCount, { { "path", path } }), (base::Value { { "count", 0 } }))
            << path;
    }
    // slim accepts the PNG above, yet its frame count is 0.
    EXPECT_EQ(run(&gifSlim::jsmethod_getGifCount, { { "path", png } }), (base::Value { { "count", 0 } }));

    // A GIF that cannot be written is a failure, not a success.
    std::string ten = source("ten.gif", makeGIF(10, 10));
    // A plain file where the Documents folder should be leaves no place to write to, while the
    // source under the caches can still be read. Only the write can fail this way.
    std::string documents = XQPathResolver::appDocumentPath();
    ASSERT_TRUE(base::FileUtils::removeRecursively(documents));
    ASSERT_TRUE(base::FileUtils::writeAtomically(documents, std::string_view("a file in the way")));
    EXPECT_EQ(run(&gifSlim::jsmethod_slim, { { "path", ten } }), (base::Value { { "status", false } }));
    // The blocking file is taken away again so that it does not stay behind after the test.
    ASSERT_TRUE(base::FileUtils::removeRecursively(documents));
}

} // namespace
