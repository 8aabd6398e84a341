/*
 * Tests the shared application object: how its state changes turn into notifications, which
 * windows it lists and which one is key, and how it handles URLs, the status bar, events and the
 * interface style. The fixture observers append each posted notification to one list, and a test
 * empties that list with take() before the next check, so each expectation covers only what was
 * posted since the last one. Steps within a test build on each other, so their order matters. The
 * application is reset before and after each test because it outlives the fixture.
 */
#include "platform/ui/Application.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ui;

namespace {

class ApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Reset before the observers are added, so state left by an earlier test cannot show up in
        // this one.
        Application::shared().resetForTesting();
        for (const char* name :
            { ApplicationDidFinishLaunchingNotification, ApplicationDidBecomeActiveNotification,
                ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification,
                ApplicationWillEnterForegroundNotification, ApplicationWillTerminateNotification,
                ApplicationMotionNotification, WindowDidBecomeKeyNotification }) {
            base::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const base::Notification& n) {
                    std::string entry = n.name();
                    // Motion notifications share one name for both phases, so the phase is
                    // appended, as in the name followed by " began".
                    if (n.name() == ApplicationMotionNotification)
                        entry += " " + n.userInfo().value("phase", "");
                    posted.push_back(entry);
                });
        }
    }
    void TearDown() override
    {
        // The observers capture this, so they must be gone before the fixture is destroyed.
        // Removing them first also keeps the reset from adding entries to the list.
        base::NotificationCenter::defaultCenter().removeObservers(this);
        Application::shared().resetForTesting();
    }

    // Returns what was posted and leaves the list empty, so a forgotten take() makes old entries
    // fail the next comparison.
    std::vector<std::string> take() { return std::exchange(posted, {}); }

    Application& app = Application::shared();
    std::vector<std::string> posted;
};

} // namespace

TEST_F(ApplicationTest, StateChangesPostTheLifeCycleNotifications)
{
    using S = ApplicationState;
    EXPECT_EQ(app.applicationState(), S::Inactive);
    app.finishLaunching();
    EXPECT_EQ(take(),
        (std::vector<std::string> {
            ApplicationDidFinishLaunchingNotification, ApplicationDidBecomeActiveNotification }));

    // Each step starts in the state the one before it left. The first goes from Active to Active,
    // since finishLaunching already activated the application, and so expects nothing. Going from
    // Active to Background also posts the resign notification, while Background to Inactive posts
    // only the foreground one.
    struct Step {
        S to;
        std::vector<std::string> expected;
    };
    const Step steps[] = {
        { S::Active, {} },
        { S::Inactive, { ApplicationWillResignActiveNotification } },
        { S::Active, { ApplicationDidBecomeActiveNotification } },
        { S::Background,
            { ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification } },
        { S::Active, { ApplicationWillEnterForegroundNotification, ApplicationDidBecomeActiveNotification } },
        { S::Background,
            { ApplicationWillResignActiveNotification, ApplicationDidEnterBackgroundNotification } },
        { S::Inactive, { ApplicationWillEnterForegroundNotification } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.to));
        app.setApplicationState(step.to);
        EXPECT_EQ(app.applicationState(), step.to);
        EXPECT_EQ(take(), step.expected);
    }
    app.setApplicationState(S::Active);
    // Drops the activation just posted, so the next check sees only what terminate() posts from
    // the active state.
    take();
    app.terminate();
    EXPECT_EQ(take(),
        (std::vector<std::string> { ApplicationWillResignActiveNotification,
            ApplicationDidEnterBackgroundNotification, ApplicationWillTerminateNotification }));
}

TEST_F(ApplicationTest, WindowsByLevelAndTheKeyWindow)
{
    auto main = std::make_shared<Window>();
    auto alert = std::make_shared<Window>();
    auto hud = std::make_shared<Window>();
    alert->setWindowLevel(WindowLevelAlert);
    EXPECT_TRUE(app.windows().empty()); // hidden windows are not listed
    main->makeKeyAndVisible();
    alert->setHidden(false);
    hud->setHidden(false);
    // Level outranks the order of showing: alert was shown before hud but comes last.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> { main, hud, alert }));
    EXPECT_TRUE(main->isKeyWindow());
    alert->makeKeyWindow();
    EXPECT_EQ(app.keyWindow(), alert);
    EXPECT_FALSE(main->isKeyWindow());
    // Hiding the key window hands it to the top window of the normal level.
    alert->setHidden(true);
    EXPECT_EQ(app.keyWindow(), hud);
    // One post each for main, alert and hud becoming key; merely showing alert and hud posted
    // none.
    EXPECT_EQ(take(),
        (std::vector<std::string> { WindowDidBecomeKeyNotification, WindowDidBecomeKeyNotification,
            WindowDidBecomeKeyNotification }));
    // Windows are held weakly.
    hud.reset();
    // alert still exists but is hidden, so main alone is left.
    EXPECT_EQ(app.windows(), (std::vector<std::shared_ptr<Window>> { main }));
}

TEST_F(ApplicationTest, OpenURLStatusBarAndEvents)
{
    EXPECT_TRUE(app.openURL("tel:10086"));
    bool answered = false;
    app.setOpenURLHandler([](const std::string& url) { return url.rfind("https:", 0) == 0; });
    // The callback sets answered only when it is called with false, and it has run by the time
    // openURL returns.
    EXPECT_FALSE(app.openURL("weixin://x", [&](bool ok) { answered = !ok; }));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(app.openURL(""));
    // A refused URL is still recorded, an empty one is not.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string> { "tel:10086", "weixin://x" }));
    app.setCanOpenURLHandler([](const std::string& url) { return url != "nope:"; });
    EXPECT_FALSE(app.canOpenURL("nope:"));
    EXPECT_TRUE(app.canOpenURL("tel:1"));

    EXPECT_EQ(app.statusBarFrame(), Rect(0, 0, 375, 20));
    app.setStatusBarHidden(true);
    EXPECT_EQ(app.statusBarFrame(), Rect());
    EXPECT_TRUE(app.supportsOrientation(InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(app.supportsOrientation(InterfaceOrientation::PortraitUpsideDown));

    // Every event passes the observers; a shake reaches the key window and posts.
    class ShakeWindow : public Window {
    public:
        void motionEnded(MotionType motion, const Event*) override { shaken = motion == MotionType::Shake; }
        bool shaken = false;
    };
    auto window = std::make_shared<ShakeWindow>();
    window->makeKeyAndVisible();
    // Drops the key window notification, so that only the shake's posts remain to compare.
    take();
    int seen = 0;
    auto id = app.addEventObserver([&](const Event&) { ++seen; });
    app.simulateShake();
    EXPECT_TRUE(window->shaken);
    // One shake sends two events, began and ended.
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(take(),
        (std::vector<std::string> { std::string(ApplicationMotionNotification) + " began",
            std::string(ApplicationMotionNotification) + " ended" }));
    app.removeEventObserver(id);
    app.sendEvent(Event::touches({}, 0));
    EXPECT_EQ(seen, 2);

    EXPECT_EQ(app.interfaceStyle(), InterfaceStyle::Light);
    app.setInterfaceStyle(InterfaceStyle::Dark);
    EXPECT_EQ(currentInterfaceStyle(), InterfaceStyle::Dark);
    EXPECT_EQ(window->effectiveInterfaceStyle(), InterfaceStyle::Dark);
    // The window's own override wins over the application's dark style, and a subview added later
    // takes it over.
    window->setOverrideInterfaceStyle(InterfaceStyle::Light);
    auto child = View::create();
    window->addSubview(child);
    EXPECT_EQ(child->effectiveInterfaceStyle(), InterfaceStyle::Light);
}
