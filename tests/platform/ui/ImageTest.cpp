/*
 * Checks how images are decoded, encoded, scaled, animated and drawn through Image and
 * ImageSource. Fixture files and small images painted with cairo go in; pixels, sizes in points
 * and frame timings are compared with known values. Lossless results are compared exactly, while
 * JPEG and resampled ones go through a tolerance. The fixtures are only read, and what a test
 * writes goes into a temporary directory.
 */
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include "tests/support/TemporaryDirectory.h"

#include <cairo.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

using namespace ui;

// A namespace of its own around the helpers and the tests: the folder's sources compile in batches,
// and the renderer's tests name their pixel helpers alike.
namespace image_test {

// Joined to the literal beside it by the preprocessor's rules, so XQ_FIXTURES_DIR must expand to a
// string literal. The slash at the end lets tests append a bare file name.
const std::string fixtures = XQ_FIXTURES_DIR "/images/";

// A file that cannot be opened gives an empty vector, not an error, so a missing fixture shows up
// as a failed decode further on.
std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Stream buffer iterators hand over raw bytes; formatted extraction would skip those that look
    // like white space.
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

constexpr PixelRGBA red { 255, 0, 0, 255 };
constexpr PixelRGBA green { 0, 255, 0, 255 };
constexpr PixelRGBA blue { 0, 0, 255, 255 };
constexpr PixelRGBA clear { 0, 0, 0, 0 };

// Compares channel by channel, alpha included, with the tolerance itself still allowed: at 8, a
// red of 247 matches 255 and 246 does not.
bool near(PixelRGBA a, PixelRGBA b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance
        && std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// A 16 x 8 image: red on the left half, blue on the right.
std::shared_ptr<Image> halves()
{
    auto image = Image::create(16, 8);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, 1, 0, 0);
    // The two colours meet on the pixel boundary x = 8, so antialiasing blends no column: 0 to 7
    // are pure red and 8 to 15 pure blue. Tests rely on that when they sample either side.
    cairo_rectangle(cr, 0, 0, 8, 8);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 8, 0, 8, 8);
    cairo_fill(cr);
    // The context holds its own reference to the surface, which is given back here; the pixels
    // stay with the image.
    cairo_destroy(cr);
    return image;
}

TEST(ImageTest, DecodesPNGPixels)
{
    auto image = Image::fromFile(fixtures + "tiny.png");
    // ASSERT rather than EXPECT: the lines below dereference the pointer, so the test has to stop
    // on null.
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), "png");
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(image->pixelHeight(), 3);
    EXPECT_DOUBLE_EQ(image->scale(), 1);
    EXPECT_DOUBLE_EQ(image->size().width, 4);
    EXPECT_DOUBLE_EQ(image->size().height, 3);
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(image->pixel(0, 0), red);
    EXPECT_EQ(image->pixel(1, 0), green);
    EXPECT_EQ(image->pixel(2, 0), blue);
    // Only alpha is compared, since the colour of a fully transparent pixel cannot be seen.
    EXPECT_EQ(image->pixel(3, 0).a, 0);
    // Colours come back without alpha multiplied in: half-transparent white reads 255, where a
    // premultiplied value would read 128.
    EXPECT_EQ(image->pixel(2, 1), (PixelRGBA { 255, 255, 255, 128 }));
    EXPECT_EQ(image->pixel(0, 2), (PixelRGBA { 0, 0, 0, 255 }));
    // With a width of 4 the last column is 3, so x = 4 is the first one outside. Reading there
    // gives a clear pixel instead of failing.
    EXPECT_EQ(image->pixel(4, 0), clear) << "outside";
    EXPECT_EQ(image->pixel(-1, 0), clear);
}

TEST(ImageTest, ScaleComesFromTheFileName)
{
    xqtest::TemporaryDirectory directory;
    struct Case {
        std::string name;
        double scale;
    };
    // Every copy holds the same 4 x 3 pixels, so only the name can change the size: "@2x" gives 2
    // x 1.5 points. The marker counts in either case, and also in front of a device suffix such as
    // "~iphone".
    std::vector<Case> cases {
        { "icon.png", 1 },
        { "icon@2x.png", 2 },
        { "icon@3X.png", 3 },
        { "ICON@2X~iphone.png", 2 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without options copy_file fails if the target exists, so each name in the table has to
        // be different.
        std::filesystem::copy_file(fixtures + "tiny.png", directory.file(c.name));
        auto image = Image::fromFile(directory.file(c.name));
        ASSERT_TRUE(image);
        EXPECT_DOUBLE_EQ(image->scale(), c.scale);
        EXPECT_DOUBLE_EQ(image->size().width, 4 / c.scale);
        EXPECT_DOUBLE_EQ(image->size().height, 3 / c.scale);
        EXPECT_EQ(image->pixelWidth(), 4);
    }
    EXPECT_DOUBLE_EQ(Image::scaleForFileName("/a@2x/b.png"), 1) << "only the last component counts";
    // A scale passed in is used as given: 4 pixels / 2 = 2 points.
    EXPECT_DOUBLE_EQ(Image::fromFile(fixtures + "tiny.png", 2)->size().width, 2);
    // A negative scale falls back to 1; the data is still decoded.
    EXPECT_DOUBLE_EQ(Image::fromData(readBytes(fixtures + "tiny.png"), -1)->scale(), 1) << "bad scale";
}

TEST(ImageTest, RejectsWhatIsNoImage)
{
    EXPECT_FALSE(Image::fromData({}));
    EXPECT_FALSE(Image::fromData(std::vector<uint8_t>(100, 7)));
    // The signature alone, with no header or frame after it, is not enough to make an image.
    EXPECT_FALSE(Image::fromData({ 'G', 'I', 'F', '8', '9', 'a' }));
    EXPECT_FALSE(Image::fromFile(fixtures + "missing.png"));
    EXPECT_FALSE(ImageSource::create({}));
    EXPECT_FALSE(Image::create(0, 10));
    // At four bytes a pixel this would take 40 GB, so creation has to answer null like the other
    // refusals.
    EXPECT_FALSE(Image::create(100000, 100000));
}

TEST(ImageTest, PNGRoundTripKeepsPixels)
{
    auto original = Image::fromFile(fixtures + "tiny.png");
    auto data = original->pngData();
    ASSERT_FALSE(data.empty());
    // The scale is the caller's and not taken from the data, so 4 pixels become 2 points while the
    // pixel counts stay as they were.
    auto decoded = Image::fromData(data, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 4);
    EXPECT_EQ(decoded->pixelHeight(), 3);
    EXPECT_DOUBLE_EQ(decoded->size().width, 2);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(decoded->pixel(x, y), original->pixel(x, y)) << x << "," << y;
    }

    xqtest::TemporaryDirectory directory;
    ASSERT_TRUE(original->writePNG(directory.file("out.png")));
    EXPECT_EQ(Image::fromFile(directory.file("out.png"))->pixel(1, 0), green);
}

TEST(ImageTest, JPEGRoundTripWithQuality)
{
    auto image = halves();
    auto best = image->jpegData(1);
    auto small = image->jpegData(0.1);
    ASSERT_FALSE(best.empty());
    ASSERT_FALSE(small.empty());
    EXPECT_LT(small.size(), best.size());
    auto decoded = Image::fromData(best);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->format(), "jpeg");
    EXPECT_EQ(decoded->pixelWidth(), 16);
    EXPECT_EQ(decoded->pixelHeight(), 8);
    // Sampled well away from x = 8, where JPEG compression smears the two colours into each other.
    // The tolerance of 8 covers the loss that is left even at full quality.
    EXPECT_TRUE(near(decoded->pixel(2, 4), red, 8));
    EXPECT_TRUE(near(decoded->pixel(13, 4), blue, 8));

    // No alpha in JPEG: transparent pixels come out black.
    auto transparent = Image::create(8, 8);
    auto black = Image::fromData(transparent->jpegData(0.8));
    ASSERT_TRUE(black);
    EXPECT_TRUE(near(black->pixel(4, 4), { 0, 0, 0, 255 }, 2));
}

TEST(ImageTest, JPEGOrientationTagIsApplied)
{
    auto jpeg = halves()->jpegData(0.9);
    // Guards the insertion below, which steps two bytes into the data.
    ASSERT_GT(jpeg.size(), 2u);
    // An EXIF segment right after the start marker: orientation 6, the picture turned a quarter
    // clockwise.
    std::vector<uint8_t> exif { 0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A, 0, 0,
        0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0 };
    // A JPEG opens with a two-byte start marker that has to stay first, so the segment goes in at
    // offset 2.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    auto image = Image::fromData(jpeg);
    ASSERT_TRUE(image);
    // The quarter turn swaps the sides, 16 x 8 to 8 x 16. Red now fills rows 0 to 7 and blue rows
    // 8 to 15, so rows 2 and 13 are both clear of the edge.
    EXPECT_EQ(image->pixelWidth(), 8);
    EXPECT_EQ(image->pixelHeight(), 16);
    EXPECT_TRUE(near(image->pixel(4, 2), red, 8)) << "the left half is now on top";
    EXPECT_TRUE(near(image->pixel(4, 13), blue, 8));
}

TEST(ImageTest, GIFFramesDelaysAndComposition)
{
    auto data = readBytes(fixtures + "three.gif");
    auto image = Image::fromData(data);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), "gif");
    ASSERT_TRUE(image->isAnimated());
    ASSERT_EQ(image->frames().size(), 3u);
    EXPECT_EQ(image->loopCount(), 0u);
    ASSERT_EQ(image->frameDurations().size(), 3u);
    EXPECT_DOUBLE_EQ(image->frameDurations()[0], 0.1);
    EXPECT_DOUBLE_EQ(image->frameDurations()[1], 0.25);
    EXPECT_DOUBLE_EQ(image->frameDurations()[2], 0.1) << "0.01 s plays as 0.1 s";
    // The sum of the durations as played, 0.1 + 0.25 + 0.1, not of the delays stored in the file,
    // which would give 0.36.
    EXPECT_DOUBLE_EQ(image->duration(), 0.45);
    EXPECT_EQ(image->pixelWidth(), 4);
    EXPECT_EQ(image->pixel(1, 1), red) << "an animated image shows its first frame";

    // A reference into the image, so the image has to outlive it.
    auto& frames = image->frames();
    EXPECT_EQ(frames[0]->pixel(3, 3), red);
    // Each frame is the whole composed canvas and not only the part it redraws: frame 1 still has
    // frame 0's red at (0, 0) around its own green.
    EXPECT_EQ(frames[1]->pixel(0, 0), red);
    EXPECT_EQ(frames[1]->pixel(1, 1), green);
    EXPECT_EQ(frames[1]->pixel(2, 2), green);
    EXPECT_EQ(frames[2]->pixel(0, 0), red);
    EXPECT_EQ(frames[2]->pixel(1, 1), clear) << "frame 1 was disposed to the background";
    EXPECT_EQ(frames[2]->pixel(2, 2), clear) << "frame 2's transparent pixel shows the cleared canvas";
    EXPECT_EQ(frames[2]->pixel(3, 3), blue);

    auto source = ImageSource::create(data);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "gif");
    EXPECT_EQ(source->frameCount(), 3u);
    EXPECT_DOUBLE_EQ(source->frameDelay(1), 0.25);
    // The source reports the delay as stored, 0.01 s, and the clamped one separately; the image's
    // durations above match the clamped value.
    EXPECT_DOUBLE_EQ(source->frameDelay(2), 0.01);
    EXPECT_DOUBLE_EQ(source->clampedFrameDelay(2), 0.1);
    // An index past the last frame is harmless: the delay is 0, and createImage below gives null.
    EXPECT_DOUBLE_EQ(source->frameDelay(9), 0);
    // Frames decode in any order, at any scale.
    EXPECT_EQ(source->createImage(2)->pixel(3, 3), blue);
    // The scale changes the size in points only. Pixel coordinates stay the same, so (1, 1) is
    // still red while the width is 4 / 2 = 2.
    EXPECT_EQ(source->createImage(0, 2)->pixel(1, 1), red);
    EXPECT_DOUBLE_EQ(source->createImage(0, 2)->size().width, 2);
    EXPECT_EQ(source->createImage(1)->pixel(1, 1), green);
    EXPECT_FALSE(source->createImage(3));

    auto twice = Image::fromFile(fixtures + "twice.gif");
    ASSERT_TRUE(twice && twice->isAnimated());
    EXPECT_EQ(twice->loopCount(), 2u);
    EXPECT_EQ(twice->frames()[1]->pixel(0, 0), blue);
}

TEST(ImageTest, TruncatedGIFKeepsWholeFramesAndNeverCrashes)
{
    auto data = readBytes(fixtures + "three.gif");
    size_t animatedPrefixes = 0;
    // Tries every cut from the empty file to one byte short of the whole. A null or a still image
    // is a fair answer for a prefix; the loop only demands that nothing crashes and that no extra
    // frames appear.
    for (size_t length = 0; length < data.size(); ++length) {
        std::vector<uint8_t> prefix(data.begin(), data.begin() + static_cast<ptrdiff_t>(length));
        auto image = Image::fromData(prefix);
        if (image && image->isAnimated()) {
            ++animatedPrefixes;
            EXPECT_LE(image->frames().size(), 3u);
        }
    }
    EXPECT_GT(animatedPrefixes, 0u) << "a file cut in its third frame still plays two";
}

TEST(ImageTest, AnimatedFromFramesSharesTheDuration)
{
    auto a = Image::create(2, 2, 2);
    auto b = Image::create(2, 2, 2);
    // The null entry is dropped before the time is shared out: 1.5 s over the two frames left is
    // 0.75 s each, where counting three would give 0.5.
    auto animated = Image::animated({ a, nullptr, b }, 1.5);
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->frames().size(), 2u);
    EXPECT_DOUBLE_EQ(animated->frameDurations()[1], 0.75);
    EXPECT_DOUBLE_EQ(animated->duration(), 1.5);
    EXPECT_DOUBLE_EQ(animated->scale(), 2);
    EXPECT_FALSE(Image::animated({}, 1));
}

TEST(ImageTest, DrawsScaledIntoARect)
{
    auto source = halves();
    auto target = Image::create(32, 16);
    cairo_t* cr = cairo_create(target->cairoSurface());
    // Twice the size both ways, so the colours meet at x = 16. The corner pixel checked last would
    // turn partly transparent if the scaling filter mixed in what lies outside the source.
    source->draw(cr, Rect { { 0, 0 }, { 32, 16 } });
    cairo_destroy(cr);
    EXPECT_TRUE(near(target->pixel(2, 8), red, 2));
    EXPECT_TRUE(near(target->pixel(29, 8), blue, 2));
    EXPECT_TRUE(near(target->pixel(31, 15), blue, 2)) << "edges are not faded";
}

} // namespace image_test
