#pragma once

#include "platform/base/Value.h"
#include "platform/ui/PickerView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The wheel of the picker's selector and multiselector modes: one column per entry of the data
// (each an array of rows), rows titled by texts, numbers, or an object's entry under `dataKey`.
// Its own data source and delegate. The column handler hears every column the user settles on a
// row. Main thread.
class QNTPickerView : public ui::PickerView, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    using ComponentChangedBlock = std::function<void(size_t column, size_t row)>;

    explicit QNTPickerView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTPickerView> create(const ui::Rect& frame = {});

    const base::Value& dataArray() const { return m_dataArray; }
    // Stores the columns and reloads them all.
    void setDataArray(base::Value dataArray);
    const base::Value& selectedValue() const { return m_selectedValue; }
    // Stores the rows and, when there is one per column, turns each column whose row is in range to
    // it (texts and numbers read as integers, negatives as 0, anything else as 0).
    void setSelectedValue(base::Value selectedValue);
    const std::optional<std::string>& dataKey() const { return m_dataKey; }
    void setDataKey(std::optional<std::string> key) { m_dataKey = std::move(key); }
    const ComponentChangedBlock& componentChangedBlock() const { return m_componentChangedBlock; }
    void setComponentChangedBlock(ComponentChangedBlock block) { m_componentChangedBlock = std::move(block); }

    // The picker's own reads beside the data source and delegate answers of the same names.
    using ui::PickerView::numberOfRowsInComponent;
    using ui::PickerView::titleForRow;
    size_t numberOfComponentsInPickerView(ui::PickerView&) override;
    size_t numberOfRowsInComponent(ui::PickerView&, size_t component) override;
    double rowHeightForComponent(ui::PickerView&, size_t) override { return 44; }
    std::optional<std::string> titleForRow(ui::PickerView&, size_t row, size_t component) override;
    void didSelectRow(ui::PickerView&, size_t row, size_t component) override;

private:
    base::Value m_dataArray = base::Value::array();
    base::Value m_selectedValue = base::Value::array();
    std::optional<std::string> m_dataKey;
    ComponentChangedBlock m_componentChangedBlock;
};
