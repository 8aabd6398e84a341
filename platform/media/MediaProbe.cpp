/*
 * Runs slow work on a shared background queue and brings the answer back to the main thread.
 * dispatch() counts the request, runs the work if the owner still exists, then posts the delivery,
 * which checks the owner again because it may have gone meanwhile. The atomic count spans both
 * threads.
 */
#include "platform/media/MediaProbe.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"

#include <atomic>
#include <exception>
#include <string>

namespace media {

namespace {

    std::atomic<size_t> s_pending { 0 };

    base::BackgroundQueue& probeQueue()
    {
        // Never destroyed: reads may still run when the process ends.
        static auto* queue = new std::shared_ptr<base::BackgroundQueue>(base::BackgroundQueue::create(
            "media-probe", base::BackgroundQueue::Kind::Concurrent, MediaProbe::threadCount));
        return **queue;
    }

} // namespace

size_t MediaProbe::pending()
{
    return s_pending.load();
}

void MediaProbe::dispatch(
    std::weak_ptr<const void> owner, std::function<void()> work, std::function<void()> deliver)
{
    ++s_pending;
    probeQueue().async([owner, work = std::move(work), deliver = std::move(deliver)]() mutable {
        // weak_ptr::expired takes no reference, so the owner is never released on this thread.
        if (!owner.expired()) {
            try {
                work();
            } catch (const std::exception& error) {
                base::Log::line(std::string("media probe: ") + error.what());
            } catch (...) {
                base::Log::line("media probe: unknown exception");
            }
        }
        work = nullptr;
        base::runOnMain([owner = std::move(owner), deliver = std::exchange(deliver, nullptr)]() mutable {
            // Drops even when the owner is gone or the work threw, and before delivery, so a
            // completion that reads pending() no longer counts its own request.
            --s_pending;
            if (auto alive = owner.lock())
                deliver();
            deliver = nullptr;
        });
    });
}

} // namespace media
