// The pages the delegate lays over the root container (the enterprise sign-in page, a launch
// advert's page) and the frames-per-second label, with the services behind them replaced.

#include "tests/XQEngine/app/startup/StartupTestSupport.h"
#include "tests/support/HookScope.h"

#include "XQEngine/app/XQAdViewController.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Window.h"

namespace startuptest {
namespace {

    using xqtest::HookScope;

    // With the enterprise check on, the root container waits for its answer: an empty answer
    // starts it at once, a sign-in page is pushed over it and the root loads once that page has
    // closed. Either way the launch window is asked to go.
    TEST_F(StartupTest, SignInAnswerStartsTheRootContainer)
    {
        for (bool withPage : { false, true }) {
            SCOPED_TRACE(withPage ? "sign-in page" : "no page");
            HookScope<XQAppDelegateServices::EnableMSMAuth> check(
                XQAppDelegateServices::enableMSMAuth(), [] { return true; });
            int checks = 0;
            HookScope<XQAppDelegateServices::CheckAuthStatus> status(
                XQAppDelegateServices::checkAuthStatus(), [&] { ++checks; });
            writeMainWidget();
            auto delegate = start();
            ASSERT_TRUE(delegate);
            EXPECT_EQ(checks, 1);
            EXPECT_FALSE(rootPage());

            delegate->showAuthView(withPage ? std::optional<std::string>("https://sign-in.example/") : "");
            // The launch window is asked to go at the next turn of the run loop.
            EXPECT_TRUE(delegate->launchWindows().isShowLaunchWindow());
            auto container = rootContainer();
            ASSERT_TRUE(container);
            if (withPage) {
                ASSERT_EQ(container->viewControllers().size(), 2u);
                auto signIn = std::dynamic_pointer_cast<KIVWindowContainer>(container->topViewController());
                ASSERT_TRUE(signIn);
                EXPECT_EQ(signIn->ctrlName(), "XQMSMAuth");
                EXPECT_EQ(signIn->ctrlType(), XQWindowKind::Window);
                EXPECT_EQ(signIn->attributeDict(),
                    (base::Value { { "name", "XQMSMAuth" }, { "url", "https://sign-in.example/" },
                        { "bgColor", "#fff" }, { "slidBackEnabled", false } }));
                EXPECT_FALSE(rootPage());
                ASSERT_TRUE(signIn->closeHandler());
                signIn->closeHandler()();
            }
            m_clock.advance(0);
            EXPECT_FALSE(delegate->launchWindows().isShowLaunchWindow());
            ASSERT_TRUE(waitForRootPage());
            TearDown();
            SetUp();
        }
    }

    // A tapped advert's page is pushed over the root container; a web address gets the page-load
    // progress bar. The engine's own advert page (XQAdViewController) opens unless a host replaces it.
    TEST_F(StartupTest, AdvertPageIsPushedOverTheRootContainer)
    {
        writeMainWidget();
        auto delegate = start();
        ASSERT_TRUE(delegate);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        delegate->showAdView("https://ad.example/");
        EXPECT_EQ(container->viewControllers().size(), 2u);
        EXPECT_TRUE(std::dynamic_pointer_cast<XQAdViewController>(container->topViewController()));

        std::vector<base::Value> made;
        HookScope<XQAppDelegateServices::MakeAdWindow> adWindow(
            XQAppDelegateServices::makeAdWindow(), [&](const base::Value& attributes) {
                made.push_back(attributes);
                return std::static_pointer_cast<XQWebViewController>(
                    KIVWindowContainer::windowContainerWithAttribute(attributes));
            });
        for (const char* url : { "https://ad.example/", "widget://ad.html" }) {
            SCOPED_TRACE(url);
            delegate->showAdView(url);
            ASSERT_FALSE(made.empty());
            const auto& attributes = made.back();
            EXPECT_EQ(attributes["name"], "ad");
            EXPECT_EQ(attributes["url"], url);
            for (const char* key :
                { "slidBackEnabled", "useWKWebView", "scrollToTop", "historyGestureEnabled" })
                EXPECT_EQ(attributes[key], true) << key;
            EXPECT_EQ(attributes.contains("progress"), std::string(url).starts_with("https"));
            auto page = std::dynamic_pointer_cast<XQWebViewController>(container->topViewController());
            ASSERT_TRUE(page);
            EXPECT_EQ(page->wgtCtrl(), std::static_pointer_cast<XQPageWidgetController>(container));
        }
        EXPECT_EQ(container->viewControllers().size(), 4u);
    }

    // "showFpsInfo": the label sits 50 x 30 at the right edge, 108 points down, and comes back to
    // the front when a widget opens or closes.
    TEST_F(StartupTest, FramesPerSecondLabel)
    {
        auto label = std::make_shared<ui::View>();
        HookScope<XQAppDelegateServices::MakeFPSLabel> fps(
            XQAppDelegateServices::makeFPSLabel(), [&] { return label; });
        writeMainWidget({ { "showFpsInfo", "true" } });
        auto delegate = start();
        ASSERT_TRUE(delegate);
        ASSERT_EQ(delegate->launch().fpsLabel(), label);
        EXPECT_EQ(label->superview().get(), delegate->window().get());
        double width = delegate->window()->bounds().width();
        EXPECT_EQ(label->frame(), ui::Rect(width - 50, 108, 50, 30));
        auto cover = std::make_shared<ui::View>();
        delegate->window()->addSubview(cover);
        base::NotificationCenter::defaultCenter().post("kEventsWidgetDidOpenNotification");
        EXPECT_EQ(delegate->window()->subviews().back(), label);
    }

} // namespace
} // namespace startuptest
