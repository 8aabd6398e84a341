// The image EXIF module called as the bridge calls it, on a recording page: properties of JPEG and
// PNG files, copies with the date, comment and GPS fields set (read back with libexif), and the
// failures, a failed write included.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/exif/XQImageEXIF.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Image.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/SandboxScope.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <libexif/exif-data.h>

#include <cstring>

namespace {

const char* const widgetId = "A0000000000028";

// Paints an 8 by 6 image in one flat colour and encodes it. The tests compare PixelWidth and
// PixelHeight with these two numbers, so the size and those checks must change together.
std::vector<uint8_t> sampleImage(bool jpeg)
{
    auto image = ui::Image::create(8, 6);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_paint(cr);
    // The context holds its own reference to the surface, so destroying it ends the drawing
    // without freeing the surface the image still encodes from.
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return jpeg ? image->jpegData(0.9) : image->pngData();
}

// The text of an entry as libexif gives it; empty when the file has no such entry.
std::string entryText(ExifData* data, ExifIfd ifd, ExifTag tag)
{
    // The entry is borrowed from the ExifData, so it is not released here and is valid only while
    // `data` is.
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry)
        return {};
    // libexif writes no more than the given size, so a longer text would come back cut. The zeroed
    // buffer reads as an empty string if nothing is written.
    char text[256] = {};
    exif_entry_get_value(entry, text, sizeof text);
    return text;
}

// Adds up a GPS entry stored as degrees, minutes and seconds. For example 31, 13 and 49.44 give 31
// + 0.216667 + 0.013733 = 31.2304. The hemisphere is not applied, as it lives in a separate
// reference tag.
double degrees(ExifData* data, ExifTag tag)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_GPS], tag);
    // EXIF rationals are unsigned, so -1 cannot be a stored coordinate, and the comparison in the
    // test fails. Fewer than three parts would also make the loop read past the entry's data.
    if (!entry || entry->components != 3)
        return -1;
    // The numbers are stored in the byte order of the file's own header, so the order has to come
    // from the same ExifData.
    ExifByteOrder order = exif_data_get_byte_order(data);
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        // A rational is two 32-bit numbers, so the three parts start at bytes 0, 8 and 16.
        ExifRational r = exif_get_rational(entry->data + 8 * i, order);
        parts[i] = double(r.numerator) / r.denominator;
    }
    return parts[0] + parts[1] / 60 + parts[2] / 3600;
}

// Gives each test a fresh sandbox, widget, page and module. Tests put a file in place with
// source(), pass its URL to an operation through run(), and check the value the page recorded.
class ExifTest : public testing::Test {
protected:
    ExifTest()
    {
        // The order is fixed by the arguments: the widget needs the sandbox root, the page needs
        // the widget and the module needs the page.
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_exif = moduletest::makeModule<XQImageEXIF>("XQImageEXIF", m_page);
    }
    // Sources live under the caches, away from the Documents folder the copies go to.
    std::string source(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::string path
            = *XQPathResolver::getPathWithXQSchemeURL("cache://exif/" + name, std::nullopt, m_widget);
        // The folder has to exist before the write. Cutting at the last slash turns
        // ".../exif/a.jpg" into ".../exif".
        EXPECT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(base::FileUtils::writeAtomically(path, bytes));
        // The scheme URL goes back rather than the local path, so the module has to resolve it
        // itself.
        return "cache://exif/" + name;
    }
    // Calls one operation with callback id 1 and returns the reply's value. It expects a final
    // reply without an err, so a failure of this module has to show as a status of false inside
    // the value.
    base::Value run(
        void (XQImageEXIF::*operation)(const std::shared_ptr<XQModuleMethodContext>&), base::Value param)
    {
        // Counted before the call, so a reply recorded while the operation is still running is not
        // missed.
        size_t before = m_page->replyCount();
        ((*m_exif).*operation)(XQModuleMethodContext::initWithModule(m_exif, "method", std::move(param), 1));
        auto reply = m_page->waitForReply(before + 1);
        EXPECT_TRUE(reply && reply->final && !reply->err);
        // Without a reply the caller gets a null value, and its own comparison fails instead of an
        // empty optional being read.
        return reply && reply->ret ? *reply->ret : base::Value();
    }

    // Declared first so that it is destroyed last, after the handles on the module, page and
    // widget that use its folder.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQImageEXIF> m_exif;
};

TEST_F(ExifTest, WritesACopyWithDateCommentAndGPS)
{
    ASSERT_TRUE(m_exif);
    std::vector<uint8_t> jpeg = sampleImage(true);
    std::string path = source("a.jpg", jpeg);
    // The latitude goes in as a number and the longitude as a string; both have to end up as
    // coordinates.
    auto answer = run(&XQImageEXIF::jsmethod_setValue,
        { { "path", path },
            { "exif", { { "dateTimeOriginal", "2024:05:06 07:08:09" }, { "userComment", "hello" } } },
            { "gps",
                { { "latitude", 31.2304 }, { "latitudeRef", "N" }, { "longitude", "121.4737" },
                    { "longitudeRef", "E" } } } });
    EXPECT_EQ(answer["status"], true);
    EXPECT_EQ(answer["msg"], "添加exif信息成功");
    std::string copy = answer.value("imagePath", "");
    // The name of the copy is not predicted; only its folder and its extension are fixed.
    EXPECT_EQ(copy.substr(0, XQPathResolver::appDocumentPath().size()), XQPathResolver::appDocumentPath());
    EXPECT_EQ(copy.substr(copy.size() - 5), ".jpeg");

    // Reading with libexif directly keeps the check apart from the module's own getValue, so a
    // mistake shared by its writer and reader would still show.
    ExifData* data = exif_data_new_from_file(copy.c_str());
    ASSERT_TRUE(data) << "libexif reads the copy";
    EXPECT_EQ(entryText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL), "2024:05:06 07:08:09");
    EXPECT_EQ(entryText(data, EXIF_IFD_EXIF, EXIF_TAG_USER_COMMENT), "hello");
    EXPECT_EQ(entryText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF)), "N");
    EXPECT_EQ(entryText(data, EXIF_IFD_GPS, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF)), "E");
    // 1e-6 degrees is 0.0036 seconds of arc, the room left for storing the seconds as a fraction.
    EXPECT_NEAR(degrees(data, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE)), 31.2304, 1e-6);
    EXPECT_NEAR(degrees(data, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE)), 121.4737, 1e-6);
    exif_data_unref(data);
    EXPECT_TRUE(ui::Image::fromFile(copy)) << "the copy is still an image";
    EXPECT_EQ(base::FileUtils::readBytes(*m_exif->getPathWithXQSchemeURL(path)).value(), jpeg)
        << "the source stays";

    // getValue shows them, with the image's own properties.
    auto value = run(&XQImageEXIF::jsmethod_getValue, { { "path", "file://" + copy } })["value"];
    EXPECT_EQ(value["PixelWidth"], 8);
    EXPECT_EQ(value["PixelHeight"], 6);
    EXPECT_EQ(value["{Exif}"]["DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_EQ(value["{Exif}"]["UserComment"], "hello");
    EXPECT_EQ(value["{GPS}"]["LatitudeRef"], "N");
    EXPECT_NEAR(value["{GPS}"]["Latitude"].get<double>(), 31.2304, 1e-6);
    EXPECT_NEAR(value["{GPS}"]["Longitude"].get<double>(), 121.4737, 1e-6);

    // A second copy of the copy replaces its groups: only the named fields are left.
    auto again = run(&XQImageEXIF::jsmethod_setValue,
        { { "path", "file://" + copy }, { "exif", { { "userComment", "中文说明" } } } });
    ASSERT_EQ(again["status"], true);
    auto second = run(
        &XQImageEXIF::jsmethod_getValue, { { "path", "file://" + again["imagePath"].get<std::string>() } });
    // Comparing the whole group shows that the date of the first copy is gone, which a look at
    // UserComment alone would miss.
    EXPECT_EQ(second["value"]["{Exif}"], (base::Value { { "UserComment", "中文说明" } }));
    EXPECT_FALSE(second["value"].contains("{GPS}"));
}

TEST_F(ExifTest, APNGCarriesTheFieldsInAFileNamedJpeg)
{
    std::string path = source("b.png", sampleImage(false));
    auto answer = run(&XQImageEXIF::jsmethod_setValue,
        { { "path", path }, { "exif", { { "dateTimeOriginal", "2023:01:02 03:04:05" } } },
            { "gps", { { "latitude", "-12.5" } } } });
    ASSERT_EQ(answer["status"], true);
    std::string copy = answer["imagePath"];
    EXPECT_EQ(copy.substr(copy.size() - 5), ".jpeg");
    auto bytes = base::FileUtils::readBytes(copy).value();
    // Keeps the four-byte comparison below inside the data.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0) << "PNG data whatever the name";
    auto image = ui::Image::fromData(bytes);
    ASSERT_TRUE(image) << "the chunk keeps the PNG readable";
    auto value = run(&XQImageEXIF::jsmethod_getValue, { { "path", "file://" + copy } })["value"];
    EXPECT_EQ(value["{Exif}"]["DateTimeOriginal"], "2023:01:02 03:04:05");
    EXPECT_NEAR(value["{GPS}"]["Latitude"].get<double>(), 12.5, 1e-9) << "the sign belongs in the reference";
}

// Goes from a missing path to a documents folder that cannot take a file. The last case destroys
// that folder, so cases that need a copy written belong before it.
TEST_F(ExifTest, FailuresAreResults)
{
    const base::Value emptyPath { { "status", false }, { "msg", "路径不能为空" } };
    const base::Value failed { { "status", false }, { "msg", "添加exif信息失败" } };
    EXPECT_EQ(run(&XQImageEXIF::jsmethod_getValue, base::Value::object()), emptyPath);
    EXPECT_EQ(run(&XQImageEXIF::jsmethod_setValue, { { "path", "" } }), emptyPath);

    std::string words = source("words.txt", { 'n', 'o', 't' });
    // getValue reports success with an empty object for a text file, a missing file and a file
    // outside the sandbox. A caller has to look at the value, since the status does not tell these
    // apart from an image.
    const base::Value nothing { { "status", true }, { "value", base::Value::object() } };
    for (const std::string& path :
        { words, std::string("cache://exif/none.jpg"), std::string("file:///etc/hostname") })
        EXPECT_EQ(run(&XQImageEXIF::jsmethod_getValue, { { "path", path } }), nothing) << path;
    EXPECT_EQ(run(&XQImageEXIF::jsmethod_setValue, { { "path", words } }), failed);

    // No fields at all still makes a copy.
    std::string jpeg = source("c.jpg", sampleImage(true));
    auto plain = run(&XQImageEXIF::jsmethod_setValue, { { "path", jpeg } });
    EXPECT_EQ(plain["status"], true);
    EXPECT_TRUE(base::FileUtils::isFile(plain.value("imagePath", "")));

    // A copy that cannot be written is a failure, not a success.
    std::string documents = XQPathResolver::appDocumentPath();
    // With a plain file under the folder's name no path below it can exist, so the write fails
    // even for root, whom permission bits would not stop.
    ASSERT_TRUE(base::FileUtils::removeRecursively(documents));
    ASSERT_TRUE(base::FileUtils::writeAtomically(documents, std::string_view("a file in the way")));
    EXPECT_EQ(run(&XQImageEXIF::jsmethod_setValue, { { "path", jpeg } }), failed);
    ASSERT_TRUE(base::FileUtils::removeRecursively(documents));
}

} // namespace
