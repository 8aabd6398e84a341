#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class XQDownloadCore;
class XQURLDownloadTask;

// Told of every state change of a download job.
class DownloadDelegate {
public:
    virtual ~DownloadDelegate() = default;
    virtual void didDownloadStateChanged(XQDownloadCore& download) = 0;
};

// One managed download: a job with an identity, a state, lengths, a file name and a type that
// can be started, paused, resumed and removed. It pauses and resumes itself when the connection
// type changes, following the network types it may use ("wifi", "mobile", "all"; none: any),
// records the total length of each address in the totals file (so that a later start can check
// the free disk space) and can unzip the finished file. It is written out as a properties
// dictionary and rebuilt from one. The transfer is an XQURLDownloadTask.
//
// Main thread only: the transfer's blocks and the connection-type notification arrive there.
class XQDownloadCore : public std::enable_shared_from_this<XQDownloadCore> {
public:
    enum State : int64_t {
        Waiting = 0,
        Downloading = 1,
        Paused = 2,
        Finished = 3,
        Failed = 4,
    };
    // errorMsg texts.
    static constexpr const char* transferFailedError = "1000";
    static constexpr const char* noSpaceError = "1001";
    static constexpr const char* notFoundError = "1004";

    using StateChangedBlock = std::function<void(XQDownloadCore& download)>;

    // A new job with the defaults, registered for the connection-type changes.
    static std::shared_ptr<XQDownloadCore> init();
    // A new job with the fields of a properties dictionary (what propertys() wrote).
    static std::shared_ptr<XQDownloadCore> downloadWithPropertys(const base::Value& propertys);
    ~XQDownloadCore();
    XQDownloadCore(const XQDownloadCore&) = delete;
    XQDownloadCore& operator=(const XQDownloadCore&) = delete;

    base::Value propertys() const;

    // Starts (again) from any state: fails at once when the recorded total does not fit on the
    // disk; stays as it is while the current connection is not one of the job's network types.
    void start();
    void resume() { start(); }
    // Cancels and drops the transfer; a job neither finished nor failed becomes paused.
    void remove();
    void pause() { remove(); }
    void cancel() { remove(); }

    // The totals file: address text to total bytes.
    static std::string downloadInfoPath();
    static std::optional<base::Value> readDownloadInfo();
    static void writeDownloadInfo(const base::Value& info);
    // The name in a "Content-Disposition" header; none without a filename part.
    static std::optional<std::string> fileNameFromContentDisposition(const std::string& header);
    // Whether a job of these network types may use the connection of this type (XQNetworkManager).
    static bool networkTypesPermit(const std::optional<std::string>& networkTypes, uint64_t connectionType);

    // Fields ---------------------------------------------------------------------------------------
    const std::shared_ptr<XQURLDownloadTask>& downloadTask() const { return m_downloadTask; }
    const StateChangedBlock& stateChangedBlock() const { return m_stateChangedBlock; }
    void setStateChangedBlock(StateChangedBlock block) { m_stateChangedBlock = std::move(block); }
    std::shared_ptr<DownloadDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<DownloadDelegate>& delegate) { m_delegate = delegate; }
    const std::optional<std::string>& downloadId() const { return m_downloadId; }
    void setDownloadId(std::optional<std::string> id) { m_downloadId = std::move(id); }
    const std::optional<std::string>& requestUrl() const { return m_requestUrl; }
    void setRequestUrl(std::optional<std::string> url) { m_requestUrl = std::move(url); }
    int64_t urlEncodeOption() const { return m_urlEncodeOption; }
    void setUrlEncodeOption(int64_t option) { m_urlEncodeOption = option; }
    // While unset, the running transfer's save path (kept once read).
    const std::optional<std::string>& savePath();
    void setSavePath(std::optional<std::string> path) { m_savePath = std::move(path); }
    bool shouldReport() const { return m_shouldReport; }
    void setShouldReport(bool report) { m_shouldReport = report; }
    bool useCache() const { return m_useCache; }
    void setUseCache(bool use) { m_useCache = use; }
    int32_t policy() const { return m_policy; }
    void setPolicy(int32_t policy) { m_policy = policy; }
    bool allowResume() const { return m_allowResume; }
    void setAllowResume(bool allow) { m_allowResume = allow; }
    const base::Value& headers() const { return m_headers; }
    void setHeaders(base::Value headers) { m_headers = std::move(headers); }
    int64_t state() const { return m_state; }
    void setState(int64_t state) { m_state = state; }
    int64_t fileTotalLength() const { return m_fileTotalLength; }
    void setFileTotalLength(int64_t length) { m_fileTotalLength = length; }
    int64_t receivedLength() const { return m_receivedLength; }
    void setReceivedLength(int64_t length) { m_receivedLength = length; }
    const std::optional<std::string>& fileName() const { return m_fileName; }
    void setFileName(std::optional<std::string> name) { m_fileName = std::move(name); }
    const std::optional<std::string>& mimeType() const { return m_mimeType; }
    void setMimeType(std::optional<std::string> type) { m_mimeType = std::move(type); }
    const std::optional<std::string>& networkTypes() const { return m_networkTypes; }
    void setNetworkTypes(std::optional<std::string> types) { m_networkTypes = std::move(types); }
    const std::optional<std::string>& errorMsg() const { return m_errorMsg; }
    void setErrorMsg(std::optional<std::string> message) { m_errorMsg = std::move(message); }
    const std::optional<std::string>& iconPath() const { return m_iconPath; }
    void setIconPath(std::optional<std::string> path) { m_iconPath = std::move(path); }
    const std::optional<std::string>& uncompressPath() const { return m_uncompressPath; }
    void setUncompressPath(std::optional<std::string> path) { m_uncompressPath = std::move(path); }
    const base::Value& userInfo() const { return m_userInfo; }
    void setUserInfo(base::Value info) { m_userInfo = std::move(info); }
    bool uncompress() const { return m_uncompress; }
    void setUncompress(bool uncompress) { m_uncompress = uncompress; }
    bool shouldSaveDownloadInfo() const { return m_shouldSaveDownloadInfo; }
    void setShouldSaveDownloadInfo(bool save) { m_shouldSaveDownloadInfo = save; }

    // The free bytes of the file system that holds the application's container (0: unknown).
    static uint64_t freeDiskSpace();

    struct PrivateTag { };
    explicit XQDownloadCore(PrivateTag);

private:
    void didDownloadStateChanged();
    void connectionTypeChanged(uint64_t connectionType);
    void dropTransfer();
    void headersReceived(XQURLDownloadTask& transfer, const base::Value& header);
    void bytesReceived(int64_t length);
    void finished(XQURLDownloadTask& task);
    void failed();

    std::shared_ptr<XQURLDownloadTask> m_downloadTask;
    StateChangedBlock m_stateChangedBlock;
    std::weak_ptr<DownloadDelegate> m_delegate;
    std::optional<std::string> m_downloadId;
    std::optional<std::string> m_requestUrl;
    int64_t m_urlEncodeOption = 0;
    std::optional<std::string> m_savePath;
    bool m_shouldReport = false;
    bool m_useCache = false;
    int32_t m_policy = 72;
    bool m_allowResume = false;
    base::Value m_headers;
    int64_t m_state = Waiting;
    int64_t m_fileTotalLength = 0;
    int64_t m_receivedLength = 0;
    std::optional<std::string> m_fileName;
    std::optional<std::string> m_mimeType;
    std::optional<std::string> m_networkTypes;
    std::optional<std::string> m_errorMsg;
    std::optional<std::string> m_iconPath;
    std::optional<std::string> m_uncompressPath;
    base::Value m_userInfo;
    bool m_uncompress = false;
    bool m_shouldSaveDownloadInfo = true;
};
