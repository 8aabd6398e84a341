#pragma once

#include "platform/net/HTTPHeaderFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace net {

// How the URL-loading layer uses the session's URL cache for a request.
enum class RequestCachePolicy {
    // The layer decides: a stored response still fresh by its "Cache-Control: max-age" (counted
    // from its "Date") answers, otherwise the request is loaded.
    UseProtocolCachePolicy = 0,
    // Loaded, the cache is not read.
    ReloadIgnoringLocalCacheData = 1,
    // A stored response answers whatever its age, otherwise the request is loaded.
    ReturnCacheDataElseLoad = 2,
    // A stored response answers; without one the task fails (ResourceUnavailable), nothing is sent.
    ReturnCacheDataDontLoad = 3,
};

// One request as the URL-loading layer sends it.
struct URLRequest {
    std::string url;
    std::string httpMethod = "GET";
    HTTPHeaderFields headers;
    // The body: bytes, or streamed from a file (bodyFilePath wins when set). GET and HEAD
    // requests carry none.
    std::vector<uint8_t> httpBody;
    std::string bodyFilePath;
    // Seconds without progress after which the task fails with TimedOut.
    double timeoutInterval = 60;
    RequestCachePolicy cachePolicy = RequestCachePolicy::UseProtocolCachePolicy;

    URLRequest() = default;
    explicit URLRequest(std::string address)
        : url(std::move(address))
    {
    }
    bool operator==(const URLRequest&) const = default;
};

// The answer to one hop of a request.
struct HTTPURLResponse {
    std::string url;
    int64_t statusCode = 0;
    HTTPHeaderFields headers;
    // From Content-Length; -1 when the server did not announce the size.
    int64_t expectedContentLength = -1;
    // The media type of Content-Type, without parameters ("" when absent).
    std::string mimeType() const;

    bool operator==(const HTTPURLResponse&) const = default;
};

} // namespace net
