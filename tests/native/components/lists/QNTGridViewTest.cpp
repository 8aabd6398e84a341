/*
 * Checks a staggered grid at two levels: the layout alone, and the grid-view component driven by
 * scripts in a page. The layout tests feed a table of lengths through a fixture that is both data
 * source and layout delegate and counts length requests, then compare the resulting frames with a
 * separate calculation of the column rule. The page tests build a grid from script, call its data
 * and scroll methods and usually run frame() before reading frames, cells or offsets. Both levels
 * use one length formula, written in C++ and again in the page script, so the two copies must stay
 * equal.
 */
#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTCollectionView.h"
#include "native/components/lists/QNTCollectionViewCell.h"
#include "native/components/lists/QNTGridViewComponent.h"
#include "native/components/lists/QNTGridViewLayout.h"
#include "native/components/lists/QNTListFooterComponent.h"
#include "native/components/lists/QNTListHeaderComponent.h"
#include "native/core/QNTComponentManager.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageView.h"
#include "tests/native/components/lists/ListPageTest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace grid_view_test {

// The item lengths of the tables below: uneven, so that the columns take turns irregularly.
double lengthOfItem(long item)
{
    // Lengths run from 40 to 129: item 0 gives 40, item 1 gives 77, item 2 gives 114, and item 3
    // gives 61 because 111 % 90 is 21. makeItems in the page script uses the same formula for
    // itemHeight, so a change here has to be made there too.
    return 40 + static_cast<double>((item * 37) % 90);
}

// Where the staggered-column rule puts items of these lengths, worked out on its own: each item
// below the column that ends first (the lowest on a tie), `spacing` apart along the column; the
// first of a column at `start`.
std::vector<ui::Rect> expectedFrames(const std::vector<double>& lengths, int columns, double columnWidth,
    double crossSpacing, double mainSpacing, double start = 0, double crossStart = 0)
{
    std::vector<double> ends(static_cast<size_t>(columns), start);
    std::vector<ui::Rect> frames;
    for (double length : lengths) {
        size_t column = 0;
        for (size_t c = 1; c < ends.size(); ++c) {
            // The strict comparison keeps the leftmost column on a tie, so the first items fill
            // the empty columns from left to right.
            if (ends[c] < ends[column])
                column = c;
        }
        // Spacing goes between items and not before the first: with spacing 10, a column that
        // ended at 50 takes its next item at 60, while an empty one begins at start.
        double y = ends[column] > start ? ends[column] + mainSpacing : start;
        double rounded = QNTGridViewLayout::roundPixelValue(length);
        // The x step uses the exact column width while the frame's width is rounded to pixels, so
        // rounding does not add up from column to column.
        frames.push_back({ crossStart + (columnWidth + crossSpacing) * static_cast<double>(column), y,
            QNTGridViewLayout::roundPixelValue(columnWidth), rounded });
        ends[column] = y + rounded;
    }
    return frames;
}

// A collection view of `count` items whose lengths come from a table, counting how often the layout
// asks for one.
class GridFixture : public ui::CollectionViewDataSource, public QNTGridViewLayoutDelegate {
public:
    long numberOfItemsInSection(ui::CollectionView&, long) override { return static_cast<long>(lengths.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, const ui::IndexPath& path) override
    {
        return view.dequeueReusableCell("c", path);
    }
    double gridViewLayoutItemSizeForColumnWidth(QNTGridViewLayout&, double width, const ui::IndexPath& path) override
    {
        ++asked;
        lastWidth = width;
        // at() throws for a row past the table, so a layout that asks about an item that does not
        // exist fails loudly instead of reading stray memory.
        return lengths.at(static_cast<size_t>(path.row));
    }
    double headerHeightForGridViewLayout(QNTGridViewLayout&) override { return header; }
    double footerHeightForGridViewLayout(QNTGridViewLayout&) override { return footer; }

    std::vector<double> lengths;
    double header = 0;
    double footer = 0;
    int asked = 0;
    double lastWidth = 0;
};

// Wires fixture, layout and view together and shares ownership of the three for the length of a
// test. The constructor does not ask for a layout itself, so column settings and lengths can still
// be changed before the first layOut().
struct GridSetup {
    std::shared_ptr<GridFixture> fixture = std::make_shared<GridFixture>();
    std::shared_ptr<QNTGridViewLayout> layout = std::make_shared<QNTGridViewLayout>();
    std::shared_ptr<QNTCollectionView> view;

    explicit GridSetup(long count, const ui::Rect& frame = { 0, 0, 375, 600 })
    {
        for (long item = 0; item < count; ++item)
            fixture->lengths.push_back(lengthOfItem(item));
        layout->setDelegate(fixture);
        view = QNTCollectionView::create(frame, layout);
        view->registerCellClass<ui::CollectionViewCell>("c");
        view->setDataSource(fixture);
    }
    std::vector<ui::Rect> frames() const
    {
        std::vector<ui::Rect> frames;
        for (const auto& entry : layout->attributesArray())
            frames.push_back(entry->frame());
        return frames;
    }
    void layOut() { view->layoutIfNeeded(); }
};

} // namespace grid_view_test

using namespace grid_view_test;

// Columns from the count, the width and the stretch mode.
TEST(GridViewLayoutTest, ColumnsFollowCountWidthAndStretchMode)
{
    // A count or width of 0 stands for not given. Mode 1 is expected to share leftover width among
    // the columns, mode 2 among the gaps, and mode 0 to leave it over.
    struct Case {
        const char* name;
        unsigned long count;
        unsigned long width;
        unsigned mode;
        double viewWidth;
        unsigned long columns;
        double columnWidth;
        double spacing;
    };
    // With a width of 100 and gaps of 10, 375 holds floor((375 + 10) / (100 + 10)) = 3 columns; a
    // width of 400 still gives one. For three columns the equal share is (375 + 10) / 3 - 10,
    // about 118.33. A given width of 150 exceeds that share and falls back to it. A width of 100
    // fits: mode 1 widens the columns to the share, and mode 2 keeps 100 and spreads the remaining
    // 75 over two gaps of 37.5.
    const Case cases[] = {
        { "nothing given", 0, 0, 0, 375, 1, 375, 10 },
        { "a count", 2, 0, 0, 375, 2, 182.5, 10 },
        { "a width", 0, 100, 0, 375, 3, 100, 10 },
        { "a width wider than the view", 0, 400, 0, 375, 1, 400, 10 },
        { "count and width, none", 3, 100, 0, 375, 3, 100, 10 },
        { "count and width, column width", 3, 100, 1, 375, 3, (375 + 10) / 3.0 - 10, 10 },
        { "count and width, spacing width", 3, 100, 2, 375, 3, 100, 37.5 },
        { "equal share below the width, none", 3, 150, 0, 375, 3, (375 + 10) / 3.0 - 10, 10 },
        { "equal share below the width, spacing width", 3, 150, 2, 375, 3, (375 + 10) / 3.0 - 10, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GridSetup grid(0, { 0, 0, c.viewWidth, 600 });
        grid.layout->setColumnCount(c.count);
        grid.layout->setColumnWidth(c.width);
        grid.layout->setStretchMode(c.mode);
        EXPECT_EQ(grid.layout->calculatedColumnCount(), c.columns);
        EXPECT_DOUBLE_EQ(grid.layout->calculatedColumnWidth(), c.columnWidth);
        EXPECT_DOUBLE_EQ(grid.layout->calculatedCrossSpacing(), c.spacing);
    }
    // The expected value holds where a pixel is half a point, hence the check of the scale: 100.25
    // lies midway between 100 and 100.5 and goes up.
    if (ui::Screen::main().scale() == 2) {
        EXPECT_EQ(QNTGridViewLayout::roundPixelValue(100.25), 100.5);
    }
}

// A table of lengths in, frames out: four items by hand, then 1,000 items in two columns.
TEST(GridViewLayoutTest, ItemsGoBelowTheColumnThatEndsFirst)
{
    GridSetup small(0);
    small.fixture->lengths = { 100, 50, 70, 30 };
    small.layout->setColumnCount(2);
    small.layOut();
    double w = QNTGridViewLayout::roundPixelValue(182.5);
    // Items 0 and 1 open the columns, ending at 100 and 50. Item 2 goes right at 50 + 10 = 60 and
    // ends at 130; item 3 goes left at 110, since 100 is less than 130, and ends at 140, the
    // content height.
    std::vector<ui::Rect> hand = { { 0, 0, w, 100 }, { 192.5, 0, w, 50 }, { 192.5, 60, w, 70 }, { 0, 110, w, 30 } };
    EXPECT_EQ(small.frames(), hand);
    EXPECT_EQ(small.view->contentSize(), ui::Size(375, 140));

    GridSetup grid(1000);
    grid.layout->setColumnCount(2);
    grid.layOut();
    EXPECT_EQ(grid.fixture->asked, 1000);
    EXPECT_EQ(grid.fixture->lastWidth, 182.5);
    auto expected = expectedFrames(grid.fixture->lengths, 2, 182.5, 10, 10);
    ASSERT_EQ(grid.frames(), expected);
    double longest = 0;
    for (const auto& frame : expected)
        longest = std::max(longest, frame.maxY());
    EXPECT_EQ(grid.view->contentSize(), ui::Size(375, longest));
    // Only what lies in view has cells.
    EXPECT_LT(grid.view->visibleCells().size(), 30u);

    // A header of 50 and insets of 10: the first item of each column at 60; the footer after.
    GridSetup framed(0);
    // The header's quarter point is kept as it is: items start at 50.25 + 10 = 60.25, not at a
    // rounded value. Even the empty grid has a height, made of header, two insets and footer:
    // 100.25.
    framed.fixture->header = 50.25;
    framed.fixture->footer = 30;
    framed.layout->setSectionInset({ 10, 10, 10, 10 });
    framed.layOut();
    EXPECT_EQ(framed.view->contentSize(), ui::Size(375, 50.25 + 10 + 10 + 30));
    framed.fixture->lengths = { 20, 20, 20 };
    framed.layout->setColumnCount(2);
    framed.view->reloadData();
    framed.layOut();
    // The insets leave 355 points, which makes two columns of (355 - 10) / 2 = 172.5. For the
    // third item both columns end at 80.25, so the tie sends it left, 10 further down at 90.25.
    EXPECT_EQ(framed.frames()[0].origin, ui::Point(10, 60.25));
    EXPECT_EQ(framed.frames()[1].origin, ui::Point(10 + 172.5 + 10, 60.25));
    EXPECT_EQ(framed.frames()[2].origin, ui::Point(10, 90.25));

    // Horizontal: two lanes 145 high at 0 and 155, items running to the right.
    GridSetup across(5, { 0, 0, 375, 300 });
    // Direction 1 makes the grid horizontal: the column count now splits the height, (300 - 10) /
    // 2 = 145, and the fixture's lengths become widths.
    across.layout->setScrollDirection(1);
    across.layout->setColumnCount(2);
    across.layOut();
    auto frames = across.frames();
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].height(), 145) << i;
        EXPECT_EQ(frames[i].width(), QNTGridViewLayout::roundPixelValue(lengthOfItem(static_cast<long>(i)))) << i;
    }
    EXPECT_EQ(frames[0].origin, ui::Point(0, 0));
    EXPECT_EQ(frames[1].origin, ui::Point(0, 155));
    EXPECT_EQ(frames[2].origin, ui::Point(frames[0].maxX() + 10, 0));
    EXPECT_EQ(across.view->contentSize().height, 300);
}

// Inserts and reloads measure only the changed items; deletes and resizes none; a width change
// measures everything once.
TEST(GridViewLayoutTest, ChangesMeasureOnlyWhatChanged)
{
    GridSetup grid(1000);
    grid.layout->setColumnCount(2);
    grid.layOut();
    ASSERT_EQ(grid.fixture->asked, 1000);

    struct Step {
        const char* name;
        std::function<void(GridSetup&)> change;
        int measured;
    };
    // The steps run one after another on the same grid, so each starts from the table the one
    // before left behind. Where a step alters the table, it does so before telling the view,
    // because the layout may ask the fixture for the new lengths.
    const Step steps[] = {
        { "insert three at 10",
            [](GridSetup& g) {
                g.fixture->lengths.insert(g.fixture->lengths.begin() + 10, { 300, 5, 77 });
                g.view->insertItems({ { 10, 0 }, { 11, 0 }, { 12, 0 } });
            },
            3 },
        { "insert at the end",
            [](GridSetup& g) {
                g.fixture->lengths.push_back(61);
                g.view->insertItems({ { static_cast<long>(g.fixture->lengths.size()) - 1, 0 } });
            },
            1 },
        { "delete two",
            [](GridSetup& g) {
                // The higher row is erased first; erasing row 3 first would shift the item at 500
                // to 499. The view is given both rows as they were before the deletion.
                g.fixture->lengths.erase(g.fixture->lengths.begin() + 500);
                g.fixture->lengths.erase(g.fixture->lengths.begin() + 3);
                g.view->deleteItems({ { 3, 0 }, { 500, 0 } });
            },
            0 },
        { "reload one",
            [](GridSetup& g) {
                g.fixture->lengths[7] = 222;
                g.view->reloadItems({ { 7, 0 } });
            },
            1 },
        { "resize one",
            [](GridSetup& g) {
                g.fixture->lengths[20] = 150;
                // The new length arrives with the call, so none has to be asked for. The
                // rectangle's origin of 0, 0 does not place the item: its frame is still expected
                // where the column rule puts it.
                g.view->updateItem({ 20, 0 }, { 0, 0, 182.5, 150 });
            },
            0 },
        { "a resize to the same size",
            [](GridSetup& g) {
                g.view->updateItem({ 20, 0 }, g.layout->attributesArray()[20]->frame());
            },
            0 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        int before = grid.fixture->asked;
        step.change(grid);
        grid.layOut();
        EXPECT_EQ(grid.fixture->asked - before, step.measured);
        EXPECT_EQ(grid.frames(), expectedFrames(grid.fixture->lengths, 2, 182.5, 10, 10));
    }

    // A new width: everything measured once at the new column width.
    int before = grid.fixture->asked;
    // Two columns in 300 are (300 - 10) / 2 = 145 wide. The second layOut() shows that lengths
    // from the first are kept: the steps have left 1,002 items, and a repeat would add another
    // 1,002 requests.
    grid.view->setFrame({ 0, 0, 300, 600 });
    grid.layOut();
    grid.layOut();
    EXPECT_EQ(grid.fixture->asked - before, static_cast<int>(grid.fixture->lengths.size()));
    EXPECT_EQ(grid.fixture->lastWidth, 145);
    EXPECT_EQ(grid.frames(), expectedFrames(grid.fixture->lengths, 2, 145, 10, 10));
    // Another frame change of the same width measures nothing.
    before = grid.fixture->asked;
    grid.view->setFrame({ 0, 0, 300, 400 });
    grid.layOut();
    EXPECT_EQ(grid.fixture->asked, before);
}

// The rectangle query returns every item that meets the rectangle, and nothing else.
TEST(GridViewLayoutTest, TheRectangleQueryFindsTheItemsInView)
{
    GridSetup grid(400);
    grid.fixture->lengths[0] = 3000; // a tall item on the left that reaches far down
    grid.layout->setColumnCount(3);
    grid.layOut();
    auto brute = [&](const ui::Rect& rect) {
        std::set<long> items;
        for (const auto& entry : grid.layout->attributesArray()) {
            if (entry->frame().intersects(rect))
                items.insert(entry->indexPath().row);
        }
        return items;
    };
    double height = grid.view->contentSize().height;
    // The sweep begins above the content and runs past its end, so rectangles that meet nothing
    // are tried too, with spans from a single point to the view's full height.
    for (double y = -100; y < height + 200; y += 97) {
        for (double span : { 1.0, 50.0, 600.0 }) {
            ui::Rect rect { 0, y, 375, span };
            std::set<long> found;
            // insert().second is false for a row already seen, so an item returned twice fails
            // even though the set would hide it.
            for (const auto& entry : grid.layout->layoutAttributesForElementsInRect(rect))
                EXPECT_TRUE(found.insert(entry->indexPath().row).second) << "twice: " << entry->indexPath().row;
            ASSERT_EQ(found, brute(rect)) << y << " " << span;
        }
    }
    // Makes sure the sweep covers the hard case: item 0 begins at the top and still meets a
    // rectangle at 2900, far from the items with neighbouring rows.
    EXPECT_TRUE(brute({ 0, 2900, 375, 50 }).count(0));
    // The visible items of the view are those the query gives for its bounds.
    grid.view->setContentOffset({ 0, 1200 });
    grid.layOut();
    std::set<long> visible;
    for (const auto& path : grid.view->indexPathsForVisibleItems())
        visible.insert(path.row);
    EXPECT_EQ(visible, brute(grid.view->bounds()));
    EXPECT_TRUE(QNTGridViewLayout().layoutAttributesForElementsInRect({ 0, 0, 10, 10 }).empty());
}

// Through a page ------------------------------------------------------------------------------------

namespace grid_view_test {

// A grid-view (id "gv", 500 points high, `attributes`) with one cell template: a coloured box with
// the item's text and a "btn" whose clicks land in `events` as [target id, target index].
std::string gridPage(const std::string& attributes = {}, const std::string& extra = {})
{
    // attributes is pasted into the object literal after 'column-count', so it must begin with a
    // comma; a repeated key wins over the earlier one, which lets a test set its own column count.
    // extra runs after the template is attached and before the grid joins the body. The wrapper
    // around $_getTemplateData logs each evaluated text in calls and then passes the call on.
    // makeItems is defined last, so script appended to the result can use it; its even items are
    // blue and its odd ones red.
    return R"(
window.calls = [];
var evaluate = kiv$__vm.$_getTemplateData;
kiv$__vm.$_getTemplateData = function (text) { calls.push(text); return evaluate.apply(this, arguments); };
var gv = document.createElement('grid-view', { id: 'gv', style: 'height: 500px', 'column-count': '2')"
        + attributes + R"( });
var cell = document.createElement('cell', { style: '$bind.item.style' });
cell.appendChild(document.createElement('text', { text: '$bind.item.title' }));
var btn = document.createElement('view', { id: 'btn', style: 'width: 40px; height: 30px; background-color: #22aa22' });
btn.addEventListener('click', function (e) { events.push([e.target.id, e.target.index]); });
cell.appendChild(btn);
gv.appendChild(cell);
)" + extra
        + R"(
body.appendChild(gv);
els.gv = gv;
window.makeItems = function (count) {
  var items = [];
  for (var i = 0; i < count; i++)
    items.push({ title: 'Item ' + i, itemHeight: 40 + (i * 37) % 90, style: 'background-color: ' + (i % 2 ? '#cc3333' : '#3366cc') });
  return items;
};)";
}

} // namespace grid_view_test

// Reads the state of the grid that the page script made with the id "gv". The helpers look the
// component up afresh on each call, so a test can make several pages in turn. collection() and
// frames() use the result of grid() unchecked, so a page with a grid must be loaded before they
// are called.
class GridViewTest : public xqtest::ListPageTest {
protected:
    std::shared_ptr<QNTGridViewComponent> grid()
    {
        return std::dynamic_pointer_cast<QNTGridViewComponent>(component("gv"));
    }
    std::shared_ptr<QNTCollectionView> collection() { return grid()->collectionView(); }
    std::vector<ui::Rect> frames()
    {
        std::vector<ui::Rect> frames;
        for (const auto& entry : grid()->gridLayout()->attributesArray())
            frames.push_back(entry->frame());
        return frames;
    }
    std::string textOfItem(long item)
    {
        auto cell = std::dynamic_pointer_cast<QNTCollectionViewCell>(collection()->cellForItem({ item, 0 }));
        if (!cell || !cell->component())
            return "<none>";
        for (const auto& child : cell->component()->subcomponents()) {
            if (child->type() == "text")
                return child->attributes().value("text", std::string("<unbound>"));
        }
        return "<no text>";
    }
};

TEST_F(GridViewTest, TheTagAndItsMethods)
{
    const XQClass* cls = QNTComponentClassForType("grid-view");
    ASSERT_TRUE(cls);
    EXPECT_EQ(cls, XQRuntime::getClass("QNTGridViewComponent"));
    auto info = QNTComponentRegistry::shared().infoForType("grid-view");
    for (const char* method : { "load", "insert", "delete", "update", "scrollTo" }) {
        // sync starts as true, so a false afterwards must have been written by the lookup; the
        // five methods are expected to be asynchronous.
        bool sync = true;
        EXPECT_TRUE(info->canInvokeMethod(method, sync)) << method;
        EXPECT_FALSE(sync) << method;
    }
}

// 1,000 items through a page: frames exactly as the column rule says, cells only for what shows.
TEST_F(GridViewTest, AThousandItemsLoadIntoTwoColumns)
{
    loadBody(gridPage());
    eval("els.gv.call('load', { data: makeItems(1000) })");
    frame();
    ASSERT_EQ(grid()->dataArray().size(), 1000u);
    EXPECT_EQ(collection()->frame(), ui::Rect(0, 0, 375, 500));
    EXPECT_TRUE(grid()->subcomponents().empty());
    std::vector<double> lengths;
    for (long item = 0; item < 1000; ++item)
        lengths.push_back(lengthOfItem(item));
    EXPECT_EQ(frames(), expectedFrames(lengths, 2, 182.5, 10, 10));
    auto visible = collection()->indexPathsForVisibleItems();
    EXPECT_GE(visible.size(), 8u);
    EXPECT_LT(collection()->visibleCells().size(), 30u);
    // One binding per item that has a cell (in view or in the margin around it).
    int withCells = 0;
    for (long item = 0; item < 1000; ++item)
        withCells += collection()->cellForItem({ item, 0 }) ? 1 : 0;
    EXPECT_GE(withCells, static_cast<int>(visible.size()));
    // calls gets one entry per template evaluation, so a larger number than that of the cells
    // would mean items bound twice or bound without a cell.
    EXPECT_EQ(eval("calls.length").get<double>(), withCells);
    EXPECT_EQ(textOfItem(0), "Item 0");
    EXPECT_EQ(textOfItem(3), "Item 3");
    auto cell = std::dynamic_pointer_cast<QNTCollectionViewCell>(collection()->cellForItem({ 1, 0 }));
    ASSERT_TRUE(cell && cell->component());
    EXPECT_EQ(cell->frame(), frames()[1]);
    EXPECT_EQ(cell->component()->calculatedFrame().size, ui::Size(182.5, lengthOfItem(1)));

    // Scrolled to the end: the cells are recycled, and the last items show theirs.
    collection()->setContentOffset(collection()->maximumContentOffset());
    collection()->layoutIfNeeded();
    EXPECT_EQ(textOfItem(999), "Item 999");
    std::set<QNTCollectionViewCell*> made;
    for (const auto& view : collection()->subviews()) {
        if (auto made_cell = dynamic_cast<QNTCollectionViewCell*>(view.get()))
            made.insert(made_cell);
    }
    EXPECT_LT(made.size(), 40u);
}

// A tap in item 37 reaches the template element's listener with the item as "index".
TEST_F(GridViewTest, ATapInAnItemReachesTheTemplateWithItsIndex)
{
    inWindow();
    loadBody(gridPage());
    eval("els.gv.call('load', { data: makeItems(1000) })");
    frame();
    eval("els.gv.call('scrollTo', { index: 37, behavior: 'center', animated: false })");
    frame();
    // Centring item 37 leaves its neighbour 38 on screen as well; two different indexes show that
    // the index belongs to the cell that was tapped.
    for (long item : { 37L, 38L }) {
        SCOPED_TRACE(item);
        auto cell = std::dynamic_pointer_cast<QNTCollectionViewCell>(collection()->cellForItem({ item, 0 }));
        ASSERT_TRUE(cell && cell->component());
        // The button is the last child because gridPage appends it after the text. Events are
        // cleared before each tap, so the expected list, [["btn",37]] for the first, holds that
        // tap alone.
        auto button = cell->component()->subcomponents().back();
        clearEvents();
        ui::TouchScript(m_window).tap(ui::TouchScript::centerOf(*button->view())).wait(0.5);
        EXPECT_EQ(events(), "[[\"btn\"," + std::to_string(item) + "]]");
    }
}

// Attributes reach the layout; the layout attributes reload once, the estimate alone not at all.
TEST_F(GridViewTest, AttributesShapeTheColumns)
{
    struct Case {
        const char* attributes;
        const char* items;
        std::vector<ui::Rect> first; // frames of the first items
    };
    double w2 = QNTGridViewLayout::roundPixelValue(182.5);
    // In the first case item 2 goes below the shorter right column at 30 + 10 = 40. spacingWidth
    // leaves (375 - 300) / 2 = 37.5 between three columns of 100. A count of -2 is treated as not
    // given, so the width decides, and a ratio of 0.5 makes an item 100 wide 100 / 0.5 = 200 long.
    // An inset of '10 20' puts 10 above and 20 at the sides, leaving (375 - 40 - 15) / 2 = 160 per
    // column; the third item sits at 10 + 30 + 4 = 44.
    const Case cases[] = {
        { "", "[{ itemHeight: 120 }, { itemHeight: 30 }, { itemHeight: 30 }]",
            { { 0, 0, w2, 120 }, { 192.5, 0, w2, 30 }, { 192.5, 40, w2, 30 } } },
        { ", 'column-count': '3', 'column-width': '100', 'stretch-mode': 'spacingWidth'",
            "[{ itemHeight: 50 }, { itemHeight: 50 }, { itemHeight: 50 }]",
            { { 0, 0, 100, 50 }, { 137.5, 0, 100, 50 }, { 275, 0, 100, 50 } } },
        { ", 'column-count': '-2', 'column-width': '100', 'aspect-ratio': '0.5'", "[{}, {}]",
            { { 0, 0, 100, 200 }, { 110, 0, 100, 200 } } },
        { ", inset: '10 20', 'vertical-spacing': '4', 'horizontal-spacing': '15px'",
            "[{ itemHeight: 30 }, { itemHeight: 30 }, { itemHeight: 30 }]",
            { { 20, 10, 160, 30 }, { 195, 10, 160, 30 }, { 20, 44, 160, 30 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        makePage();
        loadBody(gridPage(c.attributes) + "\ngv.call('load', { data: " + c.items + " });");
        frame();
        auto got = frames();
        ASSERT_GE(got.size(), c.first.size());
        got.resize(c.first.size());
        EXPECT_EQ(got, c.first);
    }
    // A horizontal grid: lanes 100 high hold items half as wide.
    makePage();
    // In a horizontal grid vertical-spacing lies between the lanes, so 0 gives two lanes of 200 /
    // 2 = 100. The ratio now sets the width, 100 * 0.5 = 50, and itemWidth overrides it for the
    // third item, which starts at 50 + 10 = 60 in the first lane. The height is set through extra,
    // after the base script's 500, so that it replaces it.
    loadBody(gridPage(", 'scroll-x': 'true', 'column-count': '2', 'vertical-spacing': '0', 'aspect-ratio': '0.5'",
                 "gv.setStyle('height: 200px');")
        + "\ngv.call('load', { data: [{}, {}, { itemWidth: 70 }] });");
    frame();
    EXPECT_FALSE(grid()->gridLayout()->isVertical());
    auto across = frames();
    ASSERT_EQ(across.size(), 3u);
    EXPECT_EQ(across[0], ui::Rect(0, 0, 50, 100));
    EXPECT_EQ(across[1], ui::Rect(0, 100, 50, 100));
    EXPECT_EQ(across[2], ui::Rect(60, 0, 70, 100));

    eval("void els.gv.setAttribute('estimated-column-height', '80')");
    EXPECT_EQ(grid()->estimatedColumnHeight(), 80);
    // The flag is read before another frame() runs, since a layout pass in between could clear it.
    EXPECT_FALSE(grid()->gridLayout()->needsPreparation());
    eval("void els.gv.setAttribute('column-count', '1')");
    EXPECT_TRUE(grid()->gridLayout()->needsPreparation());
}

// Items of no fixed length take the estimate, then their measured height.
TEST_F(GridViewTest, UnsizedItemsTakeTheEstimateThenTheirHeight)
{
    loadBody(R"(
        var gv = document.createElement('grid-view', { id: 'gv', style: 'height: 500px', 'column-count': '2' });
        var cell = document.createElement('cell', {});
        cell.appendChild(document.createElement('view', { style: 'height: 64px' }));
        gv.appendChild(cell);
        body.appendChild(gv);
        els.gv = gv;)");
    // Asked directly before a load, for a row that has no item yet: the grid has to give a length
    // all the same.
    EXPECT_EQ(grid()->gridViewLayoutItemSizeForColumnWidth(*grid()->gridLayout(), 100, { 0, 0 }), 100);
    eval("els.gv.call('load', { data: [{ itemHeight: 120 }, {}, {}] })");
    frame();
    auto got = frames();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].height(), 120);
    EXPECT_EQ(got[1].height(), 64);
    EXPECT_EQ(got[2].height(), 64);
    // Item 2 lies below item 1 at 64 + 10 = 74, so its place follows the measured height and not
    // the estimate used at first.
    EXPECT_EQ(got[2].origin.y, 74);
    EXPECT_EQ(grid()->estimatedColumnHeight(), 64);
}

// Data methods change the right items; an insert above keeps the visible items in place.
TEST_F(GridViewTest, DataMethodsChangeTheItems)
{
    loadBody(gridPage());
    eval("els.gv.call('load', { data: makeItems(200) })");
    frame();
    auto titles = [&] {
        std::vector<std::string> texts;
        for (const auto& item : grid()->dataArray())
            texts.push_back(item.value("title", std::string()));
        return texts;
    };
    // Insert above the visible items: they stay where they were on screen.
    collection()->scrollToItem({ 60, 0 }, ui::CollectionViewScrollPosition::Top, false);
    collection()->layoutIfNeeded();
    // An item's place on screen is its frame's y less the content offset. It stays the same when
    // both move by the same amount, which is what the insert must bring about; old item 10 is row
    // 12 by then.
    auto screenY = [&](long item) {
        return collection()->layoutAttributesForItem({ item, 0 })->frame().origin.y - collection()->contentOffset().y;
    };
    double before = screenY(10);
    eval("els.gv.call('insert', { data: [{ title: 'A', itemHeight: 50 }, { title: 'B', itemHeight: 50 }], index: 10 })");
    frame();
    EXPECT_EQ(titles()[10], "A");
    EXPECT_EQ(titles()[62], "Item 60");
    EXPECT_EQ(screenY(12), before);
    // Out of range, nothing.
    eval("els.gv.call('insert', { data: [{}], index: 999 })");
    // The numeric string '1' counts as an index, while -1, 9999 and 'x' are ignored. With rows 0
    // and 1 gone, 202 items become 200 and Item 2 comes first.
    eval("els.gv.call('delete', { indexs: [0, '1', -1, 9999, 'x'], animated: false })");
    frame();
    EXPECT_EQ(grid()->dataArray().size(), 200u);
    EXPECT_EQ(titles()[0], "Item 2");
    eval("els.gv.call('update', { item: { title: 'New', itemHeight: 99 }, index: 3 })");
    frame();
    EXPECT_EQ(titles()[3], "New");
    EXPECT_EQ(frames()[3].height(), 99);
    std::vector<double> lengths;
    for (const auto& item : grid()->dataArray())
        lengths.push_back(item.value("itemHeight", 0.0));
    EXPECT_EQ(frames(), expectedFrames(lengths, 2, 182.5, 10, 10));
}

// "scrollTo" with an index: the given behaviour, or the nearest end.
TEST_F(GridViewTest, ScrollToAnItem)
{
    struct Case {
        const char* param;
        std::function<double(QNTCollectionView&)> expected;
    };
    // The helpers return closures instead of numbers because an item's frame is known only after
    // the page has loaded and been laid out.
    auto top = [](long item) {
        return [item](QNTCollectionView& v) { return v.layoutAttributesForItem({ item, 0 })->frame().minY(); };
    };
    auto bottom = [](long item) {
        return [item](QNTCollectionView& v) {
            return v.layoutAttributesForItem({ item, 0 })->frame().maxY() - v.bounds().height();
        };
    };
    // The cases without a behaviour start from the top: item 60 lies below the view, so its lower
    // edge is brought to the view's lower edge, while item 3, spanning 87 to 148, is in view
    // already and nothing moves. '40' shows that a string index works, and -1 leaves the offset at
    // 0.
    const Case cases[] = {
        { "{ index: 40, behavior: 'upper', animated: false }", top(40) },
        { "{ index: '40', behavior: 'lower', animated: false }", bottom(40) },
        { "{ index: 60, animated: false }", bottom(60) },
        { "{ index: 3, animated: false }", [](QNTCollectionView&) { return 0.0; } },
        { "{ index: -1 }", [](QNTCollectionView&) { return 0.0; } },
        { "{ y: 120, animated: false }", [](QNTCollectionView&) { return 120.0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        makePage();
        loadBody(gridPage() + "\ngv.call('load', { data: makeItems(200) });");
        eval(std::string("els.gv.call('scrollTo', ") + c.param + ")");
        frame();
        // The -1 case does not turn animation off, so a second passes before the offset is read,
        // and a scroll started by mistake would show.
        m_clock.advance(1);
        frame();
        EXPECT_EQ(collection()->contentOffset().y, c.expected(*collection()));
    }
}

// Items inserted above cells on screen move those cells to new rows: a picture that arrives late
// in a moved cell resizes that cell's item, not the one now at its old row.
TEST_F(GridViewTest, ALatePictureResizesItsOwnItemAfterAnInsert)
{
    auto picture = ui::Image::create(100, 80);
    xqtest::HttpTestServer server;
    xqtest::HttpTestServer::Response answer;
    answer.headers.set("Content-Type", "image/png");
    answer.body = picture->pngData();
    server.serve("/late.png", answer);
    // The answer is held back before the page loads, so the picture cannot arrive ahead of the
    // insert. The wait for one held request then makes sure that the insert happens while the
    // picture is being fetched for row 0.
    server.holdAnswers("/late.png");
    loadBody(R"(
var gv = document.createElement('grid-view', { id: 'gv', style: 'height: 500px', 'column-count': '1' });
var cell = document.createElement('cell', {});
cell.appendChild(document.createElement('image', { src: '$bind.item.img', mode: 'widthFix', style: 'width: 100px' }));
gv.appendChild(cell);
body.appendChild(gv);
els.gv = gv;
gv.call('load', { data: [{ img: ')"
        + server.url("/late.png") + R"(' }, { itemHeight: 30 }, { itemHeight: 30 }] });)");
    frame();
    ASSERT_TRUE(xqtest::waitFor([&] { return server.heldCount() == 1; }));
    eval("els.gv.call('insert', { data: [{ itemHeight: 50 }, { itemHeight: 50 }], index: 0 })");
    frame();
    ASSERT_EQ(frames().size(), 5u);
    server.releaseAnswers("/late.png");
    // The picture is 100 by 80, and widthFix keeps its proportions at a width of 100, so its item
    // becomes 80 high, now at row 2. Had the old row been used, row 0 would change from 50
    // instead. frame() runs inside the loop because the load ends at no fixed time and the page
    // has to take in the result.
    ASSERT_TRUE(xqtest::pollUntil([&] {
        frame();
        return frames()[2].height() == 80;
    })) << frames()[2].height();
    auto got = frames();
    EXPECT_EQ(got[0].height(), 50);
    EXPECT_EQ(got[1].height(), 50);
    EXPECT_EQ(got[3].height(), 30);
    EXPECT_EQ(got[4].height(), 30);
}

// A template whose style fixes the item's length gives every item that length before it is shown,
// so the content's height and a scroll to a far item are right at once.
TEST_F(GridViewTest, ATemplatesFixedHeightSizesItemsNotYetShown)
{
    loadBody(R"(
var gv = document.createElement('grid-view', { id: 'gv', style: 'height: 500px', 'column-count': '1' });
var cell = document.createElement('cell', { style: 'height: 30px' });
cell.appendChild(document.createElement('text', { text: '$bind.item.title' }));
gv.appendChild(cell);
body.appendChild(gv);
els.gv = gv;
var items = [];
for (var i = 0; i < 1000; i++) items.push({ title: 'Item ' + i });
gv.call('load', { data: items });)");
    frame();
    auto all = frames();
    ASSERT_EQ(all.size(), 1000u);
    // Rows 500 and 999 are far below a view 500 high, so their height has to come from the
    // template's style and not from a cell on screen.
    for (size_t item : { size_t(0), size_t(20), size_t(500), size_t(999) })
        EXPECT_EQ(all[item].size.height, 30) << item;
    // The spacing is read from the frames, so the sum below does not depend on the default; with a
    // spacing of 10 the items would span 30000 + 9990 = 39990.
    double spacing = all[1].minY() - all[0].maxY();
    EXPECT_EQ(collection()->contentSize().height, all[999].maxY() + all[0].minY()) << "spacing " << spacing;
    EXPECT_EQ(all[999].maxY() - all[0].minY(), 1000 * 30 + 999 * spacing);

    eval("els.gv.call('scrollTo', { index: 500, behavior: 'upper', animated: false })");
    frame();
    EXPECT_EQ(collection()->contentOffset().y, frames()[500].minY());
    auto visible = collection()->indexPathsForVisibleItems();
    // 1000 is one more than the last row, so an empty list of visible items would fail the check
    // instead of passing it.
    long first = 1000;
    for (const auto& path : visible)
        first = std::min(first, path.row);
    EXPECT_EQ(first, 500);
}

// Header and footer are added as children of the grid element, but they take their places in the
// scrolled content: the header at 0, the items after it, the footer in the last 30 points. A
// taller header must push both down, and removing it must give its space back.
TEST_F(GridViewTest, HeaderAndFooterFrameTheItems)
{
    loadBody(gridPage({}, R"(
        var header = document.createElement('list-header', { id: 'head', style: 'height: 50px; background-color: #ff0000' });
        var footer = document.createElement('list-footer', { id: 'foot', style: 'height: 30px' });
        gv.appendChild(header);
        gv.appendChild(footer);
        els.header = header;)")
        + "\ngv.call('load', { data: makeItems(4) });");
    frame();
    auto header = grid()->headerComponent();
    auto footer = grid()->footerComponent();
    ASSERT_TRUE(header && footer);
    EXPECT_EQ(collection()->collectionHeaderView(), header->view());
    EXPECT_EQ(header->view()->frame(), ui::Rect(0, 0, 375, 50));
    EXPECT_EQ(frames()[0].origin.y, 50);
    double content = collection()->contentSize().height;
    EXPECT_EQ(footer->view()->frame(), ui::Rect(0, content - 30, 375, 30));

    eval("void els.header.setStyle('height: 80px; background-color: #ff0000')");
    frame();
    frame();
    EXPECT_EQ(frames()[0].origin.y, 80);
    EXPECT_EQ(frames()[1].origin.y, 80);
    EXPECT_EQ(collection()->contentSize().height, content + 30);
    // The content grew by 30 and the footer is 30 high, so its top lands on the old content
    // height.
    EXPECT_EQ(footer->view()->frame().origin.y, content);

    // The ref is read before the removal and looked up afterwards, which checks that the component
    // manager has dropped the header too, and not just the grid.
    std::string ref = header->ref();
    eval("void els.gv.removeChild(els.header)");
    frame();
    EXPECT_FALSE(grid()->headerComponent());
    EXPECT_FALSE(collection()->collectionHeaderView());
    EXPECT_FALSE(m_page->componentManager()->_componentForRef(ref));
    EXPECT_EQ(frames()[0].origin.y, 0);
}

// Without a template the page script makes each cell and fills it for every item it shows.
TEST_F(GridViewTest, ScriptBuiltCells)
{
    // createCell returns the ref of a new cell, and updateCell gets such a ref together with the
    // item that is to fill it; made and updates record the calls. els.gv is set before load so
    // that updateCell can compare the grid's ref with it.
    loadBody(R"(
        window.made = 0; window.updates = [];
        page.createCell = function (gridRef, type, item, number) {
            made++;
            var cell = document.createElement('cell', { style: 'height: 50px' });
            cell.appendChild(document.createElement('text', { text: '' }));
            return cell.ref;
        };
        page.updateCell = function (gridRef, cellRef, type, item, number) {
            updates.push([gridRef === els.gv.ref, type, number]);
            document.getElementByRef(cellRef).children[0].setAttribute('text', item.title);
        };
        var gv = document.createElement('grid-view', { id: 'gv', style: 'height: 300px', 'column-count': '2' });
        body.appendChild(gv);
        els.gv = gv;
        var items = [];
        for (var i = 0; i < 100; i++) items.push({ title: 'Item ' + i });
        gv.call('load', { data: items });)");
    frame();
    EXPECT_GT(eval("made").get<double>(), 0);
    // Items without a type are passed as "$cell", and the second update carries index 1, so
    // filling begins in item order.
    EXPECT_EQ(eval("JSON.stringify(updates[1])").get<std::string>(), R"([true,"$cell",1])");
    EXPECT_EQ(textOfItem(5), "Item 5");
    EXPECT_EQ(frames()[2], ui::Rect(0, 60, QNTGridViewLayout::roundPixelValue(182.5), 50));
}

// The grid as the toolkit draws it, written out as a picture.
TEST_F(GridViewTest, TheGridDrawsItsItems)
{
    loadBody(gridPage());
    eval("els.gv.call('load', { data: makeItems(60) })");
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    const char* out = std::getenv("XQ_GRID_PNG");
    // With XQ_GRID_PNG set to a path, the rendered picture is also written there; otherwise the
    // test just samples colours.
    if (out)
        image->writePNG(out);
    // Item 0 (blue) on the left, item 1 (red) on the right, item 2 (blue) below item 1.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 100, 20), "#3366cc"));
    // Samples are given in points although the picture is drawn at two pixels per point: x 300 is
    // in the right column, which starts at 192.5, and y 60 is within item 1's length of 77.
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, 300, 60), "#cc3333"));
    // The left column ends at 40 and the right at 77, so item 2 goes left at y 50; being 114 long,
    // it has its middle at y 107. Taking the point from the frame keeps the sample inside the item
    // if the lengths change.
    double y2 = frames()[2].midY();
    EXPECT_TRUE(xqtest::colourNear(xqtest::colourAt(*image, frames()[2].midX(), y2), "#3366cc"));
    // Between the columns, the page's background.
    EXPECT_FALSE(xqtest::colourNear(xqtest::colourAt(*image, 187, 20), "#3366cc"));
}

// Destroying the grid takes its clones, templates, header and footer with it.
TEST_F(GridViewTest, DestroyingTheGridLeavesNothingBehind)
{
    loadBody("var keep = document.createElement('view'); body.appendChild(keep);");
    // The baseline is a page with one plain view. The second page has one plain view besides the
    // grid, so the two counts can be equal once the grid is gone.
    size_t empty = m_page->componentManager()->componentCount();
    makePage();
    loadBody(gridPage({}, "gv.appendChild(document.createElement('list-header', { style: 'height: 20px' }));")
        + "\ngv.call('load', { data: makeItems(100) }); body.appendChild(document.createElement('view'));");
    frame();
    // Shows that the load really made cells with their children; without this the last check could
    // pass on a grid that never showed an item.
    EXPECT_GT(m_page->componentManager()->componentCount(), empty + 20);
    eval("els.gv.destroy()");
    frame();
    EXPECT_EQ(m_page->componentManager()->componentCount(), empty);
}

// A column count of any size: no more columns than the width holds, laid out at once, the items
// drawn, the page answering; the count can be set back.
TEST_F(GridViewTest, AnyColumnCountLaysOutTheItemsAtOnce)
{
    // Each entry is pasted into the script as written, so the quoted ones arrive as strings and
    // the others as numbers.
    const char* counts[]
        = { "'NaN'", "'Infinity'", "'-Infinity'", "-1", "0", "1e39", "1e300", "'1e19'", "2e7", "1e12" };
    for (const char* count : counts) {
        SCOPED_TRACE(count);
        makePage();
        loadBody(gridPage() + "\ngv.call('load', { data: makeItems(200) });");
        frame();
        eval(std::string("void els.gv.setAttribute('column-count', ") + count + ")");
        frame();
        unsigned long columns = grid()->gridLayout()->calculatedColumnCount();
        EXPECT_GE(columns, 1u);
        // The bound is one column per half point of the view's 375. maxYArray is held to the
        // number of items as well, so a huge count cannot lead to a huge array.
        EXPECT_LE(columns, 375u * 2);
        EXPECT_LE(grid()->gridLayout()->maxYArray().size(), 200u);
        auto laid = frames();
        ASSERT_EQ(laid.size(), 200u);
        for (const auto& frame : laid)
            ASSERT_TRUE(std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) && frame.width() >= 0);
        EXPECT_FALSE(collection()->visibleCells().empty());
        EXPECT_EQ(textOfItem(0), "Item 0");
        eval("window.answered = 0; els.gv.call('scrollTo', { index: 150, animated: false }, function () { "
             "answered++; })");
        m_clock.advance(0.1);
        frame();
        EXPECT_EQ(eval("answered"), 1);
        EXPECT_EQ(textOfItem(150), "Item 150");
        eval("void els.gv.setAttribute('column-count', '2')");
        frame();
        EXPECT_EQ(grid()->gridLayout()->calculatedColumnCount(), 2u);
    }
}

// Deleting every other item of 40,000 in one call leaves the other half in place, and inserting
// many at once puts them where they belong.
TEST_F(GridViewTest, HalfOfFortyThousandItemsDeleteInOneCall)
{
    loadBody(gridPage() + "\ngv.call('load', { data: makeItems(40000) });");
    frame();
    // The even rows go, so row n of what is left holds the old item 2n + 1: row 0 is Item 1 and
    // row 100 is Item 201. The lengths for the frame check are built by the same rule.
    eval("var gone = []; for (var i = 0; i < 40000; i += 2) gone.push(i);"
         "window.answered = 0; els.gv.call('delete', { indexs: gone, animated: false }, function () { "
         "answered++; })");
    m_clock.advance(0.1);
    frame();
    EXPECT_EQ(eval("answered"), 1);
    const auto& left = grid()->dataArray();
    ASSERT_EQ(left.size(), 20000u);
    for (size_t item = 0; item < left.size(); ++item) {
        if (left[item].value("title", std::string()) != "Item " + std::to_string(2 * item + 1)) {
            // Stops at the first wrong item, since one misplaced deletion would shift those after
            // it and could report thousands of failures.
            ADD_FAILURE() << "item " << item << " is " << left[item].dump();
            break;
        }
    }
    std::vector<double> lengths;
    for (size_t item = 0; item < left.size(); ++item)
        lengths.push_back(lengthOfItem(static_cast<long>(2 * item + 1)));
    EXPECT_EQ(frames(), expectedFrames(lengths, 2, 182.5, 10, 10));
    EXPECT_EQ(textOfItem(0), "Item 1");
    eval("els.gv.call('insert', { data: makeItems(5000), index: 100 })");
    frame();
    ASSERT_EQ(grid()->dataArray().size(), 25000u);
    EXPECT_EQ(grid()->dataArray()[100].value("title", std::string()), "Item 0");
    // The 5,000 new items push the old row 100, Item 201, down to row 5100.
    EXPECT_EQ(grid()->dataArray()[5100].value("title", std::string()), "Item 201");
    lengths.insert(lengths.begin() + 100, 5000, 0);
    for (long item = 0; item < 5000; ++item)
        lengths[static_cast<size_t>(100 + item)] = lengthOfItem(item);
    EXPECT_EQ(frames(), expectedFrames(lengths, 2, 182.5, 10, 10));
}
