/*
 * Runs one HTTP exchange, from a request object to the caller's blocks. Starting it builds the
 * session request on demand, may answer from the cache or refuse a cellular link, and otherwise
 * registers the task and resumes the session task. The session's events fill the response and keep
 * the body in memory or in a temporary file, within size bounds; completion then flushes progress,
 * moves a download into place and picks the success or failure block. Blocks go through one
 * main-thread helper that drops them after a cancel. The session task pointer and the output
 * stream are guarded by a mutex each.
 */
#include "XQEngine/network/XQURLTask.h"

#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/network/XQDownloadURLCache.h"
#include "XQEngine/network/XQNetworkManager.h"
#include "XQEngine/network/XQURLTaskManager.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Limits.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/ui/Screen.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

std::string upperCased(std::string text)
{
    // The unsigned char parameter matters: std::toupper is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string hostOf(const std::string& url)
{
    // An address that does not parse and one without a host both give an empty text.
    auto reference = XQURLReference::parse(url);
    if (!reference)
        return {};
    return reference->host().value_or("");
}

// The value of a header dictionary entry whose name matches without regard to case.
std::optional<std::string> headerValue(const base::Value& headers, std::string_view name)
{
    if (!headers.is_object())
        return std::nullopt;
    for (const auto& [key, value] : headers.items()) {
        // The first match wins, so a field stored as "ETag" is found when asked for as "Etag".
        if (net::HTTPHeaderFields::namesEqual(key, name))
            return XQValueConversion::sentText(value);
    }
    return std::nullopt;
}

bool fileExists(const std::string& path)
{
    // An empty path counts as missing, so callers can pass a destination or temporary path that
    // was not set.
    return !path.empty() && base::FileUtils::isFile(path);
}

// A part header's quoted text: quotes escaped as the form encoding of browsers does (%22). Texts
// holding a CR or LF are refused: they would end the header line and let a page forge headers.
std::optional<std::string> quotedPartText(const std::string& text)
{
    if (text.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    std::string escaped;
    for (char c : text) {
        // For example, a file named a"b.txt is sent as a%22b.txt.
        if (c == '"')
            escaped += "%22";
        else
            escaped += c;
    }
    return escaped;
}

void append(std::vector<uint8_t>& body, std::string_view text)
{
    body.insert(body.end(), text.begin(), text.end());
}

std::string inMemoryBodyTooLarge()
{
    return "the response body is larger than the " + std::to_string(base::limits::maxInMemoryBodyBytes)
        + " bytes an answer held in memory may take";
}

std::string downloadTooLarge()
{
    return "the download does not fit the free space of its folder (less "
        + std::to_string(base::limits::downloadFreeSpaceMargin) + " bytes kept free)";
}

std::string newUUID()
{
    // GLib hands over ownership of this string, so it is copied and then released with g_free.
    gchar* uuid = g_uuid_string_random();
    std::string text = uuid;
    g_free(uuid);
    return text;
}

} // namespace

// Creation -----------------------------------------------------------------------------------------

std::shared_ptr<XQURLTask> XQURLTask::taskWithRequest(std::shared_ptr<XQURLRequest> request)
{
    // The task must be owned by a shared_ptr from the start: start and didComplete call
    // shared_from_this, which throws without such an owner.
    return std::make_shared<XQURLTask>(PrivateTag {}, std::move(request));
}

std::shared_ptr<XQURLDataTask> XQURLDataTask::taskWithRequest(std::shared_ptr<XQURLRequest> request)
{
    return std::make_shared<XQURLDataTask>(PrivateTag {}, std::move(request));
}

XQURLTask::XQURLTask(PrivateTag, std::shared_ptr<XQURLRequest> request)
    : m_request(std::move(request))
    , m_response(std::make_shared<XQURLResponse>())
    , m_taskIdentifier(newUUID())
{
    // A null request is replaced by one with an empty address, so the other methods can use
    // m_request without testing it.
    if (!m_request)
        m_request = XQURLRequest::requestWithURL("");
}

XQURLTask::~XQURLTask()
{
    // Releasing the last reference cancels the exchange.
    cancel();
}

base::HookPoint<unsigned()>& XQURLTask::connectionType()
{
    // One static hook serves the whole class. By default it asks the network manager, and start
    // compares the number it gives with the cellular range.
    static base::HookPoint<unsigned()> hook("XQURLTask.connectionType",
        [] { return static_cast<unsigned>(XQNetworkManager::shareManager().connectionType()); });
    return hook;
}

std::shared_ptr<net::DataTask> XQURLTask::urlSessionTask() const
{
    // The pointer is copied under the lock, so the caller's session task stays alive even if
    // cancel moves the member away in the meantime.
    std::lock_guard lock(m_sessionTaskMutex);
    return m_urlSessionTask;
}

const std::shared_ptr<XQURLResponse>& XQURLTask::response()
{
    return m_response;
}

int64_t XQURLTask::countOfBytesSent() const
{
    auto task = urlSessionTask();
    // There is no session task before the request is built or after a cancel; the count is then 0.
    return task ? task->countOfBytesSent() : 0;
}

int64_t XQURLTask::countOfBytesExpectedToSend() const
{
    auto task = urlSessionTask();
    return task ? task->countOfBytesExpectedToSend() : 0;
}

int64_t XQURLTask::countOfBytesReceived() const
{
    auto task = urlSessionTask();
    // Bytes already in the temporary file count as received, so a resumed download reports from
    // the start of the file: 400 on disk and 100 from this exchange give 500.
    return (task ? task->countOfBytesReceived() : 0) + static_cast<int64_t>(m_partialDownloadSize);
}

int64_t XQURLTask::countOfBytesExpectedToReceive() const
{
    auto task = urlSessionTask();
    int64_t expected = task ? task->countOfBytesExpectedToReceive() : -1;
    // With no session task or no known length, the received count stands in for the total. It
    // already includes the partial size, so it returns before that is added below.
    if (expected == -1)
        return countOfBytesReceived();
    return expected + static_cast<int64_t>(m_partialDownloadSize);
}

// Request building ---------------------------------------------------------------------------------

void XQURLTask::initHttpRequest()
{
    XQURLRequest& request = *m_request;
    // The upper-cased method is written back to the request, because later tests compare exact
    // texts: "post" becomes "POST".
    request.setHTTPMethod(upperCased(request.HTTPMethod()));
    // The cache is switched off in the request itself, so start, failedWithError and
    // willCacheResponse also see it off for a POST or a HEAD.
    if (request.HTTPMethod() != "GET")
        request.setUseCache(false);

    auto policy = net::RequestCachePolicy::ReloadIgnoringLocalCacheData;
    std::shared_ptr<XQDownloadURLCache> cache;
    if (request.useCache()) {
        cache = XQDownloadURLCache::sharedDownloadURLCache();
        m_URLCache = cache;
        // The tests run in order and the first match decides: 0x11 (do not read, cache first)
        // reloads, while the default 4 matches none of the bits tested and ends at the protocol's
        // own policy.
        int32_t bits = request.cachePolicy();
        if (bits == 0)
            policy = net::RequestCachePolicy::UseProtocolCachePolicy;
        else if (bits & XQURLRequest::CacheDoNotRead)
            policy = net::RequestCachePolicy::ReloadIgnoringLocalCacheData;
        else if (bits & XQURLRequest::CacheFirst)
            policy = net::RequestCachePolicy::ReturnCacheDataElseLoad;
        else if (bits & XQURLRequest::CacheOnly)
            policy = net::RequestCachePolicy::ReturnCacheDataDontLoad;
        else
            policy = net::RequestCachePolicy::UseProtocolCachePolicy;
    }

    std::optional<net::ConnectionProxy> proxy;
    if (!request.proxyHost().empty() && request.proxyPort() != 0) {
        auto reference = XQURLReference::parse(request.url());
        // The proxy type follows the scheme of the requested address; one that does not parse is
        // treated as plain HTTP.
        bool https = reference && reference->scheme() == "https";
        proxy = net::ConnectionProxy { https ? net::ConnectionProxy::Type::HTTPS
                                             : net::ConnectionProxy::Type::HTTP,
            request.proxyHost(), request.proxyPort() };
    }

    // A time-out of 0 or less (or not a number) is no time-out the request can keep: the
    // request's default applies, as for the bridge's own request operations.
    double timeout = request.timeout() > 0 ? request.timeout() : XQURLRequest::defaultTimeout;

    net::URLRequest urlRequest(request.url());
    urlRequest.timeoutInterval = timeout;
    // The method has to be set before the body is built, since buildPostBodyForRequest decides by
    // it.
    urlRequest.httpMethod = request.HTTPMethod();
    urlRequest.cachePolicy = policy;
    // Headers come before the body: the URL-encoded form keeps a Content-Type the caller gave, and
    // can see it only once the caller's headers are written.
    buildHeadersForRequest(urlRequest);
    buildPostBodyForRequest(urlRequest);

    net::URLSessionConfiguration configuration = net::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.timeoutIntervalForRequest = timeout;
    configuration.requestCachePolicy = policy;
    configuration.urlCache = cache;
    configuration.connectionProxy = proxy;

    // A session the manager released as idle between handing it out and this task takes no
    // task: the next lookup gives a new one.
    std::shared_ptr<net::DataTask> task;
    for (int attempt = 0; attempt < 2 && !task; ++attempt) {
        auto session = XQURLTaskManager::sharedManager().sessionWithConfiguration(
            configuration, hostOf(request.url()));
        task = session->dataTaskWithRequest(urlRequest);
    }
    // After two refusals the session task stays null, which start turns into a failure for the
    // caller.
    if (!task)
        return;
    // A weak pointer is passed, so it adds no owner to this object. It is set before the pointer
    // is published and before start resumes the exchange, so the first event finds its receiver.
    task->setXq_delegate(weak_from_this());
    task->setXq_downloadDestinationPath(m_downloadDestinationPath);
    std::lock_guard lock(m_sessionTaskMutex);
    m_urlSessionTask = std::move(task);
}

void XQURLTask::buildHeadersForRequest(net::URLRequest& request)
{
    // The first request carries the caller's credentials; the redirect handler calls buildHeaders
    // itself and may leave them out.
    buildHeaders(request, false);
}

// Serves both the first request and each redirect, and works from the address in the request
// passed in, so cookies and validators belong to that address. The caller's headers go first
// because the later steps look at them: User-Agent is filled in only when absent, and a Cookie
// field is merged.
void XQURLTask::buildHeaders(net::URLRequest& request, bool omitCallerCredentials)
{
    // 1. The caller's headers.
    const base::Value& header = m_request->header();
    if (header.is_object()) {
        for (const auto& [name, value] : header.items()) {
            if (omitCallerCredentials && net::isCredentialHeader(name))
                continue;
            request.headers.set(name, XQValueConversion::sentText(value));
        }
    }
    // 2. User-Agent.
    if (!request.headers.contains("User-Agent"))
        request.headers.set("User-Agent", defaultUserAgentString());
    // 3. Cookies of the shared storage first, then a Cookie field the request carries.
    std::string cookies = net::CookieStorage::shared().cookieHeaderForURL(request.url);
    std::string carried = request.headers.valueOrEmpty("Cookie");
    // A stored "a=1" and a carried "b=2" are sent as "a=1; b=2".
    if (!carried.empty())
        cookies = cookies.empty() ? carried : cookies + "; " + carried;
    if (!cookies.empty())
        request.headers.set("Cookie", cookies);
    // 4. Conditional headers from what is stored for the address.
    auto cache = URLCache();
    // Validators are worth sending only when there is a copy to fall back on, since a 304 brings
    // no body. For a task held in memory that copy is the cached data; for a download it is the
    // destination file.
    bool stored = m_downloadDestinationPath.empty()
        ? (cache && cache->cachedResponseDataExistsForURL(request.url))
        : fileExists(m_downloadDestinationPath);
    // Either revalidation bit leads to the same conditional headers, so the default policy 4 sends
    // them and 0x10 alone does not.
    int32_t bits = m_request->cachePolicy();
    if (stored && (bits & (XQURLRequest::CacheRevalidateWhenStale | XQURLRequest::CacheRevalidate))
        && cache) {
        if (auto storedHeaders = cache->cachedResponseHeadersForURL(request.url)) {
            if (auto etag = headerValue(*storedHeaders, "Etag"))
                request.headers.set("If-None-Match", *etag);
            if (auto modified = headerValue(*storedHeaders, "Last-Modified"))
                request.headers.set("If-Modified-Since", *modified);
        }
    }
    // 5. Range, to continue a partial download.
    m_partialDownloadSize = 0;
    // The size is measured again on each call, redirects included. It stays 0 for a task held in
    // memory, with resuming off, or without a temporary file.
    if (!m_downloadDestinationPath.empty() && m_allowResumeForFileDownloads
        && fileExists(m_temporaryFileDownloadPath)) {
        if (auto size = base::FileUtils::fileSize(m_temporaryFileDownloadPath))
            m_partialDownloadSize = *size;
    }
    // Byte offsets start at 0, so 400 bytes on disk ask for "bytes=400-", the first byte still
    // missing.
    if (m_partialDownloadSize > 0)
        request.headers.set("Range", "bytes=" + std::to_string(m_partialDownloadSize) + "-");
}

void XQURLTask::buildPostBodyForRequest(net::URLRequest& request)
{
    const std::string& method = request.httpMethod;
    // Values, files or bytes set on a request with one of these methods are left unsent.
    if (method == "GET" || method == "DELETE" || method == "HEAD")
        return;
    const std::string& stream = m_request->fileStream();
    // The body forms are tried in a fixed order: file stream, raw bytes, form files, form values.
    // A named stream ends the search even when it is no file, and the request then has no body.
    if (!stream.empty()) {
        if (base::FileUtils::isFile(stream)) {
            // Only the path is handed over, so a large file is not loaded into memory here; its
            // length is announced from the size on disk.
            request.bodyFilePath = stream;
            if (auto size = base::FileUtils::fileSize(stream))
                request.headers.set("Content-Length", std::to_string(*size));
        }
        return;
    }
    if (!m_request->body().empty()) {
        request.httpBody = m_request->body();
        return;
    }
    bool hasValues = m_request->values().is_object() && !m_request->values().empty();
    bool hasFiles = m_request->files().is_object() && !m_request->files().empty();
    // Files are tested first because the multipart body also carries the values; the URL-encoded
    // form is for values alone.
    if (hasFiles)
        buildMultipartFormDataPostBody(request);
    else if (hasValues)
        buildURLEncodedPostBody(request);
}

void XQURLTask::buildURLEncodedPostBody(net::URLRequest& request)
{
    if (!request.headers.contains("Content-Type"))
        request.headers.set("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    std::string body;
    const base::Value& values = m_request->values();
    size_t index = 0;
    for (const auto& [key, value] : values.items()) {
        // Names and values are encoded separately, so their own "&" and "=" cannot be taken for
        // separators: key "a b" with value "x&y" gives a%20b=x%26y. The counter puts "&" between
        // pairs and none after the last.
        body += encodeURL(key) + "=" + encodeURL(XQValueConversion::sentText(value));
        if (++index < values.size())
            body += "&";
    }
    request.httpBody.assign(body.begin(), body.end());
}

void XQURLTask::buildMultipartFormDataPostBody(net::URLRequest& request)
{
    // The files that exist (the operations hand in paths their page may read).
    std::vector<base::Value> fileList;
    auto addFile = [&](const std::string& key, const base::Value& entry) {
        if (!entry.is_string() && !entry.is_number())
            return;
        std::string path = XQValueConversion::sentText(entry);
        // A path that is no file is dropped without an error, and the rest of the form is still
        // sent.
        if (path.empty() || !base::FileUtils::isFile(path))
            return;
        fileList.push_back(fileInfoWithKey(key, path));
    };
    for (const auto& [key, value] : m_request->files().items()) {
        // An array gives one part per usable element, under the same field name. Within it only
        // texts are taken, while a lone entry may also be a number.
        if (value.is_array()) {
            for (const base::Value& element : value) {
                if (element.is_string())
                    addFile(key, element);
            }
        } else
            addFile(key, value);
    }

    // The files are not read here, so the boundary cannot be checked against their bytes; a new
    // UUID makes a clash practically impossible.
    std::string boundary = "0xKhTmLbOuNdArY-" + upperCased(newUUID());
    // This replaces a Content-Type from the caller, because the server needs this very boundary to
    // split the parts.
    request.headers.set("Content-Type", "multipart/form-data; boundary=" + boundary);

    // The body as pieces: the texts as bytes, each file as a piece of its own that the session
    // reads as it sends it, so that no file is read here nor held whole.
    std::vector<net::BodyPiece> pieces;
    auto text = [&](std::string_view bytes) {
        // Text joins the last piece unless that is a file; then a new piece begins. A piece
        // therefore holds either bytes or a path, and the order of the pieces is the order of the
        // body.
        if (pieces.empty() || !pieces.back().filePath.empty())
            pieces.emplace_back();
        append(pieces.back().bytes, bytes);
    };
    bool first = true;
    auto startPart = [&] {
        // The line break ahead of a later boundary ends the previous part's contents; the first
        // boundary has nothing before it to end.
        text(first ? "--" + boundary + "\r\n" : "\r\n--" + boundary + "\r\n");
        first = false;
    };
    const base::Value& values = m_request->values();
    if (values.is_object()) {
        for (const auto& [key, value] : values.items()) {
            auto name = quotedPartText(key);
            if (!name) {
                base::Log::line("form field refused: its name holds a line break");
                continue;
            }
            // The part is opened only after its name is accepted, so a refused field leaves no
            // empty part behind.
            startPart();
            text("Content-Disposition: form-data; name=\"" + *name + "\"\r\n\r\n");
            // The value needs no quoting, as it stands in the part's contents, after the blank
            // line that ends the headers.
            text(XQValueConversion::sentText(value));
        }
    }
    for (const base::Value& file : fileList) {
        auto name = quotedPartText(file["key"].get<std::string>());
        auto fileName = quotedPartText(file["fileName"].get<std::string>());
        if (!name || !fileName) {
            base::Log::line("form file refused: its field or file name holds a line break");
            continue;
        }
        startPart();
        text("Content-Disposition: form-data; name=\"" + *name + "\"; filename=\"" + *fileName + "\"\r\n");
        text("Content-Type: " + file["contentType"].get<std::string>() + "\r\n\r\n");
        net::BodyPiece contents;
        // The "data" entry holds the file's path, not its contents.
        contents.filePath = file["data"].get<std::string>();
        pieces.push_back(std::move(contents));
    }
    // No part was accepted, so an opening boundary is written for the closing one below to follow.
    if (first)
        text("--" + boundary + "\r\n");
    text("\r\n--" + boundary + "--\r\n");
    request.bodyPieces = std::move(pieces);
}

// Encodes byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" (C3 A9)
// gives %C3%A9. A space becomes %20, not a plus sign. The high four bits choose the first digit
// and the low four the second, so "&" (0x26) gives %26.
std::string XQURLTask::encodeURL(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        encoded += digits[c >> 4];
        encoded += digits[c & 0xF];
    }
    return encoded;
}

base::Value XQURLTask::fileInfoWithKey(const std::string& key, const std::string& path)
{
    // The server is told the last path component alone: /a/b/c.png is sent as c.png.
    std::string fileName = std::filesystem::path(path).filename().string();
    return base::Value {
        { "key", key },
        { "fileName", fileName },
        { "contentType", mimeTypeForFileAtPath(path) },
        { "data", path },
    };
}

std::string XQURLTask::mimeTypeForFileAtPath(const std::string& path)
{
    std::string fileName = std::filesystem::path(path).filename().string();
    // Without a dot there is no extension to guess from, so the generic type is returned at once.
    if (fileName.find('.') == std::string::npos)
        return "application/octet-stream";
    gboolean uncertain = FALSE;
    // The guess uses the name alone (no data, length 0), so the file is not opened. A guess GLib
    // marks as uncertain is discarded for the generic type.
    gchar* type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
    gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
    std::string result = mime && !uncertain ? mime : "application/octet-stream";
    // Both strings belong to this method, and g_free accepts null, so no test is needed.
    g_free(mime);
    g_free(type);
    return result;
}

std::string XQURLTask::defaultUserAgentString()
{
    // A bundle version may be a text or a number; a value of another kind counts as absent.
    auto text = [](std::string_view key) -> std::optional<std::string> {
        base::Value value = base::Bundle::main().infoValue(key);
        if (value.is_string())
            return value.get<std::string>();
        if (value.is_number())
            return XQValueConversion::numberText(value);
        return std::nullopt;
    };
    auto shortVersion = text("CFBundleShortVersionString");
    auto build = text("CFBundleVersion");
    std::string version;
    // Version 2.1 with build 57 gives "2.1 rv:57"; two equal texts are written once.
    if (shortVersion && build)
        version = *shortVersion == *build ? *shortVersion : *shortVersion + " rv:" + *build;
    else if (shortVersion)
        version = *shortVersion;
    else if (build)
        version = *build;
    const auto& profile = ui::Screen::main().profile();
    return " " + version + " (" + profile.model + "; " + profile.systemName + " " + profile.systemVersion
        + "; " + base::Locale::currentLocaleIdentifier() + ")";
}

// Life cycle ---------------------------------------------------------------------------------------

void XQURLTask::start()
{
    // A session task that was already built is used as it is, so later changes to the request's
    // headers or body do not reach it.
    if (!urlSessionTask())
        initHttpRequest();
    // This test follows initHttpRequest, which may have turned the cache off. It precedes the
    // cellular test because an answer from the cache needs no connection.
    if (m_request->useCache() && (m_request->cachePolicy() & XQURLRequest::CacheFirst) && tryUseCache())
        return;
    if (!m_request->allowsCellularAccess()) {
        unsigned type = connectionType()();
        // Types 3 to 6 are the ones refused as cellular. The refusal goes through failedWithError,
        // so a CacheOnFailure request can still be answered with its stored copy; code 1 is also
        // what that method gives for a lost connection.
        if (type >= 3 && type <= 6) {
            failedWithError(net::URLError { net::URLErrorDomain, 1, "connection error", m_request->url() });
            return;
        }
    }
    // Keeps a second call from registering and resuming the exchange twice. The flag is set only
    // past the tests above, so a start refused for a cellular link can be tried again.
    if (m_haveStart)
        return;
    auto task = urlSessionTask();
    m_haveStart = true;
    if (!task) {
        // No session took the task (each one offered was invalidated meanwhile): the caller is
        // answered with a failure instead of never.
        failedWithError(net::URLError { net::URLErrorDomain, net::URLErrorCode::Unknown,
            "request error", m_request->url() });
        return;
    }
    // Registration comes before resume, so the removal in didComplete cannot run ahead of it.
    XQURLTaskManager::sharedManager().addTask(shared_from_this());
    task->resume();
}

// Returns true once completion has been called, and the caller must then stop. False means that no
// copy was found and nothing was reported.
bool XQURLTask::tryUseCache()
{
    if (!m_downloadDestinationPath.empty()) {
        if (!fileExists(m_downloadDestinationPath))
            return false;
        // For a download the existing destination file is itself the stored copy, so no data is
        // loaded into the response.
        m_didUseCachedResponse = true;
        completion();
        return true;
    }
    auto cache = URLCache();
    if (!cache || !cache->cachedResponseDataExistsForURL(m_request->url()))
        return false;
    m_response->setData(cache->cachedResponseDataForURL(m_request->url()).value_or(std::vector<uint8_t> {}));
    m_didUseCachedResponse = true;
    completion();
    return true;
}

void XQURLTask::cancel()
{
    std::shared_ptr<net::DataTask> task;
    {
        std::lock_guard lock(m_sessionTaskMutex);
        // A finished or already cancelled task has nothing left to stop. Moving the pointer out
        // under the lock lets one of several concurrent callers go on and the others return.
        if (m_finished || !m_urlSessionTask)
            return;
        task = std::move(m_urlSessionTask);
    }
    // Set before the session task is cancelled, so that blocks already queued are dropped and a
    // resulting Cancelled error is not reported.
    m_userCancelled = true;
    // The delegate is detached first, so that the cancellation is not delivered back to this
    // object.
    task->setXq_delegate({});
    task->cancel();
    // Passes a plain reference, because cancel also runs from the destructor, where
    // shared_from_this would throw.
    XQURLTaskManager::sharedManager().removeTask(*this);
    if (!m_temporaryFileDownloadPath.empty()) {
        // A data event may be writing on another thread; the lock keeps the stream from being
        // closed in the middle of a write.
        std::lock_guard lock(m_streamMutex);
        if (isFileDownloadOutputStreamOpen())
            m_fileDownloadOutputStream->close();
        // With resuming allowed the partial file stays, and its size becomes the Range of a later
        // request.
        if (!m_allowResumeForFileDownloads)
            removeTemporaryFile();
    }
}

void XQURLTask::runOnMainThread(std::function<void()> work)
{
    // The strong pointer keeps the task alive until the queued block has run. lock() gives null,
    // instead of throwing, when no owner is left, and the work then runs without the cancel test.
    auto self = weak_from_this().lock();
    XQRunOnMainThread([self, work = std::move(work)] {
        // Queued before a cancel that ran first: a cancelled task runs no block.
        if (self && self->m_userCancelled)
            return;
        work();
    });
}

void XQURLTask::completion()
{
    if (!m_completionBlock)
        return;
    // The block is copied, so setting another one later does not change an answer already queued.
    auto block = m_completionBlock;
    auto response = m_response;
    runOnMainThread([block, response] { block(response); });
}

void XQURLTask::failedWithError(const net::URLError& error)
{
    // A cancel made through cancel() is silent; a Cancelled error from elsewhere goes on and is
    // reported as code 4.
    if (error.domain == net::URLErrorDomain && error.code == net::URLErrorCode::Cancelled && m_userCancelled)
        return;
    // A download whose own file failed is not answered with an earlier copy: the server had sent
    // the answer, and the old file is not it.
    if (m_request->useCache() && (m_request->cachePolicy() & XQURLRequest::CacheOnFailure)
        && !error.isFileError() && tryUseCache())
        return;
    // Tested after the cache fallback, which answers through the completion block and so needs no
    // failure block.
    if (!m_failedBlock)
        return;
    net::URLError mapped = error;
    // Callers get small codes: 1 no connection, 2 timed out, 3 authentication, 4 cancelled. Other
    // codes, and errors of other domains such as file errors, pass unchanged.
    if (error.domain == net::URLErrorDomain) {
        switch (error.code) {
        case net::URLErrorCode::NotConnectedToInternet:
        case net::URLErrorCode::NetworkConnectionLost:
            mapped.code = 1;
            break;
        case net::URLErrorCode::TimedOut:
            mapped.code = 2;
            break;
        case net::URLErrorCode::UserCancelledAuthentication:
        case net::URLErrorCode::UserAuthenticationRequired:
            mapped.code = 3;
            break;
        case net::URLErrorCode::Cancelled:
            mapped.code = 4;
            break;
        default:
            break;
        }
    }
    auto block = m_failedBlock;
    runOnMainThread([block, mapped] { block(mapped); });
}

// Reports an HTTP error status under its own domain. It does not go through failedWithError, so
// there is no code mapping and CacheOnFailure does not apply: a received error status is not
// replaced by a stored copy.
void XQURLTask::handleHTTPStatusCodeError()
{
    if (!m_failedBlock)
        return;
    int64_t status = m_response->statusCode();
    // Code 0 covers everything but a refused permission, so 404 and 503 differ only in their
    // description, and 403 gives 0 with "request error".
    int code = 0;
    std::string description = "request error";
    if (status >= 500)
        description = "server error";
    else if (status == 401 || status == 407) {
        code = 3;
        description = "permission denied error";
    } else if (status == 404)
        description = "page not found";
    net::URLError error { XQHTTPRequestErrorDomain, code, description, m_request->url() };
    auto block = m_failedBlock;
    runOnMainThread([block, error] { block(error); });
}

// Session events -------------------------------------------------------------------------------------

void XQURLTask::willPerformHTTPRedirection(net::URLSession&, net::DataTask& task, const net::HTTPURLResponse&,
    net::URLRequest newRequest, net::URLSessionDelegate::RedirectCompletion completionHandler)
{
    if (m_redirectedBlock) {
        auto block = m_redirectedBlock;
        // The address is copied now, because newRequest is moved away below. The redirect goes on
        // without waiting for the block.
        std::string url = newRequest.url;
        runOnMainThread([block, url] { block(url); });
    }
    // The headers this task computes for an address are computed again for the new one: none of
    // the previous address's cookies, validators or range is carried over. The caller's own
    // headers are written again, except its credentials (Authorization, Proxy-Authorization,
    // Cookie) once the chain has left the first request's origin: the session withholds them.
    for (const char* computed : { "Cookie", "If-None-Match", "If-Modified-Since", "Range" })
        newRequest.headers.remove(computed);
    // Only headers are rebuilt; the method and body stay as the session proposed them. The partial
    // size is measured again as well.
    buildHeaders(newRequest, task.credentialsWithheld());
    completionHandler(std::move(newRequest));
}

void XQURLTask::didReceiveChallenge(net::URLSession&, net::DataTask&,
    const net::AuthenticationChallenge& challenge,
    net::URLSessionDelegate::ChallengeCompletion completionHandler)
{
    using Disposition = net::AuthChallengeDisposition;
    // A server-trust challenge that brings no chain skips this branch and ends in default
    // handling.
    if (challenge.method == net::AuthenticationMethod::ServerTrust && challenge.serverTrust) {
        if (!m_request->validatesServerCertificate()) {
            // The opt-out turns off the engine's own evaluation and its refusal of a challenge
            // that failed before, not the platform's: the chain is judged by the system's rules.
            completionHandler(Disposition::PerformDefaultHandling, std::nullopt);
            return;
        }
        // A repeated challenge is refused even if the chain passes, so a credential that already
        // failed is not offered again.
        if (!XQCertificate::trustIsVaild(*challenge.serverTrust) || challenge.previousFailureCount != 0) {
            base::Log::line("untrusted server certificate refused for " + challenge.host);
            completionHandler(Disposition::CancelAuthenticationChallenge, std::nullopt);
            return;
        }
        completionHandler(Disposition::UseCredential, net::URLCredential::forTrust(challenge.serverTrust));
        return;
    }
    if (challenge.method == net::AuthenticationMethod::ClientCertificate) {
        std::shared_ptr<const net::ClientIdentity> identity;
        // The request's own certificate comes first and needs both path and password; without
        // them, or if it yields no identity, the one for the challenge's host is tried.
        if (m_request->certificatePath() && m_request->certificatePassword())
            identity = XQCertificate::clientCredentialWithPath(
                *m_request->certificatePath(), *m_request->certificatePassword());
        if (!identity)
            identity = XQCertificate::clientCredentialForHost(challenge.host);
        if (identity) {
            completionHandler(Disposition::UseCredential, net::URLCredential::forIdentity(identity));
            return;
        }
    }
    // Reached by the remaining methods, and by a client-certificate challenge for which no
    // identity was found.
    completionHandler(Disposition::PerformDefaultHandling, std::nullopt);
}

void XQURLTask::didSendBodyData(
    net::URLSession&, net::DataTask&, int64_t, int64_t totalBytesSent, int64_t totalBytesExpectedToSend)
{
    // The size of the single step is ignored, since progress on sending is reported as running
    // totals.
    reportSent(totalBytesSent, totalBytesExpectedToSend);
}

// Bounds and progress --------------------------------------------------------------------------------

namespace {

bool progressDue(const std::optional<std::chrono::steady_clock::time_point>& last)
{
    // True for the first report, then again once the interval has passed. The steady clock keeps a
    // change of the system time from disturbing this.
    return !last
        || std::chrono::steady_clock::now() - *last
        >= std::chrono::duration<double, std::milli>(base::limits::minProgressIntervalMilliseconds);
}

} // namespace

void XQURLTask::reportReceived(int64_t bytes)
{
    if (!m_bytesReceivedBlock)
        return;
    // Bytes held back are added up for the next report: if pieces of 100, 200 and 300 arrive and
    // the second is not yet due, the block gets 100 and then 500.
    m_unreportedReceivedBytes += bytes;
    if (!progressDue(m_lastReceivedReport))
        return;
    m_lastReceivedReport = std::chrono::steady_clock::now();
    auto block = m_bytesReceivedBlock;
    int64_t length = std::exchange(m_unreportedReceivedBytes, 0);
    int64_t expected = countOfBytesExpectedToReceive();
    runOnMainThread([block, length, expected] { block(length, expected); });
}

void XQURLTask::reportSent(int64_t totalBytesSent, int64_t totalBytesExpectedToSend)
{
    if (!m_bytesSentBlock)
        return;
    // These are running totals, so a newer pair replaces the held one instead of being added to
    // it.
    m_unreportedSent = { totalBytesSent, totalBytesExpectedToSend };
    // The report of the whole body sent always goes out.
    if (totalBytesSent != totalBytesExpectedToSend && !progressDue(m_lastSentReport))
        return;
    m_lastSentReport = std::chrono::steady_clock::now();
    auto block = m_bytesSentBlock;
    // Taking the pair out leaves nothing held, so flushProgress does not report it a second time.
    auto [sent, expected] = *std::exchange(m_unreportedSent, std::nullopt);
    runOnMainThread([block, sent, expected] { block(sent, expected); });
}

void XQURLTask::flushProgress()
{
    // Sends what the interval held back, without testing the interval again; with nothing held,
    // nothing is sent.
    if (m_bytesReceivedBlock && m_unreportedReceivedBytes > 0) {
        auto block = m_bytesReceivedBlock;
        int64_t length = std::exchange(m_unreportedReceivedBytes, 0);
        int64_t expected = countOfBytesExpectedToReceive();
        runOnMainThread([block, length, expected] { block(length, expected); });
    }
    if (m_bytesSentBlock && m_unreportedSent) {
        auto block = m_bytesSentBlock;
        auto [sent, expected] = *std::exchange(m_unreportedSent, std::nullopt);
        runOnMainThread([block, sent, expected] { block(sent, expected); });
    }
}

bool XQURLTask::bodyFits(int64_t announcedLength)
{
    // A length that is zero or unknown cannot be judged here; didReceiveData checks the bytes as
    // they arrive.
    if (announcedLength <= 0)
        return true;
    uint64_t length = static_cast<uint64_t>(announcedLength);
    if (m_downloadDestinationPath.empty())
        return length <= base::limits::maxInMemoryBodyBytes;
    std::string folder = std::filesystem::path(m_downloadDestinationPath).parent_path().string();
    auto available = base::FileUtils::availableBytes(folder);
    // If the free space cannot be read, the body is let through. The margin is compared first
    // because the numbers are unsigned: with 80 free and a margin of 100, the subtraction would
    // wrap round to a huge value.
    return !available
        || (*available > base::limits::downloadFreeSpaceMargin
            && length <= *available - base::limits::downloadFreeSpaceMargin);
}

void XQURLTask::stopBody(const std::string& description)
{
    stopBody(net::URLError::make(net::URLErrorCode::DataLengthExceedsMaximum, description, m_request->url()));
}

void XQURLTask::stopBody(const net::URLError& error)
{
    // The first reason wins: a second stop neither cancels again nor replaces the error.
    if (m_bodyStopped)
        return;
    m_bodyStopped = true;
    // The swap gives the buffer's memory back at once; clear() would keep its capacity.
    if (m_downloadDestinationPath.empty())
        std::vector<uint8_t>().swap(m_data);
    else {
        std::lock_guard lock(m_streamMutex);
        if (isFileDownloadOutputStreamOpen())
            m_fileDownloadOutputStream->close();
        // Deleted even when resuming is allowed: a body stopped here is not to be continued later.
        removeTemporaryFile();
    }
    base::Log::line(error.description);
    // No block is called here. The error travels with the cancel, and didComplete reports the one
    // it is given.
    if (auto task = urlSessionTask())
        task->cancelWithError(error);
}

void XQURLTask::removeTemporaryFile()
{
    // A file only: a folder of that name is not the download's to remove.
    if (fileExists(m_temporaryFileDownloadPath))
        ::unlink(m_temporaryFileDownloadPath.c_str());
}

net::URLError XQURLTask::fileError(int code, const std::string& what) const
{
    return net::URLError::make(code, what, m_request->url());
}

void XQURLTask::didReceiveResponse(net::URLSession&, net::DataTask& task,
    const net::HTTPURLResponse& response, net::URLSessionDelegate::ResponseCompletion completionHandler)
{
    // The answer counts as cached if it bears the cache's own status header or is a 304. The flag
    // then keeps didReceiveData from writing a file and didComplete from moving one.
    m_didUseCachedResponse
        = response.headers.contains(XQDownloadURLCache::statusCodeHeader) || response.statusCode == 304;
    base::Value header = base::Value::object();
    for (const auto& [name, value] : response.headers.fields()) {
        // Repeated fields are folded into one entry under the first spelling: "Vary: a" and "vary:
        // b" become "Vary" with "a, b".
        std::string existing;
        for (const auto& [key, stored] : header.items()) {
            if (net::HTTPHeaderFields::namesEqual(key, name)) {
                existing = key;
                break;
            }
        }
        if (existing.empty())
            header[name] = value;
        else
            header[existing] = header[existing].get<std::string>() + ", " + value;
    }
    m_response->setStatusCode(response.statusCode);
    m_response->setHeader(header);
    if (auto cache = URLCache())
        cache->storeResponse(response, task);
    if (m_headersReceivedBlock) {
        auto block = m_headersReceivedBlock;
        runOnMainThread([block, header] { block(header); });
    }
    // An announced body past the bound fails at once (a HEAD or a 304 brings none).
    bool bringsBody
        = task.currentRequest().httpMethod != "HEAD" && response.statusCode != 304 && !m_didUseCachedResponse;
    // Bytes on disk from an earlier attempt count too: with a maximum of 1000, 400 on disk and 700
    // announced are refused.
    bool beyondMaximum = m_maximumBodyBytes && response.expectedContentLength > 0
        && m_partialDownloadSize + static_cast<uint64_t>(response.expectedContentLength)
            > *m_maximumBodyBytes;
    if (bringsBody && beyondMaximum)
        stopBody(inMemoryBodyTooLarge());
    else if (bringsBody && !bodyFits(response.expectedContentLength))
        stopBody(m_downloadDestinationPath.empty() ? inMemoryBodyTooLarge() : downloadTooLarge());
    // The handler is answered on each path, also after stopBody, which has by then cancelled the
    // session task.
    completionHandler(net::ResponseDisposition::Allow);
}

void XQURLTask::didReceiveData(net::URLSession&, net::DataTask&, std::span<const uint8_t> data)
{
    // Pieces already on their way when the body was stopped are dropped.
    if (m_bodyStopped)
        return;
    if (m_downloadDestinationPath.empty()) {
        // Tested before the piece is added, so m_data does not grow past the bound even when the
        // server announced no length.
        if (m_data.size() + data.size() > base::limits::maxInMemoryBodyBytes) {
            stopBody(inMemoryBodyTooLarge());
            return;
        }
    } else if (!m_didUseCachedResponse) {
        // The count includes the partial size, so the maximum holds for the whole file and not
        // just for this exchange.
        if (m_maximumBodyBytes && static_cast<uint64_t>(countOfBytesReceived()) > *m_maximumBodyBytes) {
            stopBody(inMemoryBodyTooLarge());
            return;
        }
        // Measuring this piece alone is enough, since the pieces already written have lowered the
        // free space.
        if (!bodyFits(static_cast<int64_t>(data.size()))) {
            stopBody(downloadTooLarge());
            return;
        }
    }
    if (!m_downloadDestinationPath.empty()) {
        // stopBody locks the stream mutex too, so a failure is noted inside the lock and acted on
        // after its release; calling stopBody while holding a plain mutex would deadlock.
        std::optional<net::URLError> failure;
        {
            std::lock_guard lock(m_streamMutex);
            // The file is opened by the first piece rather than by the response, so an empty body
            // creates none.
            if (!isFileDownloadOutputStreamOpen() && !m_didUseCachedResponse) {
                // /d/a.zip is collected in /d/a.zip.tmp. Both lie in the same folder, which lets
                // the final rename replace the destination in one step.
                if (m_temporaryFileDownloadPath.empty())
                    m_temporaryFileDownloadPath = m_downloadDestinationPath + ".tmp";
                auto current = urlSessionTask();
                auto response = current ? current->response() : std::nullopt;
                // Content-Range shows that the server honoured the Range. Without it the body
                // starts at byte 0, and appending would put a whole file behind the partial one,
                // so the file is truncated and the partial size goes back to 0.
                bool resumed = m_allowResumeForFileDownloads && m_partialDownloadSize > 0 && response
                    && response->headers.contains("Content-Range");
                if (!resumed)
                    m_partialDownloadSize = 0;
                if (!m_fileDownloadOutputStream)
                    m_fileDownloadOutputStream = std::make_unique<std::ofstream>();
                m_fileDownloadOutputStream->open(m_temporaryFileDownloadPath,
                    std::ios::binary | (resumed ? std::ios::app : std::ios::trunc));
                if (!isFileDownloadOutputStreamOpen())
                    failure = fileError(net::URLFileErrorCode::CannotCreateFile,
                        "the download's file " + m_temporaryFileDownloadPath + " cannot be made");
            }
            if (isFileDownloadOutputStreamOpen()) {
                m_fileDownloadOutputStream->write(
                    reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
                // Catches errors that show at once; those in bytes the stream still buffers come
                // out when didComplete closes it.
                if (!m_fileDownloadOutputStream->good())
                    failure = fileError(net::URLFileErrorCode::CannotWriteToFile,
                        "the download's file " + m_temporaryFileDownloadPath + " cannot be written");
            }
        }
        // The transfer ends here: what follows could not be kept, and what was kept is partial.
        if (failure) {
            stopBody(*failure);
            return;
        }
    } else
        m_data.insert(m_data.end(), data.begin(), data.end());
    // A piece that stopped the body has returned above and is not reported.
    reportReceived(static_cast<int64_t>(data.size()));
}

void XQURLTask::willCacheResponse(net::URLSession&, net::DataTask&, const net::CachedURLResponse& proposed,
    net::URLSessionDelegate::CacheCompletion completionHandler)
{
    // The proposed answer is passed on for storing unless the cache is off or the policy holds
    // CacheDoNotWrite.
    if (m_request->useCache() && !(m_request->cachePolicy() & XQURLRequest::CacheDoNotWrite))
        completionHandler(proposed);
    else
        completionHandler(std::nullopt);
}

void XQURLTask::didComplete(net::URLSession&, net::DataTask& task, const std::optional<net::URLError>& error)
{
    auto self = shared_from_this(); // kept while the steps below run
    // Bytes the stream still held may fail to reach the file as it closes.
    bool writeFailed = false;
    {
        std::lock_guard lock(m_streamMutex);
        // The stream is closed before the file is moved, so that buffered bytes are in it by then.
        if (isFileDownloadOutputStreamOpen()) {
            m_fileDownloadOutputStream->close();
            writeFailed = m_fileDownloadOutputStream->fail();
        }
    }
    // Unregistered and finished before any block of this exchange runs on the main thread; the
    // progress not yet reported goes out before the answer.
    XQURLTaskManager::sharedManager().removeTask(*this);
    // From here on cancel returns at once, also from the destructor, so answers already queued
    // still run.
    m_finished = true;
    flushProgress();
    // A transfer error leaves the temporary file in place for a later resume; stopBody has already
    // removed its own.
    if (error)
        failedWithError(*error);
    else {
        if (m_downloadDestinationPath.empty())
            m_response->setData(m_data);
        // Statuses below 400 count as success, 304 included; the flag extends this to error
        // statuses, whose body is then handed over like any other.
        if (m_alwaysSuccessWhenReceiveData || m_response->statusCode() < 400) {
            if (m_downloadDestinationPath.empty() && m_response->statusCode() == 304) {
                auto cache = URLCache();
                // The lookup uses the address after redirects, the one the validators were sent
                // for. Without a stored copy the data is empty.
                m_response->setData(cache ? cache->cachedResponseDataForURL(task.currentRequest().url)
                                                .value_or(std::vector<uint8_t> {})
                                          : std::vector<uint8_t> {});
            }
            // The file is moved before completion is queued, so the block finds it at the
            // destination. With a cached answer it is there already.
            if (!m_downloadDestinationPath.empty() && !m_didUseCachedResponse) {
                if (auto failure = placeDownloadedFile(writeFailed)) {
                    // A file error here keeps failedWithError from offering the older file as a
                    // cached answer.
                    failedWithError(*failure);
                    return;
                }
            }
            completion();
        } else
            handleHTTPStatusCodeError();
    }
}

// No value means success. That includes the case without a temporary file, as after an empty body,
// where there is nothing to move.
std::optional<net::URLError> XQURLTask::placeDownloadedFile(bool writeFailed)
{
    std::optional<net::URLError> failure;
    if (writeFailed)
        failure = fileError(net::URLFileErrorCode::CannotWriteToFile,
            "the download's file " + m_temporaryFileDownloadPath + " cannot be written");
    else if (fileExists(m_temporaryFileDownloadPath)) {
        // Moved over an earlier file at once, so that a failure leaves that file as it was; a
        // folder at the destination is not replaced.
        if (::rename(m_temporaryFileDownloadPath.c_str(), m_downloadDestinationPath.c_str()) == 0) {
            m_temporaryFileDownloadPath.clear();
            return std::nullopt;
        }
        failure = fileError(net::URLFileErrorCode::CannotMoveFile,
            "the download cannot be moved to " + m_downloadDestinationPath + ": " + std::strerror(errno));
    } else
        return std::nullopt;
    base::Log::line(failure->description);
    // The file is removed rather than kept for resuming, since after a failed write its contents
    // may be incomplete.
    removeTemporaryFile();
    return failure;
}
