/*
 * Attaches a cell's content view when the cell gets a superview or is laid out, and keeps it as
 * large as the cell's bounds.
 */
#include "platform/ui/CollectionViewCell.h"

namespace ui {

CollectionReusableView::CollectionReusableView(const Rect& frame)
    : View(frame)
{
}

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : CollectionReusableView(frame)
    , m_contentView(View::create(Rect { {}, frame.size }))
{
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

void CollectionViewCell::attachContentView()
{
    // Repeated calls do nothing once attached; index 0 puts the content view behind subviews the
    // cell already has.
    if (m_contentView->superview().get() != this && shared())
        insertSubview(m_contentView, 0);
}

void CollectionViewCell::layoutSubviews()
{
    attachContentView();
    m_contentView->setFrame({ {}, bounds().size });
    View::layoutSubviews();
}

void CollectionViewCell::didMoveToSuperview()
{
    attachContentView();
    View::didMoveToSuperview();
}

} // namespace ui
