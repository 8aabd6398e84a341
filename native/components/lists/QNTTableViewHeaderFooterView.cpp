/*
 * Hosts one section header component in a reusable table header view, and has the table measure
 * again when that component's layout changes by itself.
 */
#include "native/components/lists/QNTTableViewHeaderFooterView.h"

#include "native/components/lists/QNTListViewCell.h"
#include "native/components/lists/QNTSectionHeaderComponent.h"

QNTTableViewHeaderFooterView::QNTTableViewHeaderFooterView(std::string reuseIdentifier)
    : ui::TableViewHeaderFooterView(std::move(reuseIdentifier))
{
}

void QNTTableViewHeaderFooterView::setComponent(std::shared_ptr<QNTSectionHeaderComponent> component)
{
    // The first component stays: a null or a second one is ignored.
    if (!component || m_component)
        return;
    m_component = std::move(component);
    const auto& view = m_component->view();
    if (view->superview())
        return;
    QNTPinViewToEdges(view, contentView());
    // This view owns the component that keeps the handler, so a strong capture would keep both
    // alive.
    std::weak_ptr<QNTTableViewHeaderFooterView> weakSelf = sharedAs<QNTTableViewHeaderFooterView>();
    m_component->setLayoutHandler([weakSelf](QNTComponent&, bool activelyLaidOut) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->contentView()->setNeedsLayout();
        if (activelyLaidOut)
            return;
        // The empty update pair changes no rows; it only makes the table ask for heights again.
        if (auto table = self->tableView()) {
            table->beginUpdates();
            table->endUpdates();
        }
    });
}
