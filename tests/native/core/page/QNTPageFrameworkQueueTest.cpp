#include "native/components/basic/QNTViewComponent.h"
#include "native/core/QNTComponent.h"
#include "platform/ui/View.h"
#include "tests/native/core/page/NativePageFixture.h"

#include <string>

using xqtest::NativePageTest;

namespace {

class PageFrameworkQueueTest : public NativePageTest { };

// Sends one after the other, each of many thousand numbers (more than a list of the framework
// holds, so that each goes in several, in the middle of the page's loops; and one element of 1,500
// attributes, bigger than a list), then a small one: every create, append, set and listener change
// reaches the engine with its values and in the page's order, a create that goes in its long form
// in the middle included, and nothing of an earlier send comes back in a later one.
TEST_F(PageFrameworkQueueTest, LargeSendsAfterOneAnotherKeepEveryOperationInOrder)
{
    load(R"(page.onStart(function () {
        window.clicked = [];
        var body = document.createElement('body', {});
        var box = document.createElement('view', { id: 'box' });
        body.appendChild(box);
        function onClick(event) { clicked.push(event.target.id); }
        for (var i = 0; i < 300; i++) {
            var element = document.createElement('view', { id: 'a' + i, 'class': 'k' + (i % 7), title: i,
                flag: i % 2 === 0, style: 'height: 1px' });
            element.addEventListener('click', onClick);
            box.appendChild(element);
            if (i === 150) {
                var props = { id: 'wide' };
                for (var k = 0; k < 1500; k++)
                    props['p' + k] = k % 3 ? k : 'v' + k;
                body.appendChild(document.createElement('view', props));
            }
        }
        box.addEventListener('grow', function () {
            for (var j = 0; j < 700; j++) {
                var made = j === 350 ? document.createElement('view', { id: 'b' + j, data: { n: j } })
                                     : document.createElement('view', { id: 'b' + j, text: 'b\u00e9' + j });
                box.appendChild(made, j % 100 === 0 ? 0 : undefined);
                made.setAttribute('count', j * 1.5);
                made.addEventListener('click', onClick);
                if (j % 3 === 0)
                    made.removeEventListener('click', onClick);
            }
        });
        window.box = box;
        document.contentLoaded();
    });)");
    auto box = component("box");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->subcomponents().size(), 300u);
    for (int i : { 0, 1, 150, 299 }) {
        auto element = component("a" + std::to_string(i));
        ASSERT_TRUE(element) << i;
        EXPECT_EQ(box->subcomponents()[i], element);
        EXPECT_EQ(element->attributes().value("class", ""), "k" + std::to_string(i % 7));
        EXPECT_EQ(element->attributes()["title"], i);
        EXPECT_EQ(element->attributes()["flag"], i % 2 == 0);
        EXPECT_EQ(element->events(), std::vector<std::string> { "click" });
    }

    auto wide = component("wide");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->attributes().size(), 1501u);
    EXPECT_EQ(wide->attributes()["p0"], "v0");
    EXPECT_EQ(wide->attributes()["p1499"], 1499);

    box->fireEvent("grow", std::optional<base::Value>());
    const auto& children = box->subcomponents();
    ASSERT_EQ(children.size(), 1000u);
    // The seven put at 0 come first, the last of them first; then the 300, then the rest in order.
    EXPECT_EQ(children[0], component("b600"));
    EXPECT_EQ(children[6], component("b0"));
    EXPECT_EQ(children[7], component("a0"));
    EXPECT_EQ(children[306], component("a299"));
    EXPECT_EQ(children[307], component("b1"));
    EXPECT_EQ(children[999], component("b699"));
    for (int j : { 0, 1, 2, 349, 351, 698, 699 }) {
        auto element = component("b" + std::to_string(j));
        ASSERT_TRUE(element) << j;
        EXPECT_EQ(element->attributes().value("text", ""), "b\u00e9" + std::to_string(j));
        EXPECT_EQ(element->attributes()["count"], j * 1.5);
        EXPECT_EQ(element->events().empty(), j % 3 == 0) << j;
    }
    auto longForm = component("b350");
    ASSERT_TRUE(longForm);
    EXPECT_EQ(longForm->attributes()["data"], (base::Value { { "n", 350 } }));
    EXPECT_EQ(longForm->attributes()["count"], 525);
    EXPECT_FALSE(longForm->attributes().contains("text"));

    eval("box.setAttribute('title', 'last')");
    frame();
    EXPECT_EQ(box->attributes().value("title", ""), "last");
    EXPECT_EQ(component("a0")->attributes()["title"], 0);
    component("b698")->fireEvent("click", std::optional<base::Value>());
    component("a299")->fireEvent("click", std::optional<base::Value>());
    EXPECT_EQ(eval("clicked.join()"), "b698,a299");
}

// Page code that runs while an operation's props are read (the toString of a style value, a
// getter) makes, appends, sets and listens: those operations follow the one being read, neither
// writes over the other, and everything the page made arrives. A getter that throws leaves nothing
// of its operation, and what waits before and after it still arrives.
TEST_F(PageFrameworkQueueTest, PageCodeRunWhileAnOperationIsReadWaitsForIt)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', {});
        var list = document.createElement('view', { id: 'list' });
        body.appendChild(list);
        var made = 0;
        var height = { toString: function () {
            var extra = document.createElement('view', { id: 'extra' + made, title: 'x' + made });
            list.appendChild(extra);
            extra.addEventListener('click', function () {});
            made++;
            return '10px';
        } };
        var outer = document.createElement('view', { id: 'outer', style: { height: height }, title: 't' });
        list.appendChild(outer);
        var props = { id: 'second' };
        Object.defineProperty(props, 'title', { enumerable: true, get: function () {
            list.appendChild(document.createElement('view', { id: 'inner' }));
            outer.setAttribute('data-n', 5);
            return 'second title';
        } });
        list.appendChild(document.createElement('view', props));
        var bad = { id: 'bad' };
        Object.defineProperty(bad, 'title', { enumerable: true, get: function () { throw new Error('no'); } });
        try {
            document.createElement('view', bad);
        } catch (e) {
            window.caught = e.message;
        }
        list.appendChild(document.createElement('view', { id: 'after' }));
        document.contentLoaded();
    });)");
    EXPECT_EQ(eval("caught"), "no");
    auto list = component("list");
    ASSERT_TRUE(list);
    std::vector<std::string> ids;
    for (const auto& child : list->subcomponents())
        ids.push_back(child->attributes().value("id", ""));
    EXPECT_EQ(ids, (std::vector<std::string> { "extra0", "outer", "inner", "second", "after" }));
    auto extra = component("extra0");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->attributes().value("title", ""), "x0");
    EXPECT_EQ(extra->events(), std::vector<std::string> { "click" });
    auto outer = component("outer");
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->attributes().value("style", ""), "height:10px");
    EXPECT_EQ(outer->attributes().value("title", ""), "t");
    EXPECT_EQ(outer->attributes()["data-n"], 5);
    EXPECT_EQ(component("second")->attributes().value("title", ""), "second title");
    EXPECT_FALSE(component("bad"));
}

// A create of the operation stream keeps a plain view's attributes compact until something asks
// for them as a dictionary, and the page sees no difference from a create in its long form (the
// create hook called with the same props): the same attributes read back (texts, integers,
// numbers, booleans, null, non-ASCII text, a later value of a name over an earlier one), the
// same event target (id, dataset, attributes), "hidden" and "blur-style" in effect at load, a
// "$bind." value taken as a binding, a set merged over them. Kinds other than the plain view get
// their dictionary as they are set up.
TEST_F(PageFrameworkQueueTest, AStreamCreateAnswersAsALongFormCreate)
{
    load(R"(page.onStart(function () {
        var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
        window.body = body;
        window.targets = {};
        window.cases = [
            { id: 'plain', title: 'caf\u00e9 \u2603', count: 3, ratio: 2.5, on: true, off: false, none: null,
              'data-kind': 'cell', 'data-n': 7, style: 'height: 10px' },
            { id: 'hidden', hidden: 'true', style: 'height: 10px' },
            { id: 'blurred', 'blur-style': 'dark', style: 'height: 10px' },
            { id: 'bound', value: '$bind.item.name', style: 'height: 10px' },
            { id: 'empty' }
        ];
        function record(event) { targets[event.target.id] = JSON.stringify(event.target); }
        cases.forEach(function (props) {
            var made = document.createElement('view', props);
            made.addEventListener('click', record);
            body.appendChild(made);
            var long = {};
            for (var name in props)
                long[name] = name === 'id' ? 'long-' + props[name] : props[name];
            var ref = 'long-' + props.id;
            native_hooks.create(ref, 'view', long);
            native_hooks.set(ref, { parent: body.ref });
        });
        // The same name twice in one create, as a hand-made stream may give it: the later wins.
        native_hooks.$batch(new Float64Array([1, 9001, 4, 3, 2, 3, 5, 5, 3, 3, 5, 3, 3]), 0, 13,
            'viewidtwicetitleonetitletwo');
        document.contentLoaded();
    });)");
    const char* ids[] = { "plain", "hidden", "blurred", "bound", "empty" };
    EXPECT_TRUE(m_delegate->exceptions.empty());
    for (const char* id : ids) {
        auto stream = component(id);
        auto longForm = component(std::string("long-") + id);
        ASSERT_TRUE(stream && longForm) << id;
        EXPECT_TRUE(stream->compactAttributes() || std::string(id) == "bound") << id;
        EXPECT_FALSE(longForm->compactAttributes()) << id;
        for (const char* name : { "title", "count", "ratio", "on", "off", "none", "data-n", "hidden", "value", "nothing" })
            EXPECT_EQ(eval(std::string("String(JSON.stringify(native_hooks.get('") + stream->ref()
                          + "', '" + name + "')))"),
                eval(std::string("String(JSON.stringify(native_hooks.get('") + longForm->ref() + "', '" + name + "')))"))
                << id << " " << name;
        EXPECT_EQ(stream->view()->isHidden(), longForm->view()->isHidden()) << id;
        auto streamView = std::dynamic_pointer_cast<QNTViewComponent>(stream);
        auto longView = std::dynamic_pointer_cast<QNTViewComponent>(longForm);
        ASSERT_TRUE(streamView && longView) << id;
        EXPECT_EQ(bool(streamView->effectView()), bool(longView->effectView())) << id;
        EXPECT_EQ(stream->templateJsString(), longForm->templateJsString()) << id;
        // The page hears the stream's element; the long form's has no element of the framework.
        stream->fireEvent("click", std::optional<base::Value>());
        base::Value heard = base::Value::parse(eval(std::string("targets['") + id + "']").get<std::string>());
        base::Value longTarget = longForm->_getEventTargetInfo();
        longTarget["id"] = id;
        longTarget["attributes"]["id"] = id;
        EXPECT_EQ(heard, longTarget) << id;
        EXPECT_EQ(stream->attributes(), longTarget["attributes"]) << id;
    }
    EXPECT_TRUE(component("hidden")->view()->isHidden());
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTViewComponent>(component("blurred"))->effectView());
    EXPECT_TRUE(component("bound")->templateJsString());
    EXPECT_EQ(component("plain")->attributes()["title"], "caf\u00e9 \u2603");
    EXPECT_EQ(component("plain")->attributes()["count"], 3);
    EXPECT_EQ(component("plain")->attributes()["none"], nullptr);

    auto twice = component("twice");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->storedAttribute("title"), base::Value("two"));
    EXPECT_EQ(twice->attributes().size(), 2u);

    // A set after the load merges over the stream's attributes.
    auto empty = component("empty");
    eval("body.children[4].setAttribute('title', 'later')");
    frame();
    EXPECT_EQ(empty->attributes(), (base::Value { { "id", "empty" }, { "title", "later" } }));

    // Another kind is set up with its dictionary.
    eval("var text = document.createElement('text', { id: 'label', value: 'hello' }); body.appendChild(text);");
    frame();
    auto label = component("label");
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->compactAttributes());
    EXPECT_EQ(label->attributes().value("value", ""), "hello");
}

} // namespace
