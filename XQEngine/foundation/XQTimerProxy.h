#pragma once

#include "platform/base/Timer.h"

#include <functional>
#include <memory>

// What a timer fires at instead of its owner: the proxy holds its target weakly, so the timer
// (which holds the proxy) never keeps the owner alive. A message for a target that is gone is
// dropped. Main thread only.
class XQTimerProxy {
public:
    using Handler = std::function<void()>;

    XQTimerProxy(std::weak_ptr<void> target, Handler handler, bool repeat)
        : m_target(std::move(target))
        , m_handler(std::move(handler))
        , m_repeat(repeat)
    {
    }

    std::shared_ptr<void> target() const { return m_target.lock(); }
    void setTarget(std::weak_ptr<void> target) { m_target = std::move(target); }
    const std::shared_ptr<base::Timer>& timer() const { return m_timer; }
    void setTimer(std::shared_ptr<base::Timer> timer) { m_timer = std::move(timer); }
    const Handler& handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat) { m_repeat = repeat; }

    // Hands `message` the target when it is still alive (true), else drops it (false).
    template <class Target> bool forward(const std::function<void(Target&)>& message) const
    {
        auto alive = std::static_pointer_cast<Target>(m_target.lock());
        if (!alive)
            return false;
        message(*alive);
        return true;
    }

private:
    std::weak_ptr<void> m_target;
    std::shared_ptr<base::Timer> m_timer;
    Handler m_handler;
    bool m_repeat = false;
};
