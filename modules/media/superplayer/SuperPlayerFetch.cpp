#include "modules/media/superplayer/SuperPlayerFetch.h"

#include "platform/base/RunLoop.h"
#include "platform/net/URLSession.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// Progress is reported after each this many bytes.
constexpr uint64_t progressStep = 256 * 1024;

} // namespace

// Receives the task's events on the session's thread; the result goes to the main thread.
struct SuperPlayerFetch::Sink : net::URLSessionDelegate {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool toMemory = false;
    size_t limit = 0;
    bool overLimit = false;
    bool writeFailed = false;
    int64_t expected = -1;
    uint64_t lastReported = 0;
    std::atomic<bool> cancelled { false };
    Result result;
    Completion completion;
    Progress progress;

    void didReceiveResponse(net::URLSession&, net::DataTask&, const net::HTTPURLResponse& response,
        ResponseCompletion done) override
    {
        {
            std::lock_guard lock(mutex);
            result.httpStatus = response.statusCode;
            expected = response.expectedContentLength;
        }
        done(response.statusCode >= 400 ? net::ResponseDisposition::Cancel : net::ResponseDisposition::Allow);
    }

    void didReceiveData(net::URLSession&, net::DataTask&, std::span<const uint8_t> data) override
    {
        std::lock_guard lock(mutex);
        if (toMemory) {
            if (result.body.size() + data.size() > limit)
                overLimit = true;
            else
                result.body.insert(result.body.end(), data.begin(), data.end());
        } else if (file && std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
            writeFailed = true;
        }
        result.bytes += data.size();
        if (progress && result.bytes - lastReported >= progressStep) {
            lastReported = result.bytes;
            base::runOnMain(
                [report = progress, bytes = result.bytes, total = expected] { report(bytes, total); });
        }
    }

    void didComplete(net::URLSession&, net::DataTask&, const std::optional<net::URLError>& error) override
    {
        Result finished;
        {
            std::lock_guard lock(mutex);
            if (file && std::fclose(file) != 0)
                writeFailed = true;
            file = nullptr;
            finished = std::move(result);
        }
        finished.cancelled = cancelled.load();
        if (finished.cancelled) {
            finished.message = "cancelled";
        } else if (finished.httpStatus >= 400) {
            finished.message = "HTTP " + std::to_string(finished.httpStatus);
        } else if (error) {
            finished.errorCode = error->code;
            finished.message = error->description.empty() ? "the download failed" : error->description;
        } else if (overLimit) {
            finished.message = "the answer is too large";
        } else if (writeFailed) {
            finished.message = "the file could not be written";
        } else {
            finished.ok = true;
        }
        base::runOnMain([done = completion, finished = std::move(finished)]() mutable {
            if (done)
                done(std::move(finished));
        });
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

SuperPlayerFetch::~SuperPlayerFetch()
{
    cancel();
}

void SuperPlayerFetch::cancel()
{
    if (!m_sink)
        return;
    m_sink->cancelled = true;
    {
        std::lock_guard lock(m_sink->mutex);
        m_sink->progress = nullptr;
    }
    if (m_task)
        m_task->cancel();
}
