#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>

namespace base {

// A timer on the main run loop. While valid the run loop keeps it (and so its callback and what
// the callback holds) alive; invalidate() releases both. A one-shot timer is invalid once it has
// fired. A repeating timer fires at whole multiples of its interval from its start and, when the
// loop was too busy to fire it, skips the times it missed instead of firing them in a burst (the
// manual clock never misses any).
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Intervals below 0.1 ms are raised to 0.1 ms.
    static std::shared_ptr<Timer> schedule(
        double intervalSeconds, bool repeats, Callback callback, RunLoopMode mode = RunLoopMode::Default);

    // Safe from the timer's own callback and from the callbacks of others.
    void invalidate();
    bool isValid() const;

    double interval() const { return static_cast<double>(m_intervalNs) / 1e9; }
    bool repeats() const { return m_repeats; }
    RunLoopMode mode() const { return m_mode; }

private:
    Timer(int64_t intervalNs, bool repeats, Callback callback, RunLoopMode mode);
    void arm(int64_t fireTimeNs);
    void fire(int64_t scheduledNs);

    const int64_t m_intervalNs;
    const bool m_repeats;
    const RunLoopMode m_mode;
    mutable std::mutex m_mutex;
    Callback m_callback;
    bool m_valid { true };
    RunLoop::CallId m_entry { 0 };
};

} // namespace base
