/*
 * Writes a main widget into the sandbox bundle, creates an engine delegate and checks what the
 * delegate took from the widget's config.xml: the user agent, the features and the keyboard
 * extension switch. A last test needs no widget and follows the status bar while windows come and
 * go. The widget folder must be complete before the main widget is refreshed, and the refresh must
 * come before the delegate is made, because some preferences are applied at creation.
 */
#include "tests/XQEngine/app/AppDelegateTestSupport.h"

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/WidgetFiles.h"

namespace xqtest {

// Stands in for the platform's full-screen media player controller, found by its class name.
class FullScreenPlayerController : public ui::ViewController, public XQObject { };
// Registered during static initialisation, so the class name is known before any test runs. The
// pointer itself is never read.
[[maybe_unused]] const XQClass* const playerClass
    = XQRuntime::registerClass<FullScreenPlayerController>("AVPlayerViewController", "XQObject");

namespace {

    class MainWidgetTest : public AppDelegateTest {
    protected:
        // The folder goes first and the refresh second, so that the main widget is chosen again
        // without this test's files. Both steps need the sandbox path, so the base fixture is torn
        // down last.
        void TearDown() override
        {
            base::FileUtils::removeRecursively(widgetFolder());
            XQWgtManager::manager().refreshMainWidget();
            AppDelegateTest::TearDown();
        }

        std::string widgetFolder() const
        {
            return base::FileUtils::joinPath(m_sandbox.bundlePath(), "widget");
        }

        // A main widget with these preferences (and a feature "push"), chosen anew.
        void makeMainWidget(const NamedTexts& preferences, const NamedTexts& files = {})
        {
            std::string elements = "<feature name=\"push\"><param name=\"key\" value=\"k1\"/></feature>\n"
                + preferenceElements(preferences);
            // The ASSERT macros return from this helper only: after a failure here the calling
            // test goes on with its next line.
            ASSERT_TRUE(writeFiles(
                widgetFolder(), { { "config.xml", widgetConfigXML("A0000000000042", "", elements) } }));
            ASSERT_TRUE(writeFiles(widgetFolder(), files));
            XQWgtManager::manager().refreshMainWidget();
            ASSERT_NE(XQWidget::mainWidget(), nullptr);
        }

        static std::optional<std::string> registeredUserAgent()
        {
            return base::UserDefaults::standard().stringForKey(XQUserAgentStore::defaultsKey);
        }
    };

    // The preference "userAgent" at creation: a plain text is appended to the web engine's own user
    // agent, a "widget://" file's text replaces it, and an unreadable file changes nothing.
    TEST_F(MainWidgetTest, UserAgentPreference)
    {
        makeMainWidget({ { "userAgent", "XQDemo/1" } });
        auto delegate = makeDelegate();
        EXPECT_EQ(delegate->userAgents().customUserAgents(), std::vector<std::string> { "XQDemo/1" });
        delegate->userAgents().setDefaultUserAgent("Engine/605");
        // The result is dropped. The checks below read the stored text and userAgent(), where the
        // default and the preference are joined by one space.
        delegate->userAgents().customUserAgent();
        EXPECT_EQ(registeredUserAgent(), "Engine/605 XQDemo/1");
        EXPECT_EQ(delegate->userAgents().userAgent(), "Engine/605 XQDemo/1");

        // Running the fixture's own pair by hand gives each round a new folder and delegate. The
        // framework's final TearDown matches the last SetUp.
        TearDown();
        SetUp();
        makeMainWidget({ { "userAgent", "widget://res/ua.txt" } }, { { "res/ua.txt", "Whole/2 (Widget)" } });
        makeDelegate();
        EXPECT_EQ(registeredUserAgent(), "Whole/2 (Widget)");

        TearDown();
        SetUp();
        makeMainWidget({ { "userAgent", "widget://missing.txt" } });
        makeDelegate();
        // This text was stored by the round before. It outlives TearDown and SetUp, so the check
        // depends on the order of the rounds.
        EXPECT_EQ(registeredUserAgent(), "Whole/2 (Widget)");
    }

    // The main-widget questions and the keyboard extension switch.
    TEST_F(MainWidgetTest, FeaturesAndKeyboardExtensions)
    {
        makeMainWidget({ { "allowKeyboardExtension", "false" } });
        auto delegate = makeDelegate();
        EXPECT_FALSE(delegate->shouldAllowExtensionPointIdentifier(XQKeyboardExtensionPointIdentifier));
        EXPECT_TRUE(delegate->shouldAllowExtensionPointIdentifier("com.example.share"));
        EXPECT_EQ(delegate->features().size(), 1u);
        EXPECT_EQ(delegate->getFeatureByName(base::Value("push")),
            XQWidget::mainWidget()->getFeatureByName(base::Value("push")));
        // Two missing answers would also have compared equal above; this rules that out.
        EXPECT_NE(delegate->getFeatureByName(base::Value("push")), std::nullopt);
        EXPECT_EQ(delegate->getFeatureByName(base::Value("none")), std::nullopt);
    }

    // The status bar comes back as it was when a full-screen player's window goes away, and only
    // then.
    TEST_F(MainWidgetTest, StatusBarAfterFullScreenPlayer)
    {
        auto& application = ui::Application::shared();
        auto delegate = makeDelegate();

        struct Case {
            const char* name;
            bool withPlayer;
            bool hiddenAfter;
        };
        for (const auto& c : { Case { "player", true, false }, Case { "other window", false, true } }) {
            SCOPED_TRACE(c.name);
            // The "other window" case leaves the bar hidden, so each case starts by showing it
            // again.
            application.setStatusBarHidden(false);
            auto root = ui::ViewController::create();
            if (c.withPlayer)
                root->addChildViewController(std::make_shared<FullScreenPlayerController>());
            else
                root->addChildViewController(ui::ViewController::create());
            auto window = ui::Window::create();
            window->setRootViewController(root);
            window->setHidden(false);
            EXPECT_FALSE(delegate->statusBarHidden());
            // Plays the part of the shown window hiding the bar. With a player, closing the window
            // brings back the false noted above; without one, the bar stays hidden.
            application.setStatusBarHidden(true);
            window->setHidden(true);
            EXPECT_EQ(application.isStatusBarHidden(), c.hiddenAfter);
        }
    }

} // namespace
} // namespace xqtest
