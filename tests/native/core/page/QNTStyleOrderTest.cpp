// A shorthand and its longhands in any order of the page's calls: the later declaration wins per
// longhand, within one declaration block, across the levels of the cascade (a higher level's
// shorthand over a lower level's longhand) and over time (a style set again, a class changed, a
// late style element), before and after the page's content is loaded.
#include "native/core/QNTComponent.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <string>
#include <vector>

using xqtest::NativePageTest;

namespace {

// One way for a page to reach a style: what it does before contentLoaded (`before`, with `box`
// made and in the body) and after the first layout (`after`), then the box's padding-box origin
// (where its 5 x 5 child lies), its frame and the colour drawn at its centre.
struct CorestyleOrder {
    // Joined to the outcome's label in failure messages, since many boxes share one test.
    const char* label;
    // May hold several classes separated by a space, or one without a rule: "late" gets its rule
    // only from the case's own late sheet.
    const char* className;
    // Appended to the common base style, so it comes after the position and size in the same
    // declaration block.
    const char* inlineText;
    // Statements that see `box` and `base` as parameters; an empty string means no step. A
    // setStyle here must repeat `base`, because the new text replaces the old one and would
    // otherwise lose the 40 x 40 size.
    const char* before;
    // Same form as `before`, but run once the box has been laid out, so it tests restyling instead
    // of first styling.
    const char* after;
};

// One result that several orders must all reach. The orders differ only in how the declarations
// arrive, so a mismatch in a single order points to the path that broke the cascade.
struct CorestyleOutcome {
    const char* label;
    // Left and top border plus padding, as the child has no offset of its own: padding 10 with
    // left 5 gives (5, 10), and border 3 with left 6 gives (6, 3).
    ui::Point child;
    // Stays 40 x 40 in all outcomes, so padding and border are taken from inside the declared
    // size. Margins only move it: margin 8 with left 2 puts the origin at (2, 8).
    ui::Rect frame;
    // Null where the outcome is about geometry alone; the colour check is then skipped.
    const char* colour;
    std::vector<CorestyleOrder> orders;
};

// The sheet every case may name; `box` is absolute at (0, 0) unless a margin moves it.
const char* corestyleSheet
    = ".p10 { padding: 10px; } .pl5 { padding-left: 5px; } "
      ".b3 { border: 3px solid #000000; } .bl6 { border-left-width: 6px; } "
      ".red { background: #ff0000; } .blue { background-color: #0000ff; } "
      ".m8 { margin: 8px; } .ml2 { margin-left: 2px; } "
      ".pl-p { padding-left: 5px; padding: 10px; } .p-pl { padding: 10px; padding-left: 5px; } "
      ".q { padding: 10px; } .q { padding-left: 5px; } .r { padding-left: 5px; } .r { padding: 10px; }";

} // namespace

class CorestyleStyleOrderTest : public NativePageTest { };

// All the cases share one page. The table is turned into one script with a numbered box per order,
// the page is loaded once, the late steps run after the first frame, and the results are then
// compared by number. The boxes are absolute, so they overlap without pushing each other about.
TEST_F(CorestyleStyleOrderTest, ALaterLonghandWinsOverItsShorthandInAnyOrderOfCalls)
{
    // For example, in "late sheet shorthand under an inline longhand" the box starts with
    // padding-left 5 alone. The added sheet then gives 10 on all sides, but a rule ranks below
    // inline text, so left stays 5 and the child ends at (5, 10).
    const CorestyleOutcome outcomes[] = {
        { "padding 10, left 5", { 5, 10 }, { 0, 0, 40, 40 }, nullptr,
            {
                { "one block", "", "padding: 10px; padding-left: 5px", "", "" },
                { "class shorthand, inline longhand", "p10", "padding-left: 5px", "", "" },
                { "set again after load", "", "padding: 10px", "",
                    "box.setStyle(base + 'padding: 10px; padding-left: 5px')" },
                { "set again before load", "", "padding: 10px",
                    "box.setStyle(base + 'padding: 10px; padding-left: 5px')", "" },
                { "class given after load", "", "padding-left: 5px", "", "box.setAttribute('class', 'p10')" },
                { "longhand class left, inline shorthand then longhand", "pl5", "padding: 7px", "",
                    "box.setStyle(base + 'padding: 10px; padding-left: 5px')" },
                { "late sheet shorthand under an inline longhand", "late", "padding-left: 5px", "",
                    "document.addStyleSheet('.late { padding: 10px; }')" },
                { "one rule", "p-pl", "", "", "" },
                { "two rules of one class", "q", "", "", "" },
            } },
        { "padding 10 all round", { 10, 10 }, { 0, 0, 40, 40 }, nullptr,
            {
                { "shorthand after longhand in one block", "", "padding-left: 5px; padding: 10px", "", "" },
                { "class longhand, inline shorthand", "pl5", "padding: 10px", "", "" },
                { "longhand dropped after load", "", "padding: 10px; padding-left: 5px", "",
                    "box.setStyle(base + 'padding: 10px')" },
                { "longhand dropped before load", "", "padding: 10px; padding-left: 5px",
                    "box.setStyle(base + 'padding: 10px')", "" },
                { "longhand class removed", "pl5", "padding: 10px", "", "box.setAttribute('class', 'none')" },
                { "shorthand class over nothing, longhand class leaves", "p10 pl5", "", "",
                    "box.setAttribute('class', 'p10')" },
                { "one rule", "pl-p", "", "", "" },
                { "two rules of one class", "r", "", "", "" },
            } },
        { "border 3, left 6", { 6, 3 }, { 0, 0, 40, 40 }, nullptr,
            {
                { "one block", "", "border: 3px solid #000000; border-left-width: 6px", "", "" },
                { "side width after the widths", "",
                    "border-width: 3px; border-left-width: 6px; border-style: solid", "", "" },
                { "class shorthand, inline longhand", "b3", "border-left-width: 6px", "", "" },
                { "inline longhand after load", "b3", "", "",
                    "box.setStyle(base + 'border-left-width: 6px')" },
                { "two classes", "b3 bl6", "", "", "" },
            } },
        { "border 3 all round", { 3, 3 }, { 0, 0, 40, 40 }, nullptr,
            {
                { "shorthand after longhand", "", "border-left-width: 6px; border: 3px solid #000000", "",
                    "" },
                { "class longhand, inline shorthand", "bl6", "border: 3px solid #000000", "", "" },
                { "longhand dropped after load", "", "border: 3px solid #000000; border-left-width: 6px", "",
                    "box.setStyle(base + 'border: 3px solid #000000')" },
            } },
        { "blue background", { 0, 0 }, { 0, 0, 40, 40 }, "#0000ff",
            {
                { "one block", "", "background: #ff0000; background-color: #0000ff", "", "" },
                { "class shorthand, inline longhand", "red", "background-color: #0000ff", "", "" },
                { "two classes", "red blue", "", "", "" },
                { "set after load", "red", "", "", "box.setStyle(base + 'background-color: #0000ff')" },
            } },
        { "red background", { 0, 0 }, { 0, 0, 40, 40 }, "#ff0000",
            {
                { "shorthand after longhand", "", "background-color: #0000ff; background: #ff0000", "", "" },
                { "class longhand, inline shorthand", "blue", "background: #ff0000", "", "" },
                { "longhand dropped after load", "red", "background-color: #0000ff", "",
                    "box.setStyle(base)" },
            } },
        { "margin 8, left 2", { 0, 0 }, { 2, 8, 40, 40 }, nullptr,
            {
                { "one block", "", "margin: 8px; margin-left: 2px", "", "" },
                { "two classes", "m8 ml2", "", "", "" },
                { "class longhand given after load", "m8", "", "", "box.setAttribute('class', 'm8 ml2')" },
            } },
        { "margin 8 all round", { 0, 0 }, { 8, 8, 40, 40 }, nullptr,
            {
                { "shorthand after longhand", "", "margin-left: 2px; margin: 8px", "", "" },
                { "longhand class removed after load", "m8 ml2", "", "", "box.setAttribute('class', 'm8')" },
                { "class longhand, inline shorthand", "ml2", "margin: 8px", "", "" },
            } },
    };
    // The sheet is placed inside a single-quoted script string, so it must contain no single quote
    // or line break. The raw text leaves the onStart function open: the generated add calls go
    // inside it, and the load below closes it.
    std::string script = std::string("document.addStyleSheet('") + corestyleSheet + R"(');
var base = 'position: absolute; left: 0px; top: 0px; width: 40px; height: 40px; ';
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    window.boxes = [];
    window.afters = [];
    function add(n, className, inlineText, before, after) {
        var box = document.createElement('view', { id: 'box' + n, 'class': className, style: base + inlineText });
        box.appendChild(document.createElement('view', { id: 'child' + n, style: 'width: 5px; height: 5px' }));
        body.appendChild(box);
        if (before) (new Function('box', 'base', before))(box, base);
        afters.push(after ? new Function('box', 'base', after).bind(null, box, base) : null);
    }
)";
    // The table flattened to one entry per box. An entry's index is the number in the ids "box" +
    // n and "child" + n, which is the only link between script and expectation.
    struct Expected {
        std::string label;
        ui::Point child;
        ui::Rect frame;
        const char* colour;
    };
    std::vector<Expected> expected;
    // Turns a C string into a single-quoted script literal. The text must not be null and must
    // stay on one line, as line breaks are not escaped.
    auto quoted = [](const char* text) {
        std::string out = "'";
        for (const char* c = text; *c; ++c) {
            // The steps contain quotes themselves: box.setAttribute('class', 'p10') would
            // otherwise end the literal at its first quote.
            if (*c == '\'' || *c == '\\')
                out += '\\';
            out += *c;
        }
        return out + "'";
    };
    for (const auto& outcome : outcomes) {
        for (const auto& order : outcome.orders) {
            // The size is read before the push below, so the first box is number 0 and the numbers
            // stay equal to the indexes.
            script += "    add(" + std::to_string(expected.size()) + ", " + quoted(order.className) + ", "
                + quoted(order.inlineText) + ", " + quoted(order.before) + ", " + quoted(order.after)
                + ");\n";
            expected.push_back({ std::string(outcome.label) + " | " + order.label, outcome.child,
                outcome.frame, outcome.colour });
        }
    }
    // contentLoaded comes after the last add call, so the `before` steps have all run by then.
    load(script + "    document.contentLoaded();\n});\n");
    // The message is evaluated only when the assertion fails, so indexing the list is valid there.
    ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    // Lays out and styles the boxes once, so the late steps change existing results and not a
    // first styling.
    frame();
    // Orders without a late step hold null at their place and are skipped.
    eval("afters.forEach(function (f) { if (f) f(); })");
    // The late changes must be laid out before the frames are read below.
    frame();
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(image);
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[i];
        auto box = component("box" + std::to_string(i));
        auto child = component("child" + std::to_string(i));
        // Both lookups are checked before use; the label tells which order lost its component.
        ASSERT_TRUE(box && child) << want.label;
        EXPECT_EQ(child->view()->frame().origin, want.child) << want.label;
        EXPECT_EQ(box->view()->frame(), want.frame) << want.label;
        if (want.colour) {
            // The boxes overlap near the page's origin, so a picture of the page would show only
            // the topmost one. Each box with an expected colour is therefore drawn alone.
            auto drawn = ui::Renderer::render(*box->view(), 1);
            ASSERT_TRUE(drawn) << want.label;
            // The point (30, 30) lies inside the 40 x 40 box and clear of the 5 x 5 child in its
            // corner.
            EXPECT_EQ(xqtest::colourAt(*drawn, 30, 30), want.colour) << want.label;
        }
    }
}

// A pressed state's shorthand sets the sides an inline longhand does not give: the inline
// longhand, declared later than any rule, keeps its side while the finger is down, and the
// normal style comes back when it lifts.
TEST_F(CorestyleStyleOrderTest, APressedStatesShorthandLeavesTheInlineLonghands)
{
    // The boxes are 100 high at tops 0 and 200, so they do not overlap and a touch presses just
    // one of them.
    load(R"(document.addStyleSheet('.pa:active { padding: 20px; }');
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    function add(id, top, style) {
        var box = document.createElement('view', { id: id, 'class': 'pa',
            style: 'position: absolute; left: 0px; top: ' + top + 'px; width: 100px; height: 100px; ' + style });
        box.appendChild(document.createElement('view', { id: id + 'Child', style: 'width: 5px; height: 5px' }));
        body.appendChild(box);
    }
    add('withLonghand', 0, 'padding: 10px; padding-left: 5px');
    add('shorthandOnly', 200, 'padding: 10px');
    document.contentLoaded();
});)");
    // The touches are sent through a window, so the page view has to be in a visible one before
    // the first press.
    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    // The boxes need their frames before a touch can be aimed at their centres.
    frame();
    ui::TouchScript script(window);
    struct CorestylePressCase {
        const char* id;
        // Pressed, the first box takes 20 from the active rule at the top but keeps its inline
        // left of 5, hence (5, 20). The second has only an inline shorthand, which gives way on
        // both sides, hence (20, 20). Released, they return to (5, 10) and (10, 10).
        ui::Point down, up;
    } cases[] = { { "withLonghand", { 5, 20 }, { 5, 10 } }, { "shorthandOnly", { 20, 20 }, { 10, 10 } } };
    for (const auto& entry : cases) {
        auto box = component(entry.id);
        auto child = component(std::string(entry.id) + "Child");
        ASSERT_TRUE(box && child) << entry.id;
        script.down(ui::TouchScript::centerOf(*box->view()));
        // The active state's padding moves the child only at the next layout, so a frame has to
        // pass before the check, and again after the finger lifts.
        frame();
        EXPECT_EQ(child->view()->frame().origin, entry.down) << entry.id;
        // Lifting before the next round also frees the shared touch script for the second box.
        script.up();
        frame();
        EXPECT_EQ(child->view()->frame().origin, entry.up) << entry.id;
    }
    window->setHidden(true);
}
