#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <vector>

namespace ui {

class Event;
class Touch;
class View;
class Window;

// Routes a window's touches through gesture recognisers to views, by the platform's rules:
// - a touch that begins is hit-tested to its view; the enabled recognisers of that view and of its
//   superviews (deepest first) that their delegates let receive it track it;
// - recognisers see every touch message before the views do;
// - a recogniser that begins or recognises makes the competing ones that may not recognise with it
//   fail, makes those waiting for its failure fail, and, with cancelsTouchesInView, cancels its
//   touches in their views (touchesCancelled, nothing more of those touches reaches them);
// - delaysTouchesBegan holds a touch's touchesBegan from its view until the recogniser fails,
//   delaysTouchesEnded holds its touchesEnded while the recogniser may still recognise;
// - a finished recogniser is reset once its touches are gone.
// It installs itself as Window::eventDispatcher() and View::gestureRecognizerAttached() when the
// program starts. Main thread only.
class TouchDispatcher {
public:
    static TouchDispatcher& shared();

    // The window's share of an event (what Window::sendEvent hands over).
    void dispatch(Window& window, const Event& event);

    // Whether the touch's view has received its touchesBegan (and not a cancellation since).
    bool hasDeliveredToView(const Touch& touch) const;
    // The recognisers tracking touches or waiting to finish a gesture, in the order they joined.
    std::vector<std::shared_ptr<GestureRecognizer>> activeRecognizers() const;

    // Tests: forgets every touch in flight and resets the active recognisers.
    void resetForTesting();

    // Used by GestureRecognizer.
    void recognizerRequestedState(GestureRecognizer& recognizer, GestureRecognizerState state);
    void recognizerDidChangeView(GestureRecognizer& recognizer, View* view);
    void recognizerWasDisabled(GestureRecognizer& recognizer);

private:
    TouchDispatcher() = default;
    struct TouchRecord;

    TouchRecord* record(const Touch& touch) const;
    // Whether a recogniser of the touch still holds its touchesBegan (or touchesEnded) back.
    static bool holds(const TouchRecord& entry, bool began);
    void rememberTap(const Touch& touch);
    void touchBegan(Window& window, const std::shared_ptr<Touch>& touch);
    void deliverToRecognizers(const TouchSet& changed, const Event& event);
    void deliverToViews(const TouchSet& changed, const Event& event);
    void sendToView(View& view, TouchPhase phase, const TouchSet& touches, const Event& event);

    // Leaving Possible: whether it may, must wait, or fails.
    enum class Verdict { Proceed, Wait, Fail };
    Verdict judgeBeginning(GestureRecognizer& recognizer);
    bool askViewsShouldBegin(GestureRecognizer& recognizer) const;
    bool mayRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b) const;
    bool requiresFailure(GestureRecognizer& recognizer, GestureRecognizer& other) const;
    bool sharesTouches(const GestureRecognizer& a, const GestureRecognizer& b) const;
    void didRecognize(GestureRecognizer& recognizer);
    void didFail(GestureRecognizer& recognizer);
    void cancelTouchesInViews(GestureRecognizer& recognizer);
    void fail(GestureRecognizer& recognizer);

    // Work after every event or asynchronous state change: waiting transitions, recognisers left
    // in Possible without touches, held deliveries, resets.
    void settle();
    bool retryPending();
    void failAbandoned();
    void flushHeldTouches();
    void resetFinished();
    void forget(GestureRecognizer& recognizer);
    void addActive(const std::shared_ptr<GestureRecognizer>& recognizer);

    std::vector<std::unique_ptr<TouchRecord>> m_records;
    std::vector<std::shared_ptr<GestureRecognizer>> m_active;
    int m_dispatchDepth = 0;
    bool m_settling = false;
    // Tap counting across touch sequences.
    double m_lastTapTime = -1;
    Point m_lastTapLocation;
    int m_lastTapCount = 0;
};

} // namespace ui
