#pragma once

#include "native/components/lists/QNTPickerRegion.h"
#include "platform/base/Value.h"
#include "platform/ui/PickerView.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// The wheel of the picker's region mode: three dependent columns (province, city, district) of
// the engine's region list "city.json" (an array of provinces; each entry a "label", a "value"
// code and its next level under "children"). Choosing a row resets the columns to its right to
// their first rows. Its own data source and delegate. Main thread.
class QNTRegionPickerView : public ui::PickerView,
                            public ui::PickerViewDataSource,
                            public ui::PickerViewDelegate,
                            public QNTPickerRegionView {
public:
    static constexpr size_t columnCount = 3;

    explicit QNTRegionPickerView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTRegionPickerView> create(const ui::Rect& frame = {});

    // The parsed region list of the engine bundle, read on first use and kept for the process; a
    // missing or unreadable file gives none, and the next call reads again.
    static std::shared_ptr<const base::Value> allCityList();
    static void resetCityListForTesting();

    // The region list (an empty array without one).
    const base::Value& dataArray() const;
    const std::string& dataKey() const { return m_dataKey; }
    void setDataKey(std::string key) { m_dataKey = std::move(key); }
    const std::string& codeKey() const { return m_codeKey; }
    void setCodeKey(std::string key) { m_codeKey = std::move(key); }
    const std::string& childrenKey() const { return m_childrenKey; }
    void setChildrenKey(std::string key) { m_childrenKey = std::move(key); }
    // The selected row of province, city and district.
    const std::array<size_t, columnCount>& selectedIndexArray() const { return m_selectedIndexArray; }

    // QNTPickerRegionView. Selecting by names takes exactly three labels (else changes nothing):
    // each level's first entry of that label, row 0 where none matches.
    void setSelectedValue(const base::Value& labels) override;
    base::Value selectedValue() const override { return getDataWithKey(m_dataKey); }
    base::Value selectedCode() const override { return getDataWithKey(m_codeKey); }
    std::optional<std::string> postcode() const override { return m_postcode; }
    // The entries under `key` of the selected province, city and district: three texts, the empty
    // text for a missing object or entry.
    base::Value getDataWithKey(const std::string& key) const;

    // The picker's own reads stay in reach beside the data source and delegate answers.
    using ui::PickerView::numberOfRowsInComponent;
    using ui::PickerView::titleForRow;
    size_t numberOfComponentsInPickerView(ui::PickerView&) override { return columnCount; }
    size_t numberOfRowsInComponent(ui::PickerView&, size_t component) override;
    double rowHeightForComponent(ui::PickerView&, size_t) override { return 44; }
    std::optional<std::string> titleForRow(ui::PickerView&, size_t row, size_t component) override;
    void didSelectRow(ui::PickerView&, size_t row, size_t component) override;

private:
    // The entries of a column's level for the current selection (null where a level is missing).
    const base::Value* levelOfComponent(size_t component) const;
    const base::Value* childrenOf(const base::Value* entry) const;
    static const base::Value* objectAt(const base::Value* level, size_t index);

    std::shared_ptr<const base::Value> m_list;
    std::string m_dataKey { "label" };
    std::string m_codeKey { "value" };
    std::string m_childrenKey { "children" };
    std::array<size_t, columnCount> m_selectedIndexArray {};
    // Nothing fills it.
    std::optional<std::string> m_postcode;
};
