/*
 * Turns a transition into a stream of progress values. animateTransition sets up the start state
 * and hands over to play, whose display link callback sends each eased value through setProgress
 * to the subclass's applyProgress. The link in m_link marks a running play, and stop clears it.
 * Instances must be owned by a shared_ptr, as shared_from_this is used to keep them alive.
 */
#include "platform/ui/ProgressTransitionAnimator.h"

#include "platform/base/DisplayLink.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/TransitionContext.h"

#include <algorithm>

namespace ui {

ProgressTransitionAnimator::~ProgressTransitionAnimator()
{
    stop();
}

void ProgressTransitionAnimator::setProgress(TransitionContext& context, double progress)
{
    m_progress = progress;
    applyProgress(context, progress);
}

void ProgressTransitionAnimator::animateTransition(TransitionContext& context)
{
    prepareTransition(context);
    setProgress(context, 0);
    auto self = shared_from_this();
    auto shared = context.shared_from_this();
    play(shared, 0, 1, transitionDuration(context), m_timing, [self, shared] {
        bool completed = !shared->transitionWasCancelled();
        self->endTransition(*shared, completed);
        shared->completeTransition(completed);
    });
}

void ProgressTransitionAnimator::play(const std::shared_ptr<TransitionContext>& context, double from,
    double to, double seconds, const TimingFunction& timing, std::function<void()> done)
{
    stop();
    // Written as a negation so that a NaN duration also ends at once.
    if (!(seconds > 0)) {
        setProgress(*context, to);
        if (done)
            done();
        return;
    }
    double start = base::RunLoop::main().now();
    // The link holds the animator and the context until the play ends; stop() releases them.
    auto self = shared_from_this();
    m_link
        = base::DisplayLink::create([self, context, from, to, seconds, timing, start, done = std::move(done)](
                                        base::DisplayLink& link, double timestamp) {
              // With start 10 and 0.4 seconds, timestamp 10.1 gives 0.25; a late frame is held at
              // 1.
              double fraction = std::clamp((timestamp - start) / seconds, 0.0, 1.0);
              self->setProgress(*context, from + (to - from) * timing.evaluate(fraction));
              if (fraction < 1)
                  return;
              link.invalidate();
              // Applying the progress may have started another play, whose link must stay.
              // Clearing comes before done, so done sees no play running and can start one.
              if (self->m_link.get() == &link)
                  self->m_link.reset();
              if (done)
                  done();
          });
}

void ProgressTransitionAnimator::stop()
{
    if (!m_link)
        return;
    auto link = std::move(m_link);
    m_link.reset();
    link->invalidate();
}

} // namespace ui
