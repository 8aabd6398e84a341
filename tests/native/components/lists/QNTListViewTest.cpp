#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/components/lists/QNTListViewCell.h"
#include "native/components/lists/QNTListViewComponent.h"
#include "native/components/lists/QNTSectionListComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "native/core/QNTViewExtension.h"
#include "tests/native/components/lists/ListPageTest.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/host/WheelScrolling.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace list_view_test {

// Every "$_getTemplateData" call (one per binding of a whole clone) lands in `calls` as its
// expression text.
const char* countBindings = R"(
window.calls = [];
var evaluate = kiv$__vm.$_getTemplateData;
kiv$__vm.$_getTemplateData = function (text) { calls.push(text); return evaluate.apply(this, arguments); };
)";

// A list-view (id "lv", 500 points high, attributes `attributes`) with two cell types chosen by the
// item's "kind": "title" rows 40 high showing item.title, and "pic" rows 60 high with a coloured
// box, a text and a "btn" whose clicks land in `events` as [target id, target index].
std::string twoTypeList(const std::string& attributes = {}, const std::string& extra = {})
{
    return std::string(countBindings) + R"(
var lv = document.createElement('list-view', { id: 'lv', style: 'height: 500px', 'cell-type-key': 'kind')"
        + attributes + R"( });
var title = document.createElement('cell', { 'cell-type': 'title', style: 'height: 40px; background-color: #3366cc' });
title.appendChild(document.createElement('text', { text: '$bind.item.title', style: 'color: #ffffff' }));
var pic = document.createElement('cell', { 'cell-type': 'pic', style: 'height: 60px; flex-direction: row; background-color: #ffffff' });
pic.appendChild(document.createElement('view', { style: '$bind.item.box', 'class': 'box' }));
pic.appendChild(document.createElement('text', { text: '$bind.item.title' }));
var btn = document.createElement('view', { id: 'btn', style: 'width: 60px; height: 40px; background-color: #22aa22' });
btn.addEventListener('click', function (e) { events.push([e.target.id, e.target.index]); });
pic.appendChild(btn);
lv.appendChild(title);
lv.appendChild(pic);
)" + extra
        + R"(
body.appendChild(lv);
els.lv = lv;
window.makeItems = function (count) {
  var items = [];
  for (var i = 0; i < count; i++)
    items.push({ kind: i % 3 === 0 ? 'title' : 'pic', title: 'Row ' + i,
      box: 'width: 40px; height: 40px; background-color: ' + (i % 2 ? '#cc3333' : '#33cc33') });
  return items;
};)";
}

// `count` 50-point rows "Row 0" .. of one template in a list 300 high (with `attributes`); `extra`
// adds to it.
std::string plainList(const std::string& extra = {}, int count = 10, const std::string& attributes = {})
{
    return std::string(countBindings) + R"(
var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px')"
        + attributes + R"( });
var cell = document.createElement('cell', { style: 'height: 50px' });
cell.appendChild(document.createElement('text', { text: '$bind.item' }));
lv.appendChild(cell);
)" + extra
        + R"(
body.appendChild(lv);
els.lv = lv;
window.rows = function (n, prefix) { var r = []; for (var i = 0; i < n; i++) r.push((prefix || 'Row ') + i); return r; };
lv.call('load', { data: rows()"
        + std::to_string(count) + R"() });)";
}

} // namespace list_view_test

using namespace list_view_test;

class ListViewTest : public xqtest::ListPageTest {
protected:
    std::shared_ptr<QNTListViewComponent> list()
    {
        return std::dynamic_pointer_cast<QNTListViewComponent>(component("lv"));
    }
    std::shared_ptr<ui::TableView> table() { return list()->tableView(); }
    int calls() { return static_cast<int>(eval("calls.length").get<double>()); }
    // The table cells the list made (shown or waiting for reuse).
    std::vector<std::shared_ptr<QNTListViewCell>> madeCells()
    {
        std::vector<std::shared_ptr<QNTListViewCell>> cells;
        for (const auto& view : table()->subviews()) {
            if (auto cell = std::dynamic_pointer_cast<QNTListViewCell>(view))
                cells.push_back(cell);
        }
        return cells;
    }
    // The text the cell shown for a row carries (its first text child's "text").
    std::string textOfRow(long row)
    {
        auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ row, 0 }));
        if (!cell || !cell->component())
            return "<none>";
        for (const auto& child : cell->component()->subcomponents()) {
            if (child->type() == "text") {
                auto text = child->attributes().find("text");
                if (text == child->attributes().end())
                    return "<unbound>";
                return text->is_string() ? text->get<std::string>() : text->dump();
            }
        }
        return "<no text>";
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> texts;
        for (const auto& item : list()->dataArray())
            texts.push_back(item.is_string() ? item.get<std::string>() : item.dump());
        return texts;
    }
    // The offset that puts `row` at the top of the table.
    void showRowAtTop(long row)
    {
        table()->scrollToRow({ row, 0 }, ui::TableViewScrollPosition::Top, false);
        table()->layoutIfNeeded();
    }
    size_t subtreeSize(const QNTComponent& component)
    {
        size_t size = 1;
        for (const auto& child : component.subcomponents())
            size += subtreeSize(*child);
        return size;
    }
};

TEST_F(ListViewTest, TheTagAndItsMethods)
{
    const XQClass* cls = QNTComponentClassForType("list-view");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls, XQRuntime::getClass("QNTListViewComponent"));
    auto info = QNTComponentRegistry::shared().infoForType("list-view");
    for (const char* method : { "load", "insert", "delete", "update", "scrollTo" }) {
        bool sync = true;
        EXPECT_TRUE(info->canInvokeMethod(method, sync)) << method;
        EXPECT_FALSE(sync) << method;
    }
    loadBody(plainList());
    ASSERT_TRUE(list());
    // The table fills the component, templates stay aside, and each call hears once.
    EXPECT_EQ(table()->frame(), ui::Rect(0, 0, 375, 300));
    EXPECT_EQ(list()->view()->subviews().back(), table());
    EXPECT_TRUE(list()->subcomponents().empty());
    EXPECT_EQ(list()->cellComponents().size(), 1u);
    eval("window.answered = 0; els.lv.call('load', { data: [1] }, function () { answered++; });"
         "els.lv.call('scrollTo', { index: 0 }, function () { answered++; })");
    m_clock.advance(0.1);
    EXPECT_EQ(eval("answered"), 2);
}

// 10,000 items of two types: table cells only for what is visible (and the row that just left),
// one clone of a template per table cell, one script call per binding of a recycled row.
TEST_F(ListViewTest, TenThousandItemsMakeCellsOnlyForTheVisibleRows)
{
    loadBody(twoTypeList());
    size_t before = m_page->componentManager()->componentCount();
    eval("els.lv.call('load', { data: makeItems(10000) })");
    frame();
    ASSERT_EQ(list()->dataArray().size(), 10000u);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 10000);
    size_t visible = table()->indexPathsForVisibleRows().size();
    EXPECT_GE(visible, 8u);
    EXPECT_EQ(calls(), static_cast<int>(visible));
    EXPECT_EQ(textOfRow(0), "Row 0");
    EXPECT_EQ(textOfRow(1), "Row 1");
    EXPECT_EQ(table()->rectForRow({ 1, 0 }), ui::Rect(0, 40, 375, 60));

    size_t maxVisible = visible;
    size_t boundRows = visible;
    std::set<ui::IndexPath> shown;
    for (const auto& path : table()->indexPathsForVisibleRows())
        shown.insert(path);
    // Two hundred steps of 17 points, then a jump into the middle and on to the end.
    std::vector<double> offsets;
    for (int step = 1; step <= 200; ++step)
        offsets.push_back(step * 17.0);
    offsets.push_back(250000);
    offsets.push_back(1e9);
    for (double offset : offsets) {
        ui::Point target { 0, std::min(offset, table()->maximumContentOffset().y) };
        table()->setContentOffset(target);
        table()->layoutIfNeeded();
        std::set<ui::IndexPath> now;
        for (const auto& path : table()->indexPathsForVisibleRows()) {
            now.insert(path);
            if (!shown.count(path))
                ++boundRows;
        }
        shown = now;
        maxVisible = std::max(maxVisible, now.size());
        ASSERT_EQ(calls(), static_cast<int>(boundRows)) << offset;
    }
    EXPECT_EQ(textOfRow(9999), "Row 9999");
    EXPECT_EQ(table()->contentOffset().y, table()->maximumContentOffset().y);

    // Each type keeps at most one cell beyond the visible rows; each cell has its own clone, and
    // the page holds no other clones.
    auto cells = madeCells();
    EXPECT_LE(cells.size(), maxVisible + 2);
    size_t cloned = 0;
    std::set<QNTComponent*> distinct;
    for (const auto& cell : cells) {
        ASSERT_TRUE(cell->component());
        distinct.insert(cell->component().get());
        cloned += subtreeSize(*cell->component());
        EXPECT_EQ(cell->reuseIdentifier(), cell->component()->attributes().value("cell-type", std::string()));
    }
    EXPECT_EQ(distinct.size(), cells.size());
    EXPECT_EQ(m_page->componentManager()->componentCount(), before + cloned);
    // One binding evaluates the whole clone: a "title" row's one bound text, a "pic" row's two bound
    // children, in one text.
    EXPECT_EQ(
        eval("calls.every(function (t) { var n = t.split('_t_').length - 1; return n === 1 || n === 2; })"),
        true);
    EXPECT_EQ(
        eval("calls.filter(function (t) { return t.split('_t_').length === 3; }).length > calls.length / 2"),
        true);
}

TEST_F(ListViewTest, CellTypesChooseTemplatesAndReuseQueues)
{
    struct Case {
        const char* item;
        const char* type;
        const char* served;
    };
    const Case cases[] = {
        { "{ kind: 'a' }", "a", "a" },
        { "{ kind: 'b' }", "b", "b" },
        { "{ other: 1 }", "$cell", "a" },
        { "'plain'", "$cell", "a" },
        { "{ kind: 7 }", "7", "a" },
    };
    std::string items;
    for (const Case& c : cases)
        items += std::string(items.empty() ? "" : ",") + c.item;
    loadBody(R"(
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 500px', cellTypeKey: 'kind' });
        var a = document.createElement('cell', { 'cell-type': 'a', style: 'height: 30px' });
        a.appendChild(document.createElement('text', { text: 'A' }));
        var b = document.createElement('cell', { cellType: 'b', style: 'height: 30px' });
        b.appendChild(document.createElement('text', { text: 'B' }));
        lv.appendChild(a); lv.appendChild(b);
        body.appendChild(lv); els.lv = lv;
        lv.call('load', { data: [)"
        + items + "] });");
    for (size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].item);
        auto cell
            = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ static_cast<long>(row), 0 }));
        ASSERT_TRUE(cell);
        EXPECT_EQ(list()->cellTypeOfItem(list()->dataArray()[row]), cases[row].type);
        EXPECT_EQ(cell->reuseIdentifier(), cases[row].type);
        EXPECT_EQ(textOfRow(static_cast<long>(row)), std::string(cases[row].served) == "a" ? "A" : "B");
    }
    // "cell-type-key" is read before "cellTypeKey".
    eval("void els.lv.setAttribute('cell-type-key', 'other')");
    EXPECT_EQ(list()->cellTypeOfItem(list()->dataArray()[2]), "1");
}

TEST_F(ListViewTest, DataMethodsMoveTheRightRows)
{
    // The texts "Row 0" .. "Row n-1" with texts inserted before the given rows and rows left out.
    auto rows = [](int n, const std::vector<std::pair<int, std::vector<std::string>>>& inserts = {},
                    const std::vector<int>& removed = {}) {
        std::vector<std::string> texts;
        for (int i = 0; i <= n; ++i) {
            for (const auto& [at, added] : inserts) {
                if (at == i)
                    texts.insert(texts.end(), added.begin(), added.end());
            }
            if (i < n && std::find(removed.begin(), removed.end(), i) == removed.end())
                texts.push_back("Row " + std::to_string(i));
        }
        return texts;
    };
    struct Case {
        const char* name;
        int count; // items "Row 0" .. loaded first
        long topRow; // the row scrolled to the top before the call
        const char* method;
        const char* param;
        std::vector<std::string> items; // afterwards (empty: unchanged)
        long keptBefore; // a row that keeps its place on screen (-1: none) ...
        long keptAfter; // ... and its index afterwards
    };
    auto updated = rows(10);
    updated[4] = "New";
    const std::vector<Case> cases = {
        { "insert at the start", 10, 0, "insert", "{ data: ['A', 'B'], position: 'start' }",
            rows(10, { { 0, { "A", "B" } } }), 0, 2 },
        { "insert at 5 while rows 3.. show", 20, 3, "insert", "{ data: ['A', 'B'], index: 5 }",
            rows(20, { { 5, { "A", "B" } } }), 5, 7 },
        { "insert above the visible rows", 20, 8, "insert", "{ data: ['A', 'B'], index: 2 }",
            rows(20, { { 2, { "A", "B" } } }), 8, 10 },
        { "insert at the count appends", 10, 0, "insert", "{ data: ['A'], index: 10 }",
            rows(10, { { 10, { "A" } } }), 0, 0 },
        { "insert at the end by default", 10, 0, "insert", "{ data: ['A'] }", rows(10, { { 10, { "A" } } }),
            0, 0 },
        { "insert past the count", 10, 0, "insert", "{ data: ['A'], index: 11 }", {}, 0, 0 },
        { "insert of nothing", 10, 0, "insert", "{ data: [] }", {}, 0, 0 },
        { "insert into an empty list", 0, -1, "insert", "{ data: ['A', 'B'], position: 'start' }",
            { "A", "B" }, -1, -1 },
        { "delete counts numbers and texts once", 10, 0, "delete", "{ indexs: [3, '3', -1, 99, 'x'] }",
            rows(10, {}, { 0, 3 }), -1, -1 },
        { "delete of nothing", 10, 0, "delete", "{ indexs: [] }", {}, 0, 0 },
        { "update replaces an item", 10, 0, "update", "{ item: 'New', index: 4 }", updated, 0, 0 },
        { "update out of range", 10, 0, "update", "{ item: 'New', index: 10 }", {}, 0, 0 },
        { "update without an item", 10, 0, "update", "{ index: 1 }", {}, 0, 0 },
        { "load replaces everything", 10, 0, "load", "{ data: ['X'] }", { "X" }, -1, -1 },
        { "load of a text", 10, 0, "load", "{ data: 'X' }", {}, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makePage();
        loadBody(plainList({}, c.count, ", 'estimated-height': '50'"));
        if (c.topRow > 0)
            showRowAtTop(c.topRow);
        double screenY = c.keptBefore >= 0
            ? table()->rectForRow({ c.keptBefore, 0 }).origin.y - table()->contentOffset().y
            : 0;
        eval(std::string("els.lv.call('") + c.method + "', " + c.param + ")");
        frame();
        auto expected = c.items.empty() ? rows(c.count) : c.items;
        EXPECT_EQ(items(), expected);
        ASSERT_EQ(table()->numberOfRowsInSection(0), static_cast<long>(expected.size()));
        // What the table shows is what the items say.
        for (const auto& path : table()->indexPathsForVisibleRows())
            EXPECT_EQ(textOfRow(path.row), expected[static_cast<size_t>(path.row)]) << path.row;
        if (c.keptBefore >= 0) {
            EXPECT_EQ(table()->rectForRow({ c.keptAfter, 0 }).origin.y - table()->contentOffset().y, screenY);
        }
    }
}

// "update" with "reload" false changes the item only; the row shows it when next bound.
TEST_F(ListViewTest, AnUpdateWithoutReloadShowsOnTheNextBinding)
{
    loadBody(plainList());
    eval("els.lv.call('update', { item: 'Quiet', index: 1, reload: false })");
    frame();
    EXPECT_EQ(items()[1], "Quiet");
    EXPECT_EQ(textOfRow(1), "Row 1");
    eval("els.lv.call('update', { item: 'Loud', index: 1 })");
    frame();
    EXPECT_EQ(textOfRow(1), "Loud");
}

TEST_F(ListViewTest, ScrollToARow)
{
    struct Case {
        const char* param;
        std::function<double(ui::TableView&)> expected;
    };
    auto rowTop = [](long row) {
        return [row](ui::TableView& t) { return t.rectForRow({ row, 0 }).minY(); };
    };
    auto fixed = [](double y) { return [y](ui::TableView&) { return y; }; };
    const Case cases[] = {
        { "{ index: '10', behavior: 'center' }",
            [](ui::TableView& t) {
                return t.rectForRow({ 10, 0 }).midY() - t.bounds().height() / 2;
            } },
        { "{ index: 15, behavior: 'top', animated: false }", rowTop(15) },
        { "{ index: 15, behavior: 'bottom' }",
            [](ui::TableView& t) {
                return t.rectForRow({ 15, 0 }).maxY() - t.bounds().height();
            } },
        // Only brought into view: from the top, its bottom comes to the bottom.
        { "{ index: 8 }",
            [](ui::TableView& t) {
                return t.rectForRow({ 8, 0 }).maxY() - t.bounds().height();
            } },
        { "{ index: 2 }", fixed(0) },
        { "{ index: '2', behavior: 'center' }", fixed(0) },
        { "{ index: 60 }", fixed(0) },
        { "{ index: -1 }", fixed(0) },
        // Without "index" the scroll component's request.
        { "{ position: 'lower', animated: false }",
            [](ui::TableView& t) { return t.maximumContentOffset().y; } },
        { "{ y: 120, animated: false }", fixed(120) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        makePage();
        loadBody(plainList({}, 60, ", 'estimated-height': '50'"));
        eval(std::string("els.lv.call('scrollTo', ") + c.param + ")");
        m_clock.advance(1);
        frame();
        EXPECT_EQ(table()->contentOffset().y, c.expected(*table()));
    }
}

// "estimated-height" below 44 gives 44; every binding replaces the estimate with its row's height;
// before any a row counts with the height its template's style fixes, else 100.
TEST_F(ListViewTest, TheRowEstimate)
{
    loadBody(R"(
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px', 'estimated-height': '20' });
        body.appendChild(lv);
        els.lv = lv;)");
    EXPECT_EQ(list()->estimatedHeight(), 44);
    eval("void els.lv.setAttribute('estimated-height', 'none')");
    EXPECT_EQ(list()->estimatedHeight(), 44);
    eval("void els.lv.setAttribute('estimated-height', '90')");
    EXPECT_EQ(list()->estimatedHeight(), 90);

    ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    makePage();
    loadBody(plainList("", 0));
    EXPECT_EQ(list()->estimatedHeight(), 0);
    EXPECT_EQ(list()->tableViewEstimatedHeightForRow(*table(), { 0, 0 }), 100);
    eval("els.lv.call('load', { data: rows(30) })");
    frame();
    EXPECT_EQ(list()->estimatedHeight(), 50);
    // Rows not shown yet count with the height their template fixes (50), bound or not ...
    EXPECT_EQ(table()->contentSize().height, 30 * 50);
    eval("els.lv.call('load', { data: rows(30) })");
    frame();
    EXPECT_EQ(table()->contentSize().height, 30 * 50);

    // ... and, where the template fixes none, with 100 before any binding, then with the last
    // binding's height.
    makePage();
    loadBody(R"(
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px' });
        var cell = document.createElement('cell', {});
        cell.appendChild(document.createElement('view', { style: 'height: 50px' }));
        lv.appendChild(cell);
        body.appendChild(lv);
        els.lv = lv;
        window.rows = function (n) { var list = []; for (var i = 0; i < n; i++) list.push('Row ' + i); return list; };)");
    eval("els.lv.call('load', { data: rows(30) })");
    frame();
    EXPECT_EQ(list()->estimatedHeight(), 50);
    EXPECT_EQ(table()->contentSize().height, 6 * 50 + 24 * 100);
    eval("els.lv.call('load', { data: rows(30) })");
    frame();
    EXPECT_EQ(table()->contentSize().height, 30 * 50);
}

// A tap on the button of row 37, scrolled into view, reaches the template element's listener with
// the row as the target's "index".
TEST_F(ListViewTest, ATapInARowReachesTheTemplateWithItsIndex)
{
    inWindow();
    loadBody(twoTypeList());
    eval("els.lv.call('load', { data: makeItems(200) })");
    frame();
    eval("els.lv.call('scrollTo', { index: 37, behavior: 'center', animated: false })");
    frame();
    for (long row : { 37L, 38L }) {
        SCOPED_TRACE(row);
        auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ row, 0 }));
        ASSERT_TRUE(cell && cell->component());
        auto button = cell->component()->subcomponents().back();
        clearEvents();
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*button->view())).wait(0.5);
        EXPECT_EQ(events(), "[[\"btn\"," + std::to_string(row) + "]]");
    }
}

// The header shows above the rows and the footer below; a new header height moves the rows; a
// removed header goes with its component.
TEST_F(ListViewTest, HeaderAndFooterFrameTheRows)
{
    loadBody(plainList(R"(
        var header = document.createElement('list-header', { id: 'head', style: 'height: 50px; background-color: #ff0000' });
        header.appendChild(document.createElement('text', { text: 'Header' }));
        var footer = document.createElement('list-footer', { id: 'foot', style: 'height: 30px' });
        lv.appendChild(header);
        lv.appendChild(footer);
        els.header = header;)",
        3));
    auto header = list()->headerComponent();
    auto footer = list()->footerComponent();
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(table()->tableHeaderView(), header->view());
    EXPECT_EQ(table()->tableFooterView(), footer->view());
    EXPECT_EQ(header->view()->frame(), ui::Rect(0, 0, 375, 50));
    EXPECT_EQ(table()->rectForRow({ 0, 0 }).origin.y, 50);
    EXPECT_EQ(footer->view()->frame(), ui::Rect(0, 200, 375, 30));
    EXPECT_EQ(table()->contentSize().height, 230);
    EXPECT_TRUE(list()->subcomponents().empty());
    EXPECT_EQ(header->supercomponent(), list());

    eval("void els.header.setStyle('height: 80px; background-color: #ff0000')");
    frame();
    frame();
    EXPECT_EQ(header->view()->frame().size.height, 80);
    EXPECT_EQ(table()->rectForRow({ 0, 0 }).origin.y, 80);
    EXPECT_EQ(table()->contentSize().height, 260);

    // "insert" at the start with a header keeps the old first row where it was on screen.
    eval("els.lv.call('load', { data: rows(10) })");
    frame();
    eval("els.lv.call('insert', { data: ['A', 'B'], position: 'start' })");
    frame();
    EXPECT_EQ(table()->rectForRow({ 2, 0 }).origin.y - table()->contentOffset().y, 80);

    std::string ref = header->ref();
    eval("void els.lv.removeChild(els.header)");
    frame();
    EXPECT_FALSE(list()->headerComponent());
    EXPECT_FALSE(table()->tableHeaderView());
    EXPECT_FALSE(m_page->componentManager()->_componentForRef(ref));
}

// A second header takes the place of the first; restyling the replaced one brings it back to no
// table, in a list or a section list.
TEST_F(ListViewTest, AReplacedHeaderStaysReplacedWhenRestyled)
{
    for (const char* tag : { "list-view", "section-list" }) {
        SCOPED_TRACE(tag);
        loadBody(std::string("var lv = document.createElement('") + tag
            + R"(', { id: 'lv', style: 'height: 400px' });
            lv.appendChild(document.createElement('cell', { style: 'height: 50px' }));
            els.first = document.createElement('list-header', { id: 'first', style: 'height: 50px' });
            els.second = document.createElement('list-header', { id: 'second', style: 'height: 30px' });
            lv.appendChild(els.first);
            body.appendChild(lv); els.lv = lv;)");
        frame();
        eval("void els.lv.appendChild(els.second)");
        frame();
        auto tableOf = [&]() -> std::shared_ptr<ui::TableView> {
            if (auto plain = list())
                return plain->tableView();
            auto sections = std::dynamic_pointer_cast<QNTSectionListComponent>(component("lv"));
            return sections ? sections->tableView() : nullptr;
        };
        ASSERT_TRUE(tableOf());
        auto shown = [&] { return qnt_component(tableOf()->tableHeaderView().get()); };
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->attributes().value("id", ""), "second");
        eval("void els.first.setStyle('height: 90px')");
        frame();
        frame();
        ASSERT_TRUE(shown());
        EXPECT_EQ(shown()->attributes().value("id", ""), "second");
        EXPECT_EQ(tableOf()->tableHeaderView()->frame().size.height, 30);
    }
}

// A list's header whose ref the page has since given to another element goes with the list as
// itself: the other element stays.
TEST_F(ListViewTest, AListsHeaderGoesWithItAsItselfWhenItsRefNamesAnotherElement)
{
    for (const char* tag : { "list-view", "grid-view", "section-list" }) {
        SCOPED_TRACE(tag);
        loadBody(std::string("var lv = document.createElement('") + tag
            + R"(', { id: 'lv', style: 'height: 400px' });
            lv.appendChild(document.createElement('cell', { style: 'height: 50px' }));
            native_hooks.create('head', 'list-header', { style: 'height: 50px' });
            native_hooks.set('head', { parent: lv.ref });
            body.appendChild(lv); els.lv = lv;
            native_hooks.create('head', 'view', { id: 'other', style: 'height: 20px' });
            native_hooks.set('head', { parent: body.ref });)");
        frame();
        auto other = component("other");
        ASSERT_TRUE(other);
        eval("void els.lv.destroy()");
        frame();
        EXPECT_FALSE(other->isDisposed());
        EXPECT_EQ(m_page->componentManager()->_componentForRef("head"), other);
        EXPECT_EQ(eval("native_hooks.get('head', 'id')"), "other");
    }
}

// Without a cell template the page script makes each table cell ("$_createCell") and fills it
// for every row it shows ("$_updateCell"), recycled cells included.
TEST_F(ListViewTest, ScriptBuiltCellsAreMadeOncePerTableCellAndUpdatedPerRow)
{
    loadBody(R"(
        window.made = 0; window.updates = [];
        page.createCell = function (listRef, type, item, row) {
            made++;
            var cell = document.createElement('cell', { style: 'height: 50px' });
            cell.appendChild(document.createElement('text', { text: '' }));
            return cell.ref;
        };
        page.updateCell = function (listRef, cellRef, type, item, row) {
            updates.push([listRef === els.lv.ref, type, row]);
            document.getElementByRef(cellRef).children[0].setAttribute('text', item.title);
        };
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px' });
        body.appendChild(lv);
        els.lv = lv;
        var items = [];
        for (var i = 0; i < 100; i++) items.push({ title: 'Item ' + i });
        lv.call('load', { data: items });)");
    EXPECT_EQ(eval("made"), 6);
    EXPECT_EQ(eval("JSON.stringify(updates[5])").get<std::string>(), R"([true,"$cell",5])");
    EXPECT_EQ(textOfRow(5), "Item 5");
    showRowAtTop(50);
    EXPECT_EQ(textOfRow(52), "Item 52");
    EXPECT_LE(eval("made").get<double>(), 8);
    EXPECT_EQ(eval("updates.length").get<double>(), eval("made").get<double>() + 6);
    EXPECT_EQ(table()->rectForRow({ 50, 0 }).size.height, 50);

    // A page that makes no cell shows an empty row of the platform's height.
    makePage();
    loadBody(R"(
        page.createCell = function () { return null; };
        var lv = document.createElement('list-view', { id: 'lv', style: 'height: 300px' });
        body.appendChild(lv);
        lv.call('load', { data: [1, 2] });)");
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->component());
    EXPECT_EQ(table()->rectForRow({ 1, 0 }).origin.y, ui::TableViewCell::defaultHeight);
}

// A row whose content grows on its own (here a style change the page makes later) grows without a
// table reload.
TEST_F(ListViewTest, ARowGrowsWhenItsContentGrows)
{
    loadBody(plainList());
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell && cell->component());
    int before = calls();
    cell->component()->_setAttribute(base::Value { { "style", "height: 90px" } });
    frame();
    frame();
    EXPECT_EQ(table()->rectForRow({ 0, 0 }).size.height, 90);
    EXPECT_EQ(table()->rectForRow({ 1, 0 }).origin.y, 90);
    EXPECT_EQ(calls(), before);
}

// The list as the toolkit draws it: rows of both types, in their colours, one below the other.
TEST_F(ListViewTest, TheListDrawsItsRows)
{
    loadBody(twoTypeList());
    eval("els.lv.call('load', { data: makeItems(50) })");
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 300, 20), "#3366cc")); // row 0, a title
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 20, 60), "#cc3333")); // row 1's box
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 340, 60), "#ffffff")); // row 1's background
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ 1, 0 }));
    ASSERT_TRUE(cell && cell->component());
    ui::Point button = cell->component()->subcomponents().back()->view()->convertPointToView(
        { 30, 20 }, m_page->pageView().get());
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, button.x, button.y), "#22aa22"));
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 20, 120), "#33cc33")); // row 2's box
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 300, 180), "#3366cc")); // row 3, a title
}

// Destroying the list takes its clones, templates, header and footer with it.
TEST_F(ListViewTest, DestroyingTheListLeavesNothingBehind)
{
    size_t empty = 0;
    loadBody("var keep = document.createElement('view'); body.appendChild(keep);");
    empty = m_page->componentManager()->componentCount();
    makePage();
    loadBody(
        twoTypeList({}, "lv.appendChild(document.createElement('list-header', { style: 'height: 20px' }));")
        + "\nels.lv.call('load', { data: makeItems(100) }); "
          "body.appendChild(document.createElement('view'));");
    EXPECT_GT(m_page->componentManager()->componentCount(), empty + 20);
    eval("els.lv.destroy()");
    frame();
    EXPECT_EQ(m_page->componentManager()->componentCount(), empty);
}

// The sample widget's native page loads without script errors; its list-view of two cell types
// scrolls under the program's mouse wheel and drags.
TEST_F(ListViewTest, TheSampleWidgetsListViewScrollsWithTheMouse)
{
    inWindow();
    std::string source = std::string(XQ_SOURCE_DIR) + "/examples/widget-sample/html/native.qnt";
    std::ifstream file(source);
    std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(script.empty());
    load(script);
    frame();
    EXPECT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
    auto sample = std::dynamic_pointer_cast<QNTListViewComponent>(component("items"));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->dataArray().size(), 200u);
    auto sampleTable = sample->tableView();
    EXPECT_GT(sampleTable->bounds().height(), 100);
    std::set<std::string> types;
    for (const auto& cell : sampleTable->visibleCells())
        types.insert(cell->reuseIdentifier());
    EXPECT_EQ(types.size(), 2u);
    ui::Point centre = ui::TouchScript::centerOf(*sampleTable);
    EXPECT_TRUE(host::WheelScrolling::scroll(m_window, centre, 0, 5 * host::WheelScrolling::pointsPerNotch));
    frame();
    EXPECT_EQ(sampleTable->contentOffset().y, 200);
    // The program's mouse drags as a finger does.
    ui::TouchScript(m_window).drag(centre, centre - ui::Point { 0, 150 }, 0.3, 10).wait(2);
    EXPECT_GT(sampleTable->contentOffset().y, 300);
    EXPECT_TRUE(m_delegate->exceptions.empty());
}

// An estimate of any size: the rows stay where their heights put them, the content stays finite,
// the list draws its rows and the page goes on answering.
TEST_F(ListViewTest, AnyEstimatedHeightKeepsTheListDrawn)
{
    const char* estimates[]
        = { "'NaN'", "'Infinity'", "'-Infinity'", "-1", "0", "1e39", "1e300", "'1e19'", "1e12" };
    for (const char* estimate : estimates) {
        SCOPED_TRACE(estimate);
        makePage();
        loadBody(plainList({}, 2000, std::string(", 'estimated-height': ") + estimate));
        frame();
        EXPECT_EQ(textOfRow(0), "Row 0");
        EXPECT_EQ(table()->rectForRow({ 1, 0 }), ui::Rect(0, 50, 375, 50));
        double height = table()->contentSize().height;
        EXPECT_TRUE(std::isfinite(height)) << height;
        EXPECT_GE(height, 2000 * 50.0 / 2);
        eval("window.answered = 0; els.lv.call('scrollTo', { index: 1000, animated: false }, function () { "
             "answered++; })");
        m_clock.advance(0.1);
        frame();
        EXPECT_EQ(eval("answered"), 1);
        EXPECT_EQ(textOfRow(1000), "Row 1000");
        EXPECT_TRUE(std::isfinite(eval("els.lv.getAttribute('scrollTop')").get<double>()));
    }
}

// Deleting every other row of 40,000 in one call leaves the other half, in order, at once.
TEST_F(ListViewTest, HalfOfFortyThousandRowsDeleteInOneCall)
{
    loadBody(plainList({}, 40000));
    frame();
    eval("var gone = []; for (var i = 0; i < 40000; i += 2) gone.push(i);"
         "window.answered = 0; els.lv.call('delete', { indexs: gone }, function () { answered++; })");
    m_clock.advance(0.1);
    frame();
    EXPECT_EQ(eval("answered"), 1);
    auto left = items();
    ASSERT_EQ(left.size(), 20000u);
    for (size_t row = 0; row < left.size(); ++row) {
        if (left[row] != "Row " + std::to_string(2 * row + 1)) {
            ADD_FAILURE() << "row " << row << " is " << left[row];
            break;
        }
    }
    EXPECT_EQ(table()->numberOfRowsInSection(0), 20000);
    EXPECT_EQ(textOfRow(0), "Row 1");
    EXPECT_EQ(textOfRow(1), "Row 3");
    EXPECT_EQ(table()->rectForRow({ 1, 0 }), ui::Rect(0, 50, 375, 50));
    // Inserted back in one call, at their old places one by one.
    eval("els.lv.call('insert', { data: rows(3, 'New '), index: 1 })");
    frame();
    EXPECT_EQ(items()[1], "New 0");
    EXPECT_EQ(items()[4], "Row 3");
    EXPECT_EQ(textOfRow(4), "Row 3");
}
