// Images are capped in pixels in every format, read from their headers before anything is
// allocated; a GIF is indexed, not decoded, until its frames are asked for.

#include "platform/base/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include "tests/support/MadeImages.h"
#include "tests/support/ProcessFigures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

using namespace ui;

namespace image_decode_limits_test {

int appendToLimitGIF(GifFileType* file, const GifByteType* bytes, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A GIF of one frame: the screen and the frame's rectangle as given, rows written in the order
// giflib takes them (for an interlaced frame, pass by pass), row y filled with colour y.
std::vector<uint8_t> oneFrameGIF(
    int screenWidth, int screenHeight, int frameWidth, int frameHeight, bool interlaced)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendToLimitGIF, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = { static_cast<GifByteType>(i * 10 % 256), 0, 0 };
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(file, screenWidth, screenHeight, 8, 0, map);
    EGifPutImageDesc(file, 0, 0, frameWidth, frameHeight, interlaced, nullptr);
    std::vector<GifByteType> row(static_cast<size_t>(frameWidth));
    auto put = [&](int y) {
        row.assign(row.size(), static_cast<GifByteType>(y % 256));
        EGifPutLine(file, row.data(), frameWidth);
    };
    if (interlaced) {
        const int starts[] = { 0, 4, 2, 1 };
        const int steps[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = starts[pass]; y < frameHeight; y += steps[pass])
                put(y);
        }
    } else {
        for (int y = 0; y < frameHeight && y < 64; ++y)
            put(y); // a forged frame's data ends early: only its size matters here
    }
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

// The JPEG with its frame header's size replaced.
std::vector<uint8_t> withJPEGSize(std::vector<uint8_t> jpeg, int width, int height)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<uint8_t>(height);
            jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

// Each image beyond the cap, whatever its format, is refused quickly and without growing the
// process: a real 12000 x 12000 PNG, forged PNG and JPEG headers, a GIF screen or frame too big.
TEST(ImageDecodeLimitsTest, ImagesBeyondThePixelCapAreRefusedFromTheirHeaders)
{
    auto small = Image::create(4, 4);
    ASSERT_TRUE(small);
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Input> inputs {
        { "real 12000 x 12000 PNG", xqtest::flatPNG(12000, 12000) },
        { "PNG header of 12000 x 12000", xqtest::withPNGHeaderSize(small->pngData(), 12000, 12000) },
        { "PNG header of 8193 x 8192", xqtest::withPNGHeaderSize(small->pngData(), 8193, 8192) },
        { "JPEG header of 12000 x 12000", withJPEGSize(small->jpegData(0.9), 12000, 12000) },
        { "GIF screen of 12000 x 12000", oneFrameGIF(12000, 12000, 4, 4, false) },
        { "GIF frame of 20000 x 20000 on a small screen", oneFrameGIF(16, 16, 20000, 20000, false) },
    };
    for (auto& input : inputs) {
        SCOPED_TRACE(input.name);
        ASSERT_FALSE(input.bytes.empty());
        int64_t peakBefore = xqtest::peakResidentBytes();
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Image::fromData(input.bytes));
        EXPECT_FALSE(ImageSource::create(input.bytes));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int64_t grown = xqtest::peakResidentBytes() - peakBefore;
        EXPECT_LT(grown, 32 << 20);
        EXPECT_LT(seconds, 1.0);
        std::printf("%s (%zu bytes): refused in %.3f s, peak grew %lld KiB\n", input.name, input.bytes.size(),
            seconds, static_cast<long long>(grown >> 10));
    }
    // At the cap's edge and within it, images decode.
    auto edge = ImageSource::create(oneFrameGIF(8192, 8192, 1, 1, false));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->pixelWidth(), 8192);
    auto within = Image::fromData(xqtest::flatPNG(3000, 2000));
    ASSERT_TRUE(within);
    EXPECT_EQ(within->pixelWidth(), 3000);
    EXPECT_EQ(within->pixel(10, 10), (PixelRGBA { 200, 30, 30, 255 }));
    EXPECT_FALSE(Image::create(8193, 8192));
    EXPECT_TRUE(Image::create(8192, 1));
}

// An interlaced frame lands each row where it belongs.
TEST(ImageDecodeLimitsTest, InterlacedGIFRowsLandInPlace)
{
    auto source = ImageSource::create(oneFrameGIF(3, 19, 3, 19, true));
    ASSERT_TRUE(source);
    auto frame = source->createImage(0);
    ASSERT_TRUE(frame);
    for (int y = 0; y < 19; ++y)
        EXPECT_EQ(frame->pixel(1, y).r, y * 10 % 256) << y;
}

// A GIF of 10,000 frames is indexed without decoding them; its frames decode one at a time; an
// animation whose frames together pass the cap is not held whole; more frames than an animation
// may have are refused.
TEST(ImageDecodeLimitsTest, LongGIFsAreIndexedAndDecodedFrameByFrame)
{
    auto gif = xqtest::manyFrameGIF(64, 64, 10'000, 2, 64, 64);
    ASSERT_FALSE(gif.empty());
    int64_t peakBefore = xqtest::peakResidentBytes();
    auto start = std::chrono::steady_clock::now();
    auto source = ImageSource::create(gif);
    double indexSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->frameCount(), 10'000u);
    EXPECT_EQ(source->loopCount(), 0u);
    EXPECT_DOUBLE_EQ(source->frameDelay(9'999), 0.02);
    for (size_t i = 0; i < 10'000; i += 1'111)
        EXPECT_EQ(source->createImage(i)->pixel(5, 5).r, i % 256) << i;
    EXPECT_EQ(source->createImage(17)->pixel(63, 63).r, 17);
    int64_t grown = xqtest::peakResidentBytes() - peakBefore;
    EXPECT_LT(grown, 32 << 20) << "164 MB if every frame were held decoded";
    std::printf("10,000 frames of 64 x 64 (%zu bytes): indexed in %.3f s, peak grew %lld KiB\n", gif.size(),
        indexSeconds, static_cast<long long>(grown >> 10));
    // 7,000 frames of 100 x 100 held at once pass one image's cap (7e7 pixels).
    EXPECT_FALSE(Image::fromData(xqtest::manyFrameGIF(100, 100, 7'000, 2, 1, 1)));
    auto few = Image::fromData(xqtest::manyFrameGIF(20, 20, 50, 2, 20, 20));
    ASSERT_TRUE(few);
    EXPECT_EQ(few->frames().size(), 50u);

    auto tooMany = xqtest::manyFrameGIF(1, 1, int(base::limits::maxAnimationFrames) + 1, 2, 1, 1, false);
    ASSERT_FALSE(tooMany.empty());
    EXPECT_FALSE(ImageSource::create(tooMany));
    auto most = xqtest::manyFrameGIF(1, 1, int(base::limits::maxAnimationFrames), 2, 1, 1, false);
    auto mostSource = ImageSource::create(most);
    ASSERT_TRUE(mostSource);
    EXPECT_EQ(mostSource->frameCount(), base::limits::maxAnimationFrames);
}

} // namespace image_decode_limits_test
