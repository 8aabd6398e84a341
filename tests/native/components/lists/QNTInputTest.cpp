/*
 * Drives the input and textarea components from the user's side: a script builds the elements in a
 * page, simulated touches, keys and pastes act on them, and the checks read the native views, the
 * drawn pixels and the script's own list of events. Elements sit in the script object els under
 * their ids, and watched events are kept as id, name and detail, so a test clears that list before
 * the step it measures. The keyboard, the clipboard and the clock are simulated, and the first two
 * are shared by the whole process, so they are reset around the tests. A page has to be loaded
 * before anything is tapped, and frame() has to run before a changed size or colour is read.
 */
#include "native/components/lists/QNTInputComponent.h"
#include "native/components/lists/QNTTextField.h"
#include "native/components/lists/QNTTextView.h"
#include "native/components/lists/QNTTextareaComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTPageKeyboard.h"
#include "native/core/text/QNTLabel.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/native/components/lists/FormContainerTest.h"

#include "platform/device/SimulatedDevice.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using ui::Keyboard;

// Fixture for tests that need just a page in a window. A test calls loadInWindow first, since the
// taps go through m_window and the lookups through the page made there.
class InputTest : public xqtest::ComponentPageTest {
protected:
    // The keyboard and clipboard outlive a single test, so both start from a known state. With the
    // system clipboard off, a paste gets what the test itself put in.
    InputTest()
    {
        Keyboard::shared().resetForTesting();
        auto& clipboard = device::SimulatedDevice::shared().clipboard();
        clipboard.reset();
        clipboard.setUsesSystemClipboard(false);
    }
    // The window goes first and the keyboard is reset last, so whatever the closing window still
    // does to the keyboard is wiped before the next test. The null check covers a test that ended
    // before it loaded a page.
    ~InputTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        Keyboard::shared().resetForTesting();
    }
    // The page in a window of its own (focus and taps need one), laid out.
    void loadInWindow(const std::string& build, const std::string& bodyStyle = "width: 375px; height: 600px")
    {
        // The order matters: the page must exist before its view can go into the window, and the
        // view is in a visible window before the script builds the body, so a field that asks for
        // focus while it is being created can be given it. Each call makes a new page and window.
        makePage();
        // The same size as the default body style, so elements laid out within that body can be
        // reached by a touch.
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
        loadBody(build, bodyStyle);
        frame();
    }
    // Gives null when the id belongs to another kind of component, so a test that wants a readable
    // failure asserts the pointer before using it.
    std::shared_ptr<QNTInputComponent> input(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTInputComponent>(component(id));
    }
    std::shared_ptr<QNTTextareaComponent> textarea(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTTextareaComponent>(component(id));
    }
    // A tap in the middle of the component, as the user focuses it.
    void tap(const std::string& id)
    {
        // The half second outlasts the keyboard's 0.25 second animation, so focus and keyboard
        // events have been recorded when this returns.
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*component(id)->view())).wait(0.5);
    }
    // The event names in the order they came, joined by commas. With no events the result is an
    // empty string.
    std::string names()
    {
        return eval("events.map(function (e) { return e[1]; }).join()").get<std::string>();
    }
    // Returns the detail as JSON text, so the expected strings must match in key order too, as in
    // duration before height. An index past the recorded events makes the script throw.
    std::string detail(int index)
    {
        return eval("JSON.stringify(events[" + std::to_string(index) + "][2])").get<std::string>();
    }
    // The id is pasted in behind "els.", so it has to be a valid script name and the element must
    // be stored under it. String() turns any answer into text, so a missing or numeric attribute
    // can still be read as a string.
    std::string attribute(const std::string& id, const std::string& name)
    {
        return eval("String(els." + id + ".getAttribute('" + name + "'))").get<std::string>();
    }
    // Cut to a whole number because std::to_string on a double would add six decimals, which the
    // JSON in the event does not have.
    std::string keyboardHeight() { return std::to_string(static_cast<int>(Keyboard::shared().height())); }

    // Null until loadInWindow runs. The fixture keeps the window alive for as long as touches are
    // sent to it.
    std::shared_ptr<ui::Window> m_window;
};

// Fixture for behaviour that needs the page container around the page, such as its tap recogniser
// that lowers the keyboard.
class InputContainerTest : public xqtest::FormContainerTest {
protected:
    std::shared_ptr<QNTInputBaseComponent> field(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTInputBaseComponent>(component(id));
    }
};

// A script array written as text, to be joined into the call of watch as its second argument. It
// names "linechange" for inputs as well, so the exact lists expected below also show that a
// single-line input sends none.
const char* const inputAllEvents
    = "['input', 'confirm', 'focus', 'blur', 'keyboardheightchange', 'linechange']";

} // namespace

// Follows one editing session from focus through typing to the return key, checking the events and
// the native state after each stage.
TEST_F(InputTest, TypingReportsEachEditAndReturnConfirms)
{
    loadInWindow(std::string("els.name = watch(document.createElement('input', { id: 'name', "
                             "style: 'height: 40px', 'confirm-type': 'send' }), ")
        + inputAllEvents + "); body.appendChild(els.name);");
    auto name = input("name");
    ASSERT_TRUE(name);
    tap("name");
    ASSERT_TRUE(name->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The key comes from the element's confirm-type, 'send'.
    EXPECT_EQ(Keyboard::shared().returnKeyType(), ui::ReturnKeyType::Send);
    // The keyboard's height arrives with the frame change and the focus.
    EXPECT_EQ(names(), "keyboardheightchange,focus");
    EXPECT_EQ(detail(0), "{\"duration\":0.25,\"height\":" + keyboardHeight() + "}");
    EXPECT_EQ(detail(1), "{\"height\":" + keyboardHeight() + ",\"value\":\"\"}");
    // The page refers to the very field that has the focus. The cast gives both sides the same
    // pointer type for the comparison.
    EXPECT_EQ(m_page->currentInput(), std::dynamic_pointer_cast<QNTPageInput>(name));

    // Drops the focus events, so the lists and indexes below start with the typing.
    clearEvents();
    Keyboard::shared().typeText("h");
    Keyboard::shared().typeText("i");
    Keyboard::shared().pressBackspace();
    // Each event carries the whole text after the edit and not the key pressed: "h", then "hi",
    // then "h" again after the backspace.
    EXPECT_EQ(events(),
        "[[\"name\",\"input\",{\"value\":\"h\"}],[\"name\",\"input\",{\"value\":\"hi\"}],"
        "[\"name\",\"input\",{\"value\":\"h\"}]]");
    // This input was created without a value, so the attribute follows the typing from the start.
    EXPECT_EQ(attribute("name", "value"), "h");

    clearEvents();
    Keyboard::shared().pressReturn();
    // Lets the hiding animation finish, so that a late event would show up in the list checked
    // next.
    m_clock.advance(0.5);
    // Without confirm-hold the field resigns first: "blur" comes before "confirm".
    EXPECT_EQ(names(), "blur,confirm");
    EXPECT_EQ(detail(1), "{\"value\":\"h\"}");
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// The counterpart of the return key above: with confirm-hold the key still confirms, but the field
// keeps the focus.
TEST_F(InputTest, ConfirmHoldKeepsTheKeyboardUp)
{
    loadInWindow(std::string("els.name = watch(document.createElement('input', { id: 'name', "
                             "style: 'height: 40px', 'confirm-hold': true }), ")
        + inputAllEvents + "); body.appendChild(els.name);");
    tap("name");
    clearEvents();
    Keyboard::shared().typeText("ok");
    Keyboard::shared().pressReturn();
    m_clock.advance(0.5);
    // One typeText call is one edit, so "ok" gives a single "input". The missing "blur" is the
    // point of the test.
    EXPECT_EQ(names(), "input,confirm");
    EXPECT_TRUE(input("name")->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
}

// Pastes the same eight letters under different limits and checks that view, event and attribute
// agree on the result.
TEST_F(InputTest, MaxLengthCutsAPastedText)
{
    struct Case {
        const char* maxlength;
        const char* value;
    };
    // Of the eight pasted letters "5" keeps five. "0", "-2" and "x" set no limit and keep all
    // eight. "7px" is read by its leading number and keeps seven.
    for (const Case& c : { Case { "5", "abcde" }, Case { "0", "abcdefgh" }, Case { "-2", "abcdefgh" },
             Case { "x", "abcdefgh" }, Case { "7px", "abcdefg" } }) {
        // Names the maxlength of the failing round, as all rounds share the same check lines.
        SCOPED_TRACE(c.maxlength);
        loadInWindow(std::string("els.code = watch(document.createElement('input', { id: 'code', "
                                 "style: 'height: 40px', maxlength: '")
            + c.maxlength + "' }), " + inputAllEvents + "); body.appendChild(els.code);");
        tap("code");
        clearEvents();
        device::SimulatedDevice::shared().clipboard().setText("abcdefgh");
        // Asserted because the checks below mean nothing if the field refused the paste.
        ASSERT_TRUE(Keyboard::shared().performEditAction(ui::EditAction::Paste));
        EXPECT_EQ(input("code")->textView()->text(), c.value);
        // The cut comes before the report: there is one event, and it already holds the shortened
        // text.
        EXPECT_EQ(events(), std::string("[[\"code\",\"input\",{\"value\":\"") + c.value + "\"}]]");
        EXPECT_EQ(attribute("code", "value"), c.value);
        // The destructor runs once per test and not per round, so the old window and the keyboard
        // state are cleared here before loadInWindow replaces the window.
        m_window->setHidden(true);
        Keyboard::shared().resetForTesting();
    }
}

// Input methods build a letter from several marked ones, so the limit must not cut text that is
// still being composed. The test goes through the three cases: over the limit while composing,
// committed, and no room left.
TEST_F(InputTest, ComposingTextWaitsForTheLimit)
{
    loadInWindow(std::string("els.code = watch(document.createElement('input', { id: 'code', "
                             "style: 'height: 40px', maxlength: 5 }), ")
        + inputAllEvents + "); body.appendChild(els.code);");
    auto field = input("code")->textView();
    tap("code");
    // Four of the five letters allowed, which leaves room for exactly one more.
    Keyboard::shared().typeText("abcd");
    clearEvents();
    // An input method composes two letters: nothing is cut, and no "input" while over the limit.
    Keyboard::shared().setMarkedText("x");
    // New marked text replaces the old, so the field goes from "abcdx" to "abcdxy" and not to
    // "abcdxxy".
    Keyboard::shared().setMarkedText("xy");
    EXPECT_EQ(field->text(), "abcdxy");
    // The marked part starts after the four committed letters and is two long.
    EXPECT_EQ(field->markedTextRange(), (ui::TextRange { 4, 2 }));
    // The one event belongs to "x", which made five letters. "xy" made six, over the limit, and
    // went unreported.
    EXPECT_EQ(names(), "input");
    EXPECT_EQ(detail(0), "{\"value\":\"abcdx\"}");
    // Committed, the text is cut to the limit.
    Keyboard::shared().unmarkText();
    EXPECT_EQ(field->text(), "abcdx");
    // The commit reports again even though the text is the same "abcdx" that the first event
    // carried.
    EXPECT_EQ(names(), "input,input");
    EXPECT_EQ(detail(1), "{\"value\":\"abcdx\"}");
    // With the limit full, composing text goes at once.
    Keyboard::shared().setMarkedText("z");
    EXPECT_EQ(field->text(), "abcdx");
    // The marking is dropped together with the refused letter, so the input method is not left
    // composing text that is not in the field.
    EXPECT_FALSE(field->markedTextRange());
    EXPECT_EQ(attribute("code", "value"), "abcdx");
}

// Covers attributes that are easily confused: two ways to ask for focus, two sources of
// placeholder style, and a cursor inside the text against one at its end.
TEST_F(InputTest, CursorAutofocusPlaceholderClassAndCaretColour)
{
    // The cursor of c lies inside its five letters and that of e right behind them. The
    // placeholder of p gets a colour from both class and inline style but a font size from the
    // class alone.
    loadInWindow(R"(
        document.addStyleSheet('.hint { color: #00ff00; font-size: 20px; }');
        els.c = document.createElement('input', { id: 'c', value: 'hello', cursor: 2, style: 'height: 40px' });
        els.e = document.createElement('input', { id: 'e', value: 'hello', cursor: 5, style: 'height: 40px' });
        els.p = document.createElement('input', { id: 'p', placeholder: 'Hint', 'placeholder-class': 'hint',
            'placeholder-style': 'color: #0000ff', style: 'height: 40px; color: #ff0000; caret-color: currentColor' });
        els.a = document.createElement('textarea', { id: 'a', focus: 'false', 'auto-focus': true,
            style: 'height: 60px; caret-color: #00ff00' });
        body.appendChild(els.c); body.appendChild(els.e); body.appendChild(els.p); body.appendChild(els.a);)");
    // "focus" is present and false, so "auto-focus" is not read.
    EXPECT_FALSE(textarea("a")->isFirstResponder());
    EXPECT_EQ(textarea("a")->textView()->tintColor(), ui::Color(0, 1, 0));
    auto p = input("p")->textView();
    // currentColor stands for the element's own color, #ff0000, and not for the colour of its
    // placeholder.
    EXPECT_EQ(p->tintColor(), ui::Color(1, 0, 0));
    // The inline placeholder style over the class rules.
    EXPECT_EQ(p->placeholderView()->textColor(), ui::Color(0, 0, 1));
    // The inline style sets just the colour, so the size of the class still applies.
    EXPECT_EQ(p->placeholderView()->textAttribute().font()->pointSize(), 20);

    // The cursor takes effect on focus: the caret lands behind "he", with nothing selected.
    eval("els.c.call('focus')");
    EXPECT_EQ(input("c")->textView()->selectedRange(), (ui::TextRange { 2, 0 }));
    // A cursor at the end of the text is not applied: the caret stays where it was put.
    input("e")->textView()->setSelectedRange({ 1, 0 });
    eval("els.e.call('focus')");
    EXPECT_EQ(input("e")->textView()->selectedRange(), (ui::TextRange { 1, 0 }));
    // Set later, and in the spelling without a hyphen, the attribute focuses the textarea at once,
    // although "focus" is still 'false'.
    eval("els.a.setAttribute('autofocus', true)");
    EXPECT_TRUE(textarea("a")->isFirstResponder());
}

// Hands the page the keyboard's measurements directly, once with adjust-position left out and once
// with it off.
TEST_F(InputTest, TheRootScrollViewMovesAFocusedInputAboveTheKeyboard)
{
    // The empty string means that the attribute is left out altogether, which tests the default.
    for (const char* adjust : { "", "false" }) {
        SCOPED_TRACE(adjust);
        std::string attribute = *adjust ? std::string(", 'adjust-position': '") + adjust + "'" : "";
        // The parts add up to the body's height, 700 + 40 + 760 = 1500. The field starts at 700,
        // below the 600 point window, and the view after it leaves room to scroll.
        loadInWindow("body.appendChild(document.createElement('view', { style: 'height: 700px' }));"
                     "els.f = document.createElement('input', { id: 'f', style: 'height: 40px'"
                + attribute
                + " }); body.appendChild(els.f);"
                  "body.appendChild(document.createElement('view', { style: 'height: 760px' }));",
            "width: 375px; height: 1500px");
        // Focused by script, because a field outside the window cannot be tapped.
        eval("els.f.call('focus')");
        ASSERT_TRUE(input("f")->isFirstResponder());
        // What the page container hands its native page when the keyboard will show.
        base::Value userInfo { { ui::KeyboardFrameEndUserInfoKey,
                                   { { "x", 0 }, { "y", 350 }, { "width", 375 }, { "height", 250 } } },
            { ui::KeyboardAnimationDurationUserInfoKey, 0.25 },
            { ui::KeyboardAnimationCurveUserInfoKey, 7 } };
        // The page takes the notice in both rounds, even when the field is not to be moved.
        ASSERT_TRUE(m_page->scrollViewKeyboardWillShow(userInfo));
        m_clock.advance(0.5);
        auto root = m_page->scrollView();
        // The inset equals the keyboard's height in both rounds. adjust-position decides about the
        // scrolling alone.
        EXPECT_EQ(root->contentInset().bottom, 250);
        // Centred in the 350 points above the keyboard: 700 - (350 - 40) / 2; or left in place.
        EXPECT_EQ(root->contentOffset().y, *adjust ? 0 : 545);
        m_window->setHidden(true);
        Keyboard::shared().resetForTesting();
    }
}

// Separates the text in the view from the value attribute, which go different ways after typing,
// depending on who set the value last.
TEST_F(InputTest, ValueReadsTheCreationValueUntilThePageSetsIt)
{
    loadInWindow(R"(
        els.a = document.createElement('input', { id: 'a', value: 'a', style: 'height: 40px' });
        els.b = document.createElement('input', { id: 'b', style: 'height: 40px; margin-top: 10px' });
        els.b.addEventListener('input', function (e) { return 'X'; });
        body.appendChild(els.a);
        body.appendChild(els.b);)");
    auto a = input("a");
    EXPECT_EQ(a->textView()->text(), "a");
    tap("a");
    Keyboard::shared().typeText("b");
    EXPECT_EQ(a->textView()->text(), "ab");
    // The attribute still answers the value given at creation, although the view already shows
    // "ab".
    EXPECT_EQ(attribute("a", "value"), "a");
    eval("els.a.setAttribute('value', 'c')");
    EXPECT_EQ(a->textView()->text(), "c");
    EXPECT_EQ(attribute("a", "value"), "c");
    // Once the page has set the value itself, typing is reflected: "c" and the typed "d" read back
    // as "cd". The field kept its focus through the change, so no new tap is needed.
    Keyboard::shared().typeText("d");
    EXPECT_EQ(attribute("a", "value"), "cd");

    // The handler's answer replaces the text; the attribute keeps what was typed.
    tap("b");
    Keyboard::shared().typeText("q");
    EXPECT_EQ(input("b")->textView()->text(), "X");
    EXPECT_EQ(attribute("b", "value"), "q");
}

// Reads the colour from the rendered page, so it covers the whole way from a state change through
// the style rules to the drawing.
TEST_F(InputTest, FocusAndDisabledStatesStyleTheInputThroughTheCascade)
{
    // The plain input rule comes last on purpose: the id rules still win while their state holds,
    // because they are more specific, and when it ends the green shows again.
    loadInWindow(R"(
        document.addStyleSheet('#f:focus { background-color: #ff0000; } #d:disabled { background-color: #0000ff; }'
            + ' input { background-color: #00ff00; }');
        els.f = document.createElement('input', { id: 'f', style: 'height: 40px' });
        els.d = document.createElement('input', { id: 'd', disabled: true, style: 'height: 40px; margin-top: 10px' });
        els.t = document.createElement('textarea', { id: 't', disabled: '', style: 'height: 40px' });
        body.appendChild(els.f);
        body.appendChild(els.d);
        body.appendChild(els.t);)");
    // Lays out and draws the page afresh on each call, as a state change shows in the picture
    // after that. The tap point is in window coordinates and is converted to the page view's,
    // which the image uses. The sample lies 150 points right of the centre, at 187.5 + 150 = 337.5
    // for a field filling the 375 point body.
    auto colourOf = [&](const std::string& id) {
        frame();
        auto image = ui::Renderer::render(*m_page->pageView(), 2);
        ui::Point centre = ui::TouchScript::centerOf(*component(id)->view());
        ui::Point at = m_window->convertPointToView(centre, m_page->pageView().get());
        return xqtest::colourAt(*image, at.x + 150, at.y);
    };
    EXPECT_EQ(colourOf("f"), "#00ff00");
    EXPECT_EQ(colourOf("d"), "#0000ff");
    // Disabled: a tap does not focus it.
    tap("d");
    EXPECT_FALSE(input("d")->isFirstResponder());
    // This one was created with an empty disabled attribute, which disables it just as true does.
    tap("t");
    EXPECT_FALSE(textarea("t")->isFirstResponder());

    tap("f");
    ASSERT_TRUE(input("f")->isFirstResponder());
    EXPECT_EQ(colourOf("f"), "#ff0000");
    // Losing the focus by script must undo the :focus rule in the same way as gaining it by touch
    // applied it.
    eval("els.f.call('blur')");
    EXPECT_FALSE(input("f")->isFirstResponder());
    EXPECT_EQ(colourOf("f"), "#00ff00");
    eval("els.f.call('focus')");
    EXPECT_TRUE(input("f")->isFirstResponder());

    // Clearing the attribute has to bring back both the ordinary colour and the reaction to taps.
    eval("els.d.setAttribute('disabled', false)");
    EXPECT_EQ(colourOf("d"), "#00ff00");
    tap("d");
    EXPECT_TRUE(input("d")->isFirstResponder());
}

// A tap on the page's plain text, through the page container's own tap recogniser, while the
// name is typed: the keyboard goes down with a "blur" unless the name holds it.
TEST_F(InputContainerTest, APageTapHidesTheKeyboardUnlessTheInputHoldsIt)
{
    // One round each for the attribute on, off and left out. The last two are expected to behave
    // alike.
    for (const char* hold : { "true", "false", "" }) {
        SCOPED_TRACE(hold);
        std::string attribute = *hold ? std::string(", 'hold-keyboard': '") + hold + "'" : "";
        // The script keeps its own event list, as this page is opened as a whole script instead of
        // through loadInWindow.
        openScript(R"(
            var events = [];
            page.onStart(function () {
                var body = document.createElement('body', { style: 'background-color: #ffffff' });
                var name = document.createElement('input', { id: 'name', style: 'height: 40px')"
            + attribute + R"( });
                name.addEventListener('blur', function () { events.push('blur'); });
                body.appendChild(name);
                body.appendChild(document.createElement('text', { id: 'plain', text: 'Plain text', style: 'height: 40px' }));
                document.contentLoaded();
            });)");
        tap("name");
        // Both have to hold before the second tap: the keyboard is up and the page knows it.
        // Otherwise a hidden keyboard at the end would prove nothing.
        ASSERT_TRUE(Keyboard::shared().isVisible());
        ASSERT_TRUE(m_page->isKeyboardShow());
        tap("plain");
        m_clock.advance(0.5);
        bool holds = std::string(hold) == "true";
        EXPECT_EQ(Keyboard::shared().isVisible(), holds);
        // Joining an empty list gives an empty string, so the holding round also shows that no
        // "blur" was sent.
        EXPECT_EQ(eval("events.join()"), base::Value(holds ? "" : "blur"));
        // Each round opens its own page, so this one is closed before the next script starts.
        closePage();
    }
}

// Checks how attributes map to the native text settings, first at creation and then when changed
// on a living field.
TEST_F(InputTest, TypesAndKeysFollowTheAttributes)
{
    // The input spells its key 'keyboard-type' and the textarea 'keyboardType', so both spellings
    // are covered.
    loadInWindow(R"(
        els.p = document.createElement('input', { id: 'p', type: 'password', 'keyboard-type': 'number',
            autocomplete: 'one-time-code', readonly: false, placeholder: 'PIN', style: 'height: 40px' });
        els.t = document.createElement('textarea', { id: 't', keyboardType: 'email', 'confirm-type': 'return' });
        body.appendChild(els.p);
        body.appendChild(els.t);)");
    auto p = input("p")->textView();
    EXPECT_TRUE(p->isSecureTextEntry());
    EXPECT_EQ(p->keyboardType(), ui::KeyboardType::NumberPad);
    EXPECT_EQ(p->textContentType(), ui::TextContentType::OneTimeCode);
    // No confirm-type was given, and an input then shows Done. The textarea's 'return' below maps
    // to the platform's default key instead.
    EXPECT_EQ(p->returnKeyType(), ui::ReturnKeyType::Done);
    EXPECT_TRUE(p->isPlaceholderVisible());
    auto t = textarea("t")->textView();
    EXPECT_EQ(t->keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(t->returnKeyType(), ui::ReturnKeyType::Default);

    // Unknown values keep the setting; "text" ends the secure entry; readonly keeps touches away.
    eval("els.p.setAttributes({ type: 'month', 'keyboard-type': 'hex', autocomplete: 'street' })");
    EXPECT_TRUE(p->isSecureTextEntry());
    EXPECT_EQ(p->keyboardType(), ui::KeyboardType::NumberPad);
    EXPECT_EQ(p->textContentType(), ui::TextContentType::OneTimeCode);
    eval("els.p.setAttributes({ type: 'text', 'keyboard-type': 'tel', 'confirm-type': 'search', readonly: "
         "true })");
    EXPECT_FALSE(p->isSecureTextEntry());
    EXPECT_EQ(p->keyboardType(), ui::KeyboardType::PhonePad);
    EXPECT_EQ(p->returnKeyType(), ui::ReturnKeyType::Search);
    // readonly went from false to true in the call above, so this also shows that the change
    // reaches a field that already exists.
    tap("p");
    EXPECT_FALSE(input("p")->isFirstResponder());
}

// Covers what a form asks of its fields: a name, a value and a reset.
TEST_F(InputTest, TheFormFieldAnswersItsNameAndTextAndResetsSilently)
{
    loadInWindow(std::string("els.n = watch(document.createElement('input', { id: 'n', name: 'user', "
                             "value: 'ann', style: 'height: 40px' }), ")
        + inputAllEvents
        + "); els.m = document.createElement('textarea', { id: 'm' });"
          " body.appendChild(els.n); body.appendChild(els.m);");
    auto n = input("n");
    EXPECT_EQ(n->formName(), "user");
    EXPECT_EQ(n->formValue(), base::Value("ann"));
    // Without a name attribute there is no name at all, which differs from an empty one.
    EXPECT_EQ(textarea("m")->formName(), std::nullopt);
    // Reset empties the field and does not return to the creation value 'ann'.
    n->resetValue();
    EXPECT_EQ(n->formValue(), base::Value(""));
    // The field is watched for all the events, so an empty list means that the reset told the page
    // nothing.
    EXPECT_EQ(events(), "[]");
    // The attribute still gives the creation value, so after a reset it differs from the form
    // value.
    EXPECT_EQ(attribute("n", "value"), "ann");
}

// Checks that the placeholder follows the text whoever changes it, the user or the page.
TEST_F(InputTest, TheFieldsPlaceholderShowsWhileTheTextIsEmpty)
{
    loadInWindow(R"(
        els.n = document.createElement('input', { id: 'n', placeholder: 'Name', 'placeholder-style': 'color: #808080',
            style: 'height: 40px; color: #ff0000' });
        els.e = document.createElement('input', { id: 'e', placeholder: '', style: 'height: 40px' });
        body.appendChild(els.n);
        body.appendChild(els.e);)");
    auto field = input("n")->textView();
    EXPECT_TRUE(field->isPlaceholderVisible());
    EXPECT_EQ(field->placeholderView()->text(), "Name");
    // The label covers the whole field.
    EXPECT_EQ(field->placeholderView()->frame(), field->bounds());
    EXPECT_EQ(field->textColor(), ui::Color(1, 0, 0));
    // #808080 is 128 in each channel, divided by 255 for the native colour. The field's own red is
    // not passed on, because placeholder-style sets a colour.
    EXPECT_EQ(field->placeholderView()->textColor(), ui::Color(128 / 255.0, 128 / 255.0, 128 / 255.0));
    tap("n");
    Keyboard::shared().typeText("x");
    EXPECT_FALSE(field->isPlaceholderVisible());
    Keyboard::shared().pressBackspace();
    EXPECT_TRUE(field->isPlaceholderVisible());
    eval("els.n.setAttribute('value', 'Ann')");
    EXPECT_FALSE(field->isPlaceholderVisible());
    // An empty placeholder counts as none, even though this field has no text.
    EXPECT_FALSE(input("e")->textView()->isPlaceholderVisible());
}

// Measures the box at one line, at three and back at one, and checks the events on the way.
TEST_F(InputTest, ATextareaGrowsWithItsTextUnderAutoHeight)
{
    loadInWindow(
        std::string("els.t = watch(document.createElement('textarea', { id: 't', 'auto-height': true, "
                    "style: 'width: 200px; padding: 4px' }), ")
        + inputAllEvents
        + "); els.i = document.createElement('input', { id: 'i', 'auto-height': true, style: 'height: 40px' "
          "});"
          " body.appendChild(els.t); body.appendChild(els.i);");
    auto t = textarea("t");
    ASSERT_TRUE(t);
    frame();
    double oneLine = t->calculatedFrame().size.height;
    // The padding alone takes 4 + 4 = 8 points, so a larger height means that the text line was
    // counted too.
    EXPECT_GT(oneLine, 8);
    // The frame sits on the pixel grid.
    EXPECT_NEAR(oneLine, 8 + t->textView()->actualHeight(), 0.5);

    tap("t");
    clearEvents();
    Keyboard::shared().typeText("a");
    frame();
    // The first letter fills the line that was already reserved, so the box must not move.
    EXPECT_EQ(t->calculatedFrame().size.height, oneLine);
    // With the plain return key every newline confirms and goes in.
    Keyboard::shared().pressReturn();
    Keyboard::shared().typeText("b");
    Keyboard::shared().pressReturn();
    Keyboard::shared().typeText("c");
    frame();
    EXPECT_EQ(t->textView()->text(), "a\nb\nc");
    double threeLines = t->calculatedFrame().size.height;
    EXPECT_GT(threeLines, oneLine * 2);
    EXPECT_NEAR(threeLines, 8 + t->textView()->actualHeight(), 0.5);
    // "a" gives input and linechange. Each return gives confirm, input and linechange. "b" and "c"
    // stay on their line and give input alone. That makes 2 + 3 + 1 + 3 + 1 = 10 events, and the
    // indexes below count in this order.
    EXPECT_EQ(names(), "input,linechange,confirm,input,linechange,input,confirm,input,linechange,input");
    // A textarea also reports the cursor, which the details of an input do not have.
    EXPECT_EQ(detail(0), "{\"cursor\":1,\"value\":\"a\"}");
    EXPECT_EQ(eval("events[1][2].lineCount"), 1);
    // The confirm is sent before the newline goes in, so its value is "a" and not "a" with a line
    // break.
    EXPECT_EQ(eval("events[2][2].value"), "a");
    // Index 8 is the linechange of the second return, when the third line is there but still
    // empty.
    EXPECT_EQ(eval("events[8][2].lineCount"), 3);
    EXPECT_EQ(eval("events[8][2].height"), t->textView()->actualHeight());

    // Back to one line, back to the first height.
    eval("els.t.setAttribute('value', 'z')");
    frame();
    EXPECT_EQ(t->calculatedFrame().size.height, oneLine);
    // No effect on an input.
    EXPECT_EQ(input("i")->calculatedFrame().size.height, 40);
}

// With 'done' the return key ends the editing instead of adding a line, and the confirm bar offers
// a second way to end it.
TEST_F(InputTest, ATextareaWithADoneKeyConfirmsAndEndsOnANewline)
{
    loadInWindow(
        std::string("els.t = watch(document.createElement('textarea', { id: 't', 'confirm-type': 'done', "
                    "style: 'height: 80px' }), ")
        + inputAllEvents + "); body.appendChild(els.t);");
    auto t = textarea("t");
    tap("t");
    EXPECT_EQ(t->textView()->inputAccessoryView(), t->toolbar());
    EXPECT_EQ(t->toolbar()->frame().size.height, 44);
    clearEvents();
    Keyboard::shared().typeText("hi");
    Keyboard::shared().pressReturn();
    m_clock.advance(0.5);
    // Here "confirm" comes before "blur", the reverse of the single-line input.
    EXPECT_EQ(names(), "input,linechange,confirm,blur");
    // The newline that triggered the confirm is kept out of the text.
    EXPECT_EQ(t->textView()->text(), "hi");
    EXPECT_FALSE(Keyboard::shared().isVisible());

    // Without the confirm bar nothing rides on the keyboard; the bar's Done ends editing.
    eval("els.t.setAttribute('show-confirm-bar', false)");
    tap("t");
    EXPECT_EQ(t->textView()->inputAccessoryView(), nullptr);
    // Editing ends before the attribute changes, so the bar is looked for on a fresh focus.
    t->textView()->resignFirstResponder();
    eval("els.t.setAttribute('show-confirm-bar', true)");
    tap("t");
    ASSERT_EQ(t->textView()->inputAccessoryView(), t->toolbar());
    // The bar rides on the drawn keyboard: a tap on its Done button there.
    auto keyboard = Keyboard::shared().window();
    ASSERT_TRUE(keyboard && !keyboard->isHidden());
    ASSERT_EQ(keyboard->accessoryView(), t->toolbar());
    auto done = t->toolbar()->buttonForItemAtIndex(0);
    ASSERT_TRUE(done);
    // The touch goes to the keyboard's own window, since the bar is not part of the page's window.
    ui::TouchScript(keyboard).tap(ui::TouchScript::centerOf(*done)).wait(0.5);
    EXPECT_FALSE(t->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

// While a textarea is empty its placeholder decides the content height, and with auto-height the
// height of the box. Typing hands both back to the text.
TEST_F(InputTest, TheTextViewsPlaceholderWrapsAndSetsTheContentHeight)
{
    loadInWindow(R"(
        els.t = document.createElement('textarea', { id: 't', 'auto-height': true,
            placeholder: 'A placeholder long enough to wrap over three lines in a narrow box', style: 'width: 120px' });
        els.r = document.createElement('textarea', { id: 'r', placeholder: 'Right', style: 'width: 120px; height: 40px; text-align: right' });
        body.appendChild(els.t);
        body.appendChild(els.r);)");
    frame();
    auto view = textarea("t")->textView();
    ASSERT_TRUE(view->isPlaceholderVisible());
    EXPECT_EQ(view->contentInset().top, 0);
    double labelHeight = view->placeholderView()->frame().size.height;
    // More than 39 points in a 120 point box: the text has wrapped and not been cut to one line.
    EXPECT_GT(labelHeight, 3 * 13);
    EXPECT_EQ(view->contentSize().height, labelHeight);
    // Without padding the box is exactly as high as the view's content.
    EXPECT_EQ(textarea("t")->calculatedFrame().size.height, view->actualHeight());
    EXPECT_EQ(view->placeholderView()->frame().size.width, 120);
    // Right alignment takes 5 points off the label's width: 120 - 5 = 115.
    EXPECT_EQ(textarea("r")->textView()->placeholderView()->frame().size.width, 115);

    tap("t");
    Keyboard::shared().typeText("x");
    frame();
    EXPECT_FALSE(view->isPlaceholderVisible());
    // Typed text gets half the line spacing as top inset, where the placeholder had 0.
    EXPECT_EQ(view->contentInset().top, view->textAttribute().lineSpacing() / 2);
    // One typed letter needs less room than the wrapped placeholder, so the box has to shrink.
    EXPECT_LT(textarea("t")->calculatedFrame().size.height, labelHeight);
}

// An input and a textarea with text, drawn as the user sees them.
TEST_F(InputTest, InputsDrawTheirText)
{
    loadInWindow(R"(
        body.setStyle('background-color: #f5f5f5; padding: 12px');
        els.n = document.createElement('input', { id: 'n', value: 'Ada Lovelace',
            style: 'height: 40px; padding: 0 8px; background-color: #ffffff; color: #222222; font-size: 18px' });
        els.e = document.createElement('input', { id: 'e', placeholder: 'e-mail', 'placeholder-style': 'color: #999999',
            style: 'height: 40px; margin-top: 8px; padding: 0 8px; background-color: #ffffff' });
        els.t = document.createElement('textarea', { id: 't', value: 'Several lines of text\nin a textarea\nthat grows.',
            'auto-height': true, style: 'margin-top: 8px; padding: 8px; background-color: #ffffff; color: #0044aa; font-size: 16px' });
        body.appendChild(els.n);
        body.appendChild(els.e);
        body.appendChild(els.t);)");
    frame();
    // Drawn at scale 2, so the half point steps of the loops below visit every pixel.
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    // Text is drawn inside each box in its own colour: the typed name's #222222, the placeholder's
    // #999999, the textarea's #0044aa (pixels of the glyphs' solid middles, counted per box).
    auto inkIn = [&](const std::string& id, const std::string& colour) {
        ui::Rect box = component(id)->view()->convertRectToView(
            component(id)->view()->bounds(), m_page->pageView().get());
        int count = 0;
        for (double y = box.y(); y < box.maxY(); y += 0.5)
            for (double x = box.x(); x < box.maxX(); x += 0.5)
                count += xqtest::colourNear(xqtest::colourAt(*image, x, y), colour, 24);
        return count;
    };
    EXPECT_GT(inkIn("n", "#222222"), 40);
    EXPECT_GT(inkIn("e", "#999999"), 20);
    // No pixel near the dark colour of the first input, so the placeholder is not drawn in that
    // text colour by mistake.
    EXPECT_EQ(inkIn("e", "#222222"), 0);
    EXPECT_GT(inkIn("t", "#0044aa"), 60);
    // The value has two line breaks, so three lines at 16 points need more than 48.
    EXPECT_GT(component("t")->calculatedFrame().size.height, 3 * 16);
}

// An input and a textarea the page gives no height take one line of their font (the textarea its
// "rows" lines; padding and border come on top), so they show and take taps; a height of the
// page wins.
TEST_F(InputTest, InputsWithoutAHeightTakeOneLineOfTheirFont)
{
    // a to e sit in the column, where the width is given by the body. f and g sit in a row aligned
    // to its start, so neither their width nor their height is stretched and both come from the
    // content.
    loadInWindow(R"(
        els.a = document.createElement('input', { id: 'a', placeholder: 'Name' });
        els.b = document.createElement('input', { id: 'b', style: 'font-size: 24px; padding: 4px; border: 1px solid #cccccc' });
        els.c = document.createElement('textarea', { id: 'c' });
        els.d = document.createElement('textarea', { id: 'd', rows: 3, style: 'font-size: 20px' });
        els.e = document.createElement('input', { id: 'e', style: 'height: 50px' });
        [els.a, els.b, els.c, els.d, els.e].forEach(function (el) { body.appendChild(el); });
        var row = document.createElement('view', { style: 'flex-direction: row; align-items: flex-start' });
        els.f = document.createElement('input', { id: 'f', placeholder: 'Your name' });
        els.g = document.createElement('textarea', { id: 'g', placeholder: 'A note' });
        row.appendChild(els.f);
        row.appendChild(els.g);
        body.appendChild(row);)");
    frame();
    auto height = [&](const std::string& id) { return component(id)->view()->frame().height(); };
    // Line heights can be fractions, and the box takes the next whole point.
    double a = std::ceil(input("a")->textView()->font()->lineHeight());
    EXPECT_GT(a, 10);
    EXPECT_EQ(height("a"), a);
    // The 10 points are padding and border on both sides: 2 * (4 + 1).
    EXPECT_EQ(height("b"), std::ceil(input("b")->textView()->font()->lineHeight()) + 10);
    EXPECT_GT(height("b"), a + 10);
    double line = textarea("c")->textView()->font()->lineHeight();
    EXPECT_EQ(height("c"), std::ceil(line));
    // Rounded once, after the lines are added up: a line of 23.4 would give 70.2 and so 71, not 3
    // * 24 = 72.
    EXPECT_EQ(height("d"), std::ceil(3 * textarea("d")->textView()->font()->lineHeight()));
    EXPECT_EQ(height("e"), 50);
    // Changing rows on an existing textarea must lead to a new layout, which frame() then carries
    // out.
    eval("els.c.setAttribute('rows', 2)");
    frame();
    EXPECT_EQ(height("c"), std::ceil(2 * line));

    // In a row, without a width: as wide as the placeholder.
    double placeholder = input("f")->textView()->placeholderView()->sizeThatFits({ 1e6, 1e6 }).width;
    EXPECT_GT(placeholder, 30);
    EXPECT_EQ(component("f")->view()->frame().width(), std::ceil(placeholder));
    EXPECT_GT(component("g")->view()->frame().width(), 20);
    EXPECT_EQ(component("f")->view()->frame().height(), a);

    // The taps show that a height taken from the font is enough for a finger to find the field.
    tap("a");
    EXPECT_TRUE(input("a")->isFirstResponder());
    tap("c");
    EXPECT_TRUE(textarea("c")->isFirstResponder());
}

// The typed text takes the text properties its placeholder takes: letter spacing, decoration,
// shadow, indent and direction reach the editing view and show in what it draws.
TEST_F(InputTest, TypedTextTakesTheTextPropertiesOfThePlaceholder)
{
    // plain is the yardstick: it has the same letters, font and colour as styled, so differences
    // in the ink come from the added properties.
    loadInWindow(R"(
        body.setStyle('background-color: #ffffff');
        var common = 'height: 40px; font-size: 18px; color: #000000; background-color: #ffffff; margin-bottom: 8px; ';
        els.plain = document.createElement('input', { id: 'plain', value: 'WWWW', style: common });
        els.styled = document.createElement('input', { id: 'styled', value: 'WWWW', style: common +
            'letter-spacing: 6px; text-decoration: underline; text-shadow: 3px 3px 0 #ff0000; text-indent: 10px' });
        els.area = document.createElement('textarea', { id: 'area', value: 'WWWW', style: common +
            'height: 60px; letter-spacing: 6px; text-decoration: line-through; direction: rtl; text-shadow: 2px 2px 4px #00ff00' });
        [els.plain, els.styled, els.area].forEach(function (el) { body.appendChild(el); });)");
    frame();
    const auto& style = input("styled")->textView()->textStyle();
    EXPECT_EQ(style.kern, 6);
    EXPECT_TRUE(style.underline);
    EXPECT_FALSE(style.strikethrough);
    EXPECT_EQ(style.firstLineHeadIndent, 10);
    ASSERT_TRUE(style.shadow);
    EXPECT_EQ(style.shadow->offset, ui::Size(3, 3));
    // No direction was set here, so the field leaves it to the text. The textarea's rtl is checked
    // below.
    EXPECT_EQ(style.direction, ui::TextEditingStyle::Direction::Natural);
    const auto& areaStyle = textarea("area")->textView()->textStyle();
    EXPECT_EQ(areaStyle.kern, 6);
    EXPECT_TRUE(areaStyle.strikethrough);
    EXPECT_EQ(areaStyle.direction, ui::TextEditingStyle::Direction::RightToLeft);
    ASSERT_TRUE(areaStyle.shadow);
    // The third length of text-shadow is the blur.
    EXPECT_EQ(areaStyle.shadow->blurRadius, 4);
    // Fields without these properties keep the defaults, so the styles of one input do not leak
    // into another.
    EXPECT_EQ(input("plain")->textView()->textStyle().kern, 0);
    EXPECT_FALSE(input("plain")->textView()->textStyle().shadow);

    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    // Writes the picture to a file when the variable names one, for looking at by eye. The checks
    // do not depend on it.
    if (const char* keep = std::getenv("XQ_TYPED_STYLE_PNG"))
        ui::Renderer::writePNG(image, keep);
    // Starts with the edges crossed, so the first pixel found sets both. Without a hit, count
    // stays 0 and the edges mean nothing.
    struct Ink {
        int count = 0;
        double left = 1e9, right = -1e9;
    };
    auto inkIn = [&](const std::string& id, const std::string& colour, int tolerance) {
        ui::Rect box = component(id)->view()->convertRectToView(
            component(id)->view()->bounds(), m_page->pageView().get());
        Ink ink;
        for (double y = box.y(); y < box.maxY(); y += 0.5)
            for (double x = box.x(); x < box.maxX(); x += 0.5)
                if (xqtest::colourNear(xqtest::colourAt(*image, x, y), colour, tolerance)) {
                    ++ink.count;
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                }
        return ink;
    };
    Ink plain = inkIn("plain", "#000000", 40);
    Ink styled = inkIn("styled", "#000000", 40);
    // Both fields must have ink before their edges are compared. Three gaps of 6 points widen the
    // word by 18, and the check asks for 17 to allow for pixel edges.
    ASSERT_GT(plain.count, 40);
    ASSERT_GT(styled.count, 40);
    // Four letters six points apart (the last one's spacing trails), and the line moved in by the
    // indent.
    EXPECT_GE(styled.right - styled.left, plain.right - plain.left + 17);
    // The indent is 10, again with one point allowed for pixel edges.
    EXPECT_GE(styled.left, plain.left + 9);
    // The shadow in its colour, only where there is one.
    EXPECT_GT(inkIn("styled", "#ff0000", 40).count, 40);
    EXPECT_EQ(inkIn("plain", "#ff0000", 40).count, 0);
    // A blurred shadow fades into the white around it, hence the wide tolerance and the low count.
    EXPECT_GT(inkIn("area", "#00ff00", 120).count, 10);
}

// The text view's own sizing after an edit keeps the engine's: "linechange" carries the height
// the textarea shows once the edit is done (the placeholder gone, the insets of typed text).
TEST_F(InputTest, LineChangeCarriesTheSizeTheEditLeaves)
{
    // Watches "linechange" alone. The line height of 30 for a 16 point font makes the inset of
    // typed text differ from the placeholder's 0, so a height measured too early would show.
    loadInWindow(
        "els.t = watch(document.createElement('textarea', { id: 't', placeholder: 'A placeholder', "
        "style: 'width: 200px; height: 80px; font-size: 16px; line-height: 30px' }), ['linechange']); "
        "body.appendChild(els.t);");
    tap("t");
    clearEvents();
    Keyboard::shared().typeText("x");
    frame();
    auto view = textarea("t")->textView();
    // One letter, one event: the change from placeholder to text must not report twice.
    ASSERT_EQ(names(), "linechange");
    // Confirms the premise of the test, since with no inset the heights before and after the edit
    // could be equal.
    EXPECT_GT(view->contentInset().top, 0);
    auto change = base::Value::parse(detail(0));
    // Asserted first, so a missing height fails here and not in the conversion below.
    ASSERT_TRUE(change.contains("height"));
    // The event was sent during the edit and the view is read after the layout, so equal numbers
    // mean that the reported height was already the final one.
    EXPECT_DOUBLE_EQ(change["height"].get<double>(), view->actualHeight());
    EXPECT_EQ(change["lineCount"], base::Value(1));
}
