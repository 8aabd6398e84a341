#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>

namespace base {

// A per-frame callback on the main run loop, in step with a 60 Hz screen: frames fall at whole
// multiples of 1/60 s of the loop clock, so one second of the manual clock holds exactly 60.
// A frame the loop was too busy for is dropped, not delivered late in a burst. While valid the
// run loop keeps the link (and what its callback holds) alive, paused or not; invalidate()
// releases it.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    // `timestamp`: the frame's time on the loop clock (RunLoop::now()), in seconds.
    using Callback = std::function<void(DisplayLink& link, double timestamp)>;

    static constexpr int framesPerSecond = 60;

    // Starts running at once, with the first tick on the next frame.
    static std::shared_ptr<DisplayLink> create(Callback callback, RunLoopMode mode = RunLoopMode::Common);

    void setPaused(bool paused);
    bool isPaused() const;

    // Safe from the link's own callback.
    void invalidate();
    bool isValid() const;

    // The time of the last frame delivered (0 before the first) and the frame duration.
    double timestamp() const;
    double duration() const { return 1.0 / framesPerSecond; }

    // The frame grid, in nanoseconds of the loop clock: the first frame after `timeNs`.
    static int64_t nextFrameAfter(int64_t timeNs);

private:
    DisplayLink(Callback callback, RunLoopMode mode);
    void armAfter(int64_t timeNs);
    void tick(int64_t frameNs);

    const RunLoopMode m_mode;
    mutable std::mutex m_mutex;
    Callback m_callback;
    bool m_valid { true };
    bool m_paused { false };
    int64_t m_timestampNs { 0 };
    RunLoop::CallId m_entry { 0 };
    std::shared_ptr<DisplayLink> m_retainWhilePaused;
};

} // namespace base
