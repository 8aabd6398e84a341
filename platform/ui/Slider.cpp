/*
 * Maps a value in a range to the frames of two track pieces and a thumb, and maps a finger's x
 * back to a value. setValue clamps and stores the value, and layoutSubviews later derives the
 * three frames from it. A drag runs the other way: beginTrackingWithTouch records the grab offset
 * and the starting value, which the continue and end steps rely on. Tints, thumb images and
 * control state reach the subviews through applyColors and applyThumb, which request layout when
 * the thumb's size changes.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

    const Color defaultMaximumTrackColor { 0.47, 0.47, 0.5, 0.2 };
    constexpr double grabMargin = 10;

} // namespace

Slider::Slider(const Rect& frame)
    : Control(frame)
    , m_minimumTrack(View::create())
    , m_maximumTrack(View::create())
    , m_thumb(std::make_shared<ImageView>())
{
    setOpaque(false);
    // The thumb is added last so that it lies over both tracks. The parts take no touches, so a
    // touch on them goes to the slider, which does the tracking.
    for (const auto& part : { m_minimumTrack, m_maximumTrack, std::static_pointer_cast<View>(m_thumb) }) {
        part->setUserInteractionEnabled(false);
        addSubview(part);
    }
    m_minimumTrack->layer()->setCornerRadius(trackHeight / 2);
    m_maximumTrack->layer()->setCornerRadius(trackHeight / 2);
    m_thumb->layer()->setShadowOffset({ 0, 2 });
    applyColors();
    applyThumb();
}

Slider::~Slider() = default;

void Slider::setValue(float value, bool animated)
{
    // std::clamp needs its upper bound not to be below the lower one; the inner std::max
    // guarantees that.
    value = std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
    if (value == m_value)
        return;
    m_value = value;
    if (animated)
        View::animate(0.2, [this] { layoutSubviews(); });
    else
        setNeedsLayout();
}

void Slider::setMinimumValue(float value)
{
    m_minimum = value;
    // The limit set last wins and pulls the other along, so the minimum stays at or below the
    // maximum.
    if (m_maximum < m_minimum)
        m_maximum = m_minimum;
    setValue(m_value);
    // setValue returns early when the value still fits the range, yet the thumb has to move: with
    // value 0.5 and maximum 1, lowering the minimum from 0 to -1 takes the fraction from 0.5 to
    // 0.75.
    setNeedsLayout();
}

void Slider::setMaximumValue(float value)
{
    m_maximum = value;
    if (m_minimum > m_maximum)
        m_minimum = m_maximum;
    setValue(m_value);
    setNeedsLayout();
}

void Slider::setMinimumTrackTintColor(std::optional<Color> color)
{
    m_minimumTrackTint = std::move(color);
    applyColors();
}

void Slider::setMaximumTrackTintColor(std::optional<Color> color)
{
    m_maximumTrackTint = std::move(color);
    applyColors();
}

void Slider::setThumbTintColor(std::optional<Color> color)
{
    m_thumbTint = std::move(color);
    applyColors();
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state)
{
    if (image)
        m_thumbImages[state] = std::move(image);
    else
        m_thumbImages.erase(state);
    applyThumb();
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const
{
    auto found = m_thumbImages.find(state);
    if (found == m_thumbImages.end())
        found = m_thumbImages.find(ControlStateNormal);
    return found == m_thumbImages.end() ? nullptr : found->second;
}

std::shared_ptr<Image> Slider::currentThumbImage() const
{
    return thumbImageForState(isHighlighted() ? ControlStateHighlighted : ControlStateNormal);
}

Size Slider::currentThumbSize() const
{
    if (auto image = currentThumbImage())
        return image->size();
    return { thumbSize, thumbSize };
}

void Slider::applyColors()
{
    m_minimumTrack->setBackgroundColor(m_minimumTrackTint.value_or(tintColor()));
    m_maximumTrack->setBackgroundColor(m_maximumTrackTint.value_or(defaultMaximumTrackColor));
    // The thumb's tint is applied there, because it counts only while no image is set.
    applyThumb();
}

void Slider::applyThumb()
{
    // An image thumb is the image alone; the knob is a white (or tinted) disc with a shadow.
    auto image = currentThumbImage();
    // Normal and highlighted images may differ in size, so a press can require new frames; an
    // equal size skips the layout.
    bool sizeChanges = (image ? image->size() : Size { thumbSize, thumbSize }) != m_thumb->bounds().size;
    m_thumb->setImage(image);
    m_thumb->setBackgroundColor(image ? std::nullopt : std::optional(m_thumbTint.value_or(Color::white())));
    m_thumb->layer()->setCornerRadius(image ? 0 : thumbSize / 2);
    m_thumb->layer()->setShadowOpacity(image ? 0 : 0.25);
    if (sizeChanges)
        setNeedsLayout();
}

Rect Slider::trackRectForBounds(const Rect& bounds) const
{
    return { bounds.minX(), bounds.midY() - trackHeight / 2, bounds.width(), trackHeight };
}

// The thumb's left edge travels over the track width less the thumb width, so the thumb stops
// flush with both ends. On a 128-point track from x 0 with a 28-point thumb, fraction 0.5 gives
// left edge 50 and centre 64. An empty range puts the thumb at the left.
Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& track, float value) const
{
    double range = m_maximum - m_minimum;
    double fraction = range > 0 ? (value - m_minimum) / range : 0;
    Size thumb = currentThumbSize();
    double travel = std::max(0.0, track.width() - thumb.width);
    return { track.minX() + travel * fraction, bounds.midY() - thumb.height / 2, thumb.width, thumb.height };
}

// Inverse of thumbRectForBounds: in the same example, centre 64 gives (64 - 14) / 100 = 0.5.
// Positions beyond the ends clamp to the limits, and a track no wider than the thumb yields the
// minimum instead of dividing by zero.
float Slider::valueForThumbCenter(double x) const
{
    Rect track = trackRectForBounds(bounds());
    double side = currentThumbSize().width;
    double travel = track.width() - side;
    if (travel <= 0)
        return m_minimum;
    double fraction = std::clamp((x - track.minX() - side / 2) / travel, 0.0, 1.0);
    return static_cast<float>(m_minimum + fraction * (m_maximum - m_minimum));
}

Size Slider::sizeThatFits(const Size& size) const
{
    return { size.width > 0 ? size.width : bounds().width(), height };
}

void Slider::layoutSubviews()
{
    Control::layoutSubviews();
    Rect b = bounds();
    Rect track = trackRectForBounds(b);
    Rect thumb = thumbRectForBounds(b, track, m_value);
    m_minimumTrack->layer()->setCornerRadius(track.height() / 2);
    m_maximumTrack->layer()->setCornerRadius(track.height() / 2);
    // The two tracks meet under the thumb's centre, so the thumb hides the seam.
    m_minimumTrack->setFrame({ track.minX(), track.minY(), thumb.midX() - track.minX(), track.height() });
    m_maximumTrack->setFrame({ thumb.midX(), track.minY(), track.maxX() - thumb.midX(), track.height() });
    m_thumb->setFrame(thumb);
}

bool Slider::beginTrackingWithTouch(const Touch& touch, const Event*)
{
    Rect b = bounds();
    Rect thumb = thumbRectForBounds(b, trackRectForBounds(b), m_value);
    Point at = touch.locationInView(this);
    // A negative inset enlarges the rectangle: the 28-point knob can be grabbed within a 48-point
    // square.
    if (!thumb.insetBy(-grabMargin, -grabMargin).contains(at))
        return false;
    // Keeping this distance stops the thumb from jumping to the finger when it is grabbed off
    // centre.
    m_grabOffset = at.x - thumb.midX();
    m_valueAtTrackingStart = m_value;
    return true;
}

bool Slider::continueTrackingWithTouch(const Touch& touch, const Event*)
{
    float before = m_value;
    setValue(valueForThumbCenter(touch.locationInView(this).x - m_grabOffset));
    // Lays out before the action is sent, so handlers find the thumb at its new place.
    layoutIfNeeded();
    if (m_continuous && m_value != before)
        sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void Slider::endTrackingWithTouch(const Touch*, const Event*)
{
    // Compares with the value at the start, so a drag that returns there sends nothing.
    if (!m_continuous && m_value != m_valueAtTrackingStart)
        sendActionsForControlEvents(ControlEventValueChanged);
}

bool Slider::gestureRecognizerShouldBegin(GestureRecognizer& recognizer)
{
    if (recognizer.view().get() != this && isTracking())
        return false;
    return Control::gestureRecognizerShouldBegin(recognizer);
}

} // namespace ui
