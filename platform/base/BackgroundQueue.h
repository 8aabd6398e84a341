#pragma once

#include "platform/base/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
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
    // Whatever happens in `work`, the caller hears once: an exception is logged and becomes a
    // call of `onMain` with a default-made result (nothing, for work without one), so a
    // completion is never dropped. Callers with an error answer of their own use the form below.
    template <typename Work, typename Completion> void async(Work work, Completion onMain)
    {
        static_assert(
            std::is_void_v<
                std::invoke_result_t<Work&>> || std::is_default_constructible_v<std::invoke_result_t<Work&>>,
            "work whose result cannot be made empty names its error answer (the form below)");
        async(std::move(work), std::move(onMain), NoErrorAnswer {});
    }

    // As above, with the answer to a failure given by the caller. For work with a result,
    // `onError(what)` runs here, after the exception, and its result goes to `onMain` (so the
    // caller's one answer path carries the error); for work without one, `onError(what)` runs on
    // the main thread in place of `onMain`. `what` names the exception; it is logged too.
    template <typename Work, typename Completion, typename Failure>
    void async(Work work, Completion onMain, Failure onError)
    {
        async(std::function<void()>([work = std::move(work), onMain = std::move(onMain),
                                        onError = std::move(onError), label = label()]() mutable {
            using Result = std::invoke_result_t<Work&>;
            constexpr bool answersItself = !std::is_same_v<Failure, NoErrorAnswer>;
            std::string failure;
            if constexpr (std::is_void_v<Result>) {
                bool done = runCatching(work, label, failure);
                if constexpr (answersItself) {
                    if (!done) {
                        runOnMain([onError = std::move(onError), failure]() mutable { onError(failure); });
                        return;
                    }
                }
                runOnMain(std::move(onMain));
            } else {
                std::optional<Result> result;
                if (!runCatching([&] { result.emplace(work()); }, label, failure)) {
                    if constexpr (answersItself) {
                        std::string ignored;
                        runCatching([&] { result.emplace(onError(failure)); }, label, ignored);
                    }
                    if (!result) {
                        if constexpr (std::is_default_constructible_v<Result>)
                            result.emplace();
                        else
                            return; // the error answer itself failed, and nothing else can be made
                    }
                }
                runOnMain([onMain = std::move(onMain), result = std::move(*result)]() mutable {
                    onMain(std::move(result));
                });
            }
        }));
    }

    // Blocks until everything queued so far has run. Answers at once (false) when called from
    // one of the queue's own threads, where waiting could never end.
    bool waitUntilIdle();

    const std::string& label() const;
    bool isCurrent() const; // whether the calling thread is one of this queue's

private:
    struct NoErrorAnswer { };
    // Runs `work`; false (with `failure` naming what was thrown, and a log line) when it throws.
    static bool runCatching(
        const std::function<void()>& work, const std::string& label, std::string& failure);
    struct State;
    BackgroundQueue(std::string label, unsigned maxThreads);
    static void workerLoop(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace base
