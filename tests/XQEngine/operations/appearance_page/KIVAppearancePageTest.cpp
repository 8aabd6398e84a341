// How a page looks and takes the focus, from real pages of a started engine: the status bar's
// style (faded or at once), an input's focus while a window transition runs (after that
// transition's own duration), and a blur overlay that blurs the page under it.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/operations/XQKIVUIComponentOperation.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StatusBar.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivtest {
namespace {

    const std::string appearanceOutputDirectory = XQ_BINARY_DIR "/test-output/kiv/";

    double contentRed()
    {
        return ui::StatusBar::shared().shownContentColor(ui::InterfaceStyle::Light).red();
    }

    // setStatusBarStyle sets the application's style at once and fades the bar's content to it
    // unless "animated" is false; the page's window takes the style too.
    TEST_F(KIVPageTest, StatusBarStyleFadesUnlessNotAnimated)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto root
            = std::dynamic_pointer_cast<XQWebViewController>(rootContainer()->viewControllers().front());
        ASSERT_TRUE(root);
        auto& application = ui::Application::shared();

        runCalls(*page, "kiv.setStatusBarStyle({ style: 'light', animated: false })");
        EXPECT_EQ(application.statusBarStyle(), ui::StatusBarStyle::LightContent);
        EXPECT_EQ(root->statusBarStyle(), ui::StatusBarStyle::LightContent);
        EXPECT_DOUBLE_EQ(contentRed(), 1) << "white at once";

        runCalls(*page, "kiv.setStatusBarStyle({ style: 'dark' })");
        EXPECT_NE(application.statusBarStyle(), ui::StatusBarStyle::LightContent);
        EXPECT_EQ(root->statusBarStyle(), application.statusBarStyle());
        EXPECT_DOUBLE_EQ(contentRed(), 1) << "the fade starts from white";
        m_clock.advance(ui::StatusBar::animationDuration / 2);
        EXPECT_NEAR(contentRed(), 0.5, 0.05);
        EXPECT_TRUE(ui::Renderer::writeScreenPNG(appearanceOutputDirectory + "status-bar-fading.png", 2));
        m_clock.advance(ui::StatusBar::animationDuration / 2 + 0.05);
        EXPECT_DOUBLE_EQ(contentRed(), 0);

        runCalls(*page, "kiv.setStatusBarStyle({ style: 'light', animated: 0 })");
        EXPECT_EQ(root->statusBarStyle(), ui::StatusBarStyle::LightContent);
        EXPECT_DOUBLE_EQ(contentRed(), 1) << "\"animated\" false: at once";
    }

    // setFocus runs at once without a window transition; during one it waits for that transition's
    // duration (here the 800 ms of the window's own animation) and 0.15 s more.
    TEST_F(KIVPageTest, SetFocusWaitsForTheRunningTransition)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        evaluate(*page, "document.body.insertAdjacentHTML('beforeend', '<input id=\"a\">'); true");
        auto focused = [&] {
            return evaluate(*page, "document.activeElement ? document.activeElement.id : ''")
                == base::Value("a");
        };

        runCalls(*page, "kiv.setFocus({ focus: true, inputId: 'a' })");
        EXPECT_TRUE(xqtest::waitFor(focused)) << "no transition: at once";
        runCalls(*page, "kiv.setFocus({ focus: 'false', inputId: 'a' })");
        EXPECT_TRUE(xqtest::waitFor([&] { return !focused(); }));

        runCalls(*page,
            "kiv.openWin({ name: 'second', url: 'second.html',"
            "  animation: { type: 'push', subType: 'from_right', duration: 800 } })");
        ASSERT_TRUE(container->isTransitioning());
        auto transition = container->transitionCoordinator();
        ASSERT_TRUE(transition);
        EXPECT_TRUE(transition->animated);
        EXPECT_DOUBLE_EQ(transition->transitionDuration, 0.8);

        runCalls(*page, "kiv.setFocus({ focus: 1, inputId: 'a' })");
        EXPECT_FALSE(focused());
        m_clock.advance(0.9);
        EXPECT_FALSE(container->isTransitioning());
        EXPECT_FALSE(focused()) << "0.8 s + 0.15 s have not passed yet";
        m_clock.advance(0.1);
        EXPECT_TRUE(xqtest::waitFor(focused));
    }

    // The grey level (red channel) of a rendered page along its middle row at the given x (points).
    std::vector<int> rowGreys(const ui::Image& image, const std::vector<double>& xs)
    {
        std::vector<int> values;
        int y = image.pixelHeight() / 2;
        for (double x : xs)
            values.push_back(image.pixel(static_cast<int>(x * image.scale()), y).r);
        return values;
    }

    std::string describe(const std::vector<int>& values)
    {
        std::string text;
        for (int value : values)
            text += std::to_string(value) + " ";
        return text;
    }

    // A blur overlay over a page whose left half is black and right half white shows greys
    // stepping from dark to light across the edge (a tint alone would leave both halves flat);
    // "none" takes the overlay away and the edge is sharp again.
    TEST_F(KIVPageTest, BlurEffectBlursThePageUnderIt)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        evaluate(*page,
            "document.body.style.margin = '0'; document.body.style.background = '#fff';"
            "document.body.insertAdjacentHTML('beforeend', '<div style=\"position: fixed; left: 0; top: 0;"
            " width: 50%; height: 100%; background: #000\"></div>'); true");
        auto engine = page->wkWebView();
        ASSERT_TRUE(engine);
        auto snapshot = [&] {
            bool taken = false;
            engine->takeSnapshot([&](std::shared_ptr<ui::Image>) { taken = true; });
            return xqtest::waitFor([&] { return taken; }) && engine->lastSnapshot();
        };
        ASSERT_TRUE(snapshot());
        double edge = page->bounds().width() / 2;
        std::vector<double> across { edge - 20, edge - 8, edge - 3, edge + 3, edge + 8, edge + 20 };

        auto sharp = ui::Renderer::render(*page, 1);
        ASSERT_TRUE(sharp);
        EXPECT_EQ(rowGreys(*sharp, { edge - 3, edge + 3 }), (std::vector<int> { 0, 255 }))
            << "the page shows a sharp edge";

        evaluate(*page, "kiv.setBlurEffect({ style: 'light' }); true");
        auto overlay
            = std::dynamic_pointer_cast<ui::BlurView>(XQKIVUIComponentOperation::pageBlurEffectView(*page));
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->effect(), ui::BlurEffectStyle::Light);
        auto blurred = ui::Renderer::render(*page, 1);
        ASSERT_TRUE(blurred);
        EXPECT_TRUE(blurred->writePNG(appearanceOutputDirectory + "blur-effect-page.png"));
        std::vector<int> greys = rowGreys(*blurred, across);
        for (size_t i = 1; i < greys.size(); ++i)
            EXPECT_LT(greys[i - 1], greys[i]) << "greys step across the edge: " << describe(greys);
        EXPECT_GT(greys[2], 60) << describe(greys);
        EXPECT_LT(greys[3], 230) << describe(greys);

        evaluate(*page, "kiv.setBlurEffect({ style: 'none' }); true");
        m_clock.advance(0.1);
        auto after = ui::Renderer::render(*page, 1);
        ASSERT_TRUE(after);
        EXPECT_EQ(rowGreys(*after, { edge - 3, edge + 3 }), (std::vector<int> { 0, 255 }));
    }

} // namespace
} // namespace kivtest
