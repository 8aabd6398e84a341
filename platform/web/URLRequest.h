#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef struct _SoupMessageHeaders SoupMessageHeaders;

namespace web {

// HTTP header fields by name. Names keep the case they were given; look-ups through
// headerValue() ignore case.
using HTTPHeaders = std::map<std::string, std::string>;

// The value of `name` in `headers`, compared without case; "" when absent.
std::string headerValue(const HTTPHeaders& headers, const std::string& name);
// The headers of a libsoup header list; repeated names are joined with ", ".
HTTPHeaders headersFromSoup(SoupMessageHeaders* headers);

// A request as pages and the engine see it.
struct URLRequest {
    std::string url;
    std::string method = "GET";
    HTTPHeaders headers;
    std::vector<uint8_t> body;
    // The address of the main document the request belongs to (the request's own address for a
    // main-frame navigation, the page's for a sub-frame or a resource); "" when unknown.
    std::string mainDocumentURL;

    URLRequest() = default;
    explicit URLRequest(std::string address)
        : url(std::move(address))
    {
    }
};

// A response as the navigation response decision sees it.
struct URLResponse {
    std::string url;
    int statusCode = 0; // 0 for non-HTTP responses
    std::string mimeType;
    std::string textEncodingName;
    std::string suggestedFilename;
    int64_t expectedContentLength = -1; // -1 when unknown
    HTTPHeaders headers;
    bool isHTTP() const { return statusCode != 0; }
};

} // namespace web
