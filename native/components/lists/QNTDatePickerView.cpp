/*
 * A date wheel of one to three columns that serves as its own data source and delegate. The
 * selection lives in m_year, m_month and m_day, in local time: setDate fills them from a timestamp
 * and turns the wheels, and didSelectRow fills them from the wheels. In each column row r stands
 * for the value r + 1. Bounds are kept as timestamps and as split numbers; they grey the rows
 * outside them and turn a selection beyond them back to the bound.
 */
#include "native/components/lists/QNTDatePickerView.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

namespace {

struct QNTDatePickerParts {
    int year = 1;
    int month = 1;
    int day = 1;
};

QNTDatePickerParts qntDatePickerParts(double date)
{
    // Rounding down keeps times before 1970 in their own second: -0.5 becomes -1, where a plain
    // cast would give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date));
    std::tm parts {};
    localtime_r(&seconds, &parts);
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday };
}

double qntDatePickerNow()
{
    using namespace std::chrono;
    return std::floor(duration<double>(system_clock::now().time_since_epoch()).count());
}

std::string qntDatePickerTwoDigits(size_t row)
{
    // Row 8 gives "09" and row 9 gives "10".
    return (row < 9 ? "0" : "") + std::to_string(row + 1);
}

} // namespace

QNTDatePickerView::QNTDatePickerView(const ui::Rect& frame)
    : ui::PickerView(frame)
{
}

std::shared_ptr<QNTDatePickerView> QNTDatePickerView::create(const ui::Rect& frame)
{
    // The view becomes its own source and delegate only after construction, since the constructor
    // has no shared pointer to itself yet.
    auto view = std::make_shared<QNTDatePickerView>(frame);
    view->setDataSource(view);
    view->setDelegate(view);
    return view;
}

int QNTDatePickerView::daysInMonth(int year, int month)
{
    if (month == 4 || month == 6 || month == 9 || month == 11)
        return 30;
    // The Gregorian rule: 2024 and 2000 have 29 days, 1900 has 28.
    if (month == 2)
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    return 31;
}

void QNTDatePickerView::setMode(int mode)
{
    m_mode = mode;
    reloadAllComponents();
}

size_t QNTDatePickerView::columns() const
{
    // Mode 2 shows the year, mode 1 year and month, any other mode all three.
    return m_mode == 2 ? 1 : m_mode == 1 ? 2 : 3;
}

void QNTDatePickerView::setDate(std::optional<double> date)
{
    m_date = date;
    // Null only clears the stored date; the wheels stay until the view next moves to a window and
    // picks a default.
    if (date)
        setDate(*date, false);
}

void QNTDatePickerView::setDate(double date, bool animated)
{
    // The numbers must be set before the reload, which takes the day count from them, and rows are
    // selected after it: going from February to 31 March, row 30 exists only once the day column
    // is reloaded. m_date is left as it was.
    auto parts = qntDatePickerParts(date);
    m_year = parts.year;
    m_month = parts.month;
    m_day = parts.day;
    size_t count = columns();
    // The columns to the right follow the new year and month (their lengths and colours).
    for (size_t column = 0; column < count; ++column)
        reloadComponent(column);
    selectRow(static_cast<size_t>(m_year - 1), 0, animated);
    if (count >= 2)
        selectRow(static_cast<size_t>(m_month - 1), 1, animated);
    if (count == 3)
        selectRow(static_cast<size_t>(m_day - 1), 2, animated);
}

void QNTDatePickerView::setMinimumDate(std::optional<double> date)
{
    // Null does not lift a bound set earlier.
    if (!date)
        return;
    m_minimumDate = date;
    auto parts = qntDatePickerParts(*date);
    m_minYear = parts.year;
    m_minMonth = parts.month;
    m_minDay = parts.day;
}

void QNTDatePickerView::setMaximumDate(std::optional<double> date)
{
    if (!date)
        return;
    m_maximumDate = date;
    auto parts = qntDatePickerParts(*date);
    m_maxYear = parts.year;
    m_maxMonth = parts.month;
    m_maxDay = parts.day;
}

void QNTDatePickerView::didMoveToWindow()
{
    ui::PickerView::didMoveToWindow();
    if (window() && !m_date) {
        // Today, or the nearest bound when the bounds exclude it.
        double today = qntDatePickerNow();
        if (m_minimumDate && today < *m_minimumDate)
            today = *m_minimumDate;
        // Tested last, so the maximum wins if the two bounds cross.
        if (m_maximumDate && today > *m_maximumDate)
            today = *m_maximumDate;
        setDate(std::optional<double>(today));
    }
    reloadAllComponents();
}

size_t QNTDatePickerView::numberOfComponentsInPickerView(ui::PickerView&)
{
    return columns();
}

size_t QNTDatePickerView::numberOfRowsInComponent(ui::PickerView&, size_t component)
{
    switch (component) {
    case 0:
        return yearRows;
    case 1:
        return 12;
    case 2:
        // Depends on the selected year and month, so the day column has to be reloaded whenever
        // either changes.
        return static_cast<size_t>(daysInMonth(m_year, m_month));
    default:
        return 0;
    }
}

bool QNTDatePickerView::rowIsOutside(size_t row, size_t component) const
{
    int value = static_cast<int>(row) + 1;
    bool hasMin = m_minimumDate.has_value();
    bool hasMax = m_maximumDate.has_value();
    if (component == 0)
        return (hasMin && value < m_minYear) || (hasMax && value > m_maxYear);
    // Months are judged within the selected year, days within the selected year and month. With a
    // minimum of 15 March 2024 and 2024 selected, January and February are outside; with March
    // selected, days 1 to 14 are. With 2023 selected, every month and day is.
    bool yearOutside = (hasMin && m_year < m_minYear) || (hasMax && m_year > m_maxYear);
    if (component == 1) {
        return yearOutside || (m_year == m_minYear && value < m_minMonth)
            || (m_year == m_maxYear && value > m_maxMonth);
    }
    return yearOutside || (m_year == m_minYear && m_month < m_minMonth)
        || (m_year == m_maxYear && m_month > m_maxMonth)
        || (m_year == m_minYear && m_month == m_minMonth && value < m_minDay)
        || (m_year == m_maxYear && m_month == m_maxMonth && value > m_maxDay);
}

std::optional<ui::PickerRowTitle> QNTDatePickerView::attributedTitleForRow(
    ui::PickerView&, size_t row, size_t component)
{
    std::string text;
    if (component == 0)
        text = std::to_string(row + 1) + "年";
    else if (component == 1)
        text = qntDatePickerTwoDigits(row) + "月";
    else
        text = qntDatePickerTwoDigits(row) + "日";
    // Grey is only a hint: such a row can still be chosen, and didSelectRow then turns the wheels
    // back.
    ui::Color color = rowIsOutside(row, component) ? ui::Color(0.5, 0.5, 0.5) : ui::Color::label();
    return ui::PickerRowTitle { text, color };
}

void QNTDatePickerView::clampDay()
{
    int days = daysInMonth(m_year, m_month);
    // From 31 January to February 2024 the day becomes 29. Only the number changes; no row is
    // selected here.
    if (m_day > days)
        m_day = days;
}

void QNTDatePickerView::didSelectRow(ui::PickerView&, size_t row, size_t component)
{
    int value = static_cast<int>(row) + 1;
    size_t count = columns();
    if (component == 1) {
        m_month = value;
        if (count == 3) {
            reloadComponent(2);
            clampDay();
        }
    } else if (component == 2) {
        m_day = value;
    } else if (component == 0) {
        m_year = value;
        // A new year can change which months and days are grey, and the length of February, so the
        // columns to its right are reloaded.
        if (count == 3) {
            reloadComponent(1);
            reloadComponent(2);
            clampDay();
        } else if (count == 2) {
            reloadComponent(1);
        }
    }
    if (m_minimumDate) {
        // Compared only as finely as the columns show. With a minimum of 15 March 2024, mode 1
        // accepts March 2024 whatever m_day holds, and mode 2 accepts any month of 2024.
        bool before = m_year < m_minYear || (m_mode != 2 && m_year == m_minYear && m_month < m_minMonth)
            || (m_mode == 0 && m_year == m_minYear && m_month == m_minMonth && m_day < m_minDay);
        if (before) {
            // Takes over the whole bound, columns not shown included; the maximum is then not
            // tested.
            setDate(*m_minimumDate, true);
            return;
        }
    }
    if (m_maximumDate) {
        bool after = m_year > m_maxYear || (m_mode != 2 && m_year == m_maxYear && m_month > m_maxMonth)
            || (m_mode == 0 && m_year == m_maxYear && m_month == m_maxMonth && m_day > m_maxDay);
        if (after)
            setDate(*m_maximumDate, true);
    }
}
