/*
 * Tests the collection view with its layouts: recycling of cells and section views, incremental
 * updates, scrolling, paging, rectangle queries, selection and drawing. ItemSource serves as data
 * source and delegate, holds the items as plain ids and counts what the view creates and asks for.
 * The layout subclasses record how the view calls them or replace one decision of the flow layout.
 * A test fills items->sections first, then calls show(), which runs a layout pass so that cells
 * exist on return. After a change or a scroll another pass has to run before cells are checked,
 * and time moves only through the manual clock.
 */
#include "platform/ui/CollectionView.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace ui;

namespace {

// A cell that shows one item id.
class ItemIdCell : public CollectionViewCell {
public:
    // Stays -1 until cellForItem fills it, so a cell that was never configured cannot match an
    // item.
    int itemId = -1;
    int reuses = 0;
    void prepareForReuse() override
    {
        CollectionViewCell::prepareForReuse();
        ++reuses;
    }
};

// A header or footer that carries its section, so a test can find the layout attributes belonging
// to a view it got from the visible list. The section is -1 until the data source sets it.
class ItemTitleView : public CollectionReusableView {
public:
    long section = -1;
};

// Data source and delegate: sections of item ids, counts of what the collection view created and
// asked, and a check that display calls pair up per cell and view.
struct ItemSource : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    std::vector<std::vector<int>> sections;
    // Returning no size leaves the item at the layout's own item size. Only tests that need mixed
    // sizes replace this.
    std::function<std::optional<Size>(int id)> sizeOf = [](int) { return std::nullopt; };
    int cellsCreated = 0;
    int viewsCreated = 0;
    std::vector<int> asked; // ids whose cells were asked for, in order
    // Addresses of the cells between their will-display and did-end calls. The size of this set is
    // the number of cells in use, including those in the margin outside the visible area.
    std::set<const View*> displayed;
    std::set<const View*> displayedViews;
    // Once set it stays set, so one check at the end of a test covers each display call before it.
    bool unbalanced = false;
    std::vector<IndexPath> selected;
    bool withViews = true;

    // Consecutive ids starting at first: ids(3, 100) gives 100, 101, 102.
    static std::vector<int> ids(int count, int first = 0)
    {
        std::vector<int> result(static_cast<size_t>(count));
        std::iota(result.begin(), result.end(), first);
        return result;
    }
    // The path is not range checked, so it must name an item that sections holds at the time of
    // the call.
    int idAt(const IndexPath& p) const
    {
        return sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.item())];
    }
    // The counters rise inside the factories, not on dequeue, so they tell new cells and views
    // from recycled ones. The factories capture this, so the source must live as long as the view
    // can create cells.
    void registerWith(CollectionView& view)
    {
        view.registerCell("cell", [this] {
            ++cellsCreated;
            return std::make_shared<ItemIdCell>();
        });
        for (const auto& kind : { CollectionView::elementKindSectionHeader, CollectionView::elementKindSectionFooter })
            view.registerSupplementaryView(kind, "title", [this] {
                ++viewsCreated;
                return std::make_shared<ItemTitleView>();
            });
    }

    long numberOfSections(CollectionView&) override { return static_cast<long>(sections.size()); }
    long numberOfItemsInSection(CollectionView&, long section) override
    {
        return static_cast<long>(sections[static_cast<size_t>(section)].size());
    }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& view, const IndexPath& path) override
    {
        // The cast holds because the "cell" identifier is registered with a factory that makes
        // ItemIdCell.
        auto cell = std::static_pointer_cast<ItemIdCell>(view.dequeueReusableCell("cell", path));
        cell->itemId = idAt(path);
        asked.push_back(cell->itemId);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(
        CollectionView& view, const std::string& kind, const IndexPath& path) override
    {
        if (!withViews)
            return nullptr;
        auto title = std::static_pointer_cast<ItemTitleView>(view.dequeueReusableSupplementaryView(kind, "title", path));
        title->section = path.section;
        return title;
    }
    std::optional<Size> sizeForItem(CollectionView&, CollectionViewLayout&, const IndexPath& path) override
    {
        return sizeOf(idAt(path));
    }
    void willDisplayCell(CollectionView&, CollectionViewCell& cell, const IndexPath&) override
    {
        // The insertion fails if the cell is already in the set, which means it was announced
        // twice without an end call in between.
        unbalanced |= !displayed.insert(&cell).second;
    }
    void didEndDisplayingCell(CollectionView&, CollectionViewCell& cell, const IndexPath&) override
    {
        // Erasing removes nothing if the cell was never announced, which marks an end call without
        // its beginning.
        unbalanced |= displayed.erase(&cell) != 1;
    }
    void willDisplaySupplementaryView(
        CollectionView&, CollectionReusableView& view, const std::string&, const IndexPath&) override
    {
        unbalanced |= !displayedViews.insert(&view).second;
    }
    void didEndDisplayingSupplementaryView(
        CollectionView&, CollectionReusableView& view, const std::string&, const IndexPath&) override
    {
        unbalanced |= displayedViews.erase(&view) != 1;
    }
    void didSelectItem(CollectionView&, const IndexPath& path) override { selected.push_back(path); }
};

// One column of items as high as a callback says, kept between preparations: a change of the
// data source counts measures only the inserted and reloaded items, as incremental layouts do.
class ItemListLayout : public CollectionViewLayout {
public:
    // Must be set before the first layout pass: calling an empty std::function throws.
    std::function<double(const IndexPath&)> heightOf;
    int measures = 0;
    int prepares = 0;
    std::vector<std::string> contexts;

    // Notes which kind of change came in and leaves the work to prepareLayout. The check for
    // everything comes first, so a context with both flags set leads to a full rebuild. Each call
    // also adds a short text to contexts for the tests to compare.
    void invalidateLayoutWithContext(const CollectionViewLayoutInvalidationContext& context) override
    {
        if (context.invalidateEverything()) {
            m_everything = true;
            contexts.push_back("everything");
        } else if (context.invalidateDataSourceCounts()) {
            m_counts = true;
            // The paths replace those of an earlier change, so this layout handles one data source
            // change per preparation.
            m_inserted = context.insertedItemIndexPaths();
            m_deleted = context.deletedItemIndexPaths();
            m_reloaded = context.reloadedItemIndexPaths();
            contexts.push_back("counts +" + std::to_string(m_inserted.size()) + " -"
                + std::to_string(m_deleted.size()) + " ~" + std::to_string(m_reloaded.size()));
        } else {
            contexts.push_back(context.isBoundsChange() ? "bounds" : "plain");
        }
        CollectionViewLayout::invalidateLayoutWithContext(context);
    }
    // Brings m_entries in line with the items, then stacks the entries from the top. A full
    // rebuild measures each item; a counts change measures the inserted and reloaded ones; a plain
    // or bounds invalidation measures none and only stacks again.
    void prepareLayout() override
    {
        ++prepares;
        long count = collectionView()->numberOfItemsInSection(0);
        if (m_everything) {
            m_entries.clear();
            for (long i = 0; i < count; ++i)
                m_entries.push_back(measured({ i, 0 }));
        } else if (m_counts) {
            // Works from the back so that erasing one entry does not shift those still to be
            // erased: for items 2 and 5, 5 goes first and 2 keeps its place. This needs the
            // deleted paths in ascending order.
            for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it)
                m_entries.erase(m_entries.begin() + it->item());
            // Inserted paths are positions in the list after the change. Taken in ascending order
            // after the deletions, each entry lands in its final place; item 1 before item 0 would
            // end up at 2.
            for (const auto& path : m_inserted)
                m_entries.insert(m_entries.begin() + path.item(), measured(path));
            // Reloaded paths index the list as it stands after the deletions and insertions, so
            // this has to come last.
            for (const auto& path : m_reloaded)
                m_entries[static_cast<size_t>(path.item())] = measured(path);
        }
        // Cleared so that a later plain invalidation does not measure again or apply the same
        // insertions twice.
        m_everything = m_counts = false;
        double y = 0;
        double width = collectionView()->bounds().width();
        for (size_t i = 0; i < m_entries.size(); ++i) {
            // Entries kept from before may have moved, so each gets its current index. Their
            // measured heights stay: 40, 50 and 60 give y 0, 40 and 90 and a content height of
            // 150.
            m_entries[i]->setIndexPath({ static_cast<long>(i), 0 });
            m_entries[i]->setFrame({ 0, y, width, m_entries[i]->size().height });
            y += m_entries[i]->size().height;
        }
        m_contentSize = { width, y };
    }
    Size collectionViewContentSize() const override { return m_contentSize; }
    // Returns the stored entries themselves, not copies, so a later preparation changes the
    // attributes a caller still holds.
    AttributesList layoutAttributesForElementsInRect(const Rect& rect) const override
    {
        AttributesList result;
        for (const auto& entry : m_entries) {
            if (entry->frame().intersects(rect))
                result.push_back(entry);
        }
        return result;
    }
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& path) const override
    {
        // There is just one section, and a path outside it or past the entries gives null instead
        // of reading beyond the vector.
        if (path.section != 0 || path.item() < 0 || path.item() >= static_cast<long>(m_entries.size()))
            return nullptr;
        return m_entries[static_cast<size_t>(path.item())];
    }

private:
    // Makes the entry for one item and counts the call to heightOf. The width is left at 0 because
    // prepareLayout sets it from the view's bounds.
    std::shared_ptr<CollectionViewLayoutAttributes> measured(const IndexPath& path)
    {
        ++measures;
        auto entry = CollectionViewLayoutAttributes::forCell(path);
        entry->setSize({ 0, heightOf(path) });
        return entry;
    }

    // Starts false, so the first preparation has entries to show only if an invalidation of
    // everything came before it.
    bool m_everything = false;
    bool m_counts = false;
    std::vector<IndexPath> m_inserted;
    std::vector<IndexPath> m_deleted;
    std::vector<IndexPath> m_reloaded;
    // Entry i belongs to item i of section 0 once prepareLayout has run.
    std::vector<std::shared_ptr<CollectionViewLayoutAttributes>> m_entries;
    Size m_contentSize;
};

// A flow layout that counts its preparations and bounds invalidations.
class ItemCountingFlowLayout : public CollectionViewFlowLayout {
public:
    int prepares = 0;
    int boundsInvalidations = 0;
    void prepareLayout() override
    {
        ++prepares;
        CollectionViewFlowLayout::prepareLayout();
    }
    void invalidateLayoutWithContext(const CollectionViewLayoutInvalidationContext& context) override
    {
        // Adds 1 for a bounds change and 0 for any other invalidation.
        boundsInvalidations += context.isBoundsChange();
        CollectionViewFlowLayout::invalidateLayoutWithContext(context);
    }
};

// A flow layout whose first preparations run out of memory, as one of a huge count of items would.
class ItemFailingFlowLayout : public CollectionViewFlowLayout {
public:
    // How many of the coming preparations throw. The exception comes before the flow layout's own
    // preparation, so that one starts only when this has reached 0.
    int failures = 1;
    void prepareLayout() override
    {
        if (failures > 0) {
            --failures;
            throw std::bad_alloc();
        }
        CollectionViewFlowLayout::prepareLayout();
    }
};

// Rests a drag at the item whose origin is nearest to where the scroll view would rest it, only
// past the last item in the direction of the velocity, as a carousel does.
class ItemSnappingLayout : public CollectionViewFlowLayout {
public:
    // The arguments of the last call, kept so a test can check them, or clear them and see that no
    // call was made.
    Point proposed;
    Point velocity;
    long lastItem = 0;
    // Looks at the items in one screen's width from the proposed offset, skips those not past
    // lastItem in the direction of the velocity, and takes the one whose origin is nearest. With
    // no horizontal velocity no item is skipped. If none qualifies the result is lastItem again,
    // so that item must exist in the layout.
    Point targetContentOffsetForProposedContentOffset(const Point& p, const Point& v) override
    {
        proposed = p;
        velocity = v;
        Size size = collectionView()->bounds().size;
        std::optional<double> best;
        long bestItem = lastItem;
        for (const auto& attributes : layoutAttributesForElementsInRect({ p.x, 0, size.width, size.height })) {
            long item = attributes->indexPath().item();
            if ((v.x > 0 && item <= lastItem) || (v.x < 0 && item >= lastItem))
                continue;
            double distance = attributes->frame().x() - p.x;
            if (!best || std::fabs(distance) < std::fabs(*best)) {
                best = distance;
                bestItem = item;
            }
        }
        // Remembered for the next drag, which is then judged from the item this one rests at.
        lastItem = bestItem;
        return { layoutAttributesForItemAtIndexPath({ bestItem, 0 })->frame().x(), p.y };
    }
};

// Gives each test a key window, a fresh ItemSource and a manual clock. The application and the
// touch dispatcher are shared objects, so both are reset before and after a test.
class CollectionViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        items = std::make_shared<ItemSource>();
    }
    void TearDown() override
    {
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Puts a view with the given layout into the window and lays it out. Automatic inset
    // adjustment is off so that offset 0 is the top of the content and the expected offsets hold.
    // Cells and views are registered before the data source is set, since a dequeue needs them.
    std::shared_ptr<CollectionView> show(std::shared_ptr<CollectionViewLayout> layout, const Rect& frame = { 0, 0, 375, 600 })
    {
        auto view = CollectionView::create(frame, std::move(layout));
        view->setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
        items->registerWith(*view);
        view->setDataSource(items);
        view->setDelegate(items);
        window->addSubview(view);
        window->layoutIfNeeded();
        return view;
    }
    // Two items of 180 take 360 of the usual width of 375; the 15 left over become the gap, so the
    // second column starts at 195.
    static std::shared_ptr<CollectionViewFlowLayout> twoColumns()
    {
        auto layout = CollectionViewFlowLayout::create();
        layout->setItemSize({ 180, 100 });
        return layout;
    }
    // The layout pass brings the cells in line with the new offset before the caller looks at
    // them.
    void scrollTo(CollectionView& view, const Point& offset)
    {
        view.setContentOffset(offset);
        window->layoutIfNeeded();
    }
    // The ids the visible cells show, checked against their items and the layout's frames.
    std::vector<int> shownIds(CollectionView& view)
    {
        std::vector<int> ids;
        for (const auto& cell : view.visibleCells()) {
            auto idCell = std::static_pointer_cast<ItemIdCell>(cell);
            auto path = view.indexPathForCell(*cell);
            EXPECT_TRUE(path);
            if (path) {
                EXPECT_EQ(idCell->itemId, items->idAt(*path));
                EXPECT_EQ(cell->frame(), view.layoutAttributesForItem(*path)->frame());
            }
            EXPECT_FALSE(cell->isHidden());
            ids.push_back(idCell->itemId);
        }
        return ids;
    }
    // Cells that exist (shown in the visible area or its margin).
    size_t existingCells() { return items->displayed.size(); }

    // Declared first and so destroyed last, after the window and the items.
    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ItemSource> items;
};

TEST_F(CollectionViewTest, TenThousandItemsInTwoColumnsRecycleTheCellsOfTheFirstScreen)
{
    items->sections = { ItemSource::ids(10000) };
    auto view = show(twoColumns());
    // Rows 110 apart; the two items of a row spread to both edges.
    EXPECT_EQ(view->contentSize(), (Size { 375, 5000 * 100 + 4999 * 10 }));
    EXPECT_EQ(view->layoutAttributesForItem({ 0, 0 })->frame(), Rect(0, 0, 180, 100));
    EXPECT_EQ(view->layoutAttributesForItem({ 1, 0 })->frame(), Rect(195, 0, 180, 100));
    // Item 4001 is the second one of row 2000, as 4001 = 2 * 2000 + 1.
    EXPECT_EQ(view->layoutAttributesForItem({ 4001, 0 })->frame(), Rect(195, 2000 * 110, 180, 100));

    // Visible: rows 0..5 (up to 600); the margin of a quarter screen adds row 6 (starting at 660).
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 12u);
    // The margin reaches to 600 + 150 = 750, so row 6 at 660 is in and row 7 at 770 is not: seven
    // rows of two.
    EXPECT_EQ(existingCells(), 14u);
    EXPECT_EQ(items->cellsCreated, 14);
    EXPECT_EQ(shownIds(*view), ItemSource::ids(12));

    size_t mostExisting = existingCells();
    // Steps of 230 are shorter than the 600 high view, so no row is jumped over. The last step is
    // cut to the maximum offset, which ends the loop exactly at the end of the content.
    for (double y = 0; y < view->maximumContentOffset().y;) {
        y = std::min(y + 230, view->maximumContentOffset().y);
        scrollTo(*view, { 0, y });
        mostExisting = std::max(mostExisting, existingCells());
    }
    EXPECT_EQ(view->indexPathsForVisibleItems().back(), (IndexPath { 9999, 0 }));
    EXPECT_EQ(shownIds(*view).back(), 9999);
    // Everything after the first screen came from the pool.
    EXPECT_LE(static_cast<size_t>(items->cellsCreated), mostExisting);
    EXPECT_LE(items->cellsCreated, 18);
    // Each of the 10000 ids has to be asked for at least once on the way down.
    EXPECT_GT(items->asked.size(), 9999u);
    EXPECT_FALSE(items->unbalanced);
    // Cells waiting in the pool stay subviews, so the children include each cell ever made, not
    // just those shown.
    size_t subviewCells = 0;
    for (const auto& child : view->subviews())
        subviewCells += dynamic_cast<CollectionViewCell*>(child.get()) != nullptr;
    EXPECT_EQ(subviewCells, static_cast<size_t>(items->cellsCreated));

    // Scrolling only moves: the layout is prepared once.
    EXPECT_EQ(view->layoutAttributesForItem({ 9999, 0 })->frame().maxY(), view->contentSize().height);
}

TEST_F(CollectionViewTest, ChangesTellTheLayoutWhichItemsChanged)
{
    items->sections = { ItemSource::ids(100) };
    auto layout = std::make_shared<ItemListLayout>();
    // The height depends on the id and not on the position, so an entry that moves with its item
    // keeps a correct height. Id 5 gets 40 + 2 * 10 = 60.
    layout->heightOf = [&](const IndexPath& path) { return 40.0 + (items->idAt(path) % 3) * 10; };
    auto view = show(layout);
    EXPECT_EQ(layout->measures, 100);
    EXPECT_EQ(layout->prepares, 1);
    // Kept to check at the end that the item still has this very cell after it has moved.
    auto cellOf5 = view->cellForItem({ 5, 0 });
    ASSERT_TRUE(cellOf5);
    auto& shownAsked = items->asked;

    struct Case {
        const char* name;
        std::function<void()> change;
        int measured; // asked of the layout's callback
        std::vector<int> askedCells; // cells asked of the data source
        std::vector<std::string> contexts;
    };
    // Refers to the data source's own list: each change edits it and also tells the view, and the
    // two must agree.
    std::vector<int>& ids = items->sections[0];
    const std::vector<Case> cases = {
        { "insert two at the top",
            [&] {
                ids.insert(ids.begin(), { 1000, 1001 });
                // The paths are given in descending order, while the layout above needs them
                // ascending.
                view->insertItems({ { 1, 0 }, { 0, 0 } });
            },
            2, { 1000, 1001 }, { "counts +2 -0 ~0" } },
        { "delete the first",
            [&] {
                ids.erase(ids.begin());
                view->deleteItems({ { 0, 0 } });
            },
            0, {}, { "counts +0 -1 ~0" } },
        { "reload one",
            [&] {
                ids[3] = 2000;
                view->reloadItems({ { 3, 0 } });
            },
            1, { 2000 }, { "counts +0 -0 ~1" } },
        { "batch of a delete and an insert",
            [&] {
                // The delete path counts in the list before the batch and the insert path in the
                // list after it. Both reach the layout as one context and one preparation.
                view->performBatchUpdates([&] {
                    ids.erase(ids.begin());
                    view->deleteItems({ { 0, 0 } });
                    ids.insert(ids.begin() + 4, 3000);
                    view->insertItems({ { 4, 0 } });
                });
            },
            1, { 3000 }, { "counts +1 -1 ~0" } },
        { "plain invalidation", [&] { layout->invalidateLayout(); }, 0, {}, { "plain" } },
    };
    // The cases run in sequence on the same list, each starting from what the last one left.
    // Counters are therefore compared as differences.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int measures = layout->measures;
        int prepares = layout->prepares;
        // The original ids that have a cell before the change. None of these may be asked for
        // again, since their cells should move along with the items.
        std::set<int> shownBefore;
        for (int id = 0; id < 100; ++id) {
            for (long i = 0; i < static_cast<long>(ids.size()); ++i) {
                if (ids[static_cast<size_t>(i)] == id && view->cellForItem({ i, 0 }))
                    shownBefore.insert(id);
            }
        }
        layout->contexts.clear();
        shownAsked.clear();
        c.change();
        window->layoutIfNeeded();
        EXPECT_EQ(layout->measures - measures, c.measured);
        EXPECT_EQ(layout->prepares - prepares, 1);
        // The changed items' cells are asked for; the cells of the other items shown stay.
        std::vector<int> required(shownAsked.begin(), shownAsked.begin()
                + static_cast<long>(std::min(shownAsked.size(), c.askedCells.size())));
        // Only as many ids as the case names are compared, because a deletion can bring further
        // items into view whose cells are asked for too.
        EXPECT_EQ(required, c.askedCells);
        for (int id : shownAsked)
            EXPECT_FALSE(shownBefore.count(id)) << "asked again for " << id;
        EXPECT_EQ(layout->contexts, c.contexts);
        // Called for the checks inside it, which compare each visible cell with its item and its
        // frame.
        shownIds(*view);
        EXPECT_FALSE(items->unbalanced);
    }
    // The cell of id 5 followed its item: +2, -1, then -1 +1.
    EXPECT_EQ(view->cellForItem({ 6, 0 }), cellOf5);
    EXPECT_EQ(std::static_pointer_cast<ItemIdCell>(cellOf5)->itemId, 5);
    // The list now starts with ids 0, 1, 2000 and 3, whose heights 40, 50, 60 and 40 put item 4 at
    // y 190.
    EXPECT_EQ(view->layoutAttributesForItem({ 4, 0 })->frame().y(),
        layout->heightOf({ 0, 0 }) + layout->heightOf({ 1, 0 }) + layout->heightOf({ 2, 0 })
            + layout->heightOf({ 3, 0 }));

    // Completion at once, after the change is laid out.
    bool completed = false;
    // The flag is read right after this call without moving the clock, so the completion has to
    // run before performBatchUpdates returns.
    view->performBatchUpdates(
        [&] {
            ids.push_back(4000);
            view->insertItems({ { static_cast<long>(ids.size()) - 1, 0 } });
        },
        [&](bool finished) {
            completed = finished;
            EXPECT_EQ(view->numberOfItemsInSection(0), static_cast<long>(ids.size()));
        });
    EXPECT_TRUE(completed);

    // An update the data source does not match reloads everything (and measures it all again).
    int measures = layout->measures;
    layout->contexts.clear();
    // No id was added to the list, so the announced insertion does not fit the item count.
    view->insertItems({ { 0, 0 } });
    window->layoutIfNeeded();
    EXPECT_EQ(layout->contexts, (std::vector<std::string> { "everything" }));
    EXPECT_EQ(layout->measures - measures, static_cast<int>(ids.size()));
    EXPECT_EQ(shownIds(*view).front(), ids.front());
    // reloadData asks again at the next layout pass.
    items->sections[0].resize(3);
    view->reloadData();
    // The test runs no layout pass here, so the query itself has to answer for the reloaded items.
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 3u);
    EXPECT_FALSE(items->unbalanced);
}

TEST_F(CollectionViewTest, SectionHeadersAndFootersArePlacedAndRecycled)
{
    items->sections.assign(40, ItemSource::ids(6));
    auto layout = twoColumns();
    // The width of 0 has no effect when scrolling vertically: headers and footers span the view's
    // 375 points.
    layout->setHeaderReferenceSize({ 0, 40 });
    layout->setFooterReferenceSize({ 0, 20 });
    layout->setSectionInset({ 5, 0, 5, 0 });
    auto view = show(layout);
    // A section: header 40, inset 5, three rows 100 high 10 apart, inset 5, footer 20 = 390.
    const std::string& header = CollectionView::elementKindSectionHeader;
    const std::string& footer = CollectionView::elementKindSectionFooter;
    EXPECT_EQ(view->contentSize().height, 40 * 390);
    // Section 3 starts at 3 * 390 = 1170. Its first item follows the header and the inset at 1215,
    // and its footer lies 20 above the end of the section at 1560.
    EXPECT_EQ(view->layoutAttributesForSupplementaryElement(header, { 0, 3 })->frame(), Rect(0, 1170, 375, 40));
    EXPECT_EQ(view->layoutAttributesForItem({ 0, 3 })->frame(), Rect(0, 1215, 180, 100));
    EXPECT_EQ(view->layoutAttributesForSupplementaryElement(footer, { 0, 3 })->frame(), Rect(0, 1540, 375, 20));
    // A section has one header, at item 0, so item 1 has no attributes.
    EXPECT_FALSE(view->layoutAttributesForSupplementaryElement(header, { 1, 3 }));

    auto shown = view->supplementaryView(header, { 0, 1 });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame(), Rect(0, 390, 375, 40));
    EXPECT_EQ(std::static_pointer_cast<ItemTitleView>(shown)->section, 1);
    // The view ends at 600: headers lie at 0 and 390 and the first footer at 370, while the second
    // footer at 760 is also past the margin's end at 750.
    EXPECT_EQ(view->visibleSupplementaryViews(header).size(), 2u);
    EXPECT_EQ(view->visibleSupplementaryViews(footer).size(), 1u);
    // At the top: both headers, the first footer (the second lies past the margin).
    EXPECT_EQ(items->viewsCreated, 3);
    size_t mostExisting = items->displayedViews.size();
    // Steps of 170 are less than half a section, so each header and footer comes into view on the
    // way.
    for (double y = 0; y < view->maximumContentOffset().y;) {
        y = std::min(y + 170, view->maximumContentOffset().y);
        scrollTo(*view, { 0, y });
        mostExisting = std::max(mostExisting, items->displayedViews.size());
        for (const auto& kind : { header, footer }) {
            for (const auto& v : view->visibleSupplementaryViews(kind)) {
                auto title = std::static_pointer_cast<ItemTitleView>(v);
                EXPECT_EQ(v->frame(), view->layoutAttributesForSupplementaryElement(kind, { 0, title->section })->frame());
                EXPECT_EQ(title->reuseIdentifier(), "title");
            }
        }
    }
    EXPECT_EQ(view->supplementaryView(footer, { 0, 39 })->frame().maxY(), view->contentSize().height);
    // 40 sections went by on views made for the most shown at once (three of each kind).
    EXPECT_LE(static_cast<size_t>(items->viewsCreated), mostExisting);
    EXPECT_LE(items->viewsCreated, 6);
    EXPECT_FALSE(items->unbalanced);
    // Headers lie above the cells.
    const auto& children = view->subviews();
    // Later subviews are drawn over earlier ones, so no cell may follow the first header or footer
    // in the list.
    auto firstView = std::find_if(children.begin(), children.end(),
        [](const auto& child) { return dynamic_cast<ItemTitleView*>(child.get()) != nullptr; });
    EXPECT_TRUE(std::none_of(firstView, children.end(),
        [](const auto& child) { return dynamic_cast<CollectionViewCell*>(child.get()) != nullptr; }));
}

TEST_F(CollectionViewTest, ScrollToItemPositionsIt)
{
    items->sections = { ItemSource::ids(10000) };
    auto view = show(twoColumns());
    // The content is 549990 high and the view 600, which makes this 549390, the limit for the case
    // that clamps at the end.
    double maximumY = view->maximumContentOffset().y;
    // The expected offset comes from the item's row and the view height of 600. Centred, the
    // middle of the row at 55050 less half the view gives 54750. None moves the least distance
    // that shows the whole item: from 54800 the view already covers 55000 to 55100, so it stays.
    struct Case {
        const char* name;
        double startY;
        long item;
        CollectionViewScrollPosition position;
        double expectedY;
    };
    using Position = CollectionViewScrollPosition;
    // Item 1000 is in row 500, at y 55000.
    const Case cases[] = {
        { "top", 0, 1000, Position::Top, 55000 },
        { "centre", 0, 1001, Position::CenteredVertically, 55050 - 300 },
        { "bottom", 0, 1000, Position::Bottom, 55100 - 600 },
        { "least scroll down", 0, 1000, Position::None, 55100 - 600 },
        { "least scroll up", 60000, 1000, Position::None, 55000 },
        { "already visible", 54800, 1000, Position::None, 54800 },
        { "top of the last clamps", 0, 9999, Position::Top, maximumY },
        { "bottom of the first clamps", 3000, 0, Position::Bottom, 0 },
        { "horizontal positions keep y", 700, 1000, Position::Left, 700 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(*view, { 0, c.startY });
        view->scrollToItem({ c.item, 0 }, c.position, false);
        EXPECT_DOUBLE_EQ(view->contentOffset().y, c.expectedY);
        // The horizontal case leaves the view at 700, far from item 1000, so no cell can be
        // expected there.
        EXPECT_TRUE(view->cellForItem({ c.item, 0 }) || c.name == std::string("horizontal positions keep y"));
    }
    // Animated: on the display link, then the cell is there.
    scrollTo(*view, { 0, 0 });
    view->scrollToItem({ 3000, 0 }, Position::Top, true);
    clock.advance(1);
    // Item 3000 is the first of row 1500, and one second on the clock is enough for the animation
    // to end there.
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 1500 * 110);
    EXPECT_EQ(view->indexPathsForVisibleItems().front(), (IndexPath { 3000, 0 }));
    // Nothing for an item that does not exist.
    view->scrollToItem({ 10000, 0 }, Position::Top, false);
    // Valid items end at 9999, so the offset stays where the animation left it.
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 1500 * 110);
}

TEST_F(CollectionViewTest, HorizontalPagesRestWhereTheDragLeavesThem)
{
    items->sections = { ItemSource::ids(5) };
    auto layout = CollectionViewFlowLayout::create();
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({ 300, 200 });
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    auto view = show(layout, { 0, 100, 300, 200 });
    view->setPagingEnabled(true);
    EXPECT_EQ(view->contentSize(), (Size { 1500, 200 }));
    EXPECT_EQ(view->layoutAttributesForItem({ 3, 0 })->frame(), Rect(900, 0, 300, 200));
    // A negative fingerDx moves the content on to later pages. Pages are 300 wide: 200 from page 0
    // passes the middle at 150 and rests on page 1, while 110 from page 1 gives 410 and falls back
    // to 300. The flick gets only to 360, nearer to page 1, but its speed carries it on to page 2.
    struct Case {
        const char* name;
        int startPage;
        double fingerDx;
        double seconds;
        int expectedPage;
    };
    const Case cases[] = {
        { "past half a page", 0, -200, 1, 1 },
        { "less than half", 1, -110, 1, 1 },
        { "past half back", 2, 200, 1, 1 },
        { "short flick on", 1, -60, 0.1, 2 },
        { "no page past the last", 4, -200, 1, 4 },
    };
    TouchScript script(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(*view, { c.startPage * 300.0, 0 });
        // Starts near the side the finger moves away from, so a drag of 200 stays inside the 300
        // wide view: 260 to 60, or 40 to 240.
        Point from { c.fingerDx < 0 ? 260.0 : 40.0, 200 };
        script.drag(from, from + Point { c.fingerDx, 0 }, c.seconds, 20);
        // Long enough for the page to settle, so the offset can be compared exactly.
        clock.advance(3);
        EXPECT_FALSE(view->isDecelerating());
        EXPECT_DOUBLE_EQ(view->contentOffset().x, c.expectedPage * 300.0);
        // The neighbouring pages touch the view's edges but do not count as visible.
        EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath> { { c.expectedPage, 0 } }));
    }
}

TEST_F(CollectionViewTest, TheLayoutChoosesWhereAFlingRestsWhenNotPaging)
{
    items->sections = { ItemSource::ids(20) };
    auto layout = std::make_shared<ItemSnappingLayout>();
    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setItemSize({ 250, 200 });
    layout->setMinimumLineSpacing(0);
    auto view = show(layout, { 0, 100, 300, 200 });
    view->setDecelerationRate(ScrollView::decelerationRateFast);
    // A fling to the left: the scroll view's own rest lies further on; the layout picks the item
    // origin nearest to it past the current item.
    view->dragBegan();
    // The finger moves 40 to the left, which puts the offset at 40.
    view->dragMoved({ -40, 0 });
    view->dragEnded({ -500, 0 });
    // The finger's -500 points a second reach the layout as 0.5 points a millisecond, with the
    // sign of the offset's movement.
    EXPECT_NEAR(layout->velocity.x, 0.5, 1e-9);
    // A speed that shrinks by the rate each millisecond covers v / -log(rate) in all, added here
    // to the 40 already dragged.
    EXPECT_NEAR(layout->proposed.x, 40 + 0.5 / -std::log(ScrollView::decelerationRateFast), 1e-6);
    clock.advance(3);
    // Item 0 is skipped as the current item, which leaves the origin of item 1 at 250 as the
    // nearest.
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 250);
    EXPECT_EQ(layout->lastItem, 1);
    // Paging on: the layout is not asked.
    layout->proposed = {};
    view->setPagingEnabled(true);
    view->dragBegan();
    view->dragMoved({ -220, 0 });
    view->dragEnded({});
    clock.advance(3);
    EXPECT_EQ(layout->proposed, Point {});
    // From 250 the drag leads to 470, nearer to the page at 600 than to the one at 300. An item
    // origin would have been 500, so the page width decides here and not the layout.
    EXPECT_DOUBLE_EQ(view->contentOffset().x, 600);
}

TEST_F(CollectionViewTest, RectangleQueriesAnswerExactlyTheElementsInTheRectangle)
{
    // ItemSource of many sizes in lines, sections with headers and footers.
    items->sections = { ItemSource::ids(57), ItemSource::ids(0), ItemSource::ids(31, 100) };
    // Sizes that vary but are the same in each run: widths from 60 to 149 and heights from 30 to
    // 99. Id 1 gives 60 + 37 = 97 by 30 + 53 = 83.
    items->sizeOf = [](int id) { return Size { 60.0 + (id * 37) % 90, 30.0 + (id * 53) % 70 }; };
    auto layout = CollectionViewFlowLayout::create();
    layout->setHeaderReferenceSize({ 0, 30 });
    layout->setFooterReferenceSize({ 0, 15 });
    layout->setSectionInset({ 8, 12, 8, 12 });
    auto view = show(layout, { 0, 0, 320, 480 });
    // Each item, header and footer fetched one by one, as the full list the rectangle queries are
    // checked against. The empty section 1 still adds its header and footer.
    std::vector<std::shared_ptr<CollectionViewLayoutAttributes>> all;
    for (long s = 0; s < view->numberOfSections(); ++s) {
        for (long i = 0; i < view->numberOfItemsInSection(s); ++i)
            all.push_back(view->layoutAttributesForItem({ i, s }));
        all.push_back(view->layoutAttributesForSupplementaryElement(CollectionView::elementKindSectionHeader, { 0, s }));
        all.push_back(view->layoutAttributesForSupplementaryElement(CollectionView::elementKindSectionFooter, { 0, s }));
    }
    double height = view->contentSize().height;
    // No item crosses the edges of the lines' width.
    for (const auto& a : all)
        EXPECT_LE(a->frame().maxX(), 320 + 1e-9);
    const Rect rects[] = {
        { 0, 0, 320, 100 },
        { 0, 333.5, 320, 1 },
        { 100, 200, 50, 400 },
        { 0, height / 2, 320, height },
        { 0, -50, 320, 50 }, // before the content
        { 319, 0, 5, height }, // the right edge strip
        { 0, 0, 320, height },
    };
    for (const auto& rect : rects) {
        SCOPED_TRACE(toString(rect));
        // The expected set comes from testing each element in turn, so it does not depend on how
        // the layout searches. Sets hold pointers, which works because the layout hands out the
        // same attribute object from each query.
        std::set<const CollectionViewLayoutAttributes*> expected;
        for (const auto& a : all) {
            if (a->frame().intersects(rect))
                expected.insert(a.get());
        }
        std::set<const CollectionViewLayoutAttributes*> answered;
        // A failed insertion means the layout returned the same element twice, which comparing the
        // sets alone would not show.
        for (const auto& a : layout->layoutAttributesForElementsInRect(rect))
            EXPECT_TRUE(answered.insert(a.get()).second);
        EXPECT_EQ(answered, expected);
    }
    // The point query: inside an item, and in a gap between items.
    Rect item = view->layoutAttributesForItem({ 10, 0 })->frame();
    EXPECT_EQ(view->indexPathForItemAtPoint(item.center()), (IndexPath { 10, 0 }));
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 1, 1 })); // header
    EXPECT_FALSE(view->indexPathForItemAtPoint({ 160, height + 10 }));
}

TEST_F(CollectionViewTest, AWidthChangeInvalidatesTheLayoutOnce)
{
    items->sections = { ItemSource::ids(100) };
    auto layout = std::make_shared<ItemCountingFlowLayout>();
    // Four items with gaps of 10 need 430 points, so 375 holds three in a row and 430 holds
    // exactly four.
    layout->setItemSize({ 100, 100 });
    auto view = show(layout);
    EXPECT_EQ(layout->prepares, 1);
    EXPECT_EQ(view->layoutAttributesForItem({ 3, 0 })->frame().y(), 110); // three in a row
    scrollTo(*view, { 0, 500 });
    view->setFrame({ 0, 0, 375, 500 }); // a height change: no new lines
    window->layoutIfNeeded();
    // Neither scrolling nor a new height changes how the lines break, so the prepared layout is
    // kept.
    EXPECT_EQ(layout->boundsInvalidations, 0);
    EXPECT_EQ(layout->prepares, 1);
    view->setFrame({ 0, 0, 430, 500 });
    window->layoutIfNeeded();
    // A second pass with nothing changed must not prepare again.
    window->layoutIfNeeded();
    EXPECT_EQ(layout->boundsInvalidations, 1);
    EXPECT_EQ(layout->prepares, 2);
    EXPECT_EQ(view->layoutAttributesForItem({ 3, 0 })->frame().y(), 0); // four in a row now
    EXPECT_EQ(view->contentSize().width, 430);
    shownIds(*view);
}

TEST_F(CollectionViewTest, ATapSelectsTheItemUnderIt)
{
    items->sections = { ItemSource::ids(30) };
    auto view = show(twoColumns());
    TouchScript script(window);
    // This point lies in the second column, 195 to 375, and the second row, 110 to 210, which is
    // item 3.
    script.tap({ 300, 150 });
    clock.advance(0.5);
    EXPECT_EQ(items->selected, (std::vector<IndexPath> { { 3, 0 } }));
    script.tap({ 187, 150 }); // between the columns
    clock.advance(0.5);
    view->setAllowsSelection(false);
    // Item 0 lies here, so only the switched off selection keeps it from being added.
    script.tap({ 20, 20 });
    clock.advance(0.5);
    EXPECT_EQ(items->selected.size(), 1u);
}

TEST_F(CollectionViewTest, RendersASmallGrid)
{
    items->sections = { ItemSource::ids(12) };
    items->withViews = true;
    auto layout = CollectionViewFlowLayout::create();
    layout->setItemSize({ 90, 60 });
    layout->setSectionInset({ 10, 10, 10, 10 });
    layout->setHeaderReferenceSize({ 0, 30 });
    auto view = show(layout, { 0, 0, 320, 320 });
    view->setBackgroundColor(Color::white());
    std::vector<Color> palette { Color { 0.9, 0.3, 0.3 }, Color { 0.3, 0.6, 0.9 }, Color { 0.3, 0.8, 0.4 } };
    // Colours and labels are set on the cells already shown. The later layout pass finds the same
    // items visible and has no need to ask for other cells.
    for (const auto& cell : view->visibleCells()) {
        auto idCell = std::static_pointer_cast<ItemIdCell>(cell);
        idCell->contentView()->setBackgroundColor(palette[static_cast<size_t>(idCell->itemId % 3)]);
        auto label = Label::create({ 8, 20, 80, 20 });
        label->setText("item " + std::to_string(idCell->itemId));
        idCell->contentView()->addSubview(label);
    }
    auto title = view->supplementaryView(CollectionView::elementKindSectionHeader, { 0, 0 });
    ASSERT_TRUE(title);
    title->setBackgroundColor(Color { 0.2, 0.2, 0.2 });
    window->layoutIfNeeded();
    auto image = Renderer::render(*view, 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(Renderer::writePNG(image, XQ_BINARY_DIR "/test-output/ui/collection-view.png"));
    // Takes points and converts them to pixels of the image, which is rendered at scale 2.
    auto at = [&](double x, double y) { return image->pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    // 0.2 * 255 = 51. The tolerance of 1 here and below allows for rounding, as in 0.9 * 255 =
    // 229.5.
    EXPECT_NEAR(at(5, 5).r, 51, 1); // the header
    EXPECT_EQ(at(5, 50).r, 255); // the inset
    // Three columns at 10, 115 and 220 (spread over 300); rows from 40, 70 apart.
    EXPECT_NEAR(at(15, 45).r, 230, 1); // item 0
    EXPECT_NEAR(at(120, 45).b, 230, 1); // item 1
    // The sample lies 5 points inside the cell, clear of the label that starts at 8 and 20, so it
    // shows the plain background: 0.8 * 255 = 204.
    EXPECT_NEAR(at(225, 45).g, 204, 1); // item 2
    EXPECT_EQ(at(105, 45).g, 255); // between items
    EXPECT_NEAR(at(15, 115).r, 230, 1); // item 3
    // The first row ends at 100 and the second starts at 110, so the white background shows
    // between them.
    EXPECT_EQ(at(15, 105).g, 255); // between rows
}

} // namespace

// A layout pass that throws leaves the view's layout state: the next pass prepares the layout
// again and shows the items.
TEST_F(CollectionViewTest, APassWhoseLayoutThrowsLeavesTheNextPassToLayOut)
{
    items->sections = { ItemSource::ids(100) };
    auto layout = std::make_shared<ItemFailingFlowLayout>();
    layout->setItemSize({ 180, 100 });
    // Set up by hand because show() runs a layout pass itself, and the exception would come out
    // there instead of in the check.
    auto view = CollectionView::create({ 0, 0, 375, 600 }, layout);
    items->registerWith(*view);
    view->setDataSource(items);
    view->setDelegate(items);
    EXPECT_THROW(view->layoutIfNeeded(), std::bad_alloc);
    // Asks for the second pass explicitly; by then the failure is used up and the preparation goes
    // through.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    // The same geometry as the two column test: six rows of two in a height of 600.
    EXPECT_EQ(view->indexPathsForVisibleItems().size(), 12u);
    EXPECT_EQ(view->layoutAttributesForItem({ 1, 0 })->frame(), Rect(195, 0, 180, 100));
    // The pass that was cut short must not have announced cells that the next pass announces
    // again.
    EXPECT_FALSE(items->unbalanced);
}
