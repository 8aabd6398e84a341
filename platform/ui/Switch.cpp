/*
 * Draws an on/off control from two subviews, a track with a thumb above it, and flips it when a
 * tracked touch ends inside. The state is m_on, from which thumbRect and applyAppearance derive
 * the thumb's place and the colours. A change therefore stores m_on first and reapplies both
 * afterwards. setOn does this silently, and endTrackingWithTouch adds the event.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Touch.h"

namespace ui {

namespace {

    const Color defaultOnColor { 0.2, 0.78, 0.35, 1 };
    const Color offTrackColor { 0.47, 0.47, 0.5, 0.16 };
    constexpr double thumbInset = 2;

} // namespace

Switch::Switch(const Rect& frame)
    : Control({ frame.origin, switchSize })
    , m_track(View::create())
    , m_thumb(View::create())
{
    setOpaque(false);
    // Neither subview takes touches, so the switch itself receives and tracks them.
    m_track->setUserInteractionEnabled(false);
    m_thumb->setUserInteractionEnabled(false);
    m_track->layer()->setCornerRadius(switchSize.height / 2);
    m_thumb->layer()->setCornerRadius((switchSize.height - 2 * thumbInset) / 2);
    m_thumb->layer()->setShadowOpacity(0.2);
    m_thumb->layer()->setShadowOffset({ 0, 2 });
    addSubview(m_track);
    addSubview(m_thumb);
    applyAppearance();
}

Switch::~Switch() = default;

// A square inset by 2 points: in bounds of 51 x 31 its side is 27, and x is 2 when off and 51 - 2
// - 27 = 22 when on.
Rect Switch::thumbRect() const
{
    Rect b = bounds();
    double side = b.height() - 2 * thumbInset;
    double x = m_on ? b.maxX() - thumbInset - side : b.minX() + thumbInset;
    return { x, b.minY() + thumbInset, side, side };
}

void Switch::setOn(bool on, bool animated)
{
    if (m_on == on)
        return;
    m_on = on;
    auto apply = [this] {
        m_thumb->setFrame(thumbRect());
        applyAppearance();
    };
    if (animated)
        View::animate(toggleAnimationDuration, apply);
    else
        View::performWithoutAnimation(apply);
}

void Switch::setOnTintColor(std::optional<Color> color)
{
    m_onTint = std::move(color);
    applyAppearance();
}

void Switch::setThumbTintColor(std::optional<Color> color)
{
    m_thumbTint = std::move(color);
    applyAppearance();
}

void Switch::stateDidChange()
{
    applyAppearance();
}

void Switch::applyAppearance()
{
    m_track->setBackgroundColor(m_on ? m_onTint.value_or(defaultOnColor) : offTrackColor);
    m_thumb->setBackgroundColor(m_thumbTint.value_or(Color::white()));
    setAlpha(isEnabled() ? 1 : 0.5);
}

void Switch::layoutSubviews()
{
    Control::layoutSubviews();
    m_track->setFrame(bounds());
    m_thumb->setFrame(thumbRect());
}

void Switch::endTrackingWithTouch(const Touch* touch, const Event* event)
{
    Control::endTrackingWithTouch(touch, event);
    if (!touch || !isPointInsideForTracking(touch->locationInView(this)))
        return;
    // The flip comes first so that ValueChanged handlers read the new value from isOn().
    setOn(!m_on, true);
    sendActionsForControlEvents(ControlEventValueChanged);
}

} // namespace ui
