/*
 * Shows a date as columns of text labels and moves it one component at a time. m_date is the only
 * stored value: setDate and spinColumn clamp it and call refresh, which rewrites the label texts
 * from it. Changing the mode calls rebuild, which replaces the labels because the number of
 * columns may differ. The index of a name in columns() is also the index into m_rows and the
 * column number that spinColumn and touchesEnded use, so these must stay in step.
 */
#include "platform/ui/DatePicker.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Touch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace ui {

namespace {

    constexpr const char* monthNames[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    constexpr const char* weekdayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };

    std::tm localTime(double date)
    {
        // Rounding down rather than towards zero keeps times before 1970 in the right second: -0.5
        // becomes -1, not 0.
        std::time_t seconds = static_cast<std::time_t>(std::floor(date));
        std::tm parts {};
        localtime_r(&seconds, &parts);
        return parts;
    }

    double fromLocal(std::tm parts)
    {
        // A negative flag makes mktime work out daylight saving for the new date. Keeping the old
        // flag would move the hour when a shift crosses a clock change.
        parts.tm_isdst = -1;
        return static_cast<double>(std::mktime(&parts));
    }

    double now()
    {
        using namespace std::chrono;
        return std::floor(duration<double>(system_clock::now().time_since_epoch()).count());
    }

    std::string twoDigits(int value)
    {
        return (value < 10 ? "0" : "") + std::to_string(value);
    }

} // namespace

DatePicker::DatePicker(const Rect& frame)
    : Control(frame)
    , m_date(now())
    , m_selectionBand(View::create())
{
    setBackgroundColor(Color::clear());
    m_selectionBand->setBackgroundColor(Color(0.5, 0.5, 0.5, 0.12));
    m_selectionBand->setUserInteractionEnabled(false);
    m_selectionBand->layer()->setCornerRadius(8);
    // Added before rebuild creates the labels, so the band lies behind their text.
    addSubview(m_selectionBand);
    rebuild();
}

DatePicker::~DatePicker() = default;

void DatePicker::setDatePickerMode(DatePickerMode mode)
{
    m_mode = mode;
    rebuild();
}

void DatePicker::setDate(double date, bool)
{
    // Sends no ValueChanged; that event is left to spinColumn, so setting a date from code does
    // not call the targets.
    m_date = clamp(date);
    refresh();
}

void DatePicker::setMinimumDate(std::optional<double> date)
{
    m_minimum = date;
    // Setting the date to itself applies the new limit at once. Loosening a limit later does not
    // bring back the earlier date.
    setDate(m_date);
}

void DatePicker::setMaximumDate(std::optional<double> date)
{
    m_maximum = date;
    setDate(m_date);
}

void DatePicker::setMinuteInterval(int minutes)
{
    // The interval sets only the size of a step and does not round the date: at 10:07 with an
    // interval of 5, the next rows read 12 and 17.
    m_minuteInterval = std::clamp(minutes, 1, 30);
    refresh();
}

double DatePicker::clamp(double date) const
{
    if (m_minimum && date < *m_minimum)
        date = *m_minimum;
    // Tested last, so the maximum wins if the limits cross: a minimum of 200 and a maximum of 100
    // give 100.
    if (m_maximum && date > *m_maximum)
        date = *m_maximum;
    return date;
}

std::vector<std::string> DatePicker::columns() const
{
    switch (m_mode) {
    case DatePickerMode::Time:
    case DatePickerMode::CountDownTimer:
        return { "hour", "minute" };
    case DatePickerMode::Date:
        return { "year", "month", "day" };
    case DatePickerMode::DateAndTime:
        break;
    }
    return { "date", "hour", "minute" };
}

double DatePicker::shifted(const std::string& column, int steps) const
{
    std::tm parts = localTime(m_date);
    if (column == "year")
        parts.tm_year += steps;
    else if (column == "month")
        parts.tm_mon += steps;
    else if (column == "day" || column == "date")
        parts.tm_mday += steps;
    else if (column == "hour")
        parts.tm_hour += steps;
    else if (column == "minute")
        parts.tm_min += steps * m_minuteInterval;
    // mktime carries fields that are out of range, so one hour past 23 becomes 00 on the next day.
    // The limits are not applied here, so neighbouring rows can show values beyond them.
    return fromLocal(parts);
}

std::string DatePicker::rowText(const std::string& column, int offset) const
{
    std::tm parts = localTime(offset == 0 ? m_date : shifted(column, offset));
    // tm_year counts from 1900, while tm_mon and tm_wday count from 0 (January, Sunday) and so
    // index the name tables directly.
    if (column == "year")
        return std::to_string(parts.tm_year + 1900);
    if (column == "month")
        return monthNames[parts.tm_mon];
    if (column == "day")
        return std::to_string(parts.tm_mday);
    if (column == "date")
        return std::string(weekdayNames[parts.tm_wday]) + " " + monthNames[parts.tm_mon] + " "
            + std::to_string(parts.tm_mday);
    if (column == "hour")
        return twoDigits(parts.tm_hour);
    return twoDigits(parts.tm_min);
}

std::string DatePicker::selectedText(size_t column) const
{
    auto names = columns();
    return column < names.size() ? rowText(names[column], 0) : std::string();
}

void DatePicker::spinColumn(size_t column, int steps)
{
    auto names = columns();
    if (column >= names.size() || steps == 0)
        return;
    // At a limit the clamp can leave the date where it was; ValueChanged is sent all the same.
    m_date = clamp(shifted(names[column], steps));
    refresh();
    sendActionsForControlEvents(ControlEventValueChanged);
}

void DatePicker::rebuild()
{
    for (auto& column : m_rows) {
        for (auto& label : column)
            label->removeFromSuperview();
    }
    m_rows.clear();
    for (size_t column = 0; column < columns().size(); ++column) {
        std::vector<std::shared_ptr<Label>> labels;
        for (int row = 0; row < visibleRows; ++row) {
            auto label = Label::create();
            label->setTextAlignment(TextAlignment::center);
            bool middle = row == visibleRows / 2;
            label->setFont(Font::systemFont(middle ? 21 : 18));
            label->setTextColor(middle ? Color::label() : Color(0.55, 0.55, 0.55, 1));
            // From top to bottom the five rows get 0.35, 0.7, 1, 0.7 and 0.35, fading away from
            // the selected one.
            label->setAlpha(middle ? 1 : (row == 0 || row == visibleRows - 1 ? 0.35 : 0.7));
            addSubview(label);
            labels.push_back(label);
        }
        m_rows.push_back(std::move(labels));
    }
    refresh();
    setNeedsLayout();
}

void DatePicker::refresh()
{
    auto names = columns();
    for (size_t column = 0; column < m_rows.size() && column < names.size(); ++column) {
        // Rows 0 to 4 become offsets -2 to 2, so the selected value falls in row 2 and earlier
        // ones lie above it.
        for (int row = 0; row < visibleRows; ++row)
            m_rows[column][row]->setText(rowText(names[column], row - visibleRows / 2));
    }
}

void DatePicker::layoutSubviews()
{
    Control::layoutSubviews();
    Size size = bounds().size;
    double rowHeight = size.height / visibleRows;
    m_selectionBand->setFrame(
        Rect(8, rowHeight * (visibleRows / 2), std::max(0.0, size.width - 16), rowHeight));
    // The day-and-date column of the combined wheel is twice as wide as the others.
    auto names = columns();
    // With date, hour and minute there are 4 units, so a width of 320 splits into 160, 80 and 80.
    // touchesEnded repeats this sum to find the tapped column, so change both together.
    double units = 0;
    for (const auto& name : names)
        units += name == "date" ? 2 : 1;
    double x = 0;
    for (size_t column = 0; column < m_rows.size() && column < names.size(); ++column) {
        double width = size.width * (names[column] == "date" ? 2 : 1) / std::max(units, 1.0);
        for (int row = 0; row < visibleRows; ++row)
            m_rows[column][row]->setFrame(Rect(x, rowHeight * row, width, rowHeight));
        x += width;
    }
}

Size DatePicker::sizeThatFits(const Size& size) const
{
    // The proposed height is ignored, and a width of zero or less falls back to 320.
    return { size.width > 0 ? size.width : 320, defaultHeight };
}

void DatePicker::touchesEnded(const TouchSet& touches, const Event* event)
{
    // A tap above or below the middle row turns that column one step, as a flick would.
    if (!touches.empty()) {
        Point point = (*touches.begin())->locationInView(this);
        Size size = bounds().size;
        auto names = columns();
        double rowHeight = size.height / visibleRows;
        // The distance from the middle row is the number of steps: at a height of 216 a row is
        // 43.2 high, so a tap at y 10 hits row 0 and gives -2, while y 100 hits row 2 and changes
        // nothing. The lower bound of 1 avoids dividing by zero when the picker has no height.
        int row = static_cast<int>(std::floor(point.y / std::max(rowHeight, 1.0)));
        double units = 0;
        for (const auto& name : names)
            units += name == "date" ? 2 : 1;
        double x = 0;
        for (size_t column = 0; column < names.size(); ++column) {
            double width = size.width * (names[column] == "date" ? 2 : 1) / std::max(units, 1.0);
            if (point.x >= x && point.x < x + width) {
                spinColumn(column, row - visibleRows / 2);
                break;
            }
            x += width;
        }
    }
    // Runs after the spin, so targets get ValueChanged before the touch-up event.
    Control::touchesEnded(touches, event);
}

} // namespace ui
