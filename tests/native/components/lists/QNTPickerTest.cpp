/*
 * Drives the picker component on a widget page by touch, from the tap that opens its sheet to the
 * event the page receives. The fixture puts the page in a 375 by 600 window, taps the picker,
 * turns wheel columns and presses toolbar buttons, then compares the page's `events` array with
 * expected JSON. Each touch is followed by a clock step and a frame, so expectations see the
 * finished state. Two groups without the fixture call the selector and date wheels directly to
 * check row selection, titles and bounds. The two sides share the component's value: done updates
 * it, cancel leaves it, and the next sheet opens on it.
 */
#include "native/components/lists/QNTDatePickerView.h"
#include "native/components/lists/QNTPickerComponent.h"
#include "native/components/lists/QNTPickerContainerView.h"
#include "native/components/lists/QNTPickerView.h"
#include "native/core/css/QNTStyleCascade.h"
#include "tests/native/components/ComponentPageTest.h"

#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ViewControllerPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// The window a page is shown in: a view controller the sheet covers.
using PickerHostWindow = xqtest::ViewControllerPageWindow;

// Formats the current local time with strftime. The text with its terminator has to fit 32 bytes;
// the longest format used here, "%Y-%m-%d", takes 11.
std::string qntPickerTestToday(const char* format)
{
    std::time_t now = std::time(nullptr);
    std::tm parts {};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

} // namespace

class PickerTest : public xqtest::ComponentPageTest {
protected:
    // The window is hidden before it is released. A test that never loaded a page has none, hence
    // the check.
    ~PickerTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
    }
    // A page of a widget shown in a window controller, so that the picker has a host.
    void loadBody(const std::string& build)
    {
        // Built on the first call and kept afterwards, so a test may load several bodies one after
        // another into the same window and widget.
        if (!m_window) {
            std::string folder = m_directory.file("W1");
            xqtest::writeFiles(folder, { { "config.xml", xqtest::widgetConfigXML("W1", "Native", "") } });
            m_widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
            // A failed ASSERT in a void helper leaves just this helper; the test body goes on, so
            // later failures may follow from this one.
            ASSERT_TRUE(m_widget);
            m_host = std::make_shared<PickerHostWindow>();
            m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
            showPageInWindow(m_host, m_window, m_widget);
        }
        ComponentPageTest::loadBody(build);
        frame();
    }
    // Advances the test clock, then runs a frame to apply the new time. The default of 0.6 seconds
    // has to outlast the sheet's slide and a wheel's turn, because the tests read final frames and
    // rows straight after a tap.
    void settle(double seconds = 0.6)
    {
        m_clock.advance(seconds);
        frame();
    }
    void tapAt(const ui::Point& point)
    {
        // The short wait lets the touch finish before the longer step that settles what it
        // started.
        ui::TouchScript(m_window).tap(point).wait(0.05);
        settle();
    }
    void open(const std::string& id = "p")
    {
        tapAt(ui::TouchScript::centerOf(*component(id)->view()));
    }
    std::shared_ptr<QNTPickerComponent> picker(const std::string& id = "p")
    {
        // Gives null when the id belongs to another kind of component.
        return std::dynamic_pointer_cast<QNTPickerComponent>(component(id));
    }
    std::shared_ptr<QNTPickerContainerView> sheet(const std::string& id = "p")
    {
        // Null until the picker is opened, and again once its sheet has slid away. The picker
        // itself must exist, as it is dereferenced unchecked.
        return picker(id)->pickerContainerView();
    }
    // Taps a sheet button: 1 cancel, 3 done.
    void press(size_t item, const std::string& id = "p")
    {
        // Looked up by position among the toolbar's items, so a change of their order breaks the
        // tests that press buttons. The sheet has to be open.
        auto button = sheet(id)->toolbar()->buttonForItemAtIndex(item);
        ASSERT_TRUE(button);
        tapAt(ui::TouchScript::centerOf(*button));
    }
    // Taps the row `rows` rows below the middle of a wheel's column.
    void turn(ui::PickerView& wheel, size_t column, int rows)
    {
        // Rows are 44 points high, and tapping one brings it to the middle; negative `rows` go up.
        // In a column 216 high the middle is at 108, so two rows down is 196 and still inside,
        // while three would be 240 and miss it.
        auto scroll = wheel.scrollViewForComponent(column);
        ui::Rect bounds = scroll->bounds();
        tapAt(ui::TouchScript::pointIn(*scroll, { bounds.midX(), bounds.midY() + 44.0 * rows }));
    }
    std::string shownTitle(ui::PickerView& wheel, size_t column)
    {
        // A negative row means nothing is selected. It is answered before the cast, which would
        // turn -1 into a huge index.
        auto row = wheel.selectedRowInComponent(column);
        return row < 0 ? "<none>" : wheel.titleForRow(static_cast<size_t>(row), column);
    }
    // Each entry is an array of element id, event name and detail, oldest first. Comparing parsed
    // values makes the order of events count but not the spacing of the JSON.
    base::Value recorded() { return eval("events"); }
    base::Value json(const std::string& text) { return base::Value::parse(text); }

    // Both are set by the first loadBody. The host's view is the one the sheet is added to.
    std::shared_ptr<PickerHostWindow> m_host;
    std::shared_ptr<ui::Window> m_window;
};

// A selector's value is a row index. The text '1' opens the wheel on row 1, "b"; one row down is
// row 2, which done reports as the number 2.
TEST_F(PickerTest, TheSelectorOpensOnItsValueAndDoneReportsTheRow)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', range: ['a', 'b', 'c'], value: '1',
            style: 'width: 200px; height: 40px' }), ['change', 'cancel', 'columnchange']);
        body.appendChild(els.p);)");
    auto p = picker();
    EXPECT_EQ(p->mode(), QNTPickerComponent::Selector);
    EXPECT_FALSE(sheet());
    open();
    auto shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->superview().get(), m_host->view().get());
    EXPECT_DOUBLE_EQ(shown->contentView()->frame().y(), 600 - 260); // slid up, no safe-area inset
    // 44 points of toolbar and 216 of wheel make 260, which leaves the top of the content at 340
    // in the 600 point window.
    EXPECT_DOUBLE_EQ(shown->contentView()->frame().height(), 260);
    auto wheel = std::dynamic_pointer_cast<QNTPickerView>(p->pickerView());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->frame(), ui::Rect(0, 44, 375, 216));
    EXPECT_EQ(shownTitle(*wheel, 0), "b");

    // Writes a picture of the open sheet to the path in this variable when it is set. No
    // expectation depends on it.
    if (const char* keep = std::getenv("XQ_KEEP_PICKER_PNG"))
        ui::Renderer::writePNG(ui::Renderer::render(*m_window), keep);

    turn(*wheel, 0, 1);
    EXPECT_EQ(recorded(), json("[]")); // a selector reports no column
    // The test's own strong references to the sheet and the wheel go before done is pressed.
    // Otherwise they would keep the sheet alive and the weak pointer below could not expire.
    std::weak_ptr<QNTPickerContainerView> weakSheet = shown;
    shown.reset();
    wheel.reset();
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": 2}]])"));
    EXPECT_FALSE(weakSheet.lock()); // slid away and released, with its wheel
    EXPECT_FALSE(p->pickerView());
    EXPECT_EQ(p->formValue(), base::Value(2));
    // Reads answer the value the page set.
    EXPECT_EQ(eval("els.p.getAttribute('value')"), base::Value("1"));

    // Cancel reports nothing chosen and keeps the value.
    clearEvents();
    open();
    // The sheet opens again on the reported row 2, so two rows up is row 0. Cancel drops that
    // choice, and the form value stays 2.
    turn(*std::dynamic_pointer_cast<QNTPickerView>(p->pickerView()), 0, -2);
    press(1);
    EXPECT_EQ(recorded(), json(R"([["p", "cancel", {}]])"));
    EXPECT_EQ(p->formValue(), base::Value(2));
}

// Covers where a row's title comes from: the `range-key` member of an object, or the entry itself,
// with the number 7 shown as "7". The unknown mode 'Whatever' acts as a selector.
TEST_F(PickerTest, SelectorRowsAreTitledByTextsNumbersOrTheRangeKey)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', 'range-key': 'name',
            range: [{ name: 'Tea' }, { name: 'Coffee' }], style: 'width: 100px; height: 40px' }), ['change']);
        els.q = watch(document.createElement('picker', { id: 'q', mode: 'Whatever', range: [7, 'x'],
            style: 'width: 100px; height: 40px' }), ['change']);
        els.r = watch(document.createElement('picker', { id: 'r', style: 'width: 100px; height: 40px' }), ['change']);
        body.appendChild(els.p); body.appendChild(els.q); body.appendChild(els.r);)");
    open("p");
    auto wheel = std::dynamic_pointer_cast<QNTPickerView>(picker("p")->pickerView());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->titleForRow(0, 0), "Tea");
    EXPECT_EQ(wheel->titleForRow(1, 0), "Coffee");
    // Cancel takes the sheet off the page, so that the tap on the next picker can reach it.
    press(1, "p");

    open("q");
    EXPECT_EQ(picker("q")->mode(), QNTPickerComponent::Selector);
    wheel = std::dynamic_pointer_cast<QNTPickerView>(picker("q")->pickerView());
    EXPECT_EQ(wheel->titleForRow(0, 0), "7");
    EXPECT_EQ(wheel->titleForRow(1, 0), "x");
    press(1, "q");

    // No data: no column, and done reports 0.
    open("r");
    wheel = std::dynamic_pointer_cast<QNTPickerView>(picker("r")->pickerView());
    EXPECT_EQ(wheel->numberOfComponents(), 0u);
    clearEvents();
    press(3, "r");
    EXPECT_EQ(recorded(), json(R"([["r", "change", {"value": 0}]])"));
}

// The page's own columnchange listener calls setData while the sheet is open, so the wheel has to
// take new columns in the middle of a user's turn.
TEST_F(PickerTest, AMultiselectorReportsColumnsAndFollowsNewDataAtOnce)
{
    loadBody(R"(
        var cities = { a: ['a1', 'a2', 'a3'], b: ['b1', 'b2'] };
        els.p = watch(document.createElement('picker', { id: 'p', mode: 'multiselector',
            range: [['a', 'b'], ['x', 'y', 'z'], cities.a], style: 'width: 200px; height: 40px' }),
            ['change', 'columnchange']);
        els.p.addEventListener('columnchange', function (e) {
            if (e.detail.column === 0)
                els.p.call('setData', { data: [['a', 'b'], ['x', 'y', 'z'], cities[['a', 'b'][e.detail.value]]] });
        });
        body.appendChild(els.p);)");
    open();
    auto wheel = std::dynamic_pointer_cast<QNTPickerView>(picker()->pickerView());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->numberOfComponents(), 3u);
    EXPECT_EQ(wheel->numberOfRowsInComponent(2), 3u);
    EXPECT_EQ(shownTitle(*wheel, 2), "a1");
    // The third column moves first, to row 2 ("a3"). Turning the first column to "b" then replaces
    // the three rows with two, which leaves row 2 out of range.
    turn(*wheel, 2, 2);
    turn(*wheel, 0, 1);
    // Exactly two events: neither the replacement of the data nor the correction of the third
    // column's row reports a columnchange of its own.
    EXPECT_EQ(recorded(),
        json(R"([["p", "columnchange", {"column": 2, "value": 2}], ["p", "columnchange", {"column": 0, "value": 1}]])"));
    // The page answered by replacing the third column: two rows now, the selection kept in range.
    EXPECT_EQ(wheel->numberOfRowsInComponent(2), 2u);
    // Row 2 of "b1", "b2" is held at the last row, 1, and done below reports that corrected row.
    EXPECT_EQ(shownTitle(*wheel, 2), "b2");
    clearEvents();
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": [1, 0, 1]}]])"));
}

// An empty column has no row to select, so its entry is -1 even though the page asked for 0. The
// entry stays in the array, which keeps the other columns at their own positions.
TEST_F(PickerTest, AMultiselectorWithAnEmptyColumnReportsMinusOneForIt)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', mode: 'multiselector',
            range: [['a', 'b'], [], ['x', 'y']], value: [1, 0, 1], style: 'width: 200px; height: 40px' }),
            ['change']);
        body.appendChild(els.p);)");
    open();
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": [1, -1, 1]}]])"));
}

// The value is a zero-padded "HH:MM" text. Done without a turn reports it as it was given, and a
// turn past a bound reports the bound.
TEST_F(PickerTest, TheTimeModeReadsAndWritesHoursAndMinutes)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', mode: 'time', value: '07:05',
            start: '06:30', end: '22:00', style: 'width: 200px; height: 40px' }), ['change']);
        body.appendChild(els.p);)");
    open();
    auto wheel = std::dynamic_pointer_cast<ui::DatePicker>(picker()->pickerView());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(wheel->datePickerMode(), ui::DatePickerMode::Time);
    EXPECT_EQ(wheel->selectedText(0), "07");
    EXPECT_EQ(wheel->selectedText(1), "05");
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": "07:05"}]])"));

    // Turned below the start: held at it.
    clearEvents();
    open();
    // Fetched again after the second open, since the component lets go of its wheel when a sheet
    // closes.
    wheel = std::dynamic_pointer_cast<ui::DatePicker>(picker()->pickerView());
    // A quarter of the width falls in the hour column. In a wheel 216 high, y = 20 is 88 points
    // above the middle, or two rows of 44: 07 becomes 05. As 05:05 is before 06:30, both hour and
    // minute move to the start.
    tapAt(ui::TouchScript::pointIn(*wheel, { wheel->bounds().width() / 4, 20 })); // two hours up
    EXPECT_EQ(wheel->selectedText(0), "06");
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": "06:30"}]])"));
}

// `fields` sets how many columns the wheel has and how much of the date is reported: three for a
// day, two for 'month', one for 'year'. The capital in 'Date' does not matter.
TEST_F(PickerTest, TheDateModeFollowsFieldsAndBounds)
{
    loadBody(R"(
        els.d = watch(document.createElement('picker', { id: 'd', mode: 'Date', value: '2024-02-10',
            start: '2020-03-15', end: '2025-06-30', style: 'width: 100px; height: 40px' }), ['change']);
        els.m = watch(document.createElement('picker', { id: 'm', mode: 'date', fields: 'month', value: '2024-05-20',
            style: 'width: 100px; height: 40px' }), ['change']);
        els.y = watch(document.createElement('picker', { id: 'y', mode: 'date', fields: 'year',
            value: 'not a date', style: 'width: 100px; height: 40px' }), ['change']);
        body.appendChild(els.d); body.appendChild(els.m); body.appendChild(els.y);)");
    open("d");
    auto wheel = std::dynamic_pointer_cast<QNTDatePickerView>(picker("d")->pickerView());
    ASSERT_TRUE(wheel);
    EXPECT_EQ(picker("d")->mode(), QNTPickerComponent::Date);
    EXPECT_EQ(wheel->numberOfComponents(), 3u);
    EXPECT_EQ(shownTitle(*wheel, 0), "2024年");
    EXPECT_EQ(shownTitle(*wheel, 1), "02月");
    EXPECT_EQ(shownTitle(*wheel, 2), "10日");
    EXPECT_EQ(wheel->numberOfRowsInComponent(2), 29u); // February of a leap year
    // Rows beyond the bounds are gray.
    EXPECT_EQ(wheel->titleColorForRow(2018, 0), ui::Color(0.5, 0.5, 0.5)); // 2019
    // Year rows count from year 1, so the row is the year less one: row 2023 is 2024. 2019 is gray
    // because the start lies in 2020.
    EXPECT_EQ(wheel->titleColorForRow(2023, 0), ui::Color::label()); // 2024
    // Settling on a year past the end turns the wheels back to the end.
    turn(*wheel, 0, 2); // 2026
    // 2026-02-10 lies after the end, 2025-06-30, so all three columns move to the end, not the
    // year alone.
    EXPECT_EQ(wheel->year(), 2025);
    EXPECT_EQ(wheel->month(), 6);
    EXPECT_EQ(wheel->day(), 30);
    EXPECT_EQ(shownTitle(*wheel, 0), "2025年");
    EXPECT_EQ(shownTitle(*wheel, 2), "30日");
    // A user turn of the month wheel to May.
    turn(*wheel, 1, -1);
    // One row up from June is May. The day stays 30, which May has, and 2025-05-30 is inside the
    // bounds, so nothing is corrected.
    press(3, "d");
    EXPECT_EQ(recorded(), json(R"([["d", "change", {"value": "2025-05-30"}]])"));

    clearEvents();
    open("m");
    wheel = std::dynamic_pointer_cast<QNTDatePickerView>(picker("m")->pickerView());
    EXPECT_EQ(wheel->numberOfComponents(), 2u);
    press(3, "m");
    EXPECT_EQ(recorded(), json(R"([["m", "change", {"value": "2024-05"}]])"));
    // That value, given back, does not read as a date: the wheel opens on today.
    eval("els.m.setAttribute('value', '2024-05')");
    open("m");
    wheel = std::dynamic_pointer_cast<QNTDatePickerView>(picker("m")->pickerView());
    // The month title is zero-padded and carries its unit, so the expected text is formatted the
    // same way, for example "2024-05月".
    EXPECT_EQ(std::to_string(wheel->year()) + "-" + shownTitle(*wheel, 1), qntPickerTestToday("%Y-%m月"));
    press(1, "m");

    clearEvents();
    open("y");
    // 'not a date' cannot be read either, so this wheel also opens on today and reports the
    // current year alone.
    wheel = std::dynamic_pointer_cast<QNTDatePickerView>(picker("y")->pickerView());
    EXPECT_EQ(wheel->numberOfComponents(), 1u);
    press(3, "y");
    // The expected JSON is joined from pieces around the year. The year is a text in the event,
    // hence the quotes on both sides of it.
    EXPECT_EQ(recorded(), json(std::string(R"([["y", "change", {"value": ")") + qntPickerTestToday("%Y") + "\"}]]"));
}

// Without a value the wheels open on now, held within the bounds: a time picker with only an
// "end" later than now opens on now (not on its end), and a date picker whose bounds exclude
// today opens on, and reports, the nearest bound.
TEST_F(PickerTest, WithoutAValueTheWheelsOpenOnNowWithinTheBounds)
{
    struct PickerDefault {
        // Pasted as it stands into the JavaScript object literal that creates the picker.
        const char* attributes;
        std::string value; // empty: now
    } defaults[] = {
        { "mode: 'time', end: '23:59'", "" },
        { "mode: 'time', start: '00:00', end: '23:59'", "" },
        { "mode: 'time', end: '00:00'", "00:00" },
        { "mode: 'time', start: '23:59'", "23:59" },
        { "mode: 'date', start: '2020-03-15', end: '2021-06-30'", "2021-06-30" },
        { "mode: 'date', start: '2999-01-01', end: '2999-12-31'", "2999-01-01" },
        { "mode: 'date', fields: 'month', start: '2999-04-01'", "2999-04" },
        { "mode: 'date', end: '2999-12-31'", "" },
    };
    for (const auto& entry : defaults) {
        SCOPED_TRACE(entry.attributes);
        // The reported text has the shape of the mode and fields, so the clock has to be formatted
        // in that same shape before the two can be compared.
        bool time = std::string(entry.attributes).find("'time'") != std::string::npos;
        bool month = std::string(entry.attributes).find("'month'") != std::string::npos;
        const char* format = time ? "%H:%M" : month ? "%Y-%m" : "%Y-%m-%d";
        // Taken before the page loads and again after done. If the minute or the day changes in
        // between, say from 10:59 to 11:00, either text is accepted.
        std::string before = qntPickerTestToday(format);
        loadBody("els.p = watch(document.createElement('picker', { id: 'p', " + std::string(entry.attributes)
            + ", style: 'width: 200px; height: 40px' }), ['change']); body.appendChild(els.p);");
        open();
        press(3);
        std::string after = qntPickerTestToday(format);
        // With exactly one event this is its value. Otherwise it is the whole list as text, which
        // matches no expected value and shows in the failure what was recorded.
        std::string reported
            = eval("events.length == 1 ? events[0][2].value : JSON.stringify(events)").get<std::string>();
        if (entry.value.empty())
            EXPECT_TRUE(reported == before || reported == after) << reported << " at " << before;
        else
            EXPECT_EQ(reported, entry.value);
        // The next pass counts events again and expects to find just its own.
        clearEvents();
    }
}

// The form collects its pickers by name: a selector gives its row index, not the row's text, and a
// time picker gives its time text. Here the initial value is the number 2, where other tests pass
// a text.
TEST_F(PickerTest, TheFormCollectsAndResetsThePicker)
{
    loadBody(R"(
        var form = watch(document.createElement('form', { id: 'form' }), ['submit', 'reset']);
        els.p = watch(document.createElement('picker', { id: 'p', name: 'city', range: ['x', 'y', 'z'],
            value: 2, style: 'width: 100px; height: 40px' }), ['change']);
        els.t = watch(document.createElement('picker', { id: 't', name: 'when', mode: 'time', value: '09:15',
            style: 'width: 100px; height: 40px' }), ['change']);
        form.appendChild(els.p);
        form.appendChild(els.t);
        form.appendChild(document.createElement('button', { id: 'send', type: 'submit', text: 'Send' }));
        form.appendChild(document.createElement('button', { id: 'clear', type: 'reset', text: 'Clear' }));
        body.appendChild(form);)");
    auto tapId = [&](const char* id) { tapAt(ui::TouchScript::centerOf(*component(id)->view())); };
    tapId("send");
    // Neither picker was opened, so the form sends the values the page set.
    EXPECT_EQ(recorded(), json(R"([["form", "submit", {"value": {"city": 2, "when": "09:15"}}]])"));
    clearEvents();
    tapId("clear");
    // The selector goes back to its first row and says so; the time picker is emptied silently.
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": 0}], ["form", "reset", {}]])"));
    clearEvents();
    tapId("send");
    // After the reset the selector counts as row 0, while the time picker gives an empty text and
    // not the current time.
    EXPECT_EQ(recorded(), json(R"([["form", "submit", {"value": {"city": 0, "when": ""}}]])"));
}

// A tap on a disabled picker is ignored. Setting the attribute to 'false' enables the same
// component again, without building a new one.
TEST_F(PickerTest, ADisabledPickerOpensNothing)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', range: ['a'], disabled: 'true',
            style: 'width: 100px; height: 40px' }), ['change']);
        body.appendChild(els.p);)");
    EXPECT_EQ(picker()->_state(), QNTStyleCascade::Disabled);
    open();
    EXPECT_FALSE(sheet());
    eval("els.p.setAttribute('disabled', 'false')");
    frame();
    EXPECT_EQ(picker()->_state(), QNTStyleCascade::Normal);
    open();
    EXPECT_TRUE(sheet());
    // A second show of the same sheet changes nothing; cancel and done answer once.
    auto shown = sheet();
    // Shown by hand on the host that already has it; the superview has to remain the host's view.
    shown->showInViewController(*m_host);
    EXPECT_EQ(shown->superview().get(), m_host->view().get());
    // Called directly and back to back, with no clock step between them, so cancel arrives before
    // the sheet has had time to slide away.
    shown->doneAction();
    shown->cancelAction();
    // This reference would keep the sheet alive, so it goes before the last check.
    shown.reset();
    settle();
    // With no value set, done reports row 0, and reports it once.
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": 0}]])"));
    EXPECT_FALSE(sheet());
}

// Uses a wheel without a page or sheet. An array is applied column by column, and its length has
// to match the number of columns.
TEST(PickerViewData, SelectionsFollowTheColumnsRules)
{
    auto wheel = QNTPickerView::create(ui::Rect(0, 0, 300, 216));
    wheel->setDataArray(base::Value::parse(R"([["a", "b"], ["x", "y", "z"]])"));
    wheel->setSelectedValue(base::Value::parse("[1, 5]"));
    EXPECT_EQ(wheel->selectedRowInComponent(0), 1);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 0); // 5 is out of range: kept
    wheel->setSelectedValue(base::Value::parse(R"([0, "2"])"));
    // A number written as text is accepted as a row.
    EXPECT_EQ(wheel->selectedRowInComponent(1), 2);
    wheel->setSelectedValue(base::Value::parse("[1]")); // one entry for two columns: nothing
    EXPECT_EQ(wheel->selectedRowInComponent(0), 0);
    wheel->setSelectedValue(base::Value::parse(R"([-3, {}])"));
    EXPECT_EQ(wheel->selectedRowInComponent(0), 0);
    // This column was on row 2, so an object as its entry moves it to row 0 instead of leaving it
    // where it was.
    EXPECT_EQ(wheel->selectedRowInComponent(1), 0);

    wheel->setDataArray(base::Value::parse(R"(["not a column", [{"name": "Tea"}, {"other": 1}]])"));
    // An entry that is no array still counts as a column, one with no rows, so the next entry
    // stays column 1.
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), 0u);
    EXPECT_EQ(wheel->titleForRow(0, 1), ""); // no key
    // The key takes effect on data already set. An object that lacks it keeps its row and gets an
    // empty title.
    wheel->setDataKey("name");
    EXPECT_EQ(wheel->titleForRow(0, 1), "Tea");
    EXPECT_EQ(wheel->titleForRow(1, 1), "");
}

// Rows count from 0 and dates from 1, so month row 3 is April and day row 29 is the 30th.
TEST(DatePickerViewRows, DaysFollowTheMonthAndTitlesCarryTheirUnits)
{
    auto wheel = QNTDatePickerView::create(ui::Rect(0, 0, 300, 216));
    EXPECT_EQ(QNTDatePickerView::daysInMonth(2024, 2), 29);
    // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 divides by 400 and is
    // one.
    EXPECT_EQ(QNTDatePickerView::daysInMonth(1900, 2), 28);
    EXPECT_EQ(QNTDatePickerView::daysInMonth(2000, 2), 29);
    EXPECT_EQ(QNTDatePickerView::daysInMonth(2023, 4), 30);
    // std::tm counts years from 1900 and months from 0. With -1 in tm_isdst, mktime works out
    // itself whether summer time applies, so the seconds name local midnight of the day.
    std::tm parts {};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 0;
    parts.tm_mday = 31;
    parts.tm_isdst = -1;
    wheel->setDate(std::optional<double>(static_cast<double>(std::mktime(&parts))));
    EXPECT_EQ(wheel->numberOfRowsInComponent(0), 10000u);
    EXPECT_EQ(wheel->titleForRow(2023, 0), "2024年");
    EXPECT_EQ(wheel->titleForRow(0, 1), "01月");
    EXPECT_EQ(wheel->titleForRow(11, 1), "12月");
    EXPECT_EQ(wheel->titleForRow(30, 2), "31日");
    // Day 31, then April: 30 days, the day follows.
    wheel->selectRow(3, 1, false);
    // Moving the row and then reporting it as settled is done by hand, as there are no touches
    // here. 2024-01-31 becomes 2024-04-30, which is day row 29.
    wheel->didSelectRow(*wheel, 3, 1);
    EXPECT_EQ(wheel->numberOfRowsInComponent(2), 30u);
    EXPECT_EQ(wheel->day(), 30);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 29);

    // A minimum of 2020-03-15: days before it are gray while 2020-03 is selected, and settling on
    // one turns back to the bound.
    parts.tm_year = 2020 - 1900;
    parts.tm_mon = 2;
    parts.tm_mday = 15;
    wheel->setMinimumDate(static_cast<double>(std::mktime(&parts)));
    parts.tm_mday = 20;
    wheel->setDate(static_cast<double>(std::mktime(&parts)), false);
    // Day row 13 is the 14th, one day before the bound. Row 14 is the 15th, the bound itself,
    // which may still be chosen.
    EXPECT_EQ(wheel->titleColorForRow(13, 2), ui::Color(0.5, 0.5, 0.5));
    EXPECT_EQ(wheel->titleColorForRow(14, 2), ui::Color::label());
    wheel->selectRow(9, 2, false);
    // Row 9 is the 10th, before the minimum, so the day goes back to 15 and the wheel to row 14.
    wheel->didSelectRow(*wheel, 9, 2);
    EXPECT_EQ(wheel->day(), 15);
    EXPECT_EQ(wheel->selectedRowInComponent(2), 14);
}

// The sheet grows by the bottom inset, so the toolbar and the wheel keep their full heights above
// it.
TEST_F(PickerTest, TheSheetRisesAboveTheBottomSafeArea)
{
    loadBody(R"(
        els.p = watch(document.createElement('picker', { id: 'p', mode: 'multiselector', range: [['a', 'b'], ['x', 'y']],
            style: 'width: 100px; height: 40px' }), ['change']);
        body.appendChild(els.p);)");
    m_host->setAdditionalSafeAreaInsets(ui::EdgeInsets { 0, 0, 34, 0 });
    // Runs a frame with the new inset before the sheet opens, since its height depends on it.
    frame();
    open();
    auto shown = sheet();
    ASSERT_TRUE(shown);
    EXPECT_DOUBLE_EQ(shown->contentView()->frame().height(), 294); // 34 + 44 + 216
    EXPECT_DOUBLE_EQ(shown->contentView()->frame().y(), 600 - 294);
    // A value the page sets while the sheet is open turns the wheels.
    auto wheel = std::dynamic_pointer_cast<QNTPickerView>(picker()->pickerView());
    eval("els.p.setAttribute('value', [1, 1])");
    // Read straight after the attribute is set, with no clock step: the selected rows change at
    // once, and done then reports them.
    EXPECT_EQ(wheel->selectedRowInComponent(0), 1);
    EXPECT_EQ(wheel->selectedRowInComponent(1), 1);
    press(3);
    EXPECT_EQ(recorded(), json(R"([["p", "change", {"value": [1, 1]}]])"));
}
