/*
 * Runs one HTTP GET and streams its body into a file or a memory buffer. The fetch object stays
 * with its caller, while a Sink shared with the session receives the events on the session's
 * thread. A mutex in the sink guards the file, the result and the end conditions, because cancel()
 * reaches them from the main thread. The response is accepted or refused first, then take() stores
 * each chunk, and didComplete() turns what was recorded into one Result that it hands to the main
 * thread. Failures before a task exists are posted instead, so those completions also come after
 * the factory call has returned.
 */
#include "modules/media/superplayer/SuperPlayerFetch.h"

#include "XQEngine/network/XQDownloadCore.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"
#include "platform/net/URLSession.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

constexpr auto fetchProgressInterval
    = std::chrono::duration<double, std::milli>(base::limits::minProgressIntervalMilliseconds);

// Whether `more` bytes still leave the sandbox's file system its margin.
bool roomFor(uint64_t more)
{
    // The margin is compared first because the numbers are unsigned: with less free than the
    // margin the subtraction would wrap to a huge value. With a margin of 100 and 150 free, 50
    // more bytes fit and 51 do not.
    uint64_t free = XQDownloadCore::freeDiskSpace();
    return free >= base::limits::downloadFreeSpaceMargin
        && free - base::limits::downloadFreeSpaceMargin >= more;
}

} // namespace

// Receives the task's events on the session's thread; the result goes to the main thread.
struct SuperPlayerFetch::Sink : net::URLSessionDelegate {
    // Held for the file, the result and the flags, which the session's thread and stop() both
    // touch. It is released before a call that can end the task, because didComplete() locks it
    // too.
    std::mutex mutex;
    // Open from toFile() until didComplete() or stop() closes it. Whichever comes first sets it to
    // null under the lock, so it is closed once.
    std::FILE* file = nullptr;
    bool toMemory = false;
    size_t limit = 0;
    bool overLimit = false;
    bool writeFailed = false;
    bool noSpace = false;
    // Stays -1 until a response arrives, and is passed to the progress callback as it is.
    int64_t expected = -1;
    uint64_t writtenSinceSpaceCheck = 0;
    // The first bytes are reported at once, the later ones once each interval.
    std::chrono::steady_clock::time_point lastReport {};
    // One report at a time on its way to the main thread: a busy main thread gets no backlog.
    std::shared_ptr<std::atomic<bool>> reportOnItsWay = std::make_shared<std::atomic<bool>>(false);
    // Atomic because stop() sets it before taking the lock and didComplete() reads it after
    // releasing the lock.
    std::atomic<bool> cancelled { false };
    Result result;
    Completion completion;
    Progress progress;

    void didReceiveResponse(net::URLSession&, net::DataTask&, const net::HTTPURLResponse& response,
        ResponseCompletion done) override
    {
        // Refusing a status of 400 or more here keeps the server's error page out of the file. The
        // status is recorded all the same, for didComplete() to report.
        bool allow = response.statusCode < 400;
        {
            std::lock_guard lock(mutex);
            result.httpStatus = response.statusCode;
            expected = response.expectedContentLength;
            // A length the file system cannot take is refused before a byte is written.
            if (allow && file && expected > 0 && !roomFor(uint64_t(expected))) {
                noSpace = true;
                allow = false;
            }
        }
        // Answered after the lock is released, since a refusal ends the task and didComplete()
        // takes the same mutex.
        done(allow ? net::ResponseDisposition::Allow : net::ResponseDisposition::Cancel);
    }

    void didReceiveData(net::URLSession&, net::DataTask& task, std::span<const uint8_t> data) override
    {
        // The task is cancelled outside the lock: its end comes back to this sink.
        if (!take(data))
            task.cancel();
    }

    // Keeps the bytes; false when the fetch is to end now (too large, no room, not written).
    bool take(std::span<const uint8_t> data)
    {
        std::lock_guard lock(mutex);
        // The end is already decided, so a late chunk is dropped. True is returned because the
        // task needs no second cancel from here.
        if (cancelled || noSpace || overLimit || writeFailed)
            return true;
        if (toMemory) {
            // A chunk that would pass the limit is refused whole. With a limit of 10 and 8 bytes
            // held, 2 more are kept, while 3 more end the fetch with 8 in the body.
            if (result.body.size() + data.size() > limit) {
                overLimit = true;
                return false;
            }
            result.body.insert(result.body.end(), data.begin(), data.end());
        } else if (file) {
            writtenSinceSpaceCheck += data.size();
            // Covers bodies whose length was not announced, without asking the file system at each
            // chunk. With a step of 8 and chunks of 3, the count runs 3, 6, 9, so the third chunk
            // triggers the check and the count restarts at 0. Room for a whole further step is
            // demanded because the next check comes only after that many bytes.
            if (writtenSinceSpaceCheck >= base::limits::videoDownloadSpaceCheckBytes) {
                writtenSinceSpaceCheck = 0;
                if (!roomFor(base::limits::videoDownloadSpaceCheckBytes)) {
                    noSpace = true;
                    return false;
                }
            }
            if (std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
                writeFailed = true;
                return false;
            }
        }
        result.bytes += data.size();
        auto now = std::chrono::steady_clock::now();
        // The exchange must stay last: it runs only when the other conditions hold. Placed
        // earlier, it could raise the flag without posting the report that lowers it, and progress
        // would fall silent.
        if (progress && now - lastReport >= fetchProgressInterval && !reportOnItsWay->exchange(true)) {
            lastReport = now;
            base::runOnMain(
                [report = progress, onItsWay = reportOnItsWay, bytes = result.bytes, total = expected] {
                    // Lowered before the callback runs, so the next report can be queued
                    // meanwhile. The flag is shared, so this works even when the sink is already
                    // gone.
                    onItsWay->store(false);
                    report(bytes, total);
                });
        }
        return true;
    }

    void didComplete(net::URLSession&, net::DataTask&, const std::optional<net::URLError>& error) override
    {
        Result finished;
        {
            std::lock_guard lock(mutex);
            // Buffered bytes may reach the disk only at the close, so a failure here counts as a
            // failed write.
            if (file && std::fclose(file) != 0)
                writeFailed = true;
            file = nullptr;
            finished = std::move(result);
            finished.noSpace = noSpace;
        }
        finished.cancelled = cancelled.load();
        // The order matters: cancelling the task, whether by the caller or from take(), may also
        // bring a transport error. The fetch's own reason is tested first, and the error is used
        // only when nothing else explains the end.
        if (finished.cancelled) {
            finished.message = "cancelled";
        } else if (finished.noSpace) {
            finished.message = "not enough free space for the download";
        } else if (finished.httpStatus >= 400) {
            finished.message = "HTTP " + std::to_string(finished.httpStatus);
        } else if (overLimit) {
            finished.message = "the answer is too large";
        } else if (writeFailed) {
            finished.message = "the file could not be written";
        } else if (error) {
            finished.errorCode = error->code;
            finished.message = error->description.empty() ? "the download failed" : error->description;
        } else {
            finished.ok = true;
        }
        base::runOnMain([done = completion, finished = std::move(finished)]() mutable {
            if (done)
                done(std::move(finished));
        });
    }

    // From the main thread: nothing more is written or reported.
    void stop()
    {
        // Set before waiting for the lock, so a chunk that gets the lock first is already dropped.
        // Once the lock is held no write is under way, and the caller may remove the file as soon
        // as this returns.
        cancelled = true;
        std::lock_guard lock(mutex);
        progress = nullptr;
        if (file)
            std::fclose(file);
        file = nullptr;
    }
};

std::shared_ptr<SuperPlayerFetch> SuperPlayerFetch::toFile(
    const std::string& url, const std::string& path, Completion completion, Progress progress)
{
    std::shared_ptr<SuperPlayerFetch> fetch(new SuperPlayerFetch);
    fetch->m_sink = std::make_shared<Sink>();
    fetch->m_sink->completion = std::move(completion);
    fetch->m_sink->progress = std::move(progress);
    fetch->m_sink->file = std::fopen(path.c_str(), "wb");
    if (!fetch->m_sink->file) {
        Result failed;
        failed.message = "the file could not be written";
        // Posted rather than called, so the caller holds the returned fetch before its completion
        // runs.
        base::post([done = fetch->m_sink->completion, failed] {
            if (done)
                done(failed);
        });
        return fetch;
    }
    fetch->start(url);
    return fetch;
}

std::shared_ptr<SuperPlayerFetch> SuperPlayerFetch::toMemory(
    const std::string& url, size_t limit, Completion completion)
{
    std::shared_ptr<SuperPlayerFetch> fetch(new SuperPlayerFetch);
    fetch->m_sink = std::make_shared<Sink>();
    fetch->m_sink->completion = std::move(completion);
    fetch->m_sink->toMemory = true;
    fetch->m_sink->limit = limit;
    fetch->start(url);
    return fetch;
}

void SuperPlayerFetch::start(const std::string& url)
{
    // Each fetch has a session of its own, with the sink as delegate and no cookie storage.
    auto configuration = net::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.cookieStorage = nullptr;
    m_session = net::URLSession::sessionWithConfiguration(configuration, m_sink);
    m_task = m_session->dataTaskWithRequest(net::URLRequest(url));
    if (!m_task) {
        Result failed;
        failed.message = "the download could not start";
        base::post([done = m_sink->completion, failed] {
            if (done)
                done(failed);
        });
        return;
    }
    m_task->resume();
    // The session keeps its delegate until its one task ends.
    m_session->finishTasksAndInvalidate();
}

// Dropping the last reference ends a running fetch, so the owner must keep the pointer until the
// completion has run. After a normal end this does nothing to the file, which is already closed.
SuperPlayerFetch::~SuperPlayerFetch()
{
    cancel();
}

void SuperPlayerFetch::cancel()
{
    if (!m_sink)
        return;
    // The sink is stopped before the task, so that the end of the task is reported as a
    // cancellation and not as a transport failure. There is no task when the file could not be
    // opened or the task could not be made.
    m_sink->stop();
    if (m_task)
        m_task->cancel();
}
