/*
 * Drives one button through show, touch, drag and fade. Showing, a tap and the end of a drag each
 * start a single one-shot countdown, which makes the button translucent when it fires; a new drag
 * stops it. The button's handlers, the timer and the delegate link hold weak references, so none
 * of them keeps the box alive. A box has to come from init or floatBox, since the constructor
 * alone connects no handlers.
 */
#include "XQEngine/elements/XQFloatBox.h"

#include "XQEngine/elements/XQElementWindows.h"
#include "platform/base/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Window.h"

XQFloatBox::XQFloatBox()
    : m_floatBtn(ui::Button::create(ui::ButtonType::Custom))
{
    m_floatBtn->setAutoresizingMask(
        ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
}

std::shared_ptr<XQFloatBox> XQFloatBox::init()
{
    auto box = std::make_shared<XQFloatBox>();
    box->wire();
    return box;
}

XQFloatBox::~XQFloatBox()
{
    stopTimer();
}

const std::shared_ptr<XQFloatBox>& XQFloatBox::floatBox()
{
    static const std::shared_ptr<XQFloatBox> shared = init();
    return shared;
}

// Kept apart from the constructor because shared_from_this works only once a shared pointer owns
// the box.
void XQFloatBox::wire()
{
    // The box owns the button and the button owns these handlers, so a strong reference here would
    // form a cycle.
    std::weak_ptr<XQFloatBox> weak = shared_from_this();
    m_floatBtn->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock())
                self->floatBtnClicked();
        },
        ui::ControlEventTouchUpInside);
    m_floatBtn->addGestureRecognizer(ui::PanGestureRecognizer::create([weak](ui::PanGestureRecognizer& pan) {
        if (auto self = weak.lock())
            self->handlePanGesture(pan);
    }));
}

void XQFloatBox::setBackgroundImage(std::shared_ptr<ui::Image> image)
{
    m_floatBtn->setBackgroundImage(std::move(image));
}

void XQFloatBox::setBackgroundColor(const ui::Color& color)
{
    m_floatBtn->setBackgroundColor(color);
}

void XQFloatBox::setBorderColor(const std::optional<ui::Color>& color)
{
    if (color) {
        m_floatBtn->layer()->setBorderColor(*color);
        m_floatBtn->layer()->setBorderWidth(0.5);
    } else {
        m_floatBtn->layer()->setBorderWidth(0);
    }
}

void XQFloatBox::setCornerRadius(double radius)
{
    m_floatBtn->layer()->setCornerRadius(radius);
}

void XQFloatBox::show()
{
    auto window = XQElementWindows::applicationWindow()();
    if (!window)
        return;
    // The start position is set only while the button is in no window, so a repeated show keeps
    // the place the user dragged it to, and a show after hide starts afresh. In a 390 x 844 window
    // the origin is (340, 397).
    if (!m_floatBtn->superview()) {
        ui::Size size = window->bounds().size;
        m_floatBtn->setFrame(ui::Rect(size.width - side, (size.height - side) / 2, side, side));
    }
    // Taking it out and adding it again puts the button above the window's other subviews and
    // moves it over if the application window has changed. This must follow the superview check
    // above.
    m_floatBtn->removeFromSuperview();
    window->addSubview(m_floatBtn);
    startTimer();
}

void XQFloatBox::hide()
{
    m_floatBtn->removeFromSuperview();
}

void XQFloatBox::translucence()
{
    m_floatBtn->setAlpha(translucentAlpha);
}

void XQFloatBox::startTimer()
{
    // Ends the earlier countdown first, so that two never run together.
    stopTimer();
    std::weak_ptr<XQFloatBox> weak = shared_from_this();
    m_timer = base::Timer::schedule(
        m_translucenceTime, false,
        [weak](base::Timer&) {
            if (auto self = weak.lock())
                self->translucence();
        },
        base::RunLoopMode::Common);
}

void XQFloatBox::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void XQFloatBox::floatBtnClicked()
{
    m_floatBtn->setAlpha(1);
    startTimer();
    if (auto delegate = m_delegate.lock())
        delegate->didFloatBoxClicked();
}

void XQFloatBox::handlePanGesture(ui::PanGestureRecognizer& recognizer)
{
    auto host = m_floatBtn->superview();
    auto window = XQElementWindows::applicationWindow()();
    if (!host || !window)
        return;
    ui::Point point = recognizer.locationInView(host.get());
    ui::Size button = m_floatBtn->bounds().size;
    ui::Size bounds = window->bounds().size;
    switch (recognizer.state()) {
    case ui::GestureRecognizerState::Began:
        m_floatBtn->setAlpha(1);
        // Without this the button could fade under the finger.
        stopTimer();
        break;
    case ui::GestureRecognizerState::Changed: {
        ui::Point center = m_floatBtn->center();
        // Each axis is checked by itself, so at a side edge the button still follows the finger up
        // and down. With a width of 50 in a 390-point window, x is taken only between 25 and 365.
        if (button.width / 2 < point.x && point.x < bounds.width - button.width / 2)
            center.x = point.x;
        if (button.height / 2 < point.y && point.y < bounds.height - button.height / 2)
            center.y = point.y;
        m_floatBtn->setCenter(center);
        break;
    }
    case ui::GestureRecognizerState::Ended: {
        ui::Point center = m_floatBtn->center();
        // A centre exactly in the middle goes to the right edge. The height stays as it was.
        center.x = center.x < bounds.width / 2 ? button.width / 2 : bounds.width - button.width / 2;
        // The completion holds the box until the slide is over, and only then does the countdown
        // begin.
        auto self = shared_from_this();
        ui::View::animate(
            snapDuration, [this, center] { m_floatBtn->setCenter(center); },
            [self](bool) { self->startTimer(); });
        break;
    }
    default:
        break;
    }
}
