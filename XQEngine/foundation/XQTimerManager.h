#pragma once

#include "XQEngine/foundation/XQTimerProxy.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Timers by number: each fires its handler on the main run loop in the common mode (so it also
// fires while views track a touch or scroll), through a proxy that holds the manager weakly.
// Ids count from 1; stopAllTimer starts them again from 1. Destroying the manager stops every
// timer. Main thread only.
class XQTimerManager : public std::enable_shared_from_this<XQTimerManager> {
public:
    using TimerDict = std::map<uint64_t, std::shared_ptr<XQTimerProxy>>;

    static std::shared_ptr<XQTimerManager> create() { return std::make_shared<XQTimerManager>(); }
    ~XQTimerManager();

    // A new timer of `interval` seconds; its id at once. The timer joins the run loop on the next
    // turn of the loop.
    uint64_t startTimerWithInterval(float interval, bool repeat, std::function<void()> handler);
    void stopTimer(uint64_t timerId);
    void stopAllTimer();
    // The action of every timer: runs the handler of the timer `timerId` (the timer's user
    // information); a one-shot timer's entry goes once it has fired.
    void handleTimer(uint64_t timerId);

    // The last id given (0 before the first).
    uint64_t timerId() const { return m_timerId; }
    void setTimerId(uint64_t timerId) { m_timerId = timerId; }
    // None until the first timer starts.
    const std::optional<TimerDict>& timerDict() const { return m_timerDict; }

private:
    uint64_t m_timerId = 0;
    std::optional<TimerDict> m_timerDict;
};
