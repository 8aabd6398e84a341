#pragma once

#include "platform/ui/Control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Label;

// What a date picker chooses (the platform's codes).
enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2, CountDownTimer = 3 };

// A wheel-style date picker: a column per component (year, month, day for dates; hours and
// minutes for times; day, hours and minutes for both; hours and minutes of a count-down), each
// showing its value in the middle row with its neighbours above and below, kept inside the
// minimum and maximum dates. Dates are seconds since 1970, read in local time. A spin of a wheel
// (spinColumn, for tests and the pointer) moves one component and sends ValueChanged. It starts
// at the current time.
class DatePicker : public Control {
public:
    static constexpr double defaultHeight = 216;
    static constexpr int visibleRows = 5;

    explicit DatePicker(const Rect& frame = {});
    ~DatePicker() override;
    static std::shared_ptr<DatePicker> create(const Rect& frame = {})
    {
        return std::make_shared<DatePicker>(frame);
    }

    DatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(DatePickerMode mode);
    double date() const { return m_date; }
    // Clamped to the limits.
    void setDate(double date, bool animated = false);
    const std::optional<double>& minimumDate() const { return m_minimum; }
    void setMinimumDate(std::optional<double> date);
    const std::optional<double>& maximumDate() const { return m_maximum; }
    void setMaximumDate(std::optional<double> date);
    // Minutes step of the minute wheel (1 by default).
    int minuteInterval() const { return m_minuteInterval; }
    void setMinuteInterval(int minutes);

    // The component names of the columns shown, left to right: "year", "month", "day", "date"
    // (day of the year with month and weekday), "hour", "minute".
    std::vector<std::string> columns() const;
    // The text of a column's middle row.
    std::string selectedText(size_t column) const;
    // Turns a column by `steps` rows (negative: up) as a finger would; sends ValueChanged.
    void spinColumn(size_t column, int steps);

    void layoutSubviews() override;
    Size sizeThatFits(const Size& size) const override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;

private:
    void rebuild();
    void refresh();
    std::string rowText(const std::string& column, int offset) const;
    double shifted(const std::string& column, int steps) const;
    double clamp(double date) const;

    DatePickerMode m_mode = DatePickerMode::DateAndTime;
    double m_date = 0;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    int m_minuteInterval = 1;
    // Per column, the labels of its rows from top to bottom.
    std::vector<std::vector<std::shared_ptr<Label>>> m_rows;
    std::shared_ptr<View> m_selectionBand;
};

} // namespace ui
