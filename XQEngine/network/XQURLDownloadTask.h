#pragma once

#include "XQEngine/network/XQURLTask.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The URL task that writes the body to a file: into the temporary file beside the destination
// (the destination plus ".tmp"), continued with a Range request when resume is allowed, and
// moved over the destination when the exchange succeeds. Without a destination the file goes to
// the download cache folder under the MD5 of the URL, so that one URL always maps to one file.
//
// Downloads to one destination run one at a time: a download started while another writes the
// same file waits until that one has answered (or was cancelled), then runs, so that two
// transfers never write one temporary file at once. A waiting download is kept alive like a
// running one.
//
// Paths are engine paths: page-given save paths are resolved (and confined) by the page
// operations before they reach a task.
class XQURLDownloadTask : public XQURLTask {
public:
    static std::shared_ptr<XQURLDownloadTask> taskWithRequest(std::shared_ptr<XQURLRequest> request);
    XQURLDownloadTask(PrivateTag tag, std::shared_ptr<XQURLRequest> request);
    ~XQURLDownloadTask() override;

    // Library/Caches/Tessaryn/Cache of the current sandbox.
    static std::string defaultStoragePath();
    // The folder (none: defaultStoragePath()) joined with the 32 lower-case hexadecimal digits of
    // the MD5 of the URL text, followed by "." and the text's path extension when that has 1 to 5
    // characters (cut before a "?", else before a "&").
    static std::string defaultSavePathForUrl(std::string_view url);
    static std::string defaultSavePathForUrl(
        std::string_view url, const std::optional<std::string>& storagePath);

    // The folder of the default file name; defaultStoragePath() while unset.
    std::string storagePath() const;
    void setStoragePath(std::string path) { m_storagePath = std::move(path); }
    // The destination file; while unset, the default path of the request's URL (kept once read).
    const std::string& savePath();
    void setSavePath(std::string path) { m_savePath = std::move(path); }
    bool allowResume() const { return m_allowResume; }
    void setAllowResume(bool allow) { m_allowResume = allow; }

    // The caller's blocks. The download keeps its own in the base task's slots, which end the
    // download's hold on its destination before calling these.
    void setCompletionBlock(CompletionBlock block) { m_completion = std::move(block); }
    void setFailedBlock(FailedBlock block) { m_failed = std::move(block); }

    void start() override;
    void cancel() override;
    // The base task's cancel.
    void remove() { cancel(); }
    // Deletes the destination (and, for 416, the temporary file), then fails as the base does.
    void handleHTTPStatusCodeError() override;

    // Whether a download currently writes (or is about to write) the destination.
    static bool isDestinationBusy(const std::string& path);

private:
    // Takes the destination or queues the task behind its holder; true when taken.
    bool acquireDestination();
    // Lets the next waiting download of the destination start.
    void releaseDestination();
    void startTransfer();
    void installBlocks();

    std::optional<std::string> m_storagePath;
    std::optional<std::string> m_savePath;
    bool m_allowResume = false;
    CompletionBlock m_completion;
    FailedBlock m_failed;
    // The destination this task holds; empty when it holds none.
    std::string m_heldDestination;
};

// Data from a URL. A file URL answers once with the file's bytes (none when unreadable). Any
// other URL, with `useCache`, answers first from its default download file when there is one,
// then downloads (through the download cache) and answers again with the new bytes unless the
// download was answered from the cache; without `useCache` it answers once, after the server. A
// failed download answers (none, url). Nothing happens without a completion; no URL answers
// (none, "") at once. Completions run on the main thread.
using XQDataCompletion
    = std::function<void(std::optional<std::vector<uint8_t>> data, const std::string& url)>;
void dataWithURL(const std::string& url, XQDataCompletion completion);
void dataWithURL(const std::string& url, bool useCache, XQDataCompletion completion);
