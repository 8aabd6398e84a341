// The interface operation's mini-program methods (icon toast, loading HUD, modal, action sheet,
// bars, font faces) and its overlays (floating button, blur, script error view) on a recording
// page, on the manual clock.

#include "tests/XQEngine/operations/interface/InterfaceTestPage.h"

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/elements/XQActionSheet.h"
#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/elements/XQDatePicker.h"
#include "XQEngine/elements/XQFloatBox.h"
#include "XQEngine/elements/XQProgressIndicatorView.h"
#include "XQEngine/elements/XQProgressToast.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"

#include <filesystem>
#include <fstream>

using namespace interfaceops;

namespace {

// An empty object is not the same as no value. The bar tests expect it as the error outside a tab
// layout and as the result inside one, with the other side std::nullopt.
const base::Value emptyDict = base::Value::object();

} // namespace

// Adds to InterfaceTest what the mini-program tests share: clearing up the floating button, the
// expected frame of an unmasked box, and writing the screen to a picture.
class MiniProgramTest : public InterfaceTest {
protected:
    // XQFloatBox::floatBox() is one shared object that outlives a test, so the button and its
    // delegate have to be taken away here. The destructor also runs when an ASSERT has left the
    // test body early.
    ~MiniProgramTest() override
    {
        XQFloatBox::floatBox()->hide();
        XQFloatBox::floatBox()->setDelegate({});
    }

    // The box the icon toast and the loading HUD sit in when not masking: 140 x 140, centred on
    // the page area, in the page container's coordinates, centred across the container.
    ui::Rect centredBox() const
    {
        // The two axes use different bases. The width is the container's own, so x needs no shift.
        // The height is the page area's, so the container's y is taken off: with an area 1000 high
        // and a container at y 100, y is (1000 - 140) / 2 - 100 = 330.
        ui::Rect area = controller->view()->bounds();
        double side = XQProgressToast::boxSide;
        return { (pageView->bounds().width() - side) / 2, (area.height() - side) / 2 - pageView->frame().y(),
            side, side };
    }
    // Call it after settle(), as the callers here do, so that animations have ended before the
    // screen is drawn. A picture that can't be written fails the test but lets it run on.
    void writeRender(const std::string& name)
    {
        EXPECT_TRUE(ui::Renderer::writeScreenPNG(renderPath(name), 2));
    }
};

// No parameters: the white success glyph for 1.5 s in a box over the page container; an
// unrecognised icon keeps the glyph; an image wins over "loading".
TEST_F(MiniProgramTest, ShowToastPicksItsIconAndLeavesAfterItsDuration)
{
    // The toast object fetched after this first call is used for the whole test, so the later
    // calls must reuse it and change its icon, title and parent in place.
    operation->showToast(context("showToast", base::Value::object()));
    auto toast = operation->toastWX();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->superview().get(), pageView.get());
    EXPECT_EQ(toast->frame(), centredBox());
    // The icon's view class tells the kinds apart: a Label is a glyph, an XQProgressIndicatorView
    // the spinner, an ImageView a picture.
    auto glyph = std::dynamic_pointer_cast<ui::Label>(toast->iconView());
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->text(), QNTIconFont::iconCodeWithType("success_no_circle").value_or("?"));
    EXPECT_EQ(glyph->textColor(), ui::Color::white());
    // The two steps sit on either side of the 1.5 s: still there at 1.4 s, gone at 1.4 + 0.2 = 1.6
    // s.
    clock.advance(1.4);
    EXPECT_TRUE(toast->superview());
    clock.advance(0.2);
    EXPECT_FALSE(toast->superview());

    // The toast has already left once, so this also shows that it can come back. Comparing the
    // icon by pointer proves that the earlier glyph view itself stays, not a new one with the same
    // text.
    operation->showToast(context("showToast", base::Value { { "icon", "sparkle" }, { "title", "t" } }));
    EXPECT_EQ(toast->iconView(), glyph);
    EXPECT_EQ(toast->title(), "t");

    struct Case {
        base::Value param;
        const char* kind;
    };
    // The cases run in order on one toast, so each has to replace the icon the case before it
    // left. "error" starts from the success glyph: if it were taken as unrecognised, the old text
    // would stay and the check for "warn" would fail.
    const Case cases[] = {
        { base::Value { { "icon", "error" } }, "glyph warn" },
        { base::Value { { "icon", "loading" } }, "spinner" },
        { base::Value { { "icon", "loading" }, { "image", "/no/such/picture.png" } }, "image" },
        { base::Value { { "icon", "none" } }, "none" },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.kind);
        operation->showToast(context("showToast", each.param));
        const auto& icon = toast->iconView();
        std::string kind = each.kind;
        // The last two branches serve "glyph warn": a label has its text compared, and an icon
        // that is no label reaches ADD_FAILURE. In the spinner's check the static cast runs only
        // after the dynamic cast has succeeded.
        if (kind == "none")
            EXPECT_FALSE(icon);
        else if (kind == "spinner")
            EXPECT_TRUE(std::dynamic_pointer_cast<XQProgressIndicatorView>(icon)
                && std::static_pointer_cast<XQProgressIndicatorView>(icon)->isAnimating());
        else if (kind == "image")
            EXPECT_TRUE(std::dynamic_pointer_cast<ui::ImageView>(icon));
        else if (auto label = std::dynamic_pointer_cast<ui::Label>(icon))
            EXPECT_EQ(label->text(), QNTIconFont::iconCodeWithType("warn").value_or("?"));
        else
            ADD_FAILURE() << "no glyph";
    }

    // mask: the toast covers the page area.
    operation->showToast(context("showToast", base::Value { { "mask", true } }));
    // The same toast moves from the page container to the controller's view, so its frame is now
    // in the page area's coordinates and equals that view's bounds.
    EXPECT_EQ(toast->superview().get(), controller->view().get());
    EXPECT_EQ(toast->frame(), controller->view()->bounds());
}

// The toast and the loading HUD are two boxes: hiding one leaves the other.
TEST_F(MiniProgramTest, HidingTheToastLeavesTheLoadingHud)
{
    // The HUD is shown before the toast, so that a toast sharing its box would change the HUD or
    // take it away when hidden.
    operation->showLoading(context("showLoading", base::Value { { "title", "Loading" } }));
    auto loading = operation->progressWX();
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->title(), "Loading");
    EXPECT_TRUE(std::dynamic_pointer_cast<XQProgressIndicatorView>(loading->iconView()));
    EXPECT_EQ(loading->frame(), centredBox());
    operation->showToast(context("showToast", base::Value { { "title", "Done" } }));
    // Hidden by hand, well before a toast's own time is up. The check follows without moving the
    // clock, so the removal has to happen within the call.
    operation->hideToast(context("hideToast", base::Value::object()));
    EXPECT_FALSE(operation->toastWX()->superview());
    clock.advance(10);
    EXPECT_EQ(loading->superview().get(), pageView.get()) << "the HUD has no time of its own";
    operation->hideLoading(context("hideLoading", base::Value::object()));
    EXPECT_FALSE(loading->superview());

    // dispose hides both.
    operation->showLoading(context("showLoading", base::Value { { "mask", true } }));
    // Both boxes must be up before dispose, or the two checks after it would pass without proving
    // anything.
    operation->showToast(context("showToast", base::Value::object()));
    XQRuntime::invokeMethod(*operation, "dispose");
    EXPECT_FALSE(loading->superview());
    EXPECT_FALSE(operation->toastWX()->superview());
    // Covers the whole test: showing, hiding and disposing give the page no answer.
    EXPECT_TRUE(answers().empty());
}

// Each case opens a modal, checks its title, buttons and field, types if there is a field, taps a
// button by index and compares the whole answer. "confirm" and "cancel" are opposites, and
// "content" is the field's text, or empty when there is no field.
TEST_F(MiniProgramTest, ShowModalAnswersConfirmCancelAndTheTypedText)
{
    const std::string cancel = engineLocalizedString("取消");
    const std::string ok = engineLocalizedString("确定");
    // "typed" does two jobs: it is the text to enter, and its presence says that the alert must
    // have a text field. std::nullopt expects no field.
    struct Case {
        base::Value param;
        std::vector<std::string> buttons;
        size_t tapped;
        std::optional<std::string> typed;
        base::Value answer;
    };
    // Cancel comes first, so index 0 cancels in a two-button modal but confirms when showCancel is
    // false. The typed text comes back with either button: tapping 0 after typing "Bo" answers
    // cancel true and content "Bo".
    const Case cases[] = {
        { base::Value { { "showCancel", false } }, { ok }, 0, std::nullopt,
            { { "confirm", true }, { "cancel", false }, { "content", "" } } },
        { base::Value { { "content", "c" } }, { cancel, ok }, 0, std::nullopt,
            { { "confirm", false }, { "cancel", true }, { "content", "" } } },
        { base::Value { { "cancelText", "No" }, { "confirmText", "Yes" } }, { "No", "Yes" }, 1, std::nullopt,
            { { "confirm", true }, { "cancel", false }, { "content", "" } } },
        { base::Value { { "title", "Rename" }, { "content", "The list's new name" }, { "editable", true },
              { "placeholderText", "name" } },
            { cancel, ok }, 1, "Ann", { { "confirm", true }, { "cancel", false }, { "content", "Ann" } } },
        { base::Value { { "editable", true } }, { cancel, ok }, 0, "Bo",
            { { "confirm", false }, { "cancel", true }, { "content", "Bo" } } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.param.dump());
        operation->showModal(context("showModal", each.param));
        settle();
        auto alert = XQAlertController::topAlert();
        ASSERT_TRUE(alert);
        // A case without a title expects the empty string, not a default title.
        EXPECT_EQ(alert->title(), stringValueForKey(each.param, "title", std::string()));
        std::vector<std::string> shown;
        for (const auto& action : alert->actions())
            shown.push_back(action->title());
        EXPECT_EQ(shown, each.buttons);
        // An ASSERT, because the front() calls below need a field to exist.
        ASSERT_EQ(alert->textFields().size(), each.typed ? 1u : 0u);
        if (each.typed) {
            EXPECT_EQ(alert->textFields().front()->placeholder(),
                stringValueForKey(each.param, "placeholderText", std::string()));
            alert->textFields().front()->setText(*each.typed);
        }
        // One case has a placeholder, so the picture is written once. By then the text has been
        // entered and the alert is still open.
        if (each.param.contains("placeholderText"))
            writeRender("showModal");
        // The tap closes the alert, and the settle after it lets the alert go before the next case
        // asks for the top one.
        EXPECT_TRUE(alert->triggerAction(each.tapped));
        settle();
        ASSERT_FALSE(answers().empty());
        EXPECT_EQ(answers().back().ret, each.answer);
        EXPECT_TRUE(answers().back().final);
    }
    // The loop looks at the last answer only; the total shows that no modal answered twice.
    EXPECT_EQ(answers().size(), std::size(cases));
}

// Items answer their zero-based position; the cancel button and the dimmed area the error.
TEST_F(MiniProgramTest, ShowActionSheetCountsItemsFromZeroAndCancelFails)
{
    // Each case fills one of "ret" and "err" and leaves the other std::nullopt, so a cancel that
    // also brought a result would fail.
    struct Case {
        int row; // -1: the cancel button; -2: the dimmed area
        std::optional<base::Value> ret;
        std::optional<base::Value> err;
    };
    const Case cases[] = {
        { 0, base::Value { { "tapIndex", 0 } }, std::nullopt },
        { 1, base::Value { { "tapIndex", 1 } }, std::nullopt },
        { 2, base::Value { { "tapIndex", 2 } }, std::nullopt },
        { -1, std::nullopt, base::Value { { "errMsg", "fail cancel" } } },
        { -2, std::nullopt, base::Value { { "errMsg", "fail cancel" } } },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.row);
        operation->showActionSheet(context("showActionSheet",
            base::Value { { "alertText", "Share to" }, { "itemList", { "Mail", "Messages", "Copy" } },
                { "itemColor", "#0000ff" } }));
        // The sheet is in the window as soon as the call returns; settle() then lets it finish
        // coming up before it is tapped.
        auto sheet = lastSubviewOf<XQActionSheet>(*window);
        ASSERT_TRUE(sheet);
        settle();
        // Three items and the cancel button. Cancel is therefore at index 3, though a tap on it
        // answers an error and not tapIndex 3.
        ASSERT_EQ(sheet->buttons().size(), 4u);
        EXPECT_EQ(sheet->buttonTitleAtIndex(3), engineLocalizedString("取消"));
        EXPECT_FALSE(sheet->hasDestructiveButton());
        EXPECT_EQ(sheet->buttonTextColorAtIndex(0), ui::Color(0, 0, 1));
        // The pressed colour is made from itemColor: the same blue with its alpha at 0.7. The
        // cancel button doesn't take itemColor and stays black.
        EXPECT_EQ(sheet->buttons()[0]->highlightTextColor, ui::Color(0, 0, 1, 0.7));
        EXPECT_EQ(sheet->buttonTextColorAtIndex(3), ui::Color::black());
        if (each.row == 0)
            writeRender("showActionSheet");
        tapSheet(*sheet, each.row);
        settle();
        ASSERT_FALSE(answers().empty());
        EXPECT_EQ(answers().back().ret, each.ret);
        EXPECT_EQ(answers().back().err, each.err);
        EXPECT_TRUE(answers().back().final);
    }
    // Counted before the next sheet opens, because that one is left untapped and plays no part in
    // the count.
    EXPECT_EQ(answers().size(), std::size(cases));

    // Not a colour: the rows keep their text colour, the pressed text is black at 70 %.
    operation->showActionSheet(
        context("showActionSheet", base::Value { { "itemList", { "a" } }, { "itemColor", "nope" } }));
    auto sheet = lastSubviewOf<XQActionSheet>(*window);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttons()[0]->highlightTextColor, ui::Color(0, 0, 0, 0.7));
}

// A page outside a tab layout window gets the empty error from every bar method, through the
// kiv object's class table.
TEST_F(MiniProgramTest, BarMethodsOutsideATabLayoutAnswerAnEmptyError)
{
    // The names stand without the colon that the runtime's method name ends in. It is added at the
    // call, where std::string is needed because a char pointer and a literal can't be joined with
    // +.
    const char* methods[] = { "setNavigationBarTitle", "setNavigationBarColor", "showNavigationBarLoading",
        "hideNavigationBarLoading", "showTabBar", "hideTabBar", "setTabBarStyle", "setTabBarItem",
        "showTabBarRedDot", "hideTabBarRedDot", "setTabBarBadge", "removeTabBarBadge" };
    for (const char* method : methods) {
        SCOPED_TRACE(method);
        // All methods get the same parameters, which hold an index, a text and a title, so that a
        // missing parameter is not what brings the error. The answer is read straight after the
        // call, without moving the clock.
        XQRuntime::invokeMethod(*operation, std::string(method) + ":",
            XQValue(context(method, base::Value { { "index", 0 }, { "text", "1" }, { "title", "t" } })));
        ASSERT_FALSE(answers().empty());
        EXPECT_EQ(answers().back().ret, std::nullopt);
        EXPECT_EQ(answers().back().err, emptyDict);
        EXPECT_TRUE(answers().back().final);
    }
    EXPECT_EQ(answers().size(), std::size(methods));
}

// The cases go through what can be wrong: nothing given, no source, no family, a file that doesn't
// exist, and a file that exists but holds no font. They all answer the same error.
TEST_F(MiniProgramTest, LoadFontFaceFailsWithoutAFont)
{
    const std::string notAFont = std::string(XQ_BINARY_DIR) + "/interface-not-a-font.ttf";
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before a case reads the file.
    std::ofstream(notAFont) << "not a font";
    const base::Value cases[] = {
        base::Value::object(),
        base::Value { { "family", "F" } },
        base::Value { { "source", notAFont } },
        base::Value { { "family", "F" }, { "source", "/no/such/font.ttf" } },
        base::Value { { "family", "F" }, { "source", notAFont } },
    };
    for (const auto& param : cases) {
        SCOPED_TRACE(param.dump());
        // Taken for each case, so that before + 1 proves exactly one new answer from this call.
        size_t before = answers().size();
        operation->loadFontFace(context("loadFontFace", param));
        ASSERT_EQ(answers().size(), before + 1) << "a file answers within the call";
        EXPECT_EQ(answers().back().ret, std::nullopt);
        EXPECT_EQ(answers().back().err, (base::Value { { "status", false } }));
        EXPECT_TRUE(answers().back().final);
    }
    // Two cases name this file, so it has to stay until the loop is over.
    std::filesystem::remove(notAFont);
}

// An overlay over the page container (or the application window), replaced by the next style
// and faded out by "none"; an unknown style changes nothing.
TEST_F(MiniProgramTest, SetBlurEffectAddsReplacesAndFadesOverlays)
{
    // Goes through the runtime by method name, as a page's call would, and hands over a fresh
    // context each time.
    auto blur = [&](base::Value param) {
        XQRuntime::invokeMethod(
            *operation, "setBlurEffect:", XQValue(context("setBlurEffect", std::move(param))));
    };
    // No overlay exists yet, so an unknown style must not add one. The "LIGHT" call further down
    // checks the other half: an existing overlay stays as it is.
    blur(base::Value { { "style", "glass" } });
    EXPECT_FALSE(XQKIVUIComponentOperation::pageBlurEffectView(*pageView));

    blur(base::Value { { "style", "dark" }, { "alpha", 0.5 }, { "borderRadius", 8 },
        { "rect", { { "x", 10 }, { "y", 20 }, { "w", 100 }, { "h", 50 } } } });
    auto first
        = std::dynamic_pointer_cast<ui::BlurView>(XQKIVUIComponentOperation::pageBlurEffectView(*pageView));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview().get(), pageView.get());
    EXPECT_EQ(first->frame(), ui::Rect(10, 20, 100, 50));
    EXPECT_DOUBLE_EQ(first->alpha(), 0.5);
    // A corner radius cuts off what a view draws inside it only if the view clips, so borderRadius
    // needs this as well.
    EXPECT_TRUE(first->clipsToBounds());
    EXPECT_EQ(first->effect(), ui::BlurEffectStyle::Dark);

    blur(base::Value { { "style", "LIGHT" } });
    EXPECT_TRUE(XQKIVUIComponentOperation::pageBlurEffectView(*pageView) == first) << "styles are lower case";
    blur(base::Value { { "style", "light" } });
    auto second
        = std::dynamic_pointer_cast<ui::BlurView>(XQKIVUIComponentOperation::pageBlurEffectView(*pageView));
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // With no animation asked for, the old overlay leaves within the call that adds the new one.
    // The new one has no rect, so it fills the container's bounds.
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->frame(), pageView->bounds());

    // The times are in milliseconds: a wait of 0.1 s and a fade of 0.5 s end at 0.6 s. At 0.3 s
    // the view is still there, and at 0.3 + 0.5 = 0.8 s it is gone.
    blur(base::Value { { "style", "none" }, { "animation", { { "delay", 100 }, { "duration", 500 } } } });
    // The page lets go of the overlay at once, while the view itself stays in the container until
    // the fade ends. The lookup and the superview therefore disagree for a while.
    EXPECT_FALSE(XQKIVUIComponentOperation::pageBlurEffectView(*pageView));
    EXPECT_EQ(second->superview().get(), pageView.get()) << "it fades out first";
    EXPECT_FALSE(second->effect());
    clock.advance(0.3);
    EXPECT_TRUE(second->superview());
    clock.advance(0.5);
    EXPECT_FALSE(second->superview());
    // "none" with no overlay left must pass without effect.
    blur(base::Value { { "style", "none" } });

    // global: over the application window, kept as the application's.
    blur(base::Value { { "style", "regular" }, { "global", true } });
    // A global overlay is kept by the application object and not by the page, so it is looked up
    // there and has to be removed with "global" set again.
    auto global = XQKIVUIComponentOperation::application().blurEffectView();
    ASSERT_TRUE(global);
    EXPECT_EQ(global->superview().get(), window.get());
    EXPECT_EQ(global->frame(), window->bounds());
    blur(base::Value { { "style", "none" }, { "global", true } });
    EXPECT_FALSE(XQKIVUIComponentOperation::application().blurEffectView());
    settle();
    EXPECT_FALSE(global->superview());
    EXPECT_TRUE(answers().empty());
}

// With preventDefault every tap answers "click", never final; without it and with no widget
// open, a tap asks nothing.
TEST_F(MiniProgramTest, FloatBoxTapsAnswerClicksWithPreventDefault)
{
    // The duration is given in milliseconds and kept in seconds: 1000 becomes a translucenceTime
    // of 1.
    XQRuntime::invokeMethod(*operation, "showFloatBox:",
        XQValue(context("showFloatBox", base::Value { { "preventDefault", true }, { "duration", 1000 } })));
    const auto& box = XQFloatBox::floatBox();
    ASSERT_EQ(box->floatBtn()->superview().get(), window.get());
    EXPECT_DOUBLE_EQ(box->translucenceTime(), 1);
    for (int tap = 1; tap <= 3; ++tap) {
        // Calls the button's handler directly, so no touch has to be placed. Each call adds one
        // answer to the same open callback.
        box->floatBtnClicked();
        ASSERT_EQ(answers().size(), static_cast<size_t>(tap));
        EXPECT_EQ(answers().back().ret, (base::Value { { "type", "click" } }));
        EXPECT_FALSE(answers().back().final);
    }
    // Kept to compare by identity: the second showFloatBox must put its own context in place of
    // this one.
    auto clicks = operation->showFloatBoxContext();

    operation->showFloatBox(context("showFloatBox", base::Value::object()));
    EXPECT_NE(operation->showFloatBoxContext(), clicks) << "not the main widget: the call is taken";
    box->floatBtnClicked();
    settle();
    // Still the three from before: the tap after the second call answers neither the old context
    // nor the new one. The settle before it gives a late answer or alert time to appear.
    EXPECT_EQ(answers().size(), 3u);
    EXPECT_FALSE(XQAlertController::topAlert());
}

// The text is "message at place : line". A file URL is cut to its last part, a web URL stays
// whole, a missing line counts as 1, and without a URL no view opens.
TEST_F(MiniProgramTest, ShowJSErrorViewNamesTheFileAndLine)
{
    struct Case {
        base::Value param;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        { base::Value { { "message", "boom" }, { "url", "file:///w/html/index.html" }, { "line", 12 } },
            "boom at index.html : 12" },
        { base::Value { { "message", "boom" }, { "url", "https://example.test/a.js" } },
            "boom at https://example.test/a.js : 1" },
        { base::Value { { "message", "boom" } }, std::nullopt },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.param.dump());
        // The view from the case before may still be current, so a new one is recognised by being
        // a different object. The case without a URL must leave this very view in place.
        auto before = XQJSErrorView::currentErrorView();
        XQRuntime::invokeMethod(*operation, "showJSErrorView:", XQValue(context("callMethod", each.param)));
        auto shown = XQJSErrorView::currentErrorView();
        if (!each.shown) {
            EXPECT_EQ(shown, before);
            continue;
        }
        ASSERT_TRUE(shown);
        EXPECT_NE(shown, before);
        EXPECT_EQ(shown->title(), "JavaScript Error");
        EXPECT_EQ(shown->message(), *each.shown);
    }
    // The error view is reached through a static function and not through the fixture, so the last
    // one is closed here and not left to the tests that follow.
    if (auto shown = XQJSErrorView::currentErrorView())
        shown->close();
}

// The tablet picker's popover points its arrow at the middle of the anchor, kept clear of the
// box's rounded corners when the anchor lies beyond them.
TEST_F(MiniProgramTest, ThePopoverArrowPointsAtTheAnchor)
{
    // Has to come before openPicker, since these cases need the picker to open in a popover.
    useTablet();
    struct Case {
        base::Value rect;
        const char* direction;
        ui::PopoverArrowDirection arrow;
        ui::Point tip; // in the window's coordinates
    };
    // The least distance from the box's side to the arrow's tip: the rounded corner plus half the
    // arrow's base, so that the whole base sits on the straight part of the edge.
    const double corner = ui::PopoverController::cornerRadius + ui::PopoverController::arrowBase / 2;
    // Rectangles are in the container's coordinates and tips in the window's, 100 points further
    // down. An "up" arrow touches the middle of the anchor's lower edge: x 300 + 100 / 2 = 350, y
    // 50 + 40 + 100 = 190. "left" touches the right edge: x 400 + 40 = 440, y 200 + 100 / 2 + 100
    // = 350. "down" touches the upper edge, at y 800 + 100 = 900.
    const Case cases[] = {
        { { { "x", 300 }, { "y", 50 }, { "w", 100 }, { "h", 40 } }, "up", ui::PopoverArrowDirectionUp,
            ui::Point(350, 190) },
        { { { "x", 400 }, { "y", 200 }, { "w", 40 }, { "h", 100 } }, "left", ui::PopoverArrowDirectionLeft,
            ui::Point(440, 350) },
        { { { "x", 400 }, { "y", 800 }, { "w", 40 }, { "h", 20 } }, "down", ui::PopoverArrowDirectionDown,
            ui::Point(420, 900) },
        // The box is held 8 points from the window's edge; the arrow stays off its corner.
        { { { "x", 0 }, { "y", 50 }, { "w", 4 }, { "h", 40 } }, "up", ui::PopoverArrowDirectionUp,
            ui::Point(8 + corner, 190) },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.direction);
        operation->openPicker(context(
            "openPicker", base::Value { { "arrowRect", each.rect }, { "arrowDirection", each.direction } }));
        auto picker = operation->datePicker();
        ASSERT_TRUE(picker && picker->popover());
        auto popover = picker->popover();
        settle();
        EXPECT_EQ(popover->arrowDirection(), each.arrow);
        ASSERT_TRUE(popover->arrowView());
        // The arrow is a child of the box, so the two move together.
        EXPECT_EQ(popover->arrowView()->superview().get(), popover->popoverView().get());
        // arrowTip() is in the box's coordinates, so the box's origin is added to compare it with
        // the window point in the table. It is read after settle(), when the box has reached its
        // place.
        ui::Point origin = popover->popoverView()->frame().origin;
        ui::Point tip = popover->arrowTip();
        EXPECT_EQ(ui::Point(origin.x + tip.x, origin.y + tip.y), each.tip);
        // Two cases point up; the tip's x picks the first, so the picture is written once.
        if (each.arrow == ui::PopoverArrowDirectionUp && each.tip.x == 350)
            writeRender("popoverArrow");
        // The point lies outside the box in every case. The tap must close the picker, because
        // openPicker refuses a second one while the first is showing.
        ui::TouchScript(window).tap(ui::Point(760, 1016));
        EXPECT_FALSE(picker->isShowing());
    }
}

// In a tab layout window the bar methods answer {}, also for an index beyond the items.
TEST_F(MiniProgramTest, BarMethodsInATabLayoutAnswerAnEmptyResult)
{
    // The controller is given no items, so index 7 lies beyond them.
    auto tabs = std::make_shared<XQTabLayoutController>();
    // This is what puts the page inside a tab layout; without it the same methods answer the empty
    // error.
    pageView->otherWindow = tabs;
    const std::pair<const char*, base::Value> calls[] = {
        { "setTabBarBadge", { { "index", 7 }, { "text", "3" } } },
        { "removeTabBarBadge", { { "index", 7 } } },
        { "showTabBarRedDot", { { "index", 7 } } },
        { "setNavigationBarTitle", { { "title", "Inbox" } } },
    };
    for (const auto& [method, param] : calls) {
        SCOPED_TRACE(method);
        XQRuntime::invokeMethod(*operation, std::string(method) + ":", XQValue(context(method, param)));
        ASSERT_FALSE(answers().empty());
        // The reverse of the test outside a tab layout: the empty object is now the result, and
        // there is no error.
        EXPECT_EQ(answers().back().ret, emptyDict);
        EXPECT_EQ(answers().back().err, std::nullopt);
        EXPECT_TRUE(answers().back().final);
    }
    EXPECT_EQ(answers().size(), std::size(calls));
    // Takes the page out of the tab layout again before the fixture is torn down.
    pageView->otherWindow.reset();
}
