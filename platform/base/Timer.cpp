#include "platform/base/Timer.h"

#include <algorithm>
#include <cmath>

namespace base {

namespace {
    constexpr int64_t minimumIntervalNs = 100'000;
    constexpr double maximumIntervalSeconds = 1e9;
} // namespace

std::shared_ptr<Timer> Timer::schedule(
    double intervalSeconds, bool repeats, Callback callback, RunLoopMode mode)
{
    int64_t intervalNs = minimumIntervalNs;
    if (intervalSeconds > 0)
        intervalNs = std::max(minimumIntervalNs,
            static_cast<int64_t>(std::llround(std::min(intervalSeconds, maximumIntervalSeconds) * 1e9)));
    std::shared_ptr<Timer> timer(new Timer(intervalNs, repeats, std::move(callback), mode));
    timer->arm(RunLoop::main().nowNs() + intervalNs);
    return timer;
}

Timer::Timer(int64_t intervalNs, bool repeats, Callback callback, RunLoopMode mode)
    : m_intervalNs(intervalNs)
    , m_repeats(repeats)
    , m_mode(mode)
    , m_callback(std::move(callback))
{
}

void Timer::arm(int64_t fireTimeNs)
{
    // The entry holds the timer strongly: a scheduled timer lives on without other owners.
    auto self = shared_from_this();
    RunLoop::CallId entry = RunLoop::main().schedule(
        fireTimeNs, m_mode, [self, fireTimeNs] { self->fire(fireTimeNs); }, nullptr, {});
    bool stillValid;
    {
        std::lock_guard lock(m_mutex);
        m_entry = entry;
        stillValid = m_valid;
    }
    if (!stillValid) // invalidated from another thread while re-arming
        RunLoop::main().unschedule(entry);
}

void Timer::fire(int64_t scheduledNs)
{
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        callback = m_callback; // a copy: the callback may invalidate, which drops m_callback
        if (!m_repeats) {
            m_valid = false;
            m_callback = nullptr;
        }
    }
    if (m_repeats) {
        int64_t now = RunLoop::main().nowNs();
        int64_t next = scheduledNs + m_intervalNs;
        if (next <= now)
            next = scheduledNs + ((now - scheduledNs) / m_intervalNs + 1) * m_intervalNs;
        arm(next);
    }
    if (callback)
        callback(*this);
}

void Timer::invalidate()
{
    RunLoop::CallId entry;
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        m_valid = false;
        entry = m_entry;
        callback.swap(m_callback);
    }
    // Both run outside the lock: the callback's captures may have destructors that reach back.
    RunLoop::main().unschedule(entry);
}

bool Timer::isValid() const
{
    RunLoop::CallId entry;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return false;
        entry = m_entry;
    }
    // A reset of the run loop drops timers without telling them.
    return RunLoop::main().isScheduled(entry);
}

} // namespace base
