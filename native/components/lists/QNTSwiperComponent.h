#pragma once

#include "native/components/lists/QNTSwiperView.h"
#include "native/core/QNTComponent.h"

#include <memory>
#include <string>
#include <vector>

class QNTMethodContext;
class QNTSwiperCell;
class QNTSwiperItemComponent;

// "swiper": a carousel of pages in a QNTSwiperView. Its pages are its "swiper-item" children
// shown as they are; after "load" (data) each data item is a page, shown by a clone of the first
// "swiper-item" bound to the item, or, without any "swiper-item", by a component the page script
// makes and fills. The attributes set the view (dots and their colours, autoplay with interval,
// duration and easing, circular, vertical, margins, snap-to-edge, pages per screen, current);
// the view's reports become the events "change" and "animationfinish" ({current, source}) and,
// while listened to, "transition" ({dx, dy}).
class QNTSwiperComponent : public QNTComponent, public QNTSwiperViewDelegate {
public:
    QNTSwiperComponent();
    ~QNTSwiperComponent() override;

    const std::shared_ptr<QNTSwiperView>& swiperView();
    const std::vector<std::shared_ptr<QNTSwiperItemComponent>>& swiperItemList() const
    {
        return m_swiperItemList;
    }
    const std::vector<base::Value>& dataArray() const { return m_dataArray; }
    bool shouldReuse() const { return m_shouldReuse; }

    // QNTComponent.
    void loadContentView() override;
    void viewDidLayoutSubviews() override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void _removeSubcomponent(const std::shared_ptr<QNTComponent>& child) override;
    void setAttribute(const base::Value& changed) override;
    void addEvent(const std::string& name) override;
    void removeEvent(const std::string& name) override;
    void dispose() override;

    // Script method "load" ({data}).
    void jsmethod_load(const std::shared_ptr<QNTMethodContext>& context);

    // A swiper item leaves (its dispose).
    void removeSwiperItem(const std::shared_ptr<QNTSwiperItemComponent>& item);
    // The page count from the items, while the pages are static.
    void updateSwiperView();
    void handleIndexChangeEvent(const std::string& name, QNTSwiperView& swiperView, long index);

    // QNTSwiperViewDelegate.
    void swiperViewDidScrollToIndex(QNTSwiperView& swiperView, long index) override;
    void swiperViewDidAnimationToIndex(QNTSwiperView& swiperView, long index) override;
    void swiperViewDidScroll(QNTSwiperView& swiperView, double dx, double dy) override;
    ui::CollectionView::CellFactory collectionViewCellClassForSwiperView(QNTSwiperView& swiperView) override;
    void setupCustomCell(ui::CollectionViewCell& cell, long index, QNTSwiperView& swiperView) override;

private:
    bool listens(const std::string& name) const;
    void fillStaticPage(QNTSwiperCell& cell, long page, const ui::Size& size);
    void fillTemplatePage(QNTSwiperCell& cell, long page, const ui::Size& size);
    void fillScriptPage(QNTSwiperCell& cell, long page, const ui::Size& size);
    // The cell whose content view holds a static page's view, if any.
    std::shared_ptr<QNTSwiperCell> staticPageHolder(QNTComponent& item) const;
    bool isCellInView(const QNTSwiperCell& cell) const;
    // The cell in the middle holds its static page's own view (the others show pictures of it).
    void arrangeStaticPages();

    std::shared_ptr<QNTSwiperView> m_swiperView;
    std::vector<std::shared_ptr<QNTSwiperItemComponent>> m_swiperItemList;
    std::vector<base::Value> m_dataArray;
    bool m_shouldReuse = false;
    // The cells the view made, for the components they hold when the swiper goes.
    std::vector<std::weak_ptr<QNTSwiperCell>> m_madeCells;
};
