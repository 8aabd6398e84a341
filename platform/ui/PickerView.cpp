/*
 * Shows one scrolling wheel per component and reports the row each comes to rest on. The picker
 * asks its data source for counts and its delegate for sizes, titles and views, and keeps one
 * Column per component. A column makes views only for rows near the visible part, in tile(), and
 * reuses those that leave. Drags and taps end in settle(), which records the row and tells the
 * delegate through columnDidSettle(); selectRow() records the row at once, so it reports nothing.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ui {

double PickerViewDelegate::rowHeightForComponent(PickerView&, size_t)
{
    return PickerView::defaultRowHeight;
}

// One wheel: a scroll view whose content is its rows stacked at the row height, inset above and
// below so that the first and the last row can reach the middle.
class PickerView::Column : public ScrollView, public ScrollViewDelegate {
public:
    Column(PickerView& owner, size_t index)
        : m_owner(&owner)
        , m_index(index)
    {
        setShowsVerticalScrollIndicator(false);
        setShowsHorizontalScrollIndicator(false);
        setScrollsToTop(false);
        setAlwaysBounceVertical(true);
        // The insets are what centres the end rows, so no automatic adjustment may add to them.
        setContentInsetAdjustmentBehavior(ContentInsetAdjustmentBehavior::Never);
        setDelaysContentTouches(false);
        // Wheels stop sooner than lists, so that a settle onto a row is quick.
        setDecelerationRate(decelerationRateFast);
        setBackgroundColor(Color::clear());
    }

    // Has to run after construction, since an object can't hand out shared pointers to itself
    // inside its constructor. The tap action holds the column weakly because the column owns the
    // recogniser, and a strong pointer would keep both alive for ever.
    void attach()
    {
        setDelegate(sharedAs<Column>());
        std::weak_ptr<Column> weak = sharedAs<Column>();
        addGestureRecognizer(TapGestureRecognizer::create([weak](TapGestureRecognizer& tap) {
            if (auto self = weak.lock())
                self->tapped(tap.locationInView(self.get()));
        }));
    }

    // The owner is a raw pointer and a column can outlive its picker when a caller holds the
    // scroll view. Code that uses the owner has to check for null, or be reached only through a
    // check, as makeRow() is through tile().
    void detachOwner() { m_owner = nullptr; }
    size_t index() const { return m_index; }
    size_t rowCount() const { return m_rows; }
    double rowHeight() const { return m_rowHeight; }
    std::ptrdiff_t selected() const { return m_selected; }
    // m_animating covers scrolls started by select() or a tap, which are neither a drag nor a
    // deceleration.
    bool isMoving() const { return isDragging() || isDecelerating() || m_animating; }

    void reload()
    {
        if (!m_owner)
            return;
        auto source = m_owner->dataSource();
        m_rows = source ? source->numberOfRowsInComponent(*m_owner, m_index) : 0;
        double height = PickerView::defaultRowHeight;
        if (auto delegate = m_owner->delegate())
            height = delegate->rowHeightForComponent(*m_owner, m_index);
        // Row heights are divisors in rowAt(), tapped() and tile(), so zero or less falls back to
        // the default.
        m_rowHeight = height > 0 ? height : PickerView::defaultRowHeight;
        // Every shown row is given back, so that the next layout asks the delegate for its content
        // again.
        for (auto& [row, view] : m_shown)
            recycle(view);
        m_shown.clear();
        // No rows means no selection, -1. Otherwise the old selection is kept within range: row 9
        // becomes 3 when four rows remain, and -1 becomes 0 when rows return. The delegate isn't
        // told of either.
        if (m_rows == 0)
            m_selected = -1;
        else
            m_selected = std::clamp<std::ptrdiff_t>(m_selected, 0, static_cast<std::ptrdiff_t>(m_rows) - 1);
        updateGeometry();
    }

    // After a size or data change: insets, content size, and the wheel back on its row.
    void updateGeometry()
    {
        // A wheel 200 high with rows of 40 gets insets of 80, so row 0 rests at offset -80 and row
        // 4 at 80. The inset must be set before the offset, because offsetForRow() reads it back.
        double inset = std::max(0.0, (bounds().height() - m_rowHeight) / 2);
        setContentInset(EdgeInsets { inset, 0, inset, 0 });
        setContentSize(Size { bounds().width(), m_rowHeight * static_cast<double>(m_rows) });
        // A wheel in motion is left alone; it aligns itself when it settles.
        if (!isMoving())
            setContentOffset(Point { 0, offsetForRow(std::max<std::ptrdiff_t>(m_selected, 0)) });
        setNeedsLayout();
    }

    void select(size_t row, bool animated)
    {
        if (row >= m_rows)
            return;
        // Recorded before the scroll, so settle() finds the row unchanged at the end and doesn't
        // call didSelectRow.
        m_selected = static_cast<std::ptrdiff_t>(row);
        Point target { 0, offsetForRow(m_selected) };
        // A wheel within a quarter of a point is placed directly, so m_animating isn't raised for
        // a scroll with next to no distance.
        if (animated && std::fabs(contentOffset().y - target.y) > 0.25) {
            m_animating = true;
            setContentOffset(target, true);
        } else {
            m_animating = false;
            setContentOffset(target);
        }
    }

    // Null for a row out of sight, since views exist only for the rows tile() keeps.
    std::shared_ptr<View> shownView(size_t row) const
    {
        auto found = m_shown.find(row);
        return found == m_shown.end() ? nullptr : found->second;
    }

    void layoutSubviews() override
    {
        ScrollView::layoutSubviews();
        // Geometry is redone only when the size no longer matches it. updateGeometry() asks for
        // another layout, so calling it on every pass would keep layouts coming.
        if (std::fabs(contentInset().top - std::max(0.0, (bounds().height() - m_rowHeight) / 2)) > 0.25
            || std::fabs(contentSize().width - bounds().width()) > 0.25) {
            updateGeometry();
        }
        tile();
    }

    // ScrollViewDelegate: a wheel comes to rest on a row.
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        // When the wheel goes on decelerating, settling waits for scrollViewDidEndDecelerating().
        if (!decelerate)
            settle();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { settle(); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override
    {
        // Cleared before settling, so a delegate that asks isMoving() in didSelectRow doesn't see
        // the finished animation.
        m_animating = false;
        settle();
    }
    // Scrolling brings new rows into sight, and the layout it asks for runs tile().
    void scrollViewDidScroll(ScrollView&) override { setNeedsLayout(); }

protected:
    // Moves the landing point of a drag onto a row. With insets of 80 and rows of 40, a proposed
    // 13 is (13 + 80) / 40 = 2.3, so row 2 at offset 0.
    Point targetContentOffsetForDragEnd(const Point& proposed, const Point&) override
    {
        return Point { 0, offsetForRow(rowAt(proposed.y)) };
    }

private:
    double offsetForRow(std::ptrdiff_t row) const
    {
        return static_cast<double>(row) * m_rowHeight - contentInset().top;
    }
    // The inverse of offsetForRow(), rounded to the nearest row. Clamping covers a wheel pulled
    // past either end; the empty case returns early because the clamp's upper bound would be -1.
    std::ptrdiff_t rowAt(double offset) const
    {
        if (m_rows == 0)
            return 0;
        double row = std::round((offset + contentInset().top) / m_rowHeight);
        return std::clamp<std::ptrdiff_t>(
            static_cast<std::ptrdiff_t>(row), 0, static_cast<std::ptrdiff_t>(m_rows) - 1);
    }

    void settle()
    {
        if (m_rows == 0)
            return;
        std::ptrdiff_t row = rowAt(contentOffset().y);
        double aligned = offsetForRow(row);
        if (std::fabs(contentOffset().y - aligned) > 0.01)
            setContentOffset(Point { 0, aligned });
        if (row == m_selected)
            return;
        // Stored before the call, so the delegate already reads the new row from
        // selectedRowInComponent().
        m_selected = row;
        if (m_owner)
            m_owner->columnDidSettle(*this, static_cast<size_t>(row));
    }

    void tapped(const Point& point)
    {
        if (m_rows == 0 || isMoving())
            return;
        // The point is in content coordinates, so no offset is added: y 130 with rows of 40 is row
        // 3.
        double row = std::floor(point.y / m_rowHeight);
        if (row < 0 || row >= static_cast<double>(m_rows))
            return;
        auto target = static_cast<std::ptrdiff_t>(row);
        if (target == rowAt(contentOffset().y))
            return;
        // Unlike select(), m_selected is left as it is, so that settle() sees a new row when the
        // scroll ends and reports it.
        m_animating = true;
        setContentOffset(Point { 0, offsetForRow(target) }, true);
    }

    void recycle(const std::shared_ptr<View>& view)
    {
        view->removeFromSuperview();
        // The picker's own labels and the delegate's views go to separate pools. The type alone
        // can't tell them apart, as a delegate may return a Label too, so m_labels decides by
        // address.
        if (auto label = std::dynamic_pointer_cast<Label>(view); label && m_labels.count(view.get()))
            m_labelPool.push_back(label);
        else
            m_viewPool.push_back(view);
        m_labels.erase(view.get());
    }

    std::shared_ptr<View> makeRow(size_t row)
    {
        if (auto delegate = m_owner->delegate()) {
            // The spare view is only offered. It leaves the pool if the delegate returns that same
            // view; otherwise it stays for a later row. A null answer falls through to a label.
            std::shared_ptr<View> reusing = m_viewPool.empty() ? nullptr : m_viewPool.back();
            if (auto view = delegate->viewForRow(*m_owner, row, m_index, reusing)) {
                if (view == reusing)
                    m_viewPool.pop_back();
                return view;
            }
        }
        std::shared_ptr<Label> label;
        if (!m_labelPool.empty()) {
            label = m_labelPool.back();
            m_labelPool.pop_back();
        } else {
            label = Label::create();
            label->setTextAlignment(TextAlignment::center);
            label->setFont(Font::systemFont(20));
            label->setUserInteractionEnabled(false);
        }
        // A pooled label keeps its font and alignment, so only the text and colour are set for
        // each row.
        PickerRowTitle title = m_owner->rowTitle(row, m_index);
        label->setText(title.text);
        label->setTextColor(title.color.value_or(Color::label()));
        m_labels.insert(label.get());
        return label;
    }

    // Makes the rows in sight (and one beyond each edge), drops the others, and fades rows with
    // their distance from the middle.
    void tile()
    {
        if (!m_owner)
            return;
        double top = contentOffset().y;
        double height = bounds().height();
        double width = bounds().width();
        // This empty range stands when there are no rows or no height: the first loop then
        // recycles all views and the second makes none.
        std::ptrdiff_t first = 0;
        std::ptrdiff_t last = -1;
        if (m_rows > 0 && height > 0) {
            // At offset 50 with height 200 and rows of 40, rows 1 to 6 are in sight and the range
            // is 0 to 7.
            first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(std::floor(top / m_rowHeight)) - 1);
            last = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(m_rows) - 1,
                static_cast<std::ptrdiff_t>(std::ceil((top + height) / m_rowHeight)));
        }
        // Rows are dropped before new ones are made, so their views can be reused in the same
        // pass.
        for (auto it = m_shown.begin(); it != m_shown.end();) {
            auto row = static_cast<std::ptrdiff_t>(it->first);
            if (row < first || row > last) {
                recycle(it->second);
                it = m_shown.erase(it);
            } else {
                ++it;
            }
        }
        double middle = top + height / 2;
        for (std::ptrdiff_t row = first; row <= last; ++row) {
            auto& view = m_shown[static_cast<size_t>(row)];
            if (!view) {
                view = makeRow(static_cast<size_t>(row));
                addSubview(view);
            }
            double y = static_cast<double>(row) * m_rowHeight;
            view->setFrame(Rect(0, y, width, m_rowHeight));
            // Distance is 0 in the middle and 1 at the edge, where alpha is 0.35. In a wheel 200
            // high, the row 40 points off centre has 0.4 and alpha 0.74.
            double distance = std::fabs(y + m_rowHeight / 2 - middle) / std::max(height / 2, 1.0);
            view->setAlpha(1 - 0.65 * std::min(distance, 1.0));
        }
    }

    PickerView* m_owner;
    size_t m_index;
    size_t m_rows = 0;
    double m_rowHeight = PickerView::defaultRowHeight;
    // The last row chosen or settled on, not the one passing the middle during a scroll; -1
    // without rows.
    std::ptrdiff_t m_selected = 0;
    bool m_animating = false;
    std::map<size_t, std::shared_ptr<View>> m_shown;
    std::vector<std::shared_ptr<Label>> m_labelPool;
    std::vector<std::shared_ptr<View>> m_viewPool;
    std::set<const View*> m_labels; // shown rows that are the picker's own labels
};

PickerView::PickerView(const Rect& frame)
    : View(frame)
    , m_selectionBand(View::create())
{
    setBackgroundColor(Color::clear());
    setClipsToBounds(true);
    m_selectionBand->setBackgroundColor(Color(0.5, 0.5, 0.5, 0.12));
    // The band lies over the wheels, so touches have to pass through it.
    m_selectionBand->setUserInteractionEnabled(false);
    m_selectionBand->layer()->setCornerRadius(8);
    addSubview(m_selectionBand);
}

// Columns held elsewhere must not call back into a destroyed picker.
PickerView::~PickerView()
{
    for (auto& column : m_columns)
        column->detachOwner();
}

void PickerView::setDataSource(std::weak_ptr<PickerViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    reloadAllComponents();
}

void PickerView::setDelegate(std::weak_ptr<PickerViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
    reloadAllComponents();
}

size_t PickerView::numberOfRowsInComponent(size_t component) const
{
    return component < m_columns.size() ? m_columns[component]->rowCount() : 0;
}

Size PickerView::rowSizeForComponent(size_t component) const
{
    if (component >= m_columns.size())
        return {};
    return Size { m_columns[component]->bounds().width(), m_columns[component]->rowHeight() };
}

void PickerView::reloadAllComponents()
{
    auto source = dataSource();
    size_t count = source ? source->numberOfComponentsInPickerView(*this) : 0;
    // Wheels are added and removed at the end only, so the others keep their index and, within the
    // new row count, their selection.
    while (m_columns.size() > count) {
        m_columns.back()->detachOwner();
        m_columns.back()->removeFromSuperview();
        m_columns.pop_back();
    }
    while (m_columns.size() < count) {
        auto column = std::make_shared<Column>(*this, m_columns.size());
        column->attach();
        // Inserting at the wheel's own number keeps the wheels in order below the band.
        insertSubview(column, m_columns.size());
        m_columns.push_back(column);
    }
    setNeedsLayout();
    // Layout is forced first because reload() works out insets and content size from the wheel's
    // bounds.
    layoutIfNeeded();
    for (auto& column : m_columns)
        column->reload();
}

void PickerView::reloadComponent(size_t component)
{
    if (component < m_columns.size())
        m_columns[component]->reload();
}

void PickerView::selectRow(size_t row, size_t component, bool animated)
{
    if (component < m_columns.size())
        m_columns[component]->select(row, animated);
}

// Gives -1 both for an unknown component and for one without rows.
std::ptrdiff_t PickerView::selectedRowInComponent(size_t component) const
{
    return component < m_columns.size() ? m_columns[component]->selected() : -1;
}

std::shared_ptr<View> PickerView::viewForRow(size_t row, size_t component) const
{
    return component < m_columns.size() ? m_columns[component]->shownView(row) : nullptr;
}

PickerRowTitle PickerView::rowTitle(size_t row, size_t component) const
{
    auto delegate = this->delegate();
    if (!delegate)
        return {};
    // The delegate takes a non-const picker, while the title getters that lead here are const.
    auto* self = const_cast<PickerView*>(this);
    // An attributed title wins over a plain one. A plain title has no colour, so callers fall back
    // to the label colour.
    if (auto title = delegate->attributedTitleForRow(*self, row, component))
        return *title;
    if (auto title = delegate->titleForRow(*self, row, component))
        return { *title, std::nullopt };
    return {};
}

std::string PickerView::titleForRow(size_t row, size_t component) const
{
    return rowTitle(row, component).text;
}

Color PickerView::titleColorForRow(size_t row, size_t component) const
{
    return rowTitle(row, component).color.value_or(Color::label());
}

std::shared_ptr<ScrollView> PickerView::scrollViewForComponent(size_t component) const
{
    return component < m_columns.size() ? m_columns[component] : nullptr;
}

bool PickerView::isMoving() const
{
    return std::any_of(m_columns.begin(), m_columns.end(), [](const auto& column) { return column->isMoving(); });
}

void PickerView::columnDidSettle(Column& column, size_t row)
{
    if (auto delegate = this->delegate())
        delegate->didSelectRow(*this, row, column.index());
}

void PickerView::layoutSubviews()
{
    View::layoutSubviews();
    Size size = bounds().size;
    auto delegate = this->delegate();
    double share = m_columns.empty() ? 0 : size.width / static_cast<double>(m_columns.size());
    double x = 0;
    double rowHeight = defaultRowHeight;
    for (auto& column : m_columns) {
        // A negative width, or no delegate, means an equal share: three wheels in 300 points get
        // 100 each.
        double width = delegate ? delegate->widthForComponent(*this, column->index()) : -1;
        if (width < 0)
            width = share;
        column->setFrame(Rect(x, 0, width, size.height));
        x += width;
        // There is one band for all wheels, and its height follows the first wheel's rows.
        if (column->index() == 0)
            rowHeight = column->rowHeight();
    }
    m_selectionBand->setFrame(Rect(8, (size.height - rowHeight) / 2, std::max(0.0, size.width - 16), rowHeight));
    bringSubviewToFront(m_selectionBand.get());
}

Size PickerView::sizeThatFits(const Size& size) const
{
    // The height is fixed whatever is offered; 320 is used when no width is given.
    return { size.width > 0 ? size.width : 320, defaultHeight };
}

} // namespace ui
