// The image EXIF and GIF slimming modules on a real WebKit page: the page finds both by their
// listed names, writes a copy with EXIF fields and reads them back, and slims a GIF.

#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/gif/XQGIFEncoder.h"
#include "platform/ui/Image.h"
#include "tests/modules/ModulePageFixture.h"

#include <cairo.h>

namespace {

using xqtest::evaluate;
using xqtest::waitForScript;

using ImageModulesPageTest = moduletest::ModulePageFixture;

// Only the red part varies, so frames made with different values differ in every pixel. The width
// of 6 is what the page later reads as PixelWidth.
std::shared_ptr<ui::Image> filled(double red)
{
    auto image = ui::Image::create(6, 4);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, red, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return image;
}

TEST_F(ImageModulesPageTest, APageWritesExifAndSlimsAGif)
{
    // An ASSERT inside a lambda leaves only the lambda: a failed write is reported, but the test
    // body goes on.
    auto write = [this](const std::string& url, const std::vector<uint8_t>& bytes) {
        auto path = XQPathResolver::getPathWithXQSchemeURL(url, std::nullopt, m_widget);
        ASSERT_TRUE(path);
        ASSERT_TRUE(base::FileUtils::createDirectory(path->substr(0, path->rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(*path, bytes));
    };
    write("cache://page/a.jpg", filled(0.9)->jpegData(0.9));
    std::vector<std::shared_ptr<ui::Image>> frames;
    // Red runs from 0.0 to 0.9, which gives ten distinct frames, the number the page must count in
    // the source GIF.
    for (int i = 0; i < 10; ++i)
        frames.push_back(filled(i / 10.0));
    auto gif = XQGIFEncoder::encode(frames, 0.1);
    ASSERT_TRUE(gif);
    write("cache://page/ten.gif", *gif);

    auto page = openPage();
    ASSERT_TRUE(page);
    // Checked first so that an unlisted module fails here by name and not as a missing answer
    // further down.
    ASSERT_EQ(
        evaluate(*page, "ready && kiv.require('imageExif') !== null && kiv.require('gifSlim') !== null"),
        true);
    // The answers arrive in callbacks, so they are collected in the global `got`. Two calls are
    // nested because they need a path from the answer before: getValue reads the copy setValue
    // made, and the second getGifCount reads the slimmed file. The closing 0 gives the script a
    // plain result.
    evaluate(*page,
        "var got = {}; var exif = kiv.require('imageExif'); var gif = kiv.require('gifSlim');"
        "exif.setValue({ path: 'cache://page/a.jpg', exif: { dateTimeOriginal: '2024:05:06 07:08:09' },"
        "  gps: { latitude: 31.5, latitudeRef: 'N' } }, function (ret) {"
        "  got.set = ret;"
        "  exif.getValue({ path: 'file://' + ret.imagePath }, function (back) { got.value = back.value; });"
        "});"
        "gif.getGifCount({ path: 'cache://page/ten.gif' }, function (ret) { got.count = ret.count; });"
        "gif.slim({ path: 'cache://page/ten.gif' }, function (ret) {"
        "  got.slim = ret;"
        "  gif.getGifCount({ path: 'file://' + ret.path }, function (back) { got.slimCount = back.count; });"
        "}); 0");
    // Waits for the ends of both chains and the separate count. Comparing with undefined lets a
    // count of 0 through to its check below, where plain truth would wait in vain.
    ASSERT_TRUE(waitForScript(*page, "got.value && got.slimCount !== undefined && got.count !== undefined"));
    // Yields the message only when the status is true, so one comparison covers both.
    EXPECT_EQ(evaluate(*page, "got.set.status && got.set.msg"), "添加exif信息成功");
    EXPECT_EQ(evaluate(*page, "got.value['{Exif}'].DateTimeOriginal"), "2024:05:06 07:08:09");
    EXPECT_EQ(evaluate(*page, "got.value['{GPS}'].Latitude"), 31.5);
    EXPECT_EQ(evaluate(*page, "got.value.PixelWidth"), 6);
    EXPECT_EQ(evaluate(*page, "got.count"), 10);
    EXPECT_EQ(evaluate(*page, "got.slim.status"), true);
    // Slimming the ten frames leaves half of them.
    EXPECT_EQ(evaluate(*page, "got.slimCount"), 5);
}

} // namespace
