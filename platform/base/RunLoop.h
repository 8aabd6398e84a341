#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace base {

// The main run loop is GLib's default main context, run on the process's main thread (the thread
// that ran the program's static initialisers, that is main()). Queued work, delayed calls, timers
// (Timer.h) and display-link ticks (DisplayLink.h) all run there; BackgroundQueue.h runs work
// elsewhere and posts results back with runOnMain.

bool isMainThread();

// Runs `work` at once when called on the main thread, else queues it on the main loop.
void runOnMain(std::function<void()> work);

// Always queues `work` on the main loop, even when called on the main thread.
void post(std::function<void()> work);

// The modes a delayed call, timer or display link runs in. While the loop tracks a touch (a
// scroll view is being dragged) only work in the common modes runs; default-mode work waits until
// tracking ends.
enum class RunLoopMode { Default, Common };

class RunLoop {
public:
    using CallId = uint64_t;

    static RunLoop& main();

    // Queued work runs in order of queuing, from any thread.
    void post(std::function<void()> work);

    // Runs `work` after `delaySeconds` (0: at the next turn of the loop). `owner` (any pointer,
    // only compared) and `key` let the call be cancelled with the others of its owner. Safe from
    // any thread.
    CallId performAfter(double delaySeconds, std::function<void()> work, const void* owner = nullptr,
        RunLoopMode mode = RunLoopMode::Default, std::string key = {});
    void cancelDelayedCall(CallId id);
    // Every pending delayed call of `owner`, or only those scheduled with `key`.
    void cancelDelayedCalls(const void* owner);
    void cancelDelayedCalls(const void* owner, std::string_view key);

    // Touch tracking: scroll views enter when a drag begins and leave when it ends (nestable).
    void enterTrackingMode();
    void leaveTrackingMode();
    bool isTracking() const;

    // Seconds on the loop's clock: monotonic real time, or the manual clock's time.
    double now() const;

    // The manual clock stops time for the loop: delayed calls, timers and display-link ticks fire
    // only when advance() moves it. It starts at the real time of the switch; switching back
    // keeps the remaining delay of everything pending.
    void setManualClock(bool manual);
    bool isManualClock() const;

    // Manual clock only: moves time forward by `seconds`, firing everything that falls due in
    // time order with now() at each one's time, and running queued work between them. Work
    // scheduled by a firing callback inside the span fires within the same advance.
    void advance(double seconds);

    // Runs queued work and the calls already due now, including work they queue, until nothing
    // is left.
    void drain();

    // Iterates GLib's default main context (real sockets, WebKit, queued work) until `condition`
    // holds or `limitSeconds` of real time pass; answers whether it held. On the main thread;
    // elsewhere it just waits for the condition.
    bool runUntil(const std::function<bool()>& condition, double limitSeconds);

    // Tests: drops every queued work item, delayed call, timer and display link, and leaves
    // tracking mode.
    void resetForTesting();

private:
    friend class Timer;
    friend class DisplayLink;
    struct Impl;

    RunLoop();
    ~RunLoop() = delete;

    // Used by timers and display links: one-shot entries at an absolute time of the loop clock
    // (nanoseconds); ids of unscheduled entries are never reused.
    CallId schedule(int64_t fireTimeNs, RunLoopMode mode, std::function<void()> action, const void* owner,
        std::string key);
    bool unschedule(CallId id);
    bool isScheduled(CallId id) const;
    int64_t nowNs() const;

    std::unique_ptr<Impl> m_impl;
};

} // namespace base
