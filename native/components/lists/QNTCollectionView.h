#pragma once

#include "platform/ui/CollectionView.h"

#include <memory>
#include <vector>

class QNTGridViewLayout;

// The collection view of a grid view: tells its grid layout about every insert, delete and
// reload before it happens and about every item that measured itself, hosts the grid's header
// view at the start of the content and its footer view at the end, reloads once when its width
// (its height when the grid scrolls horizontally) changes, and hands edge pans that only push
// against an end to the scroll views around it when it does not bounce. Main thread.
class QNTCollectionView : public ui::CollectionView {
public:
    QNTCollectionView(const ui::Rect& frame, std::shared_ptr<ui::CollectionViewLayout> layout);
    static std::shared_ptr<QNTCollectionView> create(
        const ui::Rect& frame, std::shared_ptr<ui::CollectionViewLayout> layout)
    {
        return std::make_shared<QNTCollectionView>(frame, std::move(layout));
    }

    // The grid layout, or null when the layout is another kind.
    QNTGridViewLayout* gridLayout() const;

    const std::shared_ptr<ui::View>& collectionHeaderView() const { return m_collectionHeaderView; }
    const std::shared_ptr<ui::View>& collectionFooterView() const { return m_collectionFooterView; }
    // The view shown before the items (after them); null removes it. Either way the layout takes
    // the header's and footer's sizes again.
    void setCollectionHeaderView(std::shared_ptr<ui::View> view);
    void setCollectionFooterView(std::shared_ptr<ui::View> view);

    // An item's cell measured `frame` (only its size counts).
    void updateItem(const ui::IndexPath& indexPath, const ui::Rect& frame);
    void updateHeaderFooterViewSize();

    // ui::CollectionView.
    void insertItems(const std::vector<ui::IndexPath>& indexPaths) override;
    void deleteItems(const std::vector<ui::IndexPath>& indexPaths) override;
    void reloadItems(const std::vector<ui::IndexPath>& indexPaths) override;
    void layoutSubviews() override;
    void setContentSize(const ui::Size& size) override;

private:
    void placeFooter();

    std::shared_ptr<ui::View> m_collectionHeaderView;
    std::shared_ptr<ui::View> m_collectionFooterView;
    // The extent across the scrolling axis the items were last laid out for.
    double m_crossExtent { -1 };
};
