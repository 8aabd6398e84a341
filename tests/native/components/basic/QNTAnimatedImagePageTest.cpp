// Animated and large images in native pages, as a page shows them: an image element, a CSS
// background and rich text. The decoding stays off the main thread (the page's own timer keeps
// its beat), memory stays bounded, an element that goes takes its decodes with it, and the
// animations still play on the loop's clock.

#include "native/components/basic/QNTImageComponent.h"
#include "native/components/basic/QNTImageView.h"
#include "native/components/basic/QNTRichTextComponent.h"
#include "native/components/basic/QNTRichTextView.h"
#include "native/core/drawing/QNTBackgroundLayer.h"
#include "native/core/drawing/QNTComponentDrawing.h"
#include "native/core/drawing/QNTExtensionImage.h"
#include "native/core/drawing/QNTImageDecoder.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/Waiting.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// A GIF of `frames` frames of one pixel each on a logical screen of `width` x `height` (the canvas
// every frame is composed on), each frame a pixel further along the top row in red or blue, shown
// for `delayCentiseconds`, looping endlessly. Tiny on disk whatever the canvas.
std::vector<uint8_t> pixelFramesGIF(int width, int height, int frames, int delayCentiseconds)
{
    auto little = [](std::vector<uint8_t>& out, int value) {
        out.push_back(static_cast<uint8_t>(value & 0xFF));
        out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    };
    std::vector<uint8_t> out { 'G', 'I', 'F', '8', '9', 'a' };
    little(out, width);
    little(out, height);
    out.insert(out.end(), { 0x80, 0, 0, 255, 0, 0, 0, 0, 255 }); // two colours: red, blue
    out.insert(
        out.end(), { 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0 });
    for (int frame = 0; frame < frames; ++frame) {
        out.insert(out.end(), { 0x21, 0xF9, 4, 0x04 });
        little(out, delayCentiseconds);
        out.insert(out.end(), { 0, 0 });
        out.push_back(0x2C);
        little(out, frame % width);
        little(out, 0);
        little(out, 1);
        little(out, 1);
        out.push_back(0);
        // LZW of code size 2: clear (4), the colour, end (5), three bits each.
        int colour = frame % 2;
        uint32_t bits = 4u | (static_cast<uint32_t>(colour) << 3) | (5u << 6);
        out.insert(
            out.end(), { 2, 2, static_cast<uint8_t>(bits & 0xFF), static_cast<uint8_t>(bits >> 8), 0 });
    }
    out.push_back(0x3B);
    return out;
}

constexpr int64_t megabyte = 1 << 20;

double realSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class AnimatedImagePageTest : public xqtest::ComponentPageTest {
protected:
    // The page's repeating timer of 50 ms: each tick notes the real time (Date.now()).
    static std::string pageTimer()
    {
        return "window.ticks = [];\n"
               "els.timer = document.createElement('$timer', { delay: 50, repeat: true });\n"
               "els.timer.addEventListener('run', function () { ticks.push(Date.now()); });\n"
               "els.timer.call('start');\n";
    }
    // Turns of the page: 50 ms of the loop's clock each, with the real loop run in between so that
    // decodes finished elsewhere come back; notes the most memory held. Until `done` or `turns`.
    bool run(const std::function<bool()>& done, int turns)
    {
        for (int turn = 0; turn < turns; ++turn) {
            m_clock.advance(0.05);
            xqtest::runFor(0.01);
            m_peak = std::max(m_peak, xqtest::residentBytes());
            if (done())
                return true;
        }
        return false;
    }
    // The largest real gap between two ticks of the page's timer, in milliseconds.
    double largestTickGap()
    {
        return eval("(function () { var gap = 0; for (var i = 1; i < ticks.length; ++i)"
                    " gap = Math.max(gap, ticks[i] - ticks[i - 1]); return gap; })()")
            .get<double>();
    }
    int tickCount() { return eval("ticks.length").get<int>(); }
    // Loads a body of the page's timer and `build`; the memory held before (the base of the peak
    // noted from here on) in `before`; the real seconds the load took.
    double loadTimed(const std::string& build, int64_t& before)
    {
        before = xqtest::residentBytes();
        m_peak = before;
        double started = realSeconds();
        loadBody(pageTimer() + build);
        return realSeconds() - started;
    }
    // The page's timer kept its beat (and the load returned at once) while memory grew by less
    // than `bound` bytes over `before`.
    void expectBeatAndMemory(const char* name, double loadSeconds, int64_t before, int64_t bound)
    {
        double gap = largestTickGap();
        std::printf("%s: load %.3f s, largest tick gap %.0f ms over %d ticks, peak growth %lld MiB\n", name,
            loadSeconds, gap, tickCount(), static_cast<long long>((m_peak - before) / megabyte));
        EXPECT_LT(loadSeconds, 1.0);
        EXPECT_LT(gap, 1000);
        EXPECT_LT(m_peak - before, bound);
    }
    // Destroying the element (`script`) releases its image within a few turns and leaves no
    // decode running, all within a second.
    void expectRemovedPromptly(
        const char* name, const std::string& script, std::weak_ptr<QNTExtensionImage> image)
    {
        double started = realSeconds();
        eval(script);
        run([&] { return image.expired(); }, 20);
        EXPECT_TRUE(image.expired());
        EXPECT_TRUE(ui::ImageSource::decodingQueue().waitUntilIdle());
        double removal = realSeconds() - started;
        std::printf("%s: removed and idle in %.3f s\n", name, removal);
        EXPECT_LT(removal, 1.0);
    }

    int64_t m_peak = 0;
};

} // namespace

// A GIF of about a kilobyte declaring a canvas of 4096 x 4096 (64 MiB a frame) and 40 frames: its
// frames are decoded off the main thread, a window of them at a time, so the page's timer keeps
// its beat and memory holds a handful of frames, not forty; the animation plays; removing the
// element frees it.
TEST_F(AnimatedImagePageTest, AnImageOfAHugeCanvasPlaysWithoutHoldingThePageOrItsMemory)
{
    makePage();
    auto gif = pixelFramesGIF(4096, 4096, 40, 50);
    ASSERT_LT(gif.size(), 1200u);
    base::FileUtils::writeAtomically(widgetFile("huge.gif"), gif);
    int64_t before = 0;
    double loadSeconds = loadTimed(
        "els.img = document.createElement('image', { id: 'img', src: 'huge.gif', style: 'width: 100px; "
        "height: 100px' });\nbody.appendChild(els.img);",
        before);
    auto image = std::static_pointer_cast<QNTImageComponent>(component("img"));
    ASSERT_TRUE(image);

    std::set<const ui::Image*> shown;
    ASSERT_TRUE(run(
        [&] {
            if (auto frame = image->getImage())
                shown.insert(frame.get());
            return shown.size() >= 4;
        },
        600))
        << "frames shown: " << shown.size();
    auto view = image->imageView();
    ASSERT_TRUE(view->extensionImage());
    EXPECT_TRUE(view->extensionImage()->isAnimated());
    EXPECT_EQ(view->extensionImage()->frameCount(), 40u);
    EXPECT_EQ(view->extensionImage()->window(), 1u) << "one 64 MiB frame ahead within the byte bound";
    EXPECT_TRUE(view->imageHelper()->isAnimating());
    EXPECT_LE(view->extensionImage()->decodedFrameCount(), 3u);

    // The canvas, frame 0, the frame shown, one ahead and one being made: 5 x 64 MiB.
    expectBeatAndMemory("huge canvas", loadSeconds, before, 480 * megabyte);

    // Removing the element frees its frames promptly and leaves nothing decoding.
    std::weak_ptr<QNTExtensionImage> weakImage = view->extensionImage();
    view.reset();
    image.reset();
    expectRemovedPromptly("huge canvas", "els.img.destroy(); els.img = null;", weakImage);
    EXPECT_LT(xqtest::residentBytes() - before, 160 * megabyte);
}

// A CSS background of 10,000 frames on a 1024 x 1024 canvas, played fast: the decodes ahead stay
// within the window (never a backlog), the page's timer keeps its beat, the frames advance, and
// when the element goes the main thread does not wait for anything.
TEST_F(AnimatedImagePageTest, ABackgroundOfTenThousandFramesKeepsNoBacklog)
{
    makePage();
    auto gif = pixelFramesGIF(1024, 1024, 10'000, 2);
    base::FileUtils::writeAtomically(widgetFile("long.gif"), gif);
    int64_t before = 0;
    double loadSeconds = loadTimed(
        "els.box = document.createElement('view', { id: 'box', style: 'width: 100px; height: 100px; "
        "background-image: url(long.gif)' });\nbody.appendChild(els.box);",
        before);
    auto box = component("box");
    ASSERT_TRUE(box);
    auto layer = QNTComponentDrawing::backgroundLayer(*box, false);
    ASSERT_TRUE(layer);

    std::set<const ui::Image*> shown;
    ASSERT_TRUE(run(
        [&] {
            if (layer->backgroundImage())
                shown.insert(layer->backgroundImage().get());
            return layer->imageHelper() && layer->imageHelper()->currentFrameIndex() > 100;
        },
        400));
    std::weak_ptr<QNTExtensionImage> weakImage = layer->imageHelper()->animatedImage();
    ASSERT_FALSE(weakImage.expired());
    EXPECT_EQ(weakImage.lock()->frameCount(), 10'000u);
    EXPECT_GT(shown.size(), 20u) << "the frames advance";
    EXPECT_LE(weakImage.lock()->decodedFrameCount(), QNTExtensionImage::lookAhead + 2);

    // Canvas, frame 0, the frame shown and ten ahead (4 MiB each), the file's frames read.
    expectBeatAndMemory("10,000 frames", loadSeconds, before, 200 * megabyte);

    layer.reset();
    box.reset();
    expectRemovedPromptly("10,000 frames", "els.box.destroy(); els.box = null;", weakImage);
}

// Rich text with 200 copies of one 4096 x 4096 PNG (64 MiB decoded): one decode for all of them,
// off the main thread; every copy shows.
TEST_F(AnimatedImagePageTest, RichTextCopiesOfOneImageShareOneDecode)
{
    makePage();
    {
        auto picture = ui::Image::create(4096, 4096);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->writePNG(widgetFile("large.png")));
    }
    std::string nodes;
    for (int i = 0; i < 200; ++i)
        nodes += "<img src=\"large.png\" width=\"10\" height=\"10\">";
    uint64_t decodes = QNTImageDecoder::decodeCountForTesting();
    int64_t before = 0;
    double loadSeconds
        = loadTimed("els.r = document.createElement('rich-text', { id: 'r', style: 'width: 300px' });\n"
                    "body.appendChild(els.r);\n"
                    "els.r.setAttribute('nodes', "
                + base::toJSON(base::Value(nodes)) + ");",
            before);
    auto rich = std::static_pointer_cast<QNTRichTextComponent>(component("r"));
    ASSERT_TRUE(rich);
    auto view = rich->textView();
    ASSERT_TRUE(run(
        [&] {
            if (view->content().images.size() != 200)
                return false;
            for (size_t i = 0; i < 200; ++i) {
                if (!view->image(i))
                    return false;
            }
            return true;
        },
        600));
    EXPECT_EQ(QNTImageDecoder::decodeCountForTesting() - decodes, 1u);
    EXPECT_EQ(view->image(0), view->image(199));
    // One decode (its pixels and the decoder's copy) instead of 200 x 64 MiB.
    expectBeatAndMemory("rich text", loadSeconds, before, 400 * megabyte);
}
