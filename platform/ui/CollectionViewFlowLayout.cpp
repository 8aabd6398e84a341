/*
 * Arranges each section's items in lines across the scrolling axis, between an optional header and
 * footer. prepareLayout computes every frame in one pass and keeps them by section, with the
 * extent of each line; the queries then only read that result, so they answer for the last
 * preparation. Setters store a value and invalidate, which leaves the old frames in place until
 * prepareLayout runs again. A change of bounds calls for a new preparation only when it alters the
 * length available across the lines.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace ui {

CollectionViewFlowLayout::CollectionViewFlowLayout() = default;

void CollectionViewFlowLayout::setItemSize(const Size& size)
{
    // Negative lengths become 0, so an item never has a negative extent.
    m_itemSize = { std::max(0.0, size.width), std::max(0.0, size.height) };
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_minimumLineSpacing = std::max(0.0, spacing);
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_minimumInteritemSpacing = std::max(0.0, spacing);
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction)
{
    m_scrollDirection = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const Size& size)
{
    m_headerReferenceSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const Size& size)
{
    m_footerReferenceSize = size;
    invalidateLayout();
}

// The length across the scrolling axis that is left inside the adjusted content inset, never below
// 0: a vertical layout 320 wide with insets of 10 left and right gets 300. The size is a parameter
// so that bounds not yet prepared for can be measured too.
double CollectionViewFlowLayout::crossExtent(const CollectionView& collectionView, const Size& size) const
{
    EdgeInsets inset = collectionView.adjustedContentInset();
    return std::max(0.0, isVertical() ? size.width - inset.left - inset.right : size.height - inset.top - inset.bottom);
}

void CollectionViewFlowLayout::prepareLayout()
{
    // Cleared before the check for a collection view, so a detached layout answers with no
    // elements and an empty content size.
    m_sections.clear();
    m_contentSize = {};
    CollectionView* collectionView = this->collectionView();
    if (!collectionView)
        return;
    bool vertical = isVertical();
    double cross = crossExtent(*collectionView, collectionView->bounds().size);
    // Kept for shouldInvalidateLayoutForBoundsChange, which compares new bounds with it.
    m_preparedCross = cross;
    // Null when there is no delegate or it is of another type; the layout's own properties then
    // apply to every section. Otherwise each delegate answer that holds no value falls back to the
    // property.
    auto delegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(collectionView->delegate());
    // (along the scrolling axis, across it) to a frame.
    auto frameAt = [vertical](double main, double across, double mainLength, double crossLength) {
        // Lets the rest of the pass ignore the direction: main 100, across 0, lengths 40 and 320
        // give a 320 by 40 frame at y 100 when vertical, and a 40 by 320 frame at x 100 when
        // horizontal.
        return vertical ? Rect { across, main, crossLength, mainLength } : Rect { main, across, mainLength, crossLength };
    };
    auto mainLength = [vertical](const Size& size) { return vertical ? size.height : size.width; };
    auto crossLength = [vertical](const Size& size) { return vertical ? size.width : size.height; };

    // The running offset along the scrolling axis; it carries over from one section to the next.
    double position = 0;
    long sections = collectionView->numberOfSections();
    m_sections.resize(static_cast<size_t>(sections));
    for (long s = 0; s < sections; ++s) {
        Section& section = m_sections[static_cast<size_t>(s)];
        section.start = position;
        EdgeInsets inset = m_sectionInset;
        double lineSpacing = m_minimumLineSpacing;
        double interitemSpacing = m_minimumInteritemSpacing;
        Size headerSize = m_headerReferenceSize;
        Size footerSize = m_footerReferenceSize;
        if (delegate) {
            inset = delegate->insetForSection(*collectionView, *this, s).value_or(inset);
            lineSpacing = delegate->minimumLineSpacingForSection(*collectionView, *this, s).value_or(lineSpacing);
            interitemSpacing
                = delegate->minimumInteritemSpacingForSection(*collectionView, *this, s).value_or(interitemSpacing);
            headerSize = delegate->referenceSizeForHeaderInSection(*collectionView, *this, s).value_or(headerSize);
            footerSize = delegate->referenceSizeForFooterInSection(*collectionView, *this, s).value_or(footerSize);
        }
        // A header without length gets no attributes and takes no room. One that has them spans
        // the whole cross length, outside the section inset.
        if (mainLength(headerSize) > 0) {
            section.header
                = CollectionViewLayoutAttributes::forSupplementaryView(CollectionView::elementKindSectionHeader, { 0, s });
            section.header->setFrame(frameAt(position, 0, mainLength(headerSize), cross));
            position += mainLength(headerSize);
        }
        position += vertical ? inset.top : inset.left;
        double crossStart = vertical ? inset.left : inset.top;
        double available = cross - crossStart - (vertical ? inset.right : inset.bottom);

        long count = collectionView->numberOfItemsInSection(s);
        section.items.reserve(static_cast<size_t>(count));
        std::vector<Size> sizes;
        sizes.reserve(static_cast<size_t>(count));
        for (long item = 0; item < count; ++item) {
            Size size = m_itemSize;
            if (delegate)
                size = delegate->sizeForItem(*collectionView, *this, { item, s }).value_or(size);
            // Clamped here as well, since a delegate's size does not pass through setItemSize.
            sizes.push_back({ std::max(0.0, size.width), std::max(0.0, size.height) });
            section.items.push_back(CollectionViewLayoutAttributes::forCell({ item, s }));
        }
        // Tolerance for rounding, so that items whose sum should exactly fill the line are not
        // wrapped by a tiny floating-point excess.
        constexpr double slack = 1e-9;
        size_t next = 0;
        bool firstLine = true;
        while (next < sizes.size()) {
            // Items that fit on the line (at least one).
            size_t first = next;
            // The first item is taken without a test, so one wider than the line still gets placed
            // and the loop advances. With 320 available, items of 100 and a spacing of 10, used
            // grows 100, 210, 320; a fourth would need 430 and starts the next line.
            double used = crossLength(sizes[next]);
            double longest = mainLength(sizes[next]);
            ++next;
            while (next < sizes.size() && used + interitemSpacing + crossLength(sizes[next]) <= available + slack) {
                used += interitemSpacing + crossLength(sizes[next]);
                longest = std::max(longest, mainLength(sizes[next]));
                ++next;
            }
            if (!firstLine)
                position += lineSpacing;
            firstLine = false;
            size_t onLine = next - first;
            // Leftover room is shared between the items, so the interitem spacing is a minimum.
            // Two items of 100 in 320 end up 120 apart, touching both edges, even on the last
            // line; a single one is centred, 110 from the start.
            double itemsLength = used - interitemSpacing * static_cast<double>(onLine - 1);
            double spacing = onLine > 1 ? (available - itemsLength) / static_cast<double>(onLine - 1) : 0;
            double across = onLine > 1 ? crossStart : crossStart + (available - itemsLength) / 2;
            for (size_t i = first; i < next; ++i) {
                double length = mainLength(sizes[i]);
                // Shorter items are centred along the scrolling axis within the line: 40 long in a
                // line of 60 starts 10 further on.
                section.items[i]->setFrame(
                    frameAt(position + (longest - length) / 2, across, length, crossLength(sizes[i])));
                across += crossLength(sizes[i]) + spacing;
            }
            // Records the line's extent and its range in items, so a rectangle query can skip
            // whole lines.
            section.lines.push_back({ position, position + longest, first, onLine });
            position += longest;
        }
        // Both insets count even in a section without items.
        position += vertical ? inset.bottom : inset.right;
        if (mainLength(footerSize) > 0) {
            section.footer
                = CollectionViewLayoutAttributes::forSupplementaryView(CollectionView::elementKindSectionFooter, { 0, s });
            section.footer->setFrame(frameAt(position, 0, mainLength(footerSize), cross));
            position += mainLength(footerSize);
        }
        section.end = position;
    }
    m_contentSize = vertical ? Size { cross, position } : Size { position, cross };
}

// Finds the elements by section, then by line, then by frame. The binary search relies on line
// ends in ascending order; a line ending exactly at the rectangle's start is passed over. The
// attributes returned are the objects the layout holds, not copies.
CollectionViewLayout::AttributesList CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const
{
    AttributesList result;
    double low = isVertical() ? rect.minY() : rect.minX();
    double high = isVertical() ? rect.maxY() : rect.maxX();
    for (const auto& section : m_sections) {
        // Sections that merely touch the rectangle pass; the frame tests below decide.
        if (section.end < low || section.start > high)
            continue;
        if (section.header && section.header->frame().intersects(rect))
            result.push_back(section.header);
        // The first line that ends past the rectangle's start, then on while lines start before its end.
        auto line = std::upper_bound(section.lines.begin(), section.lines.end(), low,
            [](double value, const Line& l) { return value < l.end; });
        for (; line != section.lines.end() && line->start < high; ++line) {
            // Each item is still tested, as it may be shorter than its line or lie outside the
            // rectangle across the axis.
            for (size_t i = line->first; i < line->first + line->count; ++i) {
                if (section.items[i]->frame().intersects(rect))
                    result.push_back(section.items[i]);
            }
        }
        if (section.footer && section.footer->frame().intersects(rect))
            result.push_back(section.footer);
    }
    return result;
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const IndexPath& indexPath) const
{
    // Index paths outside the prepared sections or items give null, which also covers a layout not
    // yet prepared.
    if (indexPath.section < 0 || indexPath.section >= static_cast<long>(m_sections.size()))
        return nullptr;
    const auto& items = m_sections[static_cast<size_t>(indexPath.section)].items;
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(items.size()))
        return nullptr;
    return items[static_cast<size_t>(indexPath.row)];
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, const IndexPath& indexPath) const
{
    // Headers and footers exist only at row 0 of their section. The result is also null for one
    // that got no length in prepareLayout, and for other kinds.
    if (indexPath.row != 0 || indexPath.section < 0 || indexPath.section >= static_cast<long>(m_sections.size()))
        return nullptr;
    const auto& section = m_sections[static_cast<size_t>(indexPath.section)];
    if (kind == CollectionView::elementKindSectionHeader)
        return section.header;
    if (kind == CollectionView::elementKindSectionFooter)
        return section.footer;
    return nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds)
{
    CollectionView* collectionView = this->collectionView();
    // Scrolling moves only the origin, so it keeps the prepared frames. In a vertical layout a new
    // height does too, while a width going from 320 to 400 changes how many items fit a line.
    return collectionView && crossExtent(*collectionView, newBounds.size) != m_preparedCross;
}

} // namespace ui
