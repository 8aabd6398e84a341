// The stand-alone start, from the delegate's creation to the main widget's first page in real
// WebKit, on the manual clock: the process preparation, the launch work's order, the launch
// window's removal, the restart in place and the consent gate.

#include "tests/XQEngine/app/startup/StartupTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/app/XQAManager.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQAppDelegateSlot.h"
#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQPrivacyPolicyManager.h"
#include "XQEngine/bridge/KIVEvent.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/elements/XQAlertController.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Sandbox.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Window.h"
#include "platform/web/WebContext.h"

// A module whose launch hook notes whether the main window exists yet, and a handler that notes
// the same when it hears of the launch.
class StartupTestLaunchModule : public XQObject { };
XQ_REGISTER_CLASS(StartupTestLaunchModule, XQObject)
{
    cls.classMethod("onAppLaunch:", [](const base::Value&) {
        auto delegate = XQAppDelegate::appDelegate();
        startuptest::launchLog().push_back(
            std::string("module window=") + (delegate && delegate->window() ? "1" : "0"));
    });
}
[[maybe_unused]] const bool registeredStartupLaunchModule
    = (XQRegisterModule("startupTestLaunch", XQRuntime::getClass("StartupTestLaunchModule")), true);

class StartupTestHandler : public XQObject { };
XQ_REGISTER_CLASS(StartupTestHandler, XQObject)
{
    cls.instanceMethod("application:didFinishLaunchingWithOptions:",
        [](StartupTestHandler&, const std::shared_ptr<XQInvocation>&) {
            auto delegate = XQAppDelegate::appDelegate();
            startuptest::launchLog().push_back(std::string("handler window=")
                + (delegate && delegate->window() ? "1" : "0")
                + " url=" + delegate->urls().openUrlString().value_or(""));
        });
}

namespace startuptest {
namespace {

    std::string sandboxPath(bool documents, const std::string& relative)
    {
        const auto& sandbox = base::Sandbox::current();
        return base::FileUtils::joinPath(
            documents ? sandbox.documentsPath() : sandbox.libraryPath(), relative);
    }

    void writeFile(const std::string& path, const std::string& text)
    {
        ASSERT_TRUE(base::FileUtils::createDirectory(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(base::FileUtils::writeAtomically(path, text));
    }

    // Counts the event-centre sends of one event name.
    class EventCounter {
    public:
        explicit EventCounter(std::string name)
            : m_name(std::move(name))
        {
            base::NotificationCenter::defaultCenter().addObserver(
                this, KIVEventCenter::customNotification, [this](const base::Notification& note) {
                    auto event = note.objectAs<KIVEvent>();
                    if (event && event->name() == m_name)
                        ++m_count;
                });
        }
        ~EventCounter() { base::NotificationCenter::defaultCenter().removeObservers(this); }
        int count() const { return m_count; }

    private:
        std::string m_name;
        int m_count = 0;
    };

    constexpr const char* customAgent = "XQStartupTest/1";

    // Creating the delegate prepares the process: the engine directories, an empty temporary
    // directory, local storage moved where the web engine keeps it, and the user agent
    // registered and used by the first page.
    TEST_F(StartupTest, CreatingTheDelegatePreparesTheProcess)
    {
        writeMainWidget({ { "userAgent", customAgent } });
        std::string tmp = base::Sandbox::current().tmpPath();
        writeFile(tmp + "/left-over/file.txt", "old");
        std::string storage = sandboxPath(false, "WebKit/WebsiteData/LocalStorage");
        writeFile(sandboxPath(true, "Tessaryn/SaveFile/file__0.localstorage"), "moved");
        writeFile(sandboxPath(true, "Tessaryn/SaveFile/kept.localstorage"), "older");
        writeFile(sandboxPath(true, "Tessaryn/SaveFile/notes.txt"), "stays");
        writeFile(base::Sandbox::current().cachesPath() + "/cache__0.localstorage", "moved too");
        writeFile(storage + "/kept.localstorage", "newer");

        auto delegate = start();
        ASSERT_TRUE(delegate);

        for (const auto& directory : XQProcessPreparation::engineDirectories()) {
            SCOPED_TRACE(directory.path);
            EXPECT_TRUE(base::FileUtils::isDirectory(sandboxPath(directory.inDocuments, directory.path)));
        }
        EXPECT_EQ(XQProcessPreparation::engineDirectories().size(), 7u);
        EXPECT_TRUE(base::FileUtils::isDirectory(tmp));
        EXPECT_EQ(base::FileUtils::listDirectory(tmp), std::vector<std::string>());

        EXPECT_EQ(base::FileUtils::readText(storage + "/file__0.localstorage"), "moved");
        EXPECT_EQ(base::FileUtils::readText(storage + "/cache__0.localstorage"), "moved too");
        // A file already there wins; the older one stays where it was.
        EXPECT_EQ(base::FileUtils::readText(storage + "/kept.localstorage"), "newer");
        EXPECT_EQ(
            base::FileUtils::readText(sandboxPath(true, "Tessaryn/SaveFile/kept.localstorage")), "older");
        EXPECT_TRUE(base::FileUtils::isFile(sandboxPath(true, "Tessaryn/SaveFile/notes.txt")));
        auto& defaults = base::UserDefaults::standard();
        EXPECT_EQ(defaults.stringForKey("WebDatabaseDirectory"), storage);
        EXPECT_EQ(defaults.stringForKey("WebKitLocalStorageDatabasePathPreferenceKey"), storage);

        std::string expectedAgent = web::WebContext::shared().webKitUserAgent() + " " + customAgent;
        EXPECT_EQ(defaults.stringForKey(XQUserAgentStore::defaultsKey), expectedAgent);
        EXPECT_EQ(delegate->userAgents().userAgent(), expectedAgent);
        EXPECT_EQ(delegate->process().hashValue().size(), 20u);
        EXPECT_TRUE(delegate->process().language());

        ASSERT_TRUE(waitForRootPage());
        EXPECT_EQ(evaluate(*rootPage(), "navigator.userAgent"), base::Value(expectedAgent));

        // A second delegate prepares nothing and leaves the first one in place.
        writeFile(tmp + "/second.txt", "stays");
        auto second = XQAppDelegate::create();
        EXPECT_EQ(XQAppDelegate::appDelegate(), delegate);
        EXPECT_TRUE(base::FileUtils::isFile(tmp + "/second.txt"));
    }

    // The launch work runs the module launch hooks before the main window exists and tells the
    // handlers after it, with the launch URL recorded; the first page loads in the main window
    // under the launch window, and the delegate proxy becomes the application's delegate.
    TEST_F(StartupTest, LaunchWorkRunsInOrderAndTheFirstPageLoads)
    {
        writeMainWidget();
        auto handler = std::make_shared<StartupTestHandler>();
        auto delegate = start(base::Value { { XQLaunchOptionsURLKey, "xqstartup://open?a=1" } },
            [&](XQAppDelegate& made) { made.handlers().addAppHandle(handler); });
        ASSERT_TRUE(delegate);

        EXPECT_EQ(launchLog(),
            (std::vector<std::string> { "module window=0", "handler window=1 url=xqstartup://open?a=1" }));
        EXPECT_EQ(delegate->urls().appParam(), (base::Value { { "a", "1" } }));
        ASSERT_TRUE(delegate->window());
        EXPECT_FALSE(delegate->window()->isHidden());
        EXPECT_EQ(delegate->keyWindow(), delegate->window());
        ASSERT_TRUE(delegate->launchWindows().isShowLaunchWindow());
        EXPECT_EQ(delegate->topWindow(),
            std::static_pointer_cast<ui::Window>(delegate->launchWindows().launchWindow()));
        EXPECT_GT(delegate->launchWindows().launchWindow()->windowLevel(), delegate->window()->windowLevel());
        EXPECT_EQ(XQAppDelegateSlot::shared().delegate(), delegate->handlers().appDelegateProxy());
        // The permission service is the first handler, registered as the delegate was made.
        EXPECT_EQ(delegate->handlers().appHandleArray(),
            (XQAppHandleArray { XQPermissionManager::sharedManager(), handler }));

        ASSERT_TRUE(waitForRootPage());
        EXPECT_TRUE(rootPage()->url().value_or("").ends_with("/widget/index.html"))
            << rootPage()->url().value_or("");
        EXPECT_EQ(evaluate(*rootPage(), "document.title"), base::Value("start"));
    }

    // An address that opens the running application reaches a real page listening for
    // "appintent", with its query as the page parameters.
    TEST_F(StartupTest, OpenURLReachesAPageListeningForAppIntent)
    {
        writeMainWidget();
        // The page-side bridge: the engine scripts of the build and the "kiv" module.
        ASSERT_TRUE(xqtest::installEngineScripts(m_scope));
        writeBundleFile("module.json", R"([{"name": "kiv", "class": "XQKIV"}])");
        struct ForgetResources {
            ~ForgetResources() { XQEngineResource::resetForTesting(); }
        } forgetResources;
        auto delegate = start();
        ASSERT_TRUE(delegate);
        ASSERT_TRUE(waitForRootPage());
        auto page = rootPage();
        // The main widget's first page gets its bridge a moment after it loads.
        m_clock.advance(1);
        ASSERT_TRUE(xqtest::waitFor([&] {
            return evaluate(*page, "typeof kiv !== 'undefined' && typeof kiv.addEventListener === 'function'")
                == base::Value(true);
        }));
        evaluate(*page,
            "kiv.addEventListener({ name: 'appintent' }, function (ret) {"
            "  window.intents = (window.intents || []).concat([ret]); }); true");
        delegate->urls().openURL(
            "xqdemo://open?id=42&name=hello%20world", std::string("com.example.mail"), base::Value());
        ASSERT_TRUE(xqtest::waitFor(
            [&] { return evaluate(*page, "(window.intents || []).length") == base::Value(1); }));
        base::Value intent
            = base::Value::parse(evaluate(*page, "JSON.stringify(window.intents[0])").get<std::string>());
        EXPECT_EQ(intent["iosUrl"], "xqdemo://open?id=42&name=hello%20world") << intent.dump();
        EXPECT_EQ(intent["appParam"], (base::Value { { "id", "42" }, { "name", "hello world" } }))
            << intent.dump();
        EXPECT_EQ(intent["sourceAppId"], "com.example.mail") << intent.dump();
    }

    // The launch window goes 3 s after the main window was built, unless the widget's "autoLaunch"
    // is false: then it stays until a page removes it.
    TEST_F(StartupTest, LaunchWindowGoesAtThreeSecondsUnlessTheWidgetKeepsIt)
    {
        struct Case {
            const char* autoLaunch;
            bool goneAtThreeSeconds;
        };
        for (const Case& entry : { Case { nullptr, true }, Case { "true", true }, Case { "false", false } }) {
            SCOPED_TRACE(entry.autoLaunch ? entry.autoLaunch : "(default)");
            std::map<std::string, std::string> preferences;
            if (entry.autoLaunch)
                preferences["autoLaunch"] = entry.autoLaunch;
            writeMainWidget(preferences);
            auto delegate = start();
            ASSERT_TRUE(delegate);
            m_clock.advance(2.9);
            EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
            m_clock.advance(0.2);
            EXPECT_EQ(delegate->launchWindows().isShowLaunchWindow(), !entry.goneAtThreeSeconds);
            m_clock.advance(10);
            EXPECT_EQ(delegate->launchWindows().isShowLaunchWindow(), !entry.goneAtThreeSeconds);
            delegate->launchWindows().removeLaunchView();
            EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
            TearDown();
            SetUp();
        }
    }

    // A restart tells observers, forgets the cached state, shows the launch window again and
    // builds a new main window whose first page loads; the launch window goes 3 s later. A
    // restart that fell due in the background runs at the return to the foreground.
    TEST_F(StartupTest, RebootAppRebuildsTheMainWindow)
    {
        writeMainWidget();
        auto delegate = start(base::Value { { XQLaunchOptionsURLKey, "xqstartup://open?a=1" } });
        ASSERT_TRUE(delegate);
        ASSERT_TRUE(waitForRootPage());
        m_clock.advance(3.1);
        ASSERT_FALSE(delegate->launchWindows().isShowLaunchWindow());
        auto firstWindow = delegate->window();
        auto firstPage = rootPage();
        XQGlobalData::globalData()->setObject(base::Value("kept"), "key");
        delegate->notifications().sendNoticeClickedEventWithType(
            XQNoticeClickedType::LocalNotification, base::Value("tap"));

        EventCounter willReboot("willRebootApp");
        delegate->rebootApp();
        EXPECT_EQ(willReboot.count(), 1);
        EXPECT_TRUE(XQGlobalData::globalData()->objectForKey("key").isNone());
        EXPECT_FALSE(delegate->urls().openUrlString());
        EXPECT_FALSE(delegate->urls().appParam());
        EXPECT_FALSE(delegate->notifications().noticeClickedUserInfo());
        EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
        ASSERT_TRUE(delegate->window());
        EXPECT_NE(delegate->window(), firstWindow);
        EXPECT_TRUE(firstWindow->isHidden());
        EXPECT_FALSE(firstWindow->rootViewController());
        ASSERT_TRUE(waitForRootPage());
        EXPECT_NE(rootPage(), firstPage);
        EXPECT_EQ(evaluate(*rootPage(), "document.title"), base::Value("start"));
        m_clock.advance(3.1);
        EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());

        auto secondWindow = delegate->window();
        delegate->setNeedRebootApp();
        XQAppDelegateSlot::shared().send("applicationWillEnterForeground:", { XQValue() });
        EXPECT_EQ(willReboot.count(), 2);
        EXPECT_FALSE(delegate->needRebootApp());
        EXPECT_NE(delegate->window(), secondWindow);
    }

    // With a consent page the whole launch work waits: no launch hook, no handler, no main window,
    // and the launch window stays, also through a restart the consent page asks for; consent runs
    // it once, builds one main window, and the launch window goes 3 s later.
    TEST_F(StartupTest, ConsentGateHoldsTheLaunchWorkUntilConsent)
    {
        writeMainWidget({ { "privacyPromptMode", "custom" } });
        writeBundleFile(XQPrivacyPolicyManager::privacyPagePath, "// the consent page\n");
        auto handler = std::make_shared<StartupTestHandler>();
        // The statistics of this start only (an earlier test's may still count).
        XQAManager::resetForTesting();
        auto delegate = start(
            base::Value::object(), [&](XQAppDelegate& made) { made.handlers().addAppHandle(handler); });
        ASSERT_TRUE(delegate);
        auto& privacy = XQPrivacyPolicyManager::sharedManager();

        EXPECT_TRUE(privacy.showingPrivacy());
        EXPECT_TRUE(launchLog().empty());
        EXPECT_FALSE(delegate->window());
        EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
        m_clock.advance(5);
        delegate->launchWindows().removeLaunchView();
        EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
        EXPECT_FALSE(delegate->window());
        EXPECT_TRUE(launchLog().empty());

        EventCounter willReboot("willRebootApp");
        delegate->rebootApp();
        EXPECT_EQ(willReboot.count(), 1);
        m_clock.advance(5);
        EXPECT_FALSE(delegate->window());
        EXPECT_TRUE(privacy.showingPrivacy());
        EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
        EXPECT_TRUE(launchLog().empty());
        EXPECT_FALSE(XQAManager::sharedManager()->timer()) << "statistics started before consent";

        privacy.setDidAgreePrivacyPolicy(true);
        EXPECT_TRUE(base::UserDefaults::standard().boolForKey(XQPrivacyPolicyManager::agreedDefaultsKey));
        EXPECT_EQ(launchLog(), (std::vector<std::string> { "module window=0", "handler window=1 url=" }));
        auto window = delegate->window();
        EXPECT_TRUE(XQAManager::sharedManager()->timer());
        ASSERT_TRUE(waitForRootPage());
        m_clock.advance(3.1);
        EXPECT_EQ(delegate->window(), window);
        EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
        // Agreeing again runs nothing twice.
        privacy.setDidAgreePrivacyPolicy(true);
        EXPECT_EQ(launchLog().size(), 2u);
    }

    // A main widget whose config.xml cannot be read: the launch shows the engine's alert, whose
    // one button ends the application the one way the engine ends it (the program's end).
    TEST_F(StartupTest, TheConfigurationAlertsButtonEndsTheApplication)
    {
        writeBundleFile("widget/config.xml", "<widget id=\"A6000000000068\"><name>");
        std::vector<int> exits;
        xqtest::HookScope<void(int)> programEnd(
            XQAppDelegateServices::exitProcess(), [&](int status) { exits.push_back(status); });
        // The widget manager keeps its choice for the process: it chooses again as the delegate
        // is made, as at a first launch.
        ASSERT_TRUE(start(
            base::Value::object(), [](XQAppDelegate&) { XQWgtManager::manager().refreshMainWidget(); }));
        EXPECT_FALSE(XQWidget::mainWidget());
        m_clock.advance(1);
        auto alert = XQAlertController::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(exits.empty());
        EXPECT_TRUE(alert->triggerAction(size_t { 0 }));
        m_clock.advance(1);
        ASSERT_FALSE(exits.empty());
        EXPECT_EQ(exits.front(), 0);
        XQAlertController::resetForTesting();
    }

} // namespace
} // namespace startuptest
