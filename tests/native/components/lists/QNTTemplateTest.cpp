#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/components/lists/QNTSectionHeaderComponent.h"
#include "native/components/lists/QNTTemplateComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTPageView.h"
#include "tests/native/components/lists/ListPageTest.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Stands in for the data-driven hosts: its template children stay aside (out of its children, its
// layout and its view). "show" (items) clones the first template once per item, binds it at
// 375 x 44 and stacks the clones in its view; "rebind" ({index, item}) binds clone `index` again;
// "build" ({type, item}) lets the page script make a cell and fill it.
class TemplateHostComponent : public QNTComponent {
public:
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override
    {
        if (auto held = std::dynamic_pointer_cast<QNTTemplateComponent>(child)) {
            templates.push_back(held);
            return;
        }
        QNTComponent::addSubcomponent(child, index);
    }

    void show(const base::Value& items)
    {
        if (!items.is_array() || templates.empty())
            return;
        for (const auto& item : items) {
            auto clone = templates.front()->copy();
            if (!clone)
                continue;
            std::weak_ptr<TemplateHostComponent> weakSelf
                = std::static_pointer_cast<TemplateHostComponent>(sharedComponent());
            clone->setIndexPathProvider(
                [weakSelf](const QNTTemplateComponent& which) -> std::optional<QNTIndexPath> {
                    auto self = weakSelf.lock();
                    if (!self)
                        return std::nullopt;
                    for (size_t row = 0; row < self->clones.size(); ++row) {
                        if (self->clones[row].get() == &which)
                            return QNTIndexPath { 0, static_cast<long>(row) };
                    }
                    return std::nullopt;
                });
            auto holder = std::make_shared<ui::View>(ui::Rect(0, m_bottom, 375, 44));
            holder->addSubview(clone->view());
            view()->addSubview(holder);
            clones.push_back(clone);
            rows.push_back(holder);
            bind(clones.size() - 1, item);
        }
    }

    void bind(size_t index, const std::optional<base::Value>& item)
    {
        if (index >= clones.size())
            return;
        const auto& clone = clones[index];
        QNTIndexPath path { 0, static_cast<long>(index) };
        if (auto cell = std::dynamic_pointer_cast<QNTCellComponent>(clone))
            cell->bindData(item, path, layoutSize);
        else if (auto header = std::dynamic_pointer_cast<QNTSectionHeaderComponent>(clone))
            header->bindData(item, path, layoutSize);
        else
            clone->bindData(item, path);
        if (index < rows.size()) {
            ui::Rect frame = rows[index]->frame();
            frame.size.height = clone->calculatedFrame().size.height;
            rows[index]->setFrame(frame);
            m_bottom = std::max(m_bottom, frame.origin.y + frame.size.height);
        }
    }

    // What a list without templates does for an item: the script makes the cell, then fills it.
    void build(const base::Value& param)
    {
        auto page = pageContext() ? pageContext()->page() : nullptr;
        if (!page || !param.is_object())
            return;
        std::string type = param.value("type", std::string("$cell"));
        base::Value item = param.value("item", base::Value());
        auto ref
            = page->invokeCreateCell({ base::Value(this->ref()), base::Value(type), item, base::Value(0) });
        auto cell = ref
            ? std::dynamic_pointer_cast<QNTCellComponent>(page->componentManager()->_componentForRef(*ref))
            : nullptr;
        if (!cell)
            return;
        cell->setScrollComponent(sharedComponent());
        scriptCells.push_back(cell);
        view()->addSubview(cell->view());
        page->invokeUpdateCell(
            { base::Value(this->ref()), base::Value(cell->ref()), base::Value(type), item, base::Value(0) });
        cell->bindData(std::nullopt, QNTIndexPath {}, layoutSize);
    }

    ui::Size layoutSize { 375, 44 };
    std::vector<std::shared_ptr<QNTTemplateComponent>> templates;
    std::vector<std::shared_ptr<QNTTemplateComponent>> clones;
    std::vector<std::shared_ptr<ui::View>> rows;
    std::vector<std::shared_ptr<QNTCellComponent>> scriptCells;

private:
    double m_bottom { 0 };
};

base::Value parameterOf(const XQValue& argument)
{
    return argument.object<QNTMethodContext>()->param().value_or(base::Value());
}

XQ_REGISTER_CLASS(TemplateHostComponent, QNTComponent)
{
    cls.instanceMethod("jsmethod_show:",
        [](TemplateHostComponent& self, XQValue argument) { self.show(parameterOf(argument)); });
    cls.instanceMethod("jsmethod_rebind:", [](TemplateHostComponent& self, XQValue argument) {
        base::Value param = parameterOf(argument);
        if (param.is_object() && param.contains("index") && param["index"].is_number())
            self.bind(param["index"].get<size_t>(), param.value("item", base::Value()));
    });
    cls.instanceMethod("jsmethod_build:",
        [](TemplateHostComponent& self, XQValue argument) { self.build(parameterOf(argument)); });
}

QNT_REGISTER_COMPONENT("template-host", TemplateHostComponent);

// The page's "$_getTemplateData" wrapped: every call lands in `calls` as [text, item, row,
// section]; `answer`, when set, is answered instead.
const char* countTemplateCalls = R"(
window.calls = []; window.answer = undefined;
var evaluate = kiv$__vm.$_getTemplateData;
kiv$__vm.$_getTemplateData = function (text, item, row, section) {
    calls.push([text, item, row, section]);
    return answer !== undefined ? answer : evaluate.apply(this, arguments);
};
)";

// A host (id "host") holding a cell template `els.cell` styled `cellStyle`, with an image whose
// "src" is bound to item.img (`els.pic`) and a text whose "text" is bound to item.title and that
// also carries a fixed "data-kind" (`els.label`); the label's clicks land in `events` as
// [target id, target index].
std::string imageAndTextCell(const std::string& cellStyle)
{
    return std::string(countTemplateCalls) + R"(
var host = document.createElement('template-host', { id: 'host', style: 'height: 500px' });
var cell = document.createElement('cell', { id: 'tpl', style: ')"
        + cellStyle + R"(' });
var pic = document.createElement('image', { id: 'pic', src: '$bind.item.img', style: 'width: 40px; height: 40px' });
var label = document.createElement('text', { id: 'label', text: '$bind.item.title', 'data-kind': 'plain' });
label.addEventListener('click', function (e) { events.push([e.target.id, e.target.index]); });
cell.appendChild(pic);
cell.appendChild(label);
host.appendChild(cell);
body.appendChild(host);
els.host = host; els.cell = cell; els.pic = pic; els.label = label;)";
}

} // namespace

class TemplateTest : public xqtest::ListPageTest {
protected:
    std::shared_ptr<TemplateHostComponent> host()
    {
        return std::dynamic_pointer_cast<TemplateHostComponent>(component("host"));
    }
    std::string ref(const std::string& element) { return eval("els." + element + ".ref").get<std::string>(); }
    int calls() { return static_cast<int>(eval("calls.length").get<double>()); }
    base::Value attribute(const std::shared_ptr<QNTComponent>& component, const std::string& name)
    {
        return component->attributes().value(name, base::Value());
    }
};

// The tags and their classes; only the templates are in the registry's list of template tags, which
// the page framework also reads.
TEST_F(TemplateTest, TemplateTagsAndTheirClasses)
{
    struct Case {
        const char* tag;
        const char* className;
        bool templated;
    };
    for (const Case& c : { Case { "cell", "QNTCellComponent", true },
             Case { "section-header", "QNTSectionHeaderComponent", true },
             Case { "list-header", "QNTListHeaderComponent", false },
             Case { "list-footer", "QNTListFooterComponent", false } }) {
        SCOPED_TRACE(c.tag);
        const XQClass* cls = QNTComponentClassForType(c.tag);
        ASSERT_TRUE(cls);
        EXPECT_EQ(cls, XQRuntime::getClass(c.className));
        EXPECT_TRUE(cls->isSubclassOfClass("QNTContainerComponent"));
        auto tags = QNTComponentRegistry::shared().templateTags();
        EXPECT_EQ(std::find(tags.begin(), tags.end(), c.tag) != tags.end(), c.templated);
    }
    loadBody(R"(
        var header = document.createElement('list-header', { id: 'head' });
        body.appendChild(header);
        window.tags = native_hooks.templateTags;)");
    EXPECT_EQ(eval("tags.indexOf('cell') >= 0 && tags.indexOf('section-header') >= 0 && "
                   "tags.indexOf('list-header') < 0"),
        true);
    auto header = component("head");
    ASSERT_TRUE(std::dynamic_pointer_cast<QNTListHeaderComponent>(header));
    EXPECT_TRUE(header->isIndependentLayout());
    EXPECT_FALSE(header->isTemplateComponent());
}

// Binding sends one script call whose object text holds one pair per bound component, keyed by
// the clone's refs; the answers land on the two children; the template stays as it was.
TEST_F(TemplateTest, OneCallBindsTheImageAndTheTextOfAClone)
{
    loadBody(imageAndTextCell("padding: 2px"));
    eval("els.host.call('show', [{ img: 'a.png', title: 'First' }])");
    auto holder = host();
    ASSERT_TRUE(holder);
    ASSERT_EQ(holder->templates.size(), 1u);
    ASSERT_EQ(holder->clones.size(), 1u);
    EXPECT_TRUE(holder->subcomponents().empty());
    auto clone = holder->clones[0];
    ASSERT_EQ(clone->subcomponents().size(), 2u);
    auto pic = clone->subcomponents()[0];
    auto label = clone->subcomponents()[1];
    std::string picRef = ref("pic") + "_t_2";
    std::string labelRef = ref("label") + "_t_3";
    EXPECT_EQ(clone->ref(), ref("cell") + "_t_1");
    EXPECT_EQ(pic->ref(), picRef);
    EXPECT_EQ(label->ref(), labelRef);

    ASSERT_EQ(calls(), 1);
    EXPECT_EQ(eval("calls[0][0]").get<std::string>(),
        "{\"" + picRef + "\":{\"src\":item.img},\"" + labelRef + "\":{\"text\":item.title}}");
    EXPECT_EQ(eval("JSON.stringify(calls[0].slice(1))").get<std::string>(),
        R"([{"img":"a.png","title":"First"},0,0])");
    EXPECT_EQ(attribute(pic, "src"), "a.png");
    EXPECT_EQ(attribute(label, "text"), "First");
    EXPECT_EQ(attribute(label, "data-kind"), "plain");
    // The template's own elements keep their expressions.
    auto templateLabel = holder->templates[0]->subcomponents()[1];
    EXPECT_EQ(attribute(templateLabel, "text"), "$bind.item.title");
    EXPECT_EQ(m_page->componentManager()->_componentForRef(labelRef), label);
    EXPECT_FALSE(clone->supercomponent());
}

// Another item bound to the same clone: the bound attributes change, the others stay; one call
// per binding, with the row it was asked for.
TEST_F(TemplateTest, RebindingOverwritesOnlyTheBoundAttributes)
{
    loadBody(imageAndTextCell(""));
    eval("els.host.call('show', [{ img: 'a.png', title: 'First' }, { img: 'b.png', title: 'Second' }])");
    eval("els.host.call('rebind', { index: 0, item: { img: 'c.png', title: 'Third' } })");
    auto holder = host();
    ASSERT_EQ(holder->clones.size(), 2u);
    auto first = holder->clones[0];
    EXPECT_EQ(attribute(first->subcomponents()[0], "src"), "c.png");
    EXPECT_EQ(attribute(first->subcomponents()[1], "text"), "Third");
    EXPECT_EQ(attribute(first->subcomponents()[1], "data-kind"), "plain");
    EXPECT_EQ(attribute(holder->clones[1]->subcomponents()[1], "text"), "Second");
    EXPECT_EQ(calls(), 3);
    EXPECT_EQ(eval("calls.map(function (c) { return c[2]; }).join()").get<std::string>(), "0,1,0");
}

// A binding reads the page's globals whatever their names, beside the item and its index.
TEST_F(TemplateTest, BindingsSeeThePagesGlobalsOfAnyName)
{
    loadBody(R"(
        window.str = 'S'; window.templateJs = 'T'; window.evaluate = 'E';
        var host = document.createElement('template-host', { id: 'host' });
        var cell = document.createElement('cell', { style: 'height: 30px' });
        cell.appendChild(document.createElement('text', { text: '$bind.str + templateJs + evaluate + item.t + index' }));
        host.appendChild(cell);
        body.appendChild(host);
        els.host = host;)");
    eval("els.host.call('show', [{ t: 'x' }, { t: 'y' }])");
    ASSERT_EQ(host()->clones.size(), 2u);
    EXPECT_EQ(attribute(host()->clones[0]->subcomponents()[0], "text"), "STEx0");
    EXPECT_EQ(attribute(host()->clones[1]->subcomponents()[0], "text"), "STEy1");
}

// No "$bind." anywhere, or no item: the script is not asked and the clone stays as cloned.
TEST_F(TemplateTest, NothingToEvaluateAsksNothing)
{
    loadBody(std::string(countTemplateCalls) + R"(
        var host = document.createElement('template-host', { id: 'host' });
        var cell = document.createElement('cell', { style: 'height: 30px' });
        cell.appendChild(document.createElement('text', { text: 'fixed' }));
        host.appendChild(cell);
        body.appendChild(host);
        els.host = host;)");
    eval("els.host.call('show', [{ title: 'x' }])");
    ASSERT_EQ(host()->clones.size(), 1u);
    auto clone = host()->clones[0];
    EXPECT_EQ(calls(), 0);
    EXPECT_EQ(attribute(clone->subcomponents()[0], "text"), "fixed");
    EXPECT_EQ(clone->calculatedFrame().size, ui::Size(375, 30));

    makePage();
    loadBody(imageAndTextCell(""));
    eval("els.host.call('show', [{ img: 'a.png', title: 'First' }])");
    host()->bind(0, std::nullopt);
    EXPECT_EQ(calls(), 1);
}

// What "$_getTemplateData" answers that is not a dictionary of dictionaries, or an exception in
// it, applies nothing (or only the usable entries).
TEST_F(TemplateTest, UnusableAnswersApplyNothing)
{
    struct Case {
        const char* answer;
        const char* text;
    };
    for (const Case& c : { Case { "5", "" }, Case { "'text'", "" }, Case { "null", "" },
             Case { "{ LABEL: 'plain text', nobody: { text: 'x' } }", "" },
             Case { "(function () { var a = {}; a[LABEL] = { text: 'applied' }; a[PIC] = 7; return a; })()",
                 "applied" } }) {
        SCOPED_TRACE(c.answer);
        makePage();
        loadBody(imageAndTextCell(""));
        eval("var LABEL = '" + ref("label") + "_t_3', PIC = '" + ref("pic") + "_t_2'; answer = " + c.answer);
        eval("els.host.call('show', [{ img: 'a.png', title: 'First' }])");
        ASSERT_EQ(host()->clones.size(), 1u);
        auto label = host()->clones[0]->subcomponents()[1];
        EXPECT_EQ(label->attributes().value("text", std::string()), c.text);
        EXPECT_FALSE(host()->clones[0]->subcomponents()[0]->attributes().contains("src"));
    }

    makePage();
    loadBody(imageAndTextCell(""));
    eval("answer = undefined; kiv$__vm.$_getTemplateData = function () { throw new Error('broken template'); "
         "}");
    m_delegate->exceptions.clear();
    eval("els.host.call('show', [{ img: 'a.png', title: 'First' }])");
    frame();
    ASSERT_EQ(host()->clones.size(), 1u);
    EXPECT_FALSE(host()->clones[0]->subcomponents()[1]->attributes().contains("text"));
    ASSERT_FALSE(m_delegate->exceptions.empty());
    EXPECT_NE(m_delegate->exceptions.back().find("broken template"), std::string::npos);
    m_delegate->exceptions.clear();
}

// Refs of clones: the element's ref, "_t_" and a page-wide number taken depth first, a component
// before its children; a "#text" child is left out; the clone keeps the template's listened events.
TEST_F(TemplateTest, ClonesAreNumberedDepthFirstAndSkipTextNodes)
{
    loadBody(R"(
        var host = document.createElement('template-host', { id: 'host' });
        var bare = document.createElement('cell', { 'cell-type': 'bare' });
        host.appendChild(bare);
        body.appendChild(host);
        var other = document.createElement('template-host', { id: 'other' });
        var cell = document.createElement('cell');
        var a = document.createElement('view');
        cell.appendChild(a);
        cell.appendChild(document.createElement('#text', { text: 'between' }));
        var b = document.createElement('view');
        b.addEventListener('click', function () {});
        cell.appendChild(b);
        other.appendChild(cell);
        body.appendChild(other);
        els.host = host; els.other = other; els.bare = bare; els.cell = cell; els.a = a; els.b = b;)");
    eval("els.host.call('show', [1, 2])");
    auto holder = host();
    ASSERT_EQ(holder->clones.size(), 2u);
    EXPECT_EQ(holder->clones[0]->ref(), ref("bare") + "_t_1");
    EXPECT_EQ(holder->clones[1]->ref(), ref("bare") + "_t_2");
    EXPECT_EQ(attribute(holder->clones[1], "cell-type"), "bare");
    EXPECT_EQ(holder->clones[1]->templeteRef(), ref("bare"));
    EXPECT_TRUE(std::dynamic_pointer_cast<QNTCellComponent>(holder->clones[1]));

    eval("els.other.call('show', [1, 2])");
    auto other = std::dynamic_pointer_cast<TemplateHostComponent>(component("other"));
    ASSERT_EQ(other->clones.size(), 2u);
    std::vector<std::string> refs;
    for (const auto& clone : other->clones) {
        refs.push_back(clone->ref());
        for (const auto& child : clone->subcomponents())
            refs.push_back(child->ref() + (child->templeteRef() ? "<" + *child->templeteRef() : ""));
    }
    std::string c = ref("cell"), a = ref("a"), b = ref("b");
    EXPECT_EQ(refs,
        (std::vector<std::string> {
            c + "_t_3", a + "_t_4<" + a, b + "_t_5<" + b, c + "_t_6", a + "_t_7<" + a, b + "_t_8<" + b }));
    const auto& events = other->clones[0]->subcomponents()[1]->events();
    EXPECT_NE(std::find(events.begin(), events.end(), "click"), events.end());
    // The template itself is unchanged: its three children, the text node among them.
    EXPECT_EQ(other->templates[0]->subcomponents().size(), 3u);
}

// Laid out at 375 x 44: a fixed height stays, a percentage is of the offered height, no height is
// the content's; the cell's layout handler runs after every pass, the section header's only when
// its frame changed.
TEST_F(TemplateTest, BindingLaysTheCloneOutAtTheOfferedSize)
{
    struct Case {
        const char* tag;
        const char* style;
        double height;
    };
    for (const Case& c :
        { Case { "cell", "height: 80px", 80 }, Case { "cell", "", 40 }, Case { "cell", "height: 50%", 22 },
            Case { "section-header", "height: 80px", 80 }, Case { "section-header", "padding: 5px", 50 } }) {
        SCOPED_TRACE(std::string(c.tag) + " " + c.style);
        makePage();
        loadBody(std::string(R"(
            var host = document.createElement('template-host', { id: 'host' });
            var cell = document.createElement(')")
            + c.tag + "', { style: '" + c.style + R"(' });
            cell.appendChild(document.createElement('view', { style: 'height: 40px', title: '$bind.item' }));
            host.appendChild(cell);
            body.appendChild(host);
            els.host = host;)");
        eval("els.host.call('show', ['one'])");
        ASSERT_EQ(host()->clones.size(), 1u);
        auto clone = host()->clones[0];
        EXPECT_EQ(clone->calculatedFrame().size, ui::Size(375, c.height));
        EXPECT_EQ(attribute(clone->subcomponents()[0], "title"), "one");
        EXPECT_EQ(clone->alwaysLayoutSubviews(), std::string(c.tag) == "cell");

        int passes = 0;
        clone->setLayoutHandler([&](QNTComponent&, bool actively) { passes += actively ? 1 : 0; });
        host()->bind(0, base::Value("two"));
        host()->bind(0, base::Value("three"));
        EXPECT_EQ(passes, std::string(c.tag) == "cell" ? 2 : 0);
        clone->setLayoutHandler({});
    }
}

// A tap on a component of either clone reaches the listener of the template's element it was
// cloned from, with the clone's row as the target's "index".
TEST_F(TemplateTest, ATapInsideACloneReachesTheTemplateElementWithItsRow)
{
    inWindow();
    loadBody(imageAndTextCell("height: 60px"));
    eval("els.host.call('show', [{ img: 'a.png', title: 'First' }, { img: 'b.png', title: 'Second' }])");
    frame();
    auto holder = host();
    ASSERT_EQ(holder->clones.size(), 2u);
    for (int row : { 1, 0 }) {
        SCOPED_TRACE(row);
        clearEvents();
        auto label = holder->clones[row]->subcomponents()[1];
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*label->view())).wait(0.5);
        EXPECT_EQ(events(), "[[\"label\"," + std::to_string(row) + "]]");
    }
}

// Without a template the host asks the page script to make the cell ("$_createCell" with the
// host's ref, the type, the item and the row) and to fill it ("$_updateCell", with the cell's ref
// too), each argument on its own.
TEST_F(TemplateTest, ScriptBuiltCellsAreMadeAndFilledByThePage)
{
    loadBody(R"(
        window.made = []; window.filled = [];
        page.createCell = function (hostRef, type, item, row) {
            made.push([hostRef, type, item, row]);
            var cell = document.createElement('cell', { style: 'height: 70px' });
            cell.appendChild(document.createElement('text', { id: 'made-text', text: item.title }));
            return cell.ref;
        };
        page.updateCell = function (hostRef, cellRef, type, item, row) {
            filled.push([hostRef, cellRef, type, item, row]);
            document.getElementByRef(cellRef).children[0].setAttribute('text', item.title + '!');
        };
        var host = document.createElement('template-host', { id: 'host' });
        body.appendChild(host);
        els.host = host;)");
    eval("els.host.call('build', { type: 'kind', item: { title: 'Made' } })");
    auto holder = host();
    ASSERT_EQ(holder->scriptCells.size(), 1u);
    auto cell = holder->scriptCells[0];
    std::string hostRef = ref("host");
    EXPECT_EQ(eval("JSON.stringify(made)").get<std::string>(),
        "[[\"" + hostRef + "\",\"kind\",{\"title\":\"Made\"},0]]");
    EXPECT_EQ(eval("JSON.stringify(filled)").get<std::string>(),
        "[[\"" + hostRef + "\",\"" + cell->ref() + "\",\"kind\",{\"title\":\"Made\"},0]]");
    ASSERT_EQ(cell->subcomponents().size(), 1u);
    EXPECT_EQ(attribute(cell->subcomponents()[0], "text"), "Made!");
    EXPECT_EQ(cell->calculatedFrame().size, ui::Size(375, 70));

    // A page that makes no cell leaves the host without one.
    eval("page.createCell = function () { return undefined; }");
    eval("els.host.call('build', { type: 'kind', item: {} })");
    EXPECT_EQ(holder->scriptCells.size(), 1u);
}

// A description the page writes itself, with entries of the wrong kinds: the clone takes what it
// can read (a kind it cannot read is the default "view"), and nothing breaks.
TEST_F(TemplateTest, AMalformedDescriptionMakesWhatItCan)
{
    loadBody(R"(
        var host = document.createElement('template-host', { id: 'host' });
        var cell = document.createElement('cell');
        body.appendChild(host);
        els.host = host; els.cell = cell;)");
    eval(R"(native_hooks.set(els.cell.ref, { parent: els.host.ref, elements: { id: els.cell.ref, type: 'cell',
        attributes: 'none', events: [3, 'click'], children: [{ id: 'x', type: 5, children: 'no' }, 7, { type: '#text' }] } }))");
    eval("els.host.call('show', [1])");
    auto holder = host();
    ASSERT_EQ(holder->clones.size(), 1u);
    auto clone = holder->clones[0];
    EXPECT_EQ(clone->events(), std::vector<std::string> { "click" });
    ASSERT_EQ(clone->subcomponents().size(), 1u);
    EXPECT_EQ(clone->subcomponents()[0]->ref(), "x_t_2");
    EXPECT_TRUE(clone->subcomponents()[0]->subcomponents().empty());

    // A description of another kind of element makes no clone and leaves nothing behind.
    size_t before = m_page->componentManager()->componentCount();
    eval(R"(native_hooks.set(els.cell.ref, { parent: els.host.ref, elements: { id: 'v', type: 'view' } }))");
    holder->templates.erase(holder->templates.begin());
    eval("els.host.call('show', [1])");
    EXPECT_EQ(holder->clones.size(), 1u);
    EXPECT_EQ(m_page->componentManager()->componentCount(), before);
}
