/*
 * Lets the user choose a date, in a popover where those are supported and otherwise in a panel
 * sliding up from the bottom of the application window. showInView() builds a fresh picker from
 * the stored settings and passes it to one of the two; m_isShowing refuses a second show in the
 * meantime. Both buttons end in finish(), which closes the picker and calls m_completion: with
 * true and no date for a cancel, with false and the chosen date for done.
 */
#include "XQEngine/elements/XQDatePicker.h"

#include "XQEngine/elements/XQElementWindows.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/DimmingView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

// The match is exact: "left" gives the left arrow, while "Left", an empty text or any other word
// allows every direction.
unsigned permittedDirections(const std::string& direction)
{
    if (direction == "left")
        return ui::PopoverArrowDirectionLeft;
    if (direction == "right")
        return ui::PopoverArrowDirectionRight;
    if (direction == "up")
        return ui::PopoverArrowDirectionUp;
    if (direction == "down")
        return ui::PopoverArrowDirectionDown;
    return ui::PopoverArrowDirectionAny;
}

} // namespace

XQDatePicker::XQDatePicker() = default;

std::shared_ptr<XQDatePicker> XQDatePicker::create()
{
    return std::make_shared<XQDatePicker>();
}

XQDatePicker::~XQDatePicker() = default;

void XQDatePicker::showInView(const std::shared_ptr<ui::View>& view)
{
    if (m_isShowing)
        return;
    m_datePicker = ui::DatePicker::create();
    // The range goes in before the date, so the date is set on a picker that already knows its
    // limits. Settings that are absent leave the new picker's own defaults.
    if (m_minDate)
        m_datePicker->setMinimumDate(m_minDate);
    if (m_maxDate)
        m_datePicker->setMaximumDate(m_maxDate);
    if (m_date)
        m_datePicker->setDate(*m_date, false);
    // Mode 2 is not passed on; the picker then stays in the mode it was created with.
    if (m_mode != 2)
        m_datePicker->setDatePickerMode(static_cast<ui::DatePickerMode>(m_mode));
    // Shown only when there was somewhere to show it: a picker that never came up must not
    // refuse every later show.
    if (XQAppUtils::popoverSupported()) {
        // Dropped first, so that the test below speaks of this call and not of a popover left from
        // an earlier one. Without a view nothing is presented and m_isShowing stays false.
        m_popover.reset();
        if (view)
            showPopover(view);
        m_isShowing = m_popover && m_popover->isPopoverVisible();
    } else {
        // Cleared for the same reason: showPanel() returns early without a window, and null then
        // means that nothing came up.
        m_pickerView.reset();
        showPanel();
        m_isShowing = m_pickerView != nullptr;
    }
}

void XQDatePicker::showPopover(const std::shared_ptr<ui::View>& view)
{
    ui::Size size = view->bounds().size;
    // Without an arrow rectangle the popover points at a picker-sized area in the middle of the
    // view: in a view of 1024 x 768 that is x 352, y 276.
    ui::Rect anchor = m_arrowRect.isEmpty()
        ? ui::Rect((size.width - 320) / 2, (size.height - 216) / 2, 320, 216)
        : m_arrowRect;
    auto content = ui::ViewController::create();
    content->setTitle(m_title.value_or(""));
    m_datePicker->setFrame(ui::Rect(0, barHeight, 320, 216));
    content->view()->setBackgroundColor(XQColor::backgroundWhiteColor());
    content->view()->addSubview(m_datePicker);
    // The picker holds the popover and, through it, these handlers; a strong pointer in them would
    // keep all of it alive in a cycle.
    std::weak_ptr<XQDatePicker> weak = weak_from_this();
    content->navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::create(
        m_cancelText.value_or(engineLocalizedString("取消")),
        [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancelBtnClicked();
        },
        ui::BarButtonItemStyle::Plain));
    content->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::create(
        m_doneText.value_or(engineLocalizedString("完成")),
        [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock())
                self->doneBtnClicked();
        },
        ui::BarButtonItemStyle::Done));
    // The navigation controller supplies the bar that shows the title and the two buttons set
    // above.
    auto navigation = ui::NavigationController::create(content);
    m_popover = ui::PopoverController::create(navigation);
    m_popover->setDidDismissHandler([weak](ui::PopoverController&) {
        if (auto self = weak.lock())
            self->popoverControllerDidDismissPopover();
    });
    m_popover->setPopoverContentSize(ui::Size { 320, 260 });
    m_popover->presentPopoverFromRect(anchor, *view, permittedDirections(m_arrowDirection), true);
}

void XQDatePicker::showPanel()
{
    auto window = XQElementWindows::applicationWindow()();
    if (!window)
        return;
    double ww = std::trunc(window->bounds().width());
    double wh = std::trunc(window->bounds().height());
    std::weak_ptr<XQDatePicker> weak = weak_from_this();

    m_coverView = ui::DimmingView::create(ui::Rect(0, 0, ww, wh));
    m_coverView->setAlpha(0);
    window->addSubview(m_coverView);
    // A clear layer over the dimming carries the panel, so the cover's fade does not change the
    // panel's own opacity. It fills the window and so lies between the user's touches and the
    // page.
    m_backgroundView = ui::View::create(ui::Rect(0, 0, ww, wh));
    m_backgroundView->setBackgroundColor(ui::Color::clear());
    m_backgroundView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    window->addSubview(m_backgroundView);

    // Starts with its top at the lower edge, just out of sight, ready for the slide at the end.
    m_pickerView = ui::View::create(ui::Rect(0, m_backgroundView->bounds().height(), ww, panelHeight));
    m_pickerView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    m_pickerView->setBackgroundColor(XQColor::backgroundWhiteColor());
    m_backgroundView->addSubview(m_pickerView);

    m_toolbar = ui::Toolbar::create(ui::Rect(0, 0, ww, barHeight));
    m_toolbar->setAutoresizingMask(ui::FlexibleWidth);
    m_toolbar->setTintColor(XQColor::labelBlackColor());
    auto cancel = [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock())
            self->cancelBtnClicked();
    };
    auto done = [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock())
            self->doneBtnClicked();
    };
    // A text given by the caller makes a plain item; without one the system's own item is used.
    auto cancelItem = m_cancelText
        ? ui::BarButtonItem::create(*m_cancelText, cancel, ui::BarButtonItemStyle::Plain)
        : ui::Toolbar::systemCancelItem(cancel);
    auto doneItem = m_doneText ? ui::BarButtonItem::create(*m_doneText, done, ui::BarButtonItemStyle::Plain)
                               : ui::Toolbar::systemDoneItem(done);
    m_toolbar->setItems({ ui::Toolbar::fixedSpace(10), ui::Toolbar::button(cancelItem),
        ui::Toolbar::flexibleSpace(), ui::Toolbar::button(doneItem), ui::Toolbar::fixedSpace(10) });
    m_pickerView->addSubview(m_toolbar);
    if (m_title) {
        auto label = ui::Label::create(m_toolbar->bounds());
        label->setBackgroundColor(ui::Color::clear());
        label->setTextColor(XQColor::labelBlackColor());
        label->setFont(ui::Font::boldSystemFont(18));
        label->setTextAlignment(ui::TextAlignment::center);
        label->setAutoresizingMask(ui::FlexibleWidth);
        label->setText(*m_title);
        // The label is as wide as the whole toolbar, so it lies behind the buttons and takes no
        // touches that are meant for them.
        label->setUserInteractionEnabled(false);
        m_toolbar->insertSubview(label, 0);
    }
    m_datePicker->setFrame(ui::Rect(0, barHeight, ww, 216));
    m_datePicker->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin);
    m_pickerView->addSubview(m_datePicker);

    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    ui::View::animate(slideDuration, 0, options, [this] {
        m_coverView->setAlpha(1);
        ui::Rect frame = m_pickerView->frame();
        // Moves the panel up by its own height: in a window 800 high, a panel 260 high would go
        // from y 800 to 540.
        frame.origin.y -= frame.height();
        m_pickerView->setFrame(frame);
    });
}

// Only closes what is on screen; the answer to the caller is given by finish().
void XQDatePicker::dismiss()
{
    if (XQAppUtils::popoverSupported()) {
        if (m_popover)
            m_popover->dismissPopover(true);
    } else {
        removeViewWithAnimation();
    }
}

void XQDatePicker::finish(bool cancelled)
{
    // Keeps this object alive to the end, since the completion may drop the last outside
    // reference.
    auto self = shared_from_this();
    dismiss();
    // Cleared before the completion runs, so that the completion may itself show the picker again.
    m_isShowing = false;
    if (m_completion) {
        if (cancelled)
            m_completion(true, std::nullopt);
        else
            m_completion(false, m_datePicker ? std::optional<double>(m_datePicker->date()) : std::nullopt);
    }
}

void XQDatePicker::cancelBtnClicked()
{
    finish(true);
}

void XQDatePicker::doneBtnClicked()
{
    finish(false);
}

void XQDatePicker::removeViewWithAnimation()
{
    if (XQAppUtils::popoverSupported() || !m_pickerView)
        return;
    // The animation works on its own references, so a new show that replaces the members meanwhile
    // does not disturb the panel sliding out.
    auto cover = m_coverView;
    auto holder = m_backgroundView;
    auto panel = m_pickerView;
    ui::View::animate(
        slideDuration,
        [cover, panel] {
            cover->setAlpha(0);
            ui::Rect frame = panel->frame();
            frame.origin.y += frame.height();
            panel->setFrame(frame);
        },
        [cover, holder](bool) {
            // Removed only after the slide; taking the holder away sooner would make the panel
            // vanish at once.
            holder->removeFromSuperview();
            cover->removeFromSuperview();
        });
}

void XQDatePicker::popoverControllerDidDismissPopover()
{
    // A tap outside answers as a cancel: without it, a caller waiting for the block would never
    // hear back.
    if (!m_isShowing)
        return;
    // Cleared before the answer, as in finish(); a dismissal reported when nothing counts as
    // showing is not answered a second time.
    m_isShowing = false;
    if (m_completion)
        m_completion(true, std::nullopt);
}
