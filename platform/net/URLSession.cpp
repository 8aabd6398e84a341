/*
 * Runs HTTP exchanges on libsoup for sessions that hand their events to a delegate, on a small
 * pool of threads shared between sessions. A session makes a task, and resume() posts an Exchange
 * to the session's worker thread, where it looks in the cache or sends, follows redirections,
 * reads the body piece by piece, offers it for caching and completes. At several of these steps
 * the exchange stops until the delegate calls a completion, which may come from another thread and
 * is brought back to the worker's context. Exchange state is touched on that thread, while what
 * other threads read or change sits behind the task's or the session's mutex or in atomics. An
 * ending reaches didComplete first and taskEnded() second, so the report that an invalidated
 * session is finished follows the last running task's completion.
 */
#include "platform/net/URLSession.h"

#include "platform/base/GContextWork.h"
#include "platform/net/BodyPieceStream.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <future>
#include <map>
#include <pthread.h>
#include <thread>

namespace net {

namespace {

    constexpr gsize readPieceSize = 64 * 1024;
    constexpr gsize minimumReadPieceSize = 16 * 1024;
    // Hops allowed per exchange: redirect() counts before it compares, so the 16th redirection is
    // followed and the 17th ends the task with HTTPTooManyRedirects.
    constexpr int maximumRedirections = 16;

    // Shared by all sessions, so an identifier is unique in the process and can serve as the key
    // of runningTasks.
    std::atomic<uint64_t> nextTaskIdentifier { 1 };

    bool isRedirection(int64_t status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Decides whether finishBody() may offer a response for storing. 206 is left out because its
    // body is only a part of the resource. A redirection gets this far when it was delivered as an
    // ordinary response, because the delegate declined it or its Location was empty or did not
    // parse.
    bool mayBeCached(const HTTPURLResponse& response)
    {
        int64_t status = response.statusCode;
        if (!((status >= 200 && status < 300 && status != 206) || isRedirection(status)))
            return false;
        std::string control = response.headers.valueOrEmpty("Cache-Control");
        // Lowercased because directive names are case-insensitive; the cast to unsigned char is
        // needed since tolower is undefined for negative char values.
        for (char& c : control)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return control.find("no-store") == std::string::npos;
    }

    // "Cache-Control: max-age=N" counted from "Date".
    bool isFresh(const HTTPURLResponse& response)
    {
        std::string control = response.headers.valueOrEmpty("Cache-Control");
        auto at = control.find("max-age=");
        if (at == std::string::npos)
            return false;
        // The 8 skips "max-age=" itself. Without digits after it strtol gives 0, and no age is
        // below 0, so the entry counts as stale.
        long maxAge = std::strtol(control.c_str() + at + 8, nullptr, 10);
        std::string date = response.headers.valueOrEmpty("Date");
        GDateTime* stamp = date.empty() ? nullptr : soup_date_time_new_from_http_string(date.c_str());
        if (!stamp)
            return false;
        gint64 age = static_cast<gint64>(std::time(nullptr)) - g_date_time_to_unix(stamp);
        g_date_time_unref(stamp);
        // With max-age=60, a response dated 45 seconds ago is fresh and one dated 60 seconds ago
        // is not. A date ahead of the local clock gives a negative age and is treated as stale, so
        // the request goes to the network.
        return age >= 0 && age < maxAge;
    }

    HTTPHeaderFields headersFromSoup(SoupMessageHeaders* soupHeaders)
    {
        HTTPHeaderFields headers;
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, soupHeaders);
        const char* name = nullptr;
        const char* value = nullptr;
        // Repeated names come out of the iterator one at a time and are added one at a time, which
        // matters for Set-Cookie, where sent() asks for all the values.
        while (soup_message_headers_iter_next(&iter, &name, &value))
            headers.add(name, value);
        return headers;
    }

    // Removes the credential fields (isCredentialHeader) from a hop past the first request's
    // origin; the Cookie field only with `cookie`: the one a delegate answers with is its own,
    // built for the new address.
    void withholdCredentials(HTTPHeaderFields& headers, bool cookie)
    {
        headers.remove("Authorization");
        headers.remove("Proxy-Authorization");
        if (cookie)
            headers.remove("Cookie");
    }

    // Resolves `location` against `base`; "" when it does not parse.
    std::string resolveLocation(const std::string& base, const std::string& location)
    {
        GUri* baseURI = g_uri_parse(base.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        if (!baseURI)
            return {};
        // A relative reference is resolved the usual way: "b?x=1" against a base whose path is
        // "/a/c" gives the path "/a/b?x=1". An absolute location replaces the base.
        GUri* target = g_uri_parse_relative(
            baseURI, location.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        g_uri_unref(baseURI);
        if (!target)
            return {};
        char* text = g_uri_to_string(target);
        std::string result = text ? text : "";
        g_free(text);
        g_uri_unref(target);
        return result;
    }

} // namespace

// The smaller of the two intervals that are set, where zero or a negative value means not set: 10
// and 60 give 10, 0 and 30 give 30, and 0 and 0 give defaultTimeoutInterval.
double effectiveTimeoutInterval(double requestTimeout, double sessionTimeout)
{
    bool request = requestTimeout > 0;
    bool session = sessionTimeout > 0;
    if (request && session)
        return std::min(requestTimeout, sessionTimeout);
    if (request)
        return requestTimeout;
    if (session)
        return sessionTimeout;
    return defaultTimeoutInterval;
}

// The delegate's defaults ---------------------------------------------------------------------------

void URLSessionDelegate::willPerformHTTPRedirection(
    URLSession&, DataTask&, const HTTPURLResponse&, URLRequest newRequest, RedirectCompletion completion)
{
    // The defaults that get a completion call it at once, because the exchange stands still until
    // it is called. Here the proposed request goes back unchanged, so the redirection is followed.
    completion(std::move(newRequest));
}

void URLSessionDelegate::didReceiveChallenge(
    URLSession&, DataTask&, const AuthenticationChallenge&, ChallengeCompletion completion)
{
    // Default handling means the system's evaluation for a server trust, and going on without a
    // certificate when the server asks for a client certificate.
    completion(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
}

void URLSessionDelegate::didSendBodyData(URLSession&, DataTask&, int64_t, int64_t, int64_t)
{
}

void URLSessionDelegate::didReceiveResponse(
    URLSession&, DataTask&, const HTTPURLResponse&, ResponseCompletion completion)
{
    completion(ResponseDisposition::Allow);
}

void URLSessionDelegate::didReceiveData(URLSession&, DataTask&, std::span<const uint8_t>)
{
}

void URLSessionDelegate::willCacheResponse(
    URLSession&, DataTask&, const CachedURLResponse& proposed, CacheCompletion completion)
{
    // Accepts the proposal as it is, so a response that passed mayBeCached() is stored unless a
    // delegate overrides this.
    completion(proposed);
}

void URLSessionDelegate::didComplete(URLSession&, DataTask&, const std::optional<URLError>&)
{
}

// The delivery contexts ------------------------------------------------------------------------------

// A thread running a main context of its own, where the SoupSessions of the sessions given to it
// live and their events arrive. Sessions share a few of them (sessionThreadLimit), so that the
// number of threads does not grow with the number of sessions; each lives as long as the process.
struct SessionThread {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    // Compared by isDelegateContext() to tell whether the caller is already on this thread.
    // Written once in startWorker(), before the worker is given to a session.
    std::thread::id threadId;
    size_t sessions = 0; // under the pool's lock

    void post(std::function<void()> work)
    {
        base::postToContext(context, std::move(work), G_PRIORITY_DEFAULT);
    }
};

namespace {

    std::mutex& workerPoolMutex()
    {
        // Leaked on purpose like the pool, so a session destroyed while the process is exiting
        // still finds a live mutex.
        static auto* mutex = new std::mutex;
        return *mutex;
    }

    // Never destroyed: the threads run until the process ends.
    std::vector<SessionThread*>& workerPool()
    {
        static auto* pool = new std::vector<SessionThread*>;
        return *pool;
    }

    // Starts the thread and returns only when it has reported its id, so no session gets a worker
    // whose threadId is unset. takeWorker() calls this with the pool's lock held.
    SessionThread* startWorker()
    {
        auto* worker = new SessionThread;
        worker->context = g_main_context_new();
        worker->loop = g_main_loop_new(worker->context, FALSE);
        std::promise<std::thread::id> started;
        auto id = started.get_future();
        worker->thread = std::thread([worker, &started] {
            pthread_setname_np(pthread_self(), "URLSession");
            // Makes this context the thread's default. GIO and libsoup deliver asynchronous
            // results to the default context of the thread that began the operation, so the
            // exchange's callbacks arrive here and not on the process's main context.
            g_main_context_push_thread_default(worker->context);
            started.set_value(std::this_thread::get_id());
            g_main_loop_run(worker->loop);
        });
        worker->threadId = id.get();
        // Nothing joins the thread, since its loop runs for the rest of the process; destroying a
        // joinable std::thread would terminate the program.
        worker->thread.detach();
        return worker;
    }

    // The least busy delivery thread; a new one while there are fewer than the limit and every
    // existing one serves a session.
    SessionThread* takeWorker()
    {
        std::lock_guard lock(workerPoolMutex());
        auto& pool = workerPool();
        SessionThread* chosen = nullptr;
        for (SessionThread* worker : pool) {
            // The strict comparison keeps the earlier worker on a tie. With loads 2, 1, 1 the
            // second worker is chosen.
            if (!chosen || worker->sessions < chosen->sessions)
                chosen = worker;
        }
        // An idle worker is reused even below the limit: loads 1, 0 pick the second, while 1, 1
        // start a third thread if the limit allows it. At the limit the least loaded one is
        // shared. The lock stays held from the search to push_back, so two callers cannot both add
        // the last permitted thread.
        if (!chosen || (chosen->sessions > 0 && pool.size() < URLSession::sessionThreadLimit)) {
            chosen = startWorker();
            pool.push_back(chosen);
        }
        ++chosen->sessions;
        return chosen;
    }

    // Lowers the load only. The thread keeps running, and at zero sessions takeWorker() prefers it
    // to starting another.
    void giveBackWorker(SessionThread* worker)
    {
        std::lock_guard lock(workerPoolMutex());
        --worker->sessions;
    }

} // namespace

size_t URLSession::sessionThreadCount()
{
    std::lock_guard lock(workerPoolMutex());
    return workerPool().size();
}

struct URLSession::Impl {
    // Set by the session's constructor and not changed afterwards, like proxyURI, so both are read
    // without the mutex.
    SessionThread* worker = nullptr;
    // Made on the worker's thread when the first exchange needs it, used and released there.
    SoupSession* soup = nullptr;
    std::string proxyURI;
    mutable std::mutex mutex; // guards what follows
    std::shared_ptr<URLSessionDelegate> delegate;
    // Holds a strong reference from resume() until taskEnded(), so a running task survives a
    // caller that drops its own pointer. A task that was made but not resumed is counted in
    // pendingTasks and is absent here.
    std::map<uint64_t, std::shared_ptr<DataTask>> runningTasks;
    // Tasks made and not yet ended (resumed or not).
    size_t pendingTasks = 0;
    bool invalidated = false;
    // Set under the mutex by whichever caller finds the session invalidated and empty first, so
    // that didBecomeInvalid is posted once.
    bool invalidationReported = false;
    std::string host;

    void post(std::function<void()> work) { worker->post(std::move(work)); }

    // On the worker's thread.
    SoupSession* soupSession()
    {
        // No lock is taken, because creation and use happen on the worker's thread; calling this
        // from another thread would race.
        if (soup)
            return soup;
        // A null resolver tells libsoup to use no proxy at all, instead of falling back to the
        // system's proxy settings.
        GProxyResolver* resolver
            = proxyURI.empty() ? nullptr : g_simple_proxy_resolver_new(proxyURI.c_str(), nullptr);
        // No I/O time-out of libsoup's own: each exchange counts its request's time-out.
        soup = SOUP_SESSION(g_object_new(SOUP_TYPE_SESSION, "timeout", 0, "max-conns", 64,
            "max-conns-per-host", 6, "proxy-resolver", resolver, nullptr));
        // The session holds its own reference to the resolver, so the one from its creation is
        // released here.
        if (resolver)
            g_object_unref(resolver);
        // No database: every chain comes to the session's own evaluation (ServerTrust), which
        // uses the system's authorities, so that the delegate hears each server trust.
        soup_session_set_tls_database(soup, nullptr);
        return soup;
    }
};

// One running exchange of a task, on the session's context: the current message, its body stream
// and the answers the delegate owes.
struct DataTask::Exchange : std::enable_shared_from_this<DataTask::Exchange> {
    // Strong references: while an exchange exists its task and session exist too. The exchange
    // itself is kept alive by the callback of a pending operation or by a completion the delegate
    // holds, not by the task, whose m_exchange is a plain pointer.
    std::shared_ptr<DataTask> task;
    std::shared_ptr<URLSession> session;
    // One cancellable covers every hop of the exchange. It is cancelled when the exchange ends,
    // and before that by a cancel from another thread or a refused client certificate request.
    GCancellable* cancellable = g_cancellable_new();
    SoupMessage* message = nullptr;
    GInputStream* stream = nullptr;
    int redirections = 0;
    bool trustAnswered = false; // the current message's server trust was decided
    // Set once by complete(). Callbacks and answers that arrive later check it and do nothing more
    // than release what they were given.
    bool completed = false;
    // A copy of the body for the cache, collected by received(). When it would outgrow
    // cacheProposalBodyLimit it is thrown away and cacheBodyComplete turns false, which keeps
    // finishBody() from offering it.
    std::vector<uint8_t> cacheBody;
    bool cacheBodyComplete = true;
    // The current response's body comes with a content coding (its length is the coded one).
    bool contentCoded = false;
    // Set by start() when a stored response answers the task. From then on no network read is
    // begun and received() leaves the time-out alone.
    std::optional<CachedURLResponse> servedFromCache;
    // The time-out (effectiveTimeoutInterval), in milliseconds, on the session's context: every
    // sign of progress moves the deadline, and reaching it ends the exchange with TimedOut. One
    // source per exchange: firing before a deadline that has moved, it waits for the new one.
    struct TimeoutSource {
        // Must stay the first member: g_source_new() allocates this larger struct but hands back a
        // GSource pointer, and the casts rely on both having the same address.
        GSource source;
        Exchange* exchange; // a plain pointer: the exchange destroys the source when it completes or goes
    };
    GSource* timeoutSource = nullptr;
    gint64 timeoutDeadline = 0; // monotonic microseconds

    ~Exchange()
    {
        stopTimeout();
        dropMessage();
        g_object_unref(cancellable);
    }

    // Time-out ---------------------------------------------------------------------------------------

    void stopTimeout()
    {
        if (!timeoutSource)
            return;
        // Destroying detaches the source from its context so it cannot fire with a dangling
        // exchange pointer; the unref then gives back the reference from g_source_new().
        g_source_destroy(timeoutSource);
        g_source_unref(timeoutSource);
        timeoutSource = nullptr;
    }

    // The interval comes from the original request, so a request the delegate substitutes at a
    // redirection does not change it. Fractions round up to a whole millisecond: 0.0015 s is 1.5
    // ms, becomes 2 ms and returns 2000.
    gint64 timeoutMicroseconds() const
    {
        double seconds = effectiveTimeoutInterval(
            task->originalRequest().timeoutInterval, session->configuration().timeoutIntervalForRequest);
        double milliseconds = std::ceil(seconds * 1000.0);
        // Capped at G_MAXUINT milliseconds, about 49 days, before the conversion, because casting
        // a double that is out of range for the integer type is undefined.
        gint64 interval
            = milliseconds >= static_cast<double>(G_MAXUINT) ? G_MAXUINT : static_cast<gint64>(milliseconds);
        return interval * 1000;
    }

    // (Re)starts the count of the time-out.
    void restartTimeout()
    {
        // Progress can still be reported while the exchange is ending; without this test it would
        // arm a new source for a finished exchange.
        if (completed) {
            stopTimeout();
            return;
        }
        timeoutDeadline = g_get_monotonic_time() + timeoutMicroseconds();
        if (timeoutSource)
            return; // it fires at the earlier deadline and then waits for this one
        // No prepare or check function is needed, since the ready time alone decides when the
        // source fires.
        static GSourceFuncs functions = { nullptr, nullptr, dispatchTimeout, nullptr, nullptr, nullptr };
        timeoutSource = g_source_new(&functions, sizeof(TimeoutSource));
        reinterpret_cast<TimeoutSource*>(timeoutSource)->exchange = this;
        g_source_set_ready_time(timeoutSource, timeoutDeadline);
        // Attached to the worker's context, so the time-out is dispatched on the same thread as
        // the I/O callbacks and needs no lock against them.
        g_source_attach(timeoutSource, session->impl().worker->context);
    }

    static gboolean dispatchTimeout(GSource* source, GSourceFunc, gpointer)
    {
        Exchange* self = reinterpret_cast<TimeoutSource*>(source)->exchange;
        // With a 60 s interval, a source armed at 0 is due at 60. Progress at 50 only moves the
        // deadline to 110, so the source fires at 60, sees 60 < 110 and sleeps until 110. Frequent
        // progress therefore costs one assignment and not a new source each time.
        if (g_get_monotonic_time() < self->timeoutDeadline) {
            g_source_set_ready_time(source, self->timeoutDeadline);
            return G_SOURCE_CONTINUE;
        }
        // The exchange's reference is given up before complete() runs, so that stopTimeout() finds
        // nothing to destroy in the middle of the dispatch. Returning G_SOURCE_REMOVE then makes
        // GLib detach the source.
        g_source_unref(self->timeoutSource);
        self->timeoutSource = nullptr;
        // complete() lets go of the task and may release other holders, so this reference keeps
        // the exchange alive until the function returns.
        auto keep = self->shared_from_this();
        self->complete(URLError::make(URLErrorCode::TimedOut, "The request timed out.", self->task->currentURL()));
        return G_SOURCE_REMOVE;
    }

    URLSessionDelegate* delegate()
    {
        std::lock_guard lock(session->impl().mutex);
        return session->impl().delegate.get();
    }
    std::shared_ptr<URLSessionDelegate> delegateRef()
    {
        // Returns a strong reference, so the delegate outlives the call made on it even if
        // reportInvalidation() lets go of the session's own pointer meanwhile.
        std::lock_guard lock(session->impl().mutex);
        return session->impl().delegate;
    }

    void dropMessage()
    {
        if (stream) {
            g_object_unref(stream);
            stream = nullptr;
        }
        if (message) {
            // The handlers carry a plain pointer to this exchange and libsoup may keep the message
            // longer than we do, so they are disconnected before our reference goes.
            g_signal_handlers_disconnect_by_data(message, this);
            g_object_unref(message);
            message = nullptr;
        }
    }

    // A completion the delegate may call from any thread: it comes back to the context, once, and
    // only while the exchange still runs.
    template <class... Args, class Then> std::function<void(Args...)> answer(Then then)
    {
        // Holding a strong reference means the exchange lives for as long as the delegate keeps
        // the completion, even when no I/O is pending.
        auto self = shared_from_this();
        auto called = std::make_shared<std::atomic<bool>>(false);
        return [self, called, then = std::move(then)](Args... args) {
            // The first call wins, from whatever thread it comes; a second one returns before
            // touching the exchange.
            if (called->exchange(true))
                return;
            auto run = [self, then, args...]() mutable {
                if (!self->completed)
                    then(*self, std::move(args)...);
            };
            // On the worker's thread the answer runs at once, inside the delegate's callback. A
            // delegate that answers directly has therefore started the next step, or even
            // completed the task, before its callback returns, so the callers here do nothing
            // after handing over the completion.
            if (self->session->isDelegateContext())
                run();
            else
                self->session->impl().post(std::move(run));
        };
    }

    // Start ------------------------------------------------------------------------------------------

    void start()
    {
        URLRequest request = task->currentRequest();
        const auto& cache = session->configuration().urlCache;
        if (cache && request.cachePolicy != RequestCachePolicy::ReloadIgnoringLocalCacheData) {
            std::optional<CachedURLResponse> stored = cache->cachedResponseForDataTask(*task);
            // UseProtocolCachePolicy needs a stored response that is still fresh; the other
            // policies that reach this point accept one of whatever age.
            // ReloadIgnoringLocalCacheData has skipped the lookup.
            bool use = stored
                && (request.cachePolicy != RequestCachePolicy::UseProtocolCachePolicy
                    || isFresh(stored->response));
            if (use) {
                servedFromCache = std::move(stored);
                deliverResponse(servedFromCache->response);
                return;
            }
        }
        // This policy forbids the network, so a missing entry, or having no cache configured, ends
        // the task here.
        if (request.cachePolicy == RequestCachePolicy::ReturnCacheDataDontLoad) {
            complete(URLError::make(URLErrorCode::ResourceUnavailable, "resource unavailable", request.url));
            return;
        }
        send(request);
    }

    // Builds and sends one message, for the first request and again for each followed redirection.
    // State of the previous hop goes first: its message and stream are dropped and the trust
    // decision is forgotten, so a new server's chain is asked about again.
    void send(const URLRequest& request)
    {
        dropMessage();
        trustAnswered = false;
        // Started before the address is examined, so each hop gets the full interval. A failure
        // below goes through complete(), which stops it.
        restartTimeout();
        GError* error = nullptr;
        GUri* uri = g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error);
        if (!uri) {
            g_clear_error(&error);
            complete(URLError::make(URLErrorCode::BadURL, "bad URL", request.url));
            return;
        }
        const char* scheme = g_uri_get_scheme(uri);
        if (!scheme || (g_ascii_strcasecmp(scheme, "http") && g_ascii_strcasecmp(scheme, "https"))) {
            g_uri_unref(uri);
            complete(URLError::make(URLErrorCode::UnsupportedURL, "unsupported URL", request.url));
            return;
        }
        bool isHTTPS = !g_ascii_strcasecmp(scheme, "https");
        message = soup_message_new_from_uri(request.httpMethod.c_str(), uri);
        g_uri_unref(uri);
        // Redirections must come back as plain responses. If libsoup followed them itself, the
        // delegate would not be asked and the withholding of credentials in redirect() would be
        // bypassed.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        SoupMessageHeaders* headers = soup_message_get_request_headers(message);
        for (const auto& [name, value] : request.headers.fields())
            soup_message_headers_append(headers, name.c_str(), value.c_str());
        // GET and HEAD go out without a body even when the request has one. For other methods a
        // body file comes before body pieces, and these before the bytes in httpBody.
        bool bodyAllowed = request.httpMethod != "GET" && request.httpMethod != "HEAD";
        std::string contentType = request.headers.valueOrEmpty("Content-Type");
        const char* type = contentType.empty() ? nullptr : contentType.c_str();
        int64_t expectedToSend = 0;
        if (bodyAllowed && !request.bodyFilePath.empty()) {
            GFile* file = g_file_new_for_path(request.bodyFilePath.c_str());
            GFileInputStream* input = g_file_read(file, nullptr, &error);
            GFileInfo* info = input ? g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE,
                                  G_FILE_QUERY_INFO_NONE, nullptr, nullptr)
                                    : nullptr;
            g_object_unref(file);
            if (!input) {
                URLError failure = URLError::fromGError(error, request.url);
                g_clear_error(&error);
                complete(failure);
                return;
            }
            // -1 stands for an unknown length, both for libsoup and in m_bytesExpectedToSend,
            // which the delegate gets with each progress report.
            expectedToSend = info ? g_file_info_get_size(info) : -1;
            if (info)
                g_object_unref(info);
            soup_message_set_request_body(message, type, G_INPUT_STREAM(input), expectedToSend);
            g_object_unref(input);
        } else if (bodyAllowed && !request.bodyPieces.empty()) {
            // Read piece by piece as libsoup sends it, off this context's thread.
            GInputStream* input = newBodyPieceStream(request.bodyPieces, expectedToSend, &error);
            if (!input) {
                URLError failure = URLError::fromGError(error, request.url);
                g_clear_error(&error);
                complete(failure);
                return;
            }
            soup_message_set_request_body(message, type, input, expectedToSend);
            g_object_unref(input);
        } else if (bodyAllowed && !request.httpBody.empty()) {
            GBytes* bytes = g_bytes_new(request.httpBody.data(), request.httpBody.size());
            soup_message_set_request_body_from_bytes(message, type, bytes);
            g_bytes_unref(bytes);
            expectedToSend = static_cast<int64_t>(request.httpBody.size());
        }
        task->m_bytesExpectedToSend = expectedToSend;
        // Certificates are asked about on TLS connections only, which only https addresses use
        // (proxies are reached in the clear); body progress only comes with a body.
        if (isHTTPS) {
            g_signal_connect(message, "accept-certificate", G_CALLBACK(acceptCertificate), this);
            g_signal_connect(message, "request-certificate", G_CALLBACK(requestCertificate), this);
        }
        // An unknown length of -1 connects the handler too; an empty body file has length 0 and
        // reports no progress.
        if (expectedToSend != 0)
            g_signal_connect(message, "wrote-body-data", G_CALLBACK(wroteBodyData), this);
        // The C callback can carry only a pointer, so a heap-allocated shared_ptr travels with it
        // and keeps the exchange alive. GIO calls back after a cancellation as well, and there the
        // unique_ptr frees it.
        auto* self = new std::shared_ptr<Exchange>(shared_from_this());
        soup_session_send_async(
            session->impl().soupSession(), message, G_PRIORITY_DEFAULT, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Exchange>> held(
                    static_cast<std::shared_ptr<Exchange>*>(data));
                (*held)->sent(SOUP_SESSION(source), result);
            },
            self);
    }

    // Challenges -------------------------------------------------------------------------------------

    // Asks the delegate and waits on the context for the answer (the TLS handshake waits for it).
    std::pair<AuthChallengeDisposition, std::optional<URLCredential>> askChallenge(
        const AuthenticationChallenge& challenge)
    {
        // Shared between this wait and the reply, because the delegate may keep the reply and call
        // it after the wait has been given up, when the stack frame is gone.
        struct Answer {
            bool given = false;
            AuthChallengeDisposition disposition = AuthChallengeDisposition::PerformDefaultHandling;
            std::optional<URLCredential> credential;
            std::mutex mutex;
        };
        auto answerState = std::make_shared<Answer>();
        GMainContext* context = session->impl().worker->context;
        auto reply = [answerState, context](
                         AuthChallengeDisposition disposition, std::optional<URLCredential> credential) {
            {
                std::lock_guard lock(answerState->mutex);
                // Only the first answer counts. Later ones return before writing, which is why the
                // fields can be read without the lock once given() has been true.
                if (answerState->given)
                    return;
                answerState->given = true;
                answerState->disposition = disposition;
                answerState->credential = std::move(credential);
            }
            // The wait may be blocked in g_main_context_iteration() with nothing to dispatch;
            // without the wake-up an answer from another thread would go unnoticed until some
            // other event came.
            g_main_context_wakeup(context);
        };
        if (auto owner = delegateRef())
            owner->didReceiveChallenge(*session, *task, challenge, reply);
        else
            reply(AuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
        auto given = [&] {
            std::lock_guard lock(answerState->mutex);
            return answerState->given;
        };
        // Other events of this context run nested inside the loop, those of other sessions on the
        // same worker included. That is how a time-out or a posted cancel gets through: it
        // completes the exchange, which cancels the cancellable and ends the wait. Callers must
        // expect the exchange to be completed when this returns.
        while (!given() && !g_cancellable_is_cancelled(cancellable))
            g_main_context_iteration(context, TRUE);
        // The wait was ended by cancellation, so it is answered as a cancelled challenge and the
        // handshake is not accepted.
        if (!given())
            return { AuthChallengeDisposition::CancelAuthenticationChallenge, std::nullopt };
        return { answerState->disposition, answerState->credential };
    }

    // The server's chain for the current message: accepted (true) or refused with the reason.
    bool decideTrust(GTlsCertificate* certificate, std::optional<URLError>& refusal)
    {
        // Set before asking, so that sent() does not put the same question again for a connection
        // whose handshake already asked it.
        trustAnswered = true;
        GUri* uri = soup_message_get_uri(message);
        AuthenticationChallenge challenge;
        challenge.method = AuthenticationMethod::ServerTrust;
        challenge.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        // An address without a positive port is asked about as 443, the https default.
        challenge.port = static_cast<unsigned>(g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443);
        auto trust = std::make_shared<const ServerTrust>(challenge.host, challenge.port, certificate);
        challenge.serverTrust = trust;
        auto [disposition, credential] = askChallenge(challenge);
        std::string url = task->currentURL();
        switch (disposition) {
        case AuthChallengeDisposition::UseCredential:
            // A credential for this very trust accepts it; anything else is evaluated as usual.
            if (credential && credential->trust && credential->trust->certificate() == certificate)
                return true;
            [[fallthrough]];
        case AuthChallengeDisposition::PerformDefaultHandling:
        case AuthChallengeDisposition::RejectProtectionSpace:
            if (trust->evaluate() == TrustResult::Unspecified || trust->evaluate() == TrustResult::Proceed)
                return true;
            refusal = URLError::make(
                URLErrorCode::ServerCertificateUntrusted, "The certificate for this server is invalid.", url);
            return false;
        case AuthChallengeDisposition::CancelAuthenticationChallenge:
            refusal = URLError::make(URLErrorCode::Cancelled, "cancelled", url);
            return false;
        }
        return false;
    }

    // The signal handlers can only answer yes or no, and libsoup then fails the send with an error
    // of its own. The real reason waits here for sent(), which prefers it to that error.
    std::optional<URLError> trustRefusal;

    static gboolean acceptCertificate(
        SoupMessage*, GTlsCertificate* certificate, GTlsCertificateFlags, Exchange* self)
    {
        // TRUE lets the handshake go on despite the certificate errors libsoup found; FALSE makes
        // the send fail.
        return self->decideTrust(certificate, self->trustRefusal);
    }

    static gboolean requestCertificate(SoupMessage* message, GTlsClientConnection*, Exchange* self)
    {
        GUri* uri = soup_message_get_uri(message);
        AuthenticationChallenge challenge;
        challenge.method = AuthenticationMethod::ClientCertificate;
        challenge.host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
        challenge.port = static_cast<unsigned>(g_uri_get_port(uri) > 0 ? g_uri_get_port(uri) : 443);
        auto [disposition, credential] = self->askChallenge(challenge);
        GTlsCertificate* certificate = nullptr;
        // Any other answer leaves the certificate null, which tells libsoup to go on without a
        // client certificate.
        if (disposition == AuthChallengeDisposition::UseCredential && credential && credential->identity)
            certificate = credential->identity->certificate();
        if (disposition == AuthChallengeDisposition::CancelAuthenticationChallenge) {
            // Stored before the cancellable is cancelled, so that sent() finds this reason and not
            // just the I/O error of a cancelled operation.
            self->trustRefusal
                = URLError::make(URLErrorCode::Cancelled, "cancelled", self->task->currentURL());
            g_cancellable_cancel(self->cancellable);
        }
        // Answered once the signal has returned: libsoup takes the answer asynchronously.
        GTlsCertificate* certificateRef
            = certificate ? G_TLS_CERTIFICATE(g_object_ref(certificate)) : nullptr;
        // The message and the certificate are referenced for the posted work, because the exchange
        // may drop the message before it runs.
        SoupMessage* held = SOUP_MESSAGE(g_object_ref(message));
        self->session->impl().post([held, certificateRef] {
            soup_message_set_tls_client_certificate(held, certificateRef);
            if (certificateRef)
                g_object_unref(certificateRef);
            g_object_unref(held);
        });
        // TRUE announces that the request is being handled and that the certificate will follow
        // through soup_message_set_tls_client_certificate().
        return TRUE;
    }

    static void wroteBodyData(SoupMessage*, guint size, Exchange* self)
    {
        // The new total is taken from the addition itself. It starts from 0 again when a
        // redirection is followed, so it counts the body of the current hop.
        int64_t total = self->task->m_bytesSent += size;
        self->restartTimeout();
        if (auto owner = self->delegateRef())
            owner->didSendBodyData(
                *self->session, *self->task, size, total, self->task->m_bytesExpectedToSend.load());
    }

    // The answer ---------------------------------------------------------------------------------------

    void sent(SoupSession* soup, GAsyncResult* result)
    {
        GError* error = nullptr;
        // Finished even when the exchange is over, because the result may own a stream or an error
        // that has to be released.
        GInputStream* input = soup_session_send_finish(soup, result, &error);
        if (completed) {
            if (input)
                g_object_unref(input);
            g_clear_error(&error);
            return;
        }
        std::string url = task->currentURL();
        if (!input) {
            // A refusal recorded by a handler names the cause. Without one, the GError is
            // translated, and a bad certificate reported by TLS is given the same code as a trust
            // refused by our own evaluation.
            URLError failure = trustRefusal ? *trustRefusal : URLError::fromGError(error, url);
            if (!trustRefusal && error && error->domain == G_TLS_ERROR
                && error->code == G_TLS_ERROR_BAD_CERTIFICATE)
                failure.code = URLErrorCode::ServerCertificateUntrusted;
            g_clear_error(&error);
            complete(failure);
            return;
        }
        stream = input;
        restartTimeout();
        // A connection kept from an earlier message was not handshaken for this one: its chain is
        // decided for this task too.
        if (!trustAnswered) {
            if (GTlsCertificate* certificate = soup_message_get_tls_peer_certificate(message)) {
                std::optional<URLError> refusal;
                if (!decideTrust(certificate, refusal)) {
                    complete(*refusal);
                    return;
                }
                // The delegate may take its time over the trust, and a time-out or cancel can run
                // inside that wait. complete() has then dropped message, which the lines below
                // use.
                if (completed)
                    return;
            }
        }
        HTTPURLResponse response;
        char* text = g_uri_to_string(soup_message_get_uri(message));
        response.url = text ? text : url;
        g_free(text);
        response.statusCode = soup_message_get_status(message);
        SoupMessageHeaders* headers = soup_message_get_response_headers(message);
        response.headers = headersFromSoup(headers);
        // Only a Content-Length gives an expected length; for other encodings, such as chunked,
        // the field keeps its initial value.
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
            response.expectedContentLength = soup_message_headers_get_content_length(headers);
        const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
        contentCoded = coding && *coding && g_ascii_strcasecmp(coding, "identity") != 0;
        // Done before the redirection is looked at, so cookies set by a 302 are stored as well as
        // those of the final response.
        if (CookieStorage* cookies = session->configuration().cookieStorage)
            cookies->setCookiesFromResponse(response.url, response.headers.values("Set-Cookie"));

        std::string location = response.headers.valueOrEmpty("Location");
        if (isRedirection(response.statusCode) && !location.empty()) {
            std::string target = resolveLocation(response.url, location);
            // A Location that does not parse is no failure: the redirection response is delivered
            // like any other, body included.
            if (!target.empty()) {
                redirect(response, target);
                return;
            }
        }
        deliverResponse(response);
    }

    // Proposes the next request and lets the delegate decide. The task's current request changes
    // only when the answer arrives, so during the callback currentRequest() still gives the old
    // hop.
    void redirect(const HTTPURLResponse& response, const std::string& target)
    {
        if (++redirections > maximumRedirections) {
            complete(
                URLError::make(URLErrorCode::HTTPTooManyRedirects, "too many HTTP redirects", response.url));
            return;
        }
        URLRequest next = task->currentRequest();
        next.url = target;
        // Credentials given for one origin are not handed to another that a server names.
        if (!isSameOrigin(response.url, target))
            task->m_credentialsWithheld = true;
        if (task->credentialsWithheld())
            withholdCredentials(next.headers, true);
        // A POST answered with 301, 302 or 303 becomes a GET. A PUT stays a PUT on 301 and 302 and
        // becomes a GET on 303. 307 and 308 keep the method and the body, and HEAD stays HEAD
        // throughout.
        bool toGet = response.statusCode == 303
            || ((response.statusCode == 301 || response.statusCode == 302) && next.httpMethod == "POST");
        if (toGet && next.httpMethod != "HEAD") {
            next.httpMethod = "GET";
            // All three body sources are emptied together with the fields that describe a body, so
            // nothing stale goes along with the GET.
            next.httpBody.clear();
            next.bodyFilePath.clear();
            next.bodyPieces.clear();
            next.headers.remove("Content-Type");
            next.headers.remove("Content-Length");
        }
        auto completion = answer<std::optional<URLRequest>>(
            [response](Exchange& self, std::optional<URLRequest> request) {
                // No request means the redirection is declined, and the redirection response
                // itself becomes the task's response.
                if (!request) {
                    self.deliverResponse(response);
                    return;
                }
                // Applied a second time because the delegate may have answered with a request of
                // its own, for instance one built from the original with Authorization still in
                // it.
                if (self.task->credentialsWithheld())
                    withholdCredentials(request->headers, false);
                {
                    // currentRequest() and currentURL() are read from other threads, hence the
                    // lock; it is released before send() because that may complete the task, which
                    // takes the same mutex.
                    std::lock_guard lock(self.task->m_mutex);
                    self.task->m_currentRequest = *request;
                }
                self.task->m_bytesSent = 0;
                self.send(*request);
            });
        if (auto owner = delegateRef())
            owner->willPerformHTTPRedirection(*session, *task, response, std::move(next), completion);
        else
            completion(std::move(next));
    }

    // Publishes the response on the task before asking the delegate, so task.response() is already
    // set inside didReceiveResponse. The body is not read until the answer allows it. Network
    // responses and stored ones both pass through here.
    void deliverResponse(const HTTPURLResponse& response)
    {
        {
            std::lock_guard lock(task->m_mutex);
            task->m_response = response;
        }
        task->m_bytesExpectedToReceive = servedFromCache ? static_cast<int64_t>(servedFromCache->data.size())
                                                         : response.expectedContentLength;
        cacheBody.clear();
        cacheBodyComplete = true;
        auto completion = answer<ResponseDisposition>([](Exchange& self, ResponseDisposition disposition) {
            if (disposition == ResponseDisposition::Cancel) {
                self.complete(
                    URLError::make(URLErrorCode::Cancelled, "cancelled", self.task->currentURL()));
                return;
            }
            if (self.servedFromCache) {
                // A stored body is delivered as a single piece, and an empty one not at all,
                // before the task completes without an error. The delegate sees the same sequence
                // of events as for a network response.
                std::vector<uint8_t> data = std::move(self.servedFromCache->data);
                if (!data.empty())
                    self.received(data);
                if (!self.completed)
                    self.complete(std::nullopt);
                return;
            }
            self.readNext();
        });
        if (auto owner = delegateRef())
            owner->didReceiveResponse(*session, *task, response, completion);
        else
            completion(ResponseDisposition::Allow);
    }

    // Counts and hands on one piece of the body. The span points into the read buffer or the
    // stored data and is valid only during the call, so a delegate that wants the bytes later must
    // copy them.
    void received(std::span<const uint8_t> piece)
    {
        task->m_bytesReceived += static_cast<int64_t>(piece.size());
        if (!servedFromCache)
            restartTimeout();
        if (cacheBodyComplete && session->configuration().urlCache
            && task->xq_downloadDestinationPath().empty()) {
            // A body that exactly reaches the limit is kept; one byte more discards all of it,
            // since a truncated body must not be stored. The swap gives the memory back, which
            // clear() would not do.
            if (cacheBody.size() + piece.size() <= URLSession::cacheProposalBodyLimit)
                cacheBody.insert(cacheBody.end(), piece.begin(), piece.end());
            else {
                cacheBodyComplete = false;
                std::vector<uint8_t>().swap(cacheBody);
            }
        }
        if (auto owner = delegateRef())
            owner->didReceiveData(*session, *task, piece);
    }

    // The body is read into one buffer of the exchange, sized for the announced length (at least
    // minimumReadPieceSize, since a decoded body may outgrow it) and at most readPieceSize.
    std::unique_ptr<uint8_t[]> readBuffer;
    size_t readBufferSize = 0;

    // Begins one read, and read() calls this again after the piece has been delivered. At most one
    // read is therefore outstanding, and a slow delegate slows the reading instead of letting
    // pieces pile up.
    void readNext()
    {
        if (!readBuffer) {
            int64_t expected = task->m_bytesExpectedToReceive.load();
            // An announced 1000 gives a buffer of 16384 bytes, 40000 gives 40001, and 1000000 or
            // an unknown length gives 65536. The buffer is made once, which is enough because the
            // body of a followed redirection is not read.
            readBufferSize = expected < 0 ? readPieceSize
                                          : std::clamp<size_t>(static_cast<size_t>(expected) + 1,
                                              minimumReadPieceSize, readPieceSize);
            readBuffer.reset(new uint8_t[readBufferSize]);
        }
        auto* self = new std::shared_ptr<Exchange>(shared_from_this());
        g_input_stream_read_async(
            stream, readBuffer.get(), readBufferSize, G_PRIORITY_DEFAULT, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Exchange>> held(
                    static_cast<std::shared_ptr<Exchange>*>(data));
                (*held)->read(G_INPUT_STREAM(source), result);
            },
            self);
    }

    void read(GInputStream* source, GAsyncResult* result)
    {
        GError* error = nullptr;
        gssize size = g_input_stream_read_finish(source, result, &error);
        // The exchange ended while the read was under way. The finish call has still taken the
        // result, so only its error is left to free.
        if (completed) {
            g_clear_error(&error);
            return;
        }
        if (size < 0) {
            URLError failure = URLError::fromGError(error, task->currentURL());
            // These three I/O errors mean that the connection went away in the middle of the body,
            // and they are reported under one code whichever of them came up.
            if (error && error->domain == G_IO_ERROR
                && (error->code == G_IO_ERROR_PARTIAL_INPUT || error->code == G_IO_ERROR_CONNECTION_CLOSED
                    || error->code == G_IO_ERROR_BROKEN_PIPE))
                failure.code = URLErrorCode::NetworkConnectionLost;
            g_clear_error(&error);
            complete(failure);
            return;
        }
        // A read of zero bytes is the end of the stream. It is accepted as the end of the body
        // only after the comparison with the announced length.
        if (size == 0) {
            if (bodyCutShort()) {
                complete(URLError::make(URLErrorCode::NetworkConnectionLost,
                    "the connection closed before the whole body came", task->currentURL()));
                return;
            }
            finishBody();
            return;
        }
        received(std::span<const uint8_t>(readBuffer.get(), static_cast<size_t>(size)));
        // The delegate may have let the exchange end while it handled the piece, and the stream
        // would then be gone.
        if (!completed)
            readNext();
    }

    // The body ended before its Content-Length: the connection closed early. The bytes counted
    // are the body as read, so only a body without a content coding is compared (a coded one
    // cut short fails in its decoder).
    bool bodyCutShort() const
    {
        int64_t announced = task->m_bytesExpectedToReceive.load();
        // With 1000 bytes announced and 600 received the comparison goes on and a GET with status
        // 200 counts as cut short. An unknown or zero length gives nothing to compare with.
        if (announced <= 0 || contentCoded || task->m_bytesReceived.load() >= announced)
            return false;
        // Answers that carry no body whatever their Content-Length says.
        std::optional<HTTPURLResponse> response = task->response();
        int64_t status = response ? response->statusCode : 0;
        if (status == 204 || status == 304 || (status >= 100 && status < 200))
            return false;
        // The answer to a HEAD announces the length a GET would have brought, but carries no body.
        return task->currentRequest().httpMethod != "HEAD";
    }

    // Called after a whole body has been read. The response is offered to the delegate for storing
    // when the rules allow it; otherwise, and after the delegate's answer, the task completes
    // without an error.
    void finishBody()
    {
        const auto& cache = session->configuration().urlCache;
        if (!cache) {
            complete(std::nullopt);
            return;
        }
        std::optional<HTTPURLResponse> response = task->response();
        bool download = !task->xq_downloadDestinationPath().empty();
        if (!response || !mayBeCached(*response) || (!download && !cacheBodyComplete)) {
            complete(std::nullopt);
            return;
        }
        // The body of a download was not collected by received(), so its proposal carries empty
        // data; for other tasks the collected copy is moved out.
        CachedURLResponse proposed { *response, download ? std::vector<uint8_t> {} : std::move(cacheBody) };
        auto completion = answer<std::optional<CachedURLResponse>>(
            [](Exchange& self, std::optional<CachedURLResponse> accepted) {
                // The delegate may return a changed response, or none, in which case nothing is
                // stored. The task succeeds either way.
                if (accepted) {
                    if (const auto& urlCache = self.session->configuration().urlCache)
                        urlCache->storeCachedResponse(*accepted, *self.task);
                }
                self.complete(std::nullopt);
            });
        if (auto owner = delegateRef())
            owner->willCacheResponse(*session, *task, proposed, completion);
        else
            completion(std::move(proposed));
    }

    // The end ------------------------------------------------------------------------------------------

    void complete(std::optional<URLError> error)
    {
        if (completed)
            return;
        completed = true;
        // A task being cancelled reports the error given to cancelWithError(), whatever the I/O
        // returned. That call changes the state before it stores the error, so in between
        // m_stopError can be empty and the exchange's own error stands.
        if (task->m_state.load() == DataTask::State::Canceling) {
            std::lock_guard lock(task->m_mutex);
            if (task->m_stopError)
                error = task->m_stopError;
        }
        stopTimeout();
        // Stops a send or read still under way. Its callback comes later, finds completed set and
        // frees what it holds.
        g_cancellable_cancel(cancellable);
        {
            // cancelWithError() follows m_exchange to the cancellable under this mutex, so
            // clearing the pointer under it keeps that call from using an exchange that has ended.
            std::lock_guard lock(task->m_mutex);
            task->m_error = error;
            task->m_exchange = nullptr;
        }
        task->m_state = DataTask::State::Completed;
        dropMessage();
        if (auto owner = delegateRef())
            owner->didComplete(*session, *task, error);
        session->taskEnded(*task);
    }

    // cancel(), on the context.
    void cancelNow()
    {
        complete(URLError::make(URLErrorCode::Cancelled, "cancelled", task->currentURL()));
    }
};

// Tasks ------------------------------------------------------------------------------------------------

DataTask::DataTask(PrivateTag, std::shared_ptr<URLSession> session, URLRequest request, uint64_t identifier)
    : m_session(session)
    , m_originalRequest(request)
    , m_identifier(identifier)
    , m_currentRequest(std::move(request))
{
}

DataTask::~DataTask()
{
    // A task dropped before it ended.
    if (m_pending.exchange(false)) {
        if (auto session = m_session.lock()) {
            std::lock_guard lock(session->impl().mutex);
            --session->impl().pendingTasks;
        }
    }
}

// Returns a copy made under the lock, because a redirection replaces the request on the worker's
// thread while others may be reading it.
URLRequest DataTask::currentRequest() const
{
    std::lock_guard lock(m_mutex);
    return m_currentRequest;
}

std::string DataTask::currentURL() const
{
    std::lock_guard lock(m_mutex);
    return m_currentRequest.url;
}

std::optional<HTTPURLResponse> DataTask::response() const
{
    std::lock_guard lock(m_mutex);
    return m_response;
}

std::optional<URLError> DataTask::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::weak_ptr<void> DataTask::xq_delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_xqDelegate;
}

void DataTask::setXq_delegate(std::weak_ptr<void> owner)
{
    // Kept as a weak pointer, so the task does not keep this object alive.
    std::lock_guard lock(m_mutex);
    m_xqDelegate = std::move(owner);
}

std::string DataTask::xq_downloadDestinationPath() const
{
    std::lock_guard lock(m_mutex);
    return m_xqDownloadDestinationPath;
}

// A non-empty path marks the task as a download: received() then collects no copy for the cache,
// and finishBody() proposes an empty body. Both look the path up when they run, so it should be
// set before resume().
void DataTask::setXq_downloadDestinationPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_xqDownloadDestinationPath = std::move(path);
}

void DataTask::resume()
{
    State expected = State::Suspended;
    // Only a suspended task can start, so a second resume(), or one after a cancel, does nothing.
    if (!m_state.compare_exchange_strong(expected, State::Running))
        return;
    auto session = m_session.lock();
    if (!session)
        return;
    auto self = shared_from_this();
    {
        std::lock_guard lock(session->impl().mutex);
        // Entered before the work is posted, so taskEnded() finds the entry however quickly the
        // task ends.
        session->impl().runningTasks[m_identifier] = self;
    }
    session->impl().post([self, session] {
        // A cancel may have come between resume() and this point. The work it posted then finds no
        // exchange and reports the cancellation itself.
        if (self->m_state.load() != State::Running)
            return;
        auto exchange = std::make_shared<Exchange>();
        exchange->task = self;
        exchange->session = session;
        {
            std::lock_guard lock(self->m_mutex);
            self->m_exchange = exchange.get();
        }
        // The local reference goes when this returns; from then on a pending operation or an
        // unanswered completion holds the exchange.
        exchange->start();
    });
}

void DataTask::cancel()
{
    cancelWithError(URLError::make(URLErrorCode::Cancelled, "cancelled", currentURL()));
}

void DataTask::cancelWithError(URLError error)
{
    State state = m_state.load();
    // A failed exchange loads the actual state into `state`, and the loop repeats while the task
    // can still be cancelled. On success `state` keeps the old value, Suspended or Running, and so
    // the test after the loop tells this from a task that was already ending. Of several cancels
    // the first decides the error.
    while (state == State::Suspended || state == State::Running) {
        if (m_state.compare_exchange_weak(state, State::Canceling))
            break;
    }
    if (state != State::Suspended && state != State::Running)
        return;
    auto session = m_session.lock();
    if (!session)
        return;
    auto self = shared_from_this();
    {
        // Wakes a wait for a challenge's answer and stops the I/O at once.
        std::lock_guard lock(m_mutex);
        m_stopError = std::move(error);
        if (m_exchange)
            g_cancellable_cancel(m_exchange->cancellable);
    }
    session->impl().post([self, session] {
        Exchange* exchange = nullptr;
        {
            std::lock_guard lock(self->m_mutex);
            exchange = self->m_exchange;
        }
        // The pointer is used after the lock is released, which works because complete(), which
        // clears it, runs on this same thread.
        if (exchange) {
            exchange->cancelNow();
            return;
        }
        if (self->m_state.load() == State::Completed)
            return;
        // Never sent: the completion still reports the cancellation.
        {
            std::lock_guard lock(self->m_mutex);
            self->m_error = self->m_stopError;
        }
        self->m_state = State::Completed;
        if (auto owner = session->delegate())
            owner->didComplete(*session, *self, self->error());
        // A task that was not resumed has no entry in runningTasks, but this still lowers the
        // count that invalidateIfIdle() looks at.
        session->taskEnded(*self);
    });
}

// Sessions ---------------------------------------------------------------------------------------------

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
{
    // Tasks and posted work take shared_from_this(), so a session has to be owned by a shared_ptr
    // from the beginning.
    return std::make_shared<URLSession>(PrivateTag {}, std::move(configuration), std::move(delegate));
}

URLSession::URLSession(
    PrivateTag, URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
    : m_configuration(std::move(configuration))
    , m_impl(std::make_unique<Impl>())
{
    m_impl->delegate = std::move(delegate);
    m_impl->worker = takeWorker();
    // Without both a host and a port proxyURI stays empty, and soupSession() then connects
    // directly.
    if (m_configuration.connectionProxy && !m_configuration.connectionProxy->host.empty()
        && m_configuration.connectionProxy->port != 0)
        m_impl->proxyURI = "http://" + m_configuration.connectionProxy->host + ":"
            + std::to_string(m_configuration.connectionProxy->port);
}

URLSession::~URLSession()
{
    // The worker and the SoupSession are captured as plain pointers, since the session is gone
    // when the posted work runs; the worker itself is not destroyed.
    SessionThread* worker = m_impl->worker;
    // Released on its own thread, after the event that dropped the last reference has returned.
    if (SoupSession* soup = std::exchange(m_impl->soup, nullptr))
        worker->post([soup] {
            soup_session_abort(soup);
            g_object_unref(soup);
        });
    giveBackWorker(worker);
}

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->delegate;
}

std::shared_ptr<DataTask> URLSession::dataTaskWithRequest(URLRequest request)
{
    // Made before the lock is taken, and so destroyed after it is released when the session turns
    // out to be invalidated. Its m_pending is still false then, so the count is not touched.
    auto task = std::make_shared<DataTask>(
        DataTask::PrivateTag {}, shared_from_this(), std::move(request), nextTaskIdentifier.fetch_add(1));
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->invalidated)
        return nullptr;
    ++m_impl->pendingTasks;
    task->m_pending = true;
    return task;
}

void URLSession::taskEnded(DataTask& task)
{
    // Declared outside the locked block so that the map's reference, possibly the last one, is
    // dropped after the mutex has been released.
    std::shared_ptr<DataTask> ended;
    bool report = false;
    {
        std::lock_guard lock(m_impl->mutex);
        if (task.m_pending.exchange(false))
            --m_impl->pendingTasks;
        auto found = m_impl->runningTasks.find(task.taskIdentifier());
        if (found != m_impl->runningTasks.end()) {
            ended = std::move(found->second);
            m_impl->runningTasks.erase(found);
        }
        // After invalidation the last running task to end triggers the report. Deciding and
        // marking under one lock keeps finishInvalidationIfIdle() from reporting as well.
        report = m_impl->invalidated && m_impl->runningTasks.empty() && !m_impl->invalidationReported;
        if (report)
            m_impl->invalidationReported = true;
    }
    if (report)
        reportInvalidation();
}

void URLSession::reportInvalidation()
{
    auto self = shared_from_this();
    m_impl->post([self] {
        std::shared_ptr<URLSessionDelegate> owner;
        {
            std::lock_guard lock(self->m_impl->mutex);
            // Moved out, so the session holds its delegate only until this report and a delegate
            // that owns its session no longer forms a cycle with it. From here delegate() returns
            // null.
            owner = std::move(self->m_impl->delegate);
        }
        if (owner)
            owner->didBecomeInvalid(*self, std::nullopt);
    });
}

void URLSession::invalidateAndCancel()
{
    std::vector<std::shared_ptr<DataTask>> tasks;
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->invalidated)
            return;
        m_impl->invalidated = true;
        // Copied so that cancelling happens without the lock, while ended tasks may already be
        // leaving the map on the worker's thread. Tasks that were not resumed are not in the map
        // and are not cancelled here.
        for (const auto& [id, task] : m_impl->runningTasks)
            tasks.push_back(task);
    }
    for (const auto& task : tasks)
        task->cancel();
    finishInvalidationIfIdle();
}

// Refuses new tasks but lets the running ones end by themselves; the last of them reports through
// taskEnded(), or the report is posted at once when none is running.
void URLSession::finishTasksAndInvalidate()
{
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->invalidated)
            return;
        m_impl->invalidated = true;
    }
    finishInvalidationIfIdle();
}

void URLSession::finishInvalidationIfIdle()
{
    bool report = false;
    {
        std::lock_guard lock(m_impl->mutex);
        report = m_impl->runningTasks.empty() && !m_impl->invalidationReported;
        if (report)
            m_impl->invalidationReported = true;
    }
    if (report)
        reportInvalidation();
}

bool URLSession::invalidateIfIdle()
{
    {
        std::lock_guard lock(m_impl->mutex);
        // Stricter than the other two ways to invalidate: a task that was made but not resumed
        // also counts, so one such task makes this return false. Test and change share one lock,
        // so dataTaskWithRequest() cannot add a task between them.
        if (m_impl->invalidated || m_impl->pendingTasks > 0 || !m_impl->runningTasks.empty())
            return false;
        m_impl->invalidated = true;
    }
    finishInvalidationIfIdle();
    return true;
}

bool URLSession::isInvalidated() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->invalidated;
}

std::string URLSession::xq_host() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->host;
}

void URLSession::setXq_host(std::string host)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->host = std::move(host);
}

void URLSession::performOnDelegateContext(std::function<void()> work)
{
    // The work is posted even when the caller is already on that thread, so it runs after the
    // current event and not inside this call.
    m_impl->post(std::move(work));
}

bool URLSession::isDelegateContext() const
{
    // Compares threads, not sessions: inside a callback of another session that shares the worker
    // this is true as well.
    return std::this_thread::get_id() == m_impl->worker->threadId;
}

} // namespace net
