/*
 * Packs widget folders into a temporary directory and checks the copies in two ways: byte by byte
 * against the source, and by loading source and copy through XQWidget and comparing what
 * describe() returns. Page files, scripts and the main widget's XML must come out enciphered and
 * decipher back to the source; the other files must be copied unchanged. One test runs the command
 * line tool instead of the class, and the last one covers input that packing must refuse without
 * leaving a copy behind.
 */
#include "apps/xqpack/XQWidgetPacker.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQWidget.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

using widgettest::sampleWidgetPath;
using widgettest::writeText;

// Everything a widget read from its folder holds, with the folder written as "<folder>" so that
// a widget and its copy elsewhere compare equal.
base::Value describe(XQWidget& widget)
{
    // A missing text becomes null rather than "", so an absent value and an empty one stay
    // different in the comparison.
    auto relative = [&](const std::optional<std::string>& text) -> base::Value {
        if (!text)
            return nullptr;
        std::string value = *text;
        for (size_t at = value.find(widget.folderPath()); at != std::string::npos;
             at = value.find(widget.folderPath(), at))
            value.replace(at, widget.folderPath().size(), "<folder>");
        return value;
    };
    base::Value preference = widget.preference();
    // Preferences that name an image hold its full path, so their values need the same rewriting.
    // Each value must be a string for this.
    for (auto& [key, value] : preference.items())
        value = relative(value.get<std::string>());
    // isSecurity() is left out on purpose of comparing: the enciphered copy reports true, which
    // the test checks separately.
    return base::Value {
        { "widgetId", widget.widgetId() },
        { "name", relative(widget.name()) },
        { "version", relative(widget.version()) },
        { "description", relative(widget.wgtDescription()) },
        { "author", widget.author().value_or(nullptr) },
        { "startPage", widget.startPage() },
        { "src", relative(widget.src()) },
        { "rootWinAttribute", widget.rootWinAttribute().value_or(nullptr) },
        { "preference", preference },
        { "feature", widget.feature() },
        { "whitelistHosts", widget.whitelistHosts() },
        { "forbiddenSchemes", widget.forbiddenSchemes() },
        { "allowSchemes", widget.allowSchemes() },
        { "configInfo", widget.configInfo() },
        { "isMainWidget", widget.isMainWidget() },
        { "ovzJs", relative(widget.ovzJs()) },
        { "mapKey", relative(widget.securityValueForKey("mapKey")) },
        { "payKey", relative(widget.securityValueForKey("payKey")) },
    };
}

// A file that cannot be read counts as empty, so comparing it with a source that has content fails
// as an ordinary expectation.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    return base::FileUtils::readBytes(path).value_or(std::vector<uint8_t> {});
}

class XQWidgetPackerTest : public testing::Test {
protected:
    // The plain sample as a security build's main widget would be before packing.
    base::Value plainSample()
    {
        // The flags read the sample as the main widget (true) of a build that does not decipher
        // (false).
        auto plain = XQWidget::initWithConfigPath(sampleWidgetPath() + "/config.xml", true, false);
        // An ASSERT macro cannot be used in a function that returns a value. On failure the null
        // result makes the caller's comparison fail as well.
        EXPECT_TRUE(plain);
        return plain ? describe(*plain) : base::Value();
    }

    widgettest::CapturedFonts m_fonts;
    xqtest::TemporaryDirectory m_directory;
};

TEST_F(XQWidgetPackerTest, EncipheredSampleReadsAsThePlainOne)
{
    // The folder must not exist yet, because packing refuses an existing destination.
    std::string packed = m_directory.file("packed");
    auto result = XQWidgetPacker::packWidget(sampleWidgetPath(), packed);
    ASSERT_TRUE(result.ok) << result.error;
    // config.xml, res/key.xml, two pages, a style sheet, a script, and the sub-widget's page
    EXPECT_EQ(result.encipheredFiles, 7u);
    // the font, the background image, the native page and the sub-widget's config.xml
    EXPECT_EQ(result.copiedFiles, 4u);

    std::string source = sampleWidgetPath();
    for (const char* file : { "config.xml", "res/key.xml", "index.html", "html/win.html", "css/main.css",
             "script/main.js", "wgt/A6000000000002/index.html" }) {
        SCOPED_TRACE(file);
        // Stored bytes must differ from the source and turn back into it through
        // fileDataInWidget(). Checking both catches a file that was merely copied as well as one
        // enciphered with another key.
        auto stored = bytesOf(packed + "/" + file);
        EXPECT_NE(stored, bytesOf(source + "/" + file));
        EXPECT_EQ(XQWidget::fileDataInWidget(stored), bytesOf(source + "/" + file));
    }
    for (const char* file :
        { "font/lobster.otf", "res/bg.png", "html/native.qnt", "wgt/A6000000000002/config.xml" })
        EXPECT_EQ(bytesOf(packed + "/" + file), bytesOf(source + "/" + file)) << file;

    // A security build reads the enciphered copy to the same widget; the plain build cannot.
    auto enciphered = XQWidget::initWithConfigPath(packed + "/config.xml", true, true);
    ASSERT_TRUE(enciphered);
    EXPECT_TRUE(enciphered->isSecurity());
    EXPECT_EQ(describe(*enciphered), plainSample());
    EXPECT_EQ(enciphered->securityValueForKey("mapKey"), "sample-map-secret");
    EXPECT_FALSE(XQWidget::initWithConfigPath(packed + "/config.xml", true, false));
    // The first registration comes from the enciphered copy and the second from plainSample(). The
    // refused read just above adds none.
    ASSERT_EQ(m_fonts.registrations().size(), 2u); // the font stays plain for both
    EXPECT_EQ(m_fonts.registrations()[0], m_fonts.registrations()[1]);
}

TEST_F(XQWidgetPackerTest, TheToolMakesTheSameCopy)
{
#ifndef XQPACK_PATH
    GTEST_SKIP() << "xqpack is not part of this build";
#else
    std::string packed = m_directory.file("by-tool");
    // Single quotes keep a path with spaces as one argument for the shell.
    std::string command
        = std::string(XQPACK_PATH) + " '" + sampleWidgetPath() + "' '" + packed + "' > /dev/null";
    int status = std::system(command.c_str());
    // std::system() returns a wait status, so the exit code may be taken from it only after
    // WIFEXITED confirms a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    auto enciphered = XQWidget::initWithConfigPath(packed + "/config.xml", true, true);
    ASSERT_TRUE(enciphered);
    EXPECT_EQ(describe(*enciphered), plainSample());

    // A second run refuses to write over the copy.
    status = std::system((command + " 2> /dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
}

TEST_F(XQWidgetPackerTest, FrameworkScriptAndSubWidgetsStayPlain)
{
    std::string source = m_directory.file("source");
    // The script is named by a detour, "fw/../fw/base.js". The packer has to resolve it to
    // "fw/base.js" to recognise the file that stays plain.
    writeText(source + "/config.xml",
        "<widget id=\"A1\"><preference name=\"ovzjs-ios\" value=\"widget://fw/../fw/base.js\"/></widget>");
    writeText(source + "/fw/base.js", "var framework = 1;");
    writeText(source + "/fw/page.js", "var page = 1;");
    writeText(source + "/wgt/A2/config.xml", "<widget id=\"A2\"/>");
    writeText(source + "/wgt/A2/res/key.xml", "<security/>");
    writeText(source + "/wgt/A2/index.html", "<p>sub</p>");
    writeText(source + "/start.json", "{}");
    writeText(source + "/INDEX.HTML", "upper case suffixes are not page files");

    std::string packed = m_directory.file("packed");
    auto result = XQWidgetPacker::packWidget(source, packed);
    ASSERT_TRUE(result.ok) << result.error;
    for (const char* plain :
        { "fw/base.js", "wgt/A2/config.xml", "wgt/A2/res/key.xml", "start.json", "INDEX.HTML" })
        EXPECT_EQ(bytesOf(packed + "/" + plain), bytesOf(source + "/" + plain)) << plain;
    // fw/page.js lies beside the framework script and is enciphered all the same: the exception
    // covers that one script, not its folder.
    for (const char* enciphered : { "config.xml", "fw/page.js", "wgt/A2/index.html" })
        EXPECT_EQ(XQWidget::fileDataInWidget(bytesOf(packed + "/" + enciphered)),
            bytesOf(source + "/" + enciphered))
            << enciphered;

    auto main = XQWidget::initWithConfigPath(packed + "/config.xml", true, true);
    ASSERT_TRUE(main);
    // ovzJs() returns the script's text even in a security build, which works because the packer
    // left that file plain.
    EXPECT_EQ(main->ovzJs(), "var framework = 1;");
    EXPECT_EQ(XQWidgetPacker::frameworkScriptPath(source + "/config.xml"), "fw/base.js");
}

TEST_F(XQWidgetPackerTest, Refusals)
{
    std::string source = m_directory.file("source");
    writeText(source + "/config.xml", "<widget id=\"A1\"/>");
    // This folder serves two cases: as a source it lacks config.xml, and as a destination it
    // already exists.
    writeText(m_directory.file("taken/file"), "x");

    struct Case {
        const char* name;
        std::string source;
        std::string destination;
    };
    // Each case breaks one condition and keeps the others valid, so a refusal can be put down to
    // the condition it names.
    const std::vector<Case> cases = {
        { "no config.xml", m_directory.file("taken"), m_directory.file("out1") },
        { "the destination exists", source, m_directory.file("taken") },
        { "the destination lies inside the widget", source, source + "/packed" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto result = XQWidgetPacker::packWidget(test.source, test.destination);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_FALSE(base::FileUtils::exists(source + "/packed"));

    // A symbolic link is refused, and the partial copy removed.
    std::error_code error;
    // The link is added after the other cases, so it cannot be the cause of their refusals. The
    // error_code form reports a failure instead of throwing.
    std::filesystem::create_symlink("/etc/passwd", source + "/link.js", error);
    ASSERT_FALSE(error);
    auto result = XQWidgetPacker::packWidget(source, m_directory.file("out2"));
    EXPECT_FALSE(result.ok);
    // The message must name the offending file, not just say that packing failed.
    EXPECT_NE(result.error.find("link.js"), std::string::npos);
    EXPECT_FALSE(base::FileUtils::exists(m_directory.file("out2")));
}

} // namespace
