#pragma once

#include "platform/web/URLRequest.h"
#include "platform/web/WebError.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace web {

// The answer to a request of a custom scheme: status, headers, MIME type and the whole body.
struct URLSchemeResponse {
    int statusCode = 200;
    std::string statusText; // "" gives the standard text for the code
    std::string mimeType = "application/octet-stream";
    HTTPHeaders headers;
    std::vector<uint8_t> data;
};

// One request of a custom scheme (WebContext::registerScheme), handed to the scheme's handler.
// The handler answers exactly once with respond() or fail(), at once or later, from any thread;
// the answer is delivered to WebKit on the main thread. Later answers are ignored. A task that
// is dropped without an answer fails with URLError::ResourceUnavailable so that no page waits
// for ever.
class URLSchemeTask : public std::enable_shared_from_this<URLSchemeTask> {
public:
    ~URLSchemeTask();
    URLSchemeTask(const URLSchemeTask&) = delete;
    URLSchemeTask& operator=(const URLSchemeTask&) = delete;

    // URL (as WebKit gives it), method, headers and body (bytes of a POST), mainDocumentURL the
    // address of the page that asked (its web view's current address; "" when unknown).
    const URLRequest& request() const { return m_request; }
    const std::string& scheme() const { return m_scheme; }
    // The path part of the URL (WebKit's reading; "" for none).
    const std::string& path() const { return m_path; }
    // The web view that asked, 0 when it is gone or unknown (WebView::identifier()).
    uint64_t webViewIdentifier() const { return m_webViewIdentifier; }

    void respond(URLSchemeResponse response);
    // Convenience: status 200 with the bytes and MIME type.
    void respond(std::vector<uint8_t> data, std::string mimeType);
    // Fails the request with an error of URLErrorDomain (or another domain of WebError.h); the
    // page's load fails with the same code and message (WebError::fromGError keeps them).
    void fail(int code, std::string message);
    void fail(const WebError& error);

    bool isAnswered() const { return m_answered.load(); }

    // Tests and other loaders: a task that is not attached to WebKit; `onAnswer` receives the
    // response or the error once.
    using DetachedAnswer = std::function<void(const URLSchemeResponse* response, const WebError* error)>;
    static std::shared_ptr<URLSchemeTask> createDetached(URLRequest request, DetachedAnswer onAnswer);

private:
    friend class WebContext;
    URLSchemeTask() = default;
    static std::shared_ptr<URLSchemeTask> create(WebKitURISchemeRequest* request, uint64_t webViewIdentifier);
    void deliver(std::shared_ptr<URLSchemeResponse> response, std::shared_ptr<WebError> error);

    URLRequest m_request;
    std::string m_scheme;
    std::string m_path;
    uint64_t m_webViewIdentifier = 0;
    WebKitURISchemeRequest* m_webkitRequest = nullptr; // a reference, released on the main thread
    DetachedAnswer m_detachedAnswer;
    std::atomic<bool> m_answered { false };
};

using URLSchemeHandler = std::function<void(const std::shared_ptr<URLSchemeTask>& task)>;

} // namespace web
