#pragma once

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>

namespace ui {

class TransitionAnimator;
class View;
class ViewController;

// What an animator gets to animate one transition: the container view, the two controllers and
// their views, and where the views start and end. The controller that runs the transition makes
// it; the animator (or the interaction object driving it) reports back through it.
class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
public:
    struct Setup {
        std::shared_ptr<View> containerView;
        std::shared_ptr<ViewController> fromViewController;
        std::shared_ptr<ViewController> toViewController;
        std::shared_ptr<View> fromView; // null when the from-view stays where it is
        std::shared_ptr<View> toView; // null when the to-view is not moved (a dismissal over a kept view)
        Rect fromInitialFrame;
        Rect fromFinalFrame; // empty when the animator decides
        Rect toInitialFrame; // empty when the animator decides
        Rect toFinalFrame;
        bool animated = true;
        bool interactive = false;
    };
    using CompletionHandler = std::function<void(bool didComplete)>;

    static std::shared_ptr<TransitionContext> create(Setup setup, CompletionHandler handler);

    const std::shared_ptr<View>& containerView() const { return m_setup.containerView; }
    const std::shared_ptr<ViewController>& fromViewController() const { return m_setup.fromViewController; }
    const std::shared_ptr<ViewController>& toViewController() const { return m_setup.toViewController; }
    const std::shared_ptr<View>& fromView() const { return m_setup.fromView; }
    const std::shared_ptr<View>& toView() const { return m_setup.toView; }
    // The frames of either controller's view; an empty rectangle for another controller.
    Rect initialFrame(const ViewController* controller) const;
    Rect finalFrame(const ViewController* controller) const;

    bool isAnimated() const { return m_setup.animated; }
    bool isInteractive() const { return m_setup.interactive; }
    bool transitionWasCancelled() const { return m_cancelled; }

    // Interaction objects report the progress of an interactive transition here (percent 0 to 1);
    // finishing or cancelling ends the interactive part (the animator still completes).
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();
    double percentComplete() const { return m_percent; }

    // The animator calls this once when its animation is over; later calls do nothing.
    void completeTransition(bool didComplete);
    bool isCompleted() const { return m_completed; }

private:
    TransitionContext(Setup setup, CompletionHandler handler)
        : m_setup(std::move(setup))
        , m_handler(std::move(handler))
    {
    }

    Setup m_setup;
    CompletionHandler m_handler;
    double m_percent = 0;
    bool m_cancelled = false;
    bool m_completed = false;
};

} // namespace ui
