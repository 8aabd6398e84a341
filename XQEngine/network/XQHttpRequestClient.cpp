/*
 * Builds, configures and starts URL tasks for plain requests and downloads, and reports the
 * outcome through a single completion. The get and post overloads only fill in defaults and all
 * end in requestWithUrl(); the short download() ends in the long one. Both paths convert the
 * address first and return null when that fails, in which case no task exists and the completion
 * is not called. Nothing is kept between calls: each task carries its own copies of the
 * completion.
 */
#include "XQEngine/network/XQHttpRequestClient.h"

#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/network/XQURLDownloadTask.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLResponse.h"
#include "XQEngine/network/XQURLTask.h"

std::string XQHttpRequestClient::urlWithQuery(std::string url, const base::Value& values)
{
    // A null value, which the overloads without values pass on, leaves the address unchanged.
    if (!values.is_object())
        return url;
    // Only the first pair may need "?". With {"p": "1", "q": "2"}, "/a" becomes "/a?p=1&q=2",
    // while "/a?x=0" becomes "/a?x=0&p=1&q=2".
    bool first = url.find('?') == std::string::npos;
    for (const auto& [name, value] : values.items()) {
        url += first ? "?" : "&";
        first = false;
        url += encodeURI(name) + "=" + encodeURIComponent(XQValueConversion::sentText(value));
    }
    return url;
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::get(const std::string& url, DataCompletion completion)
{
    return get(url, base::Value(), std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::get(
    const std::string& url, const base::Value& header, DataCompletion completion)
{
    // The null values and files fail the is_object() tests in requestWithUrl(), so neither is set
    // on the request.
    return requestWithUrl(
        url, "GET", base::Value(), std::nullopt, base::Value(), header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::post(
    const std::string& url, const base::Value& values, DataCompletion completion)
{
    return post(url, values, base::Value(), std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::post(
    const std::string& url, const base::Value& values, const base::Value& header, DataCompletion completion)
{
    return post(url, values, base::Value(), header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::post(const std::string& url, const base::Value& values,
    const base::Value& files, const base::Value& header, DataCompletion completion)
{
    return requestWithUrl(url, "POST", values, std::nullopt, files, header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::post(
    const std::string& url, std::vector<uint8_t> body, const base::Value& header, DataCompletion completion)
{
    return requestWithUrl(
        url, "POST", base::Value(), std::move(body), base::Value(), header, std::move(completion));
}

std::shared_ptr<XQURLTask> XQHttpRequestClient::requestWithUrl(const std::string& url,
    const std::string& method, const base::Value& values, std::optional<std::vector<uint8_t>> body,
    const base::Value& files, const base::Value& header, DataCompletion completion)
{
    // Method names are compared exactly. With a method other than the four named here and below,
    // "PATCH" for example, the values go into neither the query nor the form.
    bool query = method == "GET" || method == "DELETE";
    auto address = toRequestUrl(query ? urlWithQuery(url, values) : url);
    if (!address)
        return nullptr;
    auto request = XQURLRequest::requestWithURL(*address);
    request->setHTTPMethod(method);
    request->setValidatesServerCertificate(true);
    if (header.is_object())
        request->setHeader(header);
    if ((method == "POST" || method == "PUT") && values.is_object())
        request->setValues(values);
    // The overloads above pass values or a body, not both. A direct caller that passes both with
    // "POST" or "PUT" gets both setters run, the body last.
    if (body)
        request->setBody(std::move(*body));
    if (files.is_object())
        request->setFiles(files);
    auto task = XQURLTask::taskWithRequest(request);
    task->setAlwaysSuccessWhenReceiveData(true);
    if (completion) {
        // Both blocks hold a copy of the completion because either may be the one to run. A
        // missing response is answered with empty bytes, not with nullopt, so that success always
        // has its data argument set.
        task->setCompletionBlock([completion](const std::shared_ptr<XQURLResponse>& response) {
            completion(response ? response->data() : std::vector<uint8_t>(), std::nullopt);
        });
        task->setFailedBlock([completion](const net::URLError& error) { completion(std::nullopt, error); });
    }
    // Started last, so that the request and both blocks are in place before a result can arrive.
    task->start();
    return task;
}

std::shared_ptr<XQURLDownloadTask> XQHttpRequestClient::download(
    const std::string& url, PathCompletion completion)
{
    return download(url, 0, std::move(completion), nullptr);
}

std::shared_ptr<XQURLDownloadTask> XQHttpRequestClient::download(
    const std::string& url, int32_t cachePolicy, PathCompletion completion, BytesReceivedBlock bytesReceived)
{
    auto address = toRequestUrl(url);
    if (!address)
        return nullptr;
    auto request = XQURLRequest::requestWithURL(*address);
    request->setUseCache(true);
    request->setCachePolicy(cachePolicy);
    auto task = XQURLDownloadTask::taskWithRequest(request);
    task->setAllowResume(true);
    if (bytesReceived)
        task->setBytesReceivedBlock(std::move(bytesReceived));
    if (completion) {
        // This function sets no destination on the task, so the caller learns where the file went
        // from the response's save path.
        task->setCompletionBlock([completion](const std::shared_ptr<XQURLResponse>& response) {
            completion(
                response ? std::optional<std::string>(response->savePath()) : std::nullopt, std::nullopt);
        });
        task->setFailedBlock([completion](const net::URLError& error) { completion(std::nullopt, error); });
    }
    task->start();
    return task;
}
