#pragma once

#include "platform/ui/PickerView.h"

#include <memory>
#include <optional>

// The wheel of the picker's "date" mode: year, month and day columns (mode 0), year and month
// (mode 1) or the year alone (mode 2), rows titled with the Chinese unit suffixes ("2024年",
// "05月", "09日"), rows outside the optional minimum and maximum dates drawn in gray, a day column
// as long as the selected month, and a turn back to the bound when the user settles outside it.
// Dates are seconds since 1970 read in local time; years run from 1 to 10000. Its own data source
// and delegate. Main thread.
class QNTDatePickerView : public ui::PickerView,
                          public ui::PickerViewDataSource,
                          public ui::PickerViewDelegate {
public:
    static constexpr int yearRows = 10000;

    explicit QNTDatePickerView(const ui::Rect& frame = {});
    static std::shared_ptr<QNTDatePickerView> create(const ui::Rect& frame = {});

    int mode() const { return m_mode; }
    void setMode(int mode);
    const std::optional<double>& date() const { return m_date; }
    // Stores the date (also none) and shows it without animation.
    void setDate(std::optional<double> date);
    // Shows the date's year, month and day (the stored date stays).
    void setDate(double date, bool animated);
    const std::optional<double>& minimumDate() const { return m_minimumDate; }
    const std::optional<double>& maximumDate() const { return m_maximumDate; }
    // None is ignored.
    void setMinimumDate(std::optional<double> date);
    void setMaximumDate(std::optional<double> date);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    int minYear() const { return m_minYear; }
    int minMonth() const { return m_minMonth; }
    int minDay() const { return m_minDay; }
    int maxYear() const { return m_maxYear; }
    int maxMonth() const { return m_maxMonth; }
    int maxDay() const { return m_maxDay; }

    // Days of a month by the Gregorian rule.
    static int daysInMonth(int year, int month);

    void didMoveToWindow() override;

    // The picker's own reads beside the data source and delegate answers of the same names.
    using ui::PickerView::numberOfRowsInComponent;
    using ui::PickerView::titleForRow;
    using ui::PickerViewDelegate::titleForRow;
    size_t numberOfComponentsInPickerView(ui::PickerView&) override;
    size_t numberOfRowsInComponent(ui::PickerView&, size_t component) override;
    double rowHeightForComponent(ui::PickerView&, size_t) override { return 44; }
    std::optional<ui::PickerRowTitle> attributedTitleForRow(
        ui::PickerView&, size_t row, size_t component) override;
    void didSelectRow(ui::PickerView&, size_t row, size_t component) override;

private:
    size_t columns() const;
    bool rowIsOutside(size_t row, size_t component) const;
    void clampDay();

    int m_mode = 0;
    std::optional<double> m_date;
    std::optional<double> m_minimumDate;
    std::optional<double> m_maximumDate;
    int m_year = 1;
    int m_month = 1;
    int m_day = 1;
    int m_minYear = 0;
    int m_minMonth = 0;
    int m_minDay = 0;
    int m_maxYear = 0;
    int m_maxMonth = 0;
    int m_maxDay = 0;
};
