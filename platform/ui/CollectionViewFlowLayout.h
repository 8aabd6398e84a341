#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"

#include <optional>
#include <vector>

namespace ui {

// What a flow layout asks of the collection view's delegate, per item or section; nullopt keeps
// the layout's own setting.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItem(CollectionView&, CollectionViewLayout&, const IndexPath&)
    {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, CollectionViewLayout&, long /*section*/)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, CollectionViewLayout&, long)
    {
        return std::nullopt;
    }
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView&, CollectionViewLayout&, long)
    {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&, long)
    {
        return std::nullopt;
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView&, CollectionViewLayout&, long)
    {
        return std::nullopt;
    }
};

// Items in lines, as the platform's flow layout places them. Vertical scrolling: lines are rows
// filled left to right and stacked downwards; horizontal: lines are columns filled top to bottom
// and stacked rightwards. Per section, along the scrolling axis: the header (its reference size's
// height, or width when horizontal; as wide as the view across), the section inset's leading
// edge, the lines minimumLineSpacing apart, the trailing inset, the footer. A line takes items
// while they fit across the view less the insets with minimumInteritemSpacing between them; a
// line of several items spreads them over the whole width (the first at the leading inset, the
// last at the trailing one), a line of one item centres it; items of different lengths are
// centred along the line's length (its longest item's). Sizes, insets and spacings come from
// the delegate (CollectionViewDelegateFlowLayout) where it answers, else from the settings. The
// content is as wide (vertical) or as high (horizontal) as the view less its adjusted insets.
// A change of that extent invalidates the layout (shouldInvalidateLayoutForBoundsChange); a
// scroll does not. Headers and footers are the supplementary kinds
// CollectionView::elementKindSectionHeader and ...Footer at index path (0, section).
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    CollectionViewFlowLayout();
    static std::shared_ptr<CollectionViewFlowLayout> create()
    {
        return std::make_shared<CollectionViewFlowLayout>();
    }

    // Settings; each change invalidates the layout.
    Size itemSize() const { return m_itemSize; }
    void setItemSize(const Size& size);
    double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing);
    EdgeInsets sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& inset);
    CollectionViewScrollDirection scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    Size headerReferenceSize() const { return m_headerReferenceSize; }
    void setHeaderReferenceSize(const Size& size);
    Size footerReferenceSize() const { return m_footerReferenceSize; }
    void setFooterReferenceSize(const Size& size);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return m_contentSize; }
    AttributesList layoutAttributesForElementsInRect(const Rect& rect) const override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const IndexPath& indexPath) const override;
    std::shared_ptr<CollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath& indexPath) const override;
    bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) override;

private:
    struct Line {
        double start = 0; // along the scrolling axis
        double end = 0;
        size_t first = 0;
        size_t count = 0;
    };
    struct Section {
        double start = 0;
        double end = 0;
        std::shared_ptr<CollectionViewLayoutAttributes> header;
        std::shared_ptr<CollectionViewLayoutAttributes> footer;
        std::vector<std::shared_ptr<CollectionViewLayoutAttributes>> items;
        std::vector<Line> lines;
    };

    bool isVertical() const { return m_scrollDirection == CollectionViewScrollDirection::Vertical; }
    // The extent of a view of `size` across the scrolling axis, less the adjusted insets.
    double crossExtent(const CollectionView& collectionView, const Size& size) const;

    Size m_itemSize { 50, 50 };
    double m_minimumLineSpacing = 10;
    double m_minimumInteritemSpacing = 10;
    EdgeInsets m_sectionInset;
    CollectionViewScrollDirection m_scrollDirection = CollectionViewScrollDirection::Vertical;
    Size m_headerReferenceSize;
    Size m_footerReferenceSize;

    std::vector<Section> m_sections;
    Size m_contentSize;
    double m_preparedCross = -1;
};

} // namespace ui
