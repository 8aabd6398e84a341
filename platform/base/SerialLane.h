#pragma once

#include "platform/base/BackgroundQueue.h"

#include <functional>
#include <memory>

namespace base {

// Work run one item at a time, in the order it was queued, on the threads of a shared queue:
// the order of a serial queue without a thread of its own, so that many owners (one per page)
// cost no thread while idle. Work queued before the lane goes still runs.
class SerialLane {
public:
    explicit SerialLane(BackgroundQueue& queue = BackgroundQueue::global());
    ~SerialLane();
    SerialLane(const SerialLane&) = delete;
    SerialLane& operator=(const SerialLane&) = delete;

    void async(std::function<void()> work);
    // Runs `work` in the lane's order and returns when it has run: on the calling thread at once
    // when the lane is idle (no thread of the queue is waited for), else after the work queued
    // before it.
    void sync(const std::function<void()>& work);
    // Whether the calling thread is running this lane's work now.
    bool isCurrent() const;

private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);
    BackgroundQueue& m_queue;
    std::shared_ptr<State> m_state;
};

} // namespace base
