// The form family (button, label, form, input, textarea, switch, slider, checkbox and radio with
// their groups, picker) reaches the same page in every order of the page's calls.

#include "native/components/lists/QNTPickerComponent.h"
#include "native/components/lists/QNTPickerContainerView.h"
#include "native/components/lists/QNTSlider.h"
#include "native/components/lists/QNTSliderComponent.h"
#include "tests/native/components/order/OrderPageTest.h"

#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Toolbar.h"

namespace {

// Fills in an OrderScenario for one form element at a time and hands it to expectOrdersAgree,
// which plays it in different orders of page calls and compares the results. A scenario holds
// JavaScript text for the page's side (attributes, children, script) and a C++ callback for the
// user's side (act), where taps, drags and typing reach the tested element, known to the page as
// "c". The fixture adds two gestures that take several steps, one for the slider and one for the
// picker's sheet. One test plays its orders itself and checks fixed results, because agreement
// between orders would not be enough there.
class FormOrderTest : public xqtest::OrderPageTest {
protected:
    // Drags the slider "c" from its thumb to the value `to`, lifting at the end.
    void dragSliderTo(double to)
    {
        // The element must already be built and be a slider, since the result of the cast is used
        // at once. Track and thumb are measured on the live inner slider, so the drag does not
        // rely on the width in the page's style.
        auto own = std::dynamic_pointer_cast<QNTSliderComponent>(component("c"))->slider();
        ui::Rect bounds = own->bounds();
        ui::Rect thumb = own->thumbRectForBounds(bounds, own->trackRectForBounds(bounds), own->value());
        double side = own->currentThumbSize().width;
        // Share of the range that lies below `to`: with a minimum of 10 and a maximum of 90, a
        // target of 70 gives (70 - 10) / 80 = 0.75. The two limits must differ, or this divides by
        // zero.
        double fraction = (to - own->minimumValue()) / (own->maximumValue() - own->minimumValue());
        ui::Point from = ui::TouchScript::pointIn(*own, { thumb.midX(), bounds.midY() });
        // The thumb's middle travels from half a thumb inside one edge to half a thumb inside the
        // other, so the width less one thumb is what counts. On a slider 200 wide with a thumb of
        // 20, a fraction of 0.75 lands at 10 + 0.75 * 180 = 145, not at 150.
        ui::Point target = ui::TouchScript::pointIn(
            *own, { side / 2 + fraction * (bounds.width() - side), bounds.midY() });
        ui::TouchScript(m_window).down(from).wait(0.3).moveTo(target, 0.2, 5).wait(0.05).up().wait(0.5);
        frame();
    }
    // Opens the picker "c" with a tap, taps the wheel's row below the middle, then the sheet's
    // button `item` (1 cancel, 3 done).
    void pickAndPress(size_t item)
    {
        tap("c");
        // The sheet is looked up only after the clock has moved on and a frame has run, so that
        // the tap has had time to bring it up.
        m_clock.advance(0.6);
        frame();
        auto picker = std::dynamic_pointer_cast<QNTPickerComponent>(component("c"));
        auto sheet = picker ? picker->pickerContainerView() : nullptr;
        // A failed ASSERT returns from this helper only: the calling `act` carries on, with the
        // test already marked as failed.
        ASSERT_TRUE(sheet);
        auto button = sheet->toolbar()->buttonForItemAtIndex(item);
        ASSERT_TRUE(button);
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*button)).wait(0.05);
        // The press gets the same time as the opening tap, which matters where a test opens the
        // picker twice in a row.
        m_clock.advance(0.6);
        frame();
    }
};

} // namespace

TEST_F(FormOrderTest, AButtonTapped)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "button";
    scenario.attributes
        = "{ text: 'Send', type: 'primary', size: 'mini', style: 'width: 120px; margin: 20px' }";
    // Every key set here is set again in `attributes`, and the other scenarios of this file keep
    // to that too. A key found only here would outlive the replacement in the orders that use
    // these values, and their pages would then differ from the rest.
    scenario.earlierAttributes = "{ text: 'Old', type: 'warn', size: 'default' }";
    scenario.listen = { "touchstart", "click" };
    scenario.act = [](xqtest::OrderPageTest& test) { test.tap("c"); };
    expectOrdersAgree(scenario, "button");
}

TEST_F(FormOrderTest, ASwitchToggled)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "switch";
    scenario.attributes = "{ checked: 'true', color: '#ff0000', name: 'ok' }";
    scenario.earlierAttributes = "{ checked: 'false', color: '#0000ff' }";
    // Makes focus visible: if the switch held it in one order and not in another, the opacity
    // would tell them apart.
    scenario.prelude = "document.addStyleSheet('#c:focus { opacity: 0.5 }');";
    scenario.listen = { "change" };
    // Two taps take the switch off and on again, so both directions are exercised and it ends as
    // it began, checked.
    scenario.act = [](xqtest::OrderPageTest& test) {
        test.tap("c");
        test.tap("c");
    };
    scenario.script = "answer('checked', el.getAttribute('checked'));";
    expectOrdersAgree(scenario, "switch");
}

TEST_F(FormOrderTest, ADisabledSwitchStaysOff)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "switch";
    scenario.attributes = "{ disabled: 'true', type: 'checkbox' }";
    scenario.listen = { "change" };
    scenario.act = [](xqtest::OrderPageTest& test) { test.tap("c"); };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ASliderDragged)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "slider";
    // The target of 70 lies on a step (10 + 6 * 10), so rounding to steps does not move it. The
    // drag covers the fractions from 0.25 (value 30) to 0.75.
    scenario.attributes = "{ min: '10', max: '90', step: '10', value: '30', 'show-value': 'true', "
                          "activeColor: '#00ff00', blockSize: '20', style: 'width: 200px' }";
    scenario.earlierAttributes = "{ value: '80', step: '5', min: '0' }";
    scenario.listen = { "changing", "change" };
    // Captures `this` because the drag helper belongs to this fixture and cannot be reached
    // through the OrderPageTest parameter.
    scenario.act = [this](xqtest::OrderPageTest&) { dragSliderTo(70); };
    expectOrdersAgree(scenario, "slider");
}

TEST_F(FormOrderTest, ACheckboxGroupOfThree)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "checkbox-group";
    scenario.attributes = "{ name: 'fruits', style: 'flex-direction: row' }";
    scenario.children
        = "['a', 'b', 'c'].forEach(function (v) {\n"
          "  el.appendChild(make('checkbox', { id: 'x' + v, value: v, checked: v === 'b' ? 'true' : 'false',"
          " color: '#ff0000' }));\n"
          "});";
    scenario.listen = { "change" };
    // One tap on an unticked box and one on the ticked box: if each tap toggles, the ticked set
    // goes from b to a and b, then to a alone.
    scenario.act = [](xqtest::OrderPageTest& test) {
        test.tap("xa");
        test.tap("xb");
    };
    expectOrdersAgree(scenario, "checkbox-group");
}

TEST_F(FormOrderTest, ACheckboxAlone)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "checkbox";
    scenario.attributes = "{ value: 'v', checked: 'true', disabled: 'false', color: '#0000ff' }";
    // A `disabled` left over from here would swallow the tap, so the replacement has to clear it
    // as well as set the tick.
    scenario.earlierAttributes = "{ checked: 'false', disabled: 'true' }";
    scenario.listen = { "change" };
    scenario.act = [](xqtest::OrderPageTest& test) { test.tap("c"); };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ARadioGroupKeepsOne)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "radio-group";
    scenario.attributes = "{ name: 'size', style: 'flex-direction: row' }";
    scenario.children = "['s', 'm', 'l'].forEach(function (v) {\n"
                        "  el.appendChild(make('radio', { id: 'r' + v, value: v, checked: v === 'm' ? 'true' "
                        ": 'false' }));\n"
                        "});";
    scenario.listen = { "change" };
    // Neither tapped radio is the one selected at that moment: the choice starts at m, then moves
    // to s and to l.
    scenario.act = [](xqtest::OrderPageTest& test) {
        test.tap("rs");
        test.tap("rl");
    };
    expectOrdersAgree(scenario, "radio-group");
}

TEST_F(FormOrderTest, ARadioAlone)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "radio";
    // Starts unchecked so that the tap has something to change.
    scenario.attributes = "{ value: 'v', checked: 'false', color: '#00ff00' }";
    scenario.earlierAttributes = "{ checked: 'true' }";
    scenario.listen = { "change" };
    scenario.act = [](xqtest::OrderPageTest& test) { test.tap("c"); };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ALabelTogglesItsSwitch)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "label";
    scenario.attributes = "{ 'for': 'sw', style: 'flex-direction: row; padding: 10px' }";
    // The switch goes into the body, not into the label, so `for` is the only link between them.
    // The tap lands on the text inside the label, not on the label itself.
    scenario.children = "el.appendChild(make('text', { id: 'lt', text: 'Tap me', style: 'width: 100px' }));\n"
                        "els.body.appendChild(make('switch', { id: 'sw' }));";
    scenario.listen = { "click" };
    scenario.act = [](xqtest::OrderPageTest& test) { test.tap("lt"); };
    expectOrdersAgree(scenario, "label");
}

TEST_F(FormOrderTest, AFormSubmitsAndResets)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "form";
    scenario.attributes = "{ style: 'padding: 10px; background-color: #eeeeee' }";
    scenario.children
        = "el.appendChild(make('switch', { id: 'ok', name: 'ok' }));\n"
          "el.appendChild(make('slider', { id: 'level', name: 'level', value: '40', style: 'width: 150px' "
          "}));\n"
          "el.appendChild(make('input', { id: 'who', name: 'who', value: 'me', style: 'height: 30px' }));\n"
          "el.appendChild(make('button', { id: 'send', type: 'submit', text: 'Send' }));\n"
          "el.appendChild(make('button', { id: 'clear', type: 'reset', text: 'Clear' }));";
    scenario.listen = { "submit", "reset" };
    // The switch is changed before the first submit, and the second submit follows the reset, so
    // the two submits carry the form's values from before and after the reset.
    scenario.act = [](xqtest::OrderPageTest& test) {
        test.tap("ok");
        test.tap("send");
        test.tap("clear");
        test.tap("send");
    };
    expectOrdersAgree(scenario, "form");
}

TEST_F(FormOrderTest, AnInputFocusedByItsMethodAndTypedInto)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "input";
    scenario.attributes = "{ value: 'ab', placeholder: 'Name', maxlength: '5', type: 'text', "
                          "style: 'width: 200px; height: 40px; font-size: 18px' }";
    scenario.earlierAttributes = "{ value: 'zzzz', maxlength: '2', type: 'number' }";
    scenario.method = "focus";
    scenario.listen = { "focus", "input", "blur" };
    // Typing goes to the shared keyboard, so it relies on the focus given by the scenario's
    // method. With "ab" in place and a maxlength of 5, only three of the four letters fit; the
    // earlier maxlength of 2 would leave room for none.
    scenario.act = [](xqtest::OrderPageTest& test) {
        ui::Keyboard::shared().typeText("cdef");
        test.eval("els.c.call('blur')");
        test.frame();
    };
    scenario.script = "answer('value', el.getAttribute('value'));";
    expectOrdersAgree(scenario, "input");
}

TEST_F(FormOrderTest, ATextareaTypedInto)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "textarea";
    scenario.attributes = "{ value: 'first line', placeholder: 'Notes', 'auto-height': 'true', "
                          "style: 'width: 200px; font-size: 16px' }";
    scenario.earlierAttributes = "{ value: 'old text', 'auto-height': 'false' }";
    scenario.method = "focus";
    scenario.listen = { "focus", "input", "linechange", "blur" };
    scenario.act = [](xqtest::OrderPageTest& test) {
        // Together with "first line" this makes 39 characters, too many for one line of 200px at a
        // 16px font, which is what "linechange" and the automatic height need.
        ui::Keyboard::shared().typeText(" and a second line that wraps");
        test.eval("els.c.call('blur')");
        test.frame();
    };
    expectOrdersAgree(scenario, "textarea");
}

TEST_F(FormOrderTest, APickerGivenItsData)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "picker";
    // The mode is given at creation, apart from the other attributes, so the picker is a
    // multi-column one before its value or data arrive.
    scenario.loadAttributes = "{ mode: 'multiSelector' }";
    scenario.attributes = "{ value: [1, 0], style: 'width: 200px; height: 40px' }";
    scenario.children = "el.appendChild(make('text', { id: 'shown', text: 'Pick' }));";
    scenario.method = "setData";
    // The value [1, 0] means "b" in the first column and "x" in the second. It is an attribute
    // while the rows come by a method, so it may be set before there are rows to point at.
    scenario.params = "{ data: [['a', 'b'], ['x', 'y', 'z']] }";
    scenario.listen = { "change", "columnchange", "cancel" };
    scenario.script = "answer('value', el.getAttribute('value'));";
    expectOrdersAgree(scenario);
}

// A focus the page takes back before the view loads is undone there: the input stays unfocused,
// no keyboard shows and the page hears neither "focus" nor "blur".
TEST_F(FormOrderTest, AFocusUndoneBeforeTheViewLoadsStaysUndone)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "input";
    scenario.attributes = "{ value: 'ab', style: 'width: 200px; height: 40px' }";
    scenario.method = "focus";
    scenario.then = "el.call('blur');";
    scenario.listen = { "focus", "blur" };
    // Only the two orders that call the method ahead of the view's loading are played; elsewhere
    // the focus could take effect before the blur.
    for (auto order :
        { xqtest::PageCallOrder::MethodBeforeAppend, xqtest::PageCallOrder::MethodBeforeContentLoaded }) {
        SCOPED_TRACE(xqtest::orderName(order));
        xqtest::OrderSnapshot snapshot = play(scenario, order);
        // Checked against a fixed result, since orders that all sent the same stray events would
        // still agree with each other.
        EXPECT_EQ(snapshot.events, "[]");
        EXPECT_FALSE(ui::Keyboard::shared().isVisible());
        EXPECT_EQ(eval("JSON.stringify(els.c.getAttribute('value'))").get<std::string>(), "\"ab\"");
    }
}

TEST_F(FormOrderTest, AnInputFocusedByItsAttribute)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "input";
    scenario.attributes = "{ value: 'x', focus: 'true', type: 'number', 'confirm-type': 'search', "
                          "style: 'width: 200px; height: 40px' }";
    scenario.listen = { "input", "confirm" };
    // No method gives focus here: the typing reaches the input only if its `focus` attribute has
    // already taken effect.
    scenario.act = [](xqtest::OrderPageTest& test) {
        ui::Keyboard::shared().typeText("42");
        ui::Keyboard::shared().pressReturn();
        test.frame();
    };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ADatePickerWithinItsBounds)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "picker";
    scenario.loadAttributes = "{ mode: 'date' }";
    scenario.attributes = "{ value: '2020-05-06', start: '2020-01-01', end: '2020-12-31', fields: 'day', "
                          "style: 'width: 200px; height: 40px' }";
    scenario.listen = { "change", "cancel" };
    scenario.script = "answer('value', el.getAttribute('value'));";
    // Set in each test of this file that opens the picker's sheet; the one picker test without it
    // never opens the sheet.
    scenario.hosted = true;
    scenario.act = [this](xqtest::OrderPageTest&) { pickAndPress(3); };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ASelectorPickerChosenFrom)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "picker";
    scenario.hosted = true;
    scenario.attributes = "{ range: ['a', 'b', 'c'], value: '1', style: 'width: 200px; height: 40px; "
                          "background-color: #dddddd' }";
    // The value '1' is valid for the new range but lies beyond this one-item range, so a picker
    // that checked it before the new range came could lose it.
    scenario.earlierAttributes = "{ range: ['x'], value: '0' }";
    scenario.listen = { "change", "cancel" };
    // Done first and cancel second, on a newly opened sheet each time, so both ways of closing it
    // are covered.
    scenario.act = [this](xqtest::OrderPageTest&) {
        pickAndPress(3);
        pickAndPress(1);
    };
    scenario.script = "answer('value', el.getAttribute('value'));";
    expectOrdersAgree(scenario, "picker");
}

TEST_F(FormOrderTest, AMultiColumnPickerGivenItsDataByItsMethod)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "picker";
    scenario.hosted = true;
    scenario.loadAttributes = "{ mode: 'multiSelector' }";
    // These indexes name the last row of each column ("b" and "z"), so a value cut down while the
    // columns were still empty would show as a different choice.
    scenario.attributes = "{ value: [1, 2], style: 'width: 200px; height: 40px' }";
    scenario.method = "setData";
    scenario.params = "{ data: [['a', 'b'], ['x', 'y', 'z']] }";
    scenario.listen = { "change", "columnchange", "cancel" };
    scenario.act = [this](xqtest::OrderPageTest&) { pickAndPress(3); };
    expectOrdersAgree(scenario);
}

TEST_F(FormOrderTest, ATimePickerChosenFrom)
{
    xqtest::OrderScenario scenario;
    scenario.tag = "picker";
    scenario.hosted = true;
    scenario.loadAttributes = "{ mode: 'time' }";
    scenario.attributes
        = "{ value: '09:30', start: '08:00', end: '18:00', style: 'width: 200px; height: 40px' }";
    // 07:00 lies before the final start of 08:00, and the end moves from 10:00 to 18:00, so the
    // replacement changes the value together with its limits.
    scenario.earlierAttributes = "{ value: '07:00', end: '10:00' }";
    scenario.listen = { "change", "cancel" };
    scenario.act = [this](xqtest::OrderPageTest&) { pickAndPress(3); };
    expectOrdersAgree(scenario);
}
