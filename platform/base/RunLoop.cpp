/*
 * Runs posted work and delayed calls on the main thread from a single GLib source. Posted work
 * waits in a queue and delayed calls in a map sorted by due time; each change to them recomputes
 * the source's ready time, which is what wakes GLib. An item is taken out under the mutex and run
 * after it is released, so work may post, schedule, cancel or run a nested loop. With the manual
 * clock on, time stands still except in advance(), which fires delayed calls one by one at their
 * own times. Methods ending in Locked expect the caller to hold the mutex.
 */
#include "platform/base/RunLoop.h"

#include "platform/base/Log.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace base {

namespace {

    std::thread::id mainThreadId()
    {
        // The first call fixes the id for the rest of the process.
        static const std::thread::id id = std::this_thread::get_id();
        return id;
    }

    // Static initialisers run on the main thread, before main(): fix the main thread there, so that a
    // background thread touching the run loop first cannot claim it.
    const struct MainThreadMarker {
        MainThreadMarker() { mainThreadId(); }
    } mainThreadMarker;

    int64_t realNowNs()
    {
        // GLib counts in microseconds, so the clock's nanosecond values move in steps of 1000.
        return g_get_monotonic_time() * 1000;
    }

    int64_t secondsToNs(double seconds)
    {
        // Written as a negated test so that NaN, like zero and negative delays, means no delay.
        if (!(seconds > 0))
            return 0;
        constexpr double limitSeconds = 1e8; // about three years; keeps the sum with now() in range
        return static_cast<int64_t>(std::llround(std::min(seconds, limitSeconds) * 1e9));
    }

    // Work runs from C (GLib) frames: nothing may unwind through them.
    void invokeSafely(const std::function<void()>& work)
    {
        if (!work)
            return;
        try {
            work();
        } catch (const std::exception& error) {
            Log::line(std::string("run loop: uncaught exception: ") + error.what());
        } catch (...) {
            Log::line("run loop: uncaught exception");
        }
    }

    // Bounds all the steps of drain(), and in advance() the posted items run before each delayed
    // call, so that work which keeps posting itself cannot hold either loop forever.
    constexpr int drainStepLimit = 100000;

} // namespace

struct RunLoop::Impl {
    struct Key {
        int64_t time;
        CallId id; // ids grow, so equal times keep the order of scheduling
        bool operator<(const Key& other) const
        {
            return time != other.time ? time < other.time : id < other.id;
        }
    };
    struct Entry {
        RunLoopMode mode;
        std::function<void()> action;
        const void* owner;
        std::string key;
    };

    mutable std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::map<Key, Entry> entries;
    // The due time of each pending id. With it a call can be found in entries, whose key needs
    // both time and id, so the two maps must change together.
    std::unordered_map<CallId, int64_t> entryTimes;
    CallId nextId = 1;
    int trackingDepth = 0;
    bool manual = false;
    int64_t manualNow = 0;
    GSource* source = nullptr;
    // The value last given to GLib, in microseconds; -1 means never, as the constructor also sets
    // it.
    gint64 readyTime = -1;

    // GLib allocates this struct by the size passed to g_source_new() and hands back a GSource
    // pointer, so base must stay the first member for the casts to hold.
    struct LoopSource {
        GSource base;
        Impl* impl;
    };
    static gboolean dispatchSource(GSource* source, GSourceFunc, gpointer)
    {
        reinterpret_cast<LoopSource*>(source)->impl->dispatchTurn();
        return G_SOURCE_CONTINUE;
    }
    // Without prepare and check functions, the ready time alone decides when GLib dispatches the
    // source.
    static inline GSourceFuncs sourceFuncs = { nullptr, nullptr, dispatchSource, nullptr, nullptr, nullptr };

    int64_t nowLocked() const { return manual ? manualNow : realNowNs(); }

    bool eligibleLocked(const Entry& entry) const
    {
        return trackingDepth == 0 || entry.mode == RunLoopMode::Common;
    }

    // The earliest entry that may run in the current mode, due at or before `limit`, scheduled
    // before `idLimit`.
    std::map<Key, Entry>::iterator firstEligibleLocked(int64_t limit, CallId idLimit)
    {
        // The map is sorted by time, so the scan can stop at the first entry past the limit.
        // Entries the tracking mode holds back are stepped over, not removed, and later Common
        // ones may run ahead of them.
        for (auto it = entries.begin(); it != entries.end() && it->first.time <= limit; ++it) {
            if (it->first.id < idLimit && eligibleLocked(it->second))
                return it;
        }
        return entries.end();
    }

    // The GLib source wakes the loop when queued work waits or the next eligible entry is due; under
    // the manual clock only entries already due count, as time moves only in advance().
    void updateReadyTimeLocked()
    {
        // For GLib, -1 is never and 0 is at once.
        gint64 wanted = -1;
        if (!queue.empty()) {
            wanted = 0;
        } else if (manual) {
            if (firstEligibleLocked(manualNow, std::numeric_limits<CallId>::max()) != entries.end())
                wanted = 0;
        } else {
            auto it = firstEligibleLocked(
                std::numeric_limits<int64_t>::max(), std::numeric_limits<CallId>::max());
            // Rounds up to whole microseconds: an entry due at 1500 ns gives (1500 + 999) / 1000 =
            // 2. Rounding down would wake the loop at 1, before the entry is due, and the turn
            // would find nothing to fire.
            if (it != entries.end())
                wanted = std::max<gint64>(0, (it->first.time + 999) / 1000);
        }
        if (wanted == readyTime)
            return;
        // Remembered so that an unchanged value costs no GLib call; a changed one can also wake a
        // loop that is blocked on the main thread.
        readyTime = wanted;
        g_source_set_ready_time(source, wanted);
    }

    CallId scheduleLocked(int64_t time, Entry entry)
    {
        // Ids start at 1, which leaves 0 free for performAfter() to say that nothing was
        // scheduled.
        CallId id = nextId++;
        entries.emplace(Key { time, id }, std::move(entry));
        entryTimes.emplace(id, time);
        updateReadyTimeLocked();
        return id;
    }

    // Removed entries are handed back so that their closures are destroyed outside the lock:
    // a destructor may well call back into the run loop.
    std::vector<Entry> removeIfLocked(const std::function<bool(const Entry&)>& predicate)
    {
        std::vector<Entry> removed;
        for (auto it = entries.begin(); it != entries.end();) {
            if (predicate(it->second)) {
                entryTimes.erase(it->first.id);
                removed.push_back(std::move(it->second));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        if (!removed.empty())
            updateReadyTimeLocked();
        return removed;
    }

    bool runOnePosted()
    {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            if (queue.empty())
                return false;
            // Leaves the queue before it runs, so a nested loop started by this work cannot run it
            // again.
            work = std::move(queue.front());
            queue.pop_front();
            updateReadyTimeLocked();
        }
        invokeSafely(work);
        return true;
    }

    // Fires the earliest eligible entry due at or before `limit`; under the manual clock, time
    // moves to the entry's time first.
    bool fireOneDue(int64_t limit, CallId idLimit = std::numeric_limits<CallId>::max())
    {
        Entry entry;
        {
            std::lock_guard lock(mutex);
            auto it = firstEligibleLocked(limit, idLimit);
            if (it == entries.end())
                return false;
            // Time never moves back: at 5 s, an overdue entry for 3 s runs with the clock still at
            // 5 s.
            if (manual)
                manualNow = std::max(manualNow, it->first.time);
            // The entry leaves both maps before its action runs, so inside the action
            // isScheduled() is false for its id and cancelling it finds nothing.
            entryTimes.erase(it->first.id);
            entry = std::move(it->second);
            entries.erase(it);
            updateReadyTimeLocked();
        }
        invokeSafely(entry.action);
        return true;
    }

    // One turn, from the GLib source: what was queued and due when the turn began. Each item is
    // taken from the shared queue on its own, so that a nested loop run by one of them serves
    // the rest.
    void dispatchTurn()
    {
        size_t queued;
        CallId idLimit;
        {
            std::lock_guard lock(mutex);
            queued = queue.size();
            // Calls scheduled during this turn get this id or a higher one and wait for the next
            // turn. A call that reschedules itself without delay therefore cannot keep GLib's
            // other sources from running.
            idLimit = nextId;
        }
        // Work posted meanwhile waits for a later turn; the loop ends early when a nested loop has
        // already emptied the queue.
        for (size_t i = 0; i < queued && runOnePosted(); ++i) { }
        int64_t limit;
        {
            std::lock_guard lock(mutex);
            // Read after the posted work has run, so calls that came due during it still fire in
            // this turn, then held fixed so that the turn ends.
            limit = nowLocked();
        }
        while (fireOneDue(limit, idLimit)) { }
        std::lock_guard lock(mutex);
        updateReadyTimeLocked();
    }
};

namespace {

    // Wakes a blocking iteration of runUntil() when its limit passes.
    GSourceFuncs wakeSourceFuncs = { nullptr, nullptr,
        [](GSource* source, GSourceFunc, gpointer) -> gboolean {
            // Switches the ready time off, as a time in the past would make GLib dispatch this
            // source again on every iteration.
            g_source_set_ready_time(source, -1);
            return G_SOURCE_CONTINUE;
        },
        nullptr, nullptr, nullptr };

} // namespace

RunLoop::RunLoop()
    : m_impl(std::make_unique<Impl>())
{
    GSource* source = g_source_new(&Impl::sourceFuncs, sizeof(Impl::LoopSource));
    // Must be set before the source is attached, since dispatchSource() follows this plain pointer
    // without a test.
    reinterpret_cast<Impl::LoopSource*>(source)->impl = m_impl.get();
    g_source_set_name(source, "xq-run-loop");
    // GLib otherwise blocks a source while it is being dispatched, and a runUntil() called from
    // run-loop work would then never see posted work or delayed calls.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_ready_time(source, -1);
    m_impl->source = source;
    // A null context is GLib's default one, the same that runUntil() iterates.
    g_source_attach(source, nullptr);
}

RunLoop& RunLoop::main()
{
    // Never destroyed: work may be queued from other threads until the process ends.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

void RunLoop::post(std::function<void()> work)
{
    if (!work)
        return;
    std::lock_guard lock(m_impl->mutex);
    m_impl->queue.push_back(std::move(work));
    m_impl->updateReadyTimeLocked();
}

RunLoop::CallId RunLoop::performAfter(
    double delaySeconds, std::function<void()> work, const void* owner, RunLoopMode mode, std::string key)
{
    if (!work)
        return 0;
    std::lock_guard lock(m_impl->mutex);
    // A delay of zero or less is due at once, but still runs from the loop and not inside this
    // call.
    int64_t time = m_impl->nowLocked() + secondsToNs(delaySeconds);
    return m_impl->scheduleLocked(time, Impl::Entry { mode, std::move(work), owner, std::move(key) });
}

void RunLoop::cancelDelayedCall(CallId id)
{
    unschedule(id);
}

void RunLoop::cancelDelayedCalls(const void* owner)
{
    if (!owner)
        return;
    std::vector<Impl::Entry> removed;
    {
        std::lock_guard lock(m_impl->mutex);
        removed = m_impl->removeIfLocked([owner](const Impl::Entry& entry) { return entry.owner == owner; });
    }
}

void RunLoop::cancelDelayedCalls(const void* owner, std::string_view key)
{
    if (!owner)
        return;
    std::vector<Impl::Entry> removed;
    {
        std::lock_guard lock(m_impl->mutex);
        // Keys must be equal, so an empty key cancels only the owner's calls scheduled without
        // one.
        removed = m_impl->removeIfLocked(
            [owner, key](const Impl::Entry& entry) { return entry.owner == owner && entry.key == key; });
    }
}

void RunLoop::enterTrackingMode()
{
    std::lock_guard lock(m_impl->mutex);
    // A depth and not a flag, so nested tracking ends with the outermost leave. The ready time
    // follows because the mode decides which entries may wake the loop.
    ++m_impl->trackingDepth;
    m_impl->updateReadyTimeLocked();
}

void RunLoop::leaveTrackingMode()
{
    std::lock_guard lock(m_impl->mutex);
    // A leave without a matching enter changes nothing, for instance one that comes after
    // resetForTesting() has zeroed the depth.
    if (m_impl->trackingDepth > 0)
        --m_impl->trackingDepth;
    m_impl->updateReadyTimeLocked();
}

bool RunLoop::isTracking() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->trackingDepth > 0;
}

double RunLoop::now() const
{
    return static_cast<double>(nowNs()) / 1e9;
}

int64_t RunLoop::nowNs() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->nowLocked();
}

void RunLoop::setManualClock(bool manual)
{
    std::lock_guard lock(m_impl->mutex);
    Impl& impl = *m_impl;
    if (manual == impl.manual)
        return;
    if (manual) {
        // Manual time starts at the real time, so pending calls keep their remaining delay without
        // being moved.
        impl.manualNow = realNowNs();
    } else {
        // Keep what is left of every delay: shift the pending entries onto real time.
        int64_t offset = realNowNs() - impl.manualNow;
        std::map<Impl::Key, Impl::Entry> shifted;
        // For example, with manual time at 10 s and real time at 50 s the offset is 40 s, and a
        // call due at 12 s moves to 52 s, still 2 s away. Ids stay the same, so callers can still
        // cancel.
        for (auto& [key, entry] : impl.entries) {
            shifted.emplace(Impl::Key { key.time + offset, key.id }, std::move(entry));
            // Must move along with the key, or unschedule() would look under the old time and miss
            // the entry.
            impl.entryTimes[key.id] = key.time + offset;
        }
        impl.entries = std::move(shifted);
    }
    impl.manual = manual;
    impl.updateReadyTimeLocked();
}

bool RunLoop::isManualClock() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->manual;
}

void RunLoop::advance(double seconds)
{
    int64_t target;
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->manual) {
            // Marks the real clock; the log line and drain() below take the mutex themselves, so
            // they have to wait until it is released.
            target = -1;
        } else {
            target = m_impl->manualNow + secondsToNs(seconds);
        }
    }
    if (target < 0) {
        Log::line("run loop: advance() needs the manual clock");
        drain();
        return;
    }
    // Posted work runs before each delayed call, so what one call posts is done before time moves
    // on to the next. With calls due 1 s and 2 s ahead, advance(3) runs them with now() at 1 s and
    // 2 s, then moves on to 3 s. Calls scheduled on the way fire too when due by the target.
    do {
        for (int step = 0; step < drainStepLimit && m_impl->runOnePosted(); ++step) { }
    } while (m_impl->fireOneDue(target));
    {
        std::lock_guard lock(m_impl->mutex);
        // The maximum matters when an action has itself called advance() and moved the clock past
        // this target.
        m_impl->manualNow = std::max(m_impl->manualNow, target);
        m_impl->updateReadyTimeLocked();
    }
    drain();
}

void RunLoop::drain()
{
    for (int step = 0; step < drainStepLimit; ++step) {
        if (m_impl->runOnePosted())
            continue;
        // Reached only with an empty queue, so posted work goes first. The time is read anew at
        // each step, so under the real clock calls that come due while draining are fired as well.
        if (!m_impl->fireOneDue(nowNs()))
            return;
    }
    Log::line("run loop: drain() stopped after too many steps (work keeps re-queuing itself)");
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double limitSeconds)
{
    // Measured in real time even under the manual clock, so the wait still ends when manual time
    // stands still.
    const int64_t deadline = realNowNs() + secondsToNs(limitSeconds);
    // Another thread must not run the loop's work, so it only polls the condition. Either way the
    // condition is tested at least once, even with a limit of zero.
    if (!isMainThread()) {
        while (!condition()) {
            if (realNowNs() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The iteration below blocks until some source is ready; without this one it could sleep past
    // the deadline.
    GSource* wake = g_source_new(&wakeSourceFuncs, sizeof(GSource));
    g_source_set_ready_time(wake, (deadline + 999) / 1000);
    g_source_attach(wake, nullptr);

    GMainContext* context = g_main_context_default();
    bool held = condition();
    while (!held && realNowNs() < deadline) {
        g_main_context_iteration(context, TRUE);
        // Tested only after an iteration, so a change made by another thread that does not wake
        // the loop is noticed at the next wake or at the deadline.
        held = condition();
    }
    // Destroying detaches the source from the context; the unref then drops the reference held
    // since g_source_new().
    g_source_destroy(wake);
    g_source_unref(wake);
    return held;
}

void RunLoop::resetForTesting()
{
    // Swapped out under the lock and destroyed after it, as closures may call back in. The clock
    // mode and nextId stay, so ids from before the reset match no later call.
    std::deque<std::function<void()>> queue;
    std::map<Impl::Key, Impl::Entry> entries;
    {
        std::lock_guard lock(m_impl->mutex);
        queue.swap(m_impl->queue);
        entries.swap(m_impl->entries);
        m_impl->entryTimes.clear();
        m_impl->trackingDepth = 0;
        m_impl->updateReadyTimeLocked();
    }
}

RunLoop::CallId RunLoop::schedule(
    int64_t fireTimeNs, RunLoopMode mode, std::function<void()> action, const void* owner, std::string key)
{
    std::lock_guard lock(m_impl->mutex);
    // Takes a point on this loop's clock, not a delay; a time already past is due at once.
    return m_impl->scheduleLocked(fireTimeNs, Impl::Entry { mode, std::move(action), owner, std::move(key) });
}

bool RunLoop::unschedule(CallId id)
{
    Impl::Entry removed;
    {
        std::lock_guard lock(m_impl->mutex);
        auto time = m_impl->entryTimes.find(id);
        // Covers ids that were never given out, have fired or were already cancelled.
        if (time == m_impl->entryTimes.end())
            return false;
        auto it = m_impl->entries.find(Impl::Key { time->second, id });
        m_impl->entryTimes.erase(time);
        if (it == m_impl->entries.end())
            return false;
        removed = std::move(it->second);
        m_impl->entries.erase(it);
        m_impl->updateReadyTimeLocked();
    }
    return true;
}

bool RunLoop::isScheduled(CallId id) const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->entryTimes.count(id) != 0;
}

bool isMainThread()
{
    return std::this_thread::get_id() == mainThreadId();
}

void runOnMain(std::function<void()> work)
{
    if (!work)
        return;
    if (isMainThread()) {
        // Runs inside this call, ahead of anything queued, and its exceptions reach the caller;
        // work posted from other threads has them caught and logged.
        work();
        return;
    }
    RunLoop::main().post(std::move(work));
}

void post(std::function<void()> work)
{
    // Queued even on the main thread, so the work never runs inside this call.
    RunLoop::main().post(std::move(work));
}

} // namespace base
