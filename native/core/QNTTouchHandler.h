#pragma once

#include "platform/base/Value.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>

class QNTComponent;

// Turns the touches on a component's view into the page script's "touchstart", "touchmove",
// "touchend", "touchcancel", "click" and "longpress", and shows the component's active state
// while a finger is down. It watches touches without ever recognising, so the views under it and
// the scroll views around it keep working. "touchcancel" is fired only for a sequence that was
// really cancelled (the system took the touch away), not after every sequence. Main thread.
class QNTTouchHandler : public ui::GestureRecognizer, public ui::GestureRecognizerDelegate {
public:
    static constexpr double longPressDelay = 0.5;

    // A handler for the component (allowed movement 10 points), its own delegate, not cancelling
    // the touches of its view.
    static std::shared_ptr<QNTTouchHandler> initWithComponent(const std::shared_ptr<QNTComponent>& component);
    explicit QNTTouchHandler(const std::shared_ptr<QNTComponent>& component);

    std::shared_ptr<QNTComponent> component() const { return m_component.lock(); }

    // Adds the handler to the view unless it is attached to a view already; removes it from the
    // view it is attached to. A removal asked for while the handler delivers one of its events
    // (the page's listener takes itself off) waits until that delivery has ended, and an attach
    // to the same view before then cancels it: the touch goes on as the page now listens.
    void attachToView(const std::shared_ptr<ui::View>& view);
    void detachFromView(const std::shared_ptr<ui::View>& view);

    bool listenClick() const { return m_listenClick; }
    void setListenClick(bool value) { m_listenClick = value; }
    bool listenTouchStart() const { return m_listenTouchStart; }
    void setListenTouchStart(bool value) { m_listenTouchStart = value; }
    bool listenTouchMove() const { return m_listenTouchMove; }
    void setListenTouchMove(bool value) { m_listenTouchMove = value; }
    bool listenTouchEnd() const { return m_listenTouchEnd; }
    void setListenTouchEnd(bool value) { m_listenTouchEnd = value; }
    bool listenTouchCancel() const { return m_listenTouchCancel; }
    void setListenTouchCancel(bool value) { m_listenTouchCancel = value; }
    bool listenLongPress() const { return m_listenLongPress; }
    void setListenLongPress(bool value) { m_listenLongPress = value; }
    bool listensToAny() const
    {
        return m_listenClick || m_listenTouchStart || m_listenTouchMove || m_listenTouchEnd
            || m_listenTouchCancel || m_listenLongPress;
    }

    bool isHighlighted() const { return m_isHighlighted; }
    double allowableMovement() const { return m_allowableMovement; }

    // The touch parameter ({"detail", "touches", "changedTouches"}) of a set of touches, fired on
    // the component with the component as target.
    void updateAndDispatchTouches(const ui::TouchSet& touches, const std::string& eventName);
    base::Value touchParameter(const ui::TouchSet& touches) const;

    // ui::GestureRecognizerDelegate: whether a new touch is watched.
    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) override;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;
    void reset() override;

private:
    // Held while the handler delivers a touch callback or its long press.
    class Delivery {
    public:
        explicit Delivery(QNTTouchHandler& handler);
        ~Delivery();

    private:
        QNTTouchHandler& m_handler;
        // The page's listener may drop the component's last hold on the handler.
        std::shared_ptr<ui::GestureRecognizer> m_keepAlive;
    };

    void enterActiveState();
    void leaveActiveState();
    void fireClick(const ui::TouchSet& touches);
    void longPressFired();
    void cancelLongPress();
    // A scroll view among the ancestors of the view (up to the window) that is dragging or
    // decelerating (with `dragging` false: decelerating only).
    bool scrollingAncestor(bool dragging) const;

    std::weak_ptr<QNTComponent> m_component;
    bool m_listenClick = false;
    bool m_listenTouchStart = false;
    bool m_listenTouchMove = false;
    bool m_listenTouchEnd = false;
    bool m_listenTouchCancel = false;
    bool m_listenLongPress = false;
    bool m_isHighlighted = false;
    bool m_shouldFire = false;
    bool m_longPressFired = false;
    bool m_longPressPending = false;
    bool m_sequenceOpen = false;
    int m_delivering = 0;
    bool m_detachWaiting = false;
    ui::Point m_prePoint;
    double m_allowableMovement = 10;
    ui::TouchSet m_lastTouches;
};
