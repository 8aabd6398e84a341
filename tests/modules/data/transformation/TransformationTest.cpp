// The transformation module called as the bridge calls it, on a recording page: XML documents to
// dictionaries (a table of shapes, Chinese legacy encodings, entities, depth and size bounds), and
// images and files between Base64 and a fresh sandbox, with unsafe names and failed writes refused.

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "modules/data/transformation/XQTrans.h"
#include "modules/data/transformation/XQTransXMLReader.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Image.h"
#include "tests/modules/ModuleTestPage.h"
#include "tests/support/SandboxScope.h"

#include <cairo.h>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>

namespace {

using moduletest::callAsync;

const char* const widgetId = "A0000000000027";

// GBK bytes of a UTF-8 text.
std::string gbk(const std::string& text)
{
    gsize written = 0;
    // The result is shorter than the input for Chinese text: 中 takes three bytes in UTF-8 and two
    // in GBK. The converted length therefore comes from written and not from text.size().
    gchar* converted = g_convert(
        text.data(), static_cast<gssize>(text.size()), "GBK", "UTF-8", nullptr, &written, nullptr);
    std::string bytes(converted ? converted : "", written);
    // g_convert allocates its result, so the bytes are copied into the string before the buffer is
    // released.
    g_free(converted);
    return bytes;
}

// A small PNG of four colours.
std::vector<uint8_t> samplePNG()
{
    auto image = ui::Image::create(4, 3);
    cairo_t* cr = cairo_create(image->cairoSurface());
    const double colours[4][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 0 } };
    // Each colour fills one column, a pixel wide and the full three rows high: red, green, blue,
    // yellow from left to right. Any single row therefore shows all four colours, and the pixel
    // comparison in SavesImagesAndReadsThemBack reads row 1 only.
    for (int i = 0; i < 4; ++i) {
        cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
        cairo_rectangle(cr, i, 0, 1, 3);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(image->cairoSurface());
    return image->pngData();
}

// googletest constructs this anew for each test, so files saved by one test are not found by the
// next. Tests that need a folder or a file create it themselves.
class TransformationTest : public testing::Test {
protected:
    TransformationTest()
    {
        m_widget = moduletest::testWidget(m_sandbox.root() + "/wgt", widgetId);
        m_page = moduletest::ModuleTestPage::create(m_widget);
        m_trans = moduletest::makeModule<XQTrans>("XQTrans", m_page);
    }
    std::string local(const std::string& name) const
    {
        return XQPathResolver::joinPathComponent(XQPathResolver::filePathInXQFS(widgetId), name);
    }
    void writeLocal(const std::string& name, std::string_view bytes) const
    {
        ASSERT_TRUE(base::FileUtils::createDirectory(local(name).substr(0, local(name).rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(local(name), bytes));
    }
    moduletest::Reply async(const std::string& selector, base::Value param)
    {
        auto reply = callAsync(*m_trans, *m_page, selector, std::move(param));
        // EXPECT is used because ASSERT cannot return from a function with a result. After a
        // missing answer the test goes on with an empty Reply, and its own comparisons then report
        // the case too.
        EXPECT_TRUE(reply) << selector << " gave no answer";
        return reply.value_or(moduletest::Reply {});
    }
    // A new-style call with callback id 1; its answer, or nothing when it sent none.
    std::optional<moduletest::Reply> method(
        void (XQTrans::*operation)(const std::shared_ptr<XQModuleMethodContext>&), base::Value param)
    {
        // The count is taken before the call so that an answer sent during the operation is
        // recognised as new. With two replies already recorded, a third one makes the counts
        // differ and waitForReply is asked for number 3.
        size_t before = m_page->replyCount();
        // The callback id is an argument of the context here, so the params of new-style calls
        // carry no cbId entry.
        auto context = XQModuleMethodContext::initWithModule(m_trans, "method", std::move(param), 1);
        ((*m_trans).*operation)(context);
        // This is checked as soon as the operation returns, without waiting. An operation that
        // answered later would be reported as having sent nothing.
        if (m_page->replyCount() == before)
            return std::nullopt;
        return m_page->waitForReply(before + 1);
    }
    // An old-style call that must send nothing.
    void expectNoAnswer(const std::string& selector, base::Value param)
    {
        // The param is passed on as it stands, unlike in async, so a test that wants to show that
        // some other input is missing must put cbId in itself. Otherwise the silence could come
        // from the missing callback.
        size_t before = m_page->replyCount();
        moduletest::call(*m_trans, selector, std::move(param));
        EXPECT_EQ(m_page->replyCount(), before) << selector << " answered";
    }

    // The sandbox is declared first because the constructor body takes its root for the widget.
    // Members are destroyed in reverse order, so the module, page and widget references go before
    // the sandbox does.
    xqtest::SandboxScope m_sandbox;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<moduletest::ModuleTestPage> m_page;
    std::shared_ptr<XQTrans> m_trans;
};

TEST_F(TransformationTest, TurnsDocumentsIntoDictionaries)
{
    ASSERT_TRUE(m_trans);
    struct Case {
        const char* what;
        std::string xml;
        base::Value expected;
        // Null leaves customKey out of the call, and the text beside attributes or children is
        // then expected under "plainText".
        const char* customKey = nullptr;
    };
    // The rows fix these rules together. Repeated names become a list in document order, and a
    // list stays a list even if only one item remains. An element closed without content is
    // dropped, but one still open where the document breaks off stays as an empty object. Text
    // pieces are trimmed; beside children they form a list, as in ["before", "after"], and with
    // nothing else left they are joined by a newline, so a<b/>c becomes "a\nc". Attributes share
    // the dictionary with children, and values are not converted to numbers or booleans.
    const std::vector<Case> cases {
        { "repeated children", "<r><c>a</c><c>b</c><c>c</c></r>",
            { { "r", { { "c", { "a", "b", "c" } } } } } },
        { "attributes with text", R"(<r><item id="7" kind="x">text</item></r>)",
            { { "r", { { "item", { { "id", "7" }, { "kind", "x" }, { "plainText", "text" } } } } } } },
        { "attributes with text under the custom key", R"(<r><item id="7">text</item></r>)",
            { { "r", { { "item", { { "id", "7" }, { "v", "text" } } } } } }, "v" },
        { "text around a child", "<r>\n  before <c>x</c> after\n</r>",
            { { "r", { { "plainText", { "before", "after" } }, { "c", "x" } } } } },
        { "an empty element disappears", "<r><e/><k>v</k><e></e></r>", { { "r", { { "k", "v" } } } } },
        { "an empty root", "<r/>", base::Value::object() },
        { "an empty root with blanks", "<r>  \n </r>", base::Value::object() },
        { "a list keeps one item after empty repeats", "<r><c>a</c><c/><c/></r>",
            { { "r", { { "c", base::Value::array({ "a" }) } } } } },
        { "a root of text alone", "<r> hi </r>", { { "r", "hi" } } },
        { "pieces joined when only text is left", "<r>a<b/>c</r>", { { "r", "a\nc" } } },
        { "comments and processing instructions leave no trace", "<r><!-- note --><?pi x?><a>1</a></r>",
            { { "r", { { "a", "1" } } } } },
        { "CDATA is text", "<r><![CDATA[x < y]]></r>", { { "r", "x < y" } } },
        { "prefixes stay in names", R"(<ns:r xmlns:ns="urn:x"><ns:c>1</ns:c></ns:r>)",
            { { "ns:r", { { "xmlns:ns", "urn:x" }, { "ns:c", "1" } } } } },
        { "numbers stay texts", "<r><n>42</n><b>true</b></r>",
            { { "r", { { "n", "42" }, { "b", "true" } } } } },
        { "a broken document keeps what came before", "<r><a>1</a><b>",
            { { "r", { { "a", "1" }, { "b", base::Value::object() } } } } },
        { "an external document type is never read", "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r>a</r>",
            { { "r", "a" } } },
        { "a GBK document in double quotes",
            gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><r><name>中文名称</name></r>"),
            { { "r", { { "name", "中文名称" } } } } },
        { "a child named as the text key stays an element", R"(<a><plainText x="1"/></a>)",
            { { "a", { { "plainText", { { "x", "1" } } } } } } },
        { "text beside children named as the text key keeps them all",
            R"(<a>t<plainText x="1"/><plainText y="2"/>u</a>)",
            { { "a", { { "plainText", { "t", { { "x", "1" } }, { { "y", "2" } }, "u" } } } } } },
        { "a child of text alone under the text key is text", "<a>t<plainText>u</plainText></a>",
            { { "a", "t\nu" } } },
        { "a GB2312 document, any letter case",
            gbk("<?xml version=\"1.0\" encoding=\"gb2312\"?><r a=\"值\">文本</r>"),
            { { "r", { { "a", "值" }, { "plainText", "文本" } } } } },
    };
    for (const auto& c : cases) {
        base::Value param { { "data", c.xml } };
        if (c.customKey)
            param["customKey"] = c.customKey;
        auto reply = async("parse:", param);
        EXPECT_EQ(reply.ret, c.expected) << c.what;
        // An error must be absent even for the broken document, which counts as a success because
        // an element had been read before the end.
        EXPECT_FALSE(reply.err) << c.what;
        EXPECT_TRUE(reply.final) << c.what;
    }
}

// An error is expected only where no element was read at all. The two entity cases stop inside the
// document type, before the root begins, while a document type that merely names an external file
// is accepted in the table above.
TEST_F(TransformationTest, RefusesWhatYieldsNoElement)
{
    const base::Value parseError { { "msg", "xml parse error" } };
    for (const std::string& xml : {
             std::string("not xml at all"),
             // Entities could expand or reach outside: a declaration stops the reading.
             std::string("<!DOCTYPE r [<!ENTITY x \"boom\">]><r>&x;</r>"),
             std::string("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>"),
             // Single quotes are not looked for: the parser gets the GBK bytes and knows no GBK.
             gbk("<?xml version='1.0' encoding='GBK'?><r>中文</r>"),
         }) {
        auto reply = async("parse:", { { "data", xml } });
        // The result must be missing altogether, so an empty dictionary would fail here; that is
        // the answer for an empty root such as <r/>.
        EXPECT_FALSE(reply.ret) << xml;
        EXPECT_EQ(reply.err, parseError) << xml;
    }
    expectNoAnswer("parse:", { { "data", "<r/>" } }); // no callback
    expectNoAnswer("parse:", { { "cbId", 1 }, { "customKey", "k" } }); // no input
}

// Elements nested n deep around the text "x".
std::string nested(size_t depth)
{
    std::string xml;
    // Both loops start at 1 because the innermost element is written on its own between them. A
    // depth of 3 gives two opening tags, <a>x</a> and two closing tags, which makes three
    // elements.
    for (size_t i = 1; i < depth; ++i)
        xml += "<a>";
    xml += "<a>x</a>";
    for (size_t i = 1; i < depth; ++i)
        xml += "</a>";
    return xml;
}

TEST_F(TransformationTest, RefusesDocumentsTooDeepOrTooLarge)
{
    const base::Value tooDeep { { "msg", "xml nested too deeply" } };
    const base::Value tooLarge { { "msg", "xml too large" } };
    // The source stays small, about 164,000 characters, but the parser supplies the 4000-character
    // default to each of the 40,000 elements, 160 million characters in all. This case is about
    // what the parser delivers and not about the length of the input.
    std::string swollen = "<!DOCTYPE r [<!ATTLIST a x CDATA \"" + std::string(4000, 'x') + "\">]><r>";
    for (int i = 0; i < 40000; ++i)
        swollen += "<a/>";
    swollen += "</r>";
    // The err members are references, so tooDeep and tooLarge must be declared before this table
    // and outlive it. In the last row the blanks alone reach the limit, and the root's tags put
    // the data seven bytes over it.
    const struct {
        const char* what;
        std::string xml;
        const base::Value& err;
    } cases[] {
        { "one element too deep", nested(XQTransXMLReader::maxDepth + 1), tooDeep },
        { "100000 deep", nested(100000), tooDeep },
        { "attribute defaults swelling every element", swollen, tooLarge },
        { "data longer than the limit", "<r>" + std::string(XQTransXMLReader::maxDocumentBytes, ' ') + "</r>",
            tooLarge },
    };
    for (const auto& c : cases) {
        auto reply = async("parse:", { { "data", c.xml } });
        EXPECT_FALSE(reply.ret) << c.what;
        EXPECT_EQ(reply.err, c.err) << c.what;
        EXPECT_TRUE(reply.final) << c.what;
    }

    // The deepest document accepted arrives whole.
    auto deepest = async("parse:", { { "data", nested(XQTransXMLReader::maxDepth) } });
    // The walk below dereferences the result, so the test must stop here if there is none.
    ASSERT_TRUE(deepest.ret);
    const base::Value* value = &*deepest.ret;
    size_t depth = 0;
    // Each step enters one element, and the walk ends at the innermost one, whose value is the
    // text itself. For three levels the value is {"a":{"a":{"a":"x"}}}, which takes three steps
    // and ends at "x". The object check comes first because the last value is a string.
    for (; value->is_object() && value->contains("a"); value = &(*value)["a"])
        ++depth;
    EXPECT_EQ(depth, XQTransXMLReader::maxDepth);
    EXPECT_EQ(*value, "x");

    // A file longer than the limit is refused without being read.
    writeLocal("xml/big.xml", "<r/>");
    // Growing the file leaves <r/> at its start, one byte over the limit in total. Only the size
    // makes it unacceptable, since the same four characters are a valid document by themselves.
    std::filesystem::resize_file(local("xml/big.xml"), XQTransXMLReader::maxDocumentBytes + 1);
    EXPECT_EQ(async("parse:", { { "path", "fs://xml/big.xml" } }).err, tooLarge);
}

TEST_F(TransformationTest, ReadsDocumentFilesInTheSandbox)
{
    writeLocal("xml/a.xml", gbk("<?xml version=\"1.0\" encoding=\"GBK\"?>\n<r><t>简体</t></r>"));
    EXPECT_EQ(async("parse:", { { "path", "fs://xml/a.xml" } }).ret,
        (base::Value { { "r", { { "t", "简体" } } } }));
    // The two inputs have different answers, so the winner is visible: <d/> gives an empty object,
    // the file would give the "r" dictionary.
    EXPECT_EQ(
        async("parse:", { { "path", "fs://xml/a.xml" }, { "data", "<d/>" } }).ret, base::Value::object())
        << "data wins over path";
    const base::Value missing { { "msg", "file does not exists" } };
    for (const char* path :
        { "fs://xml/none.xml", "fs://xml", "fs://../../../../etc/hostname", "file:///etc/hostname" })
        EXPECT_EQ(async("parse:", { { "path", path } }).err, missing) << path;
}

TEST_F(TransformationTest, SavesImagesAndReadsThemBack)
{
    std::vector<uint8_t> png = samplePNG();
    ASSERT_FALSE(png.empty());
    std::string base64 = base64EncodedString(png);
    // Line breaks and spaces inside the text are skipped.
    std::string wrapped = base64.substr(0, 10) + "\r\n " + base64.substr(10);

    const base::Value saved { { "status", true } };
    EXPECT_EQ(async("saveImage:",
                  { { "base64Str", wrapped }, { "imgPath", "fs://pics/new" }, { "imgName", "a.png" } })
                  .ret,
        saved);
    auto written = base::FileUtils::readBytes(local("pics/new/a.png"));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, png) << "the bytes as received, not encoded again";
    // Without imgName the image is saved under the default name checked in the next line. saveFile
    // has no such default and refuses a missing name.
    EXPECT_EQ(async("saveImage:", { { "base64Str", base64 }, { "imgPath", "fs://pics" } }).ret, saved);
    EXPECT_TRUE(base::FileUtils::isFile(local("pics/tessaryn.png")));

    auto back = async("decodeImgToBase64:", { { "imgPath", "fs://pics/new/a.png" } });
    ASSERT_TRUE(back.ret);
    EXPECT_EQ((*back.ret)["status"], true);
    auto decoded = dataFromBase64String((*back.ret)["base64Str"].get<std::string>());
    ASSERT_TRUE(decoded);
    // The image read back is compared by its pixels and not by its bytes, so the module is free to
    // encode it again. The saved file above is held to the exact bytes.
    auto original = ui::Image::fromData(png);
    auto again = ui::Image::fromData(*decoded);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->format(), "png");
    ASSERT_EQ(again->pixelWidth(), 4);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(again->pixel(x, 1), original->pixel(x, 1)) << x;

    // The extension, in any letter case, chooses PNG; anything else is answered as JPEG.
    writeLocal("pics/b.PNG", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // The content is still the PNG, so a JPEG answer for this file shows that the name decides the
    // format and not the bytes inside.
    writeLocal("pics/c.gif", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    auto upper = dataFromBase64String(
        (*async("decodeImgToBase64:", { { "imgPath", "fs://pics/b.PNG" } }).ret)["base64Str"]
            .get<std::string>());
    auto other = dataFromBase64String(
        (*async("decodeImgToBase64:", { { "imgPath", "fs://pics/c.gif" } }).ret)["base64Str"]
            .get<std::string>());
    // The sizes are checked before single bytes are read below. A PNG starts with 0x89 followed by
    // the letters PNG, a JPEG with 0xff 0xd8.
    ASSERT_TRUE(upper && other && upper->size() > 8 && other->size() > 2);
    EXPECT_EQ((*upper)[1], 'P');
    EXPECT_EQ((*other)[0], 0xff);
    EXPECT_EQ((*other)[1], 0xd8);
}

TEST_F(TransformationTest, ImageFailuresAndUnsafeNames)
{
    std::string base64 = base64EncodedString(samplePNG());
    struct Case {
        const char* what;
        base::Value param;
        const char* msg;
    };
    // A folder standing where the file should go makes the write fail although the name itself is
    // allowed.
    ASSERT_TRUE(base::FileUtils::createDirectory(local("pics/taken.png")));
    const std::vector<Case> cases {
        { "not an image",
            { { "base64Str", base64EncodedString(std::string_view("plain words")) },
                { "imgPath", "fs://pics" } },
            "转换图片失败" },
        { "a name going up",
            { { "base64Str", base64 }, { "imgPath", "fs://pics" }, { "imgName", "../up.png" } },
            "文件名不合法" },
        { "a name holding a folder",
            { { "base64Str", base64 }, { "imgPath", "fs://pics" }, { "imgName", "sub/x.png" } },
            "文件名不合法" },
        { "a folder outside the sandbox", { { "base64Str", base64 }, { "imgPath", "fs://../../../../tmp" } },
            "保存图片失败" },
        { "a write that fails",
            { { "base64Str", base64 }, { "imgPath", "fs://pics" }, { "imgName", "taken.png" } },
            "保存图片失败" },
    };
    for (const auto& c : cases) {
        auto reply = async("saveImage:", c.param);
        EXPECT_EQ(reply.ret, (base::Value { { "status", false } })) << c.what;
        EXPECT_EQ(reply.err, (base::Value { { "msg", c.msg } })) << c.what;
    }
    EXPECT_FALSE(base::FileUtils::exists(local("up.png")));
    // The row that is not an image gives no name, so the default name is where it would have been
    // written.
    EXPECT_FALSE(base::FileUtils::exists(local("pics/tessaryn.png"))) << "a refused image writes nothing";

    EXPECT_EQ(async("saveImage:", { { "base64Str", base64 }, { "album", false } }).ret,
        (base::Value { { "status", true } }))
        << "nothing to save is no failure";
    // "album" hands the image to the device's photo album.
    auto& library = device::SimulatedDevice::shared().photoLibrary();
    // The simulated device is shared and not part of the fixture. The reset makes the count of one
    // asset below hold whatever ran before, and the second reset keeps this image from later
    // tests.
    library.reset();
    EXPECT_EQ(async("saveImage:", { { "base64Str", base64 }, { "album", true } }).ret,
        (base::Value { { "status", true } }));
    ASSERT_EQ(library.savedAssets().size(), 1u);
    auto inAlbum = base::FileUtils::readBytes(library.savedAssets()[0].file);
    ASSERT_TRUE(inAlbum);
    EXPECT_EQ(*inAlbum, *dataFromBase64String(base64)) << "the bytes as received";
    library.reset();
    for (const char* path : { "fs://pics/none.png", "fs://pics", "fs://../../../../etc/hostname" })
        EXPECT_EQ(async("decodeImgToBase64:", { { "imgPath", path } }).err,
            (base::Value { { "msg", "读取图片失败" } }))
            << path;
    // Both calls carry a callback id, so the silence comes from the missing image text here and
    // the missing path in the next line.
    expectNoAnswer("saveImage:", { { "cbId", 1 }, { "imgPath", "fs://pics" } });
    expectNoAnswer("decodeImgToBase64:", { { "cbId", 1 } });
}

TEST_F(TransformationTest, SavesFilesAndReadsThemBack)
{
    const base::Value ok { { "status", true } };
    // The line break inside the Base64 text is skipped on decoding. The 16 remaining characters
    // give 12 bytes: "hello " and two Chinese characters of three bytes each. Reading the file
    // back below returns the same text without the break.
    auto saved = method(&XQTrans::jsmethod_saveFile,
        { { "base64Str", "aGVs\nbG8g5Lit5paH" }, { "filePath", "fs://docs/deep" }, { "fileName", "h.txt" } });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->ret, ok);
    EXPECT_TRUE(saved->final);
    EXPECT_EQ(base::FileUtils::readText(local("docs/deep/h.txt")).value_or(""), "hello 中文");

    auto read = method(&XQTrans::jsmethod_decodeFileToBase64, { { "filePath", "fs://docs/deep/h.txt" } });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ret, (base::Value { { "base64Str", "aGVsbG8g5Lit5paH" }, { "status", true } }));

    ASSERT_TRUE(base::FileUtils::createDirectory(local("docs/taken.txt")));
    // A file without content cannot be read back as Base64: it gets the same error as a missing
    // one.
    writeLocal("docs/empty.txt", "");
    struct Case {
        const char* what;
        base::Value param;
        const char* msg;
    };
    // Empty data is answered with an error, while data left out altogether gets no answer, as the
    // end of this test shows. A missing folder shares the message of empty data, and a missing
    // name shares that of an unsafe one.
    const std::vector<Case> failures {
        { "empty data", { { "base64Str", "" }, { "filePath", "fs://docs" }, { "fileName", "a" } },
            "转换文件失败" },
        { "no folder", { { "base64Str", "aGk=" }, { "fileName", "a" } }, "转换文件失败" },
        { "no name", { { "base64Str", "aGk=" }, { "filePath", "fs://docs" } }, "文件名不合法" },
        { "a name going up", { { "base64Str", "aGk=" }, { "filePath", "fs://docs" }, { "fileName", ".." } },
            "文件名不合法" },
        { "a name holding a folder",
            { { "base64Str", "aGk=" }, { "filePath", "fs://docs" }, { "fileName", "../../x.txt" } },
            "文件名不合法" },
        { "a folder outside the sandbox",
            { { "base64Str", "aGk=" }, { "filePath", "/tmp" }, { "fileName", "x.txt" } }, "保存文件失败" },
        { "a write that fails",
            { { "base64Str", "aGk=" }, { "filePath", "fs://docs" }, { "fileName", "taken.txt" } },
            "保存文件失败" },
    };
    for (const auto& c : failures) {
        auto reply = method(&XQTrans::jsmethod_saveFile, c.param);
        // The reply is optional and is dereferenced next, so a case without an answer has to end
        // the test here.
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->ret, (base::Value { { "status", false } })) << c.what;
        EXPECT_EQ(reply->err, (base::Value { { "msg", c.msg } })) << c.what;
    }
    for (const char* path : { "fs://docs/empty.txt", "fs://docs/none.txt", "fs://docs", "/etc/hostname" }) {
        auto reply = method(&XQTrans::jsmethod_decodeFileToBase64, { { "filePath", path } });
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->err, (base::Value { { "msg", "读取文件失败" } })) << path;
    }
    // The context holds a callback id in both calls, yet a missing base64Str or filePath leaves
    // the page without any answer.
    EXPECT_FALSE(method(&XQTrans::jsmethod_saveFile, { { "filePath", "fs://docs" }, { "fileName", "a" } }));
    EXPECT_FALSE(method(&XQTrans::jsmethod_decodeFileToBase64, base::Value::object()));
}

} // namespace
