#pragma once

#include "platform/net/HTTPHeaderFields.h"

#include <cstdint>
#include <string>
#include <string_view>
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

// One piece of a body sent in pieces: bytes, or a whole file (filePath set), read as it is sent.
struct BodyPiece {
    std::vector<uint8_t> bytes;
    std::string filePath;
    bool operator==(const BodyPiece&) const = default;
};

// One request as the URL-loading layer sends it.
struct URLRequest {
    std::string url;
    std::string httpMethod = "GET";
    HTTPHeaderFields headers;
    // The body: bytes, streamed from a file, or pieces of bytes and files streamed in order, so
    // that no file is ever held whole (bodyFilePath wins when set, then bodyPieces, then
    // httpBody). GET and HEAD requests carry none.
    std::vector<uint8_t> httpBody;
    std::string bodyFilePath;
    std::vector<BodyPiece> bodyPieces;
    // Seconds without progress after which the task fails with TimedOut; 0 or less: the
    // session's (effectiveTimeoutInterval in URLSession.h).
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

// Whether two addresses are of one origin: the same scheme, host and port, scheme and host
// compared without case and a missing port taken as the scheme's default (http://h and
// http://h:80 are one origin; http://h, https://h and http://h:8080 are three). False when either
// does not parse or has no host.
bool isSameOrigin(const std::string& a, const std::string& b);

// The header fields that carry the sender's credentials: "Authorization", "Proxy-Authorization"
// and "Cookie". Once a redirection leaves the origin of a task's first request, the request's own
// are not sent again on that chain (DataTask::credentialsWithheld); a Cookie field the delegate
// builds for the new address is.
bool isCredentialHeader(std::string_view name);

} // namespace net
