/*
 * Delivers frames through one run-loop entry at a time: armAfter() schedules the next frame, and
 * tick() records it, arms the following one and then calls the callback. The scheduled entry's
 * closure holds the link while it runs; a reference to itself does so while it is paused. The
 * mutex guards the state and is released before any call to the run loop or the callback.
 */
#include "platform/base/DisplayLink.h"

namespace base {

namespace {

    constexpr int64_t nsPerSecond = 1'000'000'000;
    constexpr int64_t fps = DisplayLink::framesPerSecond;

    // Frame n falls at n/60 s, computed in whole nanoseconds without overflow.
    int64_t frameTime(int64_t frame)
    {
        // Whole seconds are split off first to keep the products small. Frame 61 is 1 s plus 1/60
        // s: 1,016,666,666 ns, rounded down.
        return (frame / fps) * nsPerSecond + (frame % fps) * nsPerSecond / fps;
    }

    int64_t frameAtOrBefore(int64_t timeNs)
    {
        return (timeNs / nsPerSecond) * fps + (timeNs % nsPerSecond) * fps / nsPerSecond;
    }

} // namespace

int64_t DisplayLink::nextFrameAfter(int64_t timeNs)
{
    // Frame 0 is the first after any negative time; the division below rounds towards zero and
    // would skip it.
    if (timeNs < 0)
        return 0;
    int64_t frame = frameAtOrBefore(timeNs) + 1;
    // Both conversions round down, so the estimate can be one frame low. For 16,666,666 ns, the
    // time of frame 1, it gives frame 0; adding one gives frame 1, which is not later, and the
    // loop moves on to frame 2.
    while (frameTime(frame) <= timeNs)
        ++frame;
    return frameTime(frame);
}

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback, RunLoopMode mode)
{
    std::shared_ptr<DisplayLink> link(new DisplayLink(std::move(callback), mode));
    // Done here and not in the constructor, because shared_from_this() needs a shared pointer that
    // already owns the link.
    link->armAfter(RunLoop::main().nowNs());
    return link;
}

DisplayLink::DisplayLink(Callback callback, RunLoopMode mode)
    : m_mode(mode)
    , m_callback(std::move(callback))
{
}

void DisplayLink::armAfter(int64_t timeNs)
{
    int64_t frame = nextFrameAfter(timeNs);
    auto self = shared_from_this();
    RunLoop::CallId entry
        = RunLoop::main().schedule(frame, m_mode, [self, frame] { self->tick(frame); }, nullptr, {});
    bool keep;
    {
        std::lock_guard lock(m_mutex);
        keep = m_valid && !m_paused;
        if (keep)
            m_entry = entry;
    }
    if (!keep) // paused or invalidated from another thread meanwhile
        RunLoop::main().unschedule(entry);
}

// A late tick skips frames: if frame 1 runs at 50,000,000 ns, the next one armed is frame 4 at
// 66,666,666 ns.
void DisplayLink::tick(int64_t frameNs)
{
    Callback callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid || m_paused)
            return;
        m_timestampNs = frameNs;
        callback = m_callback; // a copy: the callback may invalidate the link
    }
    // Re-armed before the callback, which may pause or invalidate the link.
    armAfter(std::max(frameNs, RunLoop::main().nowNs()));
    if (callback)
        callback(*this, static_cast<double>(frameNs) / 1e9);
}

void DisplayLink::setPaused(bool paused)
{
    RunLoop::CallId entry = 0;
    // Declared outside the lock's scope, so the link cannot be destroyed while its own mutex is
    // held.
    std::shared_ptr<DisplayLink> released;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid || paused == m_paused)
            return;
        m_paused = paused;
        if (paused) {
            entry = m_entry;
            m_entry = 0;
            // The scheduled entry held the link; a paused link stays alive until invalidated.
            m_retainWhilePaused = shared_from_this();
        } else {
            released.swap(m_retainWhilePaused);
        }
    }
    if (paused)
        RunLoop::main().unschedule(entry);
    else
        armAfter(RunLoop::main().nowNs());
}

bool DisplayLink::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void DisplayLink::invalidate()
{
    RunLoop::CallId entry;
    // The callback's captures are destroyed after the lock is released, since their destructors
    // may call back into the link.
    Callback callback;
    std::shared_ptr<DisplayLink> released;
    {
        std::lock_guard lock(m_mutex);
        m_valid = false;
        entry = m_entry;
        m_entry = 0;
        callback.swap(m_callback);
        released.swap(m_retainWhilePaused);
    }
    // This may let go of the entry's hold on the link, so no member is touched afterwards.
    RunLoop::main().unschedule(entry);
}

bool DisplayLink::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

double DisplayLink::timestamp() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<double>(m_timestampNs) / 1e9;
}

} // namespace base
