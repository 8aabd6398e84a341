#pragma once

#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

#include <memory>
#include <vector>

class QNTGridViewLayout;

// What a grid layout asks of its owner: the length of an item along the scrolling axis for a
// column width, and the space of the header before the items and of the footer after them.
class QNTGridViewLayoutDelegate {
public:
    virtual ~QNTGridViewLayoutDelegate() = default;
    virtual double gridViewLayoutItemSizeForColumnWidth(
        QNTGridViewLayout& layout, double columnWidth, const ui::IndexPath& indexPath)
        = 0;
    virtual double headerHeightForGridViewLayout(QNTGridViewLayout&) { return 0; }
    virtual double footerHeightForGridViewLayout(QNTGridViewLayout&) { return 0; }
};

// The layout of a "grid-view": the items of section 0 in staggered columns of equal width, each
// item, in order, below the last item of the column that ends first (the lowest column on a tie).
// Vertical grids scroll along y with columns side by side; horizontal grids are the same turned by
// a quarter (lanes stacked from the top, items running to the right).
//
// The columns come from a count, a width and a stretch mode (which matters only when both a count
// and a width are given: "none" keeps the width, "column width" widens the columns to the equal
// share, "spacing width" spreads the rest between them; an equal share below the width always
// wins). The header's space precedes the items and the footer's follows them. Item sizes are
// rounded to the screen's pixel grid, positions are not.
//
// Every frame and the content size are kept. Only a full rebuild asks the delegate for every
// item; inserted and reloaded items are measured alone, deleted and resized ones not at all, and
// every other item keeps its stored length and only moves. Main thread.
class QNTGridViewLayout : public ui::CollectionViewLayout {
public:
    enum UpdateAction : long { UpdateInsert = 0, UpdateDelete = 1, UpdateReload = 2, UpdateNone = 4 };
    enum StretchMode : unsigned { StretchNone = 0, StretchColumnWidth = 1, StretchSpacingWidth = 2 };

    QNTGridViewLayout() = default;

    // Settings.
    long scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(long direction) { m_scrollDirection = direction; }
    bool isVertical() const { return m_scrollDirection == 0; }
    unsigned long columnCount() const { return m_columnCount; }
    void setColumnCount(unsigned long count) { m_columnCount = count; }
    unsigned long columnWidth() const { return m_columnWidth; }
    void setColumnWidth(unsigned long width) { m_columnWidth = width; }
    unsigned long horizontalSpacing() const { return m_horizontalSpacing; }
    void setHorizontalSpacing(unsigned long spacing) { m_horizontalSpacing = spacing; }
    unsigned long verticalSpacing() const { return m_verticalSpacing; }
    void setVerticalSpacing(unsigned long spacing) { m_verticalSpacing = spacing; }
    unsigned stretchMode() const { return m_stretchMode; }
    void setStretchMode(unsigned mode) { m_stretchMode = mode; }
    // Item width over item height, 0 for none; read by the delegate, not by the layout.
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }
    const ui::EdgeInsets& sectionInset() const { return m_sectionInset; }
    void setSectionInset(const ui::EdgeInsets& inset) { m_sectionInset = inset; }
    std::shared_ptr<QNTGridViewLayoutDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QNTGridViewLayoutDelegate> delegate) { m_delegate = std::move(delegate); }

    // State (for the owner and for inspection).
    const std::vector<std::shared_ptr<ui::CollectionViewLayoutAttributes>>& attributesArray() const
    {
        return m_attributesArray;
    }
    const std::vector<double>& maxYArray() const { return m_maxYArray; }
    const ui::Size& cachedContentSize() const { return m_cachedContentSize; }
    bool invalidateEverything() const { return m_invalidateEverything; }
    bool invalidateDataSourceCounts() const { return m_invalidateDataSourceCounts; }
    long updateAction() const { return m_updateAction; }
    const std::vector<ui::IndexPath>& updateItems() const { return m_updateItems; }
    bool haveUpdateItems() const { return m_haveUpdateItems; }
    bool haveUpdateHeaderFooterViewSize() const { return m_haveUpdateHeaderFooterViewSize; }

    // Derived measures, from the collection view's frame.
    double contentWidth() const;
    double crossSpacing() const;
    unsigned long calculatedColumnCount() const;
    double calculatedColumnWidth() const;
    double calculatedCrossSpacing() const;
    // To the main screen's pixel grid (halves away from zero); the scale is read once a process.
    static double roundPixelValue(double value);
    // The placement pass: every frame and the content size from the stored (or, when everything
    // is invalidated, the delegate's) lengths.
    void updateLayoutAttributes();

    // What the grid's collection view tells the layout before it changes items or sizes.
    void prepareForInsertItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths);
    void prepareForDeleteItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths);
    void prepareForReloadItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths);
    // An item measured itself: only the frame's size counts.
    void prepareForUpdateFrame(const ui::Rect& frame, const ui::IndexPath& indexPath);
    void prepareForUpdateHeaderFooterViewSize();

    // ui::CollectionViewLayout.
    void prepareLayout() override;
    AttributesList layoutAttributesForElementsInRect(const ui::Rect& rect) const override;
    std::shared_ptr<ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const ui::IndexPath& indexPath) const override;
    ui::Size collectionViewContentSize() const override { return m_cachedContentSize; }
    void invalidateLayoutWithContext(const ui::CollectionViewLayoutInvalidationContext& context) override;

private:
    ui::Rect collectionFrame() const;
    double itemLength(double columnWidth, const ui::IndexPath& indexPath);
    // A new or reloaded entry: origin (0, 0), the column width across and the delegate's length.
    void sizeEntry(ui::CollectionViewLayoutAttributes& entry, double columnWidth);
    // The recorded inserts: new entries of the column width, each measured.
    void insertEntries(double columnWidth);
    double mainOrigin(const ui::Rect& frame) const { return isVertical() ? frame.origin.y : frame.origin.x; }
    double mainEnd(const ui::Rect& frame) const { return isVertical() ? frame.maxY() : frame.maxX(); }

    long m_scrollDirection { 0 };
    unsigned long m_columnCount { 0 };
    unsigned long m_columnWidth { 0 };
    unsigned long m_horizontalSpacing { 10 };
    unsigned long m_verticalSpacing { 10 };
    unsigned m_stretchMode { StretchNone };
    double m_aspectRatio { 0 };
    ui::EdgeInsets m_sectionInset;
    std::weak_ptr<QNTGridViewLayoutDelegate> m_delegate;

    std::vector<std::shared_ptr<ui::CollectionViewLayoutAttributes>> m_attributesArray;
    std::vector<double> m_maxYArray;
    ui::Size m_cachedContentSize;
    bool m_invalidateEverything { false };
    bool m_invalidateDataSourceCounts { false };
    long m_updateAction { UpdateInsert };
    std::vector<ui::IndexPath> m_updateItems;
    bool m_haveUpdateItems { false };
    bool m_haveUpdateHeaderFooterViewSize { false };
};
