/*
 * Turns a file path or encoded bytes into a key that names the source, then answers from the
 * cache, joins a running job or starts a new one on the decoding queue. The finished image is
 * posted to the main thread, where finishDecode records it and answers the waiters. Ownership runs
 * one way: a request is a DecodeWaiter that holds its DecodeJob strongly, while the job's waiter
 * list, the cache and the queued work hold weak pointers. When the last request goes, the job
 * therefore goes too. The cache has no lock, so it must be touched on the main thread only.
 */
#include "native/core/drawing/QNTImageDecoder.h"

#include "native/core/drawing/QNTExtensionImage.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageSource.h"

#include <sys/stat.h>

#include <atomic>
#include <map>

namespace {

struct DecodeWaiter;

// One decode in progress, owned by the requests waiting for it.
struct DecodeJob {
    std::string key;
    std::vector<std::weak_ptr<DecodeWaiter>> waiters;
};

struct DecodeWaiter {
    std::shared_ptr<DecodeJob> job;
    QNTImageDecoder::Ready ready;
};

struct DecodeCacheEntry {
    std::weak_ptr<QNTExtensionImage> image;
    std::weak_ptr<DecodeJob> job;
};

std::atomic<uint64_t> decodesStarted = 0;

// Sources by key; entries whose image and job are both gone are dropped as others are added.
std::map<std::string, DecodeCacheEntry>& decodeCache()
{
    static auto* cache = new std::map<std::string, DecodeCacheEntry>;
    return *cache;
}

void pruneDecodeCache()
{
    std::erase_if(decodeCache(),
        [](const auto& entry) { return entry.second.image.expired() && entry.second.job.expired(); });
}

void finishDecode(const std::weak_ptr<DecodeJob>& weakJob, std::shared_ptr<QNTExtensionImage> image)
{
    auto job = weakJob.lock();
    if (!job)
        return;
    auto found = decodeCache().find(job->key);
    if (found != decodeCache().end() && found->second.job.lock() == job) {
        found->second.job.reset();
        // A null image leaves the entry with nothing alive, so a failure is not remembered and the
        // next request for the key decodes again.
        found->second.image = image;
    }
    // Answers may drop other requests of this job: take the list first.
    auto waiters = std::move(job->waiters);
    for (const auto& weakWaiter : waiters) {
        auto waiter = weakWaiter.lock();
        if (!waiter || !waiter->ready)
            continue;
        // The callback is moved out and the job released before the call, so it runs at most once
        // and may drop its own request while running.
        auto ready = std::move(waiter->ready);
        waiter->ready = nullptr;
        waiter->job.reset();
        ready(image);
    }
}

QNTImageDecoder::Request requestDecode(const std::string& key,
    std::function<std::shared_ptr<QNTExtensionImage>()> work, QNTImageDecoder::Ready ready)
{
    auto& cache = decodeCache();
    auto found = cache.find(key);
    if (found != cache.end()) {
        if (auto image = found->second.image.lock()) {
            // Answered inside this call, before the caller has a request to hold; the null return
            // means nothing is pending.
            ready(image);
            return nullptr;
        }
        if (auto job = found->second.job.lock()) {
            auto waiter = std::make_shared<DecodeWaiter>(DecodeWaiter { job, std::move(ready) });
            job->waiters.push_back(waiter);
            return waiter;
        }
    }
    pruneDecodeCache();
    auto job = std::make_shared<DecodeJob>();
    job->key = key;
    auto waiter = std::make_shared<DecodeWaiter>(DecodeWaiter { job, std::move(ready) });
    job->waiters.push_back(waiter);
    cache[key] = DecodeCacheEntry { {}, job };
    ++decodesStarted;
    std::weak_ptr<DecodeJob> weakJob = job;
    ui::ImageSource::decodingQueue().async([weakJob, work = std::move(work)] {
        // Nobody waits any more: the decode is dropped unstarted.
        if (weakJob.expired())
            return;
        auto image = work();
        base::runOnMain(
            [weakJob, image = std::move(image)]() mutable { finishDecode(weakJob, std::move(image)); });
    });
    return waiter;
}

} // namespace

QNTImageDecoder::Request QNTImageDecoder::decodeFile(const std::string& path, Ready ready)
{
    struct stat status { };
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        ready(nullptr);
        return nullptr;
    }
    // A rewritten file gets another key: 1200 bytes changed at 5 s and 30 ns give
    // "file:1200:5.30:" before the path.
    std::string key = "file:" + std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec)
        + "." + std::to_string(status.st_mtim.tv_nsec) + ":" + path;
    return requestDecode(
        key, [path] { return QNTExtensionImage::imageWithContentsOfFile(path); }, std::move(ready));
}

QNTImageDecoder::Request QNTImageDecoder::decodeData(std::vector<uint8_t> data, double scale, Ready ready)
{
    if (data.empty()) {
        ready(nullptr);
        return nullptr;
    }
    std::string key = "data:" + std::to_string(scale) + ":";
    // The bytes themselves are part of the key, so different data cannot share an entry; they are
    // copied here before the move below empties the vector.
    key.append(data.begin(), data.end());
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(data));
    return requestDecode(
        key, [bytes, scale] { return QNTExtensionImage::imageWithData(*bytes, scale); }, std::move(ready));
}

uint64_t QNTImageDecoder::decodeCountForTesting()
{
    return decodesStarted;
}
