/*
 * Keeps a grid layout informed of what its collection view does, and places a header and a footer
 * as plain subviews around the items. Each item change is announced to the layout first and then
 * applied by the base class. The header is held at the origin in every layout pass, while the
 * footer follows the content size. With another kind of layout gridLayout() is null and only the
 * announcements and the reload on a new extent fall away.
 */
#include "native/components/lists/QNTCollectionView.h"

#include "XQEngine/windows/XQScrollViewExtension.h"
#include "native/components/lists/QNTGridViewLayout.h"

QNTCollectionView::QNTCollectionView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewLayout> layout)
    : ui::CollectionView(frame, std::move(layout))
{
    XQScrollViewExtension::setShouldHookGestureDelegate(*this, true);
}

QNTGridViewLayout* QNTCollectionView::gridLayout() const
{
    return dynamic_cast<QNTGridViewLayout*>(collectionViewLayout().get());
}

void QNTCollectionView::setCollectionHeaderView(std::shared_ptr<ui::View> view)
{
    // Setting the same view again skips the swap but still makes the layout take the sizes anew.
    if (view != m_collectionHeaderView) {
        if (m_collectionHeaderView)
            m_collectionHeaderView->removeFromSuperview();
        m_collectionHeaderView = std::move(view);
        if (m_collectionHeaderView)
            addSubview(m_collectionHeaderView);
    }
    updateHeaderFooterViewSize();
    // The header gets its origin in layoutSubviews, so a pass is requested.
    setNeedsLayout();
}

void QNTCollectionView::setCollectionFooterView(std::shared_ptr<ui::View> view)
{
    if (view != m_collectionFooterView) {
        if (m_collectionFooterView)
            m_collectionFooterView->removeFromSuperview();
        m_collectionFooterView = std::move(view);
        if (m_collectionFooterView) {
            addSubview(m_collectionFooterView);
            // Placed at once, because setContentSize moves the footer only when the size changes.
            placeFooter();
        }
    }
    updateHeaderFooterViewSize();
}

void QNTCollectionView::updateItem(const ui::IndexPath& indexPath, const ui::Rect& frame)
{
    if (auto* layout = gridLayout())
        layout->prepareForUpdateFrame(frame, indexPath);
}

void QNTCollectionView::updateHeaderFooterViewSize()
{
    if (auto* layout = gridLayout())
        layout->prepareForUpdateHeaderFooterViewSize();
}

void QNTCollectionView::insertItems(const std::vector<ui::IndexPath>& indexPaths)
{
    if (auto* layout = gridLayout())
        layout->prepareForInsertItemsAtIndexPaths(indexPaths);
    ui::CollectionView::insertItems(indexPaths);
}

void QNTCollectionView::deleteItems(const std::vector<ui::IndexPath>& indexPaths)
{
    if (auto* layout = gridLayout())
        layout->prepareForDeleteItemsAtIndexPaths(indexPaths);
    ui::CollectionView::deleteItems(indexPaths);
}

void QNTCollectionView::reloadItems(const std::vector<ui::IndexPath>& indexPaths)
{
    if (auto* layout = gridLayout())
        layout->prepareForReloadItemsAtIndexPaths(indexPaths);
    ui::CollectionView::reloadItems(indexPaths);
}

void QNTCollectionView::layoutSubviews()
{
    // A new extent across the scrolling axis changes the columns: everything is measured again,
    // once; other frame changes keep the items.
    if (auto* layout = gridLayout()) {
        double extent = layout->isVertical() ? bounds().width() : bounds().height();
        // The start value -1 matches no real extent, so the first pass reloads. After that a
        // vertical grid going from width 320 to 375 reloads, while a new height alone does not.
        // The extent is stored before reloadData(), so a pass it sets off does not reload again.
        if (extent != m_crossExtent) {
            m_crossExtent = extent;
            reloadData();
        }
    }
    ui::CollectionView::layoutSubviews();
    if (m_collectionHeaderView) {
        ui::Rect frame = m_collectionHeaderView->frame();
        if (frame.origin != ui::Point {})
            m_collectionHeaderView->setFrame({ {}, frame.size });
    }
}

void QNTCollectionView::setContentSize(const ui::Size& size)
{
    // Compared before the base call, which replaces the old size.
    bool changed = size != contentSize();
    ui::CollectionView::setContentSize(size);
    if (changed)
        placeFooter();
}

void QNTCollectionView::placeFooter()
{
    if (!m_collectionFooterView)
        return;
    ui::Rect frame = m_collectionFooterView->frame();
    auto* layout = gridLayout();
    // Only the coordinate along the scrolling axis is set: with a content height of 1000 and a
    // footer 60 high, y becomes 940 and x stays.
    if (!layout || layout->isVertical())
        frame.origin.y = contentSize().height - frame.height();
    else
        frame.origin.x = contentSize().width - frame.width();
    if (frame != m_collectionFooterView->frame())
        m_collectionFooterView->setFrame(frame);
}
