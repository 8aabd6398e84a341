/*
 * Joins a table cell to its component: constraints carry the component's size to the row, and two
 * callbacks kept in the component lead back to the cell and its table.
 */
#include "native/components/lists/QNTListViewCell.h"

#include "native/components/lists/QNTCellComponent.h"
#include "platform/ui/LayoutConstraint.h"

void QNTPinViewToEdges(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& container)
{
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The view must be in the container before the constraints are activated, since they need a
    // common ancestor.
    container->addSubview(view);
    using ui::LayoutAttribute;
    for (LayoutAttribute edge :
        { LayoutAttribute::Top, LayoutAttribute::Right, LayoutAttribute::Bottom, LayoutAttribute::Left })
        ui::LayoutConstraint::create(container, edge, view, edge, 1, 0)->setActive(true);
}

QNTListViewCell::QNTListViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(std::move(reuseIdentifier))
{
}

void QNTListViewCell::setComponent(std::shared_ptr<QNTCellComponent> component)
{
    // A second component is ignored, so the view and callbacks installed first stay valid through
    // reuse.
    if (!component || m_component)
        return;
    m_component = std::move(component);
    const auto& view = m_component->view();
    if (!view->superview())
        QNTPinViewToEdges(view, contentView());

    // The cell owns the component and the component owns these callbacks, so they hold the cell
    // weakly to avoid a cycle.
    std::weak_ptr<QNTListViewCell> weakSelf = sharedAs<QNTListViewCell>();
    m_component->setLayoutHandler([weakSelf](QNTComponent&, bool activelyLaidOut) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The pinned view reports the new size: the content view places it again.
        self->contentView()->setNeedsLayout();
        // A layout run by the list itself needs no new measuring of the table.
        if (activelyLaidOut)
            return;
        // The content changed on its own: the table measures its rows again (reloading none).
        if (auto table = self->tableView()) {
            table->beginUpdates();
            table->endUpdates();
        }
    });
    m_component->setIndexPathProvider([weakSelf](const QNTTemplateComponent&) -> std::optional<QNTIndexPath> {
        auto self = weakSelf.lock();
        auto table = self ? self->tableView() : nullptr;
        if (!table)
            return std::nullopt;
        // The row is asked for at call time, because reuse, inserts and deletes change it.
        auto path = table->indexPathForCell(*self);
        if (!path)
            return std::nullopt;
        return QNTIndexPath { path->section, path->row };
    });
}
