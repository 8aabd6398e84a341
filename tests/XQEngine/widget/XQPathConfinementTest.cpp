/*
 * Checks which paths a widget may read or write once its text has been resolved and links have
 * been followed. A fixture builds real files, folders and symbolic links in a temporary sandbox,
 * then the tests ask for a path through read() or write() and look at whether one comes back, and
 * which. An empty answer means refusal. Resolving only grants a path; writing through it is a
 * separate call, tested last.
 */
#include "XQEngine/widget/XQPathConfinement.h"

#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Sandbox.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using widgettest::config;
using widgettest::writeText;
using widgettest::writeWidget;

// A fresh sandbox whose bundle holds the main widget W (the build's widget id) and, inside it, a
// sub-widget S; an outside folder holds a secret; links planted in W's "fs://" folder lead out.
class XQPathConfinementTest : public testing::Test {
protected:
    // The order matters: the main widget's config.xml must exist before the manager refreshes, and
    // the sub-widget's before it is loaded. The ASSERT lines stop the set-up early, since the
    // tests would otherwise report refusals that come from a missing widget and not from a rule.
    void SetUp() override
    {
        // Collects configuration-error alerts until SetUp returns, so that they do not reach
        // standard error.
        widgettest::CapturedAlerts quiet;
        writeWidget(widgetFolder(), config("A1"));
        writeText(widgetFolder() + "/index.html", "<p>W</p>");
        writeWidget(subWidgetFolder(), config("S1"));
        XQWgtManager::manager().refreshMainWidget();
        ASSERT_TRUE(XQWidget::mainWidget());
        m_subWidget = XQWidget::initWithConfigPath(subWidgetFolder() + "/config.xml", false, false);
        ASSERT_TRUE(m_subWidget);

        writeText(outside() + "/secret.txt", "secret");
        writeText(fsFolder() + "/photos/a.jpg", "jpg");
        writeText(documents() + "/xqfs/box/shared.txt", "box");
        writeText(documents() + "/xqfs/OTHER/data.txt", "other widget");
        writeText(library() + "/Tessaryn/SaveFile/preference", "{}");
        // Each link covers a different way out: a folder, an existing file, a target that does not
        // exist, a link to itself, and another area the widget may use. The targets are absolute,
        // so they mean the same wherever the link is followed from.
        ASSERT_EQ(::symlink(outside().c_str(), (fsFolder() + "/out").c_str()), 0);
        ASSERT_EQ(::symlink((outside() + "/secret.txt").c_str(), (fsFolder() + "/secret").c_str()), 0);
        ASSERT_EQ(::symlink((outside() + "/missing.txt").c_str(), (fsFolder() + "/dangling").c_str()), 0);
        ASSERT_EQ(::symlink((fsFolder() + "/loop").c_str(), (fsFolder() + "/loop").c_str()), 0);
        ASSERT_EQ(::symlink((documents() + "/xqfs/box").c_str(), (fsFolder() + "/tobox").c_str()), 0);
    }

    std::string widgetFolder() const { return m_scope.bundlePath() + "/widget"; }
    std::string subWidgetFolder() const { return widgetFolder() + "/wgt/S1"; }
    std::string documents() const { return base::Sandbox::current().documentsPath(); }
    std::string library() const { return base::Sandbox::current().libraryPath(); }
    std::string tmp() const { return base::Sandbox::current().tmpPath(); }
    std::string fsFolder() const { return documents() + "/xqfs/" + XQPrivacy::getWidgetId(); }
    // A sibling of the sandbox root, reached through "..", so nothing in it belongs to an area of
    // the sandbox.
    std::string outside() const { return m_scope.root() + "/../outside"; }

    // With no widget given, the request is judged as the main widget's; the tests pass m_subWidget
    // to ask for the other one.
    std::optional<std::string> read(
        const std::string& text, const std::shared_ptr<XQWidget>& widget = nullptr)
    {
        return XQPathConfinement::resolve(text, XQPathAccess::Read, std::nullopt, widget);
    }
    std::optional<std::string> write(
        const std::string& text, const std::shared_ptr<XQWidget>& widget = nullptr)
    {
        return XQPathConfinement::resolve(text, XQPathAccess::Write, std::nullopt, widget);
    }

    // Members are destroyed in reverse order of declaration. Declared first, this one refreshes
    // the manager after the sandbox scope has ended, so the manager does not keep a widget from a
    // folder that is gone. Moving it below m_scope would undo that.
    widgettest::ManagerReset m_reset; // destroyed last
    xqtest::SandboxScope m_scope;
    std::shared_ptr<XQWidget> m_subWidget;
};

TEST_F(XQPathConfinementTest, EachAreaGrantsWhatItsRuleSays)
{
    struct Case {
        std::string text;
        bool readable;
        bool writable;
    };
    const std::string root = base::Sandbox::current().rootPath();
    const std::vector<Case> cases = {
        { "fs://photos/a.jpg", true, true },
        { "fs://new/b.txt", true, true },
        { "fs://", true, false }, // the area's own folder: listed, never replaced
        { "box://shared.txt", true, true },
        { "cache://img.png", true, true },
        { "datacache://list.json", true, true },
        { "datacache://Tessaryn/Cache/img.png", true, true }, // the same folder as "cache://"
        { "cache://FetchwellCache/PermanentStore/x", false, false },
        { "datacache://WebKit/NetworkCache/x", false, false },
        { "datacache://Tessaryn/other", false, false },
        { "widget://index.html", true, false },
        { "index.html", true, false },
        { "package://Info.json", true, false },
        { "package://widget/index.html", true, false }, // the main widget's own package
        { "store://A2/index.html", false, false },
        { "file://" + tmp() + "/upload.bin", true, true },
        { tmp(), true, false },
        { library() + "/Tessaryn/SaveFile/preference", false, false },
        { documents() + "/Tessaryn/MainWidget/widget/index.html", false, false },
        { documents() + "/xqfs/OTHER/data.txt", false, false },
        { documents() + "/xqfs/wgt/OTHER/index.html", false, false },
        { documents() + "/xqfs", false, false },
        // The image modules' outputs in Documents are read back; nothing else there.
        { documents() + "/1765958400123.jpeg", true, false },
        { documents() + "/1765958400123.gif", true, false },
        { documents() + "/crash.log", false, false },
        { documents() + "/12.jpeg.txt", false, false },
        { documents() + "/.jpeg", false, false },
        { documents() + "/sub/12.jpeg", false, false },
        { root, false, false },
        { "widget://wgt/S1/config.xml", false, false }, // a sub-widget's package
        { "file:///etc/passwd", false, false },
        { "/etc/passwd", false, false },
        { "fs://../OTHER/data.txt", false, false },
        { "fs://%2e%2e/OTHER/data.txt", false, false },
        { std::string("fs://a\0b", 8), false, false },
        { "fs://a%00b", false, false },
        { "https://127.0.0.1/a.txt", false, false },
        { "assets-library://asset/a.JPG", false, false },
        { "", false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        // Only the grant is compared here, not the path. Many rows name files that were never
        // made, so a missing file by itself is no reason to refuse.
        EXPECT_EQ(read(test.text).has_value(), test.readable);
        EXPECT_EQ(write(test.text).has_value(), test.writable);
    }
}

TEST_F(XQPathConfinementTest, DecidesOnTheRealPathAfterLinks)
{
    // Links planted in the widget's own folder lead nowhere the page may not go by name.
    for (const char* text : { "fs://out/secret.txt", "fs://out", "fs://secret", "fs://out/new.txt",
             "fs://dangling", "fs://loop", "fs://loop/x" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read(text));
        EXPECT_FALSE(write(text));
    }
    // A link to another area answers that area's real path, under its rule.
    EXPECT_EQ(read("fs://tobox/shared.txt"), documents() + "/xqfs/box/shared.txt");
    // The existing part, "tobox", is replaced by the folder it links to, and the missing "new.txt"
    // is added behind it. The name of the link does not appear in the answer, so the caller works
    // on the path that was judged.
    EXPECT_EQ(write("fs://tobox/new.txt"), documents() + "/xqfs/box/new.txt");
    // The missing tail of a path is kept as written, and a folder's final "/" too.
    EXPECT_EQ(write("fs://photos/new/deeper/c.txt"), fsFolder() + "/photos/new/deeper/c.txt");
    EXPECT_EQ(read("fs://photos/"), fsFolder() + "/photos/");
}

TEST_F(XQPathConfinementTest, AWidgetReachesItsOwnAreasOnly)
{
    // The folder is named after the id in the sub-widget's config.xml, not after where its package
    // lies.
    std::string subFs = documents() + "/xqfs/S1";
    // The sub-widget's own package and "fs://" folder ...
    EXPECT_EQ(read("widget://config.xml", m_subWidget), subWidgetFolder() + "/config.xml");
    // This grants the path without making the file, so the refusal of the same path for the main
    // widget at the end is about ownership and holds although nothing is there.
    EXPECT_EQ(write("fs://notes.txt", m_subWidget), subFs + "/notes.txt");
    EXPECT_TRUE(write("box://from-s.txt", m_subWidget));
    // ... but not the main widget's, whose folder holds it.
    EXPECT_FALSE(read(widgetFolder() + "/index.html", m_subWidget));
    EXPECT_FALSE(read(fsFolder() + "/photos/a.jpg", m_subWidget));
    EXPECT_FALSE(read("package://widget/index.html", m_subWidget));
    // Nor does the main widget reach into the sub-widget's.
    EXPECT_FALSE(read(subWidgetFolder() + "/config.xml"));
    EXPECT_FALSE(read(subFs + "/notes.txt"));
}

TEST_F(XQPathConfinementTest, WriteFileReplacesFilesAndNeverAFolder)
{
    // Shows the intended order of calls: resolve for writing, check that a path came back, then
    // hand that path to writeFile.
    auto path = write("fs://photos/a.jpg");
    ASSERT_TRUE(path);
    EXPECT_TRUE(XQPathConfinement::writeFile(*path, std::string_view("new")));
    EXPECT_EQ(base::FileUtils::readText(*path).value_or(""), "new");

    auto folder = write("fs://photos");
    ASSERT_TRUE(folder);
    EXPECT_FALSE(XQPathConfinement::writeFile(*folder, std::string_view("16 bytes of junk")));
    EXPECT_TRUE(base::FileUtils::isDirectory(*folder));
    // The file inside must survive too: a folder removed and made again would pass the check above
    // but lose its contents.
    EXPECT_TRUE(base::FileUtils::isFile(*folder + "/a.jpg"));

    // Neither "made" nor "made/on" exists yet, so writeFile has to create the missing parents
    // itself.
    auto deep = write("fs://made/on/demand.txt");
    ASSERT_TRUE(deep);
    EXPECT_TRUE(XQPathConfinement::writeFile(*deep, std::string_view("x")));
    EXPECT_TRUE(base::FileUtils::isFile(*deep));
}

} // namespace
