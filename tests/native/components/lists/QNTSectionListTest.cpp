/*
 * Builds section-lists from page scripts and checks the native table behind them. A test joins a
 * script with sectionList(), runs it through loadBody(), calls the list's methods from script
 * through els.sl, lets a frame pass, and then reads rows, headers, rects and offsets from the
 * table. The fixture's helpers look the list up by id when called, so they follow makePage() to
 * the next case's page. Many expectations rest on the template heights, 30 for a header and 50 for
 * a row: a section of three rows is 180 high, in a list 300 high.
 */
#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTListViewCell.h"
#include "native/components/lists/QNTSectionHeaderComponent.h"
#include "native/components/lists/QNTSectionListComponent.h"
#include "native/components/lists/QNTTableViewHeaderFooterView.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "tests/native/components/lists/ListPageTest.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace section_list_test {

// A section-list (id "sl", 300 high) whose rows are 50 high showing the row item and whose
// section headers are 30 high showing the section's "title"; the header's "mark" clicks and the
// "sectionchanged" events land in `events`; `sections(n, rows)` makes n sections of `rows` rows.
std::string sectionList(const std::string& attributes = {}, const std::string& extra = {})
{
    // `attributes` is spliced into the options object after the style, so a text that is not empty
    // must open with a comma, as ", estimatedHeight: '50'" does. `extra` runs before the list is
    // appended to the body and stored in els.sl, so it has to use the script variable `sl`, and a
    // load given there reaches a list that is not yet attached.
    return R"(
window.sections = function (n, rows, prefix) {
  var list = [];
  for (var s = 0; s < n; s++) {
    var data = [];
    for (var r = 0; r < rows; r++) data.push((prefix || 'S') + s + 'R' + r);
    list.push({ title: (prefix || 'S') + s, data: data });
  }
  return list;
};
var sl = watch(document.createElement('section-list', { id: 'sl', style: 'height: 300px')"
        + attributes + R"( }), ['sectionchanged']);
var cell = document.createElement('cell', { style: 'height: 50px' });
cell.appendChild(document.createElement('text', { text: '$bind.item' }));
var head = document.createElement('section-header', { style: 'height: 30px; background-color: #333333' });
head.appendChild(document.createElement('text', { text: '$bind.item.title', style: 'color: #ffffff' }));
var mark = document.createElement('view', { id: 'mark', style: 'width: 30px; height: 30px' });
mark.addEventListener('click', function (e) { events.push([e.target.id, 'click', e.target.index]); });
head.appendChild(mark);
sl.appendChild(cell);
sl.appendChild(head);
)" + extra
        + R"(
body.appendChild(sl);
els.sl = sl;)";
}

} // namespace section_list_test

using namespace section_list_test;

// Compares what the table shows with what the list holds. The text helpers return markers in angle
// brackets instead of failing, so a missing cell or an unresolved binding turns up as a readable
// difference in an EXPECT_EQ.
class SectionListTest : public xqtest::ListPageTest {
protected:
    // Null when the page's "sl" is not a section-list component.
    std::shared_ptr<QNTSectionListComponent> list()
    {
        return std::dynamic_pointer_cast<QNTSectionListComponent>(component("sl"));
    }
    // Dereferences list() unchecked, so a page with a section-list "sl" must be loaded before this
    // or a helper built on it is called.
    std::shared_ptr<ui::TableView> table() { return list()->tableView(); }
    std::string textOf(const std::shared_ptr<QNTComponent>& component)
    {
        if (!component)
            return "<none>";
        for (const auto& child : component->subcomponents()) {
            if (child->type() == "text") {
                auto text = child->attributes().find("text");
                if (text == child->attributes().end())
                    return "<unbound>";
                // A string is returned bare, since dump() would put quotes around it; another
                // value is dumped, so the item 2 reads as "2".
                return text->is_string() ? text->get<std::string>() : text->dump();
            }
        }
        return "<no text>";
    }
    std::string textOfRow(long section, long row)
    {
        // An index path is written row first, then section: textOfRow(0, 1) asks for { 1, 0 }, the
        // second row of the first section. Swapping the two would read a different cell without a
        // compile error.
        auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ row, section }));
        return cell ? textOf(cell->component()) : "<none>";
    }
    std::string textOfHeader(long section)
    {
        auto header
            = std::dynamic_pointer_cast<QNTTableViewHeaderFooterView>(table()->headerViewForSection(section));
        return header ? textOf(header->component()) : "<none>";
    }
    // The sections' titles and row counts, as "title:rows" joined by ",".
    std::string shape()
    {
        std::string text;
        for (long section = 0; section < table()->numberOfSections(); ++section) {
            // The count comes from the table and the entry from the list's data, so the two must
            // agree on the number of sections for this index to be in range.
            const auto& entry = list()->dataArray()[static_cast<size_t>(section)];
            // A section that is an object without a title reads "?", and one that is no object is
            // dumped as JSON, so the string 'x' appears with its quotes, as in "x":0.
            std::string title = entry.is_object() ? entry.value("title", std::string("?")) : entry.dump();
            text += (text.empty() ? "" : ",") + title + ":"
                + std::to_string(table()->numberOfRowsInSection(section));
        }
        return text;
    }
    int sectionChanges()
    {
        // An entry of `events` is [id, event name, detail], so the name to compare is at index 1.
        // Script numbers come back as doubles, hence the cast.
        return static_cast<int>(
            eval("events.filter(function (e) { return e[1] === 'sectionchanged'; }).length").get<double>());
    }
};

TEST_F(SectionListTest, TheTagAndItsMethods)
{
    const XQClass* cls = QNTComponentClassForType("section-list");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls, XQRuntime::getClass("QNTSectionListComponent"));
    auto info = QNTComponentRegistry::shared().infoForType("section-list");
    for (const char* method : { "load", "insert", "delete", "update", "scrollTo" }) {
        // Starts as true in each round, so the check for false below proves that canInvokeMethod
        // wrote the flag and did not merely leave it alone.
        bool sync = true;
        EXPECT_TRUE(info->canInvokeMethod(method, sync)) << method;
        EXPECT_FALSE(sync) << method;
    }
}

// Sections that are not dictionaries with a "data" array have no rows; every section gets a
// header bound to the whole section.
TEST_F(SectionListTest, SectionsRowsAndHeaders)
{
    // One section with rows, one without a "data" array and one that is a plain string: the three
    // must sit side by side without shifting each other's rows or headers.
    loadBody(
        sectionList({}, "sl.call('load', { data: [{ title: 'A', data: [1, 2] }, { title: 'B' }, 'x'] });"));
    EXPECT_EQ(shape(), "A:2,B:0,\"x\":0");
    EXPECT_EQ(textOfHeader(0), "A");
    EXPECT_EQ(textOfHeader(1), "B");
    // The string 'x' has no title to bind, so the header exists but its text attribute does not.
    EXPECT_EQ(textOfHeader(2), "<unbound>");
    EXPECT_EQ(textOfRow(0, 1), "2");
    EXPECT_EQ(table()->rectForHeaderInSection(0), ui::Rect(0, 0, 375, 30));
    EXPECT_EQ(table()->rectForRow({ 0, 0 }), ui::Rect(0, 30, 375, 50));
    // The first section takes 30 for its header and 2 * 50 for its rows, which puts the next
    // header at 130.
    EXPECT_EQ(table()->rectForHeaderInSection(1).origin.y, 130);
    // 130 for section A, then 30 for each of the two sections that have only a header: 190.
    EXPECT_EQ(table()->contentSize().height, 190);
    // Templates stay aside; the rows use the type "cell" and the first template.
    EXPECT_TRUE(list()->subcomponents().empty());
    EXPECT_EQ(list()->cellTypeOfItem(base::Value(1)), "cell");
    auto cell = std::dynamic_pointer_cast<QNTListViewCell>(table()->cellForRow({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "cell");
}

TEST_F(SectionListTest, RowsChooseTheirTemplateByType)
{
    // Both spellings of the key and of the type are given with different values, to show which one
    // counts. The key is 'k' and the second template's type is 'bb', the camel-case ones: { k:
    // 'bb' } gets B, while { k: 'b' } matches no template and { other: 'bb' } has no type, so both
    // fall back to the first template, A.
    loadBody(R"(
        var sl = document.createElement('section-list', { id: 'sl', style: 'height: 300px', cellTypeKey: 'k', 'cell-type-key': 'other' });
        var a = document.createElement('cell', { cellType: 'a', style: 'height: 20px' });
        a.appendChild(document.createElement('text', { text: 'A' }));
        var b = document.createElement('cell', { 'cell-type': 'b', cellType: 'bb', style: 'height: 20px' });
        b.appendChild(document.createElement('text', { text: 'B' }));
        sl.appendChild(a); sl.appendChild(b);
        body.appendChild(sl);
        sl.call('load', { data: [{ data: [{ k: 'bb' }, { k: 'a' }, { k: 'b' }, { other: 'bb' }] }] });)");
    EXPECT_EQ(textOfRow(0, 0), "B");
    EXPECT_EQ(textOfRow(0, 1), "A");
    EXPECT_EQ(textOfRow(0, 2), "A");
    EXPECT_EQ(textOfRow(0, 3), "A");
    // No section header template: empty headers of no height.
    EXPECT_EQ(table()->rectForRow({ 0, 0 }).origin.y, 0);
}

TEST_F(SectionListTest, TheRowEstimate)
{
    // `before` is the estimate while the list has no data and `after` the one once rows have been
    // laid out; 0 stands for no estimate yet.
    struct Case {
        const char* attributes;
        double before;
        double after;
    };
    // A given '30' is reported as 44 while '70' is kept as it is. The hyphenated spelling has no
    // effect: like the list without an attribute, it starts at 0 and takes 50 from the rows shown.
    for (const Case& c :
        { Case { ", estimatedHeight: '30'", 44, 44 }, Case { ", estimatedHeight: '70'", 70, 70 },
            Case { ", 'estimated-height': '70'", 0, 50 }, Case { "", 0, 50 } }) {
        SCOPED_TRACE(c.attributes);
        // A new page per case, because an estimate once taken stays with its list and would leak
        // into the next case.
        makePage();
        loadBody(sectionList(c.attributes));
        EXPECT_EQ(list()->estimatedHeight(), c.before);
        if (c.before == 0) {
            // With neither an estimate nor a row to learn from, the table is told 300, the list's
            // own height.
            EXPECT_EQ(list()->tableViewEstimatedHeightForRow(*table(), { 0, 0 }), 300);
        }
        eval("els.sl.call('load', { data: sections(3, 4) })");
        frame();
        EXPECT_EQ(list()->estimatedHeight(), c.after);
        // A second, much shorter load must leave the estimate as it was.
        eval("els.sl.call('load', { data: [{ data: ['one'] }] })");
        EXPECT_EQ(list()->estimatedHeight(), c.after);
    }
}

TEST_F(SectionListTest, DataMethodsChangeTheRightSections)
{
    struct Case {
        const char* method;
        const char* param;
        const char* shape;
    };
    // Indexes refer to the list as it was before the call: deleting '3' and 0 leaves S1 and S2. A
    // numeric string counts as a number, a repeated index deletes once, and -1, 9 and {} are
    // passed over. An update at 4 is past the last section, 3, and a load whose data is no array
    // changes nothing.
    const Case cases[] = {
        { "insert", "{ data: sections(2, 1, 'N'), position: 'start' }", "N0:1,N1:1,S0:3,S1:3,S2:3,S3:3" },
        { "insert", "{ data: sections(1, 2, 'N') }", "S0:3,S1:3,S2:3,S3:3,N0:2" },
        { "insert", "{ data: [] }", "S0:3,S1:3,S2:3,S3:3" },
        { "delete", "{ indexs: [1, 1] }", "S0:3,S2:3,S3:3" },
        { "delete", "{ indexs: ['3', 0, -1, 9, {}] }", "S1:3,S2:3" },
        { "delete", "{ indexs: [] }", "S0:3,S1:3,S2:3,S3:3" },
        { "update", "{ item: { title: 'U', data: [1] }, index: 2 }", "S0:3,S1:3,U:1,S3:3" },
        { "update", "{ item: { title: 'U', data: [1] }, index: 4 }", "S0:3,S1:3,S2:3,S3:3" },
        { "load", "{ data: sections(1, 5, 'L') }", "L0:5" },
        { "load", "{ data: 5 }", "S0:3,S1:3,S2:3,S3:3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.param);
        makePage();
        // Four sections of three rows, S0 to S3, are the starting point that the expected shapes
        // are written against.
        loadBody(sectionList({}, "sl.call('load', { data: sections(4, 3) });"));
        eval(std::string("els.sl.call('") + c.method + "', " + c.param + ")");
        frame();
        EXPECT_EQ(shape(), c.shape);
        // What is shown is what the sections say.
        for (const auto& path : table()->indexPathsForVisibleRows()) {
            // The item is read as a string, so the rows on screen must be strings. Section U holds
            // the number 1, but it follows two sections of 180 and a header, at y 390, below the
            // 300 that the list shows, so the loop does not meet it.
            const auto& rows = list()->rowsOfSection(path.section);
            EXPECT_EQ(
                textOfRow(path.section, path.row), rows[static_cast<size_t>(path.row)].get<std::string>());
        }
    }
}

// Two sections inserted at the start of a list showing its top: they go above and the old first
// section's first row stays at the top.
TEST_F(SectionListTest, InsertingAtTheStartKeepsTheFirstRowOnTop)
{
    loadBody(sectionList({}, "sl.call('load', { data: sections(4, 3) });"));
    eval("els.sl.call('insert', { data: sections(2, 1, 'N'), position: 'start' })");
    frame();
    // By the template heights each new section is 30 + 50 = 80 high, so the old first section
    // begins at 160 and its first row at 190. The 30 taken off leaves room for its header, which
    // makes the offset 160.
    EXPECT_EQ(table()->rectForRow({ 0, 2 }).origin.y - 30, table()->contentOffset().y);
    auto visible = table()->indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    // Row 0 of section 2. The inserted sections end exactly where the view begins, so none of
    // their rows counts as visible.
    EXPECT_EQ(visible.front(), (ui::IndexPath { 0, 2 }));
}

// "update" with "updateUI" false replaces the section without redrawing it.
TEST_F(SectionListTest, AnUpdateWithoutRedrawing)
{
    loadBody(sectionList({}, "sl.call('load', { data: sections(2, 2) });"));
    eval("els.sl.call('update', { item: { title: 'Q', data: ['q0', 'q1'] }, index: 0, updateUI: false })");
    frame();
    EXPECT_EQ(textOfHeader(0), "S0");
    EXPECT_EQ(textOfRow(0, 0), "S0R0");
    // The same item again, this time with the redraw: the texts that stayed S0 and S0R0 above must
    // now turn into Q and q0.
    eval("els.sl.call('update', { item: { title: 'Q', data: ['q0', 'q1'] }, index: 0 })");
    frame();
    EXPECT_EQ(textOfHeader(0), "Q");
    EXPECT_EQ(textOfRow(0, 0), "q0");
}

TEST_F(SectionListTest, ScrollToASectionOrAnEnd)
{
    struct Case {
        const char* param;
        // A function instead of a number, because the expected offset is read from the table's own
        // rects after the scroll.
        std::function<double(ui::TableView&)> expected;
    };
    // Five sections of 180 make 900, so the largest offset is 600. Section 2 begins at 360 and its
    // first row at 390, less the header's 30. Section 9 does not exist, and the y given beside it
    // is not used either; 'middle' is no known end. Both leave the list at 0.
    const Case cases[] = {
        // The first row of section 2 below its floating header, at once.
        { "{ section: 2, animated: true }",
            [](ui::TableView& t) {
                return t.rectForRow({ 0, 2 }).minY() - 30;
            } },
        { "{ section: '1' }",
            [](ui::TableView& t) {
                return t.rectForRow({ 0, 1 }).minY() - 30;
            } },
        { "{ section: 9, y: 100 }", [](ui::TableView&) { return 0.0; } },
        { "{ position: 'lower', animated: false }",
            [](ui::TableView& t) { return t.maximumContentOffset().y; } },
        { "{ position: 'upper', animated: false }", [](ui::TableView&) { return 0.0; } },
        { "{ position: 'middle' }", [](ui::TableView&) { return 0.0; } },
        // The scroll component's request.
        { "{ x: 0, y: 100, animated: false }", [](ui::TableView&) { return 100.0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        makePage();
        // The estimate equals the real row height, so the rects of rows not yet laid out are exact
        // from the start.
        loadBody(sectionList(", estimatedHeight: '50'", "sl.call('load', { data: sections(5, 3) });"));
        eval(std::string("els.sl.call('scrollTo', ") + c.param + ")");
        // The requests that name a section must have arrived before the clock moves, even the one
        // that asks for an animation.
        if (std::string(c.param).find("section") != std::string::npos) {
            EXPECT_EQ(table()->contentOffset().y, c.expected(*table())) << "at once";
        }
        // A second lets the animated scrolls finish before the offset is compared.
        m_clock.advance(1);
        frame();
        EXPECT_EQ(table()->contentOffset().y, c.expected(*table()));
    }
    // "lower" animates to the last row of the last section.
    eval("els.sl.call('scrollTo', { position: 'lower' })");
    m_clock.advance(1);
    frame();
    // Row 2 of section 4, the last row. The checks below ask that it lies wholly inside the view,
    // not for an exact offset.
    ui::Rect last = table()->rectForRow({ 2, 4 });
    EXPECT_GT(table()->contentOffset().y, 0);
    EXPECT_LE(last.maxY(), table()->contentOffset().y + table()->bounds().height());
    EXPECT_GE(last.minY(), table()->contentOffset().y);
    // "upper" from below goes back to the top.
    eval("els.sl.call('scrollTo', { section: 3 })");
    eval("els.sl.call('scrollTo', { position: 'upper' })");
    m_clock.advance(1);
    EXPECT_EQ(table()->contentOffset().y, 0);
}

// Scrolling past section boundaries reports the section of the first visible row as headers
// come and go; the floating header shows the section on top.
TEST_F(SectionListTest, SectionChangedFiresWhileScrolling)
{
    loadBody(sectionList(", estimatedHeight: '50'", "sl.call('load', { data: sections(6, 3) });"));
    // Drops what the first layout reported, so the count below comes from scrolling.
    clearEvents();
    std::vector<long> reported;
    // A scroll lays the table out frame after frame; the reports of a layout come once it has ended.
    for (double y = 0; y <= 600; y += 20) {
        // Steps of 20 are smaller than a row, so no section is jumped over. The layout makes the
        // headers come and go, and the frame after it lets the report be delivered before the next
        // step.
        table()->setContentOffset({ 0, y });
        table()->layoutIfNeeded();
        frame();
    }
    std::string all = events();
    EXPECT_GT(sectionChanges(), 2) << all;
    // Each report names the section of the first visible row at that moment.
    EXPECT_EQ(
        eval("events[events.length - 1][2].section"), table()->indexPathsForVisibleRows().front().section);
    // The scroll ends at 600, inside section 3, which spans 540 to 720. Sections 1 and 3 must both
    // have been named on the way there.
    EXPECT_NE(all.find("{\"section\":1}"), std::string::npos) << all;
    EXPECT_NE(all.find("{\"section\":3}"), std::string::npos) << all;
    long top = table()->indexPathsForVisibleRows().front().section;
    // The header of the top section floats: its y follows the content offset and not the place
    // where the section begins.
    EXPECT_EQ(table()->headerViewForSection(top)->frame().origin.y, table()->contentOffset().y);
    EXPECT_EQ(textOfHeader(top), "S" + std::to_string(top));

    // Not listening: no reports.
    eval("void els.sl.removeEventListener('sectionchanged')");
    // The frame comes before clearEvents(), so whatever it still delivers is not counted as a
    // report made after the listener went.
    frame();
    clearEvents();
    table()->setContentOffset({ 0, 0 });
    table()->layoutIfNeeded();
    frame();
    EXPECT_EQ(sectionChanges(), 0);
}

// A page that listens to "sectionchanged" sees the same list as one that does not: its listener
// runs after the table's update, not in the middle of it, whatever the page calls.
TEST_F(SectionListTest, ListeningToSectionChangesLeavesUpdatesAsTheyAre)
{
    // Runs the same calls on a new page and returns a text of everything seen, so that two runs
    // can be compared as strings.
    auto snapshot = [&](bool listening) {
        makePage();
        // In both runs a listener that stores the section in window.last is in place when the data
        // is loaded. The quiet run takes it off right after loadBody(), before the first call that
        // is recorded.
        loadBody(sectionList(", estimatedHeight: '50'",
            std::string(listening ? "" : "sl.removeEventListener('sectionchanged');")
                + "sl.addEventListener('sectionchanged', function (e) { window.last = e.detail.section; });"
                  "sl.call('load', { data: sections(6, 3) });"));
        if (!listening)
            eval("void els.sl.removeEventListener('sectionchanged')");
        frame();
        std::string shot;
        // Records each header as "section@y+height", such as "0@0+30", followed by the texts of
        // the visible rows.
        auto look = [&] {
            frame();
            long count = table()->numberOfSections();
            for (long section = 0; section < count; ++section) {
                ui::Rect header = table()->rectForHeaderInSection(section);
                shot += std::to_string(section) + "@" + std::to_string(int(header.minY())) + "+"
                    + std::to_string(int(header.height())) + " ";
            }
            for (const auto& path : table()->indexPathsForVisibleRows())
                shot += textOfRow(path.section, path.row) + " ";
            shot += "| ";
        };
        for (const char* call : { "els.sl.call('delete', { indexs: [1] })",
                 "els.sl.call('update', { item: { title: 'U', data: ['u0', 'u1', 'u2', 'u3'] }, index: 0 })",
                 "els.sl.call('insert', { data: sections(2, 2, 'N'), position: 'start' })",
                 "els.sl.call('load', { data: sections(3, 4, 'L') })" }) {
            eval(std::string("void ") + call);
            look();
            // A look at 200 shows sections further down. Going back to 0 afterwards gives the next
            // call the same starting point in both runs.
            table()->setContentOffset({ 0, 200 });
            look();
            table()->setContentOffset({ 0, 0 });
        }
        return shot;
    };
    // The quiet run has to come first: window.last is read below from the page that the last run
    // left behind.
    std::string quiet = snapshot(false);
    EXPECT_EQ(snapshot(true), quiet);
    EXPECT_NE(eval("String(window.last)").get<std::string>(), "undefined")
        << "the listener heard the changes";
}

// A tap inside a section header reaches the template element with the index 0; a row's with its row.
TEST_F(SectionListTest, EventsFromHeadersCarryTheIndexZero)
{
    // Taps are sent through a window, so the page must be in one before it is loaded.
    inWindow();
    loadBody(sectionList({}, "sl.call('load', { data: sections(3, 3) });"));
    // The header of section 1 and not of section 0: an index taken from the section would show up
    // as 1.
    auto header = std::dynamic_pointer_cast<QNTTableViewHeaderFooterView>(table()->headerViewForSection(1));
    ASSERT_TRUE(header && header->component());
    // The mark is appended after the title in the template, so it is the last child of the clone.
    auto mark = header->component()->subcomponents().back();
    clearEvents();
    ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*mark->view())).wait(0.5);
    EXPECT_EQ(events(), R"([["mark","click",0]])");
}

// A list whose parts are all gone leaves nothing of its clones behind.
TEST_F(SectionListTest, DestroyingTheListLeavesNothingBehind)
{
    // A page with a body and one view gives the count to come back to; the second page has the
    // same two beside its list.
    loadBody("var keep = document.createElement('view'); body.appendChild(keep);");
    size_t empty = m_page->componentManager()->componentCount();
    makePage();
    loadBody(sectionList(
        {}, "sl.call('load', { data: sections(5, 5) }); body.appendChild(document.createElement('view'));"));
    // The list, its two templates and their children are six components, so more than ten extra
    // means that clones are being counted too.
    EXPECT_GT(m_page->componentManager()->componentCount(), empty + 10);
    eval("els.sl.destroy()");
    frame();
    EXPECT_EQ(m_page->componentManager()->componentCount(), empty);
}

// Deleting every other section of 20,000 in one call leaves the other half, in order; inserting
// many at the start puts them first.
TEST_F(SectionListTest, HalfOfTwentyThousandSectionsDeleteInOneCall)
{
    // Here the load follows the whole script, so the list is already in the body when the 20,000
    // sections arrive.
    loadBody(sectionList() + "\nsl.call('load', { data: sections(20000, 2) });");
    frame();
    // `gone` holds the 10,000 even indexes from 0 to 19998. The callback counts its calls, so a
    // second answer would be noticed.
    eval("var gone = []; for (var i = 0; i < 20000; i += 2) gone.push(i);"
         "window.answered = 0; els.sl.call('delete', { indexs: gone }, function () { answered++; })");
    m_clock.advance(0.1);
    frame();
    EXPECT_EQ(eval("answered"), 1);
    const auto& left = list()->dataArray();
    ASSERT_EQ(left.size(), 10000u);
    for (size_t section = 0; section < left.size(); ++section) {
        // With the even ones gone, place k holds S(2k + 1): place 0 is S1, place 1 is S3.
        if (left[section].value("title", std::string()) != "S" + std::to_string(2 * section + 1)) {
            ADD_FAILURE() << "section " << section << " is " << left[section].dump();
            // Stops at the first mismatch; one misplaced section would otherwise fail thousands of
            // times.
            break;
        }
    }
    EXPECT_EQ(table()->numberOfSections(), 10000);
    EXPECT_EQ(textOfRow(0, 0), "S1R0");
    EXPECT_EQ(textOfRow(0, 1), "S1R1");
    eval("els.sl.call('insert', { data: sections(3000, 1, 'N'), position: 'start' })");
    frame();
    EXPECT_EQ(table()->numberOfSections(), 13000);
    // The new sections take places 0 to 2999 in their own order, and the old first one moves to
    // 3000.
    EXPECT_EQ(list()->dataArray()[2999].value("title", std::string()), "N2999");
    EXPECT_EQ(list()->dataArray()[3000].value("title", std::string()), "S1");
}

// A list loaded before it has a height shows its rows once the height comes, whenever and from
// wherever it comes, and scrolls to a section as one styled at creation. Each case builds the list
// (`sl`, in the holder `box`) with the statements before contentLoaded, those after it, and then,
// a frame later, the later ones.
struct SectionListHeightCase {
    const char* what;
    const char* beforeLoaded;
    const char* afterLoaded;
    // Empty when the case has no later step. This text runs in an eval of its own, outside the
    // function that built the page, so it can use els, sections and box, which are set on window.
    const char* later;
};

TEST_F(SectionListTest, ALoadWaitsForTheHeightThatComesLater)
{
    const char* loadRows = "els.sl.call('load', { data: sections(4, 3) });";
    const char* tall = "els.sl.setAttributes({ style: 'height: 300px' });";
    // LOAD and TALL are placeholders that expand() replaces by the statements above, so their
    // order within a text is the order of the calls.
    const std::vector<SectionListHeightCase> cases = {
        { "styled before contentLoaded", "TALL LOAD", "", "" },
        { "styled after contentLoaded, then loaded", "", "TALL LOAD", "" },
        { "loaded, then styled after contentLoaded", "", "LOAD TALL", "" },
        { "loaded before contentLoaded, styled after it", "LOAD", "TALL", "" },
        { "loaded, then styled a frame later", "", "LOAD", "TALL" },
        { "loaded 100 high, then made taller", "els.sl.setAttributes({ style: 'height: 100px' }); LOAD", "",
            "TALL" },
        { "given its height by its holder a frame later", "sl.setAttributes({ style: 'flex: 1' }); LOAD", "",
            "box.setAttributes({ style: 'height: 300px' });" },
    };
    // Replaces until the name is no longer found, so a statement must not contain its own
    // placeholder, or the loop would not end.
    auto expand = [&](std::string text) {
        for (auto [name, statement] : { std::pair { "LOAD", loadRows }, std::pair { "TALL", tall } }) {
            for (size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, std::strlen(name), statement);
        }
        return text;
    };
    // The visible rows of the first case, which the later cases have to match.
    std::string shown;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        makePage();
        // Calls document.contentLoaded() itself instead of using loadBody(), so that statements
        // can be put on either side of it.
        load(R"(
page.onStart(function () {
var body = document.createElement('body', { style: 'width: 375px; height: 600px' });
window.els = { body: body };
window.sections = function (n, rows) {
  var list = [];
  for (var s = 0; s < n; s++) {
    var data = [];
    for (var r = 0; r < rows; r++) data.push('S' + s + 'R' + r);
    list.push({ title: 'S' + s, data: data });
  }
  return list;
};
var box = window.box = document.createElement('view', { id: 'box' });
var sl = els.sl = document.createElement('section-list', { id: 'sl' });
var cell = document.createElement('cell', { style: 'height: 50px' });
cell.appendChild(document.createElement('text', { text: '$bind.item' }));
var head = document.createElement('section-header', { style: 'height: 30px' });
head.appendChild(document.createElement('text', { text: '$bind.item.title' }));
sl.appendChild(cell);
sl.appendChild(head);
box.appendChild(sl);
body.appendChild(box);
)" + expand(entry.beforeLoaded)
            + "\ndocument.contentLoaded();\n" + expand(entry.afterLoaded) + "\n});");
        ASSERT_TRUE(m_delegate->exceptions.empty()) << m_delegate->exceptions[0];
        frame();
        // The frame before this lets the list be laid out without its final height first, which is
        // the point of the cases with a later step.
        if (*entry.later) {
            eval("void " + expand(entry.later));
            frame();
        }
        frame();
        // In the last case this height comes from the holder: the list has flex 1 and the box
        // becomes 300 high.
        EXPECT_EQ(list()->calculatedFrame().size.height, 300);
        std::string rows;
        for (const auto& path : table()->indexPathsForVisibleRows())
            rows += textOfRow(path.section, path.row) + " ";
        if (shown.empty())
            shown = rows;
        EXPECT_EQ(rows, shown);
        EXPECT_NE(rows.find("S0R0"), std::string::npos) << rows;
        eval("els.sl.call('scrollTo', { section: 2 })");
        frame();
        auto visible = table()->indexPathsForVisibleRows();
        ASSERT_FALSE(visible.empty());
        // Section 2 begins after two sections of 180, so the offset is 360, with its header
        // floating at the top.
        EXPECT_EQ(table()->contentOffset().y, table()->rectForRow({ 0, 2 }).minY() - 30);
        EXPECT_EQ(textOfHeader(2), "S2");
    }
}
