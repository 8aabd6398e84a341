/*
 * Runs items one at a time by keeping at most one drain, or one direct sync() call, active per
 * lane. The `scheduled` flag marks that ownership: whoever sets it must empty the queue or hand it
 * to a drain before the flag is cleared. Items run with the mutex released, so they can queue more
 * work on the same lane.
 */
#include "platform/base/SerialLane.h"

#include "platform/base/Log.h"

#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace base {

struct SerialLane::State {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool scheduled = false; // a drain is queued or running
    // The default id, which matches no running thread, while no item runs.
    std::thread::id runningOn;
};

SerialLane::SerialLane(BackgroundQueue& queue)
    : m_queue(queue)
    , m_state(std::make_shared<State>())
{
}

SerialLane::~SerialLane() = default;

void SerialLane::async(std::function<void()> work)
{
    if (!work)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->work.push_back(std::move(work));
    if (m_state->scheduled)
        return;
    m_state->scheduled = true;
    // Captures the state and not the lane, so the drain can finish after the lane is destroyed.
    m_queue.async([state = m_state] { drain(state); });
}

// Work already running on this lane must not call this: it would wait for an item that can't start
// until it returns.
void SerialLane::sync(const std::function<void()>& work)
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->scheduled) {
        std::promise<void> done;
        auto ran = done.get_future();
        // Capturing references is enough because the caller blocks in get() below, which also
        // rethrows what `work` threw.
        m_state->work.push_back([&work, &done] {
            try {
                work();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        lock.unlock();
        ran.get();
        return;
    }
    m_state->scheduled = true;
    m_state->runningOn = std::this_thread::get_id();
    lock.unlock();
    // The lane is the caller's until the work is done; what arrived meanwhile runs after it.
    struct Release {
        SerialLane& lane;
        // A destructor, so the lane is also released when `work` throws.
        ~Release()
        {
            std::lock_guard lock(lane.m_state->mutex);
            lane.m_state->runningOn = std::thread::id();
            if (lane.m_state->work.empty())
                lane.m_state->scheduled = false;
            else
                lane.m_queue.async([state = lane.m_state] { drain(state); });
        }
    } release { *this };
    work();
}

void SerialLane::drain(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    while (!state->work.empty()) {
        auto work = std::move(state->work.front());
        state->work.pop_front();
        state->runningOn = std::this_thread::get_id();
        lock.unlock();
        try {
            work();
        } catch (const std::exception& error) {
            Log::line(std::string("serial lane: uncaught exception: ") + error.what());
        } catch (...) {
            Log::line("serial lane: uncaught exception");
        }
        work = nullptr; // captures go before the next item runs
        lock.lock();
        state->runningOn = std::thread::id();
    }
    // Cleared under the same lock that saw the queue empty, so async() can't add an item that no
    // drain picks up.
    state->scheduled = false;
}

bool SerialLane::isCurrent() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->runningOn == std::this_thread::get_id();
}

} // namespace base
