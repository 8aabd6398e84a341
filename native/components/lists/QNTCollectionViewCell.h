#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/IndexPath.h"

#include <memory>

class QNTCellComponent;

// The collection cell of a grid view: hosts one cell component (a clone of a cell template, or a
// cell the page script made) for its whole life; reuse only binds new data to it. After each
// layout pass of the component the grid's collection view learns the size it measured
// (updateItem), and events from inside the component carry the item the cell shows now.
// Main thread.
class QNTCollectionViewCell : public ui::CollectionViewCell {
public:
    QNTCollectionViewCell() = default;

    const std::shared_ptr<QNTCellComponent>& component() const { return m_component; }
    // Installs the component once: its view into the content view (its own layout frames it), the
    // size report and the index path provider. Null leaves the cell empty.
    void setComponent(std::shared_ptr<QNTCellComponent> component);

    std::shared_ptr<ui::CollectionView> collectionView() const { return m_collectionView.lock(); }
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& view) { m_collectionView = view; }
    // The index path the cell was last requested for.
    const ui::IndexPath& indexPath() const { return m_indexPath; }
    void setIndexPath(const ui::IndexPath& indexPath) { m_indexPath = indexPath; }

private:
    std::shared_ptr<QNTCellComponent> m_component;
    std::weak_ptr<ui::CollectionView> m_collectionView;
    ui::IndexPath m_indexPath;
};
