/*
 * Carries one ajax call from its option fields to a single answer. start() builds the request and
 * runs it as a task; when the task ends, handleResponseThen decodes the body on a background queue
 * and returns to handleRequestFinished or handleRequestFailed. These read the response, text and
 * JSON fields that the decoding has just filled, shape a result or an error dictionary and pass it
 * to answer(). The content test can end the call early, before a task exists. Options have to be
 * set before start(), and the object must be owned by a shared_ptr, since both the callbacks and
 * answer() depend on that.
 */
#include "XQEngine/network/XQAjax.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/network/XQAjaxHelper.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/BackgroundQueue.h"
#include "platform/base/UserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The comparison is case-sensitive. For these methods start() joins the body and values onto the
// URL.
bool isQueryMethod(const std::string& method)
{
    return method == "GET" || method == "DELETE" || method == "HEAD";
}

bool isHTTPS(const std::string& url)
{
    if (url.size() < 6)
        return false;
    std::string scheme = url.substr(0, 6);
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(
        scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https:";
}

bool hasHeaders(const std::shared_ptr<XQURLResponse>& response)
{
    return response && response->header().is_object() && !response->header().empty();
}

} // namespace

std::shared_ptr<XQAjax> XQAjax::initWithURL(std::string url)
{
    return std::make_shared<XQAjax>(std::move(url));
}

XQAjax::XQAjax(std::string url)
    : m_url(std::move(url))
{
}

XQAjax::~XQAjax()
{
    cancel();
}

void XQAjax::cancel()
{
    if (m_urlTask)
        m_urlTask->cancel();
}

// Rounding by way of text also drops the tail that the float brings along: a third becomes "33.33"
// and then 33.33. The buffer is ample for fractions from 0 to 1.
double XQAjax::percentOf(float fraction)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(fraction) * 100);
    return std::strtod(text, nullptr);
}

// Just the two spellings tested here count as the caller's own agent. The caller's dictionary is
// copied, so the added entry does not show up in it. A body that is null, a number or a boolean,
// or a container that cannot be written as JSON, leaves the request's body unset.
void XQAjax::applyHeadersAndBody(
    XQURLRequest& request, const base::Value& callerHeaders, const base::Value& body)
{
    base::Value headers = callerHeaders.is_object() ? callerHeaders : base::Value::object();
    if (!headers.contains("User-Agent") && !headers.contains("user-agent")) {
        if (auto agent = base::UserDefaults::standard().stringForKey("UserAgent"))
            headers["User-Agent"] = *agent;
    }
    if (!headers.empty())
        request.setHeader(std::move(headers));

    if (body.is_string()) {
        const auto& text = body.get_ref<const std::string&>();
        request.setBody(std::vector<uint8_t>(text.begin(), text.end()));
    } else if (body.is_object() || body.is_array()) {
        if (auto bytes = xq_JSONData(body))
            request.setBody(std::move(*bytes));
    }
}

void XQAjax::applyProxy(XQURLRequest& request, const base::Value& proxy)
{
    if (!proxy.is_object())
        return;
    request.setProxyHost(stringValueForKey(proxy, "host", ""));
    // A negative port is raised to 0 before the cast, which would otherwise turn -1 into a huge
    // unsigned number.
    request.setProxyPort(static_cast<uint64_t>(std::max<int64_t>(0, integerValueForKey(proxy, "port", 0))));
}

// Without a block from setAbsolutePath every path counts as refused.
std::optional<std::string> XQAjax::resolvePath(const std::string& path) const
{
    // Only the page that made the call can say which files it may send.
    if (m_absolutePath)
        return m_absolutePath(path);
    return std::nullopt;
}

// Refused entries keep their place, so keys and array positions match the input: {"a": ["p", 7]}
// becomes {"a": [resolved p, ""]}.
base::Value XQAjax::convertFiles(const base::Value& files) const
{
    // Only a text names a file: a number or anything else is refused like a path outside the
    // page's areas (an empty path, which sends nothing of that file), never read as a name in
    // the program's working folder.
    auto resolved = [this](const base::Value& entry) -> base::Value {
        if (!entry.is_string())
            return std::string();
        auto path = resolvePath(entry.get<std::string>());
        return base::Value(path.value_or(std::string()));
    };
    base::Value result = base::Value::object();
    for (const auto& [key, value] : files.items()) {
        if (value.is_array()) {
            base::Value list = base::Value::array();
            for (const base::Value& element : value)
                list.push_back(resolved(element));
            result[key] = std::move(list);
        } else {
            result[key] = resolved(value);
        }
    }
    return result;
}

void XQAjax::start()
{
    const base::Value* bodyEntry = m_data.is_object() ? objectForKey(m_data, "body") : nullptr;
    base::Value body = bodyEntry ? *bodyEntry : base::Value();
    base::Value values
        = m_data.is_object() ? dictValueForKey(m_data, "values", base::Value()) : base::Value();
    // A copy is extended, so m_url keeps the address as the caller gave it.
    std::string url = m_url;
    if (isQueryMethod(m_method))
        url = XQAjaxHelper::joinURL(url, body, values);

    auto request = XQURLRequest::requestWithURL(url);
    request->setHTTPMethod(m_method);

    applyHeadersAndBody(*request, m_headers, body);

    bool refusedStream = false;
    if (m_data.is_object()) {
        // The getter may turn a number into text, so the second test makes sure that the entry
        // itself is a text before it is taken for a path.
        if (auto stream = stringValueForKey(m_data, "stream");
            stream && valueForKeyIsString(m_data, "stream")) {
            if (auto path = resolvePath(*stream)) {
                request->setFileStream(*path);
            } else {
                // A refused stream is sent as a missing one: no body at all.
                request->setBody({});
                refusedStream = true;
            }
        }
    }
    // After a refused stream the values and files are held back as well, as they could otherwise
    // form a body again. This block has to follow applyHeadersAndBody, whose body the refusal has
    // replaced with an empty one.
    if (!refusedStream) {
        request->setValues(values);
        base::Value files
            = m_data.is_object() ? dictValueForKey(m_data, "files", base::Value()) : base::Value();
        if (files.is_object() && !files.empty())
            request->setFiles(convertFiles(files));
    }

    request->setTimeout(static_cast<double>(m_timeout));
    request->setUseCache(m_cache);
    request->setCachePolicy(XQURLRequest::CacheOnFailure | XQURLRequest::CacheRevalidate);

    // Certificate options are passed on for https addresses only. A certificate path that the page
    // refuses goes on as an empty text.
    if (isHTTPS(m_url)) {
        request->setValidatesServerCertificate(m_validatesServerCertificate);
        std::string path = m_certificate.is_object() ? stringValueForKey(m_certificate, "path", "") : "";
        if (!path.empty()) {
            request->setCertificatePath(resolvePath(path).value_or(std::string()));
            request->setCertificatePassword(stringValueForKey(m_certificate, "password"));
        }
    }
    applyProxy(*request, m_proxy);

    // This test runs before a task is made, so the completion block is called from inside start().
    // As there is no response yet, the error carries statusCode 0 and no "body". Other methods,
    // and an unset mode, skip it.
    if ((m_method == "POST" || m_method == "PUT") && (m_safeMode == "both" || m_safeMode == "request")) {
        if (!XQAjaxHelper::dataIsValid(values) || !XQAjaxHelper::dataIsValid(body)) {
            handleSafeModeError();
            return;
        }
    }

    m_urlTask = XQURLDataTask::taskWithRequest(request);
    // This object owns the task and the task owns its blocks, so a strong reference in them would
    // form a cycle and keep the destructor from cancelling the task.
    std::weak_ptr<XQAjax> weakSelf = weak_from_this();
    m_urlTask->setCompletionBlock([weakSelf](const std::shared_ptr<XQURLResponse>&) {
        if (auto self = weakSelf.lock())
            self->handleResponseThen([](XQAjax& ajax) { ajax.handleRequestFinished(); });
    });
    m_urlTask->setFailedBlock([weakSelf](const net::URLError& error) {
        // The error is captured by value, because the handler runs only after the background
        // decoding, when the reference may no longer be valid.
        if (auto self = weakSelf.lock())
            self->handleResponseThen([error](XQAjax& ajax) { ajax.handleRequestFailed(error); });
    });
    m_urlTask->setHeadersReceivedBlock([weakSelf](const base::Value& header) {
        if (auto self = weakSelf.lock(); self && self->m_headerBlock)
            self->m_headerBlock(header);
    });
    // Read once here, so report has to be set before start() for progress to be tracked.
    if (m_report) {
        m_urlTask->setBytesSentBlock([weakSelf](int64_t totalBytesSent, int64_t totalBytesExpectedToSend) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // An unknown or zero total counts as no progress and avoids a division by zero. 50 of
            // 200 bytes give 0.25, reported as 25. The stored fraction is used again in the final
            // answer or error.
            double fraction = totalBytesExpectedToSend > 0
                ? static_cast<double>(totalBytesSent) / static_cast<double>(totalBytesExpectedToSend)
                : 0;
            self->m_uploadProgress = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
            if (self->m_progressBlock)
                self->m_progressBlock(
                    base::Value { { "status", 0 }, { "progress", percentOf(self->m_uploadProgress) },
                        { "totalSize", totalBytesExpectedToSend } });
        });
    }
    m_urlTask->start();
}

namespace {

struct XQAjaxDecodedResponse {
    std::string text;
    std::optional<base::Value> json;
};

// Runs off the main thread in handleResponseThen, so it works on its arguments alone and touches
// no XQAjax. The JSON stays absent when parsing was not asked for, the text is empty or it does
// not parse; a missing response or a failed decoding gives an empty text.
XQAjaxDecodedResponse decodedAjaxResponse(
    const std::shared_ptr<XQURLResponse>& response, const std::string& charset, bool parse)
{
    XQAjaxDecodedResponse decoded;
    if (response)
        decoded.text = XQAjaxHelper::responseStringWithData(response->data(), charset).value_or("");
    if (parse && !decoded.text.empty())
        decoded.json = xq_JSONObject(decoded.text);
    return decoded;
}

} // namespace

void XQAjax::handleResponse()
{
    m_response = m_urlTask ? m_urlTask->response() : nullptr;
    XQAjaxDecodedResponse decoded = decodedAjaxResponse(m_response, m_charset, !isTextType());
    m_responseStr = std::move(decoded.text);
    m_responseJSON = std::move(decoded.json);
}

// m_response is set at once, the text and JSON only when the decoding comes back. The character
// set and the parse choice are captured up front, so the background work does not read fields that
// the main thread may change. The locked reference keeps the object alive while the handler runs.
void XQAjax::handleResponseThen(std::function<void(XQAjax&)> then)
{
    m_response = m_urlTask ? m_urlTask->response() : nullptr;
    std::weak_ptr<XQAjax> weakSelf = weak_from_this();
    base::BackgroundQueue::global().async(
        [response = m_response, charset = m_charset, parse = !isTextType()] {
            return decodedAjaxResponse(response, charset, parse);
        },
        [weakSelf, then = std::move(then)](XQAjaxDecodedResponse decoded) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            self->m_responseStr = std::move(decoded.text);
            self->m_responseJSON = std::move(decoded.json);
            then(*self);
        });
}

// Callers check that a completion block is set, since calling an empty std::function throws. The
// block is copied first, so that it may replace m_completionBlock while it runs.
void XQAjax::answer(std::optional<base::Value> ret, std::optional<base::Value> err)
{
    // The block may drop the last reference to this object.
    auto keep = shared_from_this();
    auto block = m_completionBlock;
    block(keep, std::move(ret), std::move(err));
}

// The content test comes before the format test, so a text that fails both is reported as code 4
// and not 3. HEAD needs no JSON, as its result is made of headers.
void XQAjax::handleRequestFinished()
{
    if (!m_completionBlock)
        return;
    if ((m_safeMode == "both" || m_safeMode == "response") && !XQAjaxHelper::dataIsValid(m_responseStr)) {
        handleSafeModeError();
        return;
    }
    bool isHead = m_method == "HEAD";
    if (!isHead && !isTextType() && !m_responseJSON) {
        handleDataFormatError();
        return;
    }
    base::Value header = hasHeaders(m_response) ? m_response->header() : base::Value();
    base::Value body
        = isTextType() ? base::Value(m_responseStr) : (m_responseJSON ? *m_responseJSON : base::Value());
    base::Value result;
    // Without returnAll the result is the bare body, or the headers for HEAD, which are {} when
    // there are none. With report the body is wrapped: a finished upload gives {"status": 1,
    // "progress": 100, "body": ...}.
    if (!m_returnAll) {
        if (isHead)
            result = header.is_null() ? base::Value::object() : header;
        else if (!m_report)
            result = std::move(body);
        else
            result = { { "status", 1 }, { "progress", percentOf(m_uploadProgress) },
                { "body", std::move(body) } };
    } else {
        // Here "headers" is left out when there are none, and a HEAD answer stops at the status
        // code and headers even with report on.
        result = { { "statusCode", statusCode() } };
        if (!header.is_null())
            result["headers"] = header;
        if (!isHead) {
            result["body"] = std::move(body);
            if (m_report) {
                result["status"] = 1;
                result["progress"] = percentOf(m_uploadProgress);
            }
        }
    }
    answer(std::move(result), std::nullopt);
}

// The status code is 0 when no response arrived. In reports, status 2 marks an error, beside 0 for
// sending and 1 for done: a timeout halfway through the upload has code 1, status 2 and progress
// 50.
base::Value XQAjax::errorWith(int code, const std::string& msg, std::optional<base::Value> body) const
{
    base::Value error = { { "statusCode", statusCode() }, { "code", code }, { "msg", msg } };
    if (body)
        error["body"] = std::move(*body);
    if (m_report) {
        error["status"] = 2;
        error["progress"] = percentOf(m_uploadProgress);
    }
    if (m_returnAll && hasHeaders(m_response))
        error["headers"] = m_response->header();
    return error;
}

// The order matters: 404 also lies within 400 to 407 and must be taken out first. The error code
// decides only below 400, which includes status 0 for no response: status 0 with error code 2
// gives 1, while status 500 with the same error keeps 0 and the network message.
std::pair<int, std::string> XQAjax::failureCodeAndMessage(int64_t status, const net::URLError& error)
{
    int code = 0;
    std::string key = "网络无法连接，请检查网络配置";
    if (status == 404) {
        code = 404;
        key = "页面未找到";
    } else if (status >= 400 && status <= 407) {
        code = 2;
        key = "权限错误";
    } else if (status < 400 && error.code == 2) {
        code = 1;
        key = "网络请求超时，请稍后重试";
    } else if (status < 400 && error.code == 3) {
        code = 2;
        key = "权限错误";
    }
    return { code, engineLocalizedString(key) };
}

// A text sent by the server replaces the localized message: status 401 with the body "expired"
// gives code 2 and "expired" as both msg and body. A body that was parsed as JSON goes into "body"
// in that form, while msg keeps the raw text.
void XQAjax::handleRequestFailed(const net::URLError& error)
{
    if (!m_completionBlock)
        return;
    auto [code, msg] = failureCodeAndMessage(statusCode(), error);
    std::optional<base::Value> body;
    if (!m_responseStr.empty()) {
        msg = m_responseStr;
        body = m_responseJSON ? *m_responseJSON : base::Value(m_responseStr);
    }
    answer(std::nullopt, errorWith(code, msg, std::move(body)));
}

// Reached from start() for the request and from handleRequestFinished for the response; only the
// latter can have a text to hand over.
void XQAjax::handleSafeModeError()
{
    if (!m_completionBlock)
        return;
    std::optional<base::Value> body;
    if (!m_responseStr.empty())
        body = base::Value(m_responseStr);
    answer(std::nullopt, errorWith(4, engineLocalizedString("不安全的数据"), std::move(body)));
}

// The raw text goes along as "body", so the page can see what failed to parse.
void XQAjax::handleDataFormatError()
{
    if (!m_completionBlock)
        return;
    std::optional<base::Value> body;
    if (!m_responseStr.empty())
        body = base::Value(m_responseStr);
    answer(std::nullopt, errorWith(3, engineLocalizedString("数据类型错误"), std::move(body)));
}
