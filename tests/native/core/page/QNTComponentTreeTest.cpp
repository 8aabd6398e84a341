/*
 * Exercises the component tree of a native page end to end: scripts build elements, the engine
 * turns them into components, layout nodes and views, and the tests read both sides back. Most
 * tests load a page script through the fixture, change the page with eval or feed a component
 * directly, and run a display frame where the change has to be laid out. Pages put their elements
 * on window so that later eval calls can reach them, while C++ finds the same components by id or
 * ref. The small component classes at the top give scripts something to call and describe, and
 * supply a template row the test can set. Tests that tap put the page in a visible window first.
 */
#include "native/core/QNTComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTContainerComponent.h"
#include "native/core/QNTLayout.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageView.h"
#include "tests/native/core/page/NativePageFixture.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Renderer.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>

using xqtest::NativePageTest;

namespace {

// A component with script methods: "echo" answers through the callback as its parameter says,
// "twice" answers at once.
class EchoComponent : public QNTComponent {
public:
    // Stays 0 as long as nobody disposes the component, which is how the test of a ref taken again
    // tells that the earlier component was left alone.
    int disposed { 0 };
    void dispose() override { ++disposed; }
};

// Has no tag of its own, so a page meets it as the superclass of the "echo-child" component. The
// pair is there to define the same method name at two levels of the class chain.
class EchoBaseComponent : public QNTComponent { };

XQ_REGISTER_CLASS(EchoBaseComponent, QNTComponent)
{
    // The body is empty because the method is looked up by name, not run. A page sees the name
    // without the "jsmethod_" prefix and the final colon, here "show".
    cls.instanceMethod("jsmethod_show:", [](EchoBaseComponent&, XQValue) {});
}

class EchoChildComponent : public EchoBaseComponent { };

XQ_REGISTER_CLASS(EchoChildComponent, EchoBaseComponent)
{
    // Defines "show" a second time on purpose: the description of an "echo-child" is expected to
    // list it twice, once for this class and once for its superclass.
    cls.instanceMethod("jsmethod_show:", [](EchoChildComponent&, XQValue) {});
    // The "jsmethod_sync_" prefix marks a method whose return value is the answer. The description
    // strips the whole prefix, so this one shows up as "size" and not as "sync_size".
    cls.instanceMethod("jsmethod_sync_size:", [](EchoChildComponent&, XQValue) { return base::Value(1); });
}

XQ_REGISTER_CLASS(EchoComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_echo:", [](EchoComponent&, XQValue argument) {
        // The argument of a script method wraps the call's context, which holds both the parameter
        // the page passed and the way back to its callback.
        auto context = argument.object<QNTMethodContext>();
        // value_or returns a temporary, and binding it to a const reference keeps it alive to the
        // end of the lambda. A call without a parameter reads as a null value here.
        const base::Value& param = context->param().value_or(base::Value());
        // A parameter that is no string becomes the empty mode and so ends in the last branch, the
        // same one the test reaches with "none".
        std::string mode = param.is_string() ? param.get<std::string>() : "";
        if (mode == "ret")
            context->callbackWithRet(base::Value { { "ok", 1 } }, std::nullopt, false);
        else if (mode == "err")
            context->callbackWithRet(std::nullopt, base::Value { { "code", 2 } }, false);
        else if (mode == "both")
            context->callbackWithRet(base::Value { { "ok", 1 } }, base::Value { { "code", 2 } }, false);
        else {
            // An answer with neither result nor error reaches the page as an empty object, which
            // the test sees as the single argument {}.
            context->callbackWithRet(std::nullopt, std::nullopt, true);
            // A second answer to the same call. The test expects four callback runs for its four
            // modes, so this one must not reach the page; if it did, "late" would turn up in the
            // list of answers.
            context->callbackWithRet(base::Value { { "late", 1 } }, std::nullopt, true);
        }
    });
    // Neither answers nor keeps the call.
    cls.instanceMethod("jsmethod_ignore:", [](EchoComponent&, XQValue) {});
    // Keeps the call and answers on the next turn of the run loop.
    cls.instanceMethod("jsmethod_later:", [](EchoComponent&, XQValue argument) {
        auto context = argument.object<QNTMethodContext>();
        // The context is captured by copy because the local is gone by the time the posted task
        // runs. The page hears nothing from this call until the run loop is drained.
        base::post([context] { context->callbackWithRet(base::Value("later"), std::nullopt, true); });
    });
    cls.instanceMethod("jsmethod_sync_twice:", [](EchoComponent&, XQValue argument) {
        auto context = argument.object<QNTMethodContext>();
        // A missing parameter counts as 0, and get<double> expects a number, so callers pass one:
        // 21 comes back as 42 straight from the call, with no callback.
        return base::Value(context->param().value_or(base::Value(0)).get<double>() * 2);
    });
}

// These tags are what a page passes to createElement. EchoBaseComponent gets none, since it is
// needed just as a superclass.
QNT_REGISTER_COMPONENT("echo", EchoComponent);
QNT_REGISTER_COMPONENT("echo-child", EchoChildComponent);

// The base page of many tests, four components in all. The row's inner width is 375 - 2 * 10 =
// 355, so two children with flex 1 get 177.5 each, and its height is 50 + 2 * 10 = 70. One child
// takes its style as an object and the other as text, so both forms are covered. The elements go
// on window.els for later eval calls.
const char* rowPage = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var row = document.createElement('view', { id: 'row', style: 'flex-direction: row; padding: 10px' });
    var a = document.createElement('view', { id: 'a', style: { flex: 1, height: '50px' } });
    var b = document.createElement('view', { id: 'b', style: 'flex: 1; height: 50px' });
    body.appendChild(row);
    row.appendChild(a);
    row.appendChild(b);
    window.els = { body: body, row: row, a: a, b: b };
    document.contentLoaded();
});
)";

// Stands in for a list's template element: where its instance stands comes from its host.
class RowTemplateComponent : public QNTContainerComponent {
public:
    bool isTemplateComponent() const override { return true; }
    std::optional<QNTIndexPath> templateIndexPath() const override
    {
        // No row means that the host tells no place; events from inside the template then carry no
        // index.
        if (!row)
            return std::nullopt;
        // The row is the second number of the path, and it is the one that events report as
        // "index". The first is fixed at 0 here.
        return QNTIndexPath { 0, *row };
    }
    // Set and reset by the test directly, in place of a host that would move the instance from row
    // to row.
    std::optional<long> row;
};

XQ_REGISTER_CLASS(RowTemplateComponent, QNTContainerComponent)
{
}

QNT_REGISTER_COMPONENT("row-template", RowTemplateComponent);

} // namespace

class NativeTreeTest : public NativePageTest { };

TEST_F(NativeTreeTest, ARowOfTwoFlexChildrenLandsOnTheViews)
{
    load(rowPage);
    ASSERT_TRUE(body());
    EXPECT_EQ(m_page->rootView(), body()->view());
    EXPECT_EQ(body()->view()->frame(), ui::Rect(0, 0, 375, 600));
    EXPECT_EQ(component("row")->view()->frame(), ui::Rect(0, 0, 375, 70));
    // The second child starts where the first ends: 10 + 177.5 = 187.5. Both frames are relative
    // to the row, and offsetLeft read from the script gives the same number.
    EXPECT_EQ(component("a")->view()->frame(), ui::Rect(10, 10, 177.5, 50));
    EXPECT_EQ(component("b")->view()->frame(), ui::Rect(187.5, 10, 177.5, 50));
    EXPECT_EQ(component("a")->view()->superview(), component("row")->view());
    EXPECT_EQ(eval("els.a.getAttribute('offsetWidth')"), 177.5);
    EXPECT_EQ(eval("els.b.getAttribute('offsetLeft')"), 187.5);
}

TEST_F(NativeTreeTest, UnitsOfThePage)
{
    // Each unit has an expected size in points on a page 375 wide: 750rpx fills the width, so 2rpx
    // make a point; 2rem give 32, so one rem is 16; 50% of the body's 600 is 300.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 750rpx; height: 600px' });
        var box = document.createElement('view', { id: 'box', style: 'width: 2rem; height: 50%' });
        body.appendChild(box);
        document.contentLoaded();
    });)");
    EXPECT_EQ(body()->view()->frame().size.width, 375);
    EXPECT_EQ(component("box")->view()->frame(), ui::Rect(0, 0, 32, 300));
}

TEST(QNTLayout, FramesRoundToHalfPoints)
{
    // The edges are rounded, not the size, so that neighbouring frames still meet. Here the left
    // edge 10.25 becomes 10.5 and the right edge 30.75 becomes 31, which leaves a width of 20.5. A
    // quarter point goes away from zero.
    EXPECT_EQ(QNTLayout::roundedFrame(10.25f, 0, 20.5f, 10), ui::Rect(10.5, 0, 20.5, 10));
    EXPECT_EQ(QNTLayout::roundedFrame(0.25f, 0.75f, 0.5f, 0.5f), ui::Rect(0.5, 1, 0.5, 0.5));
    // Rounding by edges can change the size: the left edge -0.25 goes to -0.5 and the right edge
    // 0.75 to 1, so a width of 1 becomes 1.5.
    EXPECT_EQ(QNTLayout::roundedFrame(-0.25f, 0, 1, 1), ui::Rect(-0.5, 0, 1.5, 1));
}

TEST_F(NativeTreeTest, TwoStyleChangesInOneFrameCostOneLayoutPass)
{
    load(rowPage);
    int passes = 0;
    std::vector<bool> active;
    // The handler set next is the test's pass counter, and it also notes the flag it is handed.
    // The body is watched because it is the root of the layout, so a change in either child shows
    // up there as one pass.
    body()->setAlwaysLayoutSubviews(true);
    body()->setLayoutHandler([&](QNTComponent&, bool activelyLaidOut) {
        ++passes;
        active.push_back(activelyLaidOut);
    });
    frame();
    EXPECT_EQ(passes, 0); // nothing dirty

    // Setting styles only marks the layout as dirty. The counter must still be 0 right after both
    // calls, and the next frame settles them together.
    eval("els.a.setStyle('flex: 1; height: 60px'); els.b.setStyle('flex: 1; height: 40px');");
    EXPECT_EQ(passes, 0);
    frame();
    EXPECT_EQ(passes, 1);
    // The flag tells the two causes of a pass apart: false for a pass that changed styles brought
    // about, true for the later one that follows from the new page size.
    EXPECT_EQ(active, std::vector<bool> { false });
    EXPECT_EQ(component("a")->view()->frame(), ui::Rect(10, 10, 177.5, 60));
    EXPECT_EQ(component("b")->view()->frame(), ui::Rect(187.5, 10, 177.5, 40));
    // The row follows its taller child: 60 + 2 * 10 = 80.
    EXPECT_EQ(component("row")->view()->frame(), ui::Rect(0, 0, 375, 80));
    frame();
    EXPECT_EQ(passes, 1);

    // A new page size lays out on the next frame even with nothing dirty.
    m_page->pageView()->setFrame(ui::Rect(0, 0, 320, 480));
    // Lets the page view take in its new frame before the display frame runs, so that the pass
    // counted next comes from the size change.
    m_page->pageView()->layoutIfNeeded();
    frame();
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(active.back(), true);
}

TEST_F(NativeTreeTest, DroppedStylePropertiesReturnToTheirInitialValues)
{
    load(rowPage);
    // setStyle gives the whole inline style, not additions to it. The later call with just "flex:
    // 1" therefore drops height and width by leaving them out. "flex: none" keeps the first size
    // at exactly 40 by 50, with no share of the row's free space.
    eval("els.a.setStyle('height: 50px; width: 40px; flex: none')");
    frame();
    EXPECT_EQ(component("a")->view()->frame().size, (ui::Size { 40, 50 }));
    eval("els.a.setStyle('flex: 1')");
    frame();
    // The width goes back to auto, the height too: the row's stretch gives the row's inner height.
    EXPECT_EQ(component("a")->view()->frame().size.width, 177.5);
    // With its own height back to auto, this child no longer decides the row's height. The
    // sibling's 50px does, and the stretch hands those 50 points on.
    EXPECT_EQ(component("a")->view()->frame().size.height, 50);
}

// Touches and drawing follow the z order among siblings, at the body and deeper: a tap on two
// overlapping boxes reaches the one with the higher z-index, which is also the one drawn, whatever
// their document order; a sticky child comes before all.
TEST_F(NativeTreeTest, HitTestingFollowsTheZOrder)
{
    // Three situations on one page: "low" and "high" cover each other exactly, "plain" stands
    // alone, and "under" and "over" overlap inside a group from 60 to 120 in both directions. The
    // document order is the reverse of the z order in both overlapping pairs, so a hit test or a
    // drawing pass that went by document order would give the wrong box.
    load(R"(window.taps = [];
    function listen(el) { el.addEventListener('click', function (e) { taps.push(e.target.id); }); return el; }
    page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        var low = listen(document.createElement('view', { id: 'low', style: 'position: absolute; left: 0; top: 0; width: 100px; height: 100px; z-index: 2; background-color: #ff0000' }));
        var high = listen(document.createElement('view', { id: 'high', style: 'position: absolute; left: 0; top: 0; width: 100px; height: 100px; z-index: 1; background-color: #00ff00' }));
        var plain = listen(document.createElement('view', { id: 'plain', style: 'position: absolute; left: 200px; top: 0; width: 50px; height: 50px' }));
        var group = document.createElement('view', { id: 'group', style: 'position: absolute; left: 0; top: 200px; width: 300px; height: 200px' });
        var under = listen(document.createElement('view', { id: 'under', style: 'position: absolute; left: 0; top: 0; width: 120px; height: 120px; z-index: 3; background-color: #0000ff' }));
        var over = listen(document.createElement('view', { id: 'over', style: 'position: absolute; left: 60px; top: 60px; width: 120px; height: 120px; background-color: #ffff00' }));
        group.appendChild(under); group.appendChild(over);
        body.appendChild(low); body.appendChild(high); body.appendChild(plain); body.appendChild(group);
        document.contentLoaded();
    });)");
    // Touches are delivered through a window, so the page view has to sit in a visible one before
    // the touch script can reach it.
    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    frame();
    // Clears the list, taps, waits for the click to be delivered and returns the ids joined by
    // commas. An empty text means that no listener heard the tap, and two ids would mean that more
    // than one did.
    auto tapAt = [&](ui::Point point) {
        eval("taps = []");
        ui::TouchScript(window).tap(point).wait(0.5);
        return eval("taps.join()").get<std::string>();
    };
    // "high" is the later subview, but "low" has the higher z-index; so has "under" in the group.
    EXPECT_EQ(tapAt({ 50, 50 }), "low");
    EXPECT_EQ(tapAt({ 210, 10 }), "plain");
    // In the group's coordinates this is (90, 90), inside both boxes. The next point is (150, 150)
    // there, which lies in "over" alone.
    EXPECT_EQ(tapAt({ 90, 290 }), "under");
    EXPECT_EQ(tapAt({ 150, 350 }), "over");
    EXPECT_EQ(tapAt({ 300, 500 }), "");
    auto root = body()->view();
    // The group spans x from 0 to 300, so x = 300 is the first value outside it. The body's own
    // view is the answer when no child is hit.
    EXPECT_EQ(root->hitTest(ui::Point { 300, 300 }, nullptr), root);

    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(image);
    // The same points as the taps, so that what is drawn on top and what takes the touch are held
    // to one order. The image has scale 1, which makes points and pixels equal.
    EXPECT_EQ(xqtest::colourAt(*image, 50, 50), "#ff0000");
    EXPECT_EQ(xqtest::colourAt(*image, 90, 290), "#0000ff");
    EXPECT_EQ(xqtest::colourAt(*image, 150, 350), "#ffff00");

    // The list runs from the bottom to the top. "plain" and "group" have no z-index and keep their
    // document order, then come "high" with 1 and "low" with 2.
    auto order = body()->_zIndexSortedSubcomponents();
    ASSERT_TRUE(order);
    std::vector<std::string> ids;
    for (const auto& child : *order)
        ids.push_back(child->attributes().value("id", ""));
    EXPECT_EQ(ids, (std::vector<std::string> { "plain", "group", "high", "low" }));

    // Sticky outranks the z-index: "plain" has none, yet it moves from the front of the list to
    // the very end, past "low" with 2.
    component("plain")->setIsPositionSticky(true);
    EXPECT_EQ(body()->_zIndexSortedSubcomponents()->back()->attributes().value("id", ""), "plain");
    window->setHidden(true);
}

// A tap on a component inside a template instance reports the instance's row as "index" of the
// event's target (also when the component itself is the template); outside a template, or while
// the template's host tells no place, there is none.
TEST_F(NativeTreeTest, EventTargetsInsideATemplateCarryTheRow)
{
    // Each tap is noted as id/target index/current target index. join writes an undefined entry as
    // an empty text, so a tap without a row reads "outside//".
    load(R"(window.taps = [];
    function listen(el) { el.addEventListener('click', function (e) {
        taps.push([e.target.id, e.target.index, e.currentTarget.index].join('/')); }); return el; }
    page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        var cell = document.createElement('row-template', { id: 'cell', style: 'height: 100px' });
        cell.appendChild(listen(document.createElement('view', { id: 'inner', style: 'height: 50px' })));
        body.appendChild(cell);
        body.appendChild(listen(document.createElement('view', { id: 'outside', style: 'height: 50px' })));
        document.contentLoaded();
    });)");
    auto cell = std::dynamic_pointer_cast<RowTemplateComponent>(component("cell"));
    ASSERT_TRUE(cell);
    cell->row = 2;
    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    frame();
    auto tapOn = [&](const char* id) {
        eval("taps = []");
        ui::TouchScript(window).tap(ui::TouchScript::centerOf(*component(id)->view())).wait(0.5);
        return eval("taps.join()").get<std::string>();
    };
    EXPECT_EQ(tapOn("inner"), "inner/2/2");
    EXPECT_EQ(tapOn("outside"), "outside//");
    // Asks the template itself and not a child. The fallback -1 would show that the index is
    // missing, since it is no row the test uses.
    EXPECT_EQ(cell->_getEventTargetInfo().value("index", -1), 2);
    cell->row.reset();
    EXPECT_EQ(tapOn("inner"), "inner//");
    window->setHidden(true);
}

TEST_F(NativeTreeTest, DestroyingAParentRemovesItsSubtree)
{
    load(rowPage);
    auto manager = m_page->componentManager();
    // The body, the row and its two children. Destroying the row must take three of them out of
    // the manager, not one.
    EXPECT_EQ(manager->componentCount(), 4u);
    // Keeps the component alive past its removal from the manager, so that its view can still be
    // asked for a superview afterwards.
    auto row = component("row");
    eval("els.row.destroy()");
    EXPECT_EQ(manager->componentCount(), 1u);
    EXPECT_FALSE(row->view()->superview());
    EXPECT_TRUE(body()->subcomponents().empty());
    EXPECT_FALSE(component("a"));
}

// The ref names the new component; the earlier one is neither disposed nor detached.
TEST_F(NativeTreeTest, ARefTakenAgainLeavesTheEarlierComponentInItsParent)
{
    // The page's own bridge calls are used because they let it choose the ref "x" itself, which is
    // what makes a second create with the same ref possible. Elements made through the document
    // get numbered refs.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        bridge.create('x', 'echo', {});
        bridge.set('x', { parent: body.ref });
        document.contentLoaded();
    });)");
    auto earlier
        = std::dynamic_pointer_cast<EchoComponent>(m_page->componentManager()->_componentForRef("x"));
    ASSERT_TRUE(earlier);
    auto earlierView = earlier->view();
    ASSERT_TRUE(earlierView->superview());
    eval("bridge.create('x', 'echo', {})");
    // The checks cover the three ways the earlier component could have been lost: disposed, its
    // view taken out of the parent's view, or dropped from the parent's children. The ref lookup
    // is the one thing that changes.
    EXPECT_EQ(earlier->disposed, 0);
    EXPECT_TRUE(earlierView->superview());
    ASSERT_EQ(body()->subcomponents().size(), 1u);
    EXPECT_EQ(body()->subcomponents()[0], earlier);
    EXPECT_NE(m_page->componentManager()->_componentForRef("x"), earlier);
}

// Creates and appends wait in the framework and reach the engine together: before any other hook
// (the page's own hook calls included) and before an entry of the engine into the page returns.
TEST_F(NativeTreeTest, WaitingCreatesReachTheEngineBeforeAnyOtherHook)
{
    // Each step depends on the box having reached the engine. The attribute read wants a
    // description from the component, and the bridge.set names the box as a parent; with the
    // create still waiting, the parent would be unknown.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        var box = document.createElement('view', { id: 'box' });
        body.appendChild(box);
        window.seenByGet = box.getAttribute('bridge-object') !== null;
        bridge.create('own', 'view', {});
        bridge.set('own', { parent: box.ref });
        box.addEventListener('grow', function () {
            var child = document.createElement('view', { id: 'grown' });
            box.appendChild(child);
        });
        document.contentLoaded();
    });)");
    EXPECT_EQ(eval("seenByGet"), true);
    auto box = component("box");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->subcomponents().size(), 1u);
    EXPECT_EQ(box->subcomponents()[0], m_page->componentManager()->_componentForRef("own"));

    // No frame runs between the event and the next check, so the child the listener appends must
    // be in the engine by the time fireEvent returns.
    box->fireEvent("grow", std::optional<base::Value>());
    ASSERT_TRUE(component("grown"));
    EXPECT_EQ(component("grown")->supercomponent(), box);
}

// A toJSON the page puts on a built-in prototype would change the batch's text: what waits then
// reaches the engine in the long forms, in order, with the same props; a create of a value JSON
// cannot hold goes at once, after what waited.
TEST_F(NativeTreeTest, WaitingOperationsGoInLongFormsWhenJSONWouldChangeThem)
{
    // With this toJSON in place, JSON.stringify would write every array as an empty one and a
    // batch would arrive with nothing in it. It is deleted again after contentLoaded, so the
    // append at the end of the test can be batched.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        var first = document.createElement('view', { id: 'first', title: 'a', count: 2, skipped: undefined });
        body.appendChild(first);
        Array.prototype.toJSON = function () { return []; };
        var second = document.createElement('view', { id: 'second', flag: true });
        first.appendChild(second);
        var third = document.createElement('view', { id: 'third', data: { n: 1 } });
        first.appendChild(third, 0);
        document.contentLoaded();
        delete Array.prototype.toJSON;
        window.first = first;
    });)");
    auto first = component("first");
    ASSERT_TRUE(first && component("second") && component("third"));
    EXPECT_EQ(first->supercomponent(), body());
    EXPECT_EQ(first->attributes().value("title", ""), "a");
    EXPECT_EQ(first->attributes().value("count", 0), 2);
    // An undefined attribute is left out altogether, not stored as null.
    EXPECT_FALSE(first->attributes().contains("skipped"));
    EXPECT_EQ(component("second")->attributes().value("flag", false), true);
    EXPECT_EQ(component("third")->attributes()["data"], (base::Value { { "n", 1 } }));
    ASSERT_EQ(first->subcomponents().size(), 2u);
    // The third element was appended after the second but at index 0, so it comes first. This
    // order is lost if the operations are not replayed as the page made them.
    EXPECT_EQ(first->subcomponents()[0], component("third"));
    EXPECT_EQ(first->subcomponents()[1], component("second"));

    // Batched again: an append at an index.
    eval("first.appendChild(document.createElement('view', { id: 'fourth' }), 1)");
    frame();
    ASSERT_EQ(first->subcomponents().size(), 3u);
    EXPECT_EQ(first->subcomponents()[1], component("fourth"));
    EXPECT_EQ(first->subcomponents()[2], component("second"));
}

// What waits reaches the engine with the values the hooks would give and in the page's order:
// texts of every kind, numbers, booleans, null, undefined left out, style objects as texts; a
// create that goes in its long form, a template's append described as it stands when sent, inserts
// at an index, removals and listeners between them; built-ins the page replaces change nothing.
TEST_F(NativeTreeTest, WaitingOperationsKeepTheirValuesAndOrder)
{
    // The escapes sit in a raw string, so the script engine decodes them and not the C++ compiler.
    // The two built-ins are replaced while 600 appends and contentLoaded run, so a batch that
    // relied on them would throw or carry wrong text. They are restored at the end because the
    // test itself reads fired.join() later.
    load(R"(page.onStart(function () {
        window.fired = [];
        var body = document.createElement('body', {});
        var box = document.createElement('view', { id: 'box', text: 'a\u00e9\u4e2d\ud83d\ude00\ud800z', empty: '',
            half: 1.5, nan: NaN, big: 9007199254740993, flag: false, none: null, gone: undefined,
            style: { width: '100px', height: '40px' } });
        body.appendChild(box);
        var object = document.createElement('view', { id: 'object', data: { n: 1 } });
        box.appendChild(object);
        var cell = document.createElement('cell', { id: 'cell' });
        box.appendChild(cell);
        var first = document.createElement('view', { id: 'first' });
        box.appendChild(first, 0);
        cell.appendChild(document.createElement('view', { id: 'late', title: 'in the description' }));
        var gone = document.createElement('view', { id: 'removed' });
        box.appendChild(gone);
        box.removeChild(gone);
        box.setAttribute('title', 't\u00ef').setStyle({ width: '100px', height: '44px' });
        first.addEventListener('tap', function (e) { fired.push('tap ' + e.target.id); });
        first.addEventListener('gone', function () { fired.push('gone'); });
        first.removeEventListener('gone');
        var set = Float64Array.prototype.set, join = Array.prototype.join;
        Float64Array.prototype.set = function () { throw 'replaced'; };
        Array.prototype.join = function () { return 'replaced'; };
        for (var i = 0; i < 600; i++)
            box.appendChild(document.createElement('view', { id: 'n' + i, 'class': 'k', style: 'height: 1px' }));
        document.contentLoaded();
        Float64Array.prototype.set = set;
        Array.prototype.join = join;
    });)");
    auto box = component("box");
    ASSERT_TRUE(box);
    const base::Value& attributes = box->attributes();
    EXPECT_EQ(attributes.value("text", ""), "a\u00e9\u4e2d\U0001F600\uFFFDz");
    EXPECT_EQ(attributes.value("empty", "x"), "");
    EXPECT_EQ(attributes["half"], 1.5);
    // NaN has no JSON form and arrives as null, with the key still present. That differs from
    // undefined, whose key is missing.
    EXPECT_TRUE(attributes["nan"].is_null());
    // The page wrote 9007199254740993, which is 2^53 + 1 and has no double of its own. The script
    // already holds 2^53, and that value must come through unchanged.
    EXPECT_EQ(attributes["big"], 9007199254740992.0);
    EXPECT_EQ(attributes["flag"], false);
    EXPECT_TRUE(attributes["none"].is_null());
    EXPECT_FALSE(attributes.contains("gone"));
    EXPECT_EQ(attributes.value("title", ""), "t\u00ef");
    // setStyle replaced the 40px style given at creation. The attribute holds the style object
    // written out as text, with the properties in the object's order.
    EXPECT_EQ(attributes.value("style", ""), "width:100px;height:44px");
    EXPECT_EQ(box->view()->frame().size, ui::Size(100, 44));
    EXPECT_EQ(component("object")->attributes()["data"], (base::Value { { "n", 1 } }));

    // first (at 0), object, cell, then the 600; the removed one is gone.
    const auto& children = box->subcomponents();
    // Three elements come before the numbered ones, so n0 stands at index 3 and n599 at 3 + 599 =
    // 602.
    ASSERT_EQ(children.size(), 603u);
    EXPECT_EQ(children[0], component("first"));
    EXPECT_EQ(children[1], component("object"));
    EXPECT_EQ(children[2], component("cell"));
    EXPECT_EQ(children[3], component("n0"));
    EXPECT_EQ(children[602], component("n599"));
    EXPECT_EQ(component("n599")->attributes().value("class", ""), "k");
    // removeChild detaches without destroying: the component is still found by its id but has no
    // parent.
    EXPECT_FALSE(component("removed")->supercomponent());
    // The cell's child was appended after the cell itself had been put in the box. It must still
    // be part of the description, since that is written when the create is sent.
    const auto& description = component("cell")->elementData();
    ASSERT_TRUE(description);
    ASSERT_EQ((*description)["children"].size(), 1u);
    EXPECT_EQ((*description)["children"][0]["attributes"].value("title", ""), "in the description");

    // The listener for "gone" was added and removed while both operations were waiting, so the
    // engine must end up with "tap" alone.
    EXPECT_EQ(component("first")->events(), std::vector<std::string> { "tap" });
    component("first")->fireEvent("tap", std::optional<base::Value>());
    EXPECT_EQ(eval("fired.join()"), "tap first");
}

TEST_F(NativeTreeTest, EventRecordsCarryTheTargetDescription)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        var box = document.createElement('view', { id: 'box', 'data-x': 1, title: 't' });
        body.appendChild(box);
        box.addEventListener('click', function (e) { window.record = e; return 'handled'; });
        document.contentLoaded();
    });)");
    auto box = component("box");
    EXPECT_TRUE(box->listensToTouch("click"));
    EXPECT_TRUE(box->_stopPropagation());
    // The listener's return value comes back as the answer of fireEvent, so C++ can see how the
    // page took the event.
    auto answer = box->fireEvent("click", base::Value { { "detail", { { "x", 3 } } } });
    EXPECT_EQ(answer, "handled");
    // An attribute named "data-x" appears twice: under its full name among the attributes, and as
    // "x" in the dataset.
    base::Value description = { { "id", "box" }, { "type", "view" }, { "dataset", { { "x", 1 } } },
        { "attributes", { { "id", "box" }, { "data-x", 1 }, { "title", "t" } } } };
    EXPECT_EQ(eval("record.target"), description);
    EXPECT_EQ(eval("record.currentTarget"), description);
    EXPECT_EQ(eval("record.detail"), (base::Value { { "x", 3 } }));

    // A ref finds its element, and only a ref does.
    EXPECT_EQ(eval("document.getElementByRef('2').ref"), "2");
    // These names exist on every plain script object through its prototype. A lookup that did not
    // check for own keys would return a function or an object here instead of null.
    for (const char* name : { "toString", "__proto__", "constructor", "hasOwnProperty" })
        EXPECT_EQ(eval(std::string("document.getElementByRef('") + name + "') === null"), true) << name;
    // Turns the listening off in the engine through the page's own hook call, without
    // removeEventListener.
    eval("window.record = null; bridge.listen(document.getElementByRef('2').ref, 'click', false)");
    EXPECT_FALSE(box->listensToTouch("click"));
    box->fireEvent("tap", std::optional<base::Value>());
    EXPECT_EQ(eval("record"), nullptr);
}

TEST_F(NativeTreeTest, MethodCallsAnswerThroughTheCallback)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        window.echo = document.createElement('echo', { id: 'e' });
        body.appendChild(echo);
        window.answers = [];
        document.contentLoaded();
    });)");
    // All arguments of the callback are stored as JSON, so the test sees how many there were and
    // not just their values. "returned" would be added if a call with a callback also gave a
    // direct result. "none" is no mode the method knows and so takes its last branch.
    eval("['ret', 'err', 'both', 'none'].forEach(function (mode) {"
         " var r = echo.call('echo', mode, function () { "
         "answers.push(JSON.stringify([].slice.call(arguments))); });"
         " if (r !== undefined) answers.push('returned'); })");
    // Runs what is still queued, so that a second answer to one of the calls would be in the list
    // before it is compared.
    m_clock.drain();
    EXPECT_EQ(eval("answers.join('|')"), "[{\"ok\":1}]|[null,{\"code\":2}]|[{\"ok\":1},{\"code\":2}]|[{}]");
    EXPECT_EQ(eval("echo.call('twice', 21)"), 42);
    // Works although the class registers no such method, so it comes with every component. The
    // element has no width of its own and stretches to the page's 375.
    EXPECT_EQ(eval("echo.call('getBoundingClientRect').width"), 375);
    // The result is turned into text in the script, so that undefined can be compared as a value
    // on the C++ side.
    EXPECT_EQ(eval("String(echo.call('unknown'))"), "undefined");
    EXPECT_EQ(eval("String(bridge.call('nobody', 'twice', 1))"), "undefined");

    // Every call with a callback hears exactly once: one that answers nothing gets an empty
    // result, one kept for later only its own answer; so do a name the component does not know
    // and an element that is gone.
    eval("window.heard = {}; function hear(name) { return function (ret) { heard[name] = (heard[name] || [])"
         ".concat([JSON.stringify(ret)]); }; }"
         "echo.call('ignore', null, hear('ignore')); echo.call('later', null, hear('later'));"
         "echo.call('unknown', null, hear('unknown')); bridge.call('nobody', 'ignore', null, hear('gone'))");
    m_clock.drain();
    // Each name maps to a list of the answers it got, so an answer given twice would make a list
    // of two. "later" is a string, which keeps its quotes in JSON.
    EXPECT_EQ(eval("heard"), (base::Value { { "ignore", { "{}" } }, { "later", { "\"later\"" } },
                                 { "unknown", { "{}" } }, { "gone", { "{}" } } }));
}

TEST_F(NativeTreeTest, BridgeObjectDescriptions)
{
    // The property belongs to the "echo" tag, so it is listed for that element while "echo-child"
    // is expected to have an empty attrs list.
    QNTRegisterComponentProperty("echo", "returnValue", true);
    load(R"(page.onStart(function () {
        window.e = document.createElement('echo', {});
        window.c = document.createElement('echo-child', {});
        window.s = document.createElement('section', {});
    });)");
    EXPECT_EQ(eval("e.getAttribute('bridge-object')"),
        (base::Value { { "methods", { { { "name", "echo" } }, { { "name", "ignore" } }, { { "name", "later" } }, { { "name", "twice" } } } },
            { "attrs", { { { "name", "returnValue" }, { "writable", true } } } } }));
    // A name the superclass defines too is listed for each; sync methods only as sync.
    EXPECT_EQ(eval("c.getAttribute('bridge-object')"),
        (base::Value {
            { "methods", { { { "name", "show" } }, { { "name", "show" } }, { { "name", "size" } } } },
            { "attrs", base::Value::array() } }));
    // An unregistered tag makes a view component.
    auto section = std::dynamic_pointer_cast<QNTComponent>(m_page->componentManager()->_componentForRef("3"));
    // The page made three elements and this is the third. An unknown tag still gives a component,
    // and its type keeps the tag the page used.
    ASSERT_TRUE(section);
    EXPECT_EQ(section->type(), "section");
}

TEST_F(NativeTreeTest, AttributesBeforeTheViewLoadApplyAtLoad)
{
    // The attributes are set before the box is appended, so they arrive ahead of its view. The
    // three stand for different paths: "hidden" acts on the view, "title" is plain data, and
    // "text" with the $bind prefix is a template expression.
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        window.box = document.createElement('view', { id: 'box' });
        box.setAttributes({ hidden: '', title: 'x', text: '$bind.item.title' });
        box.setStyle('height: 20px');
        body.appendChild(box);
        document.contentLoaded();
    });)");
    auto box = component("box");
    EXPECT_TRUE(box->view()->isHidden());
    // The expression goes in without quotes, as script code to be evaluated later:
    // "$bind.item.title" becomes item.title. The key is then kept out of the ordinary attributes,
    // as checked next.
    EXPECT_EQ(box->templateJsString(), "{\"text\":item.title}");
    EXPECT_FALSE(box->attributes().contains("text"));
    EXPECT_EQ(box->defaultAttributes().value("title", ""), "x");
    // An empty text hides the view, but the text "false" shows it again, so the value is looked at
    // and not just the presence of the attribute.
    eval("box.setAttribute('hidden', 'false'); box.setAttribute('title', 'y')");
    EXPECT_FALSE(box->view()->isHidden());
    // The snapshot keeps the values of the load; the attributes move on.
    EXPECT_EQ(box->defaultAttributes().value("title", ""), "x");
    // The fallback "-" tells a missing key from the empty text that was really stored.
    EXPECT_EQ(box->defaultAttributes().value("hidden", "-"), "");
    EXPECT_EQ(box->attributes().value("title", ""), "y");
}

TEST_F(NativeTreeTest, LayoutNodesSwitchBetweenLeafAndContainer)
{
    load(rowPage);
    auto row = component("row");
    auto a = component("a");
    // A node with children is sized by them, while a leaf is measured by its component. Yoga does
    // not allow a measure function on a node with children, so the switch has to happen whenever
    // the first child comes or the last one goes.
    EXPECT_FALSE(row->flexLayout().hasMeasureFunction());
    EXPECT_TRUE(a->flexLayout().hasMeasureFunction());
    eval("els.row.removeChild(els.a); els.row.removeChild(els.b);");
    EXPECT_TRUE(row->flexLayout().hasMeasureFunction());
    EXPECT_EQ(row->flexLayout().numberOfChildren(), 0u);

    // A maximum width set and then dropped leaves no limit.
    eval("els.a.setStyle('max-width: 100px')");
    EXPECT_EQ(a->flexLayout().maxWidth().unit, YGUnitPoint);
    eval("els.a.setStyle('max-width: none')");
    // Yoga marks an undefined length with NaN, which equals nothing, itself included, so the test
    // has to ask isnan.
    EXPECT_TRUE(std::isnan(a->flexLayout().maxWidth().value));
}

TEST_F(NativeTreeTest, AComponentThatStopsBeingStickyIsNoLongerSticky)
{
    load(rowPage);
    auto a = component("a");
    // Sticky can end in two ways: another position is given, or a new style no longer names a
    // position at all. Both must clear the flag, since it decides the order among siblings.
    eval("els.a.setStyle('position: sticky; top: 0')");
    EXPECT_TRUE(a->isPositionSticky());
    eval("els.a.setStyle('position: relative')");
    EXPECT_FALSE(a->isPositionSticky());
    eval("els.a.setStyle('position: sticky')");
    eval("els.a.setStyle('height: 10px')"); // position dropped from the style
    EXPECT_FALSE(a->isPositionSticky());
}

TEST_F(NativeTreeTest, AFrameWithoutAreaDoesNotCountAsCalculated)
{
    // The box is in no tree, so no layout pass touches it and the frames fed in by hand below are
    // the only ones it gets.
    load("page.onStart(function () { window.box = document.createElement('view', { id: 'box' }); });");
    auto box = component("box");
    bool changed = false;
    // The new height makes this a change, but with width 0 the frame has no area, so the component
    // still counts as not calculated.
    box->_frameDidCalculated(ui::Rect(0, 0, 0, 50), changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(box->frameDidCalculate());
    // The same frame again. The flag was left true by the call before, so this also shows that the
    // method writes it when nothing changed.
    box->_frameDidCalculated(ui::Rect(0, 0, 0, 50), changed);
    EXPECT_FALSE(changed);
    // From 0 by 50 to 100 by 50: the width differs and the height does not, and the two flags
    // report them separately.
    box->_frameDidCalculated(ui::Rect(0, 0, 100, 50), changed);
    EXPECT_TRUE(box->frameDidCalculate());
    EXPECT_TRUE(box->widthChanged());
    EXPECT_FALSE(box->heightChanged());
}

TEST_F(NativeTreeTest, ModuleViewsGoIntoTheComponentWithTheId)
{
    load(rowPage);
    auto module = ui::View::create();
    // An unknown id is answered with false, and the view can still be inserted elsewhere, as the
    // next call does.
    EXPECT_FALSE(m_page->insertView(module, "nobody"));
    EXPECT_TRUE(m_page->insertView(module, "a"));
    EXPECT_EQ(module->superview(), component("a")->view());
    // The inserted view is sized to the content area of the component, so the caller need not set
    // a frame.
    EXPECT_EQ(module->frame(), component("a")->contentFrame());
    EXPECT_TRUE(m_page->isComponentView(*module));
    EXPECT_EQ(m_page->getViewByComponentId("b"), component("b")->view());
    EXPECT_FALSE(m_page->getViewByComponentId("nobody"));
}

TEST_F(NativeTreeTest, TemplateClonesGetNumberedRefs)
{
    load("");
    auto manager = m_page->componentManager();
    // The description a template is cloned from, written by hand: one view with a listener and two
    // children, of which the second is a text node. The outer braces of "children" make a list of
    // objects.
    base::Value element = { { "id", "cell" }, { "type", "view" }, { "attributes", { { "title", "t" } } },
        { "events", { "click" } },
        { "children",
            { { { "id", "label" }, { "type", "view" }, { "attributes", base::Value::object() } },
                { { "id", "t1" }, { "type", "#text" } } } } };
    auto first
        = std::dynamic_pointer_cast<QNTComponent>(manager->_createTemplateComponentWithElementData(element));
    auto second = manager->_createTemplateComponentWithElementData(element);
    ASSERT_TRUE(first && second);
    // A clone's ref is the id, "_t_" and a number from one counter that parents and children
    // share. The first clone uses 1 for the cell and 2 for the label; the text node takes no
    // number, so the second cell gets 3.
    EXPECT_EQ(first->ref(), "cell_t_1");
    EXPECT_EQ(second->ref(), "cell_t_3"); // its child took 2
    EXPECT_EQ(first->templeteRef(), "cell");
    EXPECT_EQ(first->events(), std::vector<std::string> { "click" });
    ASSERT_EQ(first->subcomponents().size(), 1u); // no clone of the text
    EXPECT_EQ(first->subcomponents()[0]->ref(), "label_t_2");
}

// The component's cascade: a class change resets what the old class set to the lower level, and
// the active state applies its pseudo-class rules and gives their keys back on the way to normal.
TEST_F(NativeTreeTest, TheCascadeFollowsClassChangesAndStates)
{
    // Each rule has its own part in the steps below: the type rule is the level to fall back to,
    // the two classes are swapped, and the id rule applies in the active state alone. align-items
    // keeps the body from stretching the box, so its width comes from the classes.
    load(R"(
document.addStyleSheet('view { height: 20px; } .tall { height: 80px; width: 30px; }' +
    '.wide { width: 60px; } #box:active { opacity: 0.5; }');
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    window.box = document.createElement('view', { id: 'box', 'class': 'tall' });
    body.appendChild(box);
    document.contentLoaded();
});)");
    frame();
    auto box = component("box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->view()->frame().size, (ui::Size { 30, 80 }));

    eval("box.setAttribute('class', 'wide')");
    frame();
    EXPECT_EQ(box->classList(), std::vector<std::string> { "wide" });
    EXPECT_EQ(box->view()->frame().size, (ui::Size { 60, 20 })); // height back to the type rule

    eval("box.setAttribute('class', '   ')"); // only spaces: nothing changes
    frame();
    EXPECT_EQ(box->view()->frame().size, (ui::Size { 60, 20 }));

    box->_setState(QNTStyleCascade::Active);
    EXPECT_EQ(box->_state(), QNTStyleCascade::Active);
    EXPECT_DOUBLE_EQ(box->view()->alpha(), 0.5);
    box->_setState(QNTStyleCascade::Normal);
    // No rule sets the opacity in the normal state, so leaving the active state has to restore the
    // initial value 1.
    EXPECT_DOUBLE_EQ(box->view()->alpha(), 1);
}

// Components styled alike share their first styling: each still gets both halves of it, and one
// changing its class leaves the others as they are.
TEST_F(NativeTreeTest, ComponentsStyledAlikeEachGetTheWholeStyle)
{
    // Two kinds of elements alternate, three of each. "faded" mixes a property of the view, the
    // opacity, with layout lengths, so a shared styling that carried over just one of these would
    // fail for the second and third. "plain" takes its width from a class.
    load(R"(
document.addStyleSheet('.small { width: 10px; } .big { width: 50px; }');
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });
    for (var i = 0; i < 3; i++) {
        body.appendChild(document.createElement('view', { id: 'faded' + i, style: 'opacity: 0.5; width: 10px; height: 10px' }));
        body.appendChild(document.createElement('view', { id: 'plain' + i, 'class': 'small', style: 'height: 10px' }));
    }
    document.contentLoaded();
});)");
    frame();
    for (int i = 0; i < 3; ++i) {
        auto faded = component("faded" + std::to_string(i));
        auto plain = component("plain" + std::to_string(i));
        ASSERT_TRUE(faded && plain);
        EXPECT_DOUBLE_EQ(faded->view()->alpha(), 0.5);
        EXPECT_EQ(faded->view()->frame().size, (ui::Size { 10, 10 }));
        EXPECT_DOUBLE_EQ(plain->view()->alpha(), 1);
        EXPECT_EQ(plain->view()->frame().size, (ui::Size { 10, 10 }));
    }
    // If the shared styling were changed in place, the two siblings would grow to 50 as well. The
    // loop below checks that they keep their width and their class.
    eval("document.getElementByRef('" + component("plain1")->ref() + "').setAttribute('class', 'big')");
    frame();
    EXPECT_EQ(component("plain1")->view()->frame().size, (ui::Size { 50, 10 }));
    EXPECT_EQ(component("plain1")->classList(), std::vector<std::string> { "big" });
    for (const char* other : { "plain0", "plain2" }) {
        EXPECT_EQ(component(other)->view()->frame().size, (ui::Size { 10, 10 }));
        EXPECT_EQ(component(other)->classList(), std::vector<std::string> { "small" });
    }
}

// A shorthand sets its longhands: whichever declaration is later or of a higher cascade level
// decides each longhand ("view" takes "flex-direction: column" from the built-in sheet).
TEST_F(NativeTreeTest, ShorthandsAndLonghandsCascadePerLonghand)
{
    // boxAttributes is script text for the attributes object, pasted into the page as it stands.
    // boxX is the expected x of the box in the body, and children holds the origins of its three
    // children inside the box.
    struct Case {
        const char* name;
        const char* sheet;
        const char* boxAttributes;
        const char* afterLoad; // run once the page is shown, followed by a frame
        double boxX;
        std::vector<ui::Point> children;
    };
    // Two children of 150 fit into 375, but a third would need 450, so it wraps to the next line
    // at y = 50. In a column they stack at steps of 50.
    const std::vector<ui::Point> wrappedRows { { 0, 0 }, { 150, 0 }, { 0, 50 } };
    const std::vector<ui::Point> column { { 0, 0 }, { 0, 50 }, { 0, 100 } };
    const Case cases[] = {
        { "a class's flex-flow over the built-in flex-direction", ".w { flex-flow: row wrap; }", "{ id: 'box', 'class': 'w' }",
            "", 0, wrappedRows },
        { "an inline flex-direction over a class's flex-flow", ".w { flex-flow: row wrap; }",
            "{ id: 'box', 'class': 'w', style: 'flex-direction: column' }", "", 0, column },
        { "a later flex-flow in the same rule", ".w { flex-direction: column; flex-flow: row wrap; }",
            "{ id: 'box', 'class': 'w' }", "", 0, wrappedRows },
        { "a class change from flex-direction to flex-flow", ".r { flex-direction: row; } .w { flex-flow: row wrap; }",
            "{ id: 'box', 'class': 'r' }", "box.setAttribute('class', 'w')", 0, wrappedRows },
        { "an id's margin over a class's margin-left", ".ml { margin-left: 40px; } #mx { margin: 5px; }",
            "{ id: 'mx', 'class': 'ml' }", "", 5, column },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(std::string("document.addStyleSheet('") + c.sheet + "');\n"
            + "page.onStart(function () {\n"
              "    var body = document.createElement('body', { style: 'width: 375px; height: 600px; align-items: flex-start' });\n"
              "    window.box = document.createElement('view', " + c.boxAttributes + ");\n"
              "    body.appendChild(box);\n"
              "    for (var i = 0; i < 3; i++)\n"
              "        box.appendChild(document.createElement('view', { id: 'c' + i, style: 'width: 150px; height: 50px' }));\n"
              "    document.contentLoaded();\n"
              "});\n");
        ASSERT_TRUE(component("c2"));
        // An empty text means that the case has no step after the load.
        if (*c.afterLoad) {
            eval(c.afterLoad);
            frame();
        }
        // The margin case needs an id of its own for its rule, so the box is called "mx" there and
        // "box" in the others.
        auto box = component("box") ? component("box") : component("mx");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->calculatedFrame().origin.x, c.boxX);
        for (size_t i = 0; i < c.children.size(); ++i)
            EXPECT_EQ(component("c" + std::to_string(i))->calculatedFrame().origin, c.children[i]) << "child " << i;
    }
}

namespace {

// body > outer (a listener) > plain (no view needed) > inner (no view needed), and a sibling
// "late" after plain. Nothing of plain, inner or late needs a toolkit view.
const char* plainPage = R"(
page.onStart(function () {
    var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
    var outer = document.createElement('view', { id: 'outer', style: 'padding: 10px' });
    var plain = document.createElement('view', { id: 'plain', style: 'height: 100px; padding: 5px' });
    var inner = document.createElement('view', { id: 'inner', style: 'height: 40px' });
    var late = document.createElement('view', { id: 'late', style: 'height: 30px' });
    body.appendChild(outer);
    outer.appendChild(plain);
    plain.appendChild(inner);
    outer.appendChild(late);
    window.clicks = [];
    outer.addEventListener('click', function (event) { clicks.push(event.target.id); });
    window.els = { outer: outer, plain: plain, inner: inner, late: late };
    document.contentLoaded();
});
)";

} // namespace

// A view that draws nothing, listens to nothing and is asked for nothing gets no toolkit view; it
// lays out as before, and a tap on it reaches the listening component around it.
TEST_F(NativeTreeTest, PlainViewsNeedNoToolkitViewToLayOutAndPassTouches)
{
    // The expected frames follow from the paddings, each relative to its parent: plain is 375 - 20
    // = 355 wide at (10, 10), inner is 355 - 10 = 345 wide at (5, 5), and late starts at 10 + 100
    // = 110.
    load(plainPage);
    auto outer = component("outer"), plain = component("plain"), inner = component("inner");
    ASSERT_TRUE(outer && plain && inner);
    // The listener waits for a touch to reach the component.
    EXPECT_FALSE(outer->isViewLoaded());
    // The click listener is remembered without a gesture or a view, and both are made when a touch
    // first reaches the component.
    EXPECT_TRUE(outer->hasPendingTouchHandler());
    for (const auto& name : { "plain", "inner", "late" }) {
        // Loaded and view loaded are separate states: these components are ready and laid out, yet
        // have no toolkit view.
        EXPECT_TRUE(component(name)->isLoaded()) << name;
        EXPECT_FALSE(component(name)->isViewLoaded()) << name;
    }
    EXPECT_EQ(plain->calculatedFrame(), ui::Rect(10, 10, 355, 100));
    EXPECT_EQ(inner->calculatedFrame(), ui::Rect(5, 5, 345, 40));
    EXPECT_EQ(component("late")->calculatedFrame(), ui::Rect(10, 110, 355, 30));
    // Reading an offset is answered from the calculated frame; the check after the tap shows that
    // inner still has no view.
    EXPECT_EQ(eval("els.inner.getAttribute('offsetTop')"), 5);

    auto window = ui::Window::create(ui::Rect(0, 0, 375, 600));
    window->addSubview(m_page->pageView());
    window->makeKeyAndVisible();
    frame();
    ui::TouchScript script(window);
    // Inner covers y from 10 + 5 = 15 to 55 on the page, so the point lies in it. The event's
    // target is "outer", the component that listens, and not the one under the finger.
    script.tap({ 100, 30 }); // on inner
    EXPECT_EQ(eval("clicks"), base::Value::array({ "outer" }));
    EXPECT_TRUE(outer->isViewLoaded() && outer->touchGesture());
    // The height is both children and the padding: 10 + 100 + 30 + 10 = 150.
    EXPECT_EQ(outer->view()->frame(), ui::Rect(0, 0, 375, 150));
    EXPECT_FALSE(inner->isViewLoaded());

    // A listener of its own keeps the touch, as a component with a view does.
    eval("els.inner.addEventListener('click', function () { clicks.push('inner'); })");
    EXPECT_FALSE(inner->isViewLoaded());
    script.tap({ 100, 30 });
    // Just one entry is added: inner takes the tap, and outer does not hear it a second time.
    EXPECT_EQ(eval("clicks"), base::Value::array({ "outer", "inner" }));
    script.tap({ 100, 130 }); // on late
    EXPECT_EQ(eval("clicks"), base::Value::array({ "outer", "inner", "outer" }));
    EXPECT_FALSE(component("late")->isViewLoaded());

    // Moved into a component of another kind, a waiting listener is wired at once.
    eval("els.late.addEventListener('click', function () {});"
         "var host = document.createElement('echo', { id: 'host' }); els.plain.appendChild(host); host.appendChild(els.late)");
    frame();
    EXPECT_TRUE(component("late")->isViewLoaded() && component("late")->touchGesture());
    EXPECT_EQ(component("late")->view()->superview(), component("host")->view());
}

// What needs the view makes it, framed by the last layout and placed in its parent's view (the
// parent's made too), in document order among its siblings.
TEST_F(NativeTreeTest, APlainViewGetsItsViewWhenSomethingNeedsIt)
{
    // "made" is the id of the component whose view the script should bring about. It is inner
    // itself, or a new child below it, in which case inner's view has to be made on the way.
    struct Case {
        const char* name;
        const char* script;
        const char* made; // the component whose view the script makes
        bool hidden;
    };
    const Case cases[] = {
        { "a view property", "els.inner.setStyle('height: 40px; opacity: 0.5')", "inner", false },
        { "a style that draws", "els.inner.setStyle('height: 40px; background-color: #ff0000')", "inner", false },
        { "a method asking for its view", "window.rect = els.inner.call('getBoundingClientRect')", "inner", false },
        { "the hidden attribute", "els.inner.setAttribute('hidden', '')", "inner", true },
        { "a new child that needs one",
            "var child = document.createElement('view', { id: 'child', style: 'height: 10px; opacity: 0.5' });"
            "els.inner.appendChild(child)",
            "child", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(plainPage);
        // The later sibling's view first: plain's, made after it, goes below it.
        auto late = component("late");
        // Asking for the view is what makes it, together with the parent's view it is placed in.
        // From here on, late has its view while plain has none.
        ASSERT_TRUE(late->view()->superview() == component("outer")->view());
        eval(c.script);
        frame();
        auto made = component(c.made), inner = component("inner"), plain = component("plain");
        ASSERT_TRUE(made && made->isViewLoaded());
        // The view was made after the layout, so it must take over the frame already calculated
        // and not start out empty.
        EXPECT_EQ(made->view()->frame(), made->calculatedFrame());
        EXPECT_EQ(made->view()->isHidden(), c.hidden);
        // The chain up to the listening component has views, each in its parent's.
        ASSERT_TRUE(inner->isViewLoaded() && plain->isViewLoaded());
        EXPECT_EQ(inner->view()->superview(), plain->view());
        EXPECT_EQ(plain->view()->superview(), component("outer")->view());
        EXPECT_EQ(plain->view()->frame(), ui::Rect(10, 10, 355, 100));
        if (!c.hidden) {
            EXPECT_EQ(inner->view()->frame(), ui::Rect(5, 5, 345, 40));
        }
        // made is a C string, so it is compared through std::string; comparing the pointers would
        // not compare the text.
        if (c.made != std::string("inner")) {
            EXPECT_EQ(made->view()->superview(), inner->view());
        }
        // plain's view is made after late's, so adding it on top would put it above its later
        // sibling. Its place has to come from the document order.
        const auto& siblings = component("outer")->view()->subviews();
        auto plainAt = std::find(siblings.begin(), siblings.end(), plain->view());
        auto lateAt = std::find(siblings.begin(), siblings.end(), late->view());
        // Both positions must exist before they are compared, or a missing view would pass as a
        // large index.
        ASSERT_TRUE(plainAt != siblings.end() && lateAt != siblings.end());
        EXPECT_LT(plainAt - siblings.begin(), lateAt - siblings.begin());
        // Picks out the case that stored a rectangle on window. The rectangle is in page
        // coordinates: the offsets 10 and 5 add up to 15 in both directions, while the view's own
        // frame starts at 5.
        if (std::string(c.script).find("rect") != std::string::npos) {
            EXPECT_EQ(eval("[rect.left, rect.top, rect.width]"), base::Value::array({ 15, 15, 345 }));
        }
    }
}
