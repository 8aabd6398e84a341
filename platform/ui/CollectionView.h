#pragma once

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ReuseQueue.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ui {

class CollectionView;
class TapGestureRecognizer;

enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };
// Where scrollToItem puts the item in the visible area; None: the least scroll that shows it.
enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right,
};

// Where a collection view's items come from. Held weakly by the collection view.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSections(CollectionView&) { return 1; }
    virtual long numberOfItemsInSection(CollectionView&, long section) = 0;
    // The cell of an item coming into view: one from dequeueReusableCell, configured.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
    // The supplementary view of `kind` the layout placed at the index path coming into view: one
    // from dequeueReusableSupplementaryView; null shows none.
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(
        CollectionView&, const std::string& /*kind*/, const IndexPath&)
    {
        return nullptr;
    }
};

// What a collection view tells its delegate, beyond a scroll view's.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) { }
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) { }
    virtual void willDisplaySupplementaryView(
        CollectionView&, CollectionReusableView&, const std::string& /*kind*/, const IndexPath&)
    {
    }
    virtual void didEndDisplayingSupplementaryView(
        CollectionView&, CollectionReusableView&, const std::string& /*kind*/, const IndexPath&)
    {
    }
    virtual bool shouldSelectItem(CollectionView&, const IndexPath&) { return true; }
    // A tap on an item's cell (while allowsSelection).
    virtual void didSelectItem(CollectionView&, const IndexPath&) { }
};

// A scroll view that shows sections of items where its layout (CollectionViewLayout) puts them.
//
// Only what lies in the visible area plus a margin (preloadFraction of the view's size on each
// scrolling axis) has views: the data source is asked for an item's cell or a supplementary view
// when the layout places one there; one that leaves goes to the pool of its reuse identifier,
// from which dequeueReusableCell / dequeueReusableSupplementaryView hand it out again (making
// one from the class or factory registered for the identifier when the pool is empty).
//
// The layout pass (layoutSubviews): a bounds change asks the layout whether it invalidates; an
// invalidated layout is prepared (once for any number of invalidations) and gives the content
// size; then the elements in the area are placed. A layout invalidated again while the pass
// places the elements (a cell that measured itself) is prepared again in the same pass.
//
// Data changes apply without animation. reloadData drops every element and takes effect at the
// next layout pass (invalidateEverything). insertItems, deleteItems and reloadItems apply and lay
// out at once, each as one invalidation with invalidateDataSourceCounts and its index paths;
// inside performBatchUpdates they are gathered and applied as one at its end, as the platform
// does: deletions and reloads by the indexes before the updates, insertions by those after them.
// The data source must already hold the change; counts that disagree with it afterwards reload
// everything. Counts are read from the data source at the first layout after reloadData and kept.
// Main thread.
class CollectionView : public ScrollView {
public:
    static inline const std::string elementKindSectionHeader = "header";
    static inline const std::string elementKindSectionFooter = "footer";
    static constexpr double preloadFraction = 0.25;

    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;
    static std::shared_ptr<CollectionView> create(
        const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    {
        return std::make_shared<CollectionView>(frame, std::move(layout));
    }

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return m_layout; }
    // Replaces the layout (taking it from any other collection view) and invalidates everything.
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    // The scroll view's delegate (setDelegate) when it is a CollectionViewDelegate.
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const;

    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    const std::shared_ptr<View>& backgroundView() const { return m_backgroundView; }
    // Fills the visible area behind the elements.
    void setBackgroundView(std::shared_ptr<View> view);

    // Recycling. A null factory forgets the identifier's registration.
    void registerCell(const std::string& identifier, CellFactory factory);
    template <typename Cell> void registerCellClass(const std::string& identifier)
    {
        registerCell(identifier, [] { return std::make_shared<Cell>(); });
    }
    void registerSupplementaryView(const std::string& kind, const std::string& identifier, ViewFactory factory);
    template <typename ReusableView>
    void registerSupplementaryViewClass(const std::string& kind, const std::string& identifier)
    {
        registerSupplementaryView(kind, identifier, [] { return std::make_shared<ReusableView>(); });
    }
    // A pooled cell (after its prepareForReuse) or a new one of the registered class; an
    // identifier never registered gives a plain CollectionViewCell (and says so in the log).
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(
        const std::string& kind, const std::string& identifier, const IndexPath& indexPath);

    // Data.
    void reloadData();
    virtual void insertItems(const std::vector<IndexPath>& indexPaths);
    virtual void deleteItems(const std::vector<IndexPath>& indexPaths);
    virtual void reloadItems(const std::vector<IndexPath>& indexPaths);
    // Runs `updates`, then applies what they changed as one update and lays it out; `completion`
    // (when given) is called at once after that, with true, before this returns.
    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion = {});

    long numberOfSections();
    long numberOfItemsInSection(long section);

    // Queries lay out first when the layout or the data changed. The visible items are those
    // whose cells meet the bounds (not the margin), sorted.
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    // The item's cell while it has one (in the visible area or its margin), else null.
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, const IndexPath& indexPath);
    std::vector<std::shared_ptr<CollectionReusableView>> visibleSupplementaryViews(const std::string& kind);
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath);
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryElement(
        const std::string& kind, const IndexPath& indexPath);
    // The item whose frame holds `point` (content coordinates); the highest z-index, then the
    // last in the layout's answer, when several do.
    std::optional<IndexPath> indexPathForItemAtPoint(const Point& point);

    // Scrolls the item to the position within the valid offsets; the axis the position does not
    // name stays. Nothing for an item that does not exist.
    void scrollToItem(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

    void layoutSubviews() override;

protected:
    // The layout chooses where a drag comes to rest unless the view pages.
    Point targetContentOffsetForDragEnd(const Point& proposed, const Point& velocity) override;

private:
    struct Update;
    using SupplementaryKey = std::pair<std::string, IndexPath>;

    void ensureCounts();
    void prepareLayoutIfNeeded();
    void layOutElements();
    void placeElements();
    Rect elementArea() const;
    bool validItem(const IndexPath& indexPath) const;
    void showCell(const CollectionViewLayoutAttributes& attributes);
    // The place by value: callers may pass a key of the map this erases it from.
    void hideCell(IndexPath indexPath);
    void showSupplementaryView(const CollectionViewLayoutAttributes& attributes);
    // The place by value: callers may pass a key of the map this erases it from.
    void hideSupplementaryView(SupplementaryKey key);
    void hideAll();
    void apply(CollectionReusableView& view, const CollectionViewLayoutAttributes& attributes);
    size_t supplementaryInsertionIndex() const;
    void applyUpdate(Update update);
    void handleTap(TapGestureRecognizer& tap);

    std::shared_ptr<CollectionViewLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    bool m_allowsSelection = true;
    std::shared_ptr<View> m_backgroundView;
    std::shared_ptr<TapGestureRecognizer> m_tap;

    std::unordered_map<std::string, CellFactory> m_cellFactories;
    std::map<std::pair<std::string, std::string>, ViewFactory> m_viewFactories;
    ReuseQueue<CollectionViewCell> m_cellPool;
    ReuseQueue<CollectionReusableView> m_viewPool; // keyed by kind, a newline, the identifier

    std::vector<long> m_counts;
    bool m_countsLoaded = false;
    bool m_laidOut = false;
    bool m_inLayout = false;
    Rect m_lastBounds;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> m_cells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_views;

    // Grows with every change of the items, so that a pass interrupted by one stops.
    uint64_t m_generation = 0;
    int m_updateDepth = 0;
    std::unique_ptr<Update> m_pending;
};

} // namespace ui
