/*
 * Feeds a window's touches to the gesture recognisers around the touched view, then to the view
 * itself, and decides which recogniser may begin when several want the same touches. dispatch()
 * drives an event: touchBegan() records new touches, recognisers ask for states through
 * recognizerRequestedState(), settle() resolves those that wait, and the view gets what no
 * recogniser holds back. m_records follows each touch's delivery, and m_active holds the
 * recognisers taking part. forget() returns a recogniser to Possible and takes it out of both.
 */
#include "platform/ui/TouchDispatcher.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

    // Consecutive taps count as one multi-tap within this time and distance.
    constexpr double multiTapInterval = 0.35;
    // Also the farthest a touch may end from its start and still count as a tap in rememberTap().
    constexpr double multiTapDistance = 45;

    using State = GestureRecognizerState;

    // An Ended recogniser still counts while it reports touches, so a gesture that was recognised
    // with the finger down goes on blocking others in judgeBeginning().
    bool isInProgress(const GestureRecognizer& recognizer)
    {
        auto state = recognizer.state();
        return state == State::Began || state == State::Changed
            || (state == State::Ended && recognizer.numberOfTouches() > 0);
    }

    bool contains(const TouchSet& touches, const Touch* touch)
    {
        return std::any_of(touches.begin(), touches.end(), [&](const auto& t) { return t.get() == touch; });
    }

    double distance(const Point& a, const Point& b)
    {
        return std::hypot(a.x - b.x, a.y - b.y);
    }

    // Installed when the program starts: every window's touches and every recogniser's attachment
    // go through the dispatcher.
    struct Installer {
        Installer()
        {
            Window::eventDispatcher().install([](Window& window, const Event& event) {
                TouchDispatcher::shared().dispatch(window, event);
            });
            View::gestureRecognizerAttached().install([](GestureRecognizer& recognizer, View* view) {
                TouchDispatcher::shared().recognizerDidChangeView(recognizer, view);
            });
        }
    };
    // The handlers call shared() only when they run, so the dispatcher itself is created on first
    // use, not during this initialisation.
    const Installer installer;

} // namespace

// The delivery progress of one touch, kept from touchBegan() until flushHeldTouches() finds it
// finished with nothing held. The flags keep the view's calls in order: a began comes before an
// end, and a touch gets at most one end or cancel.
struct TouchDispatcher::TouchRecord {
    std::shared_ptr<Touch> touch;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
    Point startLocation;
    bool beganDelivered = false; // the view has its touchesBegan
    bool endDelivered = false; // the view has its touchesEnded or touchesCancelled
    bool viewCancelled = false; // nothing more of the touch goes to the view
    // The began waits for a recogniser that delays it. While this is set, moves are dropped and an
    // end is held too.
    bool heldBegan = false;
    bool heldEnded = false;
    bool finished = false; // the touch has ended or been cancelled
};

TouchDispatcher& TouchDispatcher::shared()
{
    static TouchDispatcher dispatcher;
    return dispatcher;
}

// Null for a touch without a record. The pointer is valid only until the record is erased, so look
// it up again after calling out to a view.
TouchDispatcher::TouchRecord* TouchDispatcher::record(const Touch& touch) const
{
    for (const auto& entry : m_records)
        if (entry->touch.get() == &touch)
            return entry.get();
    return nullptr;
}

bool TouchDispatcher::hasDeliveredToView(const Touch& touch) const
{
    auto* entry = record(touch);
    return entry && entry->beganDelivered && !entry->viewCancelled;
}

std::vector<std::shared_ptr<GestureRecognizer>> TouchDispatcher::activeRecognizers() const
{
    return m_active;
}

// Sets the recognisers back to Possible directly, without calling reset() or sending actions.
void TouchDispatcher::resetForTesting()
{
    m_records.clear();
    auto active = std::move(m_active);
    m_active.clear();
    for (const auto& recognizer : active) {
        recognizer->m_touches.clear();
        recognizer->m_sequenceTouches.clear();
        recognizer->m_hasPendingState = false;
        recognizer->m_state = State::Possible;
    }
    m_lastTapTime = -1;
    m_lastTapCount = 0;
}

void TouchDispatcher::addActive(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (std::find(m_active.begin(), m_active.end(), recognizer) == m_active.end())
        m_active.push_back(recognizer);
}

// Only a recogniser that is still Possible can hold a touch back, and one waiting with a pending
// state is still Possible. As soon as it begins, ends or fails, its hold is gone and
// flushHeldTouches() can send what was kept.
bool TouchDispatcher::holds(const TouchRecord& entry, bool began)
{
    for (const auto& weak : entry.recognizers) {
        auto recognizer = weak.lock();
        if (recognizer && recognizer->state() == State::Possible
            && (began ? recognizer->delaysTouchesBegan() : recognizer->delaysTouchesEnded()))
            return true;
    }
    return false;
}

// Event flow.

void TouchDispatcher::dispatch(Window& window, const Event& event)
{
    if (event.type() != EventType::Touches)
        return;
    TouchSet changed;
    for (const auto& touch : event.allTouches()) {
        if (!touch || touch->phase() == TouchPhase::Stationary)
            continue;
        // A touch that has no window yet is accepted here and given this one in touchBegan().
        auto owner = touch->window();
        if (owner && owner.get() != &window)
            continue;
        changed.push_back(touch);
    }
    if (changed.empty())
        return;

    // While the depth is above zero, a state request does not settle by itself, so the recognisers
    // concerned all see the event before waiting ones are judged again.
    ++m_dispatchDepth;
    for (const auto& touch : changed)
        if (touch->phase() == TouchPhase::Began && !record(*touch))
            touchBegan(window, touch);
    deliverToRecognizers(changed, event);
    for (const auto& touch : changed)
        if (touch->phase() == TouchPhase::Ended)
            rememberTap(*touch);
    // Settling before the views are served lets a recogniser that has just won cancel the touch
    // first, and one that has just failed stop holding it. The records outlive this call because
    // deliverToViews() is what marks them finished; the second settle() then drops them.
    settle();
    deliverToViews(changed, event);
    --m_dispatchDepth;
    settle();
}

// Opens the record, finds the view by hit-testing unless one is already set, and collects
// recognisers from that view up through its superviews. The innermost view's recognisers therefore
// come first in the record and are served first.
void TouchDispatcher::touchBegan(Window& window, const std::shared_ptr<Touch>& touch)
{
    auto entry = std::make_unique<TouchRecord>();
    entry->touch = touch;
    entry->startLocation = touch->locationInWindow();
    if (!touch->window())
        touch->setWindow(window.sharedAs<Window>());
    if (!touch->view()) {
        Event probe = Event::touches({ touch }, touch->timestamp());
        touch->setView(window.hitTest(touch->locationInWindow(), &probe));
    }

    // The time runs from the end of the last touch, and a negative one means there was none. After
    // a single tap that ended at 10.0, a touch at 10.3 within 45 points gets the count 2, while
    // one at 10.4 starts again at 1.
    bool nearLastTap = m_lastTapTime >= 0 && touch->timestamp() - m_lastTapTime <= multiTapInterval
        && distance(touch->locationInWindow(), m_lastTapLocation) <= multiTapDistance;
    touch->setTapCount(nearLastTap ? m_lastTapCount + 1 : 1);

    for (auto view = touch->view(); view; view = view->superview()) {
        auto recognizers = view->gestureRecognizers();
        for (const auto& recognizer : recognizers) {
            // A recogniser added while its view was being constructed could not hold it yet.
            if (recognizer->m_view.expired())
                recognizer->m_view = view;
            // A recogniser that has finished or is waiting with a pending state takes no new
            // fingers; it can join again after forget() has reset it.
            if (!recognizer->isEnabled() || recognizer->isFinished() || recognizer->m_hasPendingState)
                continue;
            if (auto delegate = recognizer->delegate();
                delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                continue;
            // m_touches loses a touch when it lifts, but m_sequenceTouches keeps it until
            // forget(). That lets a gesture that waited past the lift still be checked for shared
            // touches and still cancel its views' touches.
            recognizer->m_touches.push_back(touch);
            recognizer->m_sequenceTouches.push_back(touch);
            entry->recognizers.push_back(recognizer);
            addActive(recognizer);
        }
    }
    m_records.push_back(std::move(entry));
}

// Where a tap ended, so that the next one close by counts on from it.
void TouchDispatcher::rememberTap(const Touch& touch)
{
    auto* entry = record(touch);
    bool wasTap = entry && distance(entry->startLocation, touch.locationInWindow()) <= multiTapDistance;
    m_lastTapTime = touch.timestamp();
    m_lastTapLocation = touch.locationInWindow();
    // A touch that travelled too far leaves 0, so the next one nearby counts as 1 and not as a
    // second tap.
    m_lastTapCount = wasTap ? touch.tapCount() : 0;
}

// Gathers the recognisers of the changed touches once each, holding them strongly because their
// handlers may detach them. Each then gets at most one call per phase, with just the touches it
// accepted, in the order began, moved, ended, cancelled.
void TouchDispatcher::deliverToRecognizers(const TouchSet& changed, const Event& event)
{
    std::vector<std::shared_ptr<GestureRecognizer>> order;
    for (const auto& touch : changed) {
        auto* entry = record(*touch);
        if (!entry)
            continue;
        for (const auto& weak : entry->recognizers) {
            auto recognizer = weak.lock();
            if (recognizer && std::find(order.begin(), order.end(), recognizer) == order.end())
                order.push_back(recognizer);
        }
    }

    static constexpr TouchPhase phases[]
        = { TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled };
    for (const auto& recognizer : order) {
        for (TouchPhase phase : phases) {
            TouchSet subset;
            for (const auto& touch : changed)
                if (touch->phase() == phase && contains(recognizer->m_touches, touch.get()))
                    subset.push_back(touch);
            if (subset.empty())
                continue;
            // A finished or disabled recogniser hears nothing more, yet its lifted touches are
            // still removed below. resetFinished() needs that list to be empty before it can reset
            // the recogniser.
            bool listening = recognizer->isEnabled() && !recognizer->isFinished();
            if (listening) {
                switch (phase) {
                case TouchPhase::Began:
                    recognizer->touchesBegan(subset, event);
                    break;
                case TouchPhase::Moved:
                    recognizer->touchesMoved(subset, event);
                    break;
                case TouchPhase::Ended:
                    recognizer->touchesEnded(subset, event);
                    break;
                default:
                    recognizer->touchesCancelled(subset, event);
                    break;
                }
            }
            // This must come before the erase: once the last finger is removed the list is empty
            // and its final location would not be stored.
            if (!recognizer->m_touches.empty())
                recognizer->m_lastLocationInWindow = recognizer->locationInView(nullptr);
            if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
                std::erase_if(
                    recognizer->m_touches, [&](const auto& t) { return contains(subset, t.get()); });
        }
    }
}

// Sorts the touches by view and phase first and sends afterwards, so a view gets fingers that
// change together in one call. The record's flags are already up to date when a view's handler
// runs.
void TouchDispatcher::deliverToViews(const TouchSet& changed, const Event& event)
{
    struct Bucket {
        std::shared_ptr<View> view;
        TouchSet byPhase[4];
    };
    std::vector<Bucket> buckets;
    auto add = [&](const std::shared_ptr<Touch>& touch, int phaseIndex) {
        auto view = touch->view();
        if (!view)
            return;
        auto it
            = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.view == view; });
        if (it == buckets.end()) {
            buckets.push_back({ view, {} });
            it = buckets.end() - 1;
        }
        it->byPhase[phaseIndex].push_back(touch);
    };

    for (const auto& touch : changed) {
        auto* entry = record(*touch);
        if (!entry)
            continue;
        TouchPhase phase = touch->phase();
        // Set even when the view was cancelled earlier, because the record is dropped only once
        // this is true.
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled)
            entry->finished = true;
        if (entry->viewCancelled)
            continue;
        switch (phase) {
        case TouchPhase::Began:
            if (holds(*entry, true)) {
                entry->heldBegan = true;
            } else {
                entry->beganDelivered = true;
                add(touch, 0);
            }
            break;
        case TouchPhase::Moved:
            // Moves are not queued behind a held began. The view later gets the same Touch object,
            // which by then carries its latest location.
            if (!entry->heldBegan)
                add(touch, 1);
            break;
        case TouchPhase::Ended:
            // An end must wait behind a held began even if no recogniser delays ends, or the view
            // would hear of the end first.
            if (entry->heldBegan || holds(*entry, false)) {
                entry->heldEnded = true;
            } else {
                entry->endDelivered = true;
                add(touch, 2);
            }
            break;
        case TouchPhase::Cancelled:
            if (entry->heldBegan) {
                // The view never saw the touch; it need not hear of its end.
                entry->heldBegan = false;
                entry->viewCancelled = true;
            } else {
                entry->endDelivered = true;
                add(touch, 3);
            }
            break;
        default:
            break;
        }
    }

    static constexpr TouchPhase phases[]
        = { TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended, TouchPhase::Cancelled };
    for (auto& bucket : buckets)
        for (int i = 0; i < 4; ++i)
            if (!bucket.byPhase[i].empty())
                sendToView(*bucket.view, phases[i], bucket.byPhase[i], event);
}

void TouchDispatcher::sendToView(View& view, TouchPhase phase, const TouchSet& touches, const Event& event)
{
    // The handler may take the view out of its hierarchy, so a reference is held until the call
    // returns.
    auto keepAlive = view.shared();
    switch (phase) {
    case TouchPhase::Began:
        view.touchesBegan(touches, &event);
        break;
    case TouchPhase::Moved:
        view.touchesMoved(touches, &event);
        break;
    case TouchPhase::Ended:
        view.touchesEnded(touches, &event);
        break;
    default:
        view.touchesCancelled(touches, &event);
        break;
    }
}

// Recogniser states.

void TouchDispatcher::recognizerRequestedState(GestureRecognizer& recognizer, State state)
{
    switch (recognizer.m_state) {
    case State::Possible:
        if (state == State::Failed || state == State::Cancelled) {
            fail(recognizer);
        } else if (state == State::Began || state == State::Ended) {
            if (recognizer.m_hasPendingState) {
                // The gesture finished while waiting: it will be reported as recognised.
                if (state == State::Ended)
                    recognizer.m_pendingState = State::Ended;
                break;
            }
            switch (judgeBeginning(recognizer)) {
            case Verdict::Proceed:
                // The state is set before didRecognize() so that the others are judged against it.
                // Rivals have failed and the views' touches are cancelled by the time the actions
                // run.
                recognizer.m_state = state;
                didRecognize(recognizer);
                recognizer.sendActions();
                break;
            case Verdict::Wait:
                recognizer.m_hasPendingState = true;
                recognizer.m_pendingState = state;
                break;
            case Verdict::Fail:
                fail(recognizer);
                break;
            }
        }
        break;
    case State::Began:
    case State::Changed:
        if (state == State::Changed || state == State::Ended || state == State::Cancelled)
            recognizer.applyState(state);
        else if (state == State::Failed)
            recognizer.applyState(State::Cancelled);
        break;
    default:
        // Finished: nothing changes until the reset.
        break;
    }
    // Outside an event, for instance when a timer makes the request, no dispatch() follows to
    // settle the others.
    if (m_dispatchDepth == 0)
        settle();
}

// Checks failure requirements first, then the delegate and the views, then rivals already in
// progress. Take a single tap that requires a double tap to fail: it waits while the double tap is
// Possible, proceeds once that has failed, and fails if that is recognised. Since Wait returns
// early, the delegate and views are not asked until the requirements are met.
TouchDispatcher::Verdict TouchDispatcher::judgeBeginning(GestureRecognizer& recognizer)
{
    // Recognisers it waits on: only those that take part in this touch sequence count.
    bool wait = false;
    for (const auto& other : m_active) {
        if (other.get() == &recognizer || !requiresFailure(recognizer, *other))
            continue;
        switch (other->state()) {
        case State::Possible:
            wait = true;
            break;
        case State::Began:
        case State::Changed:
        case State::Ended:
            // The required failure can no longer happen, so this outweighs any wait found earlier
            // in the loop.
            return Verdict::Fail;
        default:
            break;
        }
    }
    if (wait)
        return Verdict::Wait;

    if (auto delegate = recognizer.delegate();
        delegate && !delegate->gestureRecognizerShouldBegin(recognizer))
        return Verdict::Fail;
    if (!askViewsShouldBegin(recognizer))
        return Verdict::Fail;

    for (const auto& other : m_active) {
        if (other.get() == &recognizer || !isInProgress(*other) || !sharesTouches(recognizer, *other))
            continue;
        if (mayRecognizeTogether(recognizer, *other))
            continue;
        // Both sides must agree: the rival must be able to prevent this recogniser, and this one
        // must accept being prevented.
        if (other->canPreventGestureRecognizer(recognizer)
            && recognizer.canBePreventedByGestureRecognizer(*other))
            return Verdict::Fail;
    }
    return Verdict::Proceed;
}

// Asks the recogniser's own view and the views between it and each touched view, each once, so an
// inner view can refuse a gesture that belongs to an outer one. A single refusal is enough. Views
// that do not implement GestureBeginPolicy have no say.
bool TouchDispatcher::askViewsShouldBegin(GestureRecognizer& recognizer) const
{
    auto own = recognizer.view();
    std::vector<View*> views;
    if (own)
        views.push_back(own.get());
    for (const auto& touch : recognizer.m_sequenceTouches) {
        for (auto view = touch->view(); view && view != own; view = view->superview())
            if (std::find(views.begin(), views.end(), view.get()) == views.end())
                views.push_back(view.get());
    }
    for (View* view : views)
        if (auto* policy = dynamic_cast<GestureBeginPolicy*>(view);
            policy && !policy->gestureRecognizerShouldBegin(recognizer))
            return false;
    return true;
}

// One delegate's consent is enough; the other cannot veto it.
bool TouchDispatcher::mayRecognizeTogether(GestureRecognizer& a, GestureRecognizer& b) const
{
    if (auto delegate = a.delegate();
        delegate && delegate->gestureRecognizerShouldRecognizeSimultaneously(a, b))
        return true;
    if (auto delegate = b.delegate();
        delegate && delegate->gestureRecognizerShouldRecognizeSimultaneously(b, a))
        return true;
    return false;
}

// True when recognizer has to wait for other, never the reverse. The requirement may come from the
// explicit list, from either recogniser or from either delegate, and one yes settles it.
bool TouchDispatcher::requiresFailure(GestureRecognizer& recognizer, GestureRecognizer& other) const
{
    for (const auto& weak : recognizer.m_requiredToFail)
        if (weak.lock().get() == &other)
            return true;
    if (recognizer.shouldRequireFailureOfGestureRecognizer(other)
        || other.shouldBeRequiredToFailByGestureRecognizer(recognizer))
        return true;
    if (auto delegate = recognizer.delegate();
        delegate && delegate->gestureRecognizerShouldRequireFailureOf(recognizer, other))
        return true;
    if (auto delegate = other.delegate();
        delegate && delegate->gestureRecognizerShouldBeRequiredToFailBy(other, recognizer))
        return true;
    return false;
}

bool TouchDispatcher::sharesTouches(const GestureRecognizer& a, const GestureRecognizer& b) const
{
    for (const auto& touch : a.m_sequenceTouches)
        if (contains(b.m_sequenceTouches, touch.get()))
            return true;
    return false;
}

// Fails the Possible recognisers that lose by this recognition, including those waiting with a
// pending state. It walks a copy because the delegates it asks may change m_active.
void TouchDispatcher::didRecognize(GestureRecognizer& recognizer)
{
    auto active = m_active;
    for (const auto& other : active) {
        if (other.get() == &recognizer || other->state() != State::Possible)
            continue;
        // Tested before the shared touches, so a failure requirement counts even between
        // recognisers on different fingers.
        if (requiresFailure(*other, recognizer)) {
            fail(*other);
            continue;
        }
        if (!sharesTouches(recognizer, *other) || mayRecognizeTogether(recognizer, *other))
            continue;
        if (recognizer.canPreventGestureRecognizer(*other)
            && other->canBePreventedByGestureRecognizer(recognizer))
            fail(*other);
    }
    if (recognizer.cancelsTouchesInView())
        cancelTouchesInViews(recognizer);
}

// Cuts the views off from the recogniser's touches. A view that has its began but no end gets
// touchesCancelled; one whose began is still held hears nothing, because it never knew of the
// touch.
void TouchDispatcher::cancelTouchesInViews(GestureRecognizer& recognizer)
{
    for (const auto& touch : recognizer.m_sequenceTouches) {
        auto* entry = record(*touch);
        if (!entry || entry->viewCancelled)
            continue;
        // The flags change before the view is called, so a nested request from its handler cannot
        // cancel the same touch twice.
        entry->viewCancelled = true;
        entry->heldBegan = false;
        entry->heldEnded = false;
        if (entry->beganDelivered && !entry->endDelivered) {
            entry->endDelivered = true;
            if (auto view = touch->view()) {
                Event event = Event::touches({ touch }, base::RunLoop::main().now());
                sendToView(*view, TouchPhase::Cancelled, { touch }, event);
            }
        }
    }
}

// A Possible recogniser fails silently and loses its pending state; one that has begun is
// cancelled instead. A finished one stays as it is.
void TouchDispatcher::fail(GestureRecognizer& recognizer)
{
    if (recognizer.m_state == State::Possible) {
        recognizer.m_hasPendingState = false;
        recognizer.m_state = State::Failed;
    } else if (recognizer.m_state == State::Began || recognizer.m_state == State::Changed) {
        recognizer.applyState(State::Cancelled);
    }
}

// Settling.

void TouchDispatcher::settle()
{
    if (m_settling)
        return;
    m_settling = true;
    do
        failAbandoned();
    while (retryPending());
    flushHeldTouches();
    resetFinished();
    m_settling = false;
}

// Judges the waiting recognisers again and tells whether any of them was decided. The state is
// checked at each step because one that succeeds here can fail another further along in the copy.
bool TouchDispatcher::retryPending()
{
    bool changed = false;
    auto active = m_active;
    for (const auto& recognizer : active) {
        if (!recognizer->m_hasPendingState || recognizer->m_state != State::Possible)
            continue;
        switch (judgeBeginning(*recognizer)) {
        case Verdict::Proceed:
            recognizer->m_hasPendingState = false;
            recognizer->m_state = recognizer->m_pendingState;
            didRecognize(*recognizer);
            recognizer->sendActions();
            changed = true;
            break;
        case Verdict::Fail:
            fail(*recognizer);
            changed = true;
            break;
        case Verdict::Wait:
            break;
        }
    }
    return changed;
}

// Fails recognisers with no finger left, no pending state and no further touches to expect, such
// as a tap whose finger has lifted unrecognised. Left Possible, they would keep others waiting and
// hold back touches.
void TouchDispatcher::failAbandoned()
{
    for (const auto& recognizer : m_active)
        if (recognizer->m_state == State::Possible && !recognizer->m_hasPendingState
            && recognizer->m_touches.empty() && !recognizer->awaitsMoreTouches())
            fail(*recognizer);
}

// Sends views the begans and ends that no recogniser holds any longer. For a quick tap whose
// recogniser has failed, both go out in one pass, the began first.
void TouchDispatcher::flushHeldTouches()
{
    // Deliveries may send new events; walk a snapshot of the touches.
    std::vector<std::shared_ptr<Touch>> touches;
    for (const auto& entry : m_records)
        touches.push_back(entry->touch);
    for (const auto& touch : touches) {
        auto* entry = record(*touch);
        if (!entry || entry->viewCancelled)
            continue;
        auto view = touch->view();
        double now = base::RunLoop::main().now();
        if (entry->heldBegan && !holds(*entry, true)) {
            entry->heldBegan = false;
            entry->beganDelivered = true;
            if (view) {
                Event event = Event::touches({ touch }, now);
                sendToView(*view, TouchPhase::Began, { touch }, event);
            }
        }
        // The view's handler may have cancelled the touch or changed the records, so the earlier
        // pointer is not reused.
        entry = record(*touch);
        if (entry && !entry->heldBegan && entry->heldEnded && !entry->viewCancelled
            && !holds(*entry, false)) {
            entry->heldEnded = false;
            entry->endDelivered = true;
            if (view) {
                Event event = Event::touches({ touch }, now);
                sendToView(*view, TouchPhase::Ended, { touch }, event);
            }
        }
    }
    std::erase_if(m_records,
        [](const auto& entry) { return entry->finished && !entry->heldBegan && !entry->heldEnded; });
}

// A recogniser that finishes while fingers are down keeps its state until they lift, so it cannot
// start again halfway through the same touch.
void TouchDispatcher::resetFinished()
{
    auto active = m_active;
    for (const auto& recognizer : active)
        if (recognizer->isFinished() && recognizer->m_touches.empty())
            forget(*recognizer);
}

// Ends the recogniser's part in the sequence and makes it ready for the next. The local reference
// is needed because m_active may hold the last one.
void TouchDispatcher::forget(GestureRecognizer& recognizer)
{
    auto keepAlive = recognizer.weak_from_this().lock();
    std::erase_if(m_active, [&](const auto& r) { return r.get() == &recognizer; });
    // Its state is about to become Possible again, and a record still listing it would take it for
    // undecided and hold the touch back.
    for (const auto& entry : m_records)
        std::erase_if(entry->recognizers, [&](const auto& weak) {
            auto r = weak.lock();
            return !r || r.get() == &recognizer;
        });
    recognizer.cancelTimers();
    recognizer.reset();
    recognizer.m_state = State::Possible;
    recognizer.m_hasPendingState = false;
    recognizer.m_touches.clear();
    recognizer.m_sequenceTouches.clear();
}

// Attachment.

void TouchDispatcher::recognizerDidChangeView(GestureRecognizer& recognizer, View* view)
{
    auto previous = recognizer.view();
    if (view && previous && previous.get() != view)
        previous->removeGestureRecognizer(&recognizer);
    if (!view) {
        recognizerWasDisabled(recognizer);
        recognizer.m_view.reset();
        return;
    }
    recognizer.m_view = view->shared();
}

// Ends the gesture at once, even with fingers still down: a begun one is cancelled, an undecided
// one fails. Inside an event the running dispatch() settles the rest; otherwise it is done here,
// since others may have been waiting for this failure.
void TouchDispatcher::recognizerWasDisabled(GestureRecognizer& recognizer)
{
    bool active = std::any_of(
        m_active.begin(), m_active.end(), [&](const auto& r) { return r.get() == &recognizer; });
    if (!active)
        return;
    if (recognizer.m_state == State::Began || recognizer.m_state == State::Changed)
        recognizer.applyState(State::Cancelled);
    else if (recognizer.m_state == State::Possible)
        fail(recognizer);
    forget(recognizer);
    if (m_dispatchDepth == 0)
        settle();
}

} // namespace ui
