/*
 * Exercises the gate that holds an application's launch back until the user has agreed to the
 * privacy policy. Each test writes a widget's preference and, where wanted, its consent page, then
 * hands the gate two callbacks that only record their names, so the recorded calls show what ran
 * and in which order. The page comes from a replaced container maker, and a manual clock drives
 * the delayed steps. Consent is given or refused by a direct call on the manager, after which the
 * tests check the callbacks, the page's place in the view tree, the launch window and the stored
 * answer.
 */
#include "XQEngine/app/XQPrivacyPolicyManager.h"

#include "XQEngine/app/XQLaunchViewController.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQEngine.h"
#include "platform/base/Log.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "tests/XQEngine/app/launch/LaunchTestSupport.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

namespace {

using launchtest::LaunchTest;

// The consent page's container as the widget container will make it: a controller whose view
// the test can find; records the attributes it was made from.
class PrivacyTest : public LaunchTest {
protected:
    // Logging stays on for the length of each test, so that warnings can be looked up among the
    // captured lines. The destructor sets it to false whatever it was before.
    PrivacyTest() { XQEngine::engine()->configuration()->setEnableLog(true); }
    ~PrivacyTest() override { XQEngine::engine()->configuration()->setEnableLog(false); }

    void writePrivacyPage()
    {
        widgettest::writeText(bundlePath() + "/widget/pages/privacy/privacy.js", "// consent page");
    }

    // A first launch of the widget asking for consent, with or without its page.
    void setUpFirstLaunch(bool withPage, const std::string& mode = "custom")
    {
        setMainWidget({ { "privacyPromptMode", mode } });
        if (withPage)
            writePrivacyPage();
        // The reset comes last, so that the manager starts from the preference, page and stored
        // consent already in place.
        XQPrivacyPolicyManager::resetForTesting();
    }

    // The delegate's launch as the gate receives it.
    void launchApplication()
    {
        // An embedded engine gets no launch view here, and so has no removal to schedule in the
        // launch work either.
        if (!embedded)
            launch().initLaunchView();
        privacy().gateLaunchWork(
            [this] {
                calls.push_back("launchWork");
                // The automatic removal is scheduled from inside the launch work. While the gate
                // holds that work, no removal timer is running.
                if (!embedded)
                    launch().scheduleRemoveLaunchViewIfAutoLaunch();
            },
            [this] { calls.push_back("startServices"); });
    }

    bool logged(std::string_view text) const
    {
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<std::string> calls;
    std::vector<base::Value> madeAttributes;
    std::shared_ptr<ui::ViewController> page;
    std::vector<std::string> logLines;

private:
    // Members are destroyed in reverse order, so this scope and the log sink below go before the
    // vectors and the page pointer that their lambdas write to. Keep them declared last.
    xqtest::HookScope<XQPrivacyPolicyManager::ContainerMaker> m_maker {
        XQPrivacyPolicyManager::widgetContainerWithAttribute(),
        [this](const base::Value& attributes) {
            madeAttributes.push_back(attributes);
            page = ui::ViewController::create();
            // A card in the middle of a transparent page, as a consent page draws.
            auto card = ui::View::create(ui::Rect { 40, 200, 295, 260 });
            card->setBackgroundColor(ui::Color::white());
            card->layer()->setCornerRadius(12);
            page->view()->addSubview(card);
            return page;
        },
    };
    xqtest::SwapScope<base::Log::Sink> m_sink { base::Log::setSink,
        [this](std::string_view line) { logLines.emplace_back(line); } };
};

using Calls = std::vector<std::string>;

TEST_F(PrivacyTest, ModesFromThePreferenceThePageAndTheStoredConsent)
{
    // customPrivacy expects consent to be still needed in custom mode; customPrivacyFile expects
    // in addition that the page exists. With mode "custom", no page and no stored consent they are
    // true and false, and only the services are held back.
    struct Case {
        const char* name;
        std::string mode;
        bool page;
        bool agreed;
        bool customPrivacy, customPrivacyFile;
        Calls callsAtLaunch;
    };
    // The mode is matched with its case: "Custom" counts as another mode, so both callbacks run at
    // once.
    const std::vector<Case> cases {
        { "page", "custom", true, false, true, true, {} },
        { "no page", "custom", false, false, true, false, { "launchWork" } },
        { "capitalised", "Custom", true, false, false, false, { "launchWork", "startServices" } },
        { "other mode", "system", true, false, false, false, { "launchWork", "startServices" } },
        { "agreed before", "custom", true, true, false, false, { "launchWork", "startServices" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch().resetForTesting();
        calls.clear();
        // Without this the privacy.js written for the first case would still be there for the "no
        // page" case.
        base::FileUtils::removeRecursively(bundlePath() + "/widget");
        base::UserDefaults::standard().setBool(c.agreed, XQPrivacyPolicyManager::agreedDefaultsKey);
        setUpFirstLaunch(c.page, c.mode);
        EXPECT_EQ(privacy().didAgreePrivacyPolicy(), c.agreed);
        EXPECT_EQ(privacy().customPrivacy(), c.customPrivacy);
        EXPECT_EQ(privacy().customPrivacyFile(), c.customPrivacyFile);
        launchApplication();
        EXPECT_EQ(calls, c.callsAtLaunch);
        EXPECT_EQ(privacy().showingPrivacy(), c.customPrivacyFile);
    }
}

TEST_F(PrivacyTest, PageHoldsTheLaunchWorkAndTheLaunchWindowUntilConsent)
{
    setUpFirstLaunch(true);
    writeLaunchImage("LaunchImage-800-667h@2x", 0, 0.5, 1);
    launchApplication();
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(madeAttributes.size(), 1u);
    // Both backgrounds are fully transparent, so the launch picture stays visible around the
    // page's card.
    EXPECT_EQ(madeAttributes[0],
        (base::Value { { "name", "root" }, { "url", bundlePath() + "/widget/pages/privacy/privacy.js" },
            { "bgColor", "rgba(0,0,0,0)" }, { "appBackground", "rgba(0,0,0,0)" } }));
    EXPECT_EQ(privacy().vc(), page);
    EXPECT_EQ(page->view()->frame(), ui::Screen::main().bounds());

    // Laid over the launch picture 0.32 s later.
    auto launchView = launchWindow()->rootViewController()->view();
    // 0.3 s is just short of the 0.32 s delay, and the next step brings the total to 0.33 s, just
    // past it.
    clock.advance(0.3);
    EXPECT_FALSE(page->view()->superview());
    clock.advance(0.03);
    EXPECT_EQ(page->view()->superview(), launchView);
    EXPECT_EQ(launchView->subviews().back(), page->view());
    std::string png = std::string(XQ_BINARY_DIR) + "/tests/XQEngine/app/launch/consent-page.png";
    // Only the writing is checked; the picture itself is for looking at.
    EXPECT_TRUE(ui::Renderer::writeScreenPNG(png));

    // Neither the page's request nor time takes the launch window away meanwhile.
    launch().removeLaunchView();
    launch().scheduleRemoveLaunchViewIfAutoLaunch(0.5);
    clock.advance(5);
    EXPECT_TRUE(launchWindow());
    EXPECT_TRUE(calls.empty());

    privacy().setDidAgreePrivacyPolicy(true);
    // No clock step lies between consent and this check: the held callbacks run within the call,
    // launch work first.
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
    EXPECT_FALSE(privacy().showingPrivacy());
    // The manager lets go of its controller, but the fixture's own pointer keeps the page alive
    // for the next check.
    EXPECT_FALSE(privacy().vc());
    EXPECT_FALSE(page->view()->superview());
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(XQPrivacyPolicyManager::agreedDefaultsKey));

    // The launch work's own automatic removal now goes through.
    clock.advance(3.1);
    EXPECT_FALSE(launchWindow());

    // A second consent runs nothing twice.
    privacy().setDidAgreePrivacyPolicy(true);
    EXPECT_EQ(calls.size(), 2u);

    // The next launch goes straight through and shows no page.
    calls.clear();
    madeAttributes.clear();
    // After the reset only the consent in the user defaults carries over, as in a new run of the
    // application.
    XQPrivacyPolicyManager::resetForTesting();
    EXPECT_TRUE(privacy().didAgreePrivacyPolicy());
    EXPECT_FALSE(privacy().customPrivacy());
    launchApplication();
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
    EXPECT_TRUE(madeAttributes.empty());
}

TEST_F(PrivacyTest, RefusalKeepsThePageAndTheNextLaunchAsksAgain)
{
    setUpFirstLaunch(true);
    launchApplication();
    clock.advance(0.5);
    privacy().setDidAgreePrivacyPolicy(false);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(privacy().showingPrivacy());
    EXPECT_TRUE(page->view()->superview());
    EXPECT_TRUE(launchWindow());
    // Reading the object rather than the bool shows that the refusal was really written, not just
    // absent.
    EXPECT_EQ(base::UserDefaults::standard().objectForKey(XQPrivacyPolicyManager::agreedDefaultsKey),
        base::Value(false));

    // Consent withdrawn after it was given: the next launch asks again.
    privacy().setDidAgreePrivacyPolicy(true);
    privacy().setDidAgreePrivacyPolicy(false);
    XQPrivacyPolicyManager::resetForTesting();
    EXPECT_TRUE(privacy().customPrivacyFile());
}

TEST_F(PrivacyTest, ConsentBeforeTheHandOverKeepsThePageOffTheScreen)
{
    setUpFirstLaunch(true);
    launchApplication();
    privacy().setDidAgreePrivacyPolicy(true);
    // Consent came at 0 s, before the 0.32 s hand-over. Going well past that moment shows that the
    // pending step no longer puts the page on screen.
    clock.advance(1);
    EXPECT_FALSE(page->view()->superview());
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
}

TEST_F(PrivacyTest, WithoutAPageOnlyTheServicesWaitForConsent)
{
    setUpFirstLaunch(false);
    launchApplication();
    EXPECT_EQ(calls, Calls { "launchWork" });
    EXPECT_TRUE(madeAttributes.empty());
    EXPECT_FALSE(privacy().showingPrivacy());
    // The launch work ran at launch, so its removal timer counts from there and not from the
    // consent.
    clock.advance(3.1);
    EXPECT_FALSE(launchWindow()); // nothing blocks the launch window
    privacy().setDidAgreePrivacyPolicy(true);
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
}

TEST_F(PrivacyTest, EmbeddedPageShowsInTheHostContainer)
{
    embedded = true;
    setUpFirstLaunch(true);
    auto host = ui::View::create(ui::Rect { 0, 0, 300, 500 });
    // The container has to be set before the launch, because the gate decides then whether the
    // page can show.
    privacy().setHostContainerView(host);
    launchApplication();
    EXPECT_TRUE(calls.empty());
    // The page takes the host container's size, not the screen's.
    EXPECT_EQ(page->view()->frame(), (ui::Rect { 0, 0, 300, 500 }));
    clock.advance(0.33);
    EXPECT_EQ(page->view()->superview(), host);
    privacy().setDidAgreePrivacyPolicy(true);
    EXPECT_FALSE(page->view()->superview());
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
}

TEST_F(PrivacyTest, EmbeddedWithoutAContainerGoesOnWithAWarning)
{
    embedded = true;
    setUpFirstLaunch(true);
    launchApplication();
    EXPECT_EQ(calls, Calls { "launchWork" });
    // The maker is not even called when there is nowhere to put the page.
    EXPECT_TRUE(madeAttributes.empty());
    EXPECT_FALSE(privacy().showingPrivacy());
    EXPECT_TRUE(logged("WARNING: the privacy consent page cannot show"));
    // Statistics and the enterprise check still wait for consent.
    privacy().setDidAgreePrivacyPolicy(true);
    EXPECT_EQ(calls, (Calls { "launchWork", "startServices" }));
}

TEST_F(PrivacyTest, NoContainerMakerGoesOnWithAWarning)
{
    // Replaces the fixture's maker for this test only; as a local it ends before the fixture's own
    // scope does.
    xqtest::HookScope noMaker(XQPrivacyPolicyManager::widgetContainerWithAttribute(), nullptr);
    setUpFirstLaunch(true);
    launchApplication();
    EXPECT_EQ(calls, Calls { "launchWork" });
    EXPECT_TRUE(logged("WARNING: the privacy consent page cannot show"));
    clock.advance(3.1);
    EXPECT_FALSE(launchWindow());
}

TEST_F(PrivacyTest, AContainerThatCannotBeMadeGoesOnWithAWarning)
{
    // Here a maker exists but returns null, which has its own log text. The launch work still
    // runs, so a failed page cannot block the launch.
    xqtest::HookScope failingMaker(XQPrivacyPolicyManager::widgetContainerWithAttribute(),
        [](const base::Value&) { return std::shared_ptr<ui::ViewController>(); });
    setUpFirstLaunch(true);
    launchApplication();
    EXPECT_EQ(calls, Calls { "launchWork" });
    EXPECT_FALSE(privacy().showingPrivacy());
    EXPECT_TRUE(logged("could not be made"));
}

} // namespace
