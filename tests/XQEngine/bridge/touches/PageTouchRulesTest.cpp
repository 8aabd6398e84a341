// A real WebKit page in a shown window: which touches reach the page's recognisers, and
// kiv.fullScreen following the application's status bar.

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebViewProtocol.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Touch.h"
#include "tests/XQEngine/bridge/WidgetPageFixture.h"
#include "tests/support/PageScripts.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* plainPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><div style="height:3000px">page</div></body></html>)";

// A text input of the toolkit (it takes the first responder).
class Input final : public ui::View {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

class PageTouchRulesTest : public xqtest::WidgetPageFixture {
protected:
    void SetUp() override
    {
        if (!makeWidget(plainPage))
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        xqtest::installEngineScripts(sandbox);
        XQModuleManager::resetSharedManagerForTesting();
        open();
        ASSERT_TRUE(xqtest::waitFor([&] { return page->didLoadScript(); }));
    }
    void TearDown() override
    {
        WidgetPageFixture::TearDown();
        ui::Application::shared().setStatusBarHidden(false);
        ui::StatusBar::shared().resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }
};

TEST_F(PageTouchRulesTest, OnlyTouchesInsideTheEnginesViewAndOutsideInputsReachTheRecognisers)
{
    auto& tap = *page->tapGestureRecognizer();
    auto engineView = page->webView()->pageView();
    ASSERT_TRUE(engineView);

    auto header = ui::View::create(ui::Rect(0, 0, 100, 40));
    scroll->addSubview(header);
    auto overlay = ui::View::create(ui::Rect(0, 0, 100, 40));
    page->addSubview(overlay);
    auto input = std::make_shared<Input>();
    scroll->addSubview(input);
    auto inputLabel = ui::View::create(ui::Rect(0, 0, 10, 10));
    input->addSubview(inputLabel);

    struct Case {
        const char* what;
        ui::View* touched;
        bool expected;
    };
    const Case cases[] = {
        { "the page's scroll model", scroll.get(), true },
        { "a view on the scroll model", header.get(), true },
        { "the engine's view itself", engineView.get(), true },
        { "a view over the page, outside the engine's view", overlay.get(), false },
        { "the container", page.get(), false },
        { "a text input inside the engine's view", input.get(), false },
        { "inside a text input", inputLabel.get(), false },
        { "no view", nullptr, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(page->shouldReceiveTouch(tap, c.touched), c.expected) << c.what;
}

TEST_F(PageTouchRulesTest, FullScreenFollowsTheStatusBar)
{
    auto setFullScreen = [&](bool on) {
        XQModuleMethod call
            = kivCall("setFullScreen", base::Value { { "fullScreen", on }, { "animation", "none" } });
        call.setSync(true);
        page->executeMethod(std::move(call));
    };
    EXPECT_EQ(xqtest::evaluate(*page, "kiv.fullScreen"), base::Value(false));
    // The page's own call hides the bar; every page hears it.
    setFullScreen(true);
    ASSERT_TRUE(ui::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(xqtest::waitForScript(*page, "kiv.fullScreen === true"));
    setFullScreen(false);
    EXPECT_TRUE(xqtest::waitForScript(*page, "kiv.fullScreen === false"));

    // Any other change announced the same way.
    ui::Application::shared().setStatusBarHidden(true);
    XQWebView::statusBarHiddenDidChange();
    EXPECT_TRUE(xqtest::waitForScript(*page, "kiv.fullScreen === true"));
}

} // namespace

namespace {

TEST_F(PageTouchRulesTest, NoZoomWhileTheEngineMovesContentForTheKeyboard)
{
    EXPECT_EQ(page->xq_viewForZoomingInScrollView(*scroll), nullptr);
    // A 44-point keyboard moves nothing but counts as shown.
    base::Value frame { { "x", 0 }, { "y", 600 }, { "width", 320 }, { "height", 44 } };
    page->keyboardWillShow(base::Value { { ui::KeyboardFrameEndUserInfoKey, frame } });
    ASSERT_TRUE(page->isKeyboardShow());
    EXPECT_EQ(page->xq_viewForZoomingInScrollView(*scroll), page);
    // After the user zoomed, the engine no longer manages the keyboard: zooming is the page's.
    page->setShouldHandleKeyboardEvent(false);
    EXPECT_EQ(page->xq_viewForZoomingInScrollView(*scroll), nullptr);
    page->keyboardWillHide(base::Value::object());
    page->setShouldHandleKeyboardEvent(true);
    EXPECT_EQ(page->xq_viewForZoomingInScrollView(*scroll), nullptr);
}

} // namespace

namespace {

// A zoom of the real page (WebKit's zoom level of the view, which the page's scroll model
// watches): refused while the keyboard is up and the engine moves content for it, taken (and
// told to the container) otherwise.
TEST_F(PageTouchRulesTest, TheEngineRefusesAZoomOfThePageWhileItMovesContentForTheKeyboard)
{
    WebKitWebView* webkit = page->wkWebView()->webkitWebView();
    ASSERT_TRUE(webkit);
    auto innerWidth = [&] { return xqtest::evaluate(*page, "window.innerWidth").get<double>(); };
    double width = innerWidth();
    ASSERT_GT(width, 300);

    base::Value frame { { "x", 0 }, { "y", 600 }, { "width", 320 }, { "height", 44 } };
    page->keyboardWillShow(base::Value { { ui::KeyboardFrameEndUserInfoKey, frame } });
    ASSERT_TRUE(page->isKeyboardShow());
    webkit_web_view_set_zoom_level(webkit, 2);
    EXPECT_EQ(webkit_web_view_get_zoom_level(webkit), 1) << "the zoom went back at once";
    EXPECT_EQ(innerWidth(), width);
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_TRUE(page->shouldHandleKeyboardEvent());

    // With the keyboard down the page zooms, and the engine stops moving content for the keyboard
    // on this document; from then on zooming stays the page's, keyboard or not.
    page->keyboardWillHide(base::Value::object());
    webkit_web_view_set_zoom_level(webkit, 2);
    EXPECT_EQ(webkit_web_view_get_zoom_level(webkit), 2);
    EXPECT_TRUE(xqtest::waitFor([&] { return innerWidth() < width * 0.75; }));
    EXPECT_EQ(page->zoomScale(), 2);
    EXPECT_FALSE(page->shouldHandleKeyboardEvent());
    page->keyboardWillShow(base::Value { { ui::KeyboardFrameEndUserInfoKey, frame } });
    webkit_web_view_set_zoom_level(webkit, 1.5);
    EXPECT_EQ(webkit_web_view_get_zoom_level(webkit), 1.5);
    EXPECT_EQ(page->zoomScale(), 1.5);
    page->keyboardWillHide(base::Value::object());

    // A new document keeps the view's zoom, and the start-up check of the new page reads it: the
    // engine still leaves the keyboard to the page.
    page->setZoomScale(1);
    page->setShouldHandleKeyboardEvent(true);
    xqtest::evaluate(*page, "location.reload(); 1");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->zoomScale() != 1; }));
    EXPECT_EQ(page->zoomScale(), 1.5);
    EXPECT_FALSE(page->shouldHandleKeyboardEvent());
}

} // namespace
