#pragma once

#include "platform/base/Value.h"
#include "platform/net/URLError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class XQURLDownloadTask;
class XQURLTask;

// The simplest fetches: a request whose answer is the body bytes, a download whose answer is the
// saved file's path. Each call starts its task and returns it at once, so that the caller can
// cancel it (a cancelled task answers nothing); the answer comes later, on the main thread, with
// exactly one of its two arguments set. Every completed exchange answers with its body, whatever
// its status.
class XQHttpRequestClient {
public:
    using DataCompletion
        = std::function<void(std::optional<std::vector<uint8_t>> data, std::optional<net::URLError> error)>;
    using PathCompletion
        = std::function<void(std::optional<std::string> path, std::optional<net::URLError> error)>;
    using BytesReceivedBlock = std::function<void(int64_t bytes, int64_t totalBytesExpected)>;

    static std::shared_ptr<XQURLTask> get(const std::string& url, DataCompletion completion);
    static std::shared_ptr<XQURLTask> get(
        const std::string& url, const base::Value& header, DataCompletion completion);
    static std::shared_ptr<XQURLTask> post(
        const std::string& url, const base::Value& values, DataCompletion completion);
    static std::shared_ptr<XQURLTask> post(const std::string& url, const base::Value& values,
        const base::Value& header, DataCompletion completion);
    static std::shared_ptr<XQURLTask> post(const std::string& url, const base::Value& values,
        const base::Value& files, const base::Value& header, DataCompletion completion);
    static std::shared_ptr<XQURLTask> post(const std::string& url, std::vector<uint8_t> body,
        const base::Value& header, DataCompletion completion);

    // The general request: for "GET" and "DELETE" the values go into the query (names through
    // encodeURI, values through encodeURIComponent, dictionaries and arrays as JSON); for "POST"
    // and "PUT" they are the form. The server's certificate is always checked. None when the text
    // is no URL.
    static std::shared_ptr<XQURLTask> requestWithUrl(const std::string& url, const std::string& method,
        const base::Value& values, std::optional<std::vector<uint8_t>> body, const base::Value& files,
        const base::Value& header, DataCompletion completion);

    // The URL text with the values appended as query pairs in the dictionary's order ("?" before
    // the first when the text has no query yet, "&" otherwise): names through encodeURI, values
    // through encodeURIComponent, dictionaries and arrays as their JSON text.
    static std::string urlWithQuery(std::string url, const base::Value& values);

    // A download through the download cache (policy 0 reads as 4) to the URL's default save path,
    // resumable. None when the text is no URL.
    static std::shared_ptr<XQURLDownloadTask> download(const std::string& url, PathCompletion completion);
    static std::shared_ptr<XQURLDownloadTask> download(const std::string& url, int32_t cachePolicy,
        PathCompletion completion, BytesReceivedBlock bytesReceived);
};
