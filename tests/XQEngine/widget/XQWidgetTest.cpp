/*
 * Writes small widget folders into a temporary directory, loads them with
 * XQWidget::initWithConfigPath() and checks the resulting object: defaults, access and scheme
 * rules, preferences, features, fonts, paths and secret values. Most tests go through
 * widgetWith(), which loads a widget that is not the main one; the main widget, with its build id
 * and enciphered config.xml, has its own tests. Order matters for files beside config.xml: the
 * start page's JSON and the framework script must exist before loading, while res/key.xml is
 * looked for when a secret is asked for.
 */
#include "XQEngine/widget/XQWidget.h"

#include "XQEngine/Libs/XQRC4.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using widgettest::config;
using widgettest::writeText;
using widgettest::writeWidget;

// Each test gets a new fixture, and with it its own temporary directory and its own record of font
// registrations.
class XQWidgetTest : public testing::Test {
protected:
    // A widget (not main) read from a config.xml with these elements.
    std::shared_ptr<XQWidget> widgetWith(std::string_view inner, std::string_view name = "w")
    {
        // Calling this again with the same name replaces config.xml but keeps the other files in
        // the folder. Tests rely on that to load a widget again after adding files to it.
        return XQWidget::initWithConfigPath(writeWidget(m_directory.file(name), config("A9", inner)));
    }

    widgettest::CapturedFonts m_fonts;
    xqtest::TemporaryDirectory m_directory;
};

TEST_F(XQWidgetTest, ReadsTheSampleWidget)
{
    std::string folder = widgettest::sampleWidgetPath();
    auto widget = XQWidget::initWithConfigPath(folder + "/config.xml");
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->widgetId(), "A6000000000001");
    EXPECT_EQ(widget->name(), "Widget Sample");
    EXPECT_EQ(widget->version(), "1.0.0");
    EXPECT_EQ(widget->wgtDescription(), "A small widget that shows the parts of a widget package.");
    // The author element has attributes, so it becomes a dictionary and its text is kept under
    // "plainText".
    EXPECT_EQ(widget->author(),
        base::parseJSON(
            R"({"email":"developer@example.com","href":"https://example.com","plainText":"Sample Developer"})"));
    EXPECT_EQ(widget->startPage(), "index.html");
    // A relative start page is resolved against the widget's folder and given as a file URL.
    EXPECT_EQ(widget->src(), "file://" + folder + "/index.html");
    EXPECT_EQ(widget->folderPath(), folder);
    EXPECT_EQ(widget->whitelistHosts(),
        (std::vector<std::string> { "api.example.com", "cdn.example.org", "local" }));
    // One preference fills both lists: entries that begin with "^" go to the allow list and keep
    // the mark, the others are forbidden schemes.
    EXPECT_EQ(widget->forbiddenSchemes(), std::vector<std::string> { "sms" });
    EXPECT_EQ(widget->allowSchemes(), std::vector<std::string> { "^tel" });
    EXPECT_FALSE(widget->isMainWidget());
    EXPECT_FALSE(widget->isSecurity());

    const auto& preference = widget->preference();
    EXPECT_EQ(preference.at("appBackground"), folder + "/res/bg.png"); // an image, not a colour
    EXPECT_EQ(preference.at("windowBackground"), "#f5f5f5");
    EXPECT_EQ(preference.at("iOS7StatusBarAppearance"), "true");
    // The font preference leads to a registration and is not kept among the plain preferences.
    EXPECT_FALSE(preference.contains("font"));
    EXPECT_TRUE(widget->checkSslTrusted());

    ASSERT_EQ(m_fonts.registrations().size(), 1u);
    // A registration is recorded as the size of the font data and the family name. The size shows
    // that the whole file was handed over.
    EXPECT_EQ(m_fonts.registrations()[0].first, *base::FileUtils::fileSize(folder + "/font/lobster.otf"));
    EXPECT_EQ(m_fonts.registrations()[0].second, "XQ Sample Lobster");

    // The two "region" parameters are gathered into an array, while the single "apiKey" stays a
    // plain string.
    EXPECT_EQ(widget->getFeatureByName("mapService"),
        base::parseJSON(R"({"apiKey":"sample-map-key","region":["north","east"]})"));
    EXPECT_EQ(widget->getFeatureByName("push"), base::parseJSON(R"({"channel":"default"})"));
    EXPECT_FALSE(widget->getFeatureByName("none"));
    // A name that is not a string finds nothing instead of failing.
    EXPECT_FALSE(widget->getFeatureByName(base::Value(3)));

    // Not the main widget: res/key.xml is read as stored.
    EXPECT_EQ(widget->securityValueForKey("mapKey"), "sample-map-secret");
    EXPECT_EQ(widget->securityValueForKey("payKey"), "sample-pay-secret");
    EXPECT_FALSE(widget->securityValueForKey("other"));
}

TEST_F(XQWidgetTest, DefaultsOfAPlainConfig)
{
    // The config has an id and nothing else, so what follows are the values used when an element
    // is absent. Without an access element the list is "*", which allows every host.
    auto widget = widgetWith("");
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->startPage(), "index.html");
    EXPECT_EQ(widget->src(), "file://" + m_directory.file("w") + "/index.html");
    EXPECT_EQ(widget->whitelistHosts(), std::vector<std::string> { "*" });
    EXPECT_FALSE(widget->name());
    EXPECT_FALSE(widget->author());
    EXPECT_FALSE(widget->rootWinAttribute());
    EXPECT_FALSE(widget->queryObject());
    EXPECT_FALSE(widget->isIDETestPackage());
    EXPECT_TRUE(widget->URLIsAllowed("https://anything.example/x"));

    // A start page that already is a full URL is kept as it stands, not placed under the widget's
    // folder.
    auto remote = widgetWith("<content src=\"https://example.com/start\"/><name a=\"b\">n</name>", "remote");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->src(), "https://example.com/start");
    EXPECT_FALSE(remote->name()); // an element with attributes is no name

    // A well formed file with another root element still gives a widget, but its id and name are
    // not taken from that root, so the defaults show.
    auto other = XQWidget::initWithConfigPath(
        writeWidget(m_directory.file("other"), "<app id=\"A1\"><name>n</name></app>"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->widgetId(), "");
    EXPECT_FALSE(other->name());
    EXPECT_EQ(other->whitelistHosts(), std::vector<std::string> { "*" });

    // A missing file and one that is not well formed both give no widget at all, unlike the wrong
    // root above.
    EXPECT_FALSE(XQWidget::initWithConfigPath(m_directory.file("missing/config.xml")));
    EXPECT_FALSE(
        XQWidget::initWithConfigPath(writeWidget(m_directory.file("broken"), "<widget><name>x</widget>")));
}

TEST_F(XQWidgetTest, AccessRules)
{
    struct Case {
        const char* access;
        const char* url;
        bool allowed;
    };
    // The origin carries a path on purpose: it is dropped and the host "example.com" alone is
    // compared.
    const char* oneOrigin = "<access origin=\"https://example.com/path/page.html\"/>";
    const char* localOnly = "<access origin=\"local\"/>";
    const std::vector<Case> cases = {
        { oneOrigin, "https://example.com/other", true },
        { oneOrigin, "http://example.com:8080/", true },
        { oneOrigin, "https://a.example.com/", true }, // one label in front
        { oneOrigin, "https://b.a.example.com/", false }, // two labels in front
        { oneOrigin, "https://com/", false }, // a parent domain
        { oneOrigin, "https://EXAMPLE.com/", false }, // exact comparison
        { oneOrigin, "https://other.org/", false },
        { oneOrigin, "file:///index.html", false },
        { oneOrigin, "not a url", false },
        { localOnly, "file:///bundle/widget/index.html", true },
        { localOnly, "https://example.com/", false },
        { localOnly, "http://local/", true }, // the host "local" is in the list as well
        { "<access origin=\"*\"/><access origin=\"x.org\"/>", "https://y.com/", true },
        { "<access origin=\"x.org\"/>", "https://a.x.org/", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.access) + " / " + test.url);
        // Each round overwrites the config of the same folder and loads a new widget, so no rules
        // carry over from the case before.
        auto widget = widgetWith(test.access);
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->URLIsAllowed(test.url), test.allowed);
    }
    auto widget = widgetWith(oneOrigin);
    EXPECT_EQ(widget->whitelistHosts(), std::vector<std::string> { "example.com" });
}

TEST_F(XQWidgetTest, SchemeRules)
{
    struct Case {
        const char* forbidden;
        const char* scheme;
        bool allowed;
    };
    // Entries are trimmed, so " a , ^b " forbids "a" and allows "b"; "c" is then refused because
    // an allow list, once present, must name the scheme. With "a" alone that list is empty and "c"
    // passes. "itms-apps" and "itms-appss" pass even where the lists would refuse them.
    const std::vector<Case> cases = {
        { " a , ^b ", "a", false },
        { " a , ^b ", "b", true },
        { " a , ^b ", "c", false }, // the allow list is not empty
        { " a , ^b ", "itms-apps", true },
        { "a", "c", true },
        { "*, ^b", "b", false }, // "*" wins over the allow list
        { "*, ^b", "https", false },
        { "*, ^b", "itms-appss", true },
        { "^b.*", "bx", false }, // entries are no patterns
        { "", "anything", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.forbidden) + " / " + test.scheme);
        auto widget = widgetWith(
            "<preference name=\"forbiddenSchemes\" value=\"" + std::string(test.forbidden) + "\"/>");
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->URLSchemeIsAllowed(test.scheme), test.allowed);
    }
    auto widget = widgetWith("<preference name=\"forbiddenSchemes\" value=\" a , ^b \"/>");
    EXPECT_EQ(widget->forbiddenSchemes(), std::vector<std::string> { "a" });
    EXPECT_EQ(widget->allowSchemes(), std::vector<std::string> { "^b" });
    // Here "https" is not on the allow list either, yet the universal link is allowed. What closes
    // universal links in these cases is "*".
    EXPECT_TRUE(widget->universalLinksAllowed("https://example.com/"));

    auto closed = widgetWith("<preference name=\"forbiddenSchemes\" value=\"*\"/>");
    // With "*" an https link is refused, while the http link below passes because the restriction
    // does not apply to it.
    EXPECT_FALSE(closed->universalLinksAllowed("https://example.com/app"));
    EXPECT_TRUE(closed->universalLinksAllowed("http://example.com/app"));
}

TEST_F(XQWidgetTest, PreferencesFeaturesAndBackgrounds)
{
    // The elements below mix repeated names, missing values and missing names, to show which of
    // them are kept, merged or dropped.
    auto widget = widgetWith(R"xml(
        <preference name="debug" value="false"/>
        <preference name="debug" value="true"/>
        <preference name="noValue"/>
        <preference name="appBackground" value="rgba(0, 0, 0, 0.5)"/>
        <preference name="frameBackgroundColor" value="img/frame.png"/>
        <preference name="checkSslTrusted" value="false"/>
        <preference name="font" value="widget/f1.ttf | widget/f2.ttf | /etc/f3.ttf" family="ignored"/>
        <feature name="f"><param name="p" value="1"/><param name="p" value="2"/><param name="q"/></feature>
        <feature name="f"><param name="p" value="3"/></feature>
        <feature><param name="p" value="4"/></feature>
        <feature name="g"/>)xml");
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->preference().at("debug"), "true"); // the later one
    EXPECT_FALSE(widget->preference().contains("noValue"));
    // A colour function is kept as written, whereas a value that names an image is turned into a
    // path inside the widget's folder.
    EXPECT_EQ(widget->preference().at("appBackground"), "rgba(0, 0, 0, 0.5)");
    EXPECT_EQ(widget->preference().at("frameBackgroundColor"), m_directory.file("w") + "/img/frame.png");
    EXPECT_FALSE(widget->checkSslTrusted());
    // Parameters are merged within one feature, so p becomes ["1","2"]. Two features of the same
    // name stay separate entries. The parameter without a value and the feature without a name are
    // dropped, and a feature without parameters is an empty dictionary.
    EXPECT_EQ(widget->feature(), base::parseJSON(R"([{"f":{"p":["1","2"]}},{"f":{"p":"3"}},{"g":{}}])"));
    // Of several features with the same name, the first is returned.
    EXPECT_EQ(widget->getFeatureByName("f"), base::parseJSON(R"({"p":["1","2"]})"));
    EXPECT_TRUE(m_fonts.registrations().empty()); // the font files are missing

    // The contents have different lengths, 3 and 4 bytes, so the recorded sizes tell which file
    // was registered and in which order.
    writeText(m_directory.file("fonts/f1.ttf"), "one");
    writeText(m_directory.file("fonts/f2.ttf"), "two!");
    // The prefix "widget/" stands for the widget's own folder, here "fonts". With two files in the
    // list the family attribute is not passed on, as one name could not fit both.
    auto withFonts = widgetWith(
        "<preference name=\"font\" value=\"widget/f1.ttf|widget/f2.ttf\" family=\"F\"/>", "fonts");
    ASSERT_TRUE(withFonts);
    using Registration = std::pair<size_t, std::optional<std::string>>;
    EXPECT_EQ(
        m_fonts.registrations(), (std::vector<Registration> { { 3, std::nullopt }, { 4, std::nullopt } }));
}

TEST_F(XQWidgetTest, FilesOfTheWidget)
{
    auto widget = widgetWith(
        "<content src=\"start.JSON?x=1\"/><preference name=\"ovzjs-ios\" value=\"widget://fw/base.js\"/>");
    ASSERT_TRUE(widget); // read before the files exist: no root window, no script
    EXPECT_FALSE(widget->rootWinAttribute());
    EXPECT_FALSE(widget->ovzJs());

    writeText(m_directory.file("w/start.JSON"), R"({"name":"root","bgColor":"#fff"})");
    writeText(m_directory.file("w/fw/base.js"), "var framework = 1;");
    // The same folder is loaded again, now with both files in place. The upper case suffix ".JSON"
    // still counts as a JSON start page.
    widget = widgetWith(
        "<content src=\"start.JSON\"/><preference name=\"ovzjs-ios\" value=\"widget://fw/base.js\"/>");
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->rootWinAttribute(), base::parseJSON(R"({"name":"root","bgColor":"#fff"})"));
    EXPECT_EQ(widget->ovzJs(), "var framework = 1;");

    writeText(m_directory.file("w/list.json"), "[1, 2]");
    // The JSON must be an object to describe a root window, so an array gives none.
    EXPECT_FALSE(widgetWith("<content src=\"list.json\"/>")->rootWinAttribute());

    std::string folder = m_directory.file("w");
    // A trailing slash is kept when given and not added when absent. Leading and doubled slashes
    // are reduced to one.
    EXPECT_EQ(widget->filePathInWidget("html/"), folder + "/html/");
    EXPECT_EQ(widget->filePathInWidget("html"), folder + "/html");
    EXPECT_EQ(widget->filePathInWidget("/a//b.png"), folder + "/a/b.png");
    EXPECT_TRUE(widget->isFileInside(folder + "/html/a.html"));
    // The folder's path is a prefix of this one, but "w2" is a different folder, so a comparison
    // must end at a path separator.
    EXPECT_FALSE(widget->isFileInside(folder + "2/a.html"));
    EXPECT_FALSE(widget->isFileInside("/elsewhere" + folder + "/a.html"));
    // The path starts with the folder but leaves it through "..", so it does not count as inside.
    EXPECT_FALSE(widget->isFileInside(folder + "/../secret"));

    // The query is cut off before the file is opened. Its values are percent-decoded, and "flag"
    // is dropped because it has no "=".
    auto queried = XQWidget::initWithConfigPath(m_directory.file("w/config.xml") + "?channel=a%20b&flag");
    ASSERT_TRUE(queried);
    EXPECT_EQ(queried->queryObject(), base::parseJSON(R"({"channel":"a b"})"));
    EXPECT_EQ(queried->folderPath(), folder);
}

TEST_F(XQWidgetTest, SecretValues)
{
    auto widget = widgetWith("");
    ASSERT_TRUE(widget);
    // Asked twice, so that the second call runs after one that already found no file.
    EXPECT_FALSE(widget->securityValueForKey("k"));
    EXPECT_FALSE(widget->securityValueForKey("k"));
    // Looked for again while nothing was read.
    writeText(m_directory.file("w/res/key.xml"),
        "<security><item name=\"k\" value=\"1\"/><item name=\"k\" value=\"2\"/><item "
        "name=\"half\"/></security>");
    // Of two items with the same name the later one counts, as with preferences.
    EXPECT_EQ(widget->securityValueForKey("k"), "2");
    EXPECT_FALSE(widget->securityValueForKey("half"));

    std::string_view noItems = "<security/>";
    // The span merely points into the literal's bytes, without copying them. A key file with no
    // items gives no result rather than an empty table.
    EXPECT_FALSE(XQWidget::parseKeyXmlData(
        std::span(reinterpret_cast<const uint8_t*>(noItems.data()), noItems.size())));
    std::string_view otherRoot = "<keys><item name=\"a\" value=\"b\"/></keys>";
    // Items are accepted under the root "security" and not under another one.
    EXPECT_FALSE(XQWidget::parseKeyXmlData(
        std::span(reinterpret_cast<const uint8_t*>(otherRoot.data()), otherRoot.size())));

    // A folder in place of the file gives nothing.
    auto folderInPlace = widgetWith("", "dir");
    ASSERT_TRUE(base::FileUtils::createDirectory(m_directory.file("dir/res/key.xml")));
    EXPECT_FALSE(folderInPlace->securityValueForKey("k"));
}

TEST_F(XQWidgetTest, MainWidgetReading)
{
    std::string plain = writeWidget(m_directory.file("main"), config("A1", "<name>Main</name>"));
    auto main = XQWidget::initWithConfigPath(plain, true, false);
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->isMainWidget());
    // The config says "A1", but a main widget takes its id from XQPrivacy.
    EXPECT_EQ(main->widgetId(), XQPrivacy::getWidgetId()); // the build's id wins
    // Passing no id leaves the build's id in force; a given id replaces it.
    main->updateWidgetId(std::nullopt);
    EXPECT_EQ(main->widgetId(), XQPrivacy::getWidgetId());
    main->updateWidgetId("A7");
    EXPECT_EQ(main->widgetId(), "A7");

    // A security build deciphers the main widget's config.xml (and only the main widget's).
    auto bytes = base::FileUtils::readBytes(plain);
    // RC4 enciphers and deciphers with the same operation, so applying it to the plain bytes gives
    // what a security build expects to find on disk.
    auto enciphered = XQRC4::dataWithRC4(bytes, XQWidget::widgetFileKey());
    ASSERT_TRUE(base::FileUtils::createDirectory(m_directory.file("secure")));
    ASSERT_TRUE(base::FileUtils::writeAtomically(m_directory.file("secure/config.xml"), *enciphered));
    auto secure = XQWidget::initWithConfigPath(m_directory.file("secure/config.xml"), true, true);
    ASSERT_TRUE(secure);
    EXPECT_TRUE(secure->isSecurity());
    EXPECT_EQ(secure->name(), "Main");
    // The same file loaded as a widget that is not the main one is read as stored, and enciphered
    // bytes are not XML.
    EXPECT_FALSE(XQWidget::initWithConfigPath(m_directory.file("secure/config.xml"), false, true));
    EXPECT_FALSE(XQWidget::initWithConfigPath(plain, true, true)); // plain bytes do not decipher

    // A sub-widget that says it is enciphered is read plain and reports it.
    auto sub = widgetWith("", "sub");
    EXPECT_FALSE(sub->isSecurity());
    // The attributes set what the widget reports, not how it is read: the name comes out correctly
    // from plain text although security is "true".
    auto marked = XQWidget::initWithConfigPath(writeWidget(m_directory.file("marked"),
        "<widget id=\"A3\" security=\"true\" loader=\"true\"><name>S</name></widget>"));
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isSecurity());
    EXPECT_TRUE(marked->isIDETestPackage());
    EXPECT_EQ(marked->name(), "S");
}

TEST_F(XQWidgetTest, EmbeddedHostKeepsAnUnreadableMainWidget)
{
    // In this style the child process starts the test program anew and runs this test from its
    // beginning, which avoids forking a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string missing = m_directory.file("none/config.xml");
    // Setting up the engine changes the state of the whole process, so it happens in a child
    // process. The checks are folded into the exit code, where 0 means that they all held. The
    // list of hosts is empty here, not "*" as for a config that was read.
    EXPECT_EXIT(
        {
            XQEngine::engine()->setupNativeSDKWithLaunchOptions(base::Value::object(), nullptr);
            auto main = XQWidget::initWithConfigPath(missing, true);
            std::exit(main && main->startPage() == "index.html" && main->whitelistHosts().empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The parent process did not run the setup, so the same missing file gives no widget.
    EXPECT_FALSE(XQWidget::initWithConfigPath(missing, true)); // not embedded here
}

TEST(XQWidget, WidgetFileCipherAndIds)
{
    const std::string& key = XQWidget::widgetFileKey();
    EXPECT_EQ(key.size(), 20u); // twenty single characters of the key table
    std::vector<uint8_t> bytes { '<', 'a', '/', '>' };
    // Applying the same function twice returns the original bytes, so it serves for both
    // directions. No data in gives no data out.
    auto enciphered = XQWidget::fileDataInWidget(bytes);
    ASSERT_TRUE(enciphered);
    EXPECT_NE(*enciphered, bytes);
    EXPECT_EQ(XQWidget::fileDataInWidget(enciphered), bytes);
    EXPECT_FALSE(XQWidget::fileDataInWidget(std::nullopt));

    // Obtained once, also when first asked from several threads.
    std::vector<const std::string*> seen(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &XQWidget::widgetFileKey(); });
    for (auto& thread : threads)
        thread.join();
    // Comparing addresses, not contents, shows that every call returns the same string object.
    for (const auto* each : seen)
        EXPECT_EQ(each, &key);

    // Letters, digits, "_" and "-" are accepted.
    for (const char* valid : { "A6000000000001", "my_widget-2", "Z" })
        EXPECT_TRUE(XQWidget::isValidWidgetId(valid)) << valid;
    // Separators and dots are refused, so an id cannot form a path such as "../A1". "A1\n" makes
    // sure that the check reaches the very end of the text.
    for (const char* invalid : { "", "..", "a/b", "a.b", "a b", "../A1", "A1\n", "中文" })
        EXPECT_FALSE(XQWidget::isValidWidgetId(invalid)) << invalid;
}

} // namespace
