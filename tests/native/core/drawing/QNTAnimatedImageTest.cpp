#include "native/core/drawing/QNTAnimatedImageHelper.h"
#include "native/core/drawing/QNTExtensionImage.h"
#include "native/core/drawing/QNTExtensionImageView.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A GIF of `frames` frames of 4 x 4 pixels, each filled with palette entry (frame % 2), each
// shown for `delayCentiseconds`, with a NETSCAPE loop count. The image data is written without
// compression: a clear code before every two pixels keeps the LZW codes at three bits.
std::vector<uint8_t> makeGIF(int frames, int delayCentiseconds, int loopCount)
{
    std::vector<uint8_t> out { 'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0 };
    const uint8_t palette[] = { 255, 0, 0, 0, 0, 255 }; // red, blue
    out.insert(out.end(), palette, palette + 6);
    const uint8_t loop[] = { 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1,
        static_cast<uint8_t>(loopCount & 0xFF), static_cast<uint8_t>(loopCount >> 8), 0 };
    out.insert(out.end(), loop, loop + sizeof loop);
    for (int frame = 0; frame < frames; ++frame) {
        const uint8_t control[] = { 0x21, 0xF9, 4, 0x04, static_cast<uint8_t>(delayCentiseconds & 0xFF),
            static_cast<uint8_t>(delayCentiseconds >> 8), 0, 0 };
        out.insert(out.end(), control, control + sizeof control);
        const uint8_t descriptor[] = { 0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0 };
        out.insert(out.end(), descriptor, descriptor + sizeof descriptor);
        out.push_back(2); // LZW minimum code size
        std::vector<int> codes;
        for (int pixel = 0; pixel < 16; pixel += 2) {
            codes.push_back(4);
            codes.push_back(frame % 2);
            codes.push_back(frame % 2);
        }
        codes.push_back(5);
        std::vector<uint8_t> bytes;
        uint32_t buffer = 0;
        int bits = 0;
        for (int code : codes) {
            buffer |= static_cast<uint32_t>(code) << bits;
            bits += 3;
            while (bits >= 8) {
                bytes.push_back(buffer & 0xFF);
                buffer >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            bytes.push_back(buffer & 0xFF);
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// A GIF of `frames` one-pixel frames on a canvas of `side` x `side`, 2 cs each, looping.
std::vector<uint8_t> makeCanvasGIF(int side, int frames)
{
    std::vector<uint8_t> out { 'G', 'I', 'F', '8', '9', 'a', static_cast<uint8_t>(side & 0xFF),
        static_cast<uint8_t>(side >> 8), static_cast<uint8_t>(side & 0xFF), static_cast<uint8_t>(side >> 8),
        0x80, 0, 0, 255, 0, 0, 0, 0, 255 };
    for (int frame = 0; frame < frames; ++frame) {
        out.insert(out.end(), { 0x21, 0xF9, 4, 0x04, 2, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0 });
        uint32_t bits = 4u | (static_cast<uint32_t>(frame % 2) << 3) | (5u << 6);
        out.insert(
            out.end(), { 2, 2, static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8), 0 });
    }
    out.push_back(0x3B);
    return out;
}

class FrameLog : public QNTAnimatedImageHelperDelegate {
public:
    std::vector<std::shared_ptr<ui::Image>> frames;
    void handleCurrentImage(std::shared_ptr<ui::Image> image) override { frames.push_back(std::move(image)); }
};

} // namespace

TEST(QNTExtensionImage, ThirtyFramesDecodeLazilyWithALookAheadOfTen)
{
    auto image = QNTExtensionImage::imageWithData(makeGIF(30, 10, 0));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->isAnimated());
    EXPECT_EQ(image->frameCount(), 30u);
    EXPECT_EQ(image->decodedFrameCount(), 10u);
    EXPECT_NEAR(image->totalDuration(), 3.0, 1e-6);
    EXPECT_EQ(image->size(), (ui::Size { 4, 4 }));

    // Walking through two passes never holds more than frame 0, the frame shown and ten ahead.
    for (size_t step = 1; step < 60; ++step) {
        image->getFrameWithIndex(step % 30);
        image->waitForDecoding();
        EXPECT_LE(image->decodedFrameCount(), 12u) << step;
    }
    // After the wrap the window holds the frames after 29 again: 0 and 1 ... 10 ahead of 59 % 30.
    image->waitForDecoding();
    EXPECT_TRUE(image->getFrameWithIndex(0));
    image->waitForDecoding();
    EXPECT_TRUE(image->getFrameWithIndex(5));

    auto still = QNTExtensionImage::imageWithData(makeGIF(1, 10, 0));
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->isAnimated());
    EXPECT_TRUE(still->image());
    EXPECT_FALSE(QNTExtensionImage::imageWithData({ 1, 2, 3 }));
}

TEST(QNTExtensionImage, ShortDelaysPlayAsATenth)
{
    struct Case {
        int centiseconds;
        double seconds;
    };
    const Case cases[] = { { 0, 0.1 }, { 1, 0.1 }, { 2, 0.02 }, { 10, 0.1 }, { 50, 0.5 } };
    for (const auto& entry : cases) {
        auto image = QNTExtensionImage::imageWithData(makeGIF(3, entry.centiseconds, 0));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->frameDurations().size(), 3u);
        EXPECT_NEAR(image->frameDurations()[1], entry.seconds, 1e-9) << entry.centiseconds;
    }
}

TEST(QNTAnimatedImageHelper, StepsOnTheDisplayLinkAndStopsAfterTheLastPass)
{
    xqtest::ManualClock clock;
    auto log = std::make_shared<FrameLog>();
    auto helper = QNTAnimatedImageHelper::create();
    helper->setDelegate(log);
    auto once = QNTExtensionImage::imageWithData(makeGIF(3, 10, 1));
    ASSERT_TRUE(once);
    helper->setAnimatedImage(once);
    helper->startAnimating();
    EXPECT_TRUE(helper->isAnimating());
    clock.advance(0.25);
    EXPECT_EQ(log->frames.size(), 2u);
    EXPECT_EQ(helper->currentFrameIndex(), 2u);
    clock.advance(1);
    // Loop count 1: one pass, stopped on the last frame (the last one delivered).
    EXPECT_FALSE(helper->isAnimating());
    ASSERT_EQ(log->frames.size(), 2u);

    // A 0.01 s delay plays as 0.1 s: one second shows about ten frames, not a hundred.
    auto fast = QNTExtensionImage::imageWithData(makeGIF(30, 1, 0));
    log->frames.clear();
    helper->setAnimatedImage(fast);
    helper->startAnimating();
    clock.advance(1.0);
    EXPECT_GE(log->frames.size(), 9u);
    EXPECT_LE(log->frames.size(), 10u);
    EXPECT_TRUE(helper->isAnimating());
    // Loop count 0 goes on past the end.
    clock.advance(3.5);
    EXPECT_TRUE(helper->isAnimating());
    helper->stopAnimating();
    EXPECT_EQ(helper->currentFrameIndex(), 0u);
    helper->invalidate();

    // A plain image is not taken.
    helper->setAnimatedImage(QNTExtensionImage::imageWithData(makeGIF(1, 10, 0)));
    EXPECT_FALSE(helper->animatedImage());
}

TEST(QNTExtensionImageView, PlaysAnAnimatedImageAndShowsAPlainOne)
{
    xqtest::ManualClock clock;
    auto view = std::make_shared<QNTExtensionImageView>(ui::Rect(0, 0, 4, 4));
    auto animated = QNTExtensionImage::imageWithData(makeGIF(30, 10, 0));
    view->setExtensionImage(animated);
    ASSERT_TRUE(view->imageHelper());
    EXPECT_TRUE(view->imageHelper()->isAnimating());
    EXPECT_EQ(view->image(), animated->image());
    clock.advance(0.35);
    ASSERT_TRUE(view->currentFrame());
    EXPECT_EQ(view->image(), view->currentFrame());
    EXPECT_EQ(view->imageHelper()->currentFrameIndex(), 3u);

    // The same image again changes nothing; a plain image stops the animation.
    view->setExtensionImage(animated);
    EXPECT_EQ(view->imageHelper()->currentFrameIndex(), 3u);
    auto plain = QNTExtensionImage::imageWithData(makeGIF(1, 10, 0));
    view->setExtensionImage(plain);
    EXPECT_FALSE(view->imageHelper()->isAnimating());
    EXPECT_FALSE(view->currentFrame());
    EXPECT_EQ(view->image(), plain->image());
}

// Ten frames ahead of a canvas of 2048 x 2048 (16 MiB a frame) would pass the window's byte
// bound: four are held ahead instead.
TEST(QNTExtensionImage, ALargeCanvasHoldsFewerFramesAhead)
{
    auto image = QNTExtensionImage::imageWithData(makeCanvasGIF(2048, 20));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->isAnimated());
    size_t expected = base::limits::maxAnimatedFrameWindowBytes / (size_t(2048) * 2048 * 4);
    ASSERT_EQ(expected, 4u);
    EXPECT_EQ(image->window(), expected);
    EXPECT_EQ(image->decodedFrameCount(), expected);
    for (size_t step = 1; step < 25; ++step) {
        image->getFrameWithIndex(step % 20);
        image->waitForDecoding();
        EXPECT_LE(image->decodedFrameCount(), expected + 2) << step;
    }
}

// An image released while its frames ahead are being decoded goes at once: its decodes are
// dropped, nobody waits for them.
TEST(QNTExtensionImage, ReleasingAnImageDropsItsDecodesAhead)
{
    auto image = QNTExtensionImage::imageWithData(makeCanvasGIF(2048, 400));
    ASSERT_TRUE(image);
    for (size_t index = 1; index < 40; ++index)
        image->getFrameWithIndex(index * 7);
    auto started = std::chrono::steady_clock::now();
    image.reset();
    double released = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(ui::ImageSource::decodingQueue().waitUntilIdle());
    double idle = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("released in %.4f s, decoding idle after %.3f s\n", released, idle);
    EXPECT_LT(released, 0.05);
    // At most the one frame being decoded finishes.
    EXPECT_LT(idle, 1.0);
}
