#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class CollectionView;

enum class CollectionElementCategory { Cell, SupplementaryView };

// Where one element of a collection view goes: an item's cell, or a supplementary view of a kind
// (CollectionView::elementKindSectionHeader ...) at an index path. Layouts keep and hand out
// shared attributes; the collection view only reads them.
class CollectionViewLayoutAttributes {
public:
    static std::shared_ptr<CollectionViewLayoutAttributes> forCell(const IndexPath& indexPath);
    static std::shared_ptr<CollectionViewLayoutAttributes> forSupplementaryView(
        const std::string& kind, const IndexPath& indexPath);

    CollectionElementCategory representedElementCategory() const { return m_category; }
    // The supplementary view's kind; empty for cells.
    const std::string& representedElementKind() const { return m_kind; }
    const IndexPath& indexPath() const { return m_indexPath; }
    void setIndexPath(const IndexPath& indexPath) { m_indexPath = indexPath; }

    const Rect& frame() const { return m_frame; }
    void setFrame(const Rect& frame) { m_frame = frame; }
    Size size() const { return m_frame.size; }
    // Keeps the origin.
    void setSize(const Size& size) { m_frame.size = size; }
    Point center() const { return m_frame.center(); }
    void setCenter(const Point& center);
    // Kept for the layout; the collection view answers point queries by it (supplementary views
    // always lie above the cells).
    int zIndex() const { return m_zIndex; }
    void setZIndex(int zIndex) { m_zIndex = zIndex; }
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha) { m_alpha = alpha; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

private:
    CollectionElementCategory m_category = CollectionElementCategory::Cell;
    std::string m_kind;
    IndexPath m_indexPath;
    Rect m_frame;
    int m_zIndex = 0;
    double m_alpha = 1;
    bool m_hidden = false;
};

// What an invalidation tells the layout, so that it recomputes only what changed.
// - invalidateEverything: all may have changed (reloadData, a new layout): start again.
// - invalidateDataSourceCounts: items were inserted, deleted or reloaded (insertItems ...,
//   performBatchUpdates); the lists below say which. Deleted and reloaded paths are those before
//   the change, inserted paths those after it, each list sorted.
// - neither: the layout's own state changed (a plain invalidateLayout, a bounds change):
//   the items are the same, only their places may differ.
// A layout may add to the context through a subclass (makeInvalidationContext).
class CollectionViewLayoutInvalidationContext {
public:
    virtual ~CollectionViewLayoutInvalidationContext() = default;

    bool invalidateEverything() const { return m_invalidateEverything; }
    void setInvalidateEverything(bool everything) { m_invalidateEverything = everything; }
    bool invalidateDataSourceCounts() const { return m_invalidateDataSourceCounts || m_invalidateEverything; }
    void setInvalidateDataSourceCounts(bool counts) { m_invalidateDataSourceCounts = counts; }

    const std::vector<IndexPath>& insertedItemIndexPaths() const { return m_inserted; }
    const std::vector<IndexPath>& deletedItemIndexPaths() const { return m_deleted; }
    const std::vector<IndexPath>& reloadedItemIndexPaths() const { return m_reloaded; }
    void setUpdatedItems(
        std::vector<IndexPath> inserted, std::vector<IndexPath> deleted, std::vector<IndexPath> reloaded);

    // Items whose attributes the invoker says changed (invalidateItems), in no order.
    const std::vector<IndexPath>& invalidatedItemIndexPaths() const { return m_invalidatedItems; }
    void invalidateItems(const std::vector<IndexPath>& indexPaths);

    // Set for the context of a bounds change: the new bounds.
    bool isBoundsChange() const { return m_boundsChange; }
    const Rect& newBounds() const { return m_newBounds; }
    void setBoundsChange(const Rect& newBounds)
    {
        m_boundsChange = true;
        m_newBounds = newBounds;
    }

private:
    bool m_invalidateEverything = false;
    bool m_invalidateDataSourceCounts = false;
    bool m_boundsChange = false;
    Rect m_newBounds;
    std::vector<IndexPath> m_inserted;
    std::vector<IndexPath> m_deleted;
    std::vector<IndexPath> m_reloaded;
    std::vector<IndexPath> m_invalidatedItems;
};

// Where a collection view's elements go. The collection view asks, in its layout pass:
// prepareLayout once after each invalidation (several invalidations before a pass make one
// preparation, but inserts, deletes and reloads are laid out at once, each with its own), then
// collectionViewContentSize and layoutAttributesForElementsInRect for the visible area plus a
// margin. The rectangles it asks span the whole content across the axes that do not scroll.
// A layout belongs to one collection view at a time. Main thread.
class CollectionViewLayout {
public:
    using AttributesList = std::vector<std::shared_ptr<CollectionViewLayoutAttributes>>;

    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout() = default;
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The collection view that shows this layout; null when none does.
    CollectionView* collectionView() const { return m_collectionView; }

    virtual void prepareLayout() { }
    virtual Size collectionViewContentSize() const { return {}; }
    // Every element (cells and supplementary views) whose frame meets `rect`, and no other.
    virtual AttributesList layoutAttributesForElementsInRect(const Rect& rect) const;
    virtual std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const;
    virtual std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& indexPath) const;

    // Asked in the layout pass when the collection view's bounds differ from the last pass (by a
    // scroll as well as by a new size); true invalidates with invalidationContextForBoundsChange.
    // By default false.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds);
    virtual std::unique_ptr<CollectionViewLayoutInvalidationContext> invalidationContextForBoundsChange(
        const Rect& newBounds);

    // A plain invalidation: a context with neither flag set.
    void invalidateLayout();
    // Marks the layout for preparation at the collection view's next layout pass. Subclasses read
    // the context, then call the base.
    virtual void invalidateLayoutWithContext(const CollectionViewLayoutInvalidationContext& context);
    // The context the collection view and invalidateLayout fill in; a subclass may make its own.
    virtual std::unique_ptr<CollectionViewLayoutInvalidationContext> makeInvalidationContext() const;
    bool needsPreparation() const { return m_needsPreparation; }

    // Where a drag that would come to rest at `proposed` (released at `velocity`, points per
    // millisecond) comes to rest instead; not asked while the collection view pages. By default
    // `proposed`.
    virtual Point targetContentOffsetForProposedContentOffset(const Point& proposed, const Point& velocity);

private:
    friend class CollectionView;
    CollectionView* m_collectionView = nullptr;
    bool m_needsPreparation = true;
};

} // namespace ui
