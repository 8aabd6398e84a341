#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class PickerView;
class ScrollView;

// What a picker shows: how many columns ("components") and how many rows each has.
class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual size_t numberOfComponentsInPickerView(PickerView& pickerView) = 0;
    virtual size_t numberOfRowsInComponent(PickerView& pickerView, size_t component) = 0;
};

// A row title with its own colour (none: the label colour).
struct PickerRowTitle {
    std::string text;
    std::optional<Color> color;
};

// How a picker shows its rows and whom it tells of a settled wheel. A row is shown as the view the
// delegate gives (it may reuse `reusing`, a row view that scrolled out), else as a centred label
// with the coloured title, else with the plain title, else empty.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    // Below 0: an equal share of the picker's width.
    virtual double widthForComponent(PickerView& /*pickerView*/, size_t /*component*/) { return -1; }
    virtual double rowHeightForComponent(PickerView& pickerView, size_t component);
    virtual std::optional<std::string> titleForRow(PickerView&, size_t /*row*/, size_t /*component*/)
    {
        return std::nullopt;
    }
    virtual std::optional<PickerRowTitle> attributedTitleForRow(
        PickerView&, size_t /*row*/, size_t /*component*/)
    {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> viewForRow(
        PickerView&, size_t /*row*/, size_t /*component*/, const std::shared_ptr<View>& /*reusing*/)
    {
        return nullptr;
    }
    // The user settled a column on a row other than the one it showed (a drag, a flick, or a tap
    // on a row above or below the middle); not sent for selectRow.
    virtual void didSelectRow(PickerView&, size_t /*row*/, size_t /*component*/) { }
};

// A wheel picker: side by side columns of rows, each a vertical wheel whose middle row (under the
// selection band) is the column's selected row. A wheel scrolls under the finger, decelerates
// after a flick and comes to rest on a row (on the run loop's display link, so a manual clock
// drives it); a tap on another row turns the wheel to it. Rows are made only while visible, so a
// column may have any number of them. The data source and delegate are held weakly; data is read
// on reloadAllComponents (also when either is set) and reloadComponent. Main thread only.
class PickerView : public View {
public:
    static constexpr double defaultHeight = 216;
    static constexpr double defaultRowHeight = 44;

    explicit PickerView(const Rect& frame = {});
    ~PickerView() override;
    static std::shared_ptr<PickerView> create(const Rect& frame = {})
    {
        return std::make_shared<PickerView>(frame);
    }

    std::shared_ptr<PickerViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<PickerViewDataSource> dataSource);
    std::shared_ptr<PickerViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> delegate);

    // As last read from the data source.
    size_t numberOfComponents() const { return m_columns.size(); }
    size_t numberOfRowsInComponent(size_t component) const;
    Size rowSizeForComponent(size_t component) const;

    void reloadAllComponents();
    // Reads the column's rows again; its selection stays (moved onto the last row when the column
    // got shorter, -1 once it is empty).
    void reloadComponent(size_t component);

    // Turns the column to the row (animated: over a short scroll); the delegate is not told.
    // A row or column out of range is ignored.
    void selectRow(size_t row, size_t component, bool animated);
    // -1 for a column without rows (or out of range).
    std::ptrdiff_t selectedRowInComponent(size_t component) const;

    // The view showing a row while it is visible, else null.
    std::shared_ptr<View> viewForRow(size_t row, size_t component) const;
    // The text a label row shows (coloured title, else plain title, else empty), whether visible
    // or not; the colour it is drawn in.
    std::string titleForRow(size_t row, size_t component) const;
    Color titleColorForRow(size_t row, size_t component) const;
    // The wheel of a column (its scroll view), for drags in tests and the pointer.
    std::shared_ptr<ScrollView> scrollViewForComponent(size_t component) const;
    // Whether any wheel still moves (dragged, decelerating or animating to a row).
    bool isMoving() const;

    void layoutSubviews() override;
    Size sizeThatFits(const Size& size) const override;

private:
    class Column;
    friend class Column;

    void columnDidSettle(Column& column, size_t row);
    PickerRowTitle rowTitle(size_t row, size_t component) const;

    std::weak_ptr<PickerViewDataSource> m_dataSource;
    std::weak_ptr<PickerViewDelegate> m_delegate;
    std::vector<std::shared_ptr<Column>> m_columns;
    std::shared_ptr<View> m_selectionBand;
};

} // namespace ui
