/*
 * Moves and scales a view within its "movable-area" parent, by drag, by pinch or from page
 * attributes. setAttribute stores the options and sends position and scale changes through
 * runOrQueue, which runs them at once or keeps them in m_tasks until the view has a settled
 * layout. Drags and moves place the view through setOrigin, while pinches and "scale-value" set
 * its transform in scaleTo; checkFrame supplies the origin it is pulled back to. Event handlers of
 * the page may dispose of the component, so a drag step tests isDisposed again after firing.
 */
#include "native/components/basic/QNTMovableViewComponent.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/components/basic/QNTPageLength.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTPageContext.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/Numbers.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

XQ_REGISTER_CLASS(QNTMovableViewComponent, QNTComponent)
{
}

QNT_REGISTER_COMPONENT("movable-view", QNTMovableViewComponent);

namespace {

// Release motion: a quarter second, and the share of the finger's movement a drag past the
// area's edge keeps.
constexpr double movableSettleDuration = 0.25;
constexpr double movableEdgeResistance = 0.04;

// A factor of the page ("damping", "friction", the scales): finite, within the engine's scales.
std::optional<double> movableFactor(const std::string& text)
{
    return base::boundedNumber(std::string_view(text), base::NumberKind::Scale);
}

ui::AnimationOptions movableEaseOut()
{
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    return options;
}

// Clamps one axis of a frame into an extent (see checkFrame).
double movableClampAxis(double origin, double length, double extent)
{
    // A view that fits stays wholly inside: with length 100 and extent 300 the origin keeps to 0
    // to 200, so 250 becomes 200.
    if (length <= extent) {
        if (origin < 0)
            return 0;
        if (origin + length > extent)
            return extent - length;
        return origin;
    }
    // A view longer than the area has to keep covering it instead: with length 500 and extent 300
    // the origin keeps to -200 to 0, so 50 becomes 0.
    if (origin < extent - length)
        return extent - length;
    if (origin > 0)
        return 0;
    return origin;
}

// The candidate of a drag step without "out-of-bounds": taken only when it keeps the axis inside.
bool movableFitsAxis(double candidate, double length, double extent)
{
    // The same two ranges as movableClampAxis, but as a yes or no: the caller drops a step that
    // leaves the range and doesn't cut it short.
    if (length <= extent)
        return candidate >= 0 && candidate <= extent - length;
    return candidate >= extent - length && candidate <= 0;
}

} // namespace

// Sets the defaults only and ignores the attributes it is given; setAttribute reads the values.
void QNTMovableViewComponent::setupWithAttributes(const base::Value&, const std::shared_ptr<QNTPageContext>&)
{
    m_direction = Direction::none;
    m_inertia = false;
    m_outOfBounds = false;
    // 20 is the reference value in pullBackDuration, where it gives the full settle time.
    m_damping = 20;
    m_friction = 2;
    m_disabled = false;
    m_scale = false;
    m_scaleMin = 0.5;
    m_scaleMax = 10;
    m_scaleValue = 1;
    m_animation = true;
}

void QNTMovableViewComponent::viewDidLoad()
{
    QNTComponent::viewDidLoad();
    // Outside a movable area no pan recognizer is made and the view can't be dragged. m_pan then
    // stays null, which is why setAttribute tests it.
    auto parent = supercomponent();
    if (!parent || parent->type() != "movable-area")
        return;
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    m_pan = ui::PanGestureRecognizer::create([weakSelf](ui::PanGestureRecognizer& pan) {
        if (auto self = std::static_pointer_cast<QNTMovableViewComponent>(weakSelf.lock()))
            self->handlePan(pan);
    });
    // "disabled" may have been set before the recognizer existed, so the stored flag is applied
    // here.
    m_pan->setEnabled(!m_disabled);
    view()->addGestureRecognizer(m_pan);
}

// A key that is absent leaves its option as it was, and so does a direction or number that isn't
// recognized.
void QNTMovableViewComponent::setAttribute(const base::Value& changed)
{
    QNTComponent::setAttribute(changed);
    if (auto text = stringValueForKey(changed, "animation"))
        m_animation = QNTString::htmlBoolValue(*text);
    if (auto text = stringValueForKey(changed, "direction")) {
        if (*text == "none")
            m_direction = Direction::none;
        else if (*text == "all")
            m_direction = Direction::all;
        else if (*text == "vertical")
            m_direction = Direction::vertical;
        else if (*text == "horizontal")
            m_direction = Direction::horizontal;
    }
    if (auto text = stringValueForKey(changed, "inertia"))
        m_inertia = QNTString::htmlBoolValue(*text);
    if (auto text = stringValueForKey(changed, "out-of-bounds"))
        m_outOfBounds = QNTString::htmlBoolValue(*text);
    if (auto text = stringValueForKey(changed, "damping")) {
        // Must be positive: pullBackDuration divides by it, and a negative value would give a
        // negative duration.
        if (auto value = movableFactor(*text); value && *value > 0)
            m_damping = *value;
    }
    if (auto text = stringValueForKey(changed, "friction")) {
        // Must be positive: friction is subtracted from the glide in handlePan, and a negative
        // value would lengthen it.
        if (auto value = movableFactor(*text); value && *value > 0)
            m_friction = *value;
    }
    if (auto text = stringValueForKey(changed, "disabled")) {
        m_disabled = QNTString::htmlBoolValue(*text);
        if (m_pan)
            m_pan->setEnabled(!m_disabled);
    }
    if (auto text = stringValueForKey(changed, "scale")) {
        m_scale = QNTString::htmlBoolValue(*text);
        // The recognizer is made the first time scaling is turned on and then kept; later changes
        // only enable or disable it.
        if (m_scale && !m_pinch) {
            std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
            m_pinch = ui::PinchGestureRecognizer::create([weakSelf](ui::PinchGestureRecognizer& pinch) {
                if (auto self = std::static_pointer_cast<QNTMovableViewComponent>(weakSelf.lock()))
                    self->handlePinch(pinch);
            });
            view()->addGestureRecognizer(m_pinch);
        }
    }
    // Set on every change, because it depends on both "scale" and "disabled" and either may just
    // have changed.
    if (m_pinch)
        m_pinch->setEnabled(m_scale && !m_disabled);
    if (auto text = stringValueForKey(changed, "scale-min")) {
        if (auto value = movableFactor(*text))
            m_scaleMin = *value;
    }
    if (auto text = stringValueForKey(changed, "scale-max")) {
        if (auto value = movableFactor(*text))
            m_scaleMax = *value;
    }
    // Read after "scale-min" and "scale-max", so that a change carrying all three is held to the
    // new limits.
    if (auto text = stringValueForKey(changed, "scale-value")) {
        if (auto value = movableFactor(*text); value && *value > 0) {
            // Applied within the view's own range (its upper bound wins over a lower one set
            // above it), so that the scaled frame keeps a finite size the pinch goes on from.
            double target = std::min(std::max(*value, m_scaleMin), m_scaleMax);
            // Stored at once even if the transform has to wait in the queue, so a pinch goes on
            // from this value.
            m_scaleValue = target;
            runOrQueue(
                [target](QNTMovableViewComponent& self, bool animated) { self.scaleTo(target, animated); });
        }
    }
    auto x = stringValueForKey(changed, "x");
    auto y = stringValueForKey(changed, "y");
    // Both coordinates travel in one task, so a change of x and y moves the view once and reports
    // one "change". They stay text until moveTo converts them.
    if (x || y)
        runOrQueue([x, y](QNTMovableViewComponent& self, bool animated) { self.moveTo(x, y, animated); });
}

void QNTMovableViewComponent::_setAttribute(const base::Value& changed)
{
    // While the base class applies a change of style, class or id, this flag makes runOrQueue hold
    // back moves and scales, which would otherwise work from a frame about to be replaced.
    m_restyling = isLoaded() && changed.is_object()
        && (changed.contains("style") || changed.contains("class") || changed.contains("id"));
    QNTComponent::_setAttribute(changed);
    m_restyling = false;
    // Nothing more to do if no task was queued during this call, or if an earlier restyle already
    // waits for its layout pass.
    if (!std::exchange(m_queuedByRestyle, false) || m_tasksWaitForRestyle)
        return;
    // The restyle left the layout as it was: nothing will lay the view out again for them.
    if (!needsLayout()) {
        // The list is moved out and emptied before it runs, so a task that queues another doesn't
        // change the vector being looped over.
        auto tasks = std::move(m_tasks);
        m_tasks.clear();
        for (auto& task : tasks)
            task(*this, m_animation);
        return;
    }
    m_tasksWaitForRestyle = true;
    // Makes sure the next layout pass reaches viewDidLayoutSubviews, which runs the tasks and
    // turns this off again.
    setAlwaysLayoutSubviews(true);
}

void QNTMovableViewComponent::viewDidLayoutSubviews()
{
    QNTComponent::viewDidLayoutSubviews();
    if (std::exchange(m_tasksWaitForRestyle, false))
        setAlwaysLayoutSubviews(false);
    if (m_tasks.empty())
        return;
    auto tasks = std::move(m_tasks);
    m_tasks.clear();
    // Never animated here: the view has just been placed by layout, and the tasks complete that
    // placement.
    for (auto& task : tasks)
        task(*this, false);
}

void QNTMovableViewComponent::runOrQueue(std::function<void(QNTMovableViewComponent&, bool)> task)
{
    const ui::Size& size = calculatedFrame().size;
    // Both sides zero means the view has no layout yet. Such a task doesn't set m_queuedByRestyle;
    // it waits for viewDidLayoutSubviews. A view with just one zero side passes.
    if (size.width == 0 && size.height == 0) {
        m_tasks.push_back(std::move(task));
        return;
    }
    if (m_restyling) {
        m_queuedByRestyle = true;
        m_tasks.push_back(std::move(task));
        return;
    }
    task(*this, m_animation);
}

ui::Size QNTMovableViewComponent::areaSize() const
{
    auto parent = supercomponent();
    if (!parent || !parent->isViewLoaded())
        return {};
    return parent->view()->bounds().size;
}

ui::Rect QNTMovableViewComponent::checkFrame(const ui::Rect& frame) const
{
    ui::Size area = areaSize();
    ui::Rect clamped = frame;
    clamped.origin.x = movableClampAxis(frame.origin.x, frame.size.width, area.width);
    clamped.origin.y = movableClampAxis(frame.origin.y, frame.size.height, area.height);
    return clamped;
}

void QNTMovableViewComponent::setOrigin(const ui::Point& origin)
{
    // Through the centre, which the scale transform leaves in place.
    ui::Rect frame = view()->frame();
    ui::Point center { origin.x + frame.size.width / 2, origin.y + frame.size.height / 2 };
    // A centre that isn't finite is dropped and the view stays where it is.
    if (std::isfinite(center.x) && std::isfinite(center.y))
        view()->setCenter(center);
}

// Higher damping settles faster, up to the cap: 40 gives 0.125 seconds and 20 gives 0.25, while 10
// would give 0.5 and is held to 0.25.
double QNTMovableViewComponent::pullBackDuration() const
{
    return std::min(movableSettleDuration, movableSettleDuration / (m_damping / 20));
}

void QNTMovableViewComponent::animateOrigin(const ui::Point& origin, double duration)
{
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    ui::View::animate(duration, 0, movableEaseOut(), [weakSelf, origin] {
        if (auto self = std::static_pointer_cast<QNTMovableViewComponent>(weakSelf.lock()))
            self->setOrigin(origin);
    });
}

bool QNTMovableViewComponent::listens(const char* name) const
{
    return std::find(events().begin(), events().end(), name) != events().end();
}

void QNTMovableViewComponent::fireChange(const ui::Point& origin, const char* source)
{
    if (listens("change"))
        fireEvent("change",
            std::optional<base::Value>(
                base::Value { { "x", origin.x }, { "y", origin.y }, { "source", source } }));
}

void QNTMovableViewComponent::fireScale()
{
    if (!listens("scale") || !isViewLoaded())
        return;
    // The frame takes the scale transform into account, so x and y are the corner of the view as
    // shown.
    ui::Point origin = view()->frame().origin;
    fireEvent("scale",
        std::optional<base::Value>(
            base::Value { { "scale", m_scaleValue }, { "x", origin.x }, { "y", origin.y } }));
}

void QNTMovableViewComponent::handlePan(ui::PanGestureRecognizer& pan)
{
    if (m_direction == Direction::none || isDisposed())
        return;
    auto parent = supercomponent();
    if (!parent || !parent->isViewLoaded())
        return;
    const ui::View* area = parent->view().get();
    // Measured in the area and not in the view, because the view moves under the finger and its
    // own coordinates would move along.
    ui::Point location = pan.locationInView(area);
    ui::Rect frame = view()->frame();
    ui::Size bounds = area->bounds().size;
    switch (pan.state()) {
    case ui::GestureRecognizerState::Began: {
        ui::Point velocity = pan.velocityInView(view().get());
        // Decided once per gesture, from the speed at its start, and horizontal on a tie. It only
        // selects which of "htouchmove" and "vtouchmove" may fire; m_direction limits the
        // movement.
        m_touchDirection
            = std::abs(velocity.x) >= std::abs(velocity.y) ? Direction::horizontal : Direction::vertical;
        m_preLocation = location;
        break;
    }
    case ui::GestureRecognizerState::Changed: {
        ui::Point next = frame.origin;
        // Take length 100, extent 300, origin 195 and a finger movement of 10. The candidate 205
        // is past 200: without "out-of-bounds" the view stays at 195, with it the view creeps to
        // 195 + 10 * 0.04 = 195.4.
        auto step = [this](double origin, double delta, double length, double extent) {
            double candidate = origin + delta;
            if (!m_outOfBounds)
                return movableFitsAxis(candidate, length, extent) ? candidate : origin;
            if (candidate >= 0 && candidate <= extent - length)
                return candidate;
            return origin + delta * movableEdgeResistance;
        };
        if (m_direction != Direction::vertical)
            next.x = step(frame.origin.x, location.x - m_preLocation.x, frame.size.width, bounds.width);
        if (m_direction != Direction::horizontal)
            next.y = step(frame.origin.y, location.y - m_preLocation.y, frame.size.height, bounds.height);
        // The event goes out before the view moves and carries the position it is about to take. A
        // step that was refused fires nothing.
        if (next != frame.origin) {
            bool outside = next.x < 0 || next.x + frame.size.width > bounds.width || next.y < 0
                || next.y + frame.size.height > bounds.height;
            fireChange(next, outside ? "touch-out-of-bounds" : "touch");
        }
        if (isDisposed())
            return;
        if (m_touchDirection == Direction::horizontal && next.x != frame.origin.x) {
            if (listens("htouchmove"))
                fireEvent("htouchmove", std::optional<base::Value>(base::Value::object()));
        } else if (m_touchDirection == Direction::vertical && next.y != frame.origin.y) {
            if (listens("vtouchmove"))
                fireEvent("vtouchmove", std::optional<base::Value>(base::Value::object()));
        }
        if (isDisposed())
            return;
        // Set without animation so that the view keeps up with the finger.
        ui::View::performWithoutAnimation([this, next] { setOrigin(next); });
        // Moved on even when the step was refused, so the next step counts from the finger's
        // present place and refused movement isn't made up later.
        m_preLocation = location;
        break;
    }
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Cancelled: {
        ui::Rect clamped = checkFrame(frame);
        ui::Point target = clamped.origin;
        const char* source = "out-of-bounds";
        double duration = pullBackDuration();
        // The glide applies only to a view released inside its range; one released outside is
        // pulled back to the edge.
        if (m_inertia && clamped.origin == frame.origin) {
            ui::Point velocity = pan.velocityInView(view().get());
            // Distance under constant braking, v*t - a*t*t/2, with 1000 * friction as the braking.
            // With friction 2, a speed of 1000 gives 250 - 62.5 = 187.5; a speed of 200 gives 50 -
            // 62.5, which is below zero and becomes no glide.
            auto travel = [this](double speed) {
                double distance = std::max(0.0,
                    std::abs(speed) * movableSettleDuration
                        - 0.5 * (1000 * m_friction) * movableSettleDuration * movableSettleDuration);
                return speed < 0 ? -distance : distance;
            };
            ui::Rect glide = frame;
            if (m_direction != Direction::vertical)
                glide.origin.x += travel(velocity.x);
            if (m_direction != Direction::horizontal)
                glide.origin.y += travel(velocity.y);
            // The end of the glide is clamped as well, so a fast release stops at the edge.
            target = checkFrame(glide).origin;
            source = "friction";
            duration = movableSettleDuration;
        }
        animateOrigin(target, duration);
        // Reports where the view will come to rest, while the animation is only starting.
        fireChange(target, source);
        break;
    }
    default:
        break;
    }
}

void QNTMovableViewComponent::handlePinch(ui::PinchGestureRecognizer& pinch)
{
    if (pinch.state() != ui::GestureRecognizerState::Began
        && pinch.state() != ui::GestureRecognizerState::Changed)
        return;
    double factor = pinch.scale();
    // Reset so that the next reading is again a step and not the total since the pinch began;
    // pinchBy multiplies the steps up.
    pinch.setScale(1);
    pinchBy(factor);
}

// Also called by the movable area for each child. A step past a limit is refused whole and not cut
// to it: from 9, with a maximum of 10, a factor of 1.2 would give 10.8, so the scale stays 9.
void QNTMovableViewComponent::pinchBy(double factor)
{
    if (isDisposed() || !isViewLoaded())
        return;
    double next = m_scaleValue * factor;
    if (next < m_scaleMin || next > m_scaleMax)
        return;
    m_scaleValue = next;
    scaleTo(next, false);
}

void QNTMovableViewComponent::scaleTo(double scale, bool animated)
{
    if (isDisposed())
        return;
    std::weak_ptr<QNTComponent> weakSelf = sharedComponent();
    // Holds the component weakly and tests it again, because the "scale" handler that runs before
    // it in the direct case may have disposed of the component.
    auto clampIntoArea = [weakSelf] {
        auto self = std::static_pointer_cast<QNTMovableViewComponent>(weakSelf.lock());
        if (!self || self->isDisposed())
            return;
        ui::Point origin = self->checkFrame(self->view()->frame()).origin;
        self->animateOrigin(origin, movableSettleDuration);
    };
    // Built from the total scale and not added to the present transform, so repeated calls don't
    // pile up.
    ui::AffineTransform transform = ui::AffineTransform::scale(scale, scale);
    if (!animated) {
        ui::View::performWithoutAnimation([this, transform] { view()->setTransform(transform); });
        fireScale();
        clampIntoArea();
        return;
    }
    // The animation holds the view itself and needs no component to set the transform. The "scale"
    // event waits for the animation's end and goes out only if the component is still there and
    // not disposed of.
    auto shown = view();
    ui::View::animate(
        movableSettleDuration, [shown, transform] { shown->setTransform(transform); },
        [weakSelf](bool) {
            if (auto self = std::static_pointer_cast<QNTMovableViewComponent>(weakSelf.lock())) {
                if (!self->isDisposed())
                    self->fireScale();
            }
        });
    clampIntoArea();
}

void QNTMovableViewComponent::moveTo(
    std::optional<std::string> x, std::optional<std::string> y, bool animated)
{
    if (isDisposed())
        return;
    // Starts from the present position, so an axis that isn't given, isn't allowed by the
    // direction or can't be converted keeps its coordinate.
    ui::Point origin = view()->frame().origin;
    if (x && (m_direction == Direction::all || m_direction == Direction::horizontal))
        origin.x
            = QNTPageLength::points(*x, pageContext().get(), base::NumberKind::Coordinate).value_or(origin.x);
    if (y && (m_direction == Direction::all || m_direction == Direction::vertical))
        origin.y
            = QNTPageLength::points(*y, pageContext().get(), base::NumberKind::Coordinate).value_or(origin.y);
    if (animated)
        animateOrigin(origin, pullBackDuration());
    else
        ui::View::performWithoutAnimation([this, origin] { setOrigin(origin); });
    // The empty source sets a move made through "x" or "y" apart from those of a drag or its
    // release, which name theirs.
    fireChange(origin, "");
}
