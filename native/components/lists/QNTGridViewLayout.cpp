/*
 * Computes the frames of a staggered grid and answers the collection view's questions about them.
 * Changes are first recorded by the prepareFor... methods or by an invalidation; the next
 * prepareLayout brings the stored entries in line with them, and updateLayoutAttributes then
 * places all items again from the first one. The queries read only what that pass left behind: one
 * entry per item, in item order, and the content size. An entry's frame also serves as the store
 * of its measured length, so a pass can move items without asking the delegate for their lengths
 * again.
 */
#include "native/components/lists/QNTGridViewLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>

namespace {

double gridLayoutScreenScale()
{
    // Read once and kept for every layout of the process; a value below 1 is read again.
    static double kept = 0;
    if (kept < 1)
        kept = ui::Screen::main().scale();
    return kept;
}

} // namespace

// Derived measures ------------------------------------------------------------------------------------

ui::Rect QNTGridViewLayout::collectionFrame() const
{
    auto* view = collectionView();
    return view ? view->frame() : ui::Rect();
}

// The extent across the scrolling direction, which the columns share: the width less the side
// insets, or, when horizontal, the height less top and bottom. Without a view it can be zero or
// negative, so callers that divide by or count with it need a lower limit.
double QNTGridViewLayout::contentWidth() const
{
    ui::Rect frame = collectionFrame();
    return isVertical() ? frame.width() - m_sectionInset.left - m_sectionInset.right
                        : frame.height() - m_sectionInset.top - m_sectionInset.bottom;
}

double QNTGridViewLayout::crossSpacing() const
{
    return static_cast<double>(isVertical() ? m_horizontalSpacing : m_verticalSpacing);
}

unsigned long QNTGridViewLayout::calculatedColumnCount() const
{
    // n columns have n - 1 gaps, so one spacing is added to the content before dividing by column
    // plus spacing. With content 320, spacing 10 and column width 100, 330 / 110 gives 3 columns,
    // which fill 3 * 100 + 2 * 10 = 320 exactly.
    double span = std::max(std::floor(contentWidth() + crossSpacing()), 0.0);
    // No more columns than the content holds at one pixel each with their spacing.
    double fitting = std::floor(span / (crossSpacing() + 1 / gridLayoutScreenScale()));
    double count = 1;
    if (m_columnCount != 0)
        count = std::min(static_cast<double>(m_columnCount), fitting);
    else if (m_columnWidth != 0)
        count = std::floor(span / (static_cast<double>(m_columnWidth) + crossSpacing()));
    // Content narrower than one column still has one.
    return count < 1 ? 1 : static_cast<unsigned long>(count);
}

// A count alone shares out the content, a width alone is taken as it is, and neither gives one
// column across the whole content. With both, the width is kept unless the share is smaller or the
// mode stretches columns.
double QNTGridViewLayout::calculatedColumnWidth() const
{
    double width = contentWidth();
    double spacing = crossSpacing();
    auto count = static_cast<double>(m_columnCount == 0 ? 0 : calculatedColumnCount());
    auto requested = static_cast<double>(m_columnWidth);
    if (m_columnCount != 0 && m_columnWidth == 0)
        return (width - spacing * (count - 1)) / count;
    if (m_columnCount != 0) {
        // The same share as above, written differently: content 320, spacing 10 and 3 columns give
        // 330 / 3 - 10 = 100. A requested 80 then stays 80 unless columns stretch, while a
        // requested 120 is cut to 100.
        double share = (width + spacing) / count - spacing;
        return share <= requested || m_stretchMode == StretchColumnWidth ? share : requested;
    }
    if (m_columnWidth != 0)
        return requested;
    return width;
}

double QNTGridViewLayout::calculatedCrossSpacing() const
{
    unsigned long columns = m_columnCount == 0 ? 0 : calculatedColumnCount();
    // Spreads what the requested widths leave over the gaps: content 320 with 3 columns of 80
    // leaves 80 for 2 gaps, 40 each. At least two columns are needed, since the divisor is the
    // number of gaps, and widths that overfill the content give 0 instead of a negative gap.
    if (m_stretchMode == StretchSpacingWidth && columns >= 2 && m_columnWidth != 0) {
        double used = static_cast<double>(columns) * static_cast<double>(m_columnWidth);
        return std::max((contentWidth() - used) / static_cast<double>(columns - 1), 0.0);
    }
    return crossSpacing();
}

double QNTGridViewLayout::roundPixelValue(double value)
{
    double scale = gridLayoutScreenScale();
    // Rounds to whole device pixels: at scale 2, 33.3 becomes 67 pixels, which is 33.5.
    return std::round(scale * value) / scale;
}

// The placement pass -------------------------------------------------------------------------------------

double QNTGridViewLayout::itemLength(double columnWidth, const ui::IndexPath& indexPath)
{
    auto delegate = this->delegate();
    return delegate ? delegate->gridViewLayoutItemSizeForColumnWidth(*this, columnWidth, indexPath) : 0;
}

// Measures one entry and keeps the result as its size. The origin stays at zero because the next
// placement pass sets it. The entry's index path must be set beforehand, since the delegate is
// asked about that item.
void QNTGridViewLayout::sizeEntry(ui::CollectionViewLayoutAttributes& entry, double columnWidth)
{
    double length = itemLength(columnWidth, entry.indexPath());
    entry.setFrame(isVertical() ? ui::Rect(0, 0, columnWidth, length) : ui::Rect(0, 0, length, columnWidth));
}

// Places all items from scratch, in item order. With everything invalidated it measures and
// creates the entries, so the array must be empty by then; otherwise it reads the lengths back
// from the stored frames. Two columns starting at 0 with spacing 10 and lengths 100, 50, 70 put
// item 0 at 0 in the first column, item 1 at 0 in the second, and item 2 at 60 in the second,
// which then ends at 130.
void QNTGridViewLayout::updateLayoutAttributes()
{
    m_maxYArray.clear();
    auto delegate = this->delegate();
    double header = delegate ? delegate->headerHeightForGridViewLayout(*this) : 0;
    double footer = delegate ? delegate->footerHeightForGridViewLayout(*this) : 0;
    double start = header + (isVertical() ? m_sectionInset.top : m_sectionInset.left);
    auto* view = collectionView();
    long count = view ? view->numberOfItemsInSection(0) : 0;
    // Every column starts at `start` and an item goes to the lowest of the columns that end first,
    // so item k lands in one of the first k + 1 columns: columns past the item count stay empty.
    unsigned long columns
        = std::min(calculatedColumnCount(), static_cast<unsigned long>(std::max(count, 1L)));
    m_maxYArray.assign(columns, start);
    // The columns by their end, the lowest column first on a tie: the column that ends first in
    // log time.
    using ColumnEnd = std::pair<double, size_t>;
    std::priority_queue<ColumnEnd, std::vector<ColumnEnd>, std::greater<>> ends;
    for (size_t column = 0; column < columns; ++column)
        ends.emplace(start, column);
    // Stored lengths serve only while there is one entry per item; otherwise everything is measured.
    if (!m_invalidateEverything && m_attributesArray.size() != static_cast<size_t>(count)) {
        m_invalidateEverything = true;
        m_attributesArray.clear();
    }
    if (m_invalidateEverything)
        m_attributesArray.reserve(static_cast<size_t>(count));
    double width = calculatedColumnWidth();
    double spacing = calculatedCrossSpacing();
    double mainSpacing = static_cast<double>(isVertical() ? m_verticalSpacing : m_horizontalSpacing);
    double crossStart = isVertical() ? m_sectionInset.left : m_sectionInset.top;
    // Only the frame's size is rounded. The column offsets below use the unrounded width, so
    // rounding does not add up from column to column.
    double roundedWidth = roundPixelValue(width);

    for (long item = 0; item < count; ++item) {
        size_t shortest = ends.top().second;
        // The column leaves the queue here and returns below with its new end, so the queue holds
        // each column once.
        ends.pop();
        ui::IndexPath path = ui::IndexPath::forItem(item, 0);
        std::shared_ptr<ui::CollectionViewLayoutAttributes> entry;
        double length;
        if (m_invalidateEverything) {
            entry = ui::CollectionViewLayoutAttributes::forCell(path);
            m_attributesArray.push_back(entry);
            length = itemLength(width, path);
        } else {
            entry = m_attributesArray[static_cast<size_t>(item)];
            // Inserts and removals shift entries within the array, so the item number is written
            // again from the position.
            entry->setIndexPath(path);
            length = isVertical() ? entry->frame().height() : entry->frame().width();
        }
        double end = m_maxYArray[shortest];
        // Column ends exclude the spacing that follows. A column still ending at `start` has taken
        // up no length yet, so its next item begins right there, without spacing.
        double main = end > start ? end + mainSpacing : start;
        double cross = crossStart + (width + spacing) * static_cast<double>(shortest);
        double roundedLength = roundPixelValue(length);
        ui::Rect frame = isVertical() ? ui::Rect(cross, main, roundedWidth, roundedLength)
                                      : ui::Rect(main, cross, roundedLength, roundedWidth);
        entry->setFrame(frame);
        m_maxYArray[shortest] = mainEnd(frame);
        ends.emplace(m_maxYArray[shortest], shortest);
    }

    // There is at least one column even without items, so index 0 exists; an empty grid then
    // measures header, insets and footer.
    size_t longest = 0;
    for (size_t column = 1; column < columns; ++column) {
        if (m_maxYArray[column] > m_maxYArray[longest])
            longest = column;
    }
    ui::Rect frame = collectionFrame();
    m_cachedContentSize = isVertical()
        ? ui::Size { frame.width(), footer + m_sectionInset.bottom + m_maxYArray[longest] }
        : ui::Size { footer + m_sectionInset.right + m_maxYArray[longest], frame.height() };

    // Cleared only now because the loop above still reads the first flag. Dropping the recorded
    // paths keeps the next preparation from applying them a second time.
    m_invalidateEverything = false;
    m_invalidateDataSourceCounts = false;
    m_updateAction = UpdateNone;
    m_updateItems.clear();
}

// Preparation ----------------------------------------------------------------------------------------------

void QNTGridViewLayout::insertEntries(double width)
{
    // In the recorded order: each path is an item number after the inserts recorded before it (one
    // past the end, the end).
    auto entryAt = [&](long at) {
        auto entry = ui::CollectionViewLayoutAttributes::forCell(ui::IndexPath::forItem(at, 0));
        sizeEntry(*entry, width);
        return entry;
    };
    // The merge needs strictly ascending numbers. A repeated number counts as not ascending:
    // inserting twice at 1 must put the second entry before the first, which the one-by-one route
    // does.
    bool ascending = std::adjacent_find(m_updateItems.begin(), m_updateItems.end(),
                         [](const ui::IndexPath& a, const ui::IndexPath& b) { return a.row >= b.row; })
        == m_updateItems.end();
    if (!ascending) {
        for (const auto& path : m_updateItems) {
            long at = std::clamp(path.row, 0L, static_cast<long>(m_attributesArray.size()));
            m_attributesArray.insert(m_attributesArray.begin() + at, entryAt(at));
        }
        return;
    }
    // Ascending item numbers, as the grid records them, merge into the entries in one pass.
    std::vector<std::shared_ptr<ui::CollectionViewLayoutAttributes>> merged;
    merged.reserve(m_attributesArray.size() + m_updateItems.size());
    auto next = m_updateItems.begin();
    for (auto& entry : m_attributesArray) {
        // The size of `merged` is the number the next entry will have, and later inserts land
        // behind it, so each new item is measured under its final number. Entries A B C with
        // inserts at 1 and 2 become A X Y B C.
        for (; next != m_updateItems.end() && next->row <= static_cast<long>(merged.size()); ++next)
            merged.push_back(entryAt(static_cast<long>(merged.size())));
        merged.push_back(std::move(entry));
    }
    // Numbers beyond the last entry are appended at the end, in order.
    for (; next != m_updateItems.end(); ++next)
        merged.push_back(entryAt(static_cast<long>(merged.size())));
    m_attributesArray = std::move(merged);
}

void QNTGridViewLayout::prepareLayout()
{
    ui::CollectionViewLayout::prepareLayout();
    // No entries means no stored lengths to build on, as at the first layout or after an insert
    // into an empty grid, so everything is measured.
    if (m_attributesArray.empty())
        m_invalidateEverything = true;
    if (m_invalidateEverything) {
        m_attributesArray.clear();
        updateLayoutAttributes();
        // A full pass places the resized items and the header as they are now.
        m_haveUpdateItems = false;
        m_haveUpdateHeaderFooterViewSize = false;
        return;
    }
    // The set of items is unchanged here. A resized item or a new header or footer size only moves
    // items, using the stored lengths; with nothing recorded the entries stay as they are.
    if (!m_invalidateDataSourceCounts) {
        if (m_haveUpdateItems) {
            updateLayoutAttributes();
            m_haveUpdateItems = false;
        } else if (m_haveUpdateHeaderFooterViewSize) {
            updateLayoutAttributes();
            m_haveUpdateHeaderFooterViewSize = false;
        }
        return;
    }
    double width = calculatedColumnWidth();
    auto entries = static_cast<long>(m_attributesArray.size());
    switch (m_updateAction) {
    case UpdateInsert:
        insertEntries(width);
        break;
    case UpdateDelete: {
        // Item numbers before the change, all removed in one pass.
        std::vector<bool> leaving(m_attributesArray.size(), false);
        // Marking first makes a repeated number count once and leaves the order of the paths
        // without effect; numbers outside the entries are skipped.
        for (const auto& path : m_updateItems) {
            if (path.row >= 0 && path.row < entries)
                leaving[static_cast<size_t>(path.row)] = true;
        }
        size_t kept = 0;
        for (size_t item = 0; item < m_attributesArray.size(); ++item) {
            // Survivors move forward in their order: removing 1 and 3 of five entries leaves 0, 2
            // and 4 in places 0 to 2, and the resize drops the rest.
            if (!leaving[item])
                m_attributesArray[kept++] = std::move(m_attributesArray[item]);
        }
        m_attributesArray.resize(kept);
        break;
    }
    case UpdateReload:
        for (const auto& path : m_updateItems) {
            if (path.row >= 0 && path.row < entries) {
                auto& entry = *m_attributesArray[static_cast<size_t>(path.row)];
                // Set before sizing, because sizeEntry asks the delegate through this path.
                entry.setIndexPath(ui::IndexPath::forItem(path.row, 0));
                sizeEntry(entry, width);
            }
        }
        break;
    default:
        return;
    }
    // The edits above changed only the list of entries and their lengths; this pass gives them
    // positions. If the entries still do not match the view's item count, it discards them and
    // measures everything.
    updateLayoutAttributes();
    m_haveUpdateItems = false;
    m_haveUpdateHeaderFooterViewSize = false;
}

void QNTGridViewLayout::invalidateLayoutWithContext(const ui::CollectionViewLayoutInvalidationContext& context)
{
    // Invalidations that come before one preparation add up: a reload followed by a plain
    // invalidation (a header that measured itself) still rebuilds everything at the next one.
    m_invalidateEverything = m_invalidateEverything || context.invalidateEverything();
    m_invalidateDataSourceCounts = m_invalidateDataSourceCounts || context.invalidateDataSourceCounts();
    ui::CollectionViewLayout::invalidateLayoutWithContext(context);
}

void QNTGridViewLayout::prepareForInsertItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths)
{
    m_updateAction = UpdateInsert;
    // Paths are appended in call order, which insertEntries relies on, and wait for the next
    // preparation.
    m_updateItems.insert(m_updateItems.end(), indexPaths.begin(), indexPaths.end());
}

void QNTGridViewLayout::prepareForDeleteItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths)
{
    m_updateAction = UpdateDelete;
    m_updateItems.insert(m_updateItems.end(), indexPaths.begin(), indexPaths.end());
}

// Only the recorded items are measured again at the next preparation; the other entries keep their
// lengths.
void QNTGridViewLayout::prepareForReloadItemsAtIndexPaths(const std::vector<ui::IndexPath>& indexPaths)
{
    m_updateAction = UpdateReload;
    m_updateItems.insert(m_updateItems.end(), indexPaths.begin(), indexPaths.end());
}

// Takes over a size measured for an item after it was placed. The frame's origin is ignored, since
// the next pass decides positions.
void QNTGridViewLayout::prepareForUpdateFrame(const ui::Rect& frame, const ui::IndexPath& indexPath)
{
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= m_attributesArray.size())
        return;
    auto& entry = *m_attributesArray[static_cast<size_t>(indexPath.row)];
    // The same size again ends here, without invalidating, so repeated reports of it cause no
    // further passes.
    if (entry.size() == frame.size)
        return;
    // The entry must hold the new size before the pass runs, because the pass reads the length
    // from it instead of asking the delegate.
    entry.setSize(frame.size);
    m_updateItems.push_back(indexPath);
    m_haveUpdateItems = true;
    invalidateLayout();
}

void QNTGridViewLayout::prepareForUpdateHeaderFooterViewSize()
{
    // No size is passed along: the placement pass asks the delegate for both heights, and the flag
    // makes the next preparation run that pass even though no item changed.
    m_haveUpdateHeaderFooterViewSize = true;
    invalidateLayout();
}

// Queries ----------------------------------------------------------------------------------------------

std::shared_ptr<ui::CollectionViewLayoutAttributes> QNTGridViewLayout::layoutAttributesForItemAtIndexPath(
    const ui::IndexPath& indexPath) const
{
    // This is the stored entry itself, so a later pass that reuses it changes its frame in place.
    if (indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < m_attributesArray.size())
        return m_attributesArray[static_cast<size_t>(indexPath.row)];
    return ui::CollectionViewLayoutAttributes::forCell(indexPath);
}

// Bisects to one entry, then walks forward and backward from there. The result therefore comes in
// the order found, not in item order.
ui::CollectionViewLayout::AttributesList QNTGridViewLayout::layoutAttributesForElementsInRect(
    const ui::Rect& rect) const
{
    AttributesList result;
    if (m_attributesArray.empty())
        return result;
    const auto& entries = m_attributesArray;
    double rectStart = isVertical() ? rect.minY() : rect.minX();
    double rectEnd = isVertical() ? rect.maxY() : rect.maxX();

    // Main-axis origins never decrease with the item number: bisect for one entry that meets the
    // rectangle.
    long low = 0;
    long high = static_cast<long>(entries.size()) - 1;
    long found = -1;
    long examined = 0;
    while (low <= high) {
        long middle = (low + high) / 2;
        // Remembered even without a hit, as both walks start from it. A miss does not prove the
        // rectangle empty: a long entry further back may still reach into it.
        examined = middle;
        const ui::Rect& frame = entries[static_cast<size_t>(middle)]->frame();
        if (frame.intersects(rect)) {
            found = middle;
            break;
        }
        if (mainOrigin(frame) >= rectEnd)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (found >= 0)
        result.push_back(entries[static_cast<size_t>(found)]);

    // Forward: once an entry starts at or beyond the rectangle's end, so do all later ones.
    for (size_t item = static_cast<size_t>(examined) + 1; item < entries.size(); ++item) {
        const ui::Rect& frame = entries[item]->frame();
        if (frame.intersects(rect))
            result.push_back(entries[item]);
        else if (mainOrigin(frame) >= rectEnd)
            break;
    }

    // Backward: earlier ends do not follow the item order, but within a column they do; a column
    // is done once one of its entries starts at or before the rectangle's start, since all its
    // earlier entries end before that entry begins.
    // Only as many columns as there are entries hold any.
    unsigned long columns = std::min(calculatedColumnCount(), static_cast<unsigned long>(entries.size()));
    // Must be computed as in the placement pass, since the column is recovered from the frame's
    // offset: with a start of 10 and a pitch of 110, an offset of 230 gives column 2.
    double pitch = calculatedColumnWidth() + calculatedCrossSpacing();
    double crossStart = isVertical() ? m_sectionInset.left : m_sectionInset.top;
    std::vector<bool> done(columns, false);
    unsigned long doneCount = 0;
    // A hit is already in the result, so the walk begins before it. A miss is visited again
    // because it can still complete its column.
    long first = found >= 0 ? examined - 1 : examined;
    for (long item = first; item >= 0; --item) {
        const auto& entry = entries[static_cast<size_t>(item)];
        const ui::Rect& frame = entry->frame();
        long column = -1;
        if (pitch > 0) {
            double cross = isVertical() ? frame.origin.x : frame.origin.y;
            column = std::lround((cross - crossStart) / pitch);
        }
        // An entry whose column cannot be determined is still tested against the rectangle, but
        // completes no column.
        bool known = column >= 0 && static_cast<unsigned long>(column) < columns;
        if (known && done[static_cast<size_t>(column)])
            continue;
        // Tested before the column is marked done, since the entry that completes it may itself
        // reach in: for a rectangle starting at 500, an entry from 450 to 560 belongs to the
        // result and ends its column's search.
        if (frame.intersects(rect))
            result.push_back(entry);
        if (known && mainOrigin(frame) <= rectStart) {
            done[static_cast<size_t>(column)] = true;
            if (++doneCount == columns)
                break;
        }
    }
    return result;
}
