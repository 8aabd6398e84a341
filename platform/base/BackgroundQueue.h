#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace base {

// Work off the main thread. A serial queue runs its work one item at a time in order of
// queuing; a concurrent queue runs up to a number of items at once. Threads start when work
// arrives. Destroying a queue lets the work already queued finish first.
class BackgroundQueue {
public:
    enum class Kind { Serial, Concurrent };

    // `maxThreads` of a concurrent queue: 0 means the number of processors.
    static std::shared_ptr<BackgroundQueue> create(
        std::string label, Kind kind = Kind::Serial, unsigned maxThreads = 0);

    // The process's shared concurrent queue (never destroyed).
    static BackgroundQueue& global();

    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void async(std::function<void()> work);

    // Runs `work` here, then hands its result to `onMain` on the main thread (runOnMain).
    template <typename Work, typename Completion> void async(Work work, Completion onMain)
    {
        async(std::function<void()>([work = std::move(work), onMain = std::move(onMain)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                runOnMain(std::move(onMain));
            } else {
                runOnMain(
                    [onMain = std::move(onMain), result = work()]() mutable { onMain(std::move(result)); });
            }
        }));
    }

    // Blocks until everything queued so far has run. Answers at once (false) when called from
    // one of the queue's own threads, where waiting could never end.
    bool waitUntilIdle();

    const std::string& label() const;
    bool isCurrent() const; // whether the calling thread is one of this queue's

private:
    struct State;
    BackgroundQueue(std::string label, unsigned maxThreads);
    static void workerLoop(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace base
