/*
 * Checks how an address with a scheme, or a relative name, becomes a file path, and which ones are
 * refused because they would leave their folder. Most tests run in a temporary sandbox with a main
 * widget loaded and compare the answer with a path built from the sandbox's own folders. The
 * answer has three forms: a path, an address handed back unchanged or joined to a web base, or
 * nothing when the input is refused. Resolving can also create folders, which one test checks on
 * disk. The last test needs no sandbox, as its helpers work on text alone.
 */
#include "XQEngine/widget/XQPathResolver.h"

#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Bundle.h"
#include "platform/base/Sandbox.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

using widgettest::config;
using widgettest::writeWidget;

// A fresh sandbox whose bundle holds the main widget (id W, the build's widget id).
class XQPathResolverTest : public testing::Test {
protected:
    // Writes the widget's config.xml first, since the refresh looks for it. The folder is then
    // compared as text, because the expected paths below are built from widgetFolder() and would
    // all differ if the widget reported another spelling of it.
    void SetUp() override
    {
        widgettest::CapturedAlerts quiet;
        writeWidget(widgetFolder(), config("A1"));
        XQWgtManager::manager().refreshMainWidget();
        ASSERT_TRUE(XQWidget::mainWidget());
        ASSERT_EQ(XQWidget::mainWidget()->folderPath(), widgetFolder());
    }

    std::string widgetFolder() const { return m_scope.bundlePath() + "/widget"; }
    std::string documents() const { return base::Sandbox::current().documentsPath(); }
    std::string library() const { return base::Sandbox::current().libraryPath(); }
    std::string tmp() const { return base::Sandbox::current().tmpPath(); }
    static std::string widgetId() { return XQPrivacy::getWidgetId(); }

    // Declared before m_scope so that it is destroyed after it: the manager is refreshed once the
    // sandbox scope has ended and cannot carry this widget into a later test.
    widgettest::ManagerReset m_reset; // destroyed last
    xqtest::SandboxScope m_scope;
};

TEST_F(XQPathResolverTest, ResolvesSchemesAndRelativeNames)
{
    // When base is empty, a relative name is taken from the widget's folder. Otherwise it is taken
    // from the page that base names.
    struct Case {
        std::string url;
        std::optional<std::string> base;
        std::string expected;
    };
    const std::string folder = widgetFolder();
    const std::vector<Case> cases = {
        { "fs://photos/a.jpg", {}, documents() + "/xqfs/" + widgetId() + "/photos/a.jpg" },
        { "fs://photos/", {}, documents() + "/xqfs/" + widgetId() + "/photos/" },
        { "fs://", {}, documents() + "/xqfs/" + widgetId() },
        { "cache://img", {}, library() + "/Caches/Tessaryn/Cache/img" },
        { "datacache://list.json", {}, library() + "/Caches/list.json" },
        { "box://", {}, documents() + "/xqfs/box" },
        { "box://shared//a.txt", {}, documents() + "/xqfs/box/shared/a.txt" },
        { "store://A2/", {}, documents() + "/xqfs/appStore/A2/" },
        { "package://Info.json", {}, m_scope.bundlePath() + "/Info.json" },
        { "widget://html/main.html", {}, folder + "/html/main.html" },
        { "widget://html/", {}, folder + "/html/" },
        { "html/win.html", {}, folder + "/html/win.html" },
        { "../res/a.png", "file://" + folder + "/html/win.html", folder + "/res/a.png" },
        { "file://" + tmp() + "/x", {}, tmp() + "/x" },
        { "FILE://" + tmp() + "/x", {}, tmp() + "/x" },
        { documents() + "/notes.txt", {}, documents() + "/notes.txt" },
        { "", {}, "" },
        { "   ", {}, "   " },
        { " fs://a", {}, folder + "/ fs://a" },
        { "图片/a b.png", {}, folder + "/图片/a b.png" },
        { "img/a%20b.png", {}, folder + "/img/a%20b.png" },
        { "assets-library://asset/asset.JPG?id=1&ext=JPG", {},
            "assets-library://asset/asset.JPG?id=1&ext=JPG" },
        { "img/a.png", "https://example.com/p/index.html", "https://example.com/p/img/a.png" },
        { "https://example.com/a b", {}, "https://example.com/a b" },
        { "widget://index.html?appId=A1", {}, folder + "/index.html?appId=A1" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url + (test.base ? " against " + *test.base : std::string()));
        // A null widget stands for the main widget that SetUp loaded.
        EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL(test.url, test.base, nullptr), test.expected);
    }
}

TEST_F(XQPathResolverTest, EscapesResolveToNothing)
{
    const std::string folder = widgetFolder();
    const std::vector<std::pair<std::string, std::optional<std::string>>> escapes = {
        { "fs://../x", {} },
        { "fs://../box/x", {} },
        { "fs://a/../../A2/secret", {} },
        { "fs://%2e%2e/%2e%2e/x", {} },
        { "widget://../../etc/passwd", {} },
        { "widget://index.html?x=/../../../../../etc", {} },
        { "cache://../../Preferences/x", {} },
        { "datacache://../Preferences/com.xq.tests.json", {} },
        { "box://../" + widgetId() + "/x", {} },
        { "package://../sandbox/Documents", {} },
        { "store://../../x", {} },
        { "file:///etc/passwd", {} },
        { "file://relative/path", {} },
        // A file address is confined whatever the letter case of its scheme, and one without "//"
        // is never handed on as an address (web engines read "file:etc/x" as "/etc/x").
        { "FILE:///etc/passwd", {} },
        { "File:///etc/passwd", "https://example.com/p/index.html" },
        { "file:etc/passwd", {} },
        { "file:/etc/passwd", {} },
        { "file://" + documents() + "/../../../etc/passwd", {} },
        { "/etc/passwd", {} },
        { "../../../../../../../../etc/passwd", {} },
        { "../../../../../../../../etc/passwd", "file://" + folder + "/html/win.html" },
        { "/html/a.png", "file://" + folder + "/html/win.html" }, // the file system's root
        { "%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", {} },
        { "/var/mobile/Containers/Data/Application/99999999-8888-7777-6666-555555555555/Documents/xqfs/a",
            {} },
        { "relative/path", "not a url" },
        // The system's file calls end a path at a NUL byte, where ".." or another folder may stand.
        { "widget://.." + std::string(1, '\0') + "/x", {} },
        { "fs://../A2/secret" + std::string(1, '\0') + "/../../" + widgetId() + "/x", {} },
        { "fs://../A2/secret%00/../../" + widgetId() + "/x", {} },
        { "html/..%00/x", {} },
    };
    for (const auto& [url, base] : escapes) {
        SCOPED_TRACE(url);
        // A refusal is nullopt and not an empty string, which is the valid answer for empty input.
        EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL(url, base, nullptr), std::nullopt);
    }
    // Without a usable base only an address of its own stands.
    EXPECT_EQ(
        XQPathResolver::getPathWithXQSchemeURL("https://example.com/x", std::string("not a url"), nullptr),
        "https://example.com/x");
}

TEST_F(XQPathResolverTest, WidgetIdsMustBeSafeFolderNames)
{
    const std::string other = m_scope.root() + "/other";
    // The widget itself loads with such an id; only resolving refuses it. Joined as it stands,
    // "../" and the id would lead out of the "xqfs" folder that holds the widgets' files.
    auto unsafe = XQWidget::initWithConfigPath(writeWidget(other, config("../" + widgetId())));
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("fs://x", std::nullopt, unsafe), std::nullopt);
    // Without an id the base would be the "xqfs" folder itself, which is the parent of the other
    // widgets' folders. The number added to the folder name keeps each config.xml apart from the
    // last.
    auto nameless = XQWidget::initWithConfigPath(writeWidget(other + "2", "<widget/>"));
    ASSERT_TRUE(nameless);
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("fs://x", std::nullopt, nameless), std::nullopt);

    // A widget given explicitly resolves against its own folder and id.
    auto sub = XQWidget::initWithConfigPath(writeWidget(other + "3", config("A2")));
    ASSERT_TRUE(sub);
    EXPECT_EQ(
        XQPathResolver::getPathWithXQSchemeURL("fs://x", std::nullopt, sub), documents() + "/xqfs/A2/x");
    // The main widget is loaded as well, so an answer under its folder here would mean that the
    // widget argument was ignored.
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("a.html", std::nullopt, sub), other + "3/a.html");
    EXPECT_EQ(
        XQPathResolver::getPathWithXQSchemeURL("widget://a.html", std::nullopt, sub), other + "3/a.html");
}

TEST_F(XQPathResolverTest, MakesTheWritableBasesOnly)
{
    std::string fsBase = documents() + "/xqfs/" + widgetId();
    // If the folder were already there, the check after the call would prove nothing, so the test
    // stops here.
    ASSERT_FALSE(base::FileUtils::exists(fsBase));
    // The answer is dropped on purpose: only the folder made along the way matters.
    XQPathResolver::getPathWithXQSchemeURL("fs://a/b.txt");
    EXPECT_TRUE(base::FileUtils::isDirectory(fsBase));
    EXPECT_FALSE(base::FileUtils::exists(fsBase + "/a")); // only the base
    for (const char* url : { "cache://x", "datacache://x", "box://x", "store://x" })
        XQPathResolver::getPathWithXQSchemeURL(url);
    for (const std::string& folder :
        { library() + "/Caches/Tessaryn/Cache", documents() + "/xqfs/box", documents() + "/xqfs/appStore" })
        EXPECT_TRUE(base::FileUtils::isDirectory(folder)) << folder;
    // The bundle is only read from, so resolving a path in it must leave the disk as it was.
    XQPathResolver::getPathWithXQSchemeURL("package://newfolder/x");
    EXPECT_FALSE(base::FileUtils::exists(m_scope.bundlePath() + "/newfolder"));
}

TEST_F(XQPathResolverTest, ReportsPhotoLibraryAddresses)
{
    // This overload also reports, through its second argument, whether the address belongs to the
    // photo library.
    bool isAssets = false;
    EXPECT_EQ(XQPathResolver::getPathWithXQSchemeURL("assets-library://asset/a.JPG?id=1", isAssets),
        "assets-library://asset/a.JPG?id=1");
    EXPECT_TRUE(isAssets);
    EXPECT_TRUE(XQPathResolver::getPathWithXQSchemeURL("fs://a", isAssets));
    // The flag was true from the call before, so this shows that it is written on each outcome and
    // a caller may reuse the variable.
    EXPECT_FALSE(isAssets);
}

TEST(XQPathResolver, PathHelpers)
{
    // Repeated slashes at the joint and inside the second part become one, and a final one is
    // dropped. The root alone keeps its slash.
    EXPECT_EQ(XQPathResolver::joinPathComponent("/a/", "/b//c/"), "/a/b/c");
    EXPECT_EQ(XQPathResolver::joinPathComponent("/a", ""), "/a");
    EXPECT_EQ(XQPathResolver::joinPathComponent("/", ""), "/");
    EXPECT_EQ(XQPathResolver::normalizedPath("/a/./b/../c//"), "/a/c");
    // Nothing lies above the root, so a ".." there is dropped.
    EXPECT_EQ(XQPathResolver::normalizedPath("/../a"), "/a");
    // In a relative path a ".." with nothing before it has to stay. Here the second ".." cancels
    // "a" and the third has nothing left to cancel, so two remain in front of "b".
    EXPECT_EQ(XQPathResolver::normalizedPath("../a/../../b"), "../../b");

    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // Both paths are compared by whole segments after "." and ".." are worked out:
    // "/x/widget/../secret" becomes "/x/secret" and is outside, while "/x/widget/a/../b" becomes
    // "/x/widget/b" and is inside. The folder counts as inside itself, with or without a final
    // "/". A relative path is not inside an absolute folder. The root needs care, because adding a
    // "/" to it before comparing would give "//", which "/anything" does not start with.
    for (const auto& test : std::vector<Case> {
             { "/x/widget/a.html", "/x/widget", true },
             { "/x/widget", "/x/widget/", true },
             { "/x/widget2/a.html", "/x/widget", false }, // a prefix of the text, not of the path
             { "/y/x/widget/a.html", "/x/widget", false }, // contains the folder, elsewhere
             { "/x/widget/../secret", "/x/widget", false },
             { "/x/widget/a/../b", "/x/widget", true },
             { "x/widget/a", "/x/widget", false },
             { "/anything", "/", true },
         }) {
        SCOPED_TRACE(std::string(test.path) + " in " + test.folder);
        EXPECT_EQ(XQPathResolver::isPathInside(test.path, test.folder), test.inside);
    }
}

} // namespace
