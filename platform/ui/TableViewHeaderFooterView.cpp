#include "platform/ui/TableViewHeaderFooterView.h"

#include "platform/ui/TableViewCell.h"

namespace ui {

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : View({ 0, 0, 320, 0 })
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(View::create(bounds()))
{
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

void TableViewHeaderFooterView::attachContentView()
{
    if (m_contentView->superview().get() != this && shared())
        insertSubview(m_contentView, 0);
}

void TableViewHeaderFooterView::didMoveToSuperview()
{
    View::didMoveToSuperview();
    attachContentView();
}

Size TableViewHeaderFooterView::systemLayoutSizeFitting(const Size& targetSize) const
{
    return { targetSize.width, contentFittingHeight(*m_contentView, targetSize.width) };
}

void TableViewHeaderFooterView::layoutSubviews()
{
    attachContentView();
    // Constraints that hold a view in the content view are the content view's business: the
    // content view itself always fills the bounds, whatever they would say of it from here.
    View::layoutSubviews();
    m_contentView->setFrame(bounds());
}

} // namespace ui
