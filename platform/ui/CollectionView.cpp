/*
 * Shows the elements that a layout places in and around the visible part of a scroll view, taking
 * cells and supplementary views from a data source and recycling them through pools. A layout pass
 * loads the item counts, prepares the layout if it is due, asks it for attributes and then hides,
 * moves or shows views to match. Changes of the data come in through reloadData or applyUpdate,
 * which raise m_generation so that a pass interrupted by a callback stops using old attributes.
 * The data source must already hold the new items when an update is applied.
 */
#include "platform/ui/CollectionView.h"

#include "platform/base/Log.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ui {

namespace {

    // The newline keeps pairs apart that would otherwise join to the same text, such as "ab" with
    // "c" and "a" with "bc".
    std::string collectionPoolKey(const std::string& kind, const std::string& identifier)
    {
        return kind + "\n" + identifier;
    }

    // Sorted for the binary searches in applyUpdate, and unique so that an item named twice counts
    // once.
    void sortUniqueCollectionPaths(std::vector<IndexPath>& paths)
    {
        std::sort(paths.begin(), paths.end());
        paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    }

    // How many of the sorted `paths` lie in `section` before `item`.
    long collectionPathsBefore(const std::vector<IndexPath>& paths, long section, long item)
    {
        // IndexPath takes the item first and the section second. With items 2, 5 and 7 of the
        // section in the list, item 6 gives 2; the item itself is not counted.
        auto first = std::lower_bound(paths.begin(), paths.end(), IndexPath { 0, section });
        auto last = std::lower_bound(paths.begin(), paths.end(), IndexPath { item, section });
        return static_cast<long>(last - first);
    }

} // namespace

// The changes of one call or of a whole batch. Deletes and reloads name items by their places
// before the change, inserts by their places after it.
struct CollectionView::Update {
    std::vector<IndexPath> inserts;
    std::vector<IndexPath> deletes;
    std::vector<IndexPath> reloads;
    // Outweighs the lists: applyUpdate then reloads without looking at them.
    bool reloadAll = false;
};

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame)
{
    m_tap = TapGestureRecognizer::create([this](TapGestureRecognizer& tap) { handleTap(tap); });
    // A tap that selects must not cancel the touches of controls inside the cells.
    m_tap->setCancelsTouchesInView(false);
    addGestureRecognizer(m_tap);
    setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView()
{
    // The layout is shared and may outlive this view or serve another one by now, so the pointer
    // back is cleared only while it still leads here.
    if (m_layout && m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    if (m_layout && m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
    m_layout = std::move(layout);
    // A plain layout stands in for none, so the other methods can use m_layout without a null
    // test.
    if (!m_layout)
        m_layout = std::make_shared<CollectionViewLayout>();
    m_layout->m_collectionView = this;
    auto context = m_layout->makeInvalidationContext();
    context->setInvalidateEverything(true);
    m_layout->invalidateLayoutWithContext(*context);
    setNeedsLayout();
}

// Held weakly, so the caller has to keep the source alive. The reload drops the cells and counts
// that came from the previous one; inside a batch it waits for the batch's end.
void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadData();
}

// The scroll view's own delegate seen as a collection delegate, or null when it does not implement
// that interface.
std::shared_ptr<CollectionViewDelegate> CollectionView::collectionDelegate() const
{
    return std::dynamic_pointer_cast<CollectionViewDelegate>(delegate());
}

void CollectionView::setBackgroundView(std::shared_ptr<View> view)
{
    if (m_backgroundView == view)
        return;
    if (m_backgroundView)
        m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(view);
    // At the very back; showCell relies on this when it inserts cells at index 1.
    if (m_backgroundView)
        insertSubview(m_backgroundView, 0);
    setNeedsLayout();
}

// Recycling.

void CollectionView::registerCell(const std::string& identifier, CellFactory factory)
{
    // An empty factory takes the registration back.
    if (factory)
        m_cellFactories[identifier] = std::move(factory);
    else
        m_cellFactories.erase(identifier);
}

void CollectionView::registerSupplementaryView(
    const std::string& kind, const std::string& identifier, ViewFactory factory)
{
    if (factory)
        m_viewFactories[{ kind, identifier }] = std::move(factory);
    else
        m_viewFactories.erase({ kind, identifier });
}

// A pooled cell is told to prepare for reuse, a new one is not. The index path plays no part in
// the choice.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(
    const std::string& identifier, const IndexPath&)
{
    if (auto cell = m_cellPool.dequeue(identifier)) {
        cell->prepareForReuse();
        return cell;
    }
    std::shared_ptr<CollectionViewCell> cell;
    auto factory = m_cellFactories.find(identifier);
    if (factory != m_cellFactories.end())
        cell = factory->second();
    // Reached with no factory registered and also with a factory that returned nothing; either way
    // the caller gets a usable cell.
    if (!cell) {
        base::Log::line("CollectionView: no cell registered for the reuse identifier \"" + identifier + "\"");
        cell = CollectionViewCell::create();
    }
    // hideCell pools the cell under this identifier, so without it a later dequeue would not find
    // the cell again.
    cell->m_reuseIdentifier = identifier;
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& identifier, const IndexPath&)
{
    // Views are pooled by kind and identifier together, so a header and a footer with the same
    // identifier are not mixed up.
    if (auto view = m_viewPool.dequeue(collectionPoolKey(kind, identifier))) {
        view->prepareForReuse();
        return view;
    }
    std::shared_ptr<CollectionReusableView> view;
    auto factory = m_viewFactories.find({ kind, identifier });
    if (factory != m_viewFactories.end())
        view = factory->second();
    if (!view) {
        base::Log::line("CollectionView: no " + kind + " view registered for the reuse identifier \""
            + identifier + "\"");
        view = std::make_shared<CollectionReusableView>();
    }
    view->m_reuseIdentifier = identifier;
    return view;
}

// Counts and preparation.

void CollectionView::ensureCounts()
{
    if (m_countsLoaded)
        return;
    // Set before the data source is asked, so that a source calling numberOfSections from its own
    // counting does not start the count again. It sees what has been counted so far.
    m_countsLoaded = true;
    m_counts.clear();
    auto dataSource = this->dataSource();
    if (!dataSource)
        return;
    // A negative number of sections or items is taken as 0.
    long sections = std::max(0L, dataSource->numberOfSections(*this));
    m_counts.reserve(static_cast<size_t>(sections));
    for (long section = 0; section < sections; ++section)
        m_counts.push_back(std::max(0L, dataSource->numberOfItemsInSection(*this, section)));
}

long CollectionView::numberOfSections()
{
    ensureCounts();
    return static_cast<long>(m_counts.size());
}

long CollectionView::numberOfItemsInSection(long section)
{
    ensureCounts();
    if (section < 0 || section >= static_cast<long>(m_counts.size()))
        return 0;
    return m_counts[static_cast<size_t>(section)];
}

// Compares with the counts as they stand and does not load them, so ensureCounts has to have run
// before.
bool CollectionView::validItem(const IndexPath& indexPath) const
{
    return indexPath.section >= 0 && indexPath.section < static_cast<long>(m_counts.size())
        && indexPath.row >= 0 && indexPath.row < m_counts[static_cast<size_t>(indexPath.section)];
}

void CollectionView::prepareLayoutIfNeeded()
{
    ensureCounts();
    if (!m_layout->m_needsPreparation)
        return;
    // Cleared before the preparation rather than after it, so that an invalidation made meanwhile
    // is not lost and leads to another round.
    m_layout->m_needsPreparation = false;
    // A preparation that throws is due again at the next pass.
    struct PrepareAgainUnlessDone {
        CollectionViewLayout& layout;
        bool done = false;
        ~PrepareAgainUnlessDone()
        {
            if (!done)
                layout.m_needsPreparation = true;
        }
    } prepareAgain { *m_layout };
    m_layout->prepareLayout();
    prepareAgain.done = true;
    Size size = m_layout->collectionViewContentSize();
    if (size != contentSize())
        setContentSize(size);
}

// The layout pass.

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    // The bounds move with scrolling, so the frame is set again at each pass to keep the
    // background behind the visible part.
    if (m_backgroundView)
        m_backgroundView->setFrame(bounds());
    layOutElements();
}

void CollectionView::layOutElements()
{
    // Placing calls out to the data source and the delegate, which may ask for a layout
    // themselves. The nested call returns and leaves the work to the running pass.
    if (m_inLayout)
        return;
    // Keeps the view alive if a callback drops the last other reference. Declared before the guard
    // below, it is released only after the guard has written to m_inLayout.
    auto self = sharedAs<CollectionView>();
    m_inLayout = true;
    // A layout that throws (a data source or layout out of memory, say) leaves the pass all the
    // same, so that the next pass lays out again.
    struct LeaveLayout {
        bool& inLayout;
        ~LeaveLayout() { inLayout = false; }
    } leave { m_inLayout };
    ensureCounts();
    Rect now = bounds();
    // The first pass has no earlier bounds to compare with, hence m_laidOut.
    if (m_laidOut && now != m_lastBounds && m_layout->shouldInvalidateLayoutForBoundsChange(now))
        m_layout->invalidateLayoutWithContext(*m_layout->invalidationContextForBoundsChange(now));
    m_lastBounds = now;
    m_laidOut = true;
    // Cells that measure themselves as they are configured may invalidate the layout again; a few
    // rounds settle them (each round only re-places what moved).
    for (int round = 0; round < 4; ++round) {
        prepareLayoutIfNeeded();
        placeElements();
        // If the fourth round still leaves the layout invalid, the flag stays set and the next
        // pass takes it up.
        if (!m_layout->m_needsPreparation)
            break;
    }
    // Read again because a new content size or a callback may have moved the bounds during the
    // pass; the next pass should not take that for a change.
    m_lastBounds = bounds();
}

// Along a scrolling axis a margin is added on both sides. For a view 400 high at offset 1000, a
// preloadFraction of 0.5 would give a margin of 200 and an area from 800 to 1600.
Rect CollectionView::elementArea() const
{
    Rect b = bounds();
    Size content = contentSize();
    Rect area = b;
    auto axis = [](double& origin, double& length, double viewLength, double contentLength) {
        if (contentLength > viewLength) {
            double margin = viewLength * preloadFraction;
            origin -= margin;
            length += 2 * margin;
        } else {
            // Not scrolling along this axis: all of the content across it.
            double low = std::min(0.0, origin);
            // Pulled 30 past its start, a view 400 long with 300 of content covers -30 to 370,
            // which is both the content and the visible part.
            double high = std::max(contentLength, origin + length);
            origin = low;
            length = high - low;
        }
    };
    axis(area.origin.x, area.size.width, b.width(), content.width);
    axis(area.origin.y, area.size.height, b.height(), content.height);
    return area;
}

void CollectionView::placeElements()
{
    // Compared again before each element below, since every callback may reload or update the data
    // and leave these attributes describing the old items.
    uint64_t generation = m_generation;
    auto attributesList = m_layout->layoutAttributesForElementsInRect(elementArea());
    // Keyed by place, so if the layout returns two attributes for one item, the later one counts.
    std::map<IndexPath, std::shared_ptr<CollectionViewLayoutAttributes>> cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionViewLayoutAttributes>> views;
    for (const auto& attributes : attributesList) {
        if (!attributes || attributes->isHidden())
            continue;
        if (attributes->representedElementCategory() == CollectionElementCategory::Cell) {
            // A layout may still describe items that the data no longer has; asking the data
            // source for those would be out of range.
            if (validItem(attributes->indexPath()))
                cells[attributes->indexPath()] = attributes;
        } else if (attributes->indexPath().section >= 0
            && attributes->indexPath().section < static_cast<long>(m_counts.size())) {
            views[{ attributes->representedElementKind(), attributes->indexPath() }] = attributes;
        }
    }
    // Collected first, because hiding a cell takes it out of m_cells and would upset the loop over
    // it.
    std::vector<IndexPath> leaving;
    for (const auto& [path, cell] : m_cells) {
        if (!cells.count(path))
            leaving.push_back(path);
    }
    // Leaving cells go before new ones are shown, so that the data source can dequeue them for the
    // arriving items.
    for (const auto& path : leaving)
        hideCell(path);
    std::vector<SupplementaryKey> leavingViews;
    for (const auto& [key, view] : m_views) {
        if (!views.count(key))
            leavingViews.push_back(key);
    }
    for (const auto& key : leavingViews)
        hideSupplementaryView(key);

    for (const auto& [path, attributes] : cells) {
        if (generation != m_generation)
            return;
        auto shown = m_cells.find(path);
        if (shown != m_cells.end())
            apply(*shown->second, *attributes);
        else
            showCell(*attributes);
    }
    for (const auto& [key, attributes] : views) {
        if (generation != m_generation)
            return;
        auto shown = m_views.find(key);
        if (shown != m_views.end())
            apply(*shown->second, *attributes);
        else
            showSupplementaryView(*attributes);
    }
}

// The frame and alpha are touched only when they differ, but applyLayoutAttributes runs at every
// placing, also for a view that has not moved.
void CollectionView::apply(CollectionReusableView& view, const CollectionViewLayoutAttributes& attributes)
{
    if (view.frame() != attributes.frame())
        view.setFrame(attributes.frame());
    if (view.alpha() != attributes.alpha())
        view.setAlpha(attributes.alpha());
    view.applyLayoutAttributes(attributes);
}

size_t CollectionView::supplementaryInsertionIndex() const
{
    // Above every cell, below the views the owner added.
    size_t index = 0;
    // With the background, two cells, a header and a view of the owner as children, the result is
    // 3: just above the last cell and below the header. Without cells or background it is 0.
    const auto& children = subviews();
    for (size_t i = 0; i < children.size(); ++i) {
        if (dynamic_cast<const CollectionViewCell*>(children[i].get()) || children[i] == m_backgroundView)
            index = i + 1;
    }
    return index;
}

void CollectionView::showCell(const CollectionViewLayoutAttributes& attributes)
{
    auto dataSource = this->dataSource();
    if (!dataSource)
        return;
    IndexPath path = attributes.indexPath();
    uint64_t generation = m_generation;
    auto cell = dataSource->cellForItem(*this, path);
    // The data source may have reloaded or updated from within the call; its cell then belongs to
    // a place that may no longer be right and is not used.
    if (generation != m_generation || !validItem(path))
        return;
    // A data source without a cell for the item gets an empty one rather than a hole.
    if (!cell)
        cell = CollectionViewCell::create();
    // The data source may hand over a cell that m_cells already lists at another place. The
    // callback takes it off there through hideCell, delegate call included.
    m_cellPool.reclaim(m_cells, cell.get(), [this](const IndexPath& place) { hideCell(place); });
    // A recycled cell can still be a subview and is then not inserted again. New ones go to the
    // back, just above the background view if there is one.
    if (cell->superview().get() != this)
        insertSubview(cell, m_backgroundView ? 1 : 0);
    cell->setHidden(false);
    // Entered before the attributes are applied and the delegate is told, so that a callback
    // looking for the cell finds it.
    m_cells[path] = cell;
    apply(*cell, attributes);
    if (auto delegate = collectionDelegate())
        delegate->willDisplayCell(*this, *cell, path);
}

// The path is taken by value: hideAll passes the key stored in m_cells, which goes with its entry
// while the delegate call still needs it.
void CollectionView::hideCell(IndexPath indexPath)
{
    auto cell = m_cellPool.putAside(
        m_cells, indexPath, [](const CollectionViewCell& view) { return view.reuseIdentifier(); });
    if (!cell)
        return;
    if (auto delegate = collectionDelegate())
        delegate->didEndDisplayingCell(*this, *cell, indexPath);
}

void CollectionView::showSupplementaryView(const CollectionViewLayoutAttributes& attributes)
{
    auto dataSource = this->dataSource();
    if (!dataSource)
        return;
    SupplementaryKey key { attributes.representedElementKind(), attributes.indexPath() };
    uint64_t generation = m_generation;
    auto view = dataSource->viewForSupplementaryElement(*this, key.first, key.second);
    // Unlike a cell, a supplementary view that the data source does not supply is simply left out,
    // with no empty one in its place.
    if (generation != m_generation || !view)
        return;
    m_viewPool.reclaim(
        m_views, view.get(), [this](const SupplementaryKey& place) { hideSupplementaryView(place); });
    if (view->superview().get() != this)
        insertSubview(view, supplementaryInsertionIndex());
    view->setHidden(false);
    m_views[key] = view;
    apply(*view, attributes);
    if (auto delegate = collectionDelegate())
        delegate->willDisplaySupplementaryView(*this, *view, key.first, key.second);
}

// The key is a copy for the same reason as in hideCell. The pool key must be built just as
// dequeueReusableSupplementaryView builds it, or the view would not be found again.
void CollectionView::hideSupplementaryView(SupplementaryKey key)
{
    auto view = m_viewPool.putAside(m_views, key, [&key](const CollectionReusableView& shown) {
        return collectionPoolKey(key.first, shown.reuseIdentifier());
    });
    if (!view)
        return;
    if (auto delegate = collectionDelegate())
        delegate->didEndDisplayingSupplementaryView(*this, *view, key.first, key.second);
}

void CollectionView::hideAll()
{
    // Starts over from the first entry each time, since hiding removes entries and the delegate's
    // callback may change the map as well.
    while (!m_cells.empty())
        hideCell(m_cells.begin()->first);
    while (!m_views.empty())
        hideSupplementaryView(m_views.begin()->first);
}

// Data.

void CollectionView::reloadData()
{
    // Inside a batch the reload is only noted, and the whole batch then ends as one reload.
    if (m_updateDepth > 0) {
        m_pending->reloadAll = true;
        return;
    }
    ++m_generation;
    hideAll();
    // Dropped only after hideAll, so that delegate calls about the leaving cells still see the
    // counts those cells belong to.
    m_countsLoaded = false;
    auto context = m_layout->makeInvalidationContext();
    context->setInvalidateEverything(true);
    m_layout->invalidateLayoutWithContext(*context);
    // The new cells come with the next layout pass, whereas applyUpdate lays out before it
    // returns.
    setNeedsLayout();
}

void CollectionView::insertItems(const std::vector<IndexPath>& indexPaths)
{
    Update update;
    update.inserts = indexPaths;
    applyUpdate(std::move(update));
}

void CollectionView::deleteItems(const std::vector<IndexPath>& indexPaths)
{
    Update update;
    update.deletes = indexPaths;
    applyUpdate(std::move(update));
}

void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths)
{
    Update update;
    update.reloads = indexPaths;
    applyUpdate(std::move(update));
}

// Batches can be nested: inner ones add to the same m_pending and only the outermost applies it.
// Each completion runs at the end of its own call, always with true, so an inner one runs before
// the changes are applied.
void CollectionView::performBatchUpdates(
    const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    auto self = sharedAs<CollectionView>();
    if (m_updateDepth++ == 0)
        m_pending = std::make_unique<Update>();
    if (updates)
        updates();
    if (--m_updateDepth == 0) {
        // Taken out of m_pending first; with the depth back at 0, applyUpdate carries the update
        // out instead of adding it to a batch.
        Update update = std::move(*m_pending);
        m_pending.reset();
        applyUpdate(std::move(update));
    }
    if (completion)
        completion(true);
}

void CollectionView::applyUpdate(Update update)
{
    if (m_updateDepth > 0) {
        auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
        append(m_pending->inserts, update.inserts);
        append(m_pending->deletes, update.deletes);
        append(m_pending->reloads, update.reloads);
        m_pending->reloadAll |= update.reloadAll;
        return;
    }
    // Without loaded counts there is nothing to work the change out from, so the data is read
    // afresh.
    if (update.reloadAll || !m_countsLoaded) {
        reloadData();
        return;
    }
    if (update.inserts.empty() && update.deletes.empty() && update.reloads.empty())
        return;
    auto self = sharedAs<CollectionView>();
    sortUniqueCollectionPaths(update.inserts);
    sortUniqueCollectionPaths(update.deletes);
    sortUniqueCollectionPaths(update.reloads);

    // The counts the change should leave, checked against the data source's.
    std::vector<long> expected = m_counts;
    bool valid = true;
    // Checked against the counts before the change. After the first bad path, valid stays false
    // and expected is left alone, which also keeps its index in range.
    for (const auto& path : update.deletes) {
        valid &= validItem(path);
        if (valid)
            --expected[static_cast<size_t>(path.section)];
    }
    for (const auto& path : update.reloads)
        valid &= validItem(path);
    for (const auto& path : update.inserts) {
        valid &= path.section >= 0 && path.section < static_cast<long>(expected.size()) && path.row >= 0;
        if (valid)
            ++expected[static_cast<size_t>(path.section)];
    }
    // A second pass, because the limit for an insert is the final count. Adding items 3 and 4 to a
    // section of 3 leaves 5 and is accepted; adding item 5 alone leaves 4 and is not.
    for (const auto& path : update.inserts)
        valid &= valid && path.row < expected[static_cast<size_t>(path.section)];
    std::vector<long> previous = std::move(m_counts);
    m_countsLoaded = false;
    ensureCounts();
    // Also catches a changed number of sections, as expected keeps the old number.
    if (!valid || m_counts != expected) {
        base::Log::line("CollectionView: the items changed other than the update says; reloading");
        // The old counts go back for the time that reloadData hides the old cells; it then has
        // them loaded again.
        m_counts = std::move(previous);
        reloadData();
        return;
    }

    // Cells follow their items; those of deleted and reloaded items go.
    ++m_generation;
    std::vector<IndexPath> leaving;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> moved;
    for (const auto& [path, cell] : m_cells) {
        if (std::binary_search(update.deletes.begin(), update.deletes.end(), path)
            || std::binary_search(update.reloads.begin(), update.reloads.end(), path)) {
            leaving.push_back(path);
            continue;
        }
        // First the deletes before the item are taken off, then each insert at or before its place
        // moves it on. Item 5 with 1 and 3 deleted becomes 3; inserts at 0 and 4 take it to 4 and
        // then to 5.
        long item = path.row - collectionPathsBefore(update.deletes, path.section, path.row);
        for (auto it = std::lower_bound(update.inserts.begin(), update.inserts.end(), IndexPath { 0, path.section });
             it != update.inserts.end() && it->section == path.section && it->row <= item; ++it)
            ++item;
        moved[{ item, path.section }] = cell;
    }
    // Done while m_cells still has its old keys, which these paths refer to.
    for (const auto& path : leaving)
        hideCell(path);
    m_cells = std::move(moved);

    auto context = m_layout->makeInvalidationContext();
    context->setInvalidateDataSourceCounts(true);
    context->setUpdatedItems(update.inserts, update.deletes, update.reloads);
    m_layout->invalidateLayoutWithContext(*context);
    // From within a running pass this returns at once. That pass stops at its generation check and
    // goes another round if the layout is due for preparation.
    layOutElements();
}

// Queries.

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    // Pending changes are laid out first, so that the answer fits the current data. m_cells also
    // holds cells in the preload margin, which the test against the bounds leaves out.
    layoutIfNeeded();
    std::vector<IndexPath> paths;
    Rect visible = bounds();
    for (const auto& [path, cell] : m_cells) {
        if (cell->frame().intersects(visible))
            paths.push_back(path);
    }
    return paths;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells()
{
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& path : indexPathsForVisibleItems())
        cells.push_back(m_cells[path]);
    return cells;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& indexPath)
{
    // Finds cells in the preload margin too, not just those on screen; null means the item has no
    // cell at present.
    layoutIfNeeded();
    auto found = m_cells.find(indexPath);
    return found == m_cells.end() ? nullptr : found->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const
{
    for (const auto& [path, shown] : m_cells) {
        if (shown.get() == &cell)
            return path;
    }
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(
    const std::string& kind, const IndexPath& indexPath)
{
    layoutIfNeeded();
    auto found = m_views.find({ kind, indexPath });
    return found == m_views.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleSupplementaryViews(
    const std::string& kind)
{
    layoutIfNeeded();
    std::vector<std::shared_ptr<CollectionReusableView>> views;
    Rect visible = bounds();
    for (const auto& [key, view] : m_views) {
        if (key.first == kind && view->frame().intersects(visible))
            views.push_back(view);
    }
    return views;
}

// Needs only a prepared layout, so it also answers for items far from the visible part that have
// no cell.
std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForItem(const IndexPath& indexPath)
{
    prepareLayoutIfNeeded();
    if (!validItem(indexPath))
        return nullptr;
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionView::layoutAttributesForSupplementaryElement(
    const std::string& kind, const IndexPath& indexPath)
{
    prepareLayoutIfNeeded();
    return m_layout->layoutAttributesForSupplementaryView(kind, indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const Point& point)
{
    prepareLayoutIfNeeded();
    std::optional<IndexPath> found;
    int zIndex = 0;
    // The small rectangle only narrows the search; the test of the frame against the point
    // decides.
    for (const auto& attributes : m_layout->layoutAttributesForElementsInRect({ point.x, point.y, 1, 1 })) {
        if (!attributes || attributes->representedElementCategory() != CollectionElementCategory::Cell
            || attributes->isHidden() || !attributes->frame().contains(point) || !validItem(attributes->indexPath()))
            continue;
        // Where cells overlap the highest zIndex wins, and among equals the one the layout lists
        // last.
        if (!found || attributes->zIndex() >= zIndex) {
            found = attributes->indexPath();
            zIndex = attributes->zIndex();
        }
    }
    return found;
}

void CollectionView::scrollToItem(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated)
{
    auto attributes = layoutAttributesForItem(indexPath);
    if (!attributes)
        return;
    Rect frame = attributes->frame();
    Size size = bounds().size;
    Point offset = contentOffset();
    using Position = CollectionViewScrollPosition;
    switch (position) {
    case Position::None: {
        // The least scroll that shows the item (its leading edge when it is larger than the view).
        if (frame.minX() < offset.x)
            offset.x = frame.minX();
        else if (frame.maxX() > offset.x + size.width)
            offset.x = std::min(frame.minX(), frame.maxX() - size.width);
        // For a view 100 high at offset 0, an item from 120 to 150 gives min(120, 50) = 50, which
        // lines up its end. One from 120 to 300 is larger than the view and gives min(120, 200) =
        // 120, its start.
        if (frame.minY() < offset.y)
            offset.y = frame.minY();
        else if (frame.maxY() > offset.y + size.height)
            offset.y = std::min(frame.minY(), frame.maxY() - size.height);
        break;
    }
    // Each of the remaining positions sets one axis and leaves the other at its current offset.
    case Position::Top:
        offset.y = frame.minY();
        break;
    case Position::CenteredVertically:
        offset.y = frame.midY() - size.height / 2;
        break;
    case Position::Bottom:
        offset.y = frame.maxY() - size.height;
        break;
    case Position::Left:
        offset.x = frame.minX();
        break;
    case Position::CenteredHorizontally:
        offset.x = frame.midX() - size.width / 2;
        break;
    case Position::Right:
        offset.x = frame.maxX() - size.width;
        break;
    }
    Point minimum = minimumContentOffset();
    Point maximum = maximumContentOffset();
    // The inner max covers content smaller than the view, where the maximum may fall below the
    // minimum; std::clamp is undefined for such a range.
    offset = { std::clamp(offset.x, minimum.x, std::max(minimum.x, maximum.x)),
        std::clamp(offset.y, minimum.y, std::max(minimum.y, maximum.y)) };
    if (animated) {
        setContentOffset(offset, true);
    } else {
        setContentOffset(offset);
        // Lays out at once, so that the cells at the new offset exist when the call returns.
        layoutIfNeeded();
    }
}

Point CollectionView::targetContentOffsetForDragEnd(const Point& proposed, const Point& velocity)
{
    // With paging the proposed stop is kept; otherwise the layout may choose another, for instance
    // to stop at an item's edge.
    if (isPagingEnabled())
        return proposed;
    return m_layout->targetContentOffsetForProposedContentOffset(proposed, velocity);
}

void CollectionView::handleTap(TapGestureRecognizer& tap)
{
    if (!m_allowsSelection || tap.state() != GestureRecognizerState::Ended)
        return;
    // Keeps the view alive while the delegate runs, as selecting an item may well remove it.
    auto self = sharedAs<CollectionView>();
    auto path = indexPathForItemAtPoint(tap.locationInView(this));
    if (!path)
        return;
    auto delegate = collectionDelegate();
    if (delegate && delegate->shouldSelectItem(*this, *path))
        delegate->didSelectItem(*this, *path);
}

} // namespace ui
