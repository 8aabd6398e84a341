/*
 * Serves a wheel from a JSON array of columns: the wheel asks this class for counts and titles,
 * and each answer is read from the stored data at that moment. Set the key before the data, since
 * only the data's setter reloads, and the selection after the data, since it is checked against
 * the columns in place. Entries of an unexpected shape give empty columns or titles instead of a
 * failure.
 */
#include "native/components/lists/QNTPickerView.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"

#include <algorithm>

namespace {

// The text a row value shows: texts as they are, numbers (and booleans) as their text, other
// values as their JSON.
std::string qntPickerRowDescription(const base::Value& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number())
        return stringValueOf(value, "");
    if (value.is_null())
        return "";
    return value.dump();
}

} // namespace

QNTPickerView::QNTPickerView(const ui::Rect& frame)
    : ui::PickerView(frame)
{
}

std::shared_ptr<QNTPickerView> QNTPickerView::create(const ui::Rect& frame)
{
    // Wired here and not in the constructor, because a shared pointer to the view exists only once
    // make_shared has returned.
    auto view = std::make_shared<QNTPickerView>(frame);
    view->setDataSource(view);
    view->setDelegate(view);
    return view;
}

void QNTPickerView::setDataArray(base::Value dataArray)
{
    m_dataArray = std::move(dataArray);
    reloadAllComponents();
}

void QNTPickerView::setSelectedValue(base::Value selectedValue)
{
    m_selectedValue = std::move(selectedValue);
    if (!m_selectedValue.is_array() || m_selectedValue.size() != numberOfComponentsInPickerView(*this))
        return;
    for (size_t column = 0; column < m_selectedValue.size(); ++column) {
        const base::Value& entry = m_selectedValue[column];
        int64_t row = entry.is_string() || entry.is_number()
            ? base::boundedIntegerNumber<int64_t>(entry, base::NumberKind::Quantity).value_or(0)
            : 0;
        row = std::max<int64_t>(row, 0);
        const base::Value& rows = m_dataArray[column];
        // A row past the end leaves its column where it is: with columns of 3 and 4 rows, ["1", 5]
        // turns the first to row 1 and doesn't touch the second.
        if (rows.is_array() && static_cast<size_t>(row) < rows.size())
            selectRow(static_cast<size_t>(row), column, false);
    }
}

size_t QNTPickerView::numberOfComponentsInPickerView(ui::PickerView&)
{
    return m_dataArray.is_array() ? m_dataArray.size() : 0;
}

size_t QNTPickerView::numberOfRowsInComponent(ui::PickerView&, size_t component)
{
    if (!m_dataArray.is_array() || component >= m_dataArray.size())
        return 0;
    const base::Value& rows = m_dataArray[component];
    return rows.is_array() ? rows.size() : 0;
}

std::optional<std::string> QNTPickerView::titleForRow(ui::PickerView&, size_t row, size_t component)
{
    if (!m_dataArray.is_array() || component >= m_dataArray.size())
        return std::string();
    const base::Value& rows = m_dataArray[component];
    if (!rows.is_array() || row >= rows.size())
        return std::string();
    const base::Value& entry = rows[row];
    if (entry.is_object()) {
        // An object without the key, or with no key set, shows an empty title but still takes up a
        // row, so row numbers stay those of the data.
        const base::Value* titled = m_dataKey ? objectForKey(entry, *m_dataKey) : nullptr;
        return titled ? qntPickerRowDescription(*titled) : std::string();
    }
    return qntPickerRowDescription(entry);
}

void QNTPickerView::didSelectRow(ui::PickerView&, size_t row, size_t component)
{
    if (m_componentChangedBlock)
        m_componentChangedBlock(component, row);
}
