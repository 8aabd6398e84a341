#pragma once

#include <memory>
#include <string_view>

class XQObject;
namespace base {
class Timer;
}

// Lets a timer call its owner without keeping it alive: the proxy holds its target weakly and the
// timer strongly; the script timer object makes the timer fire into the proxy. A fire message
// reaches the target when it is still there and answers the selector; otherwise it is dropped.
class QNTTimerProxy {
public:
    std::shared_ptr<XQObject> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<XQObject>& target) { m_target = target; }
    const std::shared_ptr<base::Timer>& timer() const { return m_timer; }
    void setTimer(std::shared_ptr<base::Timer> timer) { m_timer = std::move(timer); }

    // Whether the message would reach the target.
    bool respondsToSelector(std::string_view selector) const;
    // Forwards the message; answers whether it reached the target.
    bool forward(std::string_view selector);

private:
    std::weak_ptr<XQObject> m_target;
    std::shared_ptr<base::Timer> m_timer;
};
