/*
 * Downloads a URL's body into a file and lets one transfer at a time use a destination. start()
 * takes the destination or queues the task; startTransfer() then prepares folder and paths and
 * runs the base task. The base task's answer arrives in the blocks set by installBlocks(), which
 * release the destination, handing it to the next waiting task, before they call the caller's
 * block. The queues are shared by the whole process behind one mutex. dataWithURL() builds on this
 * to deliver the file's bytes from memory.
 */
#include "XQEngine/network/XQURLDownloadTask.h"

#include "XQEngine/Libs/XQSecurityUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/RunLoop.h"

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>

#include <unistd.h>

namespace {

// The downloads that hold a destination, and those waiting for it, in order of start.
struct DestinationQueue {
    // Compared by address and never followed. It cannot dangle, since a task's destructor releases
    // what the task holds.
    const XQURLDownloadTask* holder = nullptr;
    std::deque<std::shared_ptr<XQURLDownloadTask>> waiting;
};

struct Destinations {
    std::mutex mutex;
    std::map<std::string, DestinationQueue> queues;
};

Destinations& destinations()
{
    static Destinations* shared = new Destinations; // used until the process ends
    return *shared;
}

std::string destinationKey(const std::string& path)
{
    // Paths that normalize alike share one queue, so two spellings of a file do not get two
    // writers.
    return XQPathResolver::normalizedPath(path);
}

// The URL text's path extension as the platform's path functions give it: the text after the
// last "." of its last path component, query included.
std::string pathExtensionCandidate(std::string_view text)
{
    // Trailing slashes go first so that the last component is not empty. For "a/b.png?v=2" the
    // result is "png?v=2"; a slash inside the query moves the last component, so "a/b.png?p=x/y"
    // gives none.
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    if (auto slash = text.rfind('/'); slash != std::string_view::npos)
        text = text.substr(slash + 1);
    auto dot = text.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".png" gives none.
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(text.substr(dot + 1));
}

} // namespace

std::shared_ptr<XQURLDownloadTask> XQURLDownloadTask::taskWithRequest(std::shared_ptr<XQURLRequest> request)
{
    auto task = std::make_shared<XQURLDownloadTask>(PrivateTag {}, std::move(request));
    // Cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the
    // task.
    task->installBlocks();
    return task;
}

XQURLDownloadTask::XQURLDownloadTask(PrivateTag tag, std::shared_ptr<XQURLRequest> request)
    : XQURLTask(tag, std::move(request))
{
}

XQURLDownloadTask::~XQURLDownloadTask()
{
    // Covers a task dropped without an answer; downloads waiting behind it would otherwise never
    // start.
    releaseDestination();
}

void XQURLDownloadTask::installBlocks()
{
    // The blocks are stored in the task itself, so a strong reference would keep it alive for
    // good. The calls name XQURLTask because this class's setters of the same names store the
    // caller's blocks instead.
    std::weak_ptr<XQURLTask> weakSelf = weak_from_this();
    XQURLTask::setCompletionBlock([weakSelf](const std::shared_ptr<XQURLResponse>& response) {
        auto self = std::static_pointer_cast<XQURLDownloadTask>(weakSelf.lock());
        if (!self)
            return;
        // Released before the caller's block runs, so that a new download to the same path started
        // from that block does not queue behind this finished one.
        self->releaseDestination();
        if (self->m_completion)
            self->m_completion(response);
    });
    XQURLTask::setFailedBlock([weakSelf](const net::URLError& error) {
        auto self = std::static_pointer_cast<XQURLDownloadTask>(weakSelf.lock());
        if (!self)
            return;
        self->releaseDestination();
        if (self->m_failed)
            self->m_failed(error);
    });
}

std::string XQURLDownloadTask::defaultStoragePath()
{
    return XQPathResolver::filePathInLibrary("Caches/Tessaryn/Cache");
}

std::string XQURLDownloadTask::defaultSavePathForUrl(std::string_view url)
{
    return defaultSavePathForUrl(url, std::nullopt);
}

std::string XQURLDownloadTask::defaultSavePathForUrl(
    std::string_view url, const std::optional<std::string>& storagePath)
{
    std::string folder = storagePath && !storagePath->empty() ? *storagePath : defaultStoragePath();
    // The hash covers the whole text, query included, so URLs that differ only in their query get
    // different files.
    std::string name = XQSecurityUtils::md5Value(url);
    std::string extension = pathExtensionCandidate(url);
    // The length is tested before the query is cut off: "js?v" has 4 characters and gives ".js",
    // but "png?v=2" has 7 and gives no extension at all. "?abc" is cut to nothing, and then no dot
    // is added.
    if (!extension.empty() && extension.size() <= 5) {
        if (auto query = extension.find('?'); query != std::string::npos)
            extension.resize(query);
        else if (auto ampersand = extension.find('&'); ampersand != std::string::npos)
            extension.resize(ampersand);
        if (!extension.empty())
            name += "." + extension;
    }
    return XQPathResolver::joinPathComponent(folder, name);
}

std::string XQURLDownloadTask::storagePath() const
{
    return m_storagePath.value_or(defaultStoragePath());
}

const std::string& XQURLDownloadTask::savePath()
{
    // The first read fixes the path, so a later setStoragePath() no longer changes it. Without a
    // request URL nothing is stored and a later call tries again.
    if (!m_savePath && request() && !request()->url().empty())
        m_savePath = defaultSavePathForUrl(request()->url(), storagePath());
    static const std::string none;
    return m_savePath ? *m_savePath : none;
}

bool XQURLDownloadTask::isDestinationBusy(const std::string& path)
{
    auto& shared = destinations();
    std::lock_guard lock(shared.mutex);
    return shared.queues.contains(destinationKey(path));
}

bool XQURLDownloadTask::acquireDestination()
{
    // Already true for a task that was handed the destination by releaseDestination() or is
    // started again while holding it.
    if (!m_heldDestination.empty())
        return true;
    std::string key = destinationKey(savePath());
    auto& shared = destinations();
    std::lock_guard lock(shared.mutex);
    auto [entry, inserted] = shared.queues.try_emplace(key);
    if (inserted || entry->second.holder == nullptr) {
        entry->second.holder = this;
        m_heldDestination = key;
        return true;
    }
    auto self = std::static_pointer_cast<XQURLDownloadTask>(shared_from_this());
    // Starting a waiting task twice must not queue it twice, or it would be handed the destination
    // a second time after its own download.
    for (const auto& waiting : entry->second.waiting) {
        if (waiting == self)
            return false;
    }
    entry->second.waiting.push_back(std::move(self));
    return false;
}

void XQURLDownloadTask::releaseDestination()
{
    if (m_heldDestination.empty())
        return;
    std::shared_ptr<XQURLDownloadTask> next;
    {
        auto& shared = destinations();
        std::lock_guard lock(shared.mutex);
        auto entry = shared.queues.find(m_heldDestination);
        // The destination passes on under the lock and its entry stays in the map, so a download
        // starting at this moment cannot slip in ahead. With A holding and B, C waiting, B becomes
        // holder and C remains; with nobody waiting the entry is erased, which is what
        // isDestinationBusy() looks for.
        if (entry != shared.queues.end() && entry->second.holder == this) {
            if (entry->second.waiting.empty()) {
                shared.queues.erase(entry);
            } else {
                next = std::move(entry->second.waiting.front());
                entry->second.waiting.pop_front();
                entry->second.holder = next.get();
                next->m_heldDestination = m_heldDestination;
            }
        }
        m_heldDestination.clear();
    }
    // Outside the lock, because a transfer that answers at once releases its destination and takes
    // the same mutex. The captured pointer keeps the task alive after it has left the queue.
    if (next)
        base::runOnMain([next] { next->startTransfer(); });
}

void XQURLDownloadTask::start()
{
    // A task that was sent once is not sent again (the base start answers at most from the
    // cache): it needs no hold on the destination.
    if (haveStart() || savePath().empty()) {
        startTransfer();
        return;
    }
    if (!acquireDestination())
        return; // started when the download ahead of it has answered
    startTransfer();
}

void XQURLDownloadTask::startTransfer()
{
    setAllowResumeForFileDownloads(m_allowResume);
    const std::string& destination = savePath();
    if (!destination.empty()) {
        // The folder has to exist before the transfer opens its files. A bare file name has no
        // parent folder and needs none.
        auto folder = std::filesystem::path(destination).parent_path().string();
        if (!folder.empty())
            base::FileUtils::createDirectory(folder);
        setDownloadDestinationPath(destination);
        setTemporaryFileDownloadPath(destination + ".tmp");
        response()->setSavePath(destination);
    }
    XQURLTask::start();
}

void XQURLDownloadTask::cancel()
{
    bool waited = false;
    {
        auto& shared = destinations();
        std::lock_guard lock(shared.mutex);
        // Only a task without a hold can be waiting. It is taken out of the queue and the base
        // cancel is skipped, since its transfer has not begun.
        if (m_heldDestination.empty() && !savePath().empty()) {
            auto entry = shared.queues.find(destinationKey(savePath()));
            if (entry != shared.queues.end()) {
                auto& waiting = entry->second.waiting;
                for (auto item = waiting.begin(); item != waiting.end(); ++item) {
                    if (item->get() == this) {
                        // The queue's reference may be the last one: keep the task until the end
                        // of this call.
                        auto keep = shared_from_this();
                        waiting.erase(item);
                        waited = true;
                        break;
                    }
                }
            }
        }
    }
    if (waited)
        return;
    // The transfer is cancelled before the destination is passed on, because the next download
    // writes the same temporary file. If cancelling has already led to a release, the second one
    // finds no hold and does nothing.
    XQURLTask::cancel();
    releaseDestination();
}

void XQURLDownloadTask::handleHTTPStatusCodeError()
{
    // The temporary file now holds the error's body, never a part of the file: a resumed
    // download must not continue it. Files only: a folder at either place is never the
    // download's to remove.
    for (const std::string& path : { temporaryFileDownloadPath(), downloadDestinationPath() }) {
        if (!path.empty() && !base::FileUtils::isDirectory(path))
            ::unlink(path.c_str());
    }
    // Comes last so that the files are removed while this task still holds the destination; once
    // the failure is reported, the next download may be writing to the same paths.
    XQURLTask::handleHTTPStatusCodeError();
}

void dataWithURL(const std::string& url, XQDataCompletion completion)
{
    dataWithURL(url, true, std::move(completion));
}

namespace {

// A file's bytes for an answer held in memory: none when it cannot be read or is larger than
// base::limits::maxInMemoryBodyBytes.
std::optional<std::vector<uint8_t>> boundedFileBytes(const std::string& path)
{
    // The size is checked before reading, so an oversized file is never loaded. A file of exactly
    // the limit is still read.
    auto size = base::FileUtils::fileSize(path);
    if (!size || *size > base::limits::maxInMemoryBodyBytes)
        return std::nullopt;
    return base::FileUtils::readBytes(path);
}

} // namespace

void dataWithURL(const std::string& url, bool useCache, XQDataCompletion completion)
{
    if (!completion)
        return;
    if (url.empty()) {
        completion(std::nullopt, std::string());
        return;
    }
    // A file URL is answered before this function returns, without a task or the download cache.
    if (auto reference = XQURLReference::parse(url); reference && reference->isFileURL()) {
        completion(boundedFileBytes(reference->path()), url);
        return;
    }
    if (useCache) {
        // This early answer is given only when the file can be read; a missing file is passed over
        // in silence, as the download still answers.
        if (auto cached = boundedFileBytes(XQURLDownloadTask::defaultSavePathForUrl(url)))
            completion(std::move(*cached), url);
    }
    auto request = XQURLRequest::requestWithURL(url);
    // Set even when useCache is false: that parameter governs the early answer above and the check
    // in the completion block, not the request's own cache.
    request->setUseCache(true);
    auto task = XQURLDownloadTask::taskWithRequest(request);
    // The file is read into memory at the end: it is bounded as an answer held in memory.
    task->setMaximumBodyBytes(base::limits::maxInMemoryBodyBytes);
    // The block is stored in the task, so a strong reference to it would be a cycle.
    std::weak_ptr<XQURLDownloadTask> weakTask = task;
    task->setCompletionBlock(
        [weakTask, useCache, completion, url](const std::shared_ptr<XQURLResponse>& response) {
            auto finished = weakTask.lock();
            bool fromCache = finished ? finished->didUseCachedResponse() : false;
            // With useCache the cached file was already offered above, so it is not delivered
            // again. Without useCache this is the only answer and must go through.
            if (useCache && fromCache)
                return;
            std::string path
                = finished ? finished->savePath() : (response ? response->savePath() : std::string());
            // Read off the main thread: up to the limit of an answer held in memory.
            base::BackgroundQueue::global().async([path] { return boundedFileBytes(path); },
                [completion, url](
                    std::optional<std::vector<uint8_t>> data) { completion(std::move(data), url); });
        });
    task->setFailedBlock([completion, url](const net::URLError&) { completion(std::nullopt, url); });
    task->start();
}
