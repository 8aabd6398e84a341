/*
 * Runs one download for a page by building a request from the stored options, handing it to a
 * download task and passing the task's events on to the page's blocks. The options are read once,
 * in start, so they must be set before it; the blocks are looked up when an event arrives. The
 * figures in the answers come from the task's counters. The object has to be owned by a
 * shared_ptr, because the events reach it through weak_from_this and the failure path calls
 * shared_from_this.
 */
#include "XQEngine/network/XQDownload.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/network/XQAjax.h"
#include "XQEngine/network/XQAjaxHelper.h"
#include "XQEngine/network/XQURLRequest.h"

#include <glib.h>

#include <algorithm>

std::shared_ptr<XQDownload> XQDownload::initWithURL(std::string url)
{
    return std::make_shared<XQDownload>(std::move(url));
}

XQDownload::XQDownload(std::string url)
    : m_url(std::move(url))
{
}

// The explicit cancel ends the transfer even when someone else still holds the task, which
// downloadTask() gives out.
XQDownload::~XQDownload()
{
    cancel();
}

void XQDownload::cancel()
{
    if (m_downloadTask)
        m_downloadTask->cancel();
}

int64_t XQDownload::expectedBytes() const
{
    return m_downloadTask ? m_downloadTask->countOfBytesExpectedToReceive() : 0;
}

int64_t XQDownload::percent() const
{
    // Without an announced length the expected count is what has arrived: every report of such
    // a download reads 100 %.
    int64_t total = expectedBytes();
    if (total <= 0 || !m_downloadTask)
        return 0;
    double fraction
        = static_cast<double>(m_downloadTask->countOfBytesReceived()) / static_cast<double>(total);
    // The clamp covers a count above the expected total, and the cast cuts off the fraction: 999
    // of 1000 bytes reads 99, not 100.
    return static_cast<int64_t>(std::clamp(fraction, 0.0, 1.0) * 100);
}

void XQDownload::start()
{
    const base::Value* bodyEntry = m_data.is_object() ? objectForKey(m_data, "body") : nullptr;
    // A missing body becomes null, which is what lets joinURL fall back to the values.
    base::Value body = bodyEntry ? *bodyEntry : base::Value();
    base::Value values
        = m_data.is_object() ? dictValueForKey(m_data, "values", base::Value()) : base::Value();
    std::string url = m_url;
    // These methods carry their data in the URL; for others the URL stays as given. The comparison
    // is exact, including letter case.
    if (m_method == "GET" || m_method == "DELETE" || m_method == "HEAD")
        url = XQAjaxHelper::joinURL(url, body, values);

    auto request = XQURLRequest::requestWithURL(url);
    request->setHTTPMethod(m_method);
    XQAjax::applyHeadersAndBody(*request, m_headers, body);
    request->setValues(values);
    request->setValidatesServerCertificate(m_validatesServerCertificate);
    request->setUseCache(m_cache);
    request->setCachePolicy(XQURLRequest::CacheOnFailure | XQURLRequest::CacheRevalidate);
    XQAjax::applyProxy(*request, m_proxy);

    m_downloadTask = XQURLDownloadTask::taskWithRequest(request);
    m_downloadTask->setAllowResume(m_allowResume);
    // Without a path of its own the download leaves the choice to the task, so the completion
    // answer reads the path back from the task.
    if (!m_savePath.empty())
        m_downloadTask->setSavePath(m_savePath);

    // The task stores these blocks and this object owns the task, so a strong pointer to either
    // inside a block would form a cycle and neither would be freed.
    std::weak_ptr<XQDownload> weakSelf = weak_from_this();
    std::weak_ptr<XQURLDownloadTask> weakTask = m_downloadTask;
    m_downloadTask->setCompletionBlock([weakSelf, weakTask](const std::shared_ptr<XQURLResponse>&) {
        auto self = weakSelf.lock();
        auto task = weakTask.lock();
        if (!self || !task || !self->m_completionBlock)
            return;
        // The percentage is written as 100 because percent() would give 0 when the expected total
        // is 0.
        base::Value result = { { "fileSize", self->expectedBytes() }, { "percent", 100 }, { "state", 1 },
            { "savePath", task->savePath() } };
        // The block runs from a copy, since it may replace m_completionBlock while it is still
        // executing.
        auto block = self->m_completionBlock;
        block(std::move(result), std::nullopt);
    });
    m_downloadTask->setFailedBlock([weakSelf](const net::URLError& error) {
        if (auto self = weakSelf.lock())
            self->handleRequestFailed(error);
    });
    m_downloadTask->setHeadersReceivedBlock([weakSelf](const base::Value& header) {
        if (auto self = weakSelf.lock(); self && self->m_headerBlock)
            self->m_headerBlock(header);
    });
    m_downloadTask->setBytesReceivedBlock([weakSelf](int64_t, int64_t) {
        auto self = weakSelf.lock();
        if (!self || !self->m_progressBlock)
            return;
        auto block = self->m_progressBlock;
        block(base::Value {
            { "fileSize", self->expectedBytes() }, { "percent", self->percent() }, { "state", 0 } });
    });
    m_downloadTask->start();
}

// Needs m_downloadTask, so it may be called only after start. Without a completion block the
// failure goes unreported.
void XQDownload::handleRequestFailed(const net::URLError& error)
{
    if (!m_completionBlock)
        return;
    const auto& response = m_downloadTask->response();
    int64_t status = response ? response->statusCode() : 0;
    auto [code, msg] = XQAjax::failureCodeAndMessage(status, error);
    if (response && !response->data().empty()) {
        const auto& data = response->data();
        std::string text(data.begin(), data.end());
        // A readable body replaces the general message. With an explicit length g_utf8_validate
        // also rejects NUL bytes, so binary data leaves the message from failureCodeAndMessage in
        // place.
        if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) && !text.empty())
            msg = text;
    }
    base::Value err = { { "statusCode", status }, { "code", code }, { "msg", msg } };
    base::Value result = err;
    // Without a response the status is 0, which is below 400, so a broken transfer still reports
    // how far it got. For a status such as 500 both figures are 0.
    result["fileSize"] = status < 400 ? expectedBytes() : 0;
    result["percent"] = status < 400 ? percent() : 0;
    result["state"] = 2;
    // Keeps this object alive until the block returns, as the block may release its last other
    // owner.
    auto keep = shared_from_this();
    auto block = m_completionBlock;
    block(std::move(result), std::move(err));
}
