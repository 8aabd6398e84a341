/*
 * Carries one custom-scheme request from its creation to a single answer. respond() and fail() may
 * race on different threads: whichever sets m_answered first wins and passes its result through
 * runOnMain to deliver(), which gives it to WebKit or to a detached callback. The queued closure
 * holds the task, so it outlives a handler that drops it right after answering. A task destroyed
 * unanswered reports ResourceUnavailable from its destructor.
 */
#include "platform/web/URLSchemeTask.h"

#include "platform/base/GRef.h"
#include "platform/base/RunLoop.h"

#include <libsoup/soup.h>
#include <utility>
#include <webkit2/webkit2.h>

namespace web {

namespace {

    // Request bodies reach scheme handlers as a memory stream (a form post, a fetch body).
    std::vector<uint8_t> readBody(GInputStream* stream)
    {
        std::vector<uint8_t> body;
        if (!stream)
            return body;
        uint8_t buffer[16 * 1024];
        // A read may return fewer bytes than the buffer holds, so the loop goes on until 0 (end)
        // or -1 (error); either way the bytes gathered so far are returned.
        while (true) {
            gssize read = g_input_stream_read(stream, buffer, sizeof(buffer), nullptr, nullptr);
            if (read <= 0)
                break;
            body.insert(body.end(), buffer, buffer + read);
        }
        return body;
    }

    void finishWithResponse(WebKitURISchemeRequest* request, const URLSchemeResponse& answer)
    {
        // g_bytes_new copies the data, so the stream can still be read after the answer is gone.
        base::GBytesPtr bytes(g_bytes_new(answer.data.data(), answer.data.size()));
        auto stream = base::GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        auto response = base::GRef<WebKitURISchemeResponse>::adopt(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.data.size())));
        const char* reason = answer.statusText.empty() ? nullptr : answer.statusText.c_str();
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.statusCode), reason);
        if (!answer.mimeType.empty())
            webkit_uri_scheme_response_set_content_type(response.get(), answer.mimeType.c_str());
        // Pages read the type from the headers too (fetch's response.headers).
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (const auto& [name, value] : answer.headers)
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        // A type the handler put in the headers wins over mimeType. The look-up ignores case, so
        // "content-type" counts too, while an empty value counts as absent.
        if (!answer.mimeType.empty() && headerValue(answer.headers, "Content-Type").empty())
            soup_message_headers_replace(headers, "Content-Type", answer.mimeType.c_str());
        // The length is filled in from the body when the handler gave none: 5 bytes give "5".
        if (headerValue(answer.headers, "Content-Length").empty())
            soup_message_headers_replace(
                headers, "Content-Length", std::to_string(answer.data.size()).c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers); // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    void finishWithError(WebKitURISchemeRequest* request, const WebError& error)
    {
        base::GErrorPtr gerror(error.toGError());
        webkit_uri_scheme_request_finish_error(request, gerror.get());
    }

} // namespace

std::shared_ptr<URLSchemeTask> URLSchemeTask::create(
    WebKitURISchemeRequest* request, uint64_t webViewIdentifier)
{
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<URLSchemeTask> task(new URLSchemeTask);
    // This reference keeps WebKit's request alive until the answer. It is held as a plain pointer,
    // and either deliver() or the destructor takes it over and releases it.
    task->m_webkitRequest = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    task->m_webViewIdentifier = webViewIdentifier;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    task->m_request.url = uri ? uri : "";
    task->m_scheme = scheme ? scheme : "";
    task->m_path = path ? path : "";
    task->m_request.method = method ? method : "GET";
    task->m_request.headers = headersFromSoup(webkit_uri_scheme_request_get_http_headers(request));
    // WebKit hands over ownership of the body stream, so it is adopted without a further
    // reference.
    auto body = base::GRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    task->m_request.body = readBody(body.get());
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* page = webkit_web_view_get_uri(view);
        task->m_request.mainDocumentURL = page ? page : "";
    }
    return task;
}

std::shared_ptr<URLSchemeTask> URLSchemeTask::createDetached(URLRequest request, DetachedAnswer onAnswer)
{
    std::shared_ptr<URLSchemeTask> task(new URLSchemeTask);
    task->m_request = std::move(request);
    const std::string& url = task->m_request.url;
    // "app:page" gives the scheme "app"; a URL without a colon gives "". The path stays "" when
    // the URL cannot be parsed.
    size_t colon = url.find(':');
    task->m_scheme = colon == std::string::npos ? "" : url.substr(0, colon);
    if (base::GUriPtr parsed(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr)); parsed)
        task->m_path = g_uri_get_path(parsed.get());
    task->m_detachedAnswer = std::move(onAnswer);
    return task;
}

URLSchemeTask::~URLSchemeTask()
{
    if (m_detachedAnswer && !m_answered.load()) {
        // Captures the callback and URL by value, since the task itself no longer exists when the
        // closure runs later.
        base::runOnMain([answer = std::move(m_detachedAnswer), url = m_request.url] {
            WebError error = WebError::make(
                URLErrorDomain, URLError::ResourceUnavailable, "the resource was not answered", url);
            answer(nullptr, &error);
        });
        return;
    }
    // Null once deliver() has taken the request, so an answered task has nothing left to fail.
    WebKitURISchemeRequest* request = m_webkitRequest;
    if (!request)
        return;
    // Dropped without an answer: fail it on the main thread (WebKit's objects live there).
    base::runOnMain([request] {
        // Adopting inside the closure makes the task's reference end on the main thread, whichever
        // thread dropped the task.
        auto owned = base::GRef<WebKitURISchemeRequest>::adopt(request);
        finishWithError(owned.get(),
            WebError::make(URLErrorDomain, URLError::ResourceUnavailable, "the resource was not answered"));
    });
}

void URLSchemeTask::respond(URLSchemeResponse response)
{
    // The exchange tests and claims in one step, so of two simultaneous answers one goes on and
    // the other is discarded. fail() uses the same flag.
    if (m_answered.exchange(true))
        return;
    auto self = shared_from_this();
    // Held by a shared_ptr so that copying the closure does not copy the whole body.
    auto answer = std::make_shared<URLSchemeResponse>(std::move(response));
    base::runOnMain([self, answer] { self->deliver(answer, nullptr); });
}

void URLSchemeTask::respond(std::vector<uint8_t> data, std::string mimeType)
{
    URLSchemeResponse response;
    response.data = std::move(data);
    response.mimeType = std::move(mimeType);
    respond(std::move(response));
}

void URLSchemeTask::fail(int code, std::string message)
{
    fail(WebError::make(URLErrorDomain, code, std::move(message), m_request.url));
}

void URLSchemeTask::fail(const WebError& error)
{
    if (m_answered.exchange(true))
        return;
    auto self = shared_from_this();
    auto failure = std::make_shared<WebError>(error);
    // Done on the copy, so the caller's error is unchanged; a URL it already carries is kept.
    if (failure->failingURL.empty())
        failure->failingURL = m_request.url;
    base::runOnMain([self, failure] { self->deliver(nullptr, failure); });
}

// Runs on the main thread with exactly one of the two arguments set, which is why the error is
// used without a check when there is no response.
void URLSchemeTask::deliver(std::shared_ptr<URLSchemeResponse> response, std::shared_ptr<WebError> error)
{
    if (m_detachedAnswer) {
        // Moved to a local so that whatever the callback captured is released after this call,
        // even if someone still holds the task. The pointers it receives are owned by the closure
        // that called deliver(), so a callback that needs the data later must copy it.
        auto answer = std::move(m_detachedAnswer);
        answer(response.get(), error.get());
        return;
    }
    // Empties the member while taking its reference, so the destructor will not answer the request
    // again.
    auto request = base::GRef<WebKitURISchemeRequest>::adopt(std::exchange(m_webkitRequest, nullptr));
    if (!request)
        return;
    if (response)
        finishWithResponse(request.get(), *response);
    else
        finishWithError(request.get(), *error);
}

} // namespace web
