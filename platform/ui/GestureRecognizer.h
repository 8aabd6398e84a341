#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Event;
class GestureRecognizer;
class Touch;
class View;

// Discrete recognisers (tap, swipe) go Possible -> Recognized or Failed; continuous ones (pan,
// pinch, long press) Possible -> Began -> Changed... -> Ended or Cancelled, or Failed before they
// begin. Recognized is Ended.
enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// What a recogniser's owner decides about it. Every answer has the platform's default.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;

    // Asked when the recogniser is about to leave Possible; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    // Asked once per new touch, before the recogniser sees it; false keeps the touch from it.
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, Touch&) { return true; }
    // True lets both recognise at the same time (either side's delegate may allow it).
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
    // Failure requirements decided per touch sequence, beside requireGestureRecognizerToFail.
    virtual bool gestureRecognizerShouldRequireFailureOf(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
    virtual bool gestureRecognizerShouldBeRequiredToFailBy(GestureRecognizer&, GestureRecognizer&)
    {
        return false;
    }
};

// A view that takes part in deciding whether recognisers touching it may begin (controls refuse
// the single taps of their superviews' recognisers, a slider the pans that start on its thumb, a
// scroll view decides for its own pan). Asked for the recogniser's view and for the touched views
// inside it.
class GestureBeginPolicy {
public:
    virtual ~GestureBeginPolicy() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) = 0;
};

// Recognises one gesture from the touches of the view it is attached to (and of its subviews).
// The touch dispatcher (TouchDispatcher.h) feeds it touches before the views get them, decides
// between recognisers that compete for the same touches and applies cancelsTouchesInView and the
// delays. Subclasses override the touch methods and move the state with setState(). Held by
// shared_ptr; main thread only.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using State = GestureRecognizerState;
    using Action = std::function<void(GestureRecognizer&)>;
    using TargetId = uint64_t;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run on every change to Began, Changed, Ended and Cancelled, in the order added.
    TargetId addTarget(Action action);
    void removeTarget(TargetId id);
    void removeAllTargets();

    State state() const { return m_state; }
    // A recogniser disabled while it tracks touches is cancelled (when it had begun) or failed,
    // and lets go of its touches.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    std::shared_ptr<View> view() const { return m_view.lock(); }

    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }

    // True (default): once recognised, the view's touches of the gesture are cancelled.
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // False (default): views get touchesBegan only once this recogniser has failed.
    bool delaysTouchesBegan() const { return m_delaysTouchesBegan; }
    void setDelaysTouchesBegan(bool delays) { m_delaysTouchesBegan = delays; }
    // True (default): a touch that ends while this recogniser may still recognise reaches the view
    // only when it fails (or as a cancellation when it recognises).
    bool delaysTouchesEnded() const { return m_delaysTouchesEnded; }
    void setDelaysTouchesEnded(bool delays) { m_delaysTouchesEnded = delays; }

    // This recogniser recognises only after `other` has failed; it fails when `other` recognises.
    // Held weakly.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the tracked touches in `view`'s coordinates (window coordinates for null);
    // once the touches are gone, where they last were.
    virtual Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }
    Point locationOfTouch(size_t index, const View* view) const;
    const TouchSet& touches() const { return m_touches; }

    // For subclasses, and for code that decides between recognisers.
    virtual bool canPreventGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool canBePreventedByGestureRecognizer(const GestureRecognizer&) const { return true; }
    virtual bool shouldRequireFailureOfGestureRecognizer(const GestureRecognizer&) const { return false; }
    virtual bool shouldBeRequiredToFailByGestureRecognizer(const GestureRecognizer&) const { return false; }

    // Touch messages; `touches` are those of the message that this recogniser tracks.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // Called once the recogniser has finished (ended, cancelled or failed) and its touches are
    // gone, with state() still the final state; afterwards the state is Possible.
    virtual void reset() { }

    // True while the recogniser, in Possible with no touch down, still waits for more (a tap
    // recogniser between taps). Otherwise a recogniser left in Possible when its last touch ends
    // fails then.
    virtual bool awaitsMoreTouches() const { return false; }

protected:
    // Moves the state. Leaving Possible (to Began, or to Recognized) is checked: the delegate and
    // the views may refuse, a competing recogniser that already began makes it fail, and a
    // recogniser it waits on to fail defers it. Transitions the platform does not allow are
    // ignored (Cancelled before beginning counts as Failed).
    void setState(State state);

    // The actions, for subclasses that report something outside a state change.
    void sendActions();

    // Lets a subclass take actions of its own type.
    template <class T> static Action typedAction(std::function<void(T&)> action)
    {
        if (!action)
            return {};
        return [action = std::move(action)](
                   GestureRecognizer& recognizer) { action(static_cast<T&>(recognizer)); };
    }

    // Timers of the recogniser (long-press delays, tap intervals), on the run loop's clock in the
    // common modes; cancelled with the recogniser.
    void startTimer(double seconds, std::function<void()> work);
    void cancelTimers();
    // Where each tracked touch went down, and whether any of `touches` has since moved further
    // than `allowance` points from there (taps and long presses fail on that).
    using TouchStarts = std::vector<std::pair<const Touch*, Point>>;
    static bool anyTouchMovedBeyond(const TouchSet& touches, const TouchStarts& starts, double allowance);

private:
    friend class TouchDispatcher;

    struct Target {
        TargetId id;
        Action action;
    };

    bool isFinished() const
    {
        return m_state == State::Ended || m_state == State::Cancelled || m_state == State::Failed;
    }
    // Used by the dispatcher: the state without checks, with the actions it calls for.
    void applyState(State state);

    std::vector<Target> m_targets;
    TargetId m_nextTargetId = 1;
    State m_state = State::Possible;
    // A transition out of Possible waiting for required recognisers to fail.
    bool m_hasPendingState = false;
    State m_pendingState = State::Possible;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    bool m_delaysTouchesBegan = false;
    bool m_delaysTouchesEnded = true;
    std::weak_ptr<View> m_view;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    // Touches down now, and every touch seen since the last reset (to tell who competes with whom).
    TouchSet m_touches;
    TouchSet m_sequenceTouches;
    Point m_lastLocationInWindow;
};

} // namespace ui
