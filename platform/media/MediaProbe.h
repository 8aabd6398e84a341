#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace media {

// Reading media off the main thread. A GStreamer read of a file or an address (MediaInfo) waits
// for as long as its timeout when a server is slow, so what pages ask for runs here: on one
// process-wide queue of two threads, however many reads are asked for at once (the others wait
// their turn, in order of asking), with the answer handed back on the main thread.
class MediaProbe {
public:
    // Runs `work` on the probe queue and hands its result to `completion` on the main thread, once,
    // unless `owner` (the object that wants the answer, e.g. the module) has gone by then: then
    // nothing is called, and work that had not started when the owner went is skipped. An
    // exception of `work` gives the default-made result (the failed answer: none, null, empty).
    // `completion` is always released on the main thread, so it may hold main-thread objects;
    // what `work` holds is released on the queue's thread.
    template <typename Result>
    static void run(
        std::weak_ptr<const void> owner, std::function<Result()> work, std::function<void(Result)> completion)
    {
        auto result = std::make_shared<std::optional<Result>>();
        dispatch(
            std::move(owner),
            [work = std::move(work), result]() mutable {
                *result = work();
                work = nullptr;
            },
            [completion = std::move(completion), result]() mutable {
                completion(result->has_value() ? std::move(**result) : Result {});
            });
    }

    // Reads asked for and not answered yet: queued, running, or with the answer on its way to the
    // main thread.
    static size_t pending();

    // Reads that run at once (two: a slow server holds one thread for its timeout, the other goes
    // on); the others wait their turn.
    static constexpr unsigned threadCount = 2;

private:
    static void dispatch(
        std::weak_ptr<const void> owner, std::function<void()> work, std::function<void()> deliver);
};

} // namespace media
