#pragma once

#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/network/XQURLTask.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The request object behind one ajax call of a page: it turns the call's options into a request,
// runs it as a data task, decodes the answer in the asked character set, parses it as JSON unless
// the page asked for text, and answers exactly once through completionBlock (a result or an error
// dictionary). With report on it also answers with upload progress while the body is sent.
//
// The safe-mode content test ("safeMode") is a compatibility feature that older pages rely on: a
// plain text search that rejects some data. It is no protection and nothing relies on it as one.
//
// The task's blocks hold this object weakly: an object nobody holds answers nothing, and
// releasing it cancels its task. Main thread.
class XQAjax : public std::enable_shared_from_this<XQAjax> {
public:
    using CompletionBlock = std::function<void(
        const std::shared_ptr<XQAjax>& ajax, std::optional<base::Value> ret, std::optional<base::Value> err)>;
    using ProgressBlock = std::function<void(const base::Value& progress)>;
    using HeaderBlock = std::function<void(const base::Value& header)>;
    using AbsolutePathBlock = std::function<std::optional<std::string>(const std::string& path)>;

    static std::shared_ptr<XQAjax> initWithURL(std::string url);
    explicit XQAjax(std::string url);
    ~XQAjax();
    XQAjax(const XQAjax&) = delete;
    XQAjax& operator=(const XQAjax&) = delete;

    // Builds the request, runs the request side of the content test and starts the task. Once.
    void start();
    // Cancels the task; a cancelled call is never answered.
    void cancel();

    // The files dictionary with each path (or each path of an array) resolved for reading by the
    // calling page (setAbsolutePath); a refused path becomes "", a file that is not there.
    base::Value convertFiles(const base::Value& files) const;

    // Takes the task's response and decodes its text (and JSON) as the Part's steps say.
    // handleResponseThen does it off the main thread, since its cost grows with the body, and
    // then runs `then` on the main thread while this object is alive (a cancelled call is dropped).
    void handleResponse();
    void handleResponseThen(std::function<void(XQAjax&)> then);
    void handleRequestFinished();
    void handleRequestFailed(const net::URLError& error);
    void handleSafeModeError();
    void handleDataFormatError();

    // Fields -------------------------------------------------------------------------------------
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& tag() const { return m_tag; }
    void setTag(std::string tag) { m_tag = std::move(tag); }
    const std::string& method() const { return m_method; }
    void setMethod(std::string method) { m_method = std::move(method); }
    bool cache() const { return m_cache; }
    void setCache(bool cache) { m_cache = cache; }
    int64_t timeout() const { return m_timeout; }
    void setTimeout(int64_t seconds) { m_timeout = seconds; }
    const std::string& dataType() const { return m_dataType; }
    void setDataType(std::string type) { m_dataType = std::move(type); }
    const std::string& charset() const { return m_charset; }
    void setCharset(std::string charset) { m_charset = std::move(charset); }
    const base::Value& headers() const { return m_headers; }
    void setHeaders(base::Value headers) { m_headers = std::move(headers); }
    bool report() const { return m_report; }
    void setReport(bool report) { m_report = report; }
    bool returnAll() const { return m_returnAll; }
    void setReturnAll(bool returnAll) { m_returnAll = returnAll; }
    const std::string& safeMode() const { return m_safeMode; }
    void setSafeMode(std::string mode) { m_safeMode = std::move(mode); }
    bool validatesServerCertificate() const { return m_validatesServerCertificate; }
    void setValidatesServerCertificate(bool validates) { m_validatesServerCertificate = validates; }
    const base::Value& certificate() const { return m_certificate; }
    void setCertificate(base::Value certificate) { m_certificate = std::move(certificate); }
    const base::Value& proxy() const { return m_proxy; }
    void setProxy(base::Value proxy) { m_proxy = std::move(proxy); }
    const base::Value& data() const { return m_data; }
    void setData(base::Value data) { m_data = std::move(data); }
    void setCompletionBlock(CompletionBlock block) { m_completionBlock = std::move(block); }
    void setProgressBlock(ProgressBlock block) { m_progressBlock = std::move(block); }
    void setHeaderBlock(HeaderBlock block) { m_headerBlock = std::move(block); }
    void setAbsolutePath(AbsolutePathBlock block) { m_absolutePath = std::move(block); }
    const std::shared_ptr<XQURLTask>& urlTask() const { return m_urlTask; }
    float uploadProgress() const { return m_uploadProgress; }
    const std::shared_ptr<XQURLResponse>& response() const { return m_response; }
    const std::string& responseStr() const { return m_responseStr; }
    const std::optional<base::Value>& responseJSON() const { return m_responseJSON; }

    // The "code" and localized "msg" of a failed task: by the status (404; 400 to 407; 408 and
    // above) and, below 400, by the task's error code (2 timed out, 3 authentication).
    static std::pair<int, std::string> failureCodeAndMessage(int64_t status, const net::URLError& error);
    // The request steps a download shares: the caller's headers with the engine's "User-Agent"
    // (user defaults "UserAgent") unless the caller names one, a text body as UTF-8 and a
    // container body as JSON; the proxy {"host", "port"}.
    static void applyHeadersAndBody(
        XQURLRequest& request, const base::Value& headers, const base::Value& body);
    static void applyProxy(XQURLRequest& request, const base::Value& proxy);
    // The percent of a fraction as the answers give it: two decimals (0.3745 gives 37.45).
    static double percentOf(float fraction);

private:
    std::optional<std::string> resolvePath(const std::string& path) const;
    bool isTextType() const { return m_dataType == "text"; }
    int64_t statusCode() const { return m_response ? m_response->statusCode() : 0; }
    // The error dictionary with its further keys; `body` is added when given.
    base::Value errorWith(int code, const std::string& msg, std::optional<base::Value> body) const;
    void answer(std::optional<base::Value> ret, std::optional<base::Value> err);

    std::string m_url;
    std::string m_tag;
    std::string m_method = "GET";
    bool m_cache = false;
    int64_t m_timeout = 30;
    std::string m_dataType = "json";
    std::string m_charset = "utf-8";
    base::Value m_headers;
    bool m_report = false;
    bool m_returnAll = false;
    std::string m_safeMode;
    bool m_validatesServerCertificate = false;
    base::Value m_certificate;
    base::Value m_proxy;
    base::Value m_data;
    CompletionBlock m_completionBlock;
    ProgressBlock m_progressBlock;
    HeaderBlock m_headerBlock;
    AbsolutePathBlock m_absolutePath;
    std::shared_ptr<XQURLTask> m_urlTask;
    float m_uploadProgress = 0;
    std::shared_ptr<XQURLResponse> m_response;
    std::string m_responseStr;
    std::optional<base::Value> m_responseJSON;
};
