// Image operations: scaling with and without cropping, turning captures upright, one-pixel
// colour images and the format test of the first bytes.

#include "XQEngine/foundation/XQImageUtils.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <gtest/gtest.h>

namespace {

// A band has no end of its own: it reaches to the start of the next one, and the last reaches the
// right edge. Entries must therefore be in rising order of their start.
struct Band {
    double from; // share of the width, 0 to 1
    double red, green, blue;
};

// An image of vertical colour bands, at scale 1.
std::shared_ptr<ui::Image> bands(int width, int height, const std::vector<Band>& parts)
{
    auto image = ui::Image::create(width, height, 1);
    ui::CairoPtr cr(cairo_create(image->cairoSurface()));
    for (size_t index = 0; index < parts.size(); ++index) {
        // For a width of 400, a band from 0.25 followed by one from 0.75 fills 200 pixels starting
        // at x = 100.
        double to = index + 1 < parts.size() ? parts[index + 1].from : 1;
        cairo_set_source_rgb(cr.get(), parts[index].red, parts[index].green, parts[index].blue);
        cairo_rectangle(cr.get(), parts[index].from * width, 0, (to - parts[index].from) * width, height);
        cairo_fill(cr.get());
    }
    // Cairo may hold drawing back, so the surface has to be flushed before its pixels are read
    // directly.
    cairo_surface_flush(image->cairoSurface());
    return image;
}

const ui::PixelRGBA red { 255, 0, 0, 255 };
const ui::PixelRGBA green { 0, 255, 0, 255 };
const ui::PixelRGBA blue { 0, 0, 255, 255 };

} // namespace

TEST(XQImageUtils, ScaleAndCropFillsTheTarget)
{
    double scale = ui::Screen::main().scale();
    // Red, blue and green quarters: the middle half is blue.
    auto image = bands(400, 200, { { 0, 1, 0, 0 }, { 0.25, 0, 0, 1 }, { 0.75, 0, 1, 0 } });

    // Filling 100 x 100 from 400 x 200 takes the larger factor, 100 / 200 = 0.5. The image becomes
    // 200 x 100 and loses 50 on each side, which leaves source columns 100 to 300, exactly the
    // blue band.
    auto square = XQImageUtils::imageByScalingAndCroppingForSize(image, { 100, 100 });
    ASSERT_TRUE(square);
    EXPECT_EQ(square->size(), (ui::Size { 100, 100 }));
    // The target is in points, so the number of pixels depends on the scale of the screen.
    EXPECT_EQ(square->pixelWidth(), static_cast<int>(100 * scale));
    int last = square->pixelWidth() - 1;
    // Samples lie one pixel inside the edge, where blending at the border is less likely to change
    // the colour.
    EXPECT_EQ(square->pixel(1, last / 2), blue) << "the middle of the image, not its red quarter";
    EXPECT_EQ(square->pixel(last - 1, last / 2), blue);

    // A height of 0 is derived from the aspect ratio, 100 * 200 / 400 = 50. Nothing is cropped
    // then, so the red and green ends are both still there.
    auto whole = XQImageUtils::imageByScalingAndCroppingForSize(image, { 100, 0 });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), (ui::Size { 100, 50 }));
    EXPECT_EQ(whole->pixel(1, whole->pixelHeight() / 2), red);
    EXPECT_EQ(whole->pixel(whole->pixelWidth() - 2, whole->pixelHeight() / 2), green);

    EXPECT_EQ(XQImageUtils::imageByScalingAndCroppingForSize(nullptr, { 10, 10 }), nullptr);
}

TEST(XQImageUtils, ScaleToFitKeepsTheAspectRatio)
{
    struct Case {
        ui::Size target;
        ui::Size result;
    };
    // The smaller factor wins: 320 / 1000 = 0.32 against 240 / 500 = 0.48 gives 320 x 160. A side
    // of 0 sets no limit, so { 0, 100 } uses 0.2 and gives 200 x 100. Images are also enlarged, as
    // the last case shows.
    const std::vector<Case> cases = {
        { { 320, 240 }, { 320, 160 } },
        { { 0, 100 }, { 200, 100 } },
        { { 1000, 500 }, { 1000, 500 } },
        { { 100, 0 }, { 100, 50 } },
        { { 2000, 2000 }, { 2000, 1000 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.target.width);
        EXPECT_EQ(XQImageUtils::sizeScalingNotCropping({ 1000, 500 }, testCase.target), testCase.result);
    }
    auto image = bands(1000, 500, { { 0, 1, 0, 0 }, { 0.5, 0, 0, 1 } });
    auto fitted = XQImageUtils::imageByScalingNotCroppingForSize(image, { 320, 240 });
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->pixelWidth(), 320);
    EXPECT_EQ(fitted->pixelHeight(), 160);
    // Unlike the cropping call, this one gives an image at scale 1, so the target counts directly
    // in pixels.
    EXPECT_EQ(fitted->scale(), 1);
    EXPECT_EQ(fitted->pixel(2, 80), red);
    EXPECT_EQ(fitted->pixel(317, 80), blue);
}

TEST(XQImageUtils, CapturesTurnUpright)
{
    // A bitmap of 400 x 300 captured with the mark "right" shows 300 x 400 upright; its left
    // edge (red) becomes the top.
    auto bitmap = bands(400, 300, { { 0, 1, 0, 0 }, { 0.5, 0, 0, 1 } });
    auto upright
        = XQImageUtils::imageCorrectedForCaptureOrientation(bitmap, XQImageUtils::Orientation::Right);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->pixelWidth(), 300);
    EXPECT_EQ(upright->pixelHeight(), 400);
    EXPECT_EQ(upright->pixel(150, 5), red);
    EXPECT_EQ(upright->pixel(150, 395), blue);

    // The opposite quarter turn: the blue right edge becomes the top.
    auto left = XQImageUtils::imageCorrectedForCaptureOrientation(bitmap, XQImageUtils::Orientation::Left);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->pixel(150, 5), blue);
    EXPECT_EQ(left->pixel(150, 395), red);

    // A half turn keeps the 400 x 300 shape and swaps the ends, so blue is now on the left.
    auto down = XQImageUtils::imageCorrectedForCaptureOrientation(bitmap, XQImageUtils::Orientation::Down);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->pixelWidth(), 400);
    EXPECT_EQ(down->pixel(5, 150), blue);

    auto up = XQImageUtils::imageCorrectedForCaptureOrientation(bitmap, XQImageUtils::Orientation::Up);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->pixel(5, 150), red);
}

TEST(XQImageUtils, ColourImagesAndStretching)
{
    auto pixel = XQImageUtils::imageWithColor(ui::Color(0, 1, 0));
    ASSERT_TRUE(pixel);
    EXPECT_EQ(pixel->pixelWidth(), 1);
    EXPECT_EQ(pixel->pixel(0, 0), green);
    EXPECT_EQ(XQImageUtils::imageWithColor(std::nullopt), nullptr);

    auto stretched = XQImageUtils::resizeImage(pixel, { 10, 0 });
    ASSERT_TRUE(stretched);
    // A side of 0 keeps the image's own length here. The ratio is not preserved, or the height
    // would have been 10.
    EXPECT_EQ(stretched->size(), (ui::Size { 10, 1 }));
    EXPECT_EQ(stretched->pixel(9, 0), green);

    auto faded = XQImageUtils::imageByApplyingAlpha(0.5, pixel);
    ASSERT_TRUE(faded);
    // Half of 255 is 127.5, and the tolerance allows for rounding on the way.
    EXPECT_NEAR(faded->pixel(0, 0).a, 128, 2);
    // Green stays at 255 because the pixel is reported without its alpha multiplied in; otherwise
    // it would be near 128.
    EXPECT_EQ(faded->pixel(0, 0).g, 255);
}

TEST(XQImageUtils, FormatsFromTheFirstBytes)
{
    struct Case {
        const char* label;
        std::vector<uint8_t> data;
        int type;
    };
    auto text = [](std::string_view value) { return std::vector<uint8_t>(value.begin(), value.end()); };
    // The dots hold the place of the four-byte box size that comes before "ftyp". In a big-endian
    // size the first byte of a small box is 0, so it is set by hand. The brand follows at offset 8
    // and is what separates the two samples.
    auto heic = text("....ftypheic");
    heic[0] = 0;
    auto avif = text("....ftypavif");
    avif[0] = 0;
    // Container formats need more than their first bytes: RIFF counts as WebP only with "WEBP" at
    // offset 8, so a WAVE header and a text of eleven bytes both give 0. The RIFF samples with
    // zero bytes pass their length explicitly, since a plain literal would end at the first zero.
    const std::vector<Case> cases = {
        { "one byte 0xFF is too short", { 0xFF }, 0 },
        { "JPEG", { 0xFF, 0xD8 }, 1 },
        { "PNG", { 0x89, 0x50 }, 2 },
        { "GIF", text("GIF89a"), 3 },
        { "TIFF little-endian", text("II*"), 4 },
        { "TIFF big-endian", text("MM"), 4 },
        { "WebP", text(std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16)), 5 },
        { "RIFF WAVE", text(std::string_view("RIFF\x10\0\0\0WAVE", 12)), 0 },
        { "eleven bytes of RIFF", text("RIFF1234WEB"), 0 },
        { "HEIC", heic, 6 },
        { "another ftyp box", avif, 0 },
        { "anything else", text("hello"), 0 },
        { "nothing", {}, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(XQImageUtils::imageTypeWithData(testCase.data), testCase.type);
    }
    // A file that cannot be opened gives the unknown type and no exception.
    EXPECT_EQ(XQImageUtils::imageTypeWithContentsOfFile("/no/such/file"), XQImageUtils::Unknown);
}
