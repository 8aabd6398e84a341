#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class DatePicker;
class DimmingView;
class PopoverController;
class Toolbar;
class View;
} // namespace ui

// Lets the user choose a date, a time or both on a wheel-style date picker, built anew on each
// show: on a tablet in a popover with a bar holding cancel and done, elsewhere as a 260-point
// panel with a toolbar and the wheels sliding up from the bottom of the key window over a
// dimming cover. Cancel and done report through the completion block; a tap outside the tablet
// popover reports a cancel as well, so that a caller waiting for the block gets its answer.
// Dates are seconds since 1970. Main thread only.
class XQDatePicker : public std::enable_shared_from_this<XQDatePicker> {
public:
    // (cancelled, the chosen date; none when cancelled).
    using CompletionBlock = std::function<void(bool cancelled, std::optional<double> date)>;

    static constexpr double panelHeight = 260;
    static constexpr double barHeight = 44;
    static constexpr double slideDuration = 0.2;

    XQDatePicker();
    static std::shared_ptr<XQDatePicker> create();
    ~XQDatePicker();

    // Nothing while the picker is up.
    void showInView(const std::shared_ptr<ui::View>& view);
    void cancelBtnClicked();
    void doneBtnClicked();
    void removeViewWithAnimation();
    // The tablet popover was dismissed by a tap outside it.
    void popoverControllerDidDismissPopover();

    bool isShowing() const { return m_isShowing; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    const std::optional<std::string>& cancelText() const { return m_cancelText; }
    void setCancelText(std::optional<std::string> text) { m_cancelText = std::move(text); }
    const std::optional<std::string>& doneText() const { return m_doneText; }
    void setDoneText(std::optional<std::string> text) { m_doneText = std::move(text); }
    const std::optional<double>& date() const { return m_date; }
    void setDate(std::optional<double> date) { m_date = date; }
    const std::optional<double>& minDate() const { return m_minDate; }
    void setMinDate(std::optional<double> date) { m_minDate = date; }
    const std::optional<double>& maxDate() const { return m_maxDate; }
    void setMaxDate(std::optional<double> date) { m_maxDate = date; }
    // The platform's codes: 0 time, 1 date, 2 date and time (the default), 3 count-down.
    int64_t datePickerMode() const { return m_mode; }
    void setDatePickerMode(int64_t mode) { m_mode = mode; }
    const CompletionBlock& completionBlock() const { return m_completion; }
    void setCompletionBlock(CompletionBlock block) { m_completion = std::move(block); }
    const ui::Rect& arrowRect() const { return m_arrowRect; }
    void setArrowRect(const ui::Rect& rect) { m_arrowRect = rect; }
    const std::string& arrowDirection() const { return m_arrowDirection; }
    void setArrowDirection(std::string direction) { m_arrowDirection = std::move(direction); }

    // The views of the last show.
    const std::shared_ptr<ui::DatePicker>& datePicker() const { return m_datePicker; }
    const std::shared_ptr<ui::DimmingView>& coverView() const { return m_coverView; }
    const std::shared_ptr<ui::View>& backgroundView() const { return m_backgroundView; }
    const std::shared_ptr<ui::View>& pickerView() const { return m_pickerView; }
    const std::shared_ptr<ui::Toolbar>& toolbar() const { return m_toolbar; }
    const std::shared_ptr<ui::PopoverController>& popover() const { return m_popover; }

private:
    void showPopover(const std::shared_ptr<ui::View>& view);
    void showPanel();
    void dismiss();
    void finish(bool cancelled);

    bool m_isShowing = false;
    std::shared_ptr<ui::DimmingView> m_coverView;
    std::shared_ptr<ui::View> m_backgroundView;
    std::shared_ptr<ui::View> m_pickerView;
    std::shared_ptr<ui::Toolbar> m_toolbar;
    std::shared_ptr<ui::DatePicker> m_datePicker;
    std::shared_ptr<ui::PopoverController> m_popover;
    std::optional<std::string> m_title;
    std::optional<std::string> m_cancelText;
    std::optional<std::string> m_doneText;
    std::optional<double> m_date;
    std::optional<double> m_minDate;
    std::optional<double> m_maxDate;
    int64_t m_mode = 2;
    CompletionBlock m_completion;
    std::string m_arrowDirection;
    ui::Rect m_arrowRect;
};
