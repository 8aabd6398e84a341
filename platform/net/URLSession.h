#pragma once

// The URL-session stand-in of the platform on libsoup 3: sessions with a configuration and a
// delegate, data tasks, authentication challenges, and the URL cache a session consults.
//
// Threads: every session has a serial delivery context (a thread running its own GMainContext,
// where the session's SoupSession lives). Sessions share at most URLSession::sessionThreadLimit
// such threads, whatever their number. Every delegate event of a session arrives on its thread,
// in order; completion handlers given to the delegate may be called from any thread. resume(),
// cancel() and the getters of a task are safe from any thread.

#include "platform/net/CookieStorage.h"
#include "platform/net/HTTPHeaderFields.h"
#include "platform/net/ServerTrust.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace net {

class DataTask;
class URLSession;

// A response with its body as a URL cache keeps it.
struct CachedURLResponse {
    HTTPURLResponse response;
    std::vector<uint8_t> data;
};

// The cache a session consults under its request cache policy (lookup before loading, store
// when the delegate accepts a cache proposal, remove). Called on the session's context.
class URLCache {
public:
    virtual ~URLCache() = default;
    virtual void storeCachedResponse(const CachedURLResponse& cachedResponse, DataTask& task) = 0;
    virtual std::optional<CachedURLResponse> cachedResponseForDataTask(DataTask& task) = 0;
    virtual void removeCachedResponseForDataTask(DataTask& task) = 0;
};

// An HTTP proxy, by host and port (CONNECT for https addresses).
struct ConnectionProxy {
    enum class Type { HTTP, HTTPS } type = Type::HTTP;
    std::string host;
    uint64_t port = 0;
    bool operator==(const ConnectionProxy&) const = default;
};

// A task fails with TimedOut after this many seconds without progress: the shorter of the
// request's URLRequest::timeoutInterval and the session's timeoutIntervalForRequest, each only
// when above 0 (0, a negative value or NaN sets none); with neither, defaultTimeoutInterval.
inline constexpr double defaultTimeoutInterval = 60;
double effectiveTimeoutInterval(double requestTimeout, double sessionTimeout);

struct URLSessionConfiguration {
    // Seconds without progress after which any task of the session times out, counted to the
    // millisecond (effectiveTimeoutInterval); 0 or less: each request's own decides.
    double timeoutIntervalForRequest = 60;
    RequestCachePolicy requestCachePolicy = RequestCachePolicy::UseProtocolCachePolicy;
    // Consulted under the request cache policy; none: nothing is read or stored.
    std::shared_ptr<URLCache> urlCache;
    std::optional<ConnectionProxy> connectionProxy;
    // Set-Cookie values of every response (redirections included) are stored here; none: not
    // stored. Cookie headers are never added by the session: the caller builds them.
    CookieStorage* cookieStorage = &CookieStorage::shared();

    static URLSessionConfiguration defaultSessionConfiguration() { return {}; }
};

enum class AuthenticationMethod { ServerTrust, ClientCertificate, HTTPBasic, HTTPDigest, Other };

struct AuthenticationChallenge {
    AuthenticationMethod method = AuthenticationMethod::Other;
    std::string host;
    unsigned port = 0;
    // Times this challenge was answered before without success (a trust asked again).
    int previousFailureCount = 0;
    // The server's chain (ServerTrust challenges).
    std::shared_ptr<const ServerTrust> serverTrust;
};

// An answer to a challenge: the server trust accepted, a client identity, or a user and password.
struct URLCredential {
    std::shared_ptr<const ServerTrust> trust;
    std::shared_ptr<const ClientIdentity> identity;
    std::string user;
    std::string password;

    static URLCredential forTrust(std::shared_ptr<const ServerTrust> trust)
    {
        URLCredential credential;
        credential.trust = std::move(trust);
        return credential;
    }
    static URLCredential forIdentity(std::shared_ptr<const ClientIdentity> identity)
    {
        URLCredential credential;
        credential.identity = std::move(identity);
        return credential;
    }
};

enum class AuthChallengeDisposition {
    UseCredential,
    // Server trust: the chain is evaluated (ServerTrust::evaluate) and the connection goes on only
    // when it holds. Client certificate: none is sent. HTTP authentication: the 401 is the answer.
    PerformDefaultHandling,
    // The task fails: Cancelled.
    CancelAuthenticationChallenge,
    RejectProtectionSpace,
};

enum class ResponseDisposition { Cancel, Allow };

// The events of a session's tasks. Each runs on the session's context; handlers of events that
// take a completion must call it once (the task waits for the answer).
class URLSessionDelegate {
public:
    using RedirectCompletion = std::function<void(std::optional<URLRequest> request)>;
    using ChallengeCompletion
        = std::function<void(AuthChallengeDisposition disposition, std::optional<URLCredential> credential)>;
    using ResponseCompletion = std::function<void(ResponseDisposition disposition)>;
    using CacheCompletion = std::function<void(std::optional<CachedURLResponse> response)>;

    virtual ~URLSessionDelegate() = default;

    virtual void didBecomeInvalid(URLSession&, const std::optional<URLError>&) { }

    // The server answered `response` (a 301, 302, 303, 307 or 308) with a new address. `newRequest`
    // is the request for the next hop: the original request with the new address (a 303, and a
    // 301 or 302 to a POST, become a GET without body); its headers are those of the current
    // request, less the credential fields (isCredentialHeader) once the chain has left the origin
    // of the task's first request (DataTask::credentialsWithheld). From then on an answered
    // request's "Authorization" and "Proxy-Authorization" are removed too; its "Cookie" is sent,
    // since the delegate builds that field for the new address (the session adds none). Answering
    // none makes the redirection response the task's answer.
    virtual void willPerformHTTPRedirection(URLSession&, DataTask&, const HTTPURLResponse& response,
        URLRequest newRequest, RedirectCompletion completion);
    virtual void didReceiveChallenge(
        URLSession&, DataTask&, const AuthenticationChallenge& challenge, ChallengeCompletion completion);
    virtual void didSendBodyData(
        URLSession&, DataTask&, int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpectedToSend);
    virtual void didReceiveResponse(
        URLSession&, DataTask&, const HTTPURLResponse& response, ResponseCompletion completion);
    // A piece of the body, as it arrives: the body is never collected by the session.
    virtual void didReceiveData(URLSession&, DataTask&, std::span<const uint8_t> data);
    // Proposed when the session has a URL cache and the response may be stored (a 2xx but 206,
    // or a 301, 302, 303, 307 or 308, without "Cache-Control: no-store"). `proposed` holds the
    // body for tasks without download destination whose body stayed within
    // cacheProposalBodyLimit; a task with a download destination is proposed its headers only.
    // Answering a response stores it in the URL cache, none stores nothing.
    virtual void willCacheResponse(
        URLSession&, DataTask&, const CachedURLResponse& proposed, CacheCompletion completion);
    // The last event of a task: none on success, else the failure (Cancelled after cancel()).
    virtual void didComplete(URLSession&, DataTask&, const std::optional<URLError>& error);
};

// One request on a session: created suspended, sent by resume(), ended by cancel() or by the
// exchange's completion.
class DataTask : public std::enable_shared_from_this<DataTask> {
public:
    enum class State { Suspended, Running, Canceling, Completed };

    ~DataTask();
    DataTask(const DataTask&) = delete;
    DataTask& operator=(const DataTask&) = delete;

    // Process-unique, increasing.
    uint64_t taskIdentifier() const { return m_identifier; }
    std::shared_ptr<URLSession> session() const { return m_session.lock(); }
    State state() const { return m_state.load(); }

    // Sends the request (once; later calls change nothing).
    void resume();
    // Stops the exchange: no further event but didComplete with Cancelled. Nothing after
    // completion.
    void cancel();
    // Stops the exchange as cancel() does, with `error` as its failure: for a delegate that ends a
    // transfer past a limit of its own (a body too large to keep). Nothing after completion.
    void cancelWithError(URLError error);

    const URLRequest& originalRequest() const { return m_originalRequest; }
    // The request of the current hop (after a redirection, the delegate's rebuilt request).
    URLRequest currentRequest() const;
    std::optional<HTTPURLResponse> response() const;
    std::optional<URLError> error() const;

    // Whether a redirection has left the origin of the first request (isSameOrigin): from then on
    // no hop of this task carries the request's credential fields, even one back at that origin.
    bool credentialsWithheld() const { return m_credentialsWithheld.load(); }

    int64_t countOfBytesSent() const { return m_bytesSent.load(); }
    int64_t countOfBytesExpectedToSend() const { return m_bytesExpectedToSend.load(); }
    int64_t countOfBytesReceived() const { return m_bytesReceived.load(); }
    // -1 when the size was not announced.
    int64_t countOfBytesExpectedToReceive() const { return m_bytesExpectedToReceive.load(); }

    // Links of the engine's task layer. `xq_delegate` is the object that owns the task, not owned
    // (cleared when that owner cancels); `xq_downloadDestinationPath` the destination file of a
    // download, read by URL caches. Any thread.
    std::weak_ptr<void> xq_delegate() const;
    void setXq_delegate(std::weak_ptr<void> owner);
    std::string xq_downloadDestinationPath() const;
    void setXq_downloadDestinationPath(std::string path);

private:
    friend class URLSession;
    struct Exchange;
    struct PrivateTag { };
    // The address of the current hop, without copying the rest of the request.
    std::string currentURL() const;

public:
    DataTask(PrivateTag, std::shared_ptr<URLSession> session, URLRequest request, uint64_t identifier);

private:
    std::weak_ptr<URLSession> m_session;
    const URLRequest m_originalRequest;
    const uint64_t m_identifier;
    std::atomic<State> m_state { State::Suspended };
    std::atomic<int64_t> m_bytesSent { 0 };
    std::atomic<int64_t> m_bytesExpectedToSend { 0 };
    std::atomic<int64_t> m_bytesReceived { 0 };
    std::atomic<int64_t> m_bytesExpectedToReceive { -1 };
    std::atomic<bool> m_credentialsWithheld { false };
    // Counted among the session's tasks made and not yet ended.
    std::atomic<bool> m_pending { false };

    mutable std::mutex m_mutex; // guards what follows
    URLRequest m_currentRequest;
    std::optional<HTTPURLResponse> m_response;
    std::optional<URLError> m_error;
    // The failure cancelWithError gave, reported in place of whatever the stopped I/O says.
    std::optional<URLError> m_stopError;
    std::weak_ptr<void> m_xqDelegate;
    std::string m_xqDownloadDestinationPath;
    // Owned by the session's context; set while the exchange runs.
    Exchange* m_exchange = nullptr;
};

// A set of tasks sharing connections, configuration and one delivery context. A session keeps its
// delegate and its running tasks until it is invalidated.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    // Bodies larger than this are not proposed for caching with their data.
    static constexpr size_t cacheProposalBodyLimit = 8 * 1024 * 1024;
    // The delivery threads that all sessions share; started as sessions need them, they live
    // until the process ends.
    static constexpr size_t sessionThreadLimit = 4;
    static size_t sessionThreadCount();

    static std::shared_ptr<URLSession> sessionWithConfiguration(
        URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate);
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    const URLSessionConfiguration& configuration() const { return m_configuration; }
    std::shared_ptr<URLSessionDelegate> delegate() const;

    // A suspended task for the request; none after invalidation.
    std::shared_ptr<DataTask> dataTaskWithRequest(URLRequest request);

    // Invalidates the session when it has no task made and not yet ended (resumed or not);
    // whether it did. Atomic with dataTaskWithRequest: a task made meanwhile keeps the session.
    bool invalidateIfIdle();

    // Running tasks end (cancelled or finished), then the delegate hears didBecomeInvalid and is
    // released.
    void invalidateAndCancel();
    void finishTasksAndInvalidate();
    bool isInvalidated() const;

    // The host the engine made the session for. Any thread.
    std::string xq_host() const;
    void setXq_host(std::string host);

    // Runs `work` on the session's delivery context (in order with its events).
    void performOnDelegateContext(std::function<void()> work);
    // Whether the calling thread is the session's delivery context.
    bool isDelegateContext() const;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    friend class DataTask;
    struct PrivateTag { };
    void taskEnded(DataTask& task);
    void finishInvalidationIfIdle();
    void reportInvalidation();

public:
    URLSession(
        PrivateTag, URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate);

private:
    URLSessionConfiguration m_configuration;
    std::unique_ptr<Impl> m_impl;
};

} // namespace net
