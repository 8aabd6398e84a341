/*
 * Drives switches, sliders, checkboxes, radios, buttons, labels and inputs from page scripts and
 * checks what they report and show. A test hands loadBody a script that builds the elements;
 * watched elements append their events to a list inside the script, and recorded() reads that list
 * back for comparison with JSON. Touches travel through a ui::Window, so a page has to be loaded
 * before anything is tapped. Event list and control states carry over between the steps of a test,
 * so the order of taps matters and clearEvents() marks where a fresh comparison starts. The test
 * about keeping the keyboard up uses a separate container fixture.
 */
#include "native/components/lists/QNTButtonComponent.h"
#include "native/components/lists/QNTCheckboxComponent.h"
#include "native/components/lists/QNTInputBaseComponent.h"
#include "native/components/lists/QNTRadioComponent.h"
#include "native/components/lists/QNTSlider.h"
#include "native/components/lists/QNTSliderComponent.h"
#include "native/components/lists/QNTSwitchComponent.h"
#include "native/core/css/QNTStyleCascade.h"
#include "tests/native/components/ComponentPageTest.h"
#include "tests/native/components/lists/FormContainerTest.h"

#include "XQEngine/elements/QNTIconFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

// A square PNG of one colour, for the image icons.
void writeSwatch(const std::string& path, double red, double green, double blue)
{
    // Sixteen pixels a side leaves pixel (8, 8) well inside the colour, which is where the icon
    // test samples it.
    auto image = ui::Image::create(16, 16);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface is flushed before its pixels are read for the
    // file. Destroying the context above does not end the surface, which the image still uses.
    cairo_surface_flush(image->cairoSurface());
    image->writePNG(path);
}

} // namespace

// Empty on purpose: googletest wants one fixture class per suite, so the test that needs the
// container fixture gets a suite name of its own here.
class FormLabelContainerTest : public xqtest::FormContainerTest { };

// Adds a window, touches and form helpers to the component page fixture. The window is made on
// first use, so a test may call inWindow() itself when it needs the page before the script runs.
class FormControlsTest : public xqtest::ComponentPageTest {
protected:
    // This body runs before the base class is torn down, so the window goes while the page it
    // shows still exists. The keyboard is shared by the whole process and is reset last, so that a
    // test that left it up does not affect the next one.
    ~FormControlsTest() override
    {
        if (m_window)
            m_window->setHidden(true);
        m_window.reset();
        ui::Keyboard::shared().resetForTesting();
    }
    // The page in a window, so that touches reach it.
    void inWindow()
    {
        // The page comes first because its view is what the window receives.
        makePage();
        m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, 375, 600));
        m_window->makeKeyAndVisible();
        m_window->addSubview(m_page->pageView());
    }
    // Builds the body from a script that can use `body`, `els` and `watch`. The fixed default size
    // gives the controls room to be laid out and touched inside the 375 by 600 window.
    void loadBody(const std::string& build, const std::string& bodyStyle = "width: 375px; height: 600px")
    {
        // Skipped when the test has already made the window, so files written between inWindow()
        // and this call belong to the same page.
        if (!m_window)
            inWindow();
        // The base class has to be named: this method hides the inherited one, and a plain call
        // would come back here without end.
        ComponentPageTest::loadBody(build, bodyStyle);
        frame();
    }
    // Touches the middle of the component's view, so whatever lies at that point receives the tap.
    // For a container this can be a child and not the container itself.
    void tap(const std::string& id)
    {
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*component(id)->view())).wait(0.5);
        frame();
    }
    // Entries have the form [id, event, detail], in the order in which the events were heard.
    base::Value recorded() { return eval("events"); }
    // Expected values are parsed, so comparisons are by structure and the spacing of the literals
    // does not matter.
    base::Value json(const std::string& text) { return base::Value::parse(text); }
    // Null when the component with this id is not a slider; callers use the result directly, so
    // they pass slider ids.
    std::shared_ptr<QNTSliderComponent> slider(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTSliderComponent>(component(id));
    }
    // Drags the slider's thumb from where it is to where the value `to` lies (the finger starts
    // on the thumb's centre), lifting at the end.
    void dragSlider(const std::string& id, double to)
    {
        auto own = slider(id)->slider();
        ui::Rect bounds = own->bounds();
        // The start comes from the control's own geometry at its present value, so drags can
        // follow one another without the caller tracking the thumb.
        ui::Rect thumb = own->thumbRectForBounds(bounds, own->trackRectForBounds(bounds), own->value());
        double side = own->currentThumbSize().width;
        double travel = bounds.width() - side;
        // The value's share of the range: 55 on a slider from 10 to 100 gives 45 / 90 = 0.5. The
        // maximum must lie above the minimum, or this divides by zero.
        double fraction = (to - own->minimumValue()) / (own->maximumValue() - own->minimumValue());
        ui::Point from = ui::TouchScript::pointIn(*own, { thumb.midX(), bounds.midY() });
        // The thumb's centre travels from half a thumb inside the left edge to half a thumb inside
        // the right one. With a 28-point thumb on 128 points, a fraction of 0.5 lands at 14 + 0.5
        // * 100 = 64.
        ui::Point target = ui::TouchScript::pointIn(*own, { side / 2 + fraction * travel, bounds.midY() });
        // When the target equals the start, the same sequence is a press and lift that never
        // moves, which one of the tests relies on.
        ui::TouchScript(m_window).down(from).wait(0.3).moveTo(target, 0.2, 5).wait(0.05).up().wait(0.5);
        frame();
    }
    // Returns the attribute as JSON text, so its type stays visible: the string the page wrote
    // reads "\"30\"" with quotes, while a live number or boolean reads 10 or false without them.
    // The tests use this to tell a stored attribute from the control's present state.
    std::string attribute(const std::string& id, const std::string& name)
    {
        return eval("JSON.stringify(els['" + id + "'].getAttribute('" + name + "'))").get<std::string>();
    }

    // Null until inWindow() has run; loadBody and the destructor both test for that.
    std::shared_ptr<ui::Window> m_window;
};

// The fields of a form, each reachable by the script as els[id].
static const char* const kFormPage = R"(
    function make(tag, attributes, names) {
        var el = document.createElement(tag, attributes);
        els[attributes.id] = el;
        return names ? watch(el, names) : el;
    }
    var form = make('form', { id: 'form' }, ['submit', 'reset']);
    var row = make('view', { id: 'row', style: 'flex-direction: row; align-items: center' });
    row.appendChild(make('switch', { id: 'ok', name: 'ok' }, ['change']));
    row.appendChild(make('switch', { id: 'anon', checked: 'true' }, ['change']));
    form.appendChild(row);
    form.appendChild(make('slider', { id: 'level', name: 'level', min: '10', value: '30', style: 'width: 128px' },
        ['change', 'changing']));
    var fruits = make('checkbox-group', { id: 'fruits', name: 'fruits', style: 'flex-direction: row' }, ['change']);
    fruits.appendChild(make('checkbox', { id: 'a', value: 'a', checked: 'true' }, ['change']));
    var inner = make('view', { id: 'inner' });
    inner.appendChild(make('checkbox', { id: 'b', value: 'b' }, ['change']));
    fruits.appendChild(inner);
    fruits.appendChild(make('checkbox', { id: 'c', value: 'c', checked: 'true' }, ['change']));
    form.appendChild(fruits);
    var size = make('radio-group', { id: 'size', name: 'size', style: 'flex-direction: row' }, ['change']);
    size.appendChild(make('radio', { id: 's', value: 's' }, ['change']));
    size.appendChild(make('radio', { id: 'm', value: 'm', checked: 'true' }, ['change']));
    form.appendChild(size);
    form.appendChild(make('button', { id: 'send', type: 'submit', text: 'Send' }));
    form.appendChild(make('button', { id: 'clear', type: 'reset', text: 'Clear' }));
    body.appendChild(form);
)";

TEST_F(FormControlsTest, ASubmitGathersTheNamedFieldsAndAResetClearsThemSilently)
{
    // As built, "ok" is off, the level is 30, "a" and "c" are checked and "m" is selected. The two
    // taps change "ok" and "b", so the submit has to mix untouched creation values with live ones.
    loadBody(kFormPage);
    tap("ok");
    tap("b");
    clearEvents();
    tap("send");
    // "anon" is on but has no name, so it is missing from the value. The checkboxes appear through
    // their group's name, and "b" keeps its place between "a" and "c" although it sits one view
    // deeper.
    EXPECT_EQ(recorded(),
        json(
            R"([["form", "submit", {"value": {"ok": true, "level": 30, "fruits": ["a", "b", "c"], "size": "m"}}]])"));

    clearEvents();
    tap("clear");
    // The fields are cleared first, without a word from any of them; then the form reports.
    EXPECT_EQ(recorded(), json(R"([["form", "reset", {}]])"));
    // The switch was created checked, so finding it off shows that the reset also reaches fields
    // that a submit leaves out.
    auto anon = std::dynamic_pointer_cast<QNTSwitchComponent>(component("anon"));
    EXPECT_FALSE(anon->switchControl()->isOn()); // no name: not submitted, but reset
    EXPECT_EQ(slider("level")->slider()->value(), 10); // the minimum
    for (const char* id : { "a", "b", "c" })
        EXPECT_FALSE(std::dynamic_pointer_cast<QNTCheckboxComponent>(component(id))->checked()) << id;
    EXPECT_FALSE(std::dynamic_pointer_cast<QNTRadioComponent>(component("m"))->checked());
    // Reads still answer what the page created them with.
    EXPECT_EQ(attribute("level", "value"), "\"30\"");
    EXPECT_EQ(attribute("a", "checked"), "\"true\"");
    EXPECT_EQ(attribute("b", "checked"), "false"); // created without one: the live value

    // The second submit shows what cleared fields look like: false for a switch, the minimum 10
    // and not 0 for the slider, an empty array for the checkbox group and an empty string for the
    // radio group.
    clearEvents();
    tap("send");
    EXPECT_EQ(recorded(),
        json(R"([["form", "submit", {"value": {"ok": false, "level": 10, "fruits": [], "size": ""}}]])"));
}

// The outer form's submit also takes in the fields of a form nested inside it. Values are stored
// under their names in tree order, so the nested "a" of 2 replaces the earlier 1, and the numeric
// name 7 becomes the key "7". A step that is not a number does not disturb the reported 3.
TEST_F(FormControlsTest, FieldsAreCollectedByTagAndALaterNameWins)
{
    loadBody(R"(
        var form = watch(document.createElement('form', { id: 'form' }), ['submit']);
        form.appendChild(document.createElement('slider', { name: 'a', value: '1' }));
        var nested = document.createElement('form', { id: 'nested' });
        nested.appendChild(document.createElement('slider', { name: 'a', value: '2' }));
        nested.appendChild(document.createElement('slider', { name: 7, value: '3', step: 'x' }));
        form.appendChild(nested);
        form.appendChild(document.createElement('button', { id: 'send', type: 'submit', text: 'Send' }));
        var quiet = document.createElement('form', { id: 'quiet' });
        var off = document.createElement('slider', { id: 'off', name: 'off', value: '9' });
        quiet.appendChild(off);
        quiet.appendChild(document.createElement('button', { id: 'ignored', type: 'submit', text: 'Send' }));
        quiet.appendChild(document.createElement('button', { id: 'plain', text: 'Plain' }));
        body.appendChild(form);
        body.appendChild(quiet);
        body.appendChild(document.createElement('button', { id: 'outside', type: 'reset', text: 'Reset' }));)");
    tap("send");
    EXPECT_EQ(recorded(), json(R"([["form", "submit", {"value": {"a": 2, "7": 3}}]])"));
    // A form nobody listens to asks nothing; a button without a type or outside a form does
    // nothing.
    clearEvents();
    // Three different reasons for silence: "ignored" submits a form without a submit listener,
    // "plain" has no type, and "outside" has a type but no form around it. One check at the end
    // covers them, as none may leave an event.
    tap("ignored");
    tap("plain");
    tap("outside");
    EXPECT_EQ(recorded(), json("[]"));
}

// A form holding an input, when the build has the text inputs.
TEST_F(FormControlsTest, AnInputIsAFieldOfTheForm)
{
    loadBody(R"(
        var form = watch(document.createElement('form', { id: 'form' }), ['submit', 'reset']);
        form.appendChild(document.createElement('input', { id: 'user', name: 'user', value: 'ann' }));
        form.appendChild(document.createElement('switch', { name: 'ok', checked: 'true' }));
        form.appendChild(document.createElement('button', { id: 'send', type: 'submit', text: 'Send' }));
        form.appendChild(document.createElement('button', { id: 'clear', type: 'reset', text: 'Clear' }));
        body.appendChild(form);)");
    // Whether the component can be a form field is asked of the object itself by a cast to the
    // protocol, so a build whose "input" does not implement it skips the test and does not fail
    // it.
    if (!dynamic_cast<QNTFormProtocol*>(component("user").get()))
        GTEST_SKIP() << "no text input in this build";
    tap("send");
    EXPECT_EQ(recorded(), json(R"([["form", "submit", {"value": {"user": "ann", "ok": true}}]])"));
    tap("clear");
    // Drops the first submit and the reset event, leaving just the second submit to compare: the
    // text is then empty, not "ann", and the switch is off.
    clearEvents();
    tap("send");
    EXPECT_EQ(recorded(), json(R"([["form", "submit", {"value": {"user": "", "ok": false}}]])"));
}

// A label looks for its target in two ways. If "for" names a component that exists, that one alone
// is considered, even when it cannot be acted on. Without "for", or when the id is not found, the
// control inside the label is used.
TEST_F(FormControlsTest, ALabelActsOnItsTarget)
{
    // The switches and the plain view are added after the labels that name them, so a label's
    // "for" has to be resolved later than its own creation.
    loadBody(R"(
        function make(tag, attributes, names) {
            var el = document.createElement(tag, attributes);
            if (attributes.id) els[attributes.id] = el;
            return names ? watch(el, names) : el;
        }
        function label(id, attributes, children) {
            var el = make('label', Object.assign({ id: id, style: 'flex-direction: row; height: 40px' }, attributes));
            el.appendChild(make('text', { id: id + '-text', text: 'Tap here', style: 'width: 120px' }));
            children.forEach(function (child) { el.appendChild(child); });
            body.appendChild(el);
        }
        var form = watch(make('form', { id: 'form' }), ['submit']);
        form.appendChild(make('button', { id: 'send', type: 'submit', text: 'Send', disabled: 'true' }));
        body.appendChild(form);
        label('to-switch', { 'for': 's1' }, []);
        label('to-checkbox', {}, [make('checkbox', { id: 'inside', value: 'x' }, ['change'])]);
        label('to-view', { 'for': 'plain' }, [make('checkbox', { id: 'skipped' }, ['change'])]);
        label('to-disabled', { 'for': 'off' }, []);
        label('to-button', { 'for': 'send' }, []);
        label('to-nobody', { 'for': 'missing' }, [make('radio', { id: 'fallback', value: 'r' }, ['change'])]);
        var group = make('checkbox-group', { id: 'group', disabled: true });
        group.appendChild(make('checkbox', { id: 'grouped', value: 'g' }, ['change']));
        body.appendChild(group);
        label('to-grouped', { 'for': 'grouped' }, []);
        body.appendChild(make('switch', { id: 's1' }, ['change']));
        body.appendChild(make('switch', { id: 'off', disabled: 'true' }, ['change']));
        body.appendChild(make('view', { id: 'plain' }));)");
    struct Case {
        const char* label;
        const char* events;
    };
    // Being disabled does not count the same everywhere: a disabled switch ignores its label,
    // while a disabled button still submits and a checkbox in a disabled group still toggles. The
    // submit value is empty because that form has no named fields.
    const Case cases[] = {
        { "to-switch", R"([["s1", "change", {"value": true}]])" },
        { "to-checkbox", R"([["inside", "change", {"checked": true}]])" },
        { "to-view", "[]" }, // "for" names a component that is no target: its children are not asked
        { "to-disabled", "[]" },
        { "to-button", R"([["form", "submit", {"value": {}}]])" }, // a disabled button still acts
        { "to-nobody", R"([["fallback", "change", {"checked": true}]])" },
        { "to-grouped", R"([["grouped", "change", {"checked": true}]])" },
    };
    // The cases share one page and run in order. They leave "s1" on and "inside" checked, and the
    // checks after the loop start from those states.
    for (const auto& entry : cases) {
        clearEvents();
        // Taps the 120px text and not the label's centre, so the finger lands beside the control
        // that some labels contain.
        tap(std::string(entry.label) + "-text");
        EXPECT_EQ(recorded(), json(entry.events)) << entry.label;
    }
    // A tap on the control inside the label reaches the control alone, once.
    clearEvents();
    tap("inside");
    EXPECT_EQ(recorded(), json(R"([["inside", "change", {"checked": false}]])"));
    // The switch toggled exactly as a user toggle does.
    EXPECT_EQ(attribute("s1", "checked"), "true");
    EXPECT_EQ(component("s1")->_state(), QNTStyleCascade::Focus);
    // Inside the disabled group the checkbox takes no tap of its own, and the disabled button none.
    clearEvents();
    tap("grouped");
    tap("send");
    EXPECT_EQ(recorded(), json("[]"));
    EXPECT_EQ(component("send")->_state(), QNTStyleCascade::Disabled);
}

// While an input types, taps through the page container's own tap recogniser: a label with a
// target and a component listening to "click" keep their touch, so the typing goes on (the
// switch turns, the click is heard); a label without a target and plain text end it.
TEST_F(FormLabelContainerTest, ALabelWithATargetAndAClickListenerKeepTheTyping)
{
    // `events` is the joined list of event names expected after the tap.
    struct Case {
        const char* tapped;
        bool keepsTyping;
        const char* events;
    };
    const Case cases[] = {
        { "to-switch", true, "change" },
        { "clicks", true, "click" },
        { "to-nothing", false, "blur" },
        { "plain", false, "blur" },
    };
    // Each case opens and closes a page of its own, so a blur or a turned switch from one row
    // cannot show up in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tapped);
        openScript(R"(
            var events = [];
            page.onStart(function () {
                var body = document.createElement('body', { style: 'background-color: #ffffff' });
                var name = document.createElement('input', { id: 'name', style: 'height: 40px' });
                name.addEventListener('blur', function () { events.push('blur'); });
                body.appendChild(name);
                var label = document.createElement('label', { id: 'to-switch', 'for': 's1', style: 'flex-direction: row; height: 40px' });
                label.appendChild(document.createElement('text', { text: 'Switch', style: 'width: 120px' }));
                body.appendChild(label);
                var none = document.createElement('label', { id: 'to-nothing', style: 'height: 40px' });
                none.appendChild(document.createElement('text', { text: 'No target' }));
                body.appendChild(none);
                var clicks = document.createElement('view', { id: 'clicks', style: 'height: 40px; background-color: #eeeeee' });
                clicks.addEventListener('click', function () { events.push('click'); });
                body.appendChild(clicks);
                body.appendChild(document.createElement('text', { id: 'plain', text: 'Plain', style: 'height: 40px' }));
                var s1 = document.createElement('switch', { id: 's1' });
                s1.addEventListener('change', function () { events.push('change'); });
                body.appendChild(s1);
                document.contentLoaded();
            });)");
        tap("name");
        // Both the shared keyboard and the page must agree that typing has begun. Otherwise the
        // rows that expect it to end would pass without having tested anything.
        ASSERT_TRUE(ui::Keyboard::shared().isVisible());
        ASSERT_TRUE(m_page->isKeyboardShow());
        tap(c.tapped);
        m_clock.advance(0.5);
        EXPECT_EQ(ui::Keyboard::shared().isVisible(), c.keepsTyping);
        auto name = std::dynamic_pointer_cast<QNTInputBaseComponent>(component("name"));
        ASSERT_TRUE(name);
        // The keyboard and the input's focus are checked separately, so neither may change without
        // the other.
        EXPECT_EQ(name->isFirstResponder(), c.keepsTyping);
        // One event joins to its bare name, while two would read "change,blur". The comparison
        // therefore also shows that a tap which keeps the typing caused no blur.
        EXPECT_EQ(eval("events.join()"), base::Value(c.events));
        closePage();
    }
}

TEST_F(FormControlsTest, ASliderReportsWholeSteppedValues)
{
    // `reported` is the whole number carried by the events, `thumbAfter` the value at which the
    // control itself comes to rest. They differ when the value is truncated without being stepped.
    struct Case {
        const char* attributes;
        double dragTo;
        int reported;
        double thumbAfter;
    };
    // With step 10, 44.6 is 4.46 steps and goes to 4, giving 40, while 45.2 is 4.52 steps and goes
    // to 5, giving 50. With step 40, 90 is 2.25 steps and goes to 80. Stepping moves the thumb as
    // well; truncation does not, so 37.8 is reported as 37 and the thumb stays at 37.8.
    const Case cases[] = {
        { "step: '10'", 44.6, 40, 40 }, { "step: '10'", 45.2, 50, 50 }, { "step: '40'", 90, 80, 80 },
        { "step: '40'", 100, 100, 100 }, // 2.5 steps round to 3, and 120 is held at 100
        { "step: '200'", 37.8, 37, 37.8 }, // a step beyond the range: only truncated
        { "min: '-10'", -3.7, -3, -3.7 }, // toward zero
    };
    // The sliders share one page, and the index in "sl0", "sl1" and so on leads back from a slider
    // to its row.
    std::string build;
    for (size_t index = 0; index < std::size(cases); ++index) {
        std::string id = "sl" + std::to_string(index);
        build += "els." + id + " = watch(document.createElement('slider', { id: '" + id
            + "', style: 'width: 128px', " + cases[index].attributes
            + " }), ['changing', 'change']); body.appendChild(els." + id + ");\n";
    }
    loadBody(build);
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& entry = cases[index];
        std::string id = "sl" + std::to_string(index);
        SCOPED_TRACE(std::string(entry.attributes) + " to " + std::to_string(entry.dragTo));
        // The drags depend on this width. With a 28-point thumb it leaves 100 points of travel,
        // one for each unit of a range from 0 to 100, fine enough to tell 44.6 from 45.2.
        ASSERT_EQ(slider(id)->calculatedFrame().size.width, 128);
        clearEvents();
        dragSlider(id, entry.dragTo);
        base::Value events = recorded();
        // Keeps the index size() - 2 below from wrapping round when fewer events arrive.
        ASSERT_GE(events.size(), 2u);
        std::string value = std::to_string(entry.reported);
        // How many "changing" events a drag gives, and with which values, is left open. What is
        // fixed is the end: a last "changing" and then a "change" with the same value.
        EXPECT_EQ(
            events[events.size() - 2], json(R"([")" + id + R"(", "changing", {"value": )" + value + "}]"));
        EXPECT_EQ(events.back(), json(R"([")" + id + R"(", "change", {"value": )" + value + "}]"));
        EXPECT_NEAR(slider(id)->slider()->value(), entry.thumbAfter, 0.01);
        // These sliders were created without a value, so the attribute answers with the live
        // number, unquoted.
        EXPECT_EQ(attribute(id, "value"), value);
    }
}

TEST_F(FormControlsTest, ASliderTouchWithoutMovingStillEndsWithChange)
{
    loadBody(
        R"(els.sl = watch(document.createElement('slider', { id: 'sl', value: '5', style: 'width: 128px' }),
        ['changing', 'change']); body.appendChild(els.sl);)");
    // The slider already stands at 5, so the finger goes down and up in one place. Nothing changes
    // on the way, hence no "changing", but the end of the touch is still reported.
    dragSlider("sl", 5);
    EXPECT_EQ(recorded(), json(R"([["sl", "change", {"value": 5}]])"));
    dragSlider("sl", 20);
    // The creation value answers reads until the page sets "value" again.
    EXPECT_EQ(attribute("sl", "value"), "\"5\"");
    // A value set by the page moves the thumb and is read back as the string that was written,
    // "70" with quotes. The next drag replaces it, and reads then give the live number 60.
    eval("els.sl.setAttribute('value', '70')");
    EXPECT_EQ(slider("sl")->slider()->value(), 70);
    EXPECT_EQ(attribute("sl", "value"), "\"70\"");
    dragSlider("sl", 60);
    EXPECT_EQ(attribute("sl", "value"), "60");
    // Disabled, it follows no finger.
    clearEvents();
    // The value from the last drag, 60, has to survive the next one. An empty event list alone
    // would not show whether the thumb had moved.
    eval("els.sl.setAttribute('disabled', 'true')");
    dragSlider("sl", 10);
    EXPECT_EQ(recorded(), json("[]"));
    EXPECT_EQ(slider("sl")->slider()->value(), 60);
    EXPECT_EQ(component("sl")->_state(), QNTStyleCascade::Disabled);
}

// The thumb is either the system's, tinted, or a drawn circle, and the presence of an image tells
// which. The track is centred in its bounds: 31 points less a height of 3 leaves 28, half of it
// above, hence the y of 14.
TEST_F(FormControlsTest, TheSliderThumbIsDrawnOnlyForItsOwnSizes)
{
    loadBody(R"(els.sl = document.createElement('slider', { id: 'sl', blockColor: '#ff0000' });
        body.appendChild(els.sl);)");
    auto own = slider("sl")->slider();
    EXPECT_FALSE(own->currentThumbImage()); // the system thumb, tinted
    EXPECT_EQ(own->thumbTintColor(), ui::Color(1, 0, 0, 1));
    struct Case {
        const char* size;
        double expected;
    };
    // The rows act on one slider in turn, so their order matters. "12px" draws a 12-point circle;
    // "40", "8" and "nothing" are not taken, and 12 remains. "28" leaves the system thumb, so
    // there is no image and the width counts as 0.
    const Case cases[]
        = { { "28", 0 }, { "12px", 12 }, { "40", 12 }, { "8", 12 }, { "nothing", 12 }, { "20", 20 } };
    for (const auto& entry : cases) {
        eval(std::string("els.sl.setAttribute('blockSize', '") + entry.size + "')");
        auto image = own->currentThumbImage();
        EXPECT_EQ(image ? image->size().width : 0, entry.expected) << entry.size;
    }
    // The 20-point circle is red in the middle, clear in the corner; a new colour draws it again.
    auto circle = own->currentThumbImage();
    EXPECT_EQ(circle->pixel(circle->pixelWidth() / 2, circle->pixelHeight() / 2),
        (ui::PixelRGBA { 255, 0, 0, 255 }));
    EXPECT_EQ(circle->pixel(0, 0).a, 0);
    // The slider was created with blockColor and is changed here through block-color; both
    // spellings reach the same setting.
    eval("els.sl.setAttribute('block-color', '#0000ff')");
    auto blue = own->currentThumbImage();
    // Compares the image objects, not their pixels: a different object means the circle was drawn
    // anew, the same one that the call had nothing to do.
    EXPECT_NE(blue, circle);
    EXPECT_EQ(
        blue->pixel(blue->pixelWidth() / 2, blue->pixelHeight() / 2), (ui::PixelRGBA { 0, 0, 255, 255 }));
    eval("els.sl.setAttribute('block-color', '#0000ff')");
    EXPECT_EQ(own->currentThumbImage(), blue); // the same colour draws nothing
    // The track: 3 points high, "#ebebeb" right of the thumb until the page colours it.
    EXPECT_EQ(own->trackRectForBounds({ 0, 0, 200, 31 }), ui::Rect(0, 14, 200, 3));
    EXPECT_EQ(own->maximumTrackTintColor(), XQColor::colorFromNSString("#ebebeb"));
    // The background colour goes to the track right of the thumb. Text that is no colour leaves
    // the track on the left without a tint.
    eval("els.sl.setAttributes({ backgroundColor: '#00ff00', activeColor: 'no colour' })");
    EXPECT_EQ(own->maximumTrackTintColor(), ui::Color(0, 1, 0, 1));
    EXPECT_FALSE(own->minimumTrackTintColor());
}

// The style sheet gives the focus state half opacity, so the view's alpha shows that a change of
// state also reaches the styles.
TEST_F(FormControlsTest, ASwitchTogglesWithItsFocusState)
{
    loadBody(R"(
        document.addStyleSheet('.sw:focus { opacity: 0.5; }');
        els.sw = watch(document.createElement('switch', { id: 'sw', 'class': 'sw', checked: 'true', color: '#ff0000' }), ['change']);
        els.off = watch(document.createElement('switch', { id: 'off', disabled: 'true' }), ['change']);
        body.appendChild(els.sw);
        body.appendChild(els.off);)");
    auto sw = std::dynamic_pointer_cast<QNTSwitchComponent>(component("sw"));
    EXPECT_TRUE(sw->switchControl()->isOn());
    EXPECT_EQ(sw->switchControl()->onTintColor(), ui::Color(1, 0, 0, 1));
    // Created checked, the switch starts in the focus state without any touch: for a switch this
    // state means "on".
    EXPECT_EQ(sw->_state(), QNTStyleCascade::Focus);
    EXPECT_EQ(sw->view()->alpha(), 0.5);
    tap("sw");
    EXPECT_EQ(recorded(), json(R"([["sw", "change", {"value": false}]])"));
    EXPECT_FALSE(sw->switchControl()->isOn());
    EXPECT_EQ(sw->_state(), QNTStyleCascade::Normal);
    EXPECT_EQ(sw->view()->alpha(), 1);
    // The creation value answers until the page sets "checked" again.
    EXPECT_EQ(attribute("sw", "checked"), "\"true\"");
    tap("sw");
    EXPECT_EQ(sw->view()->alpha(), 0.5);
    // Replaces the creation value. From here reads follow the switch, so the tap below reads as
    // true, where the first tap left the old "true" string standing.
    eval("els.sw.setAttribute('checked', false)");
    EXPECT_FALSE(sw->switchControl()->isOn());
    EXPECT_EQ(attribute("sw", "checked"), "false");
    tap("sw");
    EXPECT_EQ(attribute("sw", "checked"), "true");

    clearEvents();
    tap("off");
    EXPECT_EQ(recorded(), json("[]"));
    EXPECT_EQ(component("off")->_state(), QNTStyleCascade::Disabled);
}

// The group keeps one radio selected when the user taps. Its value is that of the first checked
// radio in tree order, or an empty string when none is checked or the checked one has no value.
TEST_F(FormControlsTest, ARadioGroupKeepsOneSelected)
{
    loadBody(R"(
        var group = watch(document.createElement('radio-group', { id: 'g', name: 'g' }), ['change']);
        ['x', 'y', 'z'].forEach(function (id) {
            els[id] = watch(document.createElement('radio', { id: id, value: id, checked: id === 'x' ? 'true' : 'false' }), ['change']);
            group.appendChild(els[id]);
        });
        var lone = watch(document.createElement('radio', { id: 'lone' }), ['change']);
        group.appendChild(lone);
        els.g = group;
        body.appendChild(group);)");
    auto radio = [&](const char* id) { return std::dynamic_pointer_cast<QNTRadioComponent>(component(id)); };
    tap("y");
    // The tapped radio reports before its group. "x" loses its selection without an event of its
    // own.
    EXPECT_EQ(recorded(), json(R"([["y", "change", {"checked": true}], ["g", "change", {"value": "y"}]])"));
    EXPECT_FALSE(radio("x")->checked());
    EXPECT_TRUE(radio("y")->checked());
    EXPECT_EQ(radio("y")->_state(), QNTStyleCascade::Focus);
    // Tapping the selected one does nothing.
    clearEvents();
    tap("y");
    EXPECT_EQ(recorded(), json("[]"));
    // Two set by the page: the first answers; a tap on another leaves only it.
    eval("els.x.setAttribute('checked', 'true'); els.z.setAttribute('checked', 'true')");
    // A plain pointer into the component, good for as long as the page keeps the group.
    auto* field = dynamic_cast<QNTFormProtocol*>(component("g").get());
    // "x", "y" and "z" are all checked now, since setting the attribute does not clear the others,
    // and "x" comes first.
    EXPECT_EQ(field->formValue(), base::Value("x"));
    tap("lone");
    // The list was last cleared before the page set "x" and "z", so this also shows that setting
    // "checked" from the script raises no event. "lone" has no value, so the group reports an
    // empty string although a radio is selected.
    EXPECT_EQ(recorded(), json(R"([["lone", "change", {"checked": true}], ["g", "change", {"value": ""}]])"));
    for (const char* id : { "x", "y", "z" })
        EXPECT_FALSE(radio(id)->checked()) << id;
    EXPECT_EQ(field->formValue(), base::Value(""));
    EXPECT_EQ(attribute("x", "checked"), "false"); // set by the page since: the live value
}

// The group gathers the values of its checked boxes in tree order, not in the order of the taps,
// and looks inside nested views. A box without a value adds an empty string.
TEST_F(FormControlsTest, ACheckboxGroupReportsItsCheckedValues)
{
    loadBody(R"(
        var group = watch(document.createElement('checkbox-group', { id: 'g' }), ['change']);
        els.a = watch(document.createElement('checkbox', { id: 'a', value: 'a', checked: 'true' }), ['change']);
        els.b = watch(document.createElement('checkbox', { id: 'b', value: 'b' }), ['change']);
        els.c = watch(document.createElement('checkbox', { id: 'c', value: 'c', checked: 'true' }), ['change']);
        var box = document.createElement('view');
        box.appendChild(els.b);
        group.appendChild(els.a); group.appendChild(box); group.appendChild(els.c);
        group.appendChild(watch(document.createElement('checkbox', { id: 'bare' }), ['change']));
        els.off = watch(document.createElement('checkbox', { id: 'off', disabled: 'true' }), ['change']);
        body.appendChild(group);
        body.appendChild(els.off);)");
    // "b" is tapped last but reported between "a" and "c", where it stands in the tree. As with
    // radios, the box speaks before its group.
    tap("b");
    EXPECT_EQ(recorded(),
        json(R"([["b", "change", {"checked": true}], ["g", "change", {"value": ["a", "b", "c"]}]])"));
    clearEvents();
    tap("a");
    tap("bare");
    EXPECT_EQ(
        recorded(), json(R"([["a", "change", {"checked": false}], ["g", "change", {"value": ["b", "c"]}],
                 ["bare", "change", {"checked": true}], ["g", "change", {"value": ["b", "c", ""]}]])"));
    // "a" was created with "checked" and still reads that string although it is now off. "b" was
    // created without it, so its live state is read.
    EXPECT_EQ(attribute("a", "checked"), "\"true\"");
    EXPECT_EQ(attribute("b", "checked"), "true");
    clearEvents();
    tap("off");
    EXPECT_EQ(recorded(), json("[]"));
    EXPECT_EQ(component("off")->_state(), QNTStyleCascade::Disabled);
}

TEST_F(FormControlsTest, TheGlyphsComeFromTheIconFont)
{
    // The page is made ahead of loadBody so that the images are on disk before the script creates
    // the elements that name them.
    inWindow();
    writeSwatch(widgetFile("off.png"), 1, 0, 0);
    writeSwatch(widgetFile("on.png"), 0, 0, 1);
    writeSwatch(m_directory.file("outside.png"), 0, 1, 0);
    loadBody(R"(
        body.appendChild(document.createElement('checkbox', { id: 'box', checked: 'true', style: 'width: 20px; height: 20px' }));
        body.appendChild(document.createElement('radio', { id: 'dot', style: 'width: 20px; height: 20px', color: '#ff0000' }));
        body.appendChild(document.createElement('checkbox', { id: 'pic', icon: 'off.png', selectedIcon: 'widget://on.png' }));
        body.appendChild(document.createElement('radio', { id: 'far', icon: ')"
        + m_directory.file("outside.png") + R"(' }));)");
    auto box = std::dynamic_pointer_cast<QNTCheckboxComponent>(component("box"));
    auto dot = std::dynamic_pointer_cast<QNTRadioComponent>(component("dot"));
    auto icon = QNTIconFont::iconFontWithSize(14);
    ASSERT_TRUE(icon);
    // A glyph name without a code becomes "?", so a missing code cannot quietly match an empty
    // title.
    EXPECT_EQ(
        box->button()->currentTitle(), QNTIconFont::iconCodeWithType("success_no_circle").value_or("?"));
    EXPECT_EQ(box->button()->titleLabel()->font()->familyName(), icon->familyName());
    EXPECT_EQ(box->button()->titleLabel()->font()->pointSize(), 14);
    EXPECT_EQ(box->button()->currentTitleColor(), *XQColor::colorFromNSString("#006bff"));
    EXPECT_EQ(box->button()->layer()->borderWidth(), 1);
    EXPECT_EQ(dot->button()->currentTitle(), QNTIconFont::iconCodeWithType("radio").value_or("?"));
    EXPECT_EQ(dot->button()->titleLabel()->font()->pointSize(), 20);
    // Asked for the selected state by name, because this radio is not selected and the colour
    // given by the page belongs to the selected look.
    EXPECT_EQ(dot->button()->titleColorForState(ui::ControlStateSelected), ui::Color(1, 0, 0, 1));
    // Images in place of glyph and frame, switching with the state.
    auto pic = std::dynamic_pointer_cast<QNTCheckboxComponent>(component("pic"));
    // With an icon set, the frame width falls to 0 and the title stays empty, so image and glyph
    // are never shown together. The tap below swaps the red image for the blue one.
    EXPECT_EQ(pic->button()->layer()->borderWidth(), 0);
    EXPECT_EQ(pic->button()->currentTitle(), "");
    ASSERT_TRUE(pic->button()->currentImage());
    EXPECT_EQ(pic->button()->currentImage()->pixel(8, 8), (ui::PixelRGBA { 255, 0, 0, 255 }));
    tap("pic");
    EXPECT_EQ(pic->button()->currentTitle(), "");
    EXPECT_EQ(pic->button()->currentImage()->pixel(8, 8), (ui::PixelRGBA { 0, 0, 255, 255 }));
    // A file outside the widget is not read: no image, and no glyph either.
    auto far = std::dynamic_pointer_cast<QNTRadioComponent>(component("far"));
    EXPECT_FALSE(far->button()->currentImage());
    EXPECT_EQ(far->button()->currentTitle(), "");
}

// A form of the controls, drawn as the user sees it.
TEST_F(FormControlsTest, AFormOfControlsDraws)
{
    // The added lines run in the same script as kFormPage, so `form` and the entries of `els` are
    // at hand.
    loadBody(std::string(kFormPage) + R"(
        form.setStyle('padding: 12px');
        els.fruits.setStyle('flex-direction: row; margin: 12px 0');
        els.size.setStyle('flex-direction: row; margin-bottom: 12px');)");
    m_clock.advance(0.5);
    // Two pixels to a point, so the half-point steps of the search below visit neighbouring pixels
    // and thin strokes are not missed.
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    // Setting this environment variable to a path keeps the drawing for a look by eye; the checks
    // do not depend on it.
    if (const char* keep = std::getenv("XQ_FORM_PNG"))
        ui::Renderer::writePNG(image, keep);
    using xqtest::colourAt;
    using xqtest::colourNear;
    auto page = m_page->pageView().get();
    // The checked checkbox shows its blue check mark, the unchecked one none.
    auto inkIn = [&](const std::string& id, const std::string& colour) {
        // Looks through the view for one pixel near the colour and stops at the first. Two points
        // at each edge are left out so that the frame does not count as ink, and the tolerance of
        // 40 allows for softened edges.
        auto view = component(id)->view();
        ui::Point origin = view->convertPointToView({}, page);
        for (double y = 2; y < view->bounds().height() - 2; y += 0.5)
            for (double x = 2; x < view->bounds().width() - 2; x += 0.5)
                if (colourNear(colourAt(*image, origin.x + x, origin.y + y), colour, 40))
                    return true;
        return false;
    };
    EXPECT_TRUE(inkIn("a", "#006bff"));
    EXPECT_FALSE(inkIn("b", "#006bff"));
    EXPECT_TRUE(inkIn("m", "#006bff"));
    EXPECT_TRUE(inkIn("s", "#cccccc"));
    // The slider's active track left of the thumb at 30.
    auto level = slider("level")->slider();
    // Ten points in is left of the thumb: at 30 on a range from 10 to 100, a 28-point thumb on 128
    // points starts at 20 / 90 * 100, about 22.
    ui::Point track = level->convertPointToView({ 10, level->bounds().height() / 2 }, page);
    EXPECT_TRUE(colourNear(colourAt(*image, track.x, track.y), "#006bff", 20))
        << colourAt(*image, track.x, track.y);
}

// A range, value or step of any size: what "change" and the form's "submit" report is a whole
// number within the slider's range, which stays within what a page reads back exactly.
TEST_F(FormControlsTest, ASliderOfAnyRangeReportsFiniteValuesWithinIt)
{
    // Mixes numbers and strings, values that are not finite, ranges turned upside down or empty,
    // and sizes far beyond what a double holds exactly. Each entry is pasted into a slider's
    // attributes.
    const char* attributes[] = { "max: 'NaN'", "max: 'Infinity'", "max: '-Infinity'", "max: -1", "max: 0",
        "max: 1e39", "max: 1e300", "max: '1e19'", "max: 1e12", "min: '-1e19', max: 0", "min: -1e300",
        "value: '1e19'", "max: '1e19', step: '1e19'", "max: 1e300, step: 'NaN'", "max: '1e19', step: 3" };
    std::string build
        = "var form = watch(document.createElement('form', { id: 'form' }), ['submit']);\n"
          "var send = document.createElement('button', { id: 'send', type: 'submit', text: 'Send' });\n"
          "form.appendChild(send); els.send = send; body.appendChild(form);\n";
    for (size_t index = 0; index < std::size(attributes); ++index) {
        std::string id = "sl" + std::to_string(index);
        build += "els." + id + " = watch(document.createElement('slider', { id: '" + id + "', name: '" + id
            + "', style: 'width: 128px', " + attributes[index] + " }), ['change']); form.appendChild(els."
            + id + ");\n";
    }
    loadBody(build);
    // Up to this magnitude a double holds every whole number exactly; above it neighbouring whole
    // numbers start to fall together.
    const double exact = 9007199254740992.0; // 2^53
    // An ASSERT returns from the function it stands in, here the lambda, so a value that is no
    // number ends this one check and the loop goes on with the next slider.
    auto withinRange = [&](const std::string& id, const base::Value& reported) {
        ASSERT_TRUE(reported.is_number()) << reported.dump();
        double value = reported.get<double>();
        auto own = slider(id)->slider();
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_LE(std::fabs(value), exact);
        // The limits are truncated like the reported value. Otherwise a fractional limit could
        // reject a value correctly cut to a whole number.
        EXPECT_GE(value, std::trunc(own->minimumValue()));
        EXPECT_LE(value, std::trunc(own->maximumValue()));
    };
    for (size_t index = 0; index < std::size(attributes); ++index) {
        std::string id = "sl" + std::to_string(index);
        SCOPED_TRACE(attributes[index]);
        auto own = slider(id)->slider();
        EXPECT_TRUE(std::isfinite(own->minimumValue()) && std::isfinite(own->maximumValue()));
        clearEvents();
        // dragSlider divides by the width of the range, so a slider whose range is empty, as with
        // "max: 0", is tapped instead. Either way the touch has to end with a "change".
        if (own->maximumValue() > own->minimumValue())
            dragSlider(id, own->maximumValue());
        else
            tap(id);
        base::Value events = recorded();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()[1], "change");
        withinRange(id, events.back()[2]["value"]);
    }
    // "sl7" is the row with a maximum of '1e19', which is held at 2^53.
    EXPECT_EQ(slider("sl7")->slider()->maximumValue(), exact);
    clearEvents();
    tap("send");
    base::Value events = recorded();
    // One submit carries the values of all the sliders, so each is checked a second time as the
    // form reports it, after the drags have left them at their ends.
    ASSERT_EQ(events.size(), 1u);
    const base::Value& values = events[0][2]["value"];
    for (size_t index = 0; index < std::size(attributes); ++index) {
        std::string id = "sl" + std::to_string(index);
        SCOPED_TRACE(attributes[index]);
        withinRange(id, values[id]);
    }
    // The page still runs its scripts.
    EXPECT_EQ(eval("1 + 1"), 2);
}
