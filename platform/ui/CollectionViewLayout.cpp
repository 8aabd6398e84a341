/*
 * Supplies the defaults a concrete layout builds on. The element queries answer with nothing, so a
 * subclass overrides those for what it places, while invalidation works as it stands. Both a plain
 * invalidation and a bounds change get their context from the virtual makeInvalidationContext, so
 * a subclass's own context type reaches its invalidateLayoutWithContext.
 */
#include "platform/ui/CollectionViewLayout.h"

#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace ui {

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forCell(
    const IndexPath& indexPath)
{
    // Category and kind keep their member defaults, Cell and the empty string.
    auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
    attributes->m_indexPath = indexPath;
    return attributes;
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forSupplementaryView(
    const std::string& kind, const IndexPath& indexPath)
{
    auto attributes = std::make_shared<CollectionViewLayoutAttributes>();
    attributes->m_category = CollectionElementCategory::SupplementaryView;
    attributes->m_kind = kind;
    attributes->m_indexPath = indexPath;
    return attributes;
}

void CollectionViewLayoutAttributes::setCenter(const Point& center)
{
    // Moves the origin by half the current size, so the size must be set first; setSize afterwards
    // keeps the origin and shifts the centre. Centre (100, 50) with size 40 by 20 gives origin
    // (80, 40).
    m_frame.origin = { center.x - m_frame.size.width / 2, center.y - m_frame.size.height / 2 };
}

void CollectionViewLayoutInvalidationContext::setUpdatedItems(
    std::vector<IndexPath> inserted, std::vector<IndexPath> deleted, std::vector<IndexPath> reloaded)
{
    // Replaces all three lists and leaves the flags alone; invalidateDataSourceCounts has to be
    // set separately.
    m_inserted = std::move(inserted);
    m_deleted = std::move(deleted);
    m_reloaded = std::move(reloaded);
}

void CollectionViewLayoutInvalidationContext::invalidateItems(const std::vector<IndexPath>& indexPaths)
{
    // Appends, so repeated calls add up and a path given twice is listed twice.
    m_invalidatedItems.insert(m_invalidatedItems.end(), indexPaths.begin(), indexPaths.end());
}

CollectionViewLayout::AttributesList CollectionViewLayout::layoutAttributesForElementsInRect(const Rect&) const
{
    return {};
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath&) const
{
    return nullptr;
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayout::layoutAttributesForSupplementaryView(
    const std::string&, const IndexPath&) const
{
    return nullptr;
}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect&)
{
    return false;
}

std::unique_ptr<CollectionViewLayoutInvalidationContext> CollectionViewLayout::invalidationContextForBoundsChange(
    const Rect& newBounds)
{
    auto context = makeInvalidationContext();
    context->setBoundsChange(newBounds);
    return context;
}

std::unique_ptr<CollectionViewLayoutInvalidationContext> CollectionViewLayout::makeInvalidationContext() const
{
    return std::make_unique<CollectionViewLayoutInvalidationContext>();
}

void CollectionViewLayout::invalidateLayout()
{
    // The context is a temporary that dies when this call returns, so an override must not keep a
    // reference to it.
    invalidateLayoutWithContext(*makeInvalidationContext());
}

void CollectionViewLayout::invalidateLayoutWithContext(const CollectionViewLayoutInvalidationContext&)
{
    // Marked even while no collection view shows the layout. An override that skips this base call
    // leaves the layout unmarked and requests no layout pass.
    m_needsPreparation = true;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

Point CollectionViewLayout::targetContentOffsetForProposedContentOffset(const Point& proposed, const Point&)
{
    return proposed;
}

} // namespace ui
