#include "native/components/lists/QNTCollectionViewCell.h"

#include "native/components/lists/QNTCellComponent.h"
#include "native/components/lists/QNTCollectionView.h"

void QNTCollectionViewCell::setComponent(std::shared_ptr<QNTCellComponent> component)
{
    if (!component || m_component)
        return;
    m_component = std::move(component);
    const auto& view = m_component->view();
    if (!view->superview())
        contentView()->addSubview(view);

    std::weak_ptr<QNTCollectionViewCell> weakSelf = sharedAs<QNTCollectionViewCell>();
    m_component->setLayoutHandler([weakSelf](QNTComponent& laidOut, bool) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The grid's layout learns the measured size and re-places the items when it differs:
        // for the item the cell shows now, which an insert or a delete above may have moved (a
        // cell being made for its item is not among the shown ones yet).
        auto grid = std::dynamic_pointer_cast<QNTCollectionView>(self->collectionView());
        if (!grid)
            return;
        grid->updateItem(
            grid->indexPathForCell(*self).value_or(self->indexPath()), laidOut.calculatedFrame());
    });
    m_component->setIndexPathProvider([weakSelf](const QNTTemplateComponent&) -> std::optional<QNTIndexPath> {
        auto self = weakSelf.lock();
        auto collection = self ? self->collectionView() : nullptr;
        if (!collection)
            return std::nullopt;
        auto path = collection->indexPathForCell(*self);
        if (!path)
            return std::nullopt;
        return QNTIndexPath { path->section, path->row };
    });
}
