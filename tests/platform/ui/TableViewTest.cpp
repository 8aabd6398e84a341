#include "platform/ui/TableView.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using namespace ui;

namespace {

// A view as high as it says, like a component's view that reports its laid-out size.
class SizedView : public View {
public:
    double height = 44;
    Size intrinsicContentSize() const override { return { NoIntrinsicMetric, height }; }
};

// Pins `body` to the four edges of `container`, as the list components host their content.
void pinToEdges(const std::shared_ptr<View>& container, const std::shared_ptr<View>& body)
{
    container->addSubview(body);
    body->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto attribute :
        { LayoutAttribute::Top, LayoutAttribute::Right, LayoutAttribute::Bottom, LayoutAttribute::Left })
        LayoutConstraint::create(container, attribute, body, attribute)->setActive(true);
}

struct Rows;

// A cell that shows one row id; its height is its body's intrinsic height, found through the
// cell's own fitting (the default), which it counts per row.
class IdCell : public TableViewCell {
public:
    IdCell(std::string identifier, Rows& rows)
        : TableViewCell(std::move(identifier))
        , rows(rows)
    {
    }
    Size systemLayoutSizeFitting(const Size& size) const override;

    Rows& rows;
    int rowId = -1;
    std::shared_ptr<SizedView> body = std::make_shared<SizedView>();
};

// Data source and delegate: sections of row ids, cells recycled by the parity of the id, counts
// of what the table asked and a check that display calls pair up per cell and header.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::vector<int>> sections;
    std::function<double(int)> heightOf = [](int id) { return 40.0 + (id % 3) * 10; };
    std::map<std::string, int> created;
    std::map<int, int> measures;
    std::map<int, int> heightQuestions;
    std::set<const View*> displayed;
    std::set<const View*> displayedHeaders;
    bool unbalanced = false;
    std::set<const View*> displayedFooters;
    bool withHeaders = false;
    bool withFooters = false;
    int footersCreated = 0;
    double headerHeight = 30;
    int headersCreated = 0;

    static std::vector<int> ids(int count, int first = 0)
    {
        std::vector<int> result(static_cast<size_t>(count));
        std::iota(result.begin(), result.end(), first);
        return result;
    }
    int idAt(const IndexPath& p) const
    {
        return sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)];
    }

    long numberOfSections(TableView&) override { return static_cast<long>(sections.size()); }
    long numberOfRowsInSection(TableView&, long section) override
    {
        return static_cast<long>(sections[static_cast<size_t>(section)].size());
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override
    {
        int id = idAt(path);
        std::string identifier = id % 2 ? "odd" : "even";
        auto cell = std::dynamic_pointer_cast<IdCell>(table.dequeueReusableCell(identifier));
        if (!cell) {
            cell = std::make_shared<IdCell>(identifier, *this);
            pinToEdges(cell->contentView(), cell->body);
            ++created[identifier];
        }
        cell->rowId = id;
        cell->body->height = heightOf(id);
        return cell;
    }
    std::optional<double> heightForRow(TableView&, const IndexPath& path) override
    {
        ++heightQuestions[idAt(path)];
        return std::nullopt;
    }
    std::shared_ptr<View> viewForHeaderInSection(TableView& table, long section) override
    {
        if (!withHeaders)
            return nullptr;
        auto view = table.dequeueReusableHeaderFooterView("header");
        if (!view) {
            view = TableViewHeaderFooterView::create("header");
            auto body = std::make_shared<SizedView>();
            pinToEdges(view->contentView(), body);
            ++headersCreated;
        }
        std::static_pointer_cast<SizedView>(view->contentView()->subviews().front())->height = headerHeight;
        view->setTag(section);
        return view;
    }
    std::shared_ptr<View> viewForFooterInSection(TableView& table, long section) override
    {
        if (!withFooters)
            return nullptr;
        auto view = table.dequeueReusableHeaderFooterView("footer");
        if (!view) {
            view = TableViewHeaderFooterView::create("footer");
            auto body = std::make_shared<SizedView>();
            body->height = 10;
            pinToEdges(view->contentView(), body);
            ++footersCreated;
        }
        view->setTag(section);
        return view;
    }
    void willDisplayFooterView(TableView&, View& view, long) override
    {
        unbalanced |= !displayedFooters.insert(&view).second;
    }
    void didEndDisplayingFooterView(TableView&, View& view, long) override
    {
        unbalanced |= displayedFooters.erase(&view) != 1;
    }
    void willDisplayCell(TableView&, TableViewCell& cell, const IndexPath&) override
    {
        unbalanced |= !displayed.insert(&cell).second;
    }
    void didEndDisplayingCell(TableView&, TableViewCell& cell, const IndexPath&) override
    {
        unbalanced |= displayed.erase(&cell) != 1;
    }
    void willDisplayHeaderView(TableView&, View& view, long) override
    {
        unbalanced |= !displayedHeaders.insert(&view).second;
    }
    void didEndDisplayingHeaderView(TableView&, View& view, long) override
    {
        unbalanced |= displayedHeaders.erase(&view) != 1;
    }

    int totalCreated() const
    {
        int total = 0;
        for (const auto& [identifier, count] : created)
            total += count;
        return total;
    }
    double sumOfHeights(long section) const
    {
        double sum = 0;
        for (int id : sections[static_cast<size_t>(section)])
            sum += heightOf(id);
        return sum;
    }
};

Size IdCell::systemLayoutSizeFitting(const Size& size) const
{
    ++rows.measures[rowId];
    return TableViewCell::systemLayoutSizeFitting(size);
}

class TableViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        table = TableView::create({ 0, 0, 375, 600 });
        table->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
        table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
        rows = std::make_shared<Rows>();
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    void show()
    {
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->layoutIfNeeded();
    }
    void scrollTo(double y)
    {
        table->setContentOffset({ 0, y });
        window->layoutIfNeeded();
    }
    // The ids the shown cells show, in row order, checked against their rows.
    std::vector<int> shownIds()
    {
        std::vector<int> ids;
        for (const auto& cell : table->visibleCells()) {
            auto idCell = std::static_pointer_cast<IdCell>(cell);
            auto path = table->indexPathForCell(*cell);
            EXPECT_TRUE(path);
            if (path) {
                EXPECT_EQ(idCell->rowId, rows->idAt(*path));
                EXPECT_EQ(cell->frame(), table->rectForRow(*path));
            }
            EXPECT_FALSE(cell->isHidden());
            ids.push_back(idCell->rowId);
        }
        return ids;
    }
    void expectBalanced()
    {
        EXPECT_FALSE(rows->unbalanced);
        std::set<const View*> shown;
        for (const auto& cell : table->visibleCells())
            shown.insert(cell.get());
        EXPECT_EQ(rows->displayed, shown);
    }
    // On-screen y of a row's top.
    double screenY(const IndexPath& path) { return table->rectForRow(path).y() - table->contentOffset().y; }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, TenThousandRowsRecycleTheCellsOfTheFirstScreen)
{
    rows->sections = { Rows::ids(10000) };
    show();
    auto first = table->indexPathsForVisibleRows();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), (IndexPath { 0, 0 }));
    size_t mostVisible = first.size();
    EXPECT_EQ(static_cast<size_t>(rows->totalCreated()), mostVisible);
    EXPECT_EQ(shownIds().size(), mostVisible);

    // Through the whole list, a screen at a time and less.
    double y = 0;
    while (y < table->contentSize().height) {
        y += 230;
        scrollTo(std::min(y, table->maximumContentOffset().y));
        mostVisible = std::max(mostVisible, table->indexPathsForVisibleRows().size());
        if (table->contentOffset().y >= table->maximumContentOffset().y)
            break;
    }
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath { 9999, 0 }));
    // Each identifier may hold one more cell than was ever shown at once.
    EXPECT_LE(static_cast<size_t>(rows->totalCreated()), mostVisible + 2);
    EXPECT_LE(rows->totalCreated(), 20);
    EXPECT_EQ(shownIds().back(), 9999);
    expectBalanced();

    // Every row was measured once, as it came into view, so the content is exactly their sum.
    EXPECT_EQ(rows->measures.size(), 10000u);
    for (const auto& [id, count] : rows->measures)
        ASSERT_EQ(count, 1) << "row " << id;
    EXPECT_DOUBLE_EQ(table->contentSize().height, rows->sumOfHeights(0));
    EXPECT_DOUBLE_EQ(table->rectForRow({ 5000, 0 }).y(),
        std::accumulate(rows->sections[0].begin(), rows->sections[0].begin() + 5000, 0.0,
            [&](double sum, int id) { return sum + rows->heightOf(id); }));
    // At the end the last row ends at the bottom of the view.
    EXPECT_DOUBLE_EQ(table->rectForRow({ 9999, 0 }).maxY(), table->contentOffset().y + 600);
}

TEST_F(TableViewTest, OnlyRowsThatComeIntoViewAreAskedForTheirHeight)
{
    rows->sections = { Rows::ids(10000) };
    show();
    size_t firstScreen = rows->measures.size();
    EXPECT_EQ(firstScreen, table->indexPathsForVisibleRows().size());
    // Rows never shown count with the estimate (44).
    EXPECT_DOUBLE_EQ(table->rectForRow({ 9000, 1 }).height(), 0); // no such row
    EXPECT_DOUBLE_EQ(table->rectForRow({ 9000, 0 }).height(), 44);

    table->scrollToRow({ 9999, 0 }, TableViewScrollPosition::Bottom, false);
    EXPECT_DOUBLE_EQ(table->rectForRow({ 9999, 0 }).maxY(), table->contentOffset().y + 600);
    auto visible = table->indexPathsForVisibleRows();
    EXPECT_EQ(visible.back(), (IndexPath { 9999, 0 }));
    EXPECT_LE(rows->measures.size(), firstScreen + visible.size() + 2);
    EXPECT_EQ(rows->measures.size(), rows->heightQuestions.size());
    for (const auto& [id, count] : rows->measures)
        EXPECT_TRUE(id < 20 || id >= 9970) << "row " << id << " was measured";
    // The content is the estimates of the rows never shown plus what the shown ones measured.
    double expected = 0;
    for (int id = 0; id < 10000; ++id)
        expected += rows->measures.count(id) ? rows->heightOf(id) : 44;
    EXPECT_DOUBLE_EQ(table->contentSize().height, expected);
    expectBalanced();
}

TEST_F(TableViewTest, RowsMeasuredAboveTheTopKeepTheScreenSteady)
{
    rows->sections = { Rows::ids(10000) };
    rows->heightOf = [](int) { return 80.0; }; // every row higher than its estimate of 44
    show();
    table->scrollToRow({ 5000, 0 }, TableViewScrollPosition::Top, false);
    EXPECT_DOUBLE_EQ(screenY({ 5000, 0 }), 0);

    // Scrolling up brings rows measured at 80 into view above: row 5000 moves only as scrolled.
    for (int step = 1; step <= 10; ++step) {
        scrollTo(table->contentOffset().y - 30);
        ASSERT_DOUBLE_EQ(screenY({ 5000, 0 }), 30.0 * step) << "step " << step;
    }
    EXPECT_DOUBLE_EQ(table->rectForRow({ 4996, 0 }).height(), 80);

    // So does a finger dragging the content down, and the momentum after it.
    table->dragBegan();
    for (int step = 1; step <= 10; ++step) {
        table->dragMoved({ 0, 25.0 * step });
        window->layoutIfNeeded();
        ASSERT_DOUBLE_EQ(screenY({ 5000, 0 }), 300 + 25.0 * step) << "drag step " << step;
    }
    double before = table->contentOffset().y;
    double rowBefore = screenY({ 5000, 0 });
    table->dragEnded({ 0, 800 });
    for (int frame = 0; frame < 60; ++frame) {
        clock.advance(1.0 / 60);
        window->layoutIfNeeded();
    }
    double moved = before - table->contentOffset().y; // the unmeasured part of the move
    EXPECT_GT(screenY({ 5000, 0 }), rowBefore);
    EXPECT_LT(screenY({ 5000, 0 }) - rowBefore, moved + 81 * 20);
    auto visible = table->indexPathsForVisibleRows();
    for (const auto& path : visible)
        EXPECT_DOUBLE_EQ(table->rectForRow(path).height(), 80);
    EXPECT_LT(visible.front().row, 4990);
    expectBalanced();
}

TEST_F(TableViewTest, SectionHeadersStickAndArePushedByTheNext)
{
    rows->sections = { Rows::ids(20), Rows::ids(20, 100), Rows::ids(20, 200) };
    rows->heightOf = [](int) { return 50.0; };
    rows->withHeaders = true;
    table->setEstimatedRowHeight(50);
    table->setEstimatedSectionHeaderHeight(50); // measured at 30 as each comes into view
    show();
    auto header = [&](long section) { return table->headerViewForSection(section); };
    ASSERT_TRUE(header(0));
    EXPECT_EQ(header(0)->frame(), Rect(0, 0, 375, 30));
    EXPECT_EQ(table->rectForRow({ 0, 0 }).y(), 30);
    EXPECT_FALSE(header(1));

    struct Case {
        double offset;
        long section;
        double headerY;
    };
    // Section 0 runs from 0 to 30 + 20 * 50 = 1030; section 1's header is measured once seen.
    for (const Case& c : std::vector<Case> {
             { 300, 0, 300 }, // stuck at the top
             { 990, 0, 990 }, // still stuck: its bottom just reaches the end of its rows
             { 1010, 0, 1000 }, // pushed up: its bottom stays at the end of its rows
             { 1010, 1, 1030 }, // the next one arrives at its own place
             { 1500, 1, 1500 },
         }) {
        scrollTo(c.offset);
        ASSERT_TRUE(header(c.section)) << c.offset;
        EXPECT_DOUBLE_EQ(header(c.section)->frame().y(), c.headerY) << "offset " << c.offset;
        EXPECT_EQ(header(c.section)->tag(), c.section);
    }
    EXPECT_FALSE(header(0));
    // Headers sit above the cells.
    size_t headerIndex = table->subviewIndex(header(1).get());
    for (const auto& cell : table->visibleCells())
        EXPECT_LT(table->subviewIndex(cell.get()), headerIndex);

    // Down to the end and back: two header views serve all sections.
    for (double y = 0; y <= table->maximumContentOffset().y; y += 200)
        scrollTo(y);
    scrollTo(0);
    EXPECT_LE(rows->headersCreated, 2);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 3 * (30 + 20 * 50));
    EXPECT_EQ(rows->displayedHeaders.size(), 1u);
    expectBalanced();
}

TEST_F(TableViewTest, FootersFollowTheirRowsAndAreRecycled)
{
    rows->sections = { Rows::ids(5), Rows::ids(5, 100), Rows::ids(5, 200), Rows::ids(5, 300) };
    rows->heightOf = [](int) { return 50.0; };
    rows->withFooters = true;
    table->setEstimatedRowHeight(50);
    table->setFrame({ 0, 0, 375, 200 });
    show();
    // Footers are 10 high once shown; sections without a header view have a header of 0.
    auto footer = [&](long section) { return table->footerViewForSection(section); };
    EXPECT_FALSE(footer(0));
    scrollTo(100);
    ASSERT_TRUE(footer(0));
    EXPECT_EQ(footer(0)->frame(), Rect(0, 250, 375, 10));
    EXPECT_EQ(table->rectForRow({ 0, 1 }).y(), 260);
    EXPECT_EQ(table->rectForSection(0), Rect(0, 0, 375, 260));
    for (double y = 100; y <= table->maximumContentOffset().y; y += 100)
        scrollTo(y);
    scrollTo(table->maximumContentOffset().y); // the last footer, at the very end, comes into view
    scrollTo(table->maximumContentOffset().y);
    EXPECT_LE(rows->footersCreated, 2);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 4 * 260);
    EXPECT_LE(rows->displayedFooters.size(), 1u);
    for (const auto* view : rows->displayedFooters)
        EXPECT_EQ(view->tag(), 3);
    expectBalanced();
}

TEST_F(TableViewTest, DataChangesMoveTheRightRows)
{
    struct Case {
        const char* name;
        std::function<void(Rows&, TableView&)> change;
        std::vector<std::vector<int>> expected;
    };
    const std::vector<Case> cases {
        { "insert rows",
            [](Rows& r, TableView& t) {
                r.sections[0].insert(r.sections[0].begin() + 2, { 100, 101 });
                t.insertRows({ { 2, 0 }, { 3, 0 } });
            },
            { { 0, 1, 100, 101, 2, 3, 4, 5 }, { 10, 11 } } },
        { "delete rows",
            [](Rows& r, TableView& t) {
                r.sections[0].erase(r.sections[0].begin() + 3);
                r.sections[0].erase(r.sections[0].begin());
                t.deleteRows({ { 3, 0 }, { 0, 0 }, { 3, 0 } });
            },
            { { 1, 2, 4, 5 }, { 10, 11 } } },
        { "reload a row",
            [](Rows& r, TableView& t) {
                r.sections[0][1] = 200;
                t.reloadRows({ { 1, 0 } });
            },
            { { 0, 200, 2, 3, 4, 5 }, { 10, 11 } } },
        { "delete and insert in one update",
            [](Rows& r, TableView& t) {
                r.sections[0].erase(r.sections[0].begin());
                r.sections[0].insert(r.sections[0].begin() + 1, 300);
                t.beginUpdates();
                t.insertRows({ { 1, 0 } }); // after the deletion
                t.deleteRows({ { 0, 0 } }); // before it
                t.endUpdates();
            },
            { { 1, 300, 2, 3, 4, 5 }, { 10, 11 } } },
        { "insert a section",
            [](Rows& r, TableView& t) {
                r.sections.insert(r.sections.begin(), { 50, 51 });
                t.insertSections({ 0 });
            },
            { { 50, 51 }, { 0, 1, 2, 3, 4, 5 }, { 10, 11 } } },
        { "delete a section",
            [](Rows& r, TableView& t) {
                r.sections.erase(r.sections.begin());
                t.deleteSections({ 0 });
            },
            { { 10, 11 } } },
        { "reload a section",
            [](Rows& r, TableView& t) {
                r.sections[1] = { 70, 71, 72 };
                t.reloadSections({ 1 });
            },
            { { 0, 1, 2, 3, 4, 5 }, { 70, 71, 72 } } },
        { "counts the data source does not have reload everything",
            [](Rows& r, TableView& t) {
                r.sections[0] = { 9 };
                t.insertRows({ { 0, 1 } });
            },
            { { 9 }, { 10, 11 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rows->sections = { { 0, 1, 2, 3, 4, 5 }, { 10, 11 } };
        rows->heightOf = [](int id) { return id >= 100 ? 60.0 : 40.0; };
        show();
        c.change(*rows, *table);
        window->layoutIfNeeded();
        std::vector<int> all;
        for (const auto& section : c.expected)
            all.insert(all.end(), section.begin(), section.end());
        EXPECT_EQ(shownIds(), all);
        EXPECT_EQ(table->numberOfSections(), static_cast<long>(c.expected.size()));
        double height = 0;
        for (size_t s = 0; s < c.expected.size(); ++s) {
            EXPECT_EQ(
                table->numberOfRowsInSection(static_cast<long>(s)), static_cast<long>(c.expected[s].size()));
            height += rows->sumOfHeights(static_cast<long>(s));
        }
        EXPECT_DOUBLE_EQ(table->contentSize().height, height);
        expectBalanced();
        window->removeFromSuperview();
        table->removeFromSuperview();
    }
}

TEST_F(TableViewTest, EmptyUpdatePairMeasuresTheShownRowsAgain)
{
    rows->sections = { Rows::ids(100) };
    rows->heightOf = [](int) { return 50.0; };
    table->setEstimatedRowHeight(50);
    show();
    scrollTo(500); // row 10 at the top
    auto cell = std::static_pointer_cast<IdCell>(table->cellForRow({ 12, 0 }));
    ASSERT_TRUE(cell);
    cell->body->height = 90; // its content grew on its own
    auto top = std::static_pointer_cast<IdCell>(table->cellForRow({ 10, 0 }));
    top->body->height = 20;
    table->beginUpdates();
    table->endUpdates();
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(table->rectForRow({ 12, 0 }).height(), 90);
    EXPECT_DOUBLE_EQ(table->rectForRow({ 13, 0 }).y(), 13 * 50 + 40 - 30);
    EXPECT_DOUBLE_EQ(table->contentSize().height, 100 * 50 + 40 - 30);
    EXPECT_DOUBLE_EQ(screenY({ 10, 0 }), 0);
    expectBalanced();
}

TEST_F(TableViewTest, ScrollToRowPlacesTheRow)
{
    rows->sections = { Rows::ids(200) };
    rows->heightOf = [](int) { return 50.0; };
    table->setEstimatedRowHeight(50);
    show();
    struct Case {
        TableViewScrollPosition position;
        long row;
        double expectedOffset;
    };
    for (const Case& c : std::vector<Case> {
             { TableViewScrollPosition::Top, 40, 2000 }, { TableViewScrollPosition::Bottom, 40, 2050 - 600 },
             { TableViewScrollPosition::Middle, 40, 2025 - 300 },
             { TableViewScrollPosition::Top, 199, 200 * 50 - 600 }, // as far as the content goes
             { TableViewScrollPosition::None, 190, 200 * 50 - 600 }, // already visible: no move
             { TableViewScrollPosition::None, 20, 1000 }, // above: comes to the top
             { TableViewScrollPosition::None, 40, 2050 - 600 }, // below: comes to the bottom
         }) {
        table->scrollToRow({ c.row, 0 }, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expectedOffset) << "row " << c.row;
    }
    table->scrollToRow({ 0, 0 }, TableViewScrollPosition::Top, true);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    table->scrollToRow({ 5, 3 }, TableViewScrollPosition::Top, false); // no such row: nothing
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, TableHeaderAndFooterFrameTheSections)
{
    rows->sections = { Rows::ids(3) };
    rows->heightOf = [](int) { return 40.0; };
    auto header = View::create({ 0, 0, 10, 80 });
    auto footer = View::create({ 0, 0, 10, 30 });
    table->setTableHeaderView(header);
    table->setTableFooterView(footer);
    show();
    EXPECT_EQ(header->frame(), Rect(0, 0, 375, 80));
    EXPECT_EQ(table->rectForRow({ 0, 0 }), Rect(0, 80, 375, 40));
    EXPECT_EQ(footer->frame(), Rect(0, 200, 375, 30));
    EXPECT_DOUBLE_EQ(table->contentSize().height, 230);
    EXPECT_EQ(table->indexPathForRowAtPoint({ 5, 85 }), (IndexPath { 0, 0 }));
    EXPECT_EQ(table->indexPathForRowAtPoint({ 5, 199 }), (IndexPath { 2, 0 }));
    EXPECT_FALSE(table->indexPathForRowAtPoint({ 5, 40 }));
    EXPECT_FALSE(table->indexPathForRowAtPoint({ 5, 210 }));

    // The header takes a new height when it is set again.
    header->setFrame({ 0, 0, 375, 20 });
    table->setTableHeaderView(header);
    window->layoutIfNeeded();
    EXPECT_EQ(table->rectForRow({ 0, 0 }).y(), 20);
    EXPECT_EQ(footer->frame().y(), 140);
    EXPECT_EQ(table->rectForSection(0), Rect(0, 20, 375, 120));
    table->setTableHeaderView(nullptr);
    EXPECT_FALSE(header->superview());
    EXPECT_EQ(table->rectForRow({ 0, 0 }).y(), 0);
}

TEST_F(TableViewTest, RendersRowsUnderAFloatingHeader)
{
    rows->sections = { Rows::ids(30), Rows::ids(30, 100) };
    rows->withHeaders = true;
    rows->headerHeight = 40;
    rows->heightOf = [](int) { return 60.0; };
    table->setEstimatedRowHeight(60);
    table->setEstimatedSectionHeaderHeight(40);
    show();
    std::vector<Color> palette { Color { 1, 0.85, 0.85 }, Color { 0.85, 0.9, 1 } };
    // Section 0 ends at 40 + 30 * 60 = 1840, where section 1's header starts: at 1810 section 0's
    // header is pushed 10 points out of the top, section 1's lies below it, its rows from 70.
    scrollTo(1810);
    for (const auto& cell : table->visibleCells()) {
        auto idCell = std::static_pointer_cast<IdCell>(cell);
        idCell->body->setBackgroundColor(palette[static_cast<size_t>(idCell->rowId % 2)]);
        auto label = Label::create({ 16, 0, 300, 60 });
        label->setText("row " + std::to_string(idCell->rowId));
        idCell->body->addSubview(label);
    }
    for (long section = 0; section < 2; ++section) {
        auto view = table->headerViewForSection(section);
        ASSERT_TRUE(view);
        view->setBackgroundColor(section ? Color { 0.2, 0.4, 0.2 } : Color { 0.4, 0.2, 0.2 });
    }
    EXPECT_DOUBLE_EQ(table->headerViewForSection(0)->frame().y(), 1800);
    window->layoutIfNeeded();
    auto image = Renderer::render(*table, 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(Renderer::writePNG(image, XQ_BINARY_DIR "/test-output/ui/table-view.png"));
    auto at
        = [&](double x, double y) { return image->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    EXPECT_EQ(at(4, 10).r, 102); // section 0's header, over its last row
    EXPECT_EQ(at(4, 50).g, 102); // section 1's header
    EXPECT_EQ(at(4, 100).r, 255); // row 100
    EXPECT_LT(at(4, 100).g, 230);
    EXPECT_EQ(at(4, 140).b, 255); // row 101
}

} // namespace

// A jump past rows that turn out shorter than their estimate: the rows learnt at the top move the
// offset up (and the shorter content clamps it), uncovering rows above; they get their cells in
// the same layout pass, so no row on screen is left blank.
TEST_F(TableViewTest, AJumpToTheEndLeavesNoRowOnScreenWithoutItsCell)
{
    rows->sections = { Rows::ids(10000) };
    rows->heightOf = [](int id) { return id % 2 ? 20.0 : 30.0; }; // every row shorter than 44
    show();
    scrollTo(table->maximumContentOffset().y);
    // Read without laying out again: the cells shown against the rows that intersect the view.
    double top = table->contentOffset().y;
    double bottom = top + table->bounds().height();
    std::map<long, Rect> shown;
    for (const auto& view : table->subviews()) {
        if (auto cell = std::dynamic_pointer_cast<IdCell>(view); cell && !cell->isHidden())
            shown[cell->rowId] = cell->frame();
    }
    int checked = 0;
    for (long row = 9999; row >= 0; --row) {
        Rect rect = table->rectForRow({ row, 0 });
        if (rect.maxY() <= top)
            break;
        if (rect.minY() >= bottom)
            continue;
        ++checked;
        ASSERT_TRUE(shown.count(row)) << "row " << row << " at " << rect.minY() << ", view from " << top;
        EXPECT_EQ(shown[row], rect);
    }
    EXPECT_GE(checked, 20);
    EXPECT_DOUBLE_EQ(table->rectForRow({ 9999, 0 }).maxY(), bottom);
    expectBalanced();
}
