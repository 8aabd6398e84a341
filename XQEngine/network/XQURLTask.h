#pragma once

#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "platform/base/HookPoint.h"
#include "platform/net/URLSession.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class XQDownloadURLCache;

// Error domain of HTTP statuses of 400 and above.
inline constexpr const char* XQHTTPRequestErrorDomain = "XQHTTPRequestErrorDomain";

// One HTTP exchange described by an XQURLRequest, run over a shared URL session of
// XQURLTaskManager. The task answers from the download cache when its policy asks, keeps the body
// in memory or writes it to a file (with resume), maps network failures to a few codes and turns
// HTTP error statuses into errors of XQHTTPRequestErrorDomain. Its blocks always run on the main
// thread. The task registry keeps a running task alive; releasing the last reference to a task
// cancels it.
//
// Session events arrive on the session's delegate context (forwarded by the manager); start()
// and cancel() run on the caller's thread (the main thread for the bridge's operations).
class XQURLTask : public std::enable_shared_from_this<XQURLTask> {
public:
    using HeadersReceivedBlock = std::function<void(const base::Value& header)>;
    using CompletionBlock = std::function<void(const std::shared_ptr<XQURLResponse>& response)>;
    using FailedBlock = std::function<void(const net::URLError& error)>;
    using BytesSentBlock = std::function<void(int64_t totalBytesSent, int64_t totalBytesExpectedToSend)>;
    using BytesReceivedBlock = std::function<void(int64_t bytes, int64_t totalBytesExpected)>;
    using RedirectedBlock = std::function<void(const std::string& url)>;

    static std::shared_ptr<XQURLTask> taskWithRequest(std::shared_ptr<XQURLRequest> request);
    virtual ~XQURLTask();
    XQURLTask(const XQURLTask&) = delete;
    XQURLTask& operator=(const XQURLTask&) = delete;

    virtual void start();
    virtual void cancel();

    // Request building ---------------------------------------------------------------------------
    // Builds the platform request and the session task (called by start without a session task).
    void initHttpRequest();
    void buildHeadersForRequest(net::URLRequest& request);
    void buildPostBodyForRequest(net::URLRequest& request);
    void buildMultipartFormDataPostBody(net::URLRequest& request);
    void buildURLEncodedPostBody(net::URLRequest& request);
    static std::string encodeURL(const std::string& text);
    // {"key", "fileName", "contentType", "data" (the path)}.
    static base::Value fileInfoWithKey(const std::string& key, const std::string& path);
    static std::string mimeTypeForFileAtPath(const std::string& path);
    static std::string defaultUserAgentString();

    // Life cycle steps, also used by the download task --------------------------------------------
    bool tryUseCache();
    virtual void failedWithError(const net::URLError& error);
    virtual void handleHTTPStatusCodeError();
    void completion();
    void didRequestSuccessed() { }

    // The session events, forwarded by XQURLTaskManager on the session's context ------------------
    void willPerformHTTPRedirection(net::URLSession& session, net::DataTask& task,
        const net::HTTPURLResponse& response, net::URLRequest newRequest,
        net::URLSessionDelegate::RedirectCompletion completionHandler);
    void didReceiveChallenge(net::URLSession& session, net::DataTask& task,
        const net::AuthenticationChallenge& challenge,
        net::URLSessionDelegate::ChallengeCompletion completionHandler);
    void didSendBodyData(net::URLSession& session, net::DataTask& task, int64_t bytesSent,
        int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    void didComplete(
        net::URLSession& session, net::DataTask& task, const std::optional<net::URLError>& error);
    void didReceiveResponse(net::URLSession& session, net::DataTask& task,
        const net::HTTPURLResponse& response, net::URLSessionDelegate::ResponseCompletion completionHandler);
    void didReceiveData(net::URLSession& session, net::DataTask& task, std::span<const uint8_t> data);
    void willCacheResponse(net::URLSession& session, net::DataTask& task,
        const net::CachedURLResponse& proposed, net::URLSessionDelegate::CacheCompletion completionHandler);

    // Fields -------------------------------------------------------------------------------------
    std::shared_ptr<net::DataTask> urlSessionTask() const;
    std::shared_ptr<XQDownloadURLCache> URLCache() const { return m_URLCache.lock(); }
    bool haveStart() const { return m_haveStart; }
    bool finished() const { return m_finished; }
    bool userCancelled() const { return m_userCancelled; }
    const std::shared_ptr<XQURLRequest>& request() const { return m_request; }
    // Created empty on first read.
    const std::shared_ptr<XQURLResponse>& response();
    const std::vector<uint8_t>& data() const { return m_data; }

    const std::string& downloadDestinationPath() const { return m_downloadDestinationPath; }
    void setDownloadDestinationPath(std::string path) { m_downloadDestinationPath = std::move(path); }
    const std::string& temporaryFileDownloadPath() const { return m_temporaryFileDownloadPath; }
    void setTemporaryFileDownloadPath(std::string path) { m_temporaryFileDownloadPath = std::move(path); }
    bool allowResumeForFileDownloads() const { return m_allowResumeForFileDownloads; }
    void setAllowResumeForFileDownloads(bool allow) { m_allowResumeForFileDownloads = allow; }
    uint64_t partialDownloadSize() const { return m_partialDownloadSize; }
    void setPartialDownloadSize(uint64_t size) { m_partialDownloadSize = size; }
    bool isFileDownloadOutputStreamOpen() const
    {
        return m_fileDownloadOutputStream && m_fileDownloadOutputStream->is_open();
    }

    const std::string& taskIdentifier() const { return m_taskIdentifier; }
    void setTaskIdentifier(std::string identifier) { m_taskIdentifier = std::move(identifier); }

    void setHeadersReceivedBlock(HeadersReceivedBlock block) { m_headersReceivedBlock = std::move(block); }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }
    void setFailedBlock(FailedBlock block) { m_failedBlock = std::move(block); }
    void setBytesSentBlock(BytesSentBlock block) { m_bytesSentBlock = std::move(block); }
    void setBytesReceivedBlock(BytesReceivedBlock block) { m_bytesReceivedBlock = std::move(block); }
    void setRedirectedBlock(RedirectedBlock block) { m_redirectedBlock = std::move(block); }
    const HeadersReceivedBlock& headersReceivedBlock() const { return m_headersReceivedBlock; }
    const CompletionBlock& completionBlock() const { return m_completionBlock; }
    const FailedBlock& failedBlock() const { return m_failedBlock; }
    const BytesSentBlock& bytesSentBlock() const { return m_bytesSentBlock; }
    const BytesReceivedBlock& bytesReceivedBlock() const { return m_bytesReceivedBlock; }
    const RedirectedBlock& redirectedBlock() const { return m_redirectedBlock; }

    // The most bytes a download may write when its file is read into memory afterwards (the data
    // of a URL): past it the download fails as an answer held in memory does. None: the free
    // space of its folder is the only bound.
    void setMaximumBodyBytes(std::optional<uint64_t> bytes) { m_maximumBodyBytes = bytes; }

    bool didUseCachedResponse() const { return m_didUseCachedResponse; }
    bool alwaysSuccessWhenReceiveData() const { return m_alwaysSuccessWhenReceiveData; }
    void setAlwaysSuccessWhenReceiveData(bool always) { m_alwaysSuccessWhenReceiveData = always; }

    int64_t countOfBytesSent() const;
    int64_t countOfBytesExpectedToSend() const;
    int64_t countOfBytesReceived() const;
    int64_t countOfBytesExpectedToReceive() const;

    // Seams ----------------------------------------------------------------------------------------
    // The network monitor's connection type (0 unknown ... 3 to 6 cellular, 7 none); unknown until
    // the reachability layer installs its answer.
    static base::HookPoint<unsigned()>& connectionType();

protected:
    struct PrivateTag { };

public:
    XQURLTask(PrivateTag, std::shared_ptr<XQURLRequest> request);

protected:
    void setDidUseCachedResponse(bool used) { m_didUseCachedResponse = used; }
    // Runs `work` on the main thread while the task is alive then.
    void runOnMainThread(std::function<void()> work);

private:
    // The header steps; a redirection past the first request's origin leaves out the caller's
    // credential fields (net::isCredentialHeader).
    void buildHeaders(net::URLRequest& request, bool omitCallerCredentials);

    // Bounds of the body, on the session's context: an answer held in memory within
    // base::limits::maxInMemoryBodyBytes, a download within the free space of its folder less
    // base::limits::downloadFreeSpaceMargin. Past them the exchange fails with
    // DataLengthExceedsMaximum and what it had received is dropped.
    bool bodyFits(int64_t announcedLength);
    void stopBody(const std::string& description);
    // Ends the transfer with `error` (a bound passed, the download's file failed): what was
    // received is dropped, a download's temporary file removed.
    void stopBody(const net::URLError& error);
    void removeTemporaryFile();
    net::URLError fileError(int code, const std::string& what) const;
    // A download that succeeded: its temporary file becomes the destination. The failure when it
    // cannot (its bytes did not all reach the file, or the move failed), its temporary file gone.
    std::optional<net::URLError> placeDownloadedFile(bool writeFailed);
    // Progress reports at most one per base::limits::minProgressIntervalMilliseconds; the pieces
    // between two reports are counted together. flushProgress sends what is left before the answer.
    void reportReceived(int64_t bytes);
    void reportSent(int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    void flushProgress();

    mutable std::mutex m_sessionTaskMutex; // guards m_urlSessionTask (cancel from any thread)
    std::shared_ptr<net::DataTask> m_urlSessionTask;
    std::weak_ptr<XQDownloadURLCache> m_URLCache;
    std::atomic<bool> m_haveStart { false };
    std::atomic<bool> m_finished { false };
    std::atomic<bool> m_userCancelled { false };
    std::shared_ptr<XQURLRequest> m_request;
    std::shared_ptr<XQURLResponse> m_response;
    std::vector<uint8_t> m_data;
    std::mutex m_streamMutex; // guards the stream: cancel() closes it while a session thread writes
    // Made when a download first writes: most tasks keep their body in memory.
    std::unique_ptr<std::ofstream> m_fileDownloadOutputStream;
    std::string m_downloadDestinationPath;
    std::string m_temporaryFileDownloadPath;
    bool m_allowResumeForFileDownloads = false;
    uint64_t m_partialDownloadSize = 0;
    std::string m_taskIdentifier;
    HeadersReceivedBlock m_headersReceivedBlock;
    CompletionBlock m_completionBlock;
    FailedBlock m_failedBlock;
    BytesSentBlock m_bytesSentBlock;
    BytesReceivedBlock m_bytesReceivedBlock;
    RedirectedBlock m_redirectedBlock;
    std::atomic<bool> m_didUseCachedResponse { false };
    bool m_alwaysSuccessWhenReceiveData = false;
    // Set when the body went past its bound: later pieces are dropped.
    bool m_bodyStopped = false;
    std::optional<uint64_t> m_maximumBodyBytes;
    // Progress not yet reported, and when the last report went out (session context only).
    int64_t m_unreportedReceivedBytes = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastReceivedReport;
    std::optional<std::pair<int64_t, int64_t>> m_unreportedSent;
    std::optional<std::chrono::steady_clock::time_point> m_lastSentReport;
};

// The in-memory task: the type the ajax object and the bridge's request and upload operations
// create. It adds nothing.
class XQURLDataTask : public XQURLTask {
public:
    static std::shared_ptr<XQURLDataTask> taskWithRequest(std::shared_ptr<XQURLRequest> request);
    XQURLDataTask(PrivateTag tag, std::shared_ptr<XQURLRequest> request)
        : XQURLTask(tag, std::move(request))
    {
    }
};
