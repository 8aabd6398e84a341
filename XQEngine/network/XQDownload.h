#pragma once

#include "XQEngine/network/XQURLDownloadTask.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The request object behind one download call of a page: it turns the call's options into a
// request, runs it as a download task that writes the body into a file, answers with progress
// while bytes arrive ({"fileSize", "percent", "state": 0}) and once at the end with the saved
// file ({"fileSize", "percent": 100, "state": 1, "savePath"}) or with the failure (the result
// {"statusCode", "code", "msg", "fileSize", "percent", "state": 2} and the error {"statusCode",
// "code", "msg"}).
//
// The task's blocks hold this object weakly; releasing it cancels the download. Main thread.
class XQDownload : public std::enable_shared_from_this<XQDownload> {
public:
    using CompletionBlock
        = std::function<void(std::optional<base::Value> ret, std::optional<base::Value> err)>;
    using ProgressBlock = std::function<void(const base::Value& progress)>;
    using HeaderBlock = std::function<void(const base::Value& header)>;

    static std::shared_ptr<XQDownload> initWithURL(std::string url);
    explicit XQDownload(std::string url);
    ~XQDownload();
    XQDownload(const XQDownload&) = delete;
    XQDownload& operator=(const XQDownload&) = delete;

    void start();
    // Cancels the download task; a cancelled download answers nothing.
    void cancel();
    void handleRequestFailed(const net::URLError& error);

    const std::string& url() const { return m_url; }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    const std::string& method() const { return m_method; }
    void setMethod(std::string method) { m_method = std::move(method); }
    const std::string& savePath() const { return m_savePath; }
    void setSavePath(std::string path) { m_savePath = std::move(path); }
    bool allowResume() const { return m_allowResume; }
    void setAllowResume(bool allow) { m_allowResume = allow; }
    bool cache() const { return m_cache; }
    void setCache(bool cache) { m_cache = cache; }
    bool validatesServerCertificate() const { return m_validatesServerCertificate; }
    void setValidatesServerCertificate(bool validates) { m_validatesServerCertificate = validates; }
    const base::Value& headers() const { return m_headers; }
    void setHeaders(base::Value headers) { m_headers = std::move(headers); }
    const base::Value& proxy() const { return m_proxy; }
    void setProxy(base::Value proxy) { m_proxy = std::move(proxy); }
    const base::Value& data() const { return m_data; }
    void setData(base::Value data) { m_data = std::move(data); }
    const CompletionBlock& completionBlock() const { return m_completionBlock; }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }
    const ProgressBlock& progressBlock() const { return m_progressBlock; }
    void setProgressBlock(ProgressBlock block) { m_progressBlock = std::move(block); }
    void setHeaderBlock(HeaderBlock block) { m_headerBlock = std::move(block); }
    const std::shared_ptr<XQURLDownloadTask>& downloadTask() const { return m_downloadTask; }

private:
    // Expected total T and whole percent N of the task (N is 0 while T is 0 or less).
    int64_t expectedBytes() const;
    int64_t percent() const;

    std::string m_url;
    std::string m_tag;
    std::string m_method = "GET";
    std::string m_savePath;
    bool m_allowResume = false;
    bool m_cache = true;
    bool m_validatesServerCertificate = false;
    base::Value m_headers;
    base::Value m_proxy;
    base::Value m_data;
    CompletionBlock m_completionBlock;
    ProgressBlock m_progressBlock;
    HeaderBlock m_headerBlock;
    std::shared_ptr<XQURLDownloadTask> m_downloadTask;
};
