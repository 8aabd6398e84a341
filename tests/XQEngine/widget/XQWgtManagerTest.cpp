/*
 * Takes the shared XQWgtManager through whole starts: a test writes widget folders into a sandbox,
 * calls refreshMainWidget and looks at which copy became the main widget. The choice rests on the
 * stored version and document path, on the verifier's answer and on whether WiFi sync is enabled.
 * refreshMainWidget also stores the current version and path, so a second call acts as a later
 * start. The manager, the engine configuration and the verifier's static members outlive a single
 * test, so the fixture has to put them back. Further tests look up widgets by id, path and folder,
 * and follow the current widget.
 */
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQEngineResource.h"

#include "XQEngine/elements/XQAlertController.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQMProtocol.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQPrivacy.h"
#include "platform/base/Locale.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/AlertAction.h"
#include "tests/XQEngine/widget/WidgetTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

// The updated-copy verifier the manager finds by name; it answers as the tests say.
class XQWgtVerifier : public XQMProtocol {
public:
    // Static because the tests hold no pointer to the instance that the manager uses; they steer
    // it and read its calls through the class.
    static inline bool failPreparation = false;
    static inline bool finished = false;
    static inline std::vector<std::string> calls;

    bool prepareVerifyFailed() override { return failPreparation; }
    void verify() override { calls.push_back("verify"); }
    void stopVerify() override { calls.push_back("stopVerify"); }
    bool verifyFinished() override { return finished; }
};

// Makes the class known under its name; without it the manager's lookup would not find this
// verifier.
XQ_REGISTER_CLASS(XQWgtVerifier, XQObject)
{
}

namespace {

using widgettest::config;
using widgettest::writeWidget;

class XQWgtManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Version 1.0 is the running one, against which the stored XQAppVersion is compared.
        m_scope.setInfo(base::Value {
            { "CFBundleIdentifier", "com.xq.tests" }, { "CFBundleShortVersionString", "1.0" } });
        XQWgtVerifier::failPreparation = false;
        XQWgtVerifier::finished = false;
        XQWgtVerifier::calls.clear();
    }

    // Done here and not in the test that enables it, so that it also happens when an assertion
    // ends that test early.
    void TearDown() override { XQEngine::engine()->configuration()->setEnableWifiSync(false); }

    XQWgtManager& manager() { return XQWgtManager::manager(); }
    std::string bundleWidget() const { return m_scope.bundlePath() + "/widget"; }
    static std::string updatedWidget() { return XQWgtManager::updatedWidgetPath(); }
    static base::UserDefaults& defaults() { return base::UserDefaults::standard(); }

    // The default preference is the one that FirstStartTakesTheBundleCopy later expects in the
    // user defaults. The ids B1 and U1 differ between the copies, so a test can see that neither
    // becomes the id of the main widget.
    void writeBundleWidget(std::string_view inner = "<preference name=\"smartUpdate\" value=\"true\"/>")
    {
        writeWidget(bundleWidget(), config("B1", "<name>Bundle</name>" + std::string(inner)));
    }
    void writeUpdatedWidget() { writeWidget(updatedWidget(), config("U1", "<name>Updated</name>")); }

    // A start that has run before with this version and sandbox.
    void startOnce()
    {
        // Stores the version and the document path, which makes the next refresh a repeated start.
        // A first start also deletes the updated copy, so tests write that copy after this call.
        manager().refreshMainWidget();
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(manager().mainWidget());
    }

    std::string mainName() const
    {
        auto main = XQWgtManager::manager().mainWidget();
        // A missing widget and a widget without a name both give "(none)", so a failed comparison
        // prints text and nothing empty is dereferenced.
        return main && main->name() ? *main->name() : std::string("(none)");
    }

    // Members are destroyed in reverse order of declaration, so this one has to stay first to
    // outlast the sandbox and the captures.
    widgettest::ManagerReset m_reset; // destroyed last
    xqtest::SandboxScope m_scope;
    widgettest::CapturedAlerts m_alerts;
    widgettest::CapturedFonts m_fonts;
};

TEST_F(XQWgtManagerTest, FirstStartTakesTheBundleCopy)
{
    writeBundleWidget();
    writeUpdatedWidget();
    manager().refreshMainWidget();

    // No version is stored yet, so the bundle copy wins although an updated one is present.
    EXPECT_EQ(mainName(), "Bundle");
    EXPECT_TRUE(manager().needCopyFromBundle());
    EXPECT_TRUE(manager().mainWidget()->isMainWidget());
    EXPECT_EQ(manager().mainWidget()->widgetId(), XQPrivacy::getWidgetId());
    EXPECT_FALSE(base::FileUtils::exists(updatedWidget())); // the updated copy is gone
    EXPECT_EQ(defaults().objectForKey("XQAppVersion"), "1.0");
    EXPECT_EQ(defaults().objectForKey("appDocumentPath"), XQPathResolver::appDocumentPath());
    EXPECT_EQ(defaults().objectForKey("smartUpdate"), true);
    EXPECT_TRUE(m_alerts.alerts().empty());
    // For the bundle copy a running verification is stopped and none is begun.
    EXPECT_EQ(XQWgtVerifier::calls, std::vector<std::string> { "stopVerify" });
}

TEST_F(XQWgtManagerTest, SameVersionTakesTheUpdatedCopyWithTheBundleId)
{
    writeBundleWidget();
    startOnce();
    writeUpdatedWidget();
    // startOnce has already logged a call; clearing the list leaves only what the next refresh
    // does.
    XQWgtVerifier::calls.clear();
    manager().refreshMainWidget();

    EXPECT_EQ(mainName(), "Updated");
    EXPECT_EQ(manager().mainWidget()->folderPath(), updatedWidget());
    EXPECT_EQ(manager().mainWidget()->widgetId(), XQPrivacy::getWidgetId()); // B's id, not "U1"
    EXPECT_FALSE(manager().needCopyFromBundle());
    EXPECT_EQ(XQWgtVerifier::calls, std::vector<std::string> { "verify" });

    // takeEffect is checked only once the verifier reports that it has finished; the flag was
    // false up to here.
    XQWgtVerifier::finished = true;
    EXPECT_TRUE(manager().takeEffect());
}

TEST_F(XQWgtManagerTest, ConditionsThatGoBackToTheBundle)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each case spoils one condition of a start that would otherwise take the updated copy.
    // Versions have to be equal, not just in order: with 1.0 running, both 2.0 and 0.9 lead back
    // to the bundle, and so does the number 1, which is not text.
    const std::vector<Case> cases = {
        { "no config.xml in the updated copy",
            [this] { ASSERT_TRUE(base::FileUtils::createDirectory(updatedWidget() + "/html")); } },
        { "a lower version was seen last",
            [this] {
                writeUpdatedWidget();
                defaults().setString("2.0", "XQAppVersion");
            } },
        { "a higher version was seen last",
            [this] {
                writeUpdatedWidget();
                defaults().setString("0.9", "XQAppVersion");
            } },
        { "the stored version is no text",
            [this] {
                writeUpdatedWidget();
                defaults().setInteger(1, "XQAppVersion");
            } },
        { "the sandbox moved",
            [this] {
                writeUpdatedWidget();
                defaults().setString("/elsewhere/Documents", "appDocumentPath");
            } },
        { "the verifier refuses the copy",
            [this] {
                writeUpdatedWidget();
                XQWgtVerifier::failPreparation = true;
            } },
        { "the updated copy cannot be read",
            [] { writeWidget(XQWgtManager::updatedWidgetPath(), "<widget><name>broken</widget>"); } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The case in which the verifier refuses leaves this flag set, and it would carry over
        // into the next round.
        XQWgtVerifier::failPreparation = false;
        writeBundleWidget();
        startOnce();
        test.arrange();
        manager().refreshMainWidget();
        EXPECT_EQ(mainName(), "Bundle");
        EXPECT_TRUE(manager().needCopyFromBundle());
        EXPECT_FALSE(base::FileUtils::exists(updatedWidget()));
        // Going back also rewrites the stored version and path that a case has altered, so a later
        // start can accept an updated copy again.
        EXPECT_EQ(defaults().objectForKey("XQAppVersion"), "1.0");
        EXPECT_EQ(defaults().objectForKey("appDocumentPath"), XQPathResolver::appDocumentPath());
    }
    // An updated copy that cannot be parsed is dropped without a message, because the bundle copy
    // can still take its place.
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(XQWgtManagerTest, UnreadableConfigShowsTheAlert)
{
    // The fixture otherwise captures alerts; here they must reach the controller's queue, which
    // the test reads below.
    m_alerts.letTheEngineShowThem();
    // The name element is never closed, so the XML is not well formed, and with no other copy to
    // use there is no main widget.
    writeWidget(bundleWidget(), "<widget id=\"B1\"><name>x</widget>");
    manager().refreshMainWidget();
    EXPECT_FALSE(manager().mainWidget());

    // The engine's alert, without a title, with one button.
    auto queued = XQAlertController::queuedAlerts();
    ASSERT_EQ(queued.size(), 1u);
    auto alert = queued.front();
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), engineLocalizedString("config.xml解析出错"));
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), engineLocalizedString("退出"));

    // Outside an embedding host the button ends the application.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, so the exit does not end the test run. The condition is
    // false throughout, which keeps the run loop turning until the action has ended the process or
    // the limit is reached.
    EXPECT_EXIT(
        {
            alert->triggerAction(0);
            base::RunLoop::main().runUntil([] { return false; }, 5);
        },
        testing::ExitedWithCode(0), "");
    // Only the child pressed the button, so in this process the alert is still queued and would
    // reach later tests.
    XQAlertController::resetForTesting();
}

TEST_F(XQWgtManagerTest, IDEModeChoices)
{
    XQEngine::engine()->configuration()->setEnableWifiSync(true);

    // A test package from the IDE is used as it is.
    writeWidget(bundleWidget(), "<widget id=\"B1\" loader=\"true\"><name>Bundle</name></widget>");
    manager().refreshMainWidget();
    EXPECT_EQ(mainName(), "Bundle");
    EXPECT_TRUE(manager().isIDETestPackage());
    EXPECT_TRUE(manager().needCopyFromBundle());
    EXPECT_FALSE(manager().customLoaderWidgetNotFound());

    // Otherwise the synchronised copy, when there is none the bundle copy and a message.
    writeBundleWidget();
    // With no synchronised folder yet, the bundle copy is used and the flag records that the
    // project was not found.
    manager().refreshMainWidget();
    EXPECT_EQ(mainName(), "Bundle");
    EXPECT_TRUE(manager().customLoaderWidgetNotFound());
    EXPECT_FALSE(manager().isIDETestPackage());
    // The text follows the preferred languages at the time of the call, so both versions can be
    // read without another refresh.
    base::Locale::setPreferredLanguages({ "en-US" });
    EXPECT_EQ(manager().customLoaderWidgetNotFoundDesc(),
        "No project with ID " + XQPrivacy::getWidgetId()
            + " was found in the debugging path. Please try again after device synchronization via WiFi or "
              "USB.");
    base::Locale::setPreferredLanguages({ "zh-Hans-CN" });
    EXPECT_EQ(manager().customLoaderWidgetNotFoundDesc(),
        "调试路径下未找到ID为" + XQPrivacy::getWidgetId() + "的项目，请通过WiFi或者USB进行真机同步后再试。");
    base::Locale::setPreferredLanguages({});

    // The synchronised copy is found by its folder name, which must be the build's widget id; the
    // S1 in its config plays no part and is replaced by that id.
    std::string synced = XQPathResolver::filePathInXQFS("wgt/" + XQPrivacy::getWidgetId());
    writeWidget(synced, config("S1", "<name>Synced</name>"));
    manager().refreshMainWidget();
    EXPECT_EQ(mainName(), "Synced");
    EXPECT_TRUE(manager().mainWidget()->isMainWidget());
    EXPECT_EQ(manager().mainWidget()->widgetId(), XQPrivacy::getWidgetId());
    // The flag describes the latest refresh only, so finding the copy clears it.
    EXPECT_FALSE(manager().customLoaderWidgetNotFound());
    EXPECT_TRUE(m_alerts.alerts().empty());
}

TEST_F(XQWgtManagerTest, FindsWidgetsById)
{
    writeBundleWidget();
    startOnce();
    // A5 exists both in the bundle and in the synchronised folder, which shows the order of
    // search: the bundle's copy is found first.
    writeWidget(bundleWidget() + "/wgt/A5", config("A5", "<name>Sub</name>"));
    writeWidget(XQPathResolver::filePathInXQFS("wgt/A5"), config("A5", "<name>Synced</name>"));
    writeWidget(XQPathResolver::filePathInXQFS("appStore/A6"), config("A6", "<name>Store</name>"));

    auto sub = manager().widgetWithId("A5");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->name(), "Sub");
    EXPECT_FALSE(sub->isMainWidget());
    // Answered from the cache, without reading any file.
    base::FileUtils::removeRecursively(bundleWidget() + "/wgt");
    EXPECT_EQ(manager().widgetWithId("A5"), sub);
    // A6 exists only under appStore, so that folder is searched too, and the static function on
    // XQWidget reaches the same widgets.
    EXPECT_EQ(XQWidget::widgetWithId("A6")->name(), "Store");
    EXPECT_FALSE(manager().widgetWithId("A7"));
    // An id has to be a single folder name; an empty one, or one with path steps, could point
    // outside the widget folders.
    for (const char* unsafe : { "../widget", "", "A5/../A6" })
        EXPECT_FALSE(manager().widgetWithId(unsafe)) << unsafe;

    // The cache is emptied with the main widget.
    manager().refreshMainWidget();
    // The bundle's A5 was deleted above, so once the cache is empty the search goes on to the
    // synchronised copy.
    EXPECT_EQ(manager().widgetWithId("A5")->name(), "Synced");

    auto path = manager().widgetWithPath(XQPathResolver::filePathInXQFS("appStore/A6"));
    ASSERT_TRUE(path);
    EXPECT_NE(path, manager().widgetWithPath(XQPathResolver::filePathInXQFS("appStore/A6"))); // not cached
    EXPECT_FALSE(manager().widgetWithPath(m_scope.root()));
}

TEST_F(XQWgtManagerTest, ListsSynchronisedWidgets)
{
    writeBundleWidget();
    startOnce();
    std::string folder = XQPathResolver::filePathInXQFS("wgt");
    // A folder that does not exist gives no list either.
    EXPECT_FALSE(manager().getFsWidgets());
    ASSERT_TRUE(base::FileUtils::createDirectory(folder));
    EXPECT_FALSE(manager().getFsWidgets()); // empty gives nothing, not an empty list

    writeWidget(folder + "/A2", config("A2", "<name>Two</name>"));
    writeWidget(folder + "/A3", "<widget><name>Nameless</name></widget>");
    ASSERT_TRUE(base::FileUtils::createDirectory(folder + "/A4"));
    writeWidget(folder + "/A5", "<widget><broken></widget>");
    // A4 has no config and A5 cannot be parsed, so both are left out. A3 has no id but is still
    // listed, just without the widgetId entry.
    auto list = manager().getFsWidgets();
    ASSERT_TRUE(list);
    EXPECT_EQ(*list,
        base::Value::array({
            base::Value { { "name", "Two" }, { "widgetId", "A2" }, { "iconPath", folder + "/A2/icon" } },
            base::Value { { "name", "Nameless" }, { "iconPath", folder + "/A3/icon" } },
        }));
}

TEST_F(XQWgtManagerTest, CurrentWidgetFollowsTheTopWidgetController)
{
    writeBundleWidget();
    startOnce();
    // With no widget controller on top, the main widget is the current one.
    EXPECT_EQ(manager().currentWidget(), manager().mainWidget());
    auto other = XQWidget::initWithConfigPath(writeWidget(m_scope.root() + "/other", config("A8")));
    {
        // The hook stands in for the top controller only inside this block; after it the main
        // widget answers again.
        xqtest::HookScope top(XQWgtManager::topWidgetControllerWidget(), [other] { return other; });
        EXPECT_EQ(XQWidget::currentWidget(), other);
    }
    EXPECT_EQ(XQWidget::currentWidget(), manager().mainWidget());
}

} // namespace
