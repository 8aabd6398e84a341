/*
 * Turns page attributes into the fill, colours and animation of a progress bar view. setAttribute
 * takes the animation settings first, then derives a fraction from a percentage or from a value
 * and its maximum, and applies the colours last. Fractions pass through setProgressValue, which
 * may rewind the bar, schedules the end event and hands the fraction to the view. Both methods use
 * the view that loadContentView creates, so that call has to come first.
 */
#include "native/components/basic/QNTProgressComponent.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTProgressView.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTStringUtils.h"
#include "platform/base/Numbers.h"
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cmath>

XQ_REGISTER_CLASS(QNTProgressComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("progress", QNTProgressComponent);

namespace {

// The entry of the first name present, else of the second.
std::optional<std::string> firstOf(const base::Value& changed, const char* first, const char* second)
{
    // Presence decides: a first entry that later fails to parse still hides the second one.
    if (auto value = stringValueForKey(changed, first))
        return value;
    return stringValueForKey(changed, second);
}

// A number text of the page: a finite quantity, or nothing.
std::optional<double> numberOf(const std::string& text)
{
    return base::boundedNumber(std::string_view(text), base::NumberKind::Quantity);
}

} // namespace

void QNTProgressComponent::loadContentView()
{
    if (!m_progressView) {
        m_progressView = std::make_shared<QNTProgressView>();
        m_progressView->setProgressTintColor(*XQColor::colorFromNSString("#006bff"));
        m_progressView->setTrackTintColor(*XQColor::colorFromNSString("#ebebeb"));
    }
    setContentView(m_progressView);
}

void QNTProgressComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    m_max = 100;
}

void QNTProgressComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    // Read before the progress entries, so that a change carrying both is already animated, or
    // not, by its new setting.
    if (auto active = firstOf(changed, "active", "animation"))
        m_active = QNTString::htmlBoolValue(*active);
    if (auto mode = firstOf(changed, "active-mode", "animationFillMode"))
        m_activeMode = *mode;
    if (auto percentText = stringValueForKey(changed, "percent")) {
        auto percent = numberOf(*percentText);
        if (percent) {
            auto value = base::boundedInteger<int64_t>(*percent);
            auto current = base::boundedInteger<int64_t>(m_progressView->progress() * 100);
            // A percentage equal to the one shown neither restarts the animation nor fires another
            // end event: with the bar at 0.4, "40" is skipped, while "55" passes 0.55 on. Values
            // outside 0 to 100 leave the bar as it is.
            if (value >= 0 && value <= 100 && value != current)
                setProgressValue(value / 100.0);
        }
    } else {
        // Reached only when the change has no "percent". The maximum is stored before the value is
        // divided by it, so "max" 200 with "value" 50 in one change gives 0.25. A new maximum
        // alone does not move the bar.
        if (auto maxText = stringValueForKey(changed, "max")) {
            if (auto max = numberOf(*maxText))
                m_max = *max;
        }
        if (auto valueText = stringValueForKey(changed, "value")) {
            auto value = numberOf(*valueText);
            // The maximum must be above 0 because it is the divisor, and a value beyond it is
            // ignored instead of being cut to a full bar.
            if (value && m_max > 0 && *value <= m_max)
                setProgressValue(*value / m_max);
        }
    }
    if (auto track = firstOf(changed, "backgroundColor", "progressBarColor")) {
        if (auto colour = XQColor::colorFromNSString(*track))
            m_progressView->setTrackTintColor(*colour);
    }
    if (auto bar = firstOf(changed, "activeColor", "progressValueColor")) {
        if (auto colour = XQColor::colorFromNSString(*bar))
            m_progressView->setProgressTintColor(*colour);
    }
}

void QNTProgressComponent::setProgressValue(double fraction)
{
    if (m_active) {
        // The unanimated 0 is laid out at once, so the animation below grows from the left edge.
        // With another mode it starts from the width already shown.
        if (!m_activeMode || *m_activeMode == "backwards")
            m_progressView->setProgress(0, false);
        // Whether the page listens is asked as the animation ends, so that a listener added
        // while it runs (the page's own listeners come after contentLoaded) hears its end.
        std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
        // This is a timer of the animation's length, started by each animated change, so two quick
        // changes give two events. The weak reference lets the component go away while the timer
        // waits.
        base::RunLoop::main().performAfter(m_progressView->animateDuration(), [weakSelf] {
            auto self = weakSelf.lock();
            if (!self || self->isDisposed())
                return;
            const auto& names = self->events();
            if (std::find(names.begin(), names.end(), "activeend") != names.end())
                self->fireEvent("activeend", std::optional<base::Value>());
        });
    }
    m_progressView->setProgress(static_cast<float>(fraction), m_active);
}
