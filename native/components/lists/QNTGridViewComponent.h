#pragma once

#include "native/components/lists/QNTGridViewLayout.h"
#include "native/components/lists/QNTScrollViewBaseComponent.h"
#include "platform/ui/CollectionView.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class QNTCellComponent;
class QNTCollectionView;
class QNTCollectionViewCell;
class QNTListFooterComponent;
class QNTListHeaderComponent;

// "grid-view": a data-driven grid. The page hands it items ("load", "insert", "delete",
// "update"); the grid layout places them in staggered columns ("column-count", "column-width",
// "stretch-mode", the spacings, "inset"), vertically or, with "scroll-x", horizontally. Each
// visible item shows a collection cell of the item's cell type, recycled per type, whose component
// is a clone of the "cell" template serving that type or, without templates, a cell the page
// script makes ("$_createCell") and fills ("$_updateCell"). An item's length comes from its
// "itemHeight" ("itemWidth" when horizontal), the template's fixed size, "aspect-ratio" or the
// estimate, and then from its measured cell. A "list-header" shows before the items and a
// "list-footer" after them. "scrollTo" with "index" scrolls to an item; without it the scroll
// component's request runs. Main thread.
class QNTGridViewComponent : public QNTScrollViewBaseComponent, public QNTGridViewLayoutDelegate {
public:
    QNTGridViewComponent();
    ~QNTGridViewComponent() override;

    const std::shared_ptr<QNTCollectionView>& collectionView();
    const std::shared_ptr<QNTGridViewLayout>& gridLayout();
    const std::vector<base::Value>& dataArray() const { return m_dataArray; }
    const std::vector<std::shared_ptr<QNTCellComponent>>& cellComponents() const { return m_cellComponents; }
    const std::shared_ptr<QNTListHeaderComponent>& headerComponent() const { return m_headerComponent; }
    const std::shared_ptr<QNTListFooterComponent>& footerComponent() const { return m_footerComponent; }
    double estimatedColumnHeight() const { return m_estimatedColumnHeight; }

    // QNTComponent.
    void setupWithAttributes(
        const base::Value& attributes, const std::shared_ptr<QNTPageContext>& pageContext) override;
    std::shared_ptr<ui::ScrollView> scrollView() override;
    void loadContentView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void addSubcomponent(const std::shared_ptr<QNTComponent>& child, long index) override;
    void _removeSubcomponent(const std::shared_ptr<QNTComponent>& child) override;
    void setAttribute(const base::Value& changed) override;
    void dispose() override;

    // Script methods.
    void jsmethod_load(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_insert(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_delete(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_update(const std::shared_ptr<QNTMethodContext>& context);
    void jsmethod_scrollTo(const std::shared_ptr<QNTMethodContext>& context);

    void layoutHeader();
    void layoutFooter();
    std::string cellTypeOfItem(const base::Value& item) const;
    std::shared_ptr<QNTCellComponent> templateForCellType(const std::string& type) const;

    // The collection view's questions (through the grid's responder).
    long numberOfItems() const { return static_cast<long>(m_dataArray.size()); }
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& view, const ui::IndexPath& indexPath);

    // QNTGridViewLayoutDelegate.
    double gridViewLayoutItemSizeForColumnWidth(
        QNTGridViewLayout& layout, double columnWidth, const ui::IndexPath& indexPath) override;
    double headerHeightForGridViewLayout(QNTGridViewLayout& layout) override;
    double footerHeightForGridViewLayout(QNTGridViewLayout& layout) override;

private:
    class Responder;

    void layoutEnd(const std::shared_ptr<QNTComponent>& end, bool header);
    void attachCellComponent(QNTCollectionViewCell& cell, const std::string& type, const base::Value& item, long number);

    std::shared_ptr<QNTGridViewLayout> m_layout;
    std::shared_ptr<QNTCollectionView> m_collectionView;
    std::shared_ptr<Responder> m_responder;
    std::vector<base::Value> m_dataArray;
    std::vector<std::shared_ptr<QNTCellComponent>> m_cellComponents;
    std::shared_ptr<QNTListHeaderComponent> m_headerComponent;
    std::shared_ptr<QNTListFooterComponent> m_footerComponent;
    double m_estimatedColumnHeight { 0 };
    // The reuse identifiers registered with the collection view.
    std::set<std::string> m_registeredTypes;
    // The cells that received a component (the collection view keeps them, shown or pooled).
    std::vector<std::weak_ptr<QNTCollectionViewCell>> m_madeCells;
};
