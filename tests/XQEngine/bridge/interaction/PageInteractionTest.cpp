// A real WebKit page in a shown window: the keyboard bringing the focused field into view, taps
// that take the keyboard down, the keyboard dismiss modes, long presses for the page's
// "longpress" event, and the size values kept current in kiv.

#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/bridge/WidgetPageFixture.h"
#include "tests/support/KeyboardInput.h"
#include "tests/support/PageScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr const char* formPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><div style="height:1000px">top</div><input id="field" style="height:40px;box-sizing:border-box;display:block">
<div style="height:2000px">bottom</div><input id="last" style="height:40px;box-sizing:border-box;display:block"></body></html>)";

class PageInteractionTest : public xqtest::WidgetPageFixture {
protected:
    void SetUp() override
    {
        if (!makeWidget(formPage))
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        ui::Screen::main().resetProfile();
        ui::Keyboard::shared().resetForTesting();
        xqtest::installEngineScripts(sandbox);
        XQModuleManager::resetSharedManagerForTesting();
    }
    void TearDown() override
    {
        WidgetPageFixture::TearDown();
        ui::Keyboard::shared().resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }
    void open(base::Value attributes = base::Value::object())
    {
        WidgetPageFixture::open(std::move(attributes));
        ASSERT_TRUE(xqtest::waitFor([&] { return page->didLoadScript(); }));
    }

    // The platform's keyboard notification, as the keyboard model posts it.
    static void postKeyboard(const char* name, double height)
    {
        ui::Rect screen = ui::Screen::main().bounds();
        base::Value frame { { "x", 0 }, { "y", screen.size.height - height }, { "width", screen.size.width },
            { "height", height } };
        base::NotificationCenter::defaultCenter().post(base::Notification(name, nullptr,
            base::Value { { ui::KeyboardFrameEndUserInfoKey, frame },
                { ui::KeyboardFrameBeginUserInfoKey, frame },
                { ui::KeyboardAnimationDurationUserInfoKey, 0.25 } }));
    }
};

TEST_F(PageInteractionTest, KeyboardOffsetFormula)
{
    open();
    double H = std::trunc(window->bounds().size.height);
    double K = 300;
    struct Case {
        double y, h, expected;
    };
    double centring = std::trunc((H - K - 40) * 0.5);
    double limit = scroll->contentSize().height - scroll->bounds().size.height + K;
    for (Case c : {
             Case { 1000, 40, std::min(1000 + 40 + K - H + centring, 1000.0) },
             Case { 10, 40, 0 }, // never negative
             Case { scroll->contentSize().height - 40, 40, limit }, // stops at the limit
         }) {
        SCOPED_TRACE(c.y);
        EXPECT_DOUBLE_EQ(page->keyboardOffsetForElement(c.y, c.h, K), c.expected);
    }
}

TEST_F(PageInteractionTest, KeyboardBringsTheFocusedFieldIntoViewAndTapsBlurIt)
{
    open();
    // The focus raises the keyboard model itself; at 44 points it moves nothing, so only the
    // notifications this test posts move the page.
    ui::Keyboard::shared().setHeightOverride(44);
    xqtest::evaluate(*page, "document.getElementById('field').focus(); 1");
    ASSERT_EQ(
        xqtest::evaluate(*page, "kiv$bridge.getActiveElementFrame()"), base::Value(R"({"y":1000,"h":40})"));

    // A 44-point keyboard (the accessory bar alone) moves nothing but counts as shown.
    postKeyboard(ui::KeyboardWillShowNotification, 44);
    xqtest::evaluate(*page, "1");
    clock.advance(1);
    EXPECT_TRUE(page->isKeyboardShow());
    EXPECT_EQ(scroll->contentOffset().y, 0);
    postKeyboard(ui::KeyboardWillHideNotification, 44);
    EXPECT_FALSE(page->isKeyboardShow());

    postKeyboard(ui::KeyboardWillShowNotification, 300);
    double expected = page->keyboardOffsetForElement(1000, 40, 300);
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return std::fabs(scroll->contentOffset().y - expected) < 0.5;
    }));
    ASSERT_TRUE(xqtest::waitFor([&] { return std::fabs(pageScrollY() - expected) < 1; }));

    // A tap outside the field (the page's own text) asks the page, which blurs the field.
    ui::Point onText = page->convertPointToView(ui::Point(200, 10), nullptr);
    clock.advance(0.5); // the offset animation takes no touches while it runs
    ui::TouchScript(window).tap(onText);
    ASSERT_TRUE(xqtest::waitFor([&] {
        return xqtest::evaluate(*page, "document.activeElement && document.activeElement.id")
            != base::Value("field");
    }));
}

TEST_F(PageInteractionTest, TheFocusedFieldRaisesTheKeyboardAndATapTakesBothDown)
{
    open();
    auto& keyboard = ui::Keyboard::shared();
    auto active
        = [&] { return xqtest::evaluate(*page, "document.activeElement && document.activeElement.id"); };
    // The page's own focus: the keyboard comes up with its notifications and the field moves into
    // the middle of the band above it.
    xqtest::evaluate(*page, "document.getElementById('field').focus(); 1");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->isKeyboardShow(); }));
    EXPECT_TRUE(keyboard.isVisible());
    EXPECT_EQ(std::dynamic_pointer_cast<web::WebView>(keyboard.activeInput()),
        std::static_pointer_cast<web::WebView>(page->wkWebView()));
    double expected = page->keyboardOffsetForElement(1000, 40, std::trunc(keyboard.height()));
    EXPECT_GT(expected, 0);
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return std::fabs(scroll->contentOffset().y - expected) < 0.5;
    }));
    ASSERT_TRUE(xqtest::waitFor([&] { return std::fabs(pageScrollY() - expected) < 1; }));
    EXPECT_FALSE(page->longGestureRecognizer()->isEnabled());

    // Another field while the keyboard is up: it comes into view the same way.
    xqtest::evaluate(*page, "document.getElementById('last').focus(); 1");
    double last = page->keyboardOffsetForElement(3040, 40, std::trunc(keyboard.height()));
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return std::fabs(scroll->contentOffset().y - last) < 0.5;
    }));
    EXPECT_GT(last, expected);
    xqtest::evaluate(*page, "document.getElementById('field').focus(); 1");
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return std::fabs(scroll->contentOffset().y - expected) < 0.5;
    }));
    ASSERT_TRUE(xqtest::waitFor([&] { return std::fabs(pageScrollY() - expected) < 1; }, 20))
        << "page " << pageScrollY() << ", model " << scroll->contentOffset().y << ", placed " << expected;

    // A tap on the page's text: the page blurs the field and the keyboard goes down.
    clock.advance(0.5);
    ui::TouchScript(window).tap(page->convertPointToView(ui::Point(200, 10), nullptr));
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return !keyboard.isVisible();
    }));
    EXPECT_FALSE(page->isKeyboardShow());
    EXPECT_TRUE(page->longGestureRecognizer()->isEnabled());
    ASSERT_TRUE(xqtest::waitFor([&] { return active() != base::Value("field"); }));

    // The page's own blur takes it down as well.
    xqtest::evaluate(*page, "document.getElementById('field').focus(); 1");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->isKeyboardShow(); }));
    xqtest::evaluate(*page, "document.getElementById('field').blur(); 1");
    ASSERT_TRUE(xqtest::waitFor([&] {
        clock.advance(0.05);
        return !page->isKeyboardShow() && !keyboard.isVisible();
    }));
}

TEST_F(PageInteractionTest, TapWithoutTheTapModeLeavesTheFieldAndDragDismisses)
{
    open({ { "softInputDismissMode", base::Value::array({ "drag" }) } });
    EXPECT_FALSE(page->softInputDismissMode().tap);
    EXPECT_EQ(page->keyboardDismissMode(), XQKeyboardDismissMode::OnDrag);
    xqtest::evaluate(*page, "document.getElementById('field').focus(); 1");
    auto input = std::make_shared<xqtest::KeyboardInput>();
    ui::Keyboard::shared().inputDidBecomeFirstResponder(*input);
    clock.advance(0.5);
    EXPECT_TRUE(page->isKeyboardShow());
    ui::TouchScript(window).tap(page->convertPointToView(ui::Point(200, 10), nullptr));
    clock.advance(0.5);
    EXPECT_EQ(xqtest::evaluate(*page, "document.activeElement.id"), base::Value("field"));

    // A drag of the page takes the keyboard down.
    scroll->fingerDown();
    scroll->dragBegan();
    scroll->dragEnded({ 0, 0 });
    clock.advance(0.5);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible());
    EXPECT_FALSE(page->isKeyboardShow());
}

TEST_F(PageInteractionTest, LongPressFiresThePageEventOnceRegistered)
{
    // A sub-widget's page has the long press from the start (for the exit sheet).
    open();
    ASSERT_TRUE(page->longGestureRecognizer());
    xqtest::evaluate(*page,
        "window.pressed = 0; kiv.addEventListener({name: 'longpress'}, function () { window.pressed++; }); "
        "1");
    ASSERT_TRUE(xqtest::waitFor([&] { return page->longGestureRecognizer() != nullptr; }));
    ui::TouchScript(window).longPress(page->convertPointToView(ui::Point(100, 100), nullptr), 0.8);
    ASSERT_TRUE(xqtest::waitFor([&] { return xqtest::evaluate(*page, "window.pressed") == base::Value(1); }));

    // While the keyboard is up the long press is off.
    postKeyboard(ui::KeyboardWillShowNotification, 44);
    EXPECT_FALSE(page->longGestureRecognizer()->isEnabled());
    postKeyboard(ui::KeyboardWillHideNotification, 44);
    EXPECT_TRUE(page->longGestureRecognizer()->isEnabled());
}

TEST_F(PageInteractionTest, SizeValuesFollowAResize)
{
    open();
    ui::Size resized;
    page->setResizeBlock([&](const ui::Size& size) { resized = size; });
    page->setFrame(ui::Rect(0, 0, 320, 480));
    page->layoutIfNeeded();
    EXPECT_EQ(resized, ui::Size(320, 480));
    ASSERT_TRUE(
        xqtest::waitFor([&] { return xqtest::evaluate(*page, "kiv.frameWidth") == base::Value("320"); }));
    EXPECT_EQ(xqtest::evaluate(*page, "kiv.winWidth === '320' && kiv.winHeight === '480' && kiv.frameHeight"),
        base::Value("480"));
}

} // namespace
