/*
 * Connects a slider control to the page's attributes, events and form handling. Attributes are
 * written into the control, and touches come back through two targets: value changes report
 * "changing" and the end of a touch reports "change". Both go through getValue, which snaps to the
 * step and moves the thumb to match, then store the result as the "value" attribute before firing.
 * The control is made on first use and kept.
 */
#include "native/components/lists/QNTSliderComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/lists/QNTSlider.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTConvert.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTSliderComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("slider", QNTSliderComponent);

namespace {

// The entry of the first name present, else of the second.
std::optional<std::string> qntSliderTextOf(const base::Value& changed, const char* first, const char* second)
{
    // The camel case name wins when a change carries both spellings.
    if (auto value = qntAttributeText(changed, first))
        return value;
    return qntAttributeText(changed, second);
}

} // namespace

const std::shared_ptr<QNTSlider>& QNTSliderComponent::slider() const
{
    if (m_slider)
        return m_slider;
    m_slider = QNTSlider::create();
    m_slider->setMinimumValue(0);
    m_slider->setMaximumValue(100);
    m_slider->setValue(0);
    m_slider->setMaximumTrackTintColor(XQColor::colorFromNSString("#ebebeb"));
    m_slider->setMinimumTrackTintColor(XQColor::colorFromNSString("#006bff"));
    auto* self = const_cast<QNTSliderComponent*>(this);
    // The control's handlers hold the component weakly: the component owns the control, so strong
    // pointers would keep both alive forever.
    std::weak_ptr<QNTComponent> weakSelf = self->sharedComponent();
    m_slider->addTarget(
        [weakSelf](ui::Control&) {
            if (auto owner = std::static_pointer_cast<QNTSliderComponent>(weakSelf.lock()))
                owner->didEndTouch();
        },
        ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
    m_slider->addTarget(
        [weakSelf](ui::Control&) {
            if (auto owner = std::static_pointer_cast<QNTSliderComponent>(weakSelf.lock()))
                owner->valueChanged();
        },
        ui::ControlEventValueChanged);
    return m_slider;
}

void QNTSliderComponent::loadContentView()
{
    setContentView(slider());
}

void QNTSliderComponent::_setAttribute(const base::Value& changed)
{
    // getAttribute prefers a "value" held among the default attributes, so that one is removed
    // when a new value is set; otherwise it would keep hiding the new one.
    if (changed.is_object() && changed.contains("value"))
        _removeDefaultAttribute("value");
    QNTComponent::_setAttribute(changed);
}

void QNTSliderComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    const auto& own = slider();
    // Quantities: within +-2^53, which a float holds and its whole part converts back exactly.
    if (auto minimum = numberValueForKey(changed, "min", base::NumberKind::Quantity))
        own->setMinimumValue(static_cast<float>(*minimum));
    if (auto maximum = numberValueForKey(changed, "max", base::NumberKind::Quantity))
        own->setMaximumValue(static_cast<float>(*maximum));
    if (auto value = numberValueForKey(changed, "value", base::NumberKind::Quantity))
        own->setValue(static_cast<float>(*value), false);
    // A change without "step" keeps the current step. One that is present but unreadable becomes
    // 0, which getValue treats as no stepping.
    if (objectForKey(changed, "step"))
        m_step = integerValueForKey(changed, "step", base::NumberKind::Quantity, 0);
    if (auto disabled = qntAttributeBool(changed, "disabled")) {
        own->setEnabled(!*disabled);
        _setState(*disabled ? QNTStyleCascade::Disabled : QNTStyleCascade::Normal);
    }
    // An unparsable colour clears the track or thumb colour back to the toolkit's.
    if (auto track = qntAttributeText(changed, "backgroundColor"))
        own->setMaximumTrackTintColor(XQColor::colorFromNSString(*track));
    if (auto active = qntAttributeText(changed, "activeColor"))
        own->setMinimumTrackTintColor(XQColor::colorFromNSString(*active));
    if (auto size = qntSliderTextOf(changed, "blockSize", "block-size")) {
        QNTValue length = QNTConvert::convertValue(*size, pageContext().get());
        if (length.unit != QNTValue::Undefined && std::isfinite(length.value)) {
            auto points = base::boundedInteger<int32_t>(length.value);
            // Sizes outside 12 to 28 are ignored and not clamped: 20 is applied, while 8 or 40
            // keeps the present thumb. Layout is requested because the thumb size feeds
            // intrinsicContentSize.
            if (points >= 12 && points <= 28 && points != own->thumbSize()) {
                own->setThumbSize(points);
                setNeedsLayout();
            }
        }
    }
    if (auto colour = qntSliderTextOf(changed, "blockColor", "block-color"))
        own->setThumbTintColor(XQColor::colorFromNSString(*colour));
}

std::optional<base::Value> QNTSliderComponent::getAttribute(const std::string& name) const
{
    if (name == "value") {
        if (const base::Value* creation = objectForKey(defaultAttributes(), "value"))
            return *creation;
    }
    return QNTComponent::getAttribute(name);
}

ui::Size QNTSliderComponent::intrinsicContentSize() const
{
    ui::Size natural = slider()->intrinsicContentSize();
    // The height covers the thumb, so a natural height of 20 with a thumb of 28 gives 28.
    return { natural.width, std::max(natural.height, static_cast<double>(slider()->thumbSize())) };
}

int64_t QNTSliderComponent::getValue() const
{
    const auto& own = slider();
    float value = own->value();
    float minimum = own->minimumValue();
    float maximum = own->maximumValue();
    // Snapping needs a step of at least 1 that fits in the range. Steps count from the minimum:
    // with range 10 to 100 and step 25, a value of 50 is 1.6 steps, rounds to 2 and gives 60. The
    // clamp catches overshoot: with range 0 to 100 and step 40, a value of 100 rounds to 3 steps,
    // or 120, and comes back to 100.
    if (m_step >= 1 && static_cast<float>(m_step) <= maximum - minimum) {
        float steps = std::round((value - minimum) / static_cast<float>(m_step));
        float snapped = std::clamp(minimum + static_cast<float>(m_step) * steps, minimum, maximum);
        auto whole = base::boundedInteger<int64_t>(snapped);
        // Though const, this moves the control to the snapped value, so reading the value for a
        // form also shifts the thumb.
        own->setValue(static_cast<float>(whole), true);
        return whole;
    }
    return base::boundedInteger<int64_t>(value);
}

void QNTSliderComponent::report(const char* event)
{
    int64_t value = getValue();
    // The value is stored before the listener check, so it is kept whether or not the page listens
    // for this event.
    _storeUserAttribute("value", value);
    if (qntListensTo(*this, event))
        fireEvent(event, std::optional<base::Value>(base::Value { { "value", value } }));
}

void QNTSliderComponent::valueChanged()
{
    report("changing");
}

void QNTSliderComponent::didEndTouch()
{
    report("change");
}

std::optional<std::string> QNTSliderComponent::formName() const
{
    return qntAttributeText(attributes(), "name");
}

std::optional<base::Value> QNTSliderComponent::formValue() const
{
    return base::Value(getValue());
}

void QNTSliderComponent::resetValue()
{
    // A reset goes to the minimum and not to the value the page set: with "min" 10 it gives 10. No
    // event is fired from here.
    slider()->setValue(slider()->minimumValue(), false);
}
