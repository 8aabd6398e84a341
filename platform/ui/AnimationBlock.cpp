/*
 * Turns layer changes made inside a closure into animations that share one completion. run pushes
 * a block on a stack, calls the closure and pops the block; meanwhile current returns the top
 * entry, and record adds an animation to the layer for a changed key path. Each animation holds
 * the shared Group, which outlives the block on run's stack and counts the animations still
 * pending. A null entry on the stack, or the cleared enabled flag, makes current return null.
 */
#include "platform/ui/AnimationBlock.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/SpringAnimation.h"

#include <algorithm>

namespace ui {

// What the animations of one block share: the completion runs when the last one stops.
struct AnimationBlock::Group {
    std::function<void(bool)> completion;
    int pending = 0;
    bool allFinished = true;
    // Set once the closure has returned. Until then a pending count of 0 does not mean the block
    // is done, since more changes may follow.
    bool closed = false;

    void stopped(bool finished)
    {
        allFinished = allFinished && finished;
        if (--pending == 0 && closed)
            complete();
    }
    void complete()
    {
        // Moved out and cleared before the call, so the completion runs at most once and its
        // captures are freed afterwards.
        if (auto done = std::move(completion)) {
            completion = nullptr;
            done(allFinished);
        }
    }
};

namespace {

    // The stack of running blocks; a null entry is a performWithoutAnimation scope.
    std::vector<AnimationBlock*>& stack()
    {
        static std::vector<AnimationBlock*> blocks;
        return blocks;
    }

    bool& enabledFlag()
    {
        static bool enabled = true;
        return enabled;
    }

    TimingFunction timingFor(AnimationCurve curve)
    {
        switch (curve) {
        case AnimationCurve::EaseIn:
            return TimingFunction::easeIn();
        case AnimationCurve::EaseOut:
            return TimingFunction::easeOut();
        case AnimationCurve::Linear:
            return TimingFunction::linear();
        case AnimationCurve::EaseInOut:
            break;
        }
        return TimingFunction::easeInEaseOut();
    }

    void postCompletion(std::function<void(bool)> completion)
    {
        // Posted rather than called, so the completion runs from the main run loop and not inside
        // run, as it would with real animations.
        if (completion)
            base::RunLoop::main().post([completion = std::move(completion)] { completion(true); });
    }

} // namespace

AnimationBlock* AnimationBlock::current()
{
    if (!enabledFlag() || stack().empty())
        return nullptr;
    return stack().back();
}

bool AnimationBlock::enabled()
{
    return enabledFlag();
}

void AnimationBlock::setEnabled(bool enabled)
{
    enabledFlag() = enabled;
}

void AnimationBlock::runWithoutAnimation(const std::function<void()>& changes)
{
    if (!changes)
        return;
    // The null entry hides any enclosing block, so changes made here do not animate even inside an
    // outer run.
    stack().push_back(nullptr);
    changes();
    stack().pop_back();
}

void AnimationBlock::run(const Parameters& parameters, const std::function<void()>& animations,
    std::function<void(bool)> completion)
{
    // With no duration or with animations disabled, the changes apply directly and the completion
    // is still posted, with true.
    if (parameters.duration <= 0 || !enabledFlag()) {
        runWithoutAnimation(animations);
        postCompletion(std::move(completion));
        return;
    }
    auto group = std::make_shared<Group>();
    group->completion = std::move(completion);
    AnimationBlock block(parameters, group);
    // The stack holds a plain pointer to this local, so it must be popped before run returns.
    stack().push_back(&block);
    if (animations)
        animations();
    stack().pop_back();
    group->closed = true;
    // No animation is left to trigger the completion, for example when the closure changed
    // nothing, so it is posted here.
    if (group->pending == 0) {
        postCompletion(std::move(group->completion));
        group->completion = nullptr;
    }
}

// Must run after the model has its new value, as the end value is read from there; shownBefore
// supplies the start. A key path without a value on either side is not animated.
void AnimationBlock::record(
    Layer& layer, std::string_view keyPath, const std::optional<AnimationValue>& shownBefore)
{
    std::string key(keyPath);
    auto to = layer.model().valueForKeyPath(key);
    if (!to || !shownBefore)
        return;

    // A second change of the same key in this block keeps one animation, from the first value.
    std::optional<AnimationValue> from = shownBefore;
    auto earlier = std::find_if(m_recorded.begin(), m_recorded.end(),
        [&](const Recorded& r) { return r.layer == &layer && r.keyPath == key; });
    if (earlier != m_recorded.end()) {
        from = earlier->from;
        // The replaced animation must not report its stop to the group, so its callback is removed
        // and its count taken back here. If the layer no longer holds that animation under the
        // key, the count is left alone.
        if (auto running = layer.animationForKey(key); running == earlier->animation) {
            running->setDidStop(nullptr);
            --m_group->pending;
        }
        m_recorded.erase(earlier);
    }

    std::shared_ptr<BasicAnimation> animation;
    if (m_parameters.spring) {
        animation = SpringAnimation::withDampingRatio(
            key, m_parameters.duration, m_parameters.dampingRatio, m_parameters.initialVelocity);
    } else {
        animation = BasicAnimation::create(key);
        animation->setDuration(m_parameters.duration);
        animation->setTimingFunction(timingFor(m_parameters.options.curve));
    }
    animation->setFromValue(from);
    animation->setToValue(to);
    if (m_parameters.delay > 0) {
        animation->setBeginTime(m_parameters.delay);
        animation->setFillMode(FillMode::Backwards); // the old value shows during the delay
    }
    const auto& options = m_parameters.options;
    // A repeat without a positive count runs forever, so its completion waits until the animation
    // is stopped.
    if (options.repeat)
        animation->setRepeatCount(options.repeatCount > 0 ? options.repeatCount : Animation::forever);
    animation->setAutoreverses(options.autoreverse);
    animation->setBlocksUserInteraction(!options.allowUserInteraction);

    auto group = m_group;
    // Counted before the animation is added, so that a stop reported during addAnimation finds its
    // own count to take off.
    ++group->pending;
    animation->setDidStop([group](Animation&, bool finished) { group->stopped(finished); });
    layer.addAnimation(animation, key);
    // Records the layer's own copy, not the object built above, because the check for a second
    // change compares pointers. Keeping from lets a change 0 to 5 and then 5 to 9 animate from 0
    // to 9.
    m_recorded.push_back({ &layer, key, layer.animationForKey(key), from });
}

} // namespace ui
