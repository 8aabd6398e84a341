/*
 * Runs queued closures on worker threads that are started on demand, up to a limit per queue. The
 * queue object and its workers share one State, whose mutex guards the work list, the thread list
 * and the counters. async() adds an item and starts or wakes a worker; workerLoop() takes items
 * from the front and runs them with the mutex released. One condition tells workers of new work or
 * closing, the other tells waitUntilIdle() that nothing is queued or running.
 */
#include "platform/base/BackgroundQueue.h"

#include "platform/base/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

struct BackgroundQueue::State {
    std::string label;
    unsigned maxThreads;
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable becameIdle;
    std::deque<std::function<void()>> work;
    std::vector<std::thread> threads;
    unsigned idleThreads = 0;
    unsigned running = 0;
    bool closing = false;
};

namespace {

    // Set by a worker when it starts and null on other threads. It is compared by address and not
    // followed, so isCurrent() needs no lock.
    thread_local const void* currentQueueState = nullptr;

    // An exception that left a thread's function would end the process, so it stops here with a
    // log line.
    void runSafely(const std::function<void()>& work, const std::string& label)
    {
        try {
            work();
        } catch (const std::exception& error) {
            Log::line("background queue " + label + ": uncaught exception: " + error.what());
        } catch (...) {
            Log::line("background queue " + label + ": uncaught exception");
        }
    }

} // namespace

bool BackgroundQueue::runCatching(
    const std::function<void()>& work, const std::string& label, std::string& failure)
{
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    // what() may be an empty text; callers still get a name for the failure.
    if (failure.empty())
        failure = "exception";
    Log::line("background queue " + label + ": work failed: " + failure);
    return false;
}

std::shared_ptr<BackgroundQueue> BackgroundQueue::create(std::string label, Kind kind, unsigned maxThreads)
{
    unsigned threads = 1;
    // hardware_concurrency() may answer 0 when the number is unknown, hence the floor of two. A
    // serial queue ignores `maxThreads`: its single thread is what keeps the order.
    if (kind == Kind::Concurrent)
        threads = maxThreads ? maxThreads : std::max(2u, std::thread::hardware_concurrency());
    return std::shared_ptr<BackgroundQueue>(new BackgroundQueue(std::move(label), threads));
}

BackgroundQueue& BackgroundQueue::global()
{
    static BackgroundQueue* queue
        = new BackgroundQueue("global", std::max(2u, std::thread::hardware_concurrency()));
    return *queue;
}

BackgroundQueue::BackgroundQueue(std::string label, unsigned maxThreads)
    : m_state(std::make_shared<State>())
{
    m_state->label = std::move(label);
    m_state->maxThreads = maxThreads;
}

BackgroundQueue::~BackgroundQueue()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_state->mutex);
        // Set under the mutex, so a worker between testing its condition and falling asleep cannot
        // miss the notification. The threads are joined after the lock is released, because they
        // need it to finish.
        m_state->closing = true;
        threads.swap(m_state->threads);
    }
    m_state->workArrived.notify_all();
    for (auto& thread : threads) {
        // The last owner may let go from inside the queue's own work: that thread finishes
        // on its own (it holds the state).
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void BackgroundQueue::async(std::function<void()> work)
{
    if (!work)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->work.push_back(std::move(work));
    // With a limit of 1, an item queued while another runs starts no thread and wakes nobody; the
    // worker finds it when it next tests the list.
    if (m_state->idleThreads == 0 && m_state->threads.size() < m_state->maxThreads)
        m_state->threads.emplace_back(workerLoop, m_state);
    else
        m_state->workArrived.notify_one();
}

void BackgroundQueue::workerLoop(std::shared_ptr<State> state)
{
    currentQueueState = state.get();
    std::unique_lock lock(state->mutex);
    while (true) {
        ++state->idleThreads;
        state->workArrived.wait(lock, [&] { return !state->work.empty() || state->closing; });
        --state->idleThreads;
        if (state->work.empty())
            return; // closing, nothing left
        auto work = std::move(state->work.front());
        state->work.pop_front();
        // Leaving the list and being counted as running happen under one lock, so a waiter cannot
        // see an item in neither place.
        ++state->running;
        // Released so that the work itself may call async() on this queue.
        lock.unlock();
        runSafely(work, state->label);
        work = nullptr; // captures go before the queue counts as idle
        lock.lock();
        --state->running;
        if (state->work.empty() && state->running == 0)
            state->becameIdle.notify_all();
    }
}

bool BackgroundQueue::waitUntilIdle()
{
    if (isCurrent())
        return false;
    std::unique_lock lock(m_state->mutex);
    m_state->becameIdle.wait(lock, [&] { return m_state->work.empty() && m_state->running == 0; });
    return true;
}

const std::string& BackgroundQueue::label() const
{
    return m_state->label;
}

bool BackgroundQueue::isCurrent() const
{
    return currentQueueState == m_state.get();
}

} // namespace base
