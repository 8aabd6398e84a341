#pragma once

#include "platform/ui/TimingFunction.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Animation;
struct LayerState;

// What an animation shows outside its active time: Removed shows the model before and after,
// Backwards the start value during the delay, Forwards the end value after the end (while the
// animation stays on the layer: removedOnCompletion false), Both both.
enum class FillMode { Removed, Forwards, Backwards, Both };

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) { }
    virtual void animationDidStop(Animation&, bool /*finished*/) { }
};

// The timing of a layer animation and its callbacks. Subclasses say what it changes.
//
// Time: the animation starts beginTime seconds after it is added (a delay), runs `duration` per
// cycle (twice that when it autoreverses), repeatCount cycles (0 counts as 1; fractions allowed;
// `forever` never ends) or for repeatDuration seconds when that is set.
class Animation {
public:
    static constexpr double forever = std::numeric_limits<double>::infinity();
    static constexpr double defaultDuration = 0.25;

    Animation() = default;
    virtual ~Animation();
    // The copy a layer keeps when the animation is added.
    virtual std::shared_ptr<Animation> clone() const = 0;

    // 0 (unset) means defaultDuration.
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double delaySeconds) { m_beginTime = delaySeconds; }
    const TimingFunction& timingFunction() const { return m_timing; }
    void setTimingFunction(const TimingFunction& timing) { m_timing = timing; }
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    double repeatDuration() const { return m_repeatDuration; }
    void setRepeatDuration(double seconds) { m_repeatDuration = seconds; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool autoreverses) { m_autoreverses = autoreverses; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }

    // Set by View::animate unless its options allow user interaction: the view takes no touches
    // until the animation ends.
    bool blocksUserInteraction() const { return m_blocksUserInteraction; }
    void setBlocksUserInteraction(bool blocks) { m_blocksUserInteraction = blocks; }

    // Callbacks: the delegate (held strongly until the animation stops, like the platform) and
    // closures, each told once.
    const std::shared_ptr<AnimationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }
    void setDidStart(std::function<void(Animation&)> callback) { m_didStart = std::move(callback); }
    void setDidStop(std::function<void(Animation&, bool finished)> callback)
    {
        m_didStop = std::move(callback);
    }

    // Once added to a layer: the loop-clock times of the start (after the delay) and the end.
    double startTime() const { return m_startTime; }
    double endTime() const;
    double effectiveDuration() const { return m_duration > 0 ? m_duration : defaultDuration; }
    double activeDuration() const;
    bool hasStarted() const { return m_started; }
    bool hasStopped() const { return m_stopped; }

    // The fraction of the change shown at `now` (the timing function applied; springs may leave
    // [0, 1]), or none when the animation shows nothing then (fill mode).
    std::optional<double> progressAt(double now) const;
    // The raw fraction of the current cycle at `now` (before the timing curve), or none.
    std::optional<double> cycleFractionAt(double now) const;

    // Subclasses: take missing values from the layer when added, and apply the animation to a
    // presentation state at a progress.
    virtual void prepare(const LayerState& model, const LayerState& presentation);
    virtual void apply(LayerState& state, double progress) const = 0;
    // The change for an elapsed fraction of a cycle; the timing function by default.
    virtual double curve(double fraction) const { return m_timing.evaluate(fraction); }

    // Used by Layer.
    void markAdded(double now) { m_startTime = now + m_beginTime; }
    void notifyStart();
    void notifyStop(bool finished);

protected:
    Animation(const Animation&) = default;

private:
    double m_duration = 0;
    double m_beginTime = 0;
    TimingFunction m_timing;
    double m_repeatCount = 0;
    double m_repeatDuration = 0;
    bool m_autoreverses = false;
    bool m_removedOnCompletion = true;
    FillMode m_fillMode = FillMode::Removed;
    bool m_blocksUserInteraction = false;
    std::shared_ptr<AnimationDelegate> m_delegate;
    std::function<void(Animation&)> m_didStart;
    std::function<void(Animation&, bool)> m_didStop;
    double m_startTime = 0;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace ui
