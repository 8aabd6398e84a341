/*
 * Drives URL sessions, their cookie storage, cache hooks and TLS challenges against small servers
 * that run inside the test process. Most tests build a Fixture, whose session reports to a
 * RecordingDelegate on a session thread, while the test thread runs its main loop until the
 * completion flag is set. The delegate's plain fields are then read without the lock, so that wait
 * has to come first. What went over the wire is checked in the server's own request log. TLS tests
 * add anchor certificates through static calls, so their fixture removes them after each test.
 */
#include "platform/net/URLSession.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ProcessFigures.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/Waiting.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <unistd.h>

using namespace net;
using xqtest::HttpTestServer;
using xqtest::waitFor;

namespace {

// Records every event of its sessions, with the thread it came on; answers challenges and
// redirections as the test says.
class RecordingDelegate : public URLSessionDelegate {
public:
    // Guards what the session's thread writes while a task runs. The two accessors below take it
    // from the test's thread; the tests read the other fields directly, which relies on the task
    // having completed.
    std::mutex mutex;
    std::vector<std::string> events;
    // Filled by `note` together with `events`, so the same index in both lists gives an event and
    // the thread it came on.
    std::vector<std::thread::id> threads;
    std::vector<uint8_t> body;
    // Counts each delivery of body data, unlike the event list, which folds a run of deliveries
    // into one entry.
    size_t pieces = 0;
    size_t largestPiece = 0;
    // The running total from the latest progress report. Once the task is complete it should equal
    // the length of the whole body.
    int64_t lastTotalSent = 0;
    std::optional<HTTPURLResponse> response;
    std::optional<URLError> error;
    bool completed = false;
    std::vector<AuthenticationChallenge> challenges;
    std::vector<HTTPURLResponse> redirections;

    // The default follows a redirection unchanged, and an empty result refuses it. The hooks run
    // on the session's thread without the lock, so a test replaces them before it resumes the
    // task.
    std::function<std::optional<URLRequest>(URLRequest)> onRedirect = [](URLRequest r) { return r; };
    std::function<std::pair<AuthChallengeDisposition, std::optional<URLCredential>>(
        const AuthenticationChallenge&)>
        onChallenge = [](const AuthenticationChallenge&) {
            return std::make_pair(
                AuthChallengeDisposition::PerformDefaultHandling, std::optional<URLCredential> {});
        };
    std::function<std::optional<CachedURLResponse>(const CachedURLResponse&)> onCache
        = [](const CachedURLResponse& proposed) { return proposed; };

    // The caller must hold `mutex` already. It is not a recursive mutex, so taking it again here
    // would deadlock.
    void note(const std::string& event)
    {
        events.push_back(event);
        threads.push_back(std::this_thread::get_id());
    }
    bool isCompleted()
    {
        std::lock_guard lock(mutex);
        return completed;
    }
    std::vector<std::string> eventList()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    void willPerformHTTPRedirection(URLSession&, DataTask&, const HTTPURLResponse& r, URLRequest newRequest,
        RedirectCompletion completion) override
    {
        {
            std::lock_guard lock(mutex);
            note("redirect " + std::to_string(r.statusCode));
            redirections.push_back(r);
        }
        // Called after the lock is released: if the completion leads straight to another event on
        // this thread, that event has to be able to take the mutex.
        completion(onRedirect(std::move(newRequest)));
    }
    void didReceiveChallenge(URLSession&, DataTask&, const AuthenticationChallenge& challenge,
        ChallengeCompletion completion) override
    {
        {
            std::lock_guard lock(mutex);
            note(challenge.method == AuthenticationMethod::ServerTrust ? "trust" : "client certificate");
            challenges.push_back(challenge);
        }
        // The challenge is recorded before the hook decides, so a challenge that the hook cancels
        // is still counted.
        auto [disposition, credential] = onChallenge(challenge);
        completion(disposition, credential);
    }
    void didSendBodyData(URLSession&, DataTask&, int64_t, int64_t total, int64_t) override
    {
        std::lock_guard lock(mutex);
        lastTotalSent = total;
    }
    void didReceiveResponse(
        URLSession&, DataTask&, const HTTPURLResponse& r, ResponseCompletion completion) override
    {
        {
            std::lock_guard lock(mutex);
            note("response " + std::to_string(r.statusCode));
            response = r;
        }
        completion(ResponseDisposition::Allow);
    }
    void didReceiveData(URLSession&, DataTask&, std::span<const uint8_t> data) override
    {
        std::lock_guard lock(mutex);
        // A run of pieces makes one entry, so the expected list does not depend on how the body
        // was split. Seventeen pieces in a row give a single "data" while `pieces` goes to 17.
        if (events.empty() || events.back() != "data")
            note("data");
        body.insert(body.end(), data.begin(), data.end());
        ++pieces;
        largestPiece = std::max(largestPiece, data.size());
    }
    void willCacheResponse(
        URLSession&, DataTask&, const CachedURLResponse& proposed, CacheCompletion completion) override
    {
        {
            // Tests that configure no cache expect event lists without this entry, so a proposal
            // made there would show up as a failure.
            std::lock_guard lock(mutex);
            note("cache proposal");
        }
        completion(onCache(proposed));
    }
    void didComplete(URLSession&, DataTask&, const std::optional<URLError>& e) override
    {
        std::lock_guard lock(mutex);
        // A failure is logged with its numeric code, so a cancelled task reads "failed -999" in
        // the expected lists.
        note(e ? "failed " + std::to_string(e->code) : "complete");
        error = e;
        // Set under the same lock as the error and the last event, so a test that sees the flag
        // sees those as well.
        completed = true;
        g_main_context_wakeup(nullptr); // the test waits on the main loop
    }
};

// A URL cache in memory.
class MemoryCache : public URLCache {
public:
    std::mutex mutex;
    std::map<std::string, CachedURLResponse> entries;
    int stores = 0;

    void storeCachedResponse(const CachedURLResponse& response, DataTask& task) override
    {
        std::lock_guard lock(mutex);
        // The key is the address of the task's current request, which after a redirection is the
        // final one and not the one first asked for. Storing again under the same address replaces
        // the entry.
        entries[task.currentRequest().url] = response;
        ++stores;
    }
    std::optional<CachedURLResponse> cachedResponseForDataTask(DataTask& task) override
    {
        std::lock_guard lock(mutex);
        auto found = entries.find(task.currentRequest().url);
        if (found == entries.end())
            return std::nullopt;
        // The entry is copied into the result while the lock is still held, so a later store or
        // removal cannot change what the caller got.
        return found->second;
    }
    void removeCachedResponseForDataTask(DataTask& task) override
    {
        std::lock_guard lock(mutex);
        entries.erase(task.currentRequest().url);
    }
};

// One session with its own recording delegate. The completion flag is not reset between runs, so a
// fixture serves one task unless the test clears `completed` itself, as the TLS test of a kept
// connection does.
struct Fixture {
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<URLSession> session;

    explicit Fixture(URLSessionConfiguration configuration = {})
    {
        session = URLSession::sessionWithConfiguration(std::move(configuration), delegate);
    }
    std::shared_ptr<DataTask> run(URLRequest request)
    {
        auto task = session->dataTaskWithRequest(std::move(request));
        task->resume();
        // This must be EXPECT: ASSERT leaves the function with a bare return, which does not
        // compile in one that returns a task. After a wait that ran out, the caller therefore goes
        // on with an unfinished task.
        EXPECT_TRUE(waitFor([&] { return delegate->isCompleted(); }));
        return task;
    }
};

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(HTTPHeaderFields, LooksUpWithoutCaseAndKeepsOrder)
{
    HTTPHeaderFields headers { { "Content-Type", "a" }, { "X-One", "1" } };
    // `set` replaces the field whatever the case of its name. It keeps the field's place in the
    // order and takes the new spelling, which is why the first field is then "content-type". `add`
    // appends even when the name is already there.
    headers.set("content-type", "b");
    headers.add("Set-Cookie", "x=1");
    headers.add("set-cookie", "y=2");
    EXPECT_EQ(headers.valueOrEmpty("CONTENT-TYPE"), "b");
    EXPECT_EQ(headers.fields().front().first, "content-type");
    EXPECT_EQ(headers.values("Set-Cookie"), (std::vector<std::string> { "x=1", "y=2" }));
    headers.remove("SET-COOKIE");
    EXPECT_FALSE(headers.contains("set-cookie"));
    // The removal took both Set-Cookie fields at once and left the content type and X-One.
    EXPECT_EQ(headers.size(), 2u);
}

TEST(URLSession, DeliversEveryEventInOrderOnTheSessionContext)
{
    HttpTestServer server;
    HttpTestServer::Response big;
    big.headers.set("Content-Type", "application/octet-stream");
    // 1,048,583 bytes, which is 16 pieces of 65,536 and 7 bytes over. With pieces held to 64 KiB
    // at least 17 are needed, and they cannot all be full.
    big.generatedBodySize = 1024 * 1024 + 7;
    server.serve("/big", big);
    Fixture fixture;
    URLRequest request(server.url("/big"));
    request.headers.set("X-Probe", "1");
    auto task = fixture.run(request);

    auto events = fixture.delegate->eventList();
    EXPECT_EQ(events, (std::vector<std::string> { "response 200", "data", "complete" }));
    std::set<std::thread::id> threads(fixture.delegate->threads.begin(), fixture.delegate->threads.end());
    // All the logged events came on one thread, and the next check shows that it is not the test's
    // own.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // The body came in pieces, never whole.
    EXPECT_EQ(fixture.delegate->body.size(), big.generatedBodySize);
    // A loose lower bound: it shows that the body was split without fixing how many pieces the
    // session makes of it.
    EXPECT_GT(fixture.delegate->pieces, 4u);
    EXPECT_LE(fixture.delegate->largestPiece, 64u * 1024);
    EXPECT_EQ(fixture.delegate->body[26], 'a');
    EXPECT_EQ(fixture.delegate->response->headers.valueOrEmpty("content-type"), "application/octet-stream");
    EXPECT_EQ(fixture.delegate->response->expectedContentLength, static_cast<int64_t>(big.generatedBodySize));
    EXPECT_EQ(task->state(), DataTask::State::Completed);
    EXPECT_EQ(task->countOfBytesReceived(), static_cast<int64_t>(big.generatedBodySize));
    ASSERT_EQ(server.requests().size(), 1u);
    // The field was sent as X-Probe and is looked up in lower case, so the match must ignore case.
    EXPECT_EQ(server.requests()[0].header("x-probe"), "1");
}

TEST(URLSession, StreamsALargeBodyWithoutHoldingIt)
{
    // A delegate that only counts, sampling the process's resident memory as pieces arrive.
    class Counting : public URLSessionDelegate {
    public:
        // These are atomic because the session's thread writes them while the test's thread polls
        // `done` and then reads the rest.
        std::atomic<int64_t> bytes = 0;
        std::atomic<int64_t> peak = 0;
        std::atomic<bool> done = false;
        void didReceiveData(URLSession&, DataTask&, std::span<const uint8_t> data) override
        {
            bytes += static_cast<int64_t>(data.size());
            // Sampled with each piece, not at the end, because memory that was held during the
            // transfer might be given back before the task completes.
            peak = std::max(peak.load(), xqtest::residentBytes());
        }
        void didComplete(URLSession&, DataTask&, const std::optional<URLError>&) override
        {
            done = true;
            g_main_context_wakeup(nullptr);
        }
    };
    HttpTestServer server;
    HttpTestServer::Response big;
    big.generatedBodySize = 64ull * 1024 * 1024;
    server.serve("/64m", big);
    auto delegate = std::make_shared<Counting>();
    auto session = URLSession::sessionWithConfiguration({}, delegate);
    // Taken once the server and the session exist, so what they use at rest does not count as
    // growth.
    int64_t before = xqtest::residentBytes();
    // The returned task is dropped at once, so the test also relies on the session keeping a
    // resumed task alive until it completes.
    session->dataTaskWithRequest(URLRequest(server.url("/64m")))->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->done.load(); }));
    EXPECT_EQ(delegate->bytes.load(), static_cast<int64_t>(big.generatedBodySize));
    // A session that collected the body would grow by about 64 MiB. The 16 MiB allowed leaves room
    // for buffers, and for the server, which runs in the same process.
    EXPECT_LT(delegate->peak.load() - before, 16 * 1024 * 1024);
}

TEST(URLSession, SendsBodiesFromBytesAndFilesWithUploadProgress)
{
    HttpTestServer server;
    server.serve("/up", HttpTestServer::Response::text(200, "ok"));
    xqtest::TemporaryDirectory folder;
    std::string path = folder.path() + "/upload.bin";
    std::string content(300000, 'z');
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before a request reads it.
    std::ofstream(path, std::ios::binary) << content;

    // Each case fills one of the three body sources and leaves the other two empty. `expected` is
    // what the server should receive.
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string file;
        std::string expected;
        // The default lets the first two cases leave the pieces out.
        std::vector<BodyPiece> pieces = {};
    };
    // The body of pieces adds up to 5 + 300,000 + 5 + 300,000 + 4 = 600,014 bytes. The same file
    // is named twice, so it has to be read from its start each time.
    const Case cases[] = {
        { "bytes", { 'a', 'b', 'c' }, "", "abc" },
        { "file", {}, path, content },
        // Bytes and files in order, each file read as it is sent.
        { "pieces", {}, "", "head;" + content + ";mid;" + content + ";end",
            { { { 'h', 'e', 'a', 'd', ';' }, "" }, { {}, path }, { { ';', 'm', 'i', 'd', ';' }, "" },
                { {}, path }, { { ';', 'e', 'n', 'd' }, "" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied so that `requests()[0]` belongs to this case and not to the one
        // before.
        server.clearRequests();
        Fixture fixture;
        URLRequest request(server.url("/up"));
        request.httpMethod = "POST";
        request.headers.set("Content-Type", "application/x-test");
        request.httpBody = c.bytes;
        request.bodyFilePath = c.file;
        request.bodyPieces = c.pieces;
        auto task = fixture.run(request);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].bodyText(), c.expected);
        EXPECT_EQ(server.requests()[0].header("Content-Type"), "application/x-test");
        // The length goes out ahead of the body, so the sizes of the files must be known before
        // the first byte is sent.
        EXPECT_EQ(server.requests()[0].header("Content-Length"), std::to_string(c.expected.size()));
        // The last progress report must reach the full size, in agreement with the total that the
        // task expected to send.
        EXPECT_EQ(fixture.delegate->lastTotalSent, static_cast<int64_t>(c.expected.size()));
        EXPECT_EQ(task->countOfBytesExpectedToSend(), static_cast<int64_t>(c.expected.size()));
    }
}

TEST(URLSession, HandsRedirectionsToTheDelegate)
{
    HttpTestServer server;
    // Both names reach the same server, so the host in its log tells whether the request followed
    // the new address.
    server.redirect("/hop", server.url("/final", "localhost"), 302);
    server.serve("/final", HttpTestServer::Response::text(200, "final"));

    {
        Fixture fixture;
        // The added field shows that the session sends the request the delegate returned and not
        // the one it had proposed.
        fixture.delegate->onRedirect = [](URLRequest next) {
            next.headers.set("X-Rebuilt", "yes");
            return std::optional<URLRequest>(next);
        };
        URLRequest request(server.url("/hop"));
        request.httpMethod = "POST";
        request.httpBody = { 'x' };
        auto task = fixture.run(request);
        EXPECT_EQ(fixture.delegate->eventList(),
            (std::vector<std::string> { "redirect 302", "response 200", "data", "complete" }));
        auto finals = server.requestsFor("/final");
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].host, "localhost");
        EXPECT_EQ(finals[0].method, "GET"); // a 302 to a POST continues as GET without body
        EXPECT_TRUE(finals[0].body.empty());
        EXPECT_EQ(finals[0].header("X-Rebuilt"), "yes");
        // The current request moves along with the redirection, while the original request stays
        // as the caller made it.
        EXPECT_EQ(task->currentRequest().url, server.url("/final", "localhost"));
        EXPECT_EQ(task->originalRequest().url, server.url("/hop"));
    }
    {
        // Refused: the redirection response is the answer.
        Fixture fixture;
        fixture.delegate->onRedirect = [](URLRequest) { return std::optional<URLRequest>(); };
        fixture.run(URLRequest(server.url("/hop")));
        EXPECT_EQ(fixture.delegate->eventList(),
            (std::vector<std::string> { "redirect 302", "response 302", "complete" }));
        // Still the one request from the block above: the log is not cleared in between, so a
        // count of 2 would mean that the refused redirection was followed.
        EXPECT_EQ(server.requestCount("/final"), 1u);
    }
}

TEST(URLRequest, ComparesOriginsBySchemeHostAndPort)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        { "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?q", true },
        { "http://Example.COM/", "HTTP://example.com:80/x", true },
        { "https://example.com/", "https://example.com:443/", true },
        { "http://127.0.0.1:8080/", "http://localhost:8080/", false },
        { "http://127.0.0.1:8080/", "http://127.0.0.1:8081/", false },
        { "http://example.com/", "https://example.com/", false },
        { "http://example.com/", "not a url", false },
        { "http://example.com/", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(isSameOrigin(c.a, c.b), c.same);
        // The answer must not depend on which address comes first.
        EXPECT_EQ(isSameOrigin(c.b, c.a), c.same);
    }
    // The names match in any case but only as a whole, so the X-Authorization field below is an
    // ordinary one.
    for (const char* name : { "Authorization", "proxy-authorization", "COOKIE" })
        EXPECT_TRUE(isCredentialHeader(name)) << name;
    EXPECT_FALSE(isCredentialHeader("X-Authorization"));
}

// A redirection to another origin (host, port or scheme) sends none of the request's credential
// fields, on that hop and on every later one of the chain, even when the delegate writes them
// again; within one origin they are kept. The host change is 127.0.0.1 to localhost (/etc/hosts,
// no name server), the port change a second server.
TEST(URLSession, WithholdsCredentialsOnceARedirectionLeavesTheOrigin)
{
    HttpTestServer server;
    HttpTestServer other;
    server.serve("/final", HttpTestServer::Response::text(200, "final"));
    other.serve("/final", HttpTestServer::Response::text(200, "final"));
    server.redirect("/same", server.url("/final"), 307);
    server.redirect("/host", server.url("/final", "localhost"), 302);
    server.redirect("/port", other.url("/final"), 301);
    // `/away` goes to localhost and `/back` returns to 127.0.0.1. The first and last addresses
    // share an origin, so the session must remember that the chain once left it; comparing the two
    // ends would not be enough.
    server.redirect("/away", server.url("/back", "localhost"), 302);
    server.redirect("/back", server.url("/final"), 302);

    // `target` is the server that should log the final request and `host` the name it should be
    // asked by. `kept` tells whether the caller's credentials should still be on that request.
    struct Case {
        const char* path;
        HttpTestServer* target;
        const char* host;
        bool kept;
        bool delegateRewrites = false;
    };
    const Case cases[] = {
        { "/same", &server, "127.0.0.1", true },
        { "/host", &server, "localhost", false },
        { "/port", &other, "127.0.0.1", false },
        { "/away", &server, "127.0.0.1", false }, // back at the first origin, still withheld
        { "/host", &server, "localhost", false, true },
        { "/same", &server, "127.0.0.1", true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.delegateRewrites ? " rewritten" : ""));
        server.clearRequests();
        other.clearRequests();
        Fixture fixture;
        if (c.delegateRewrites) {
            // Writes all three credential fields on each redirection. Once the chain has left the
            // origin the session must drop the two authorization fields again, but it lets this
            // Cookie through.
            fixture.delegate->onRedirect = [](URLRequest next) {
                next.headers.set("Authorization", "Bearer again");
                next.headers.set("Proxy-Authorization", "Basic again");
                next.headers.set("Cookie", "rebuilt=1");
                return std::optional<URLRequest>(next);
            };
        }
        URLRequest request(server.url(c.path));
        request.headers.set("Authorization", "Bearer secret");
        request.headers.set("Proxy-Authorization", "Basic cHJveHk6cGFzcw==");
        request.headers.set("Cookie", "hand=1");
        // A field that is no credential, so it has to survive each hop in all the cases.
        request.headers.set("X-Trace", "t1");
        auto task = fixture.run(request);
        // The message is evaluated only when the assertion fails, which is when `error` holds a
        // value to read.
        ASSERT_FALSE(fixture.delegate->error) << fixture.delegate->error->description;
        ASSERT_TRUE(fixture.delegate->response);
        EXPECT_EQ(fixture.delegate->response->statusCode, 200);
        // The task's own flag must agree with what the server saw. It stays false when the chain
        // keeps to one origin, even if the delegate rewrote the fields.
        EXPECT_EQ(task->credentialsWithheld(), !c.kept);
        auto finals = c.target->requestsFor("/final");
        ASSERT_EQ(finals.size(), 1u);
        const auto& last = finals[0];
        EXPECT_EQ(last.host, c.host);
        EXPECT_EQ(last.header("X-Trace"), "t1");
        if (c.kept) {
            EXPECT_EQ(last.header("Authorization"), c.delegateRewrites ? "Bearer again" : "Bearer secret");
            EXPECT_EQ(last.header("Proxy-Authorization"),
                c.delegateRewrites ? "Basic again" : "Basic cHJveHk6cGFzcw==");
            EXPECT_EQ(last.header("Cookie"), c.delegateRewrites ? "rebuilt=1" : "hand=1");
        } else {
            EXPECT_FALSE(last.headers.contains("Authorization"));
            EXPECT_FALSE(last.headers.contains("Proxy-Authorization"));
            // The session adds no Cookie of its own; the delegate's is the one for the new address.
            EXPECT_EQ(last.header("Cookie"), c.delegateRewrites ? "rebuilt=1" : "");
        }
        // The first hop had them all.
        auto firsts = server.requestsFor(c.path);
        // Withholding must not reach back to the first request, which goes to the origin that the
        // caller named.
        ASSERT_EQ(firsts.size(), 1u);
        EXPECT_EQ(firsts[0].header("Authorization"), "Bearer secret");
    }
}

TEST(URLSession, MapsFailuresToThePlatformCodes)
{
    HttpTestServer server;
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    // The answer is held until the release at the end of the test, so the request in the second
    // block can end only by its time-out.
    server.holdAnswers("/slow");
    {
        Fixture fixture;
        // Nothing listens on this port, so the connection is refused at once and the failure is
        // not a time-out.
        fixture.run(URLRequest("http://127.0.0.1:" + std::to_string(xqtest::closedPort()) + "/"));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::CannotConnectToHost);
        EXPECT_EQ(fixture.delegate->error->domain, "NSURLErrorDomain");
    }
    {
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 1;
        Fixture fixture(configuration);
        fixture.run(URLRequest(server.url("/slow")));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::TimedOut);
    }
    {
        Fixture fixture;
        // The scheme alone decides here: no server is set up for it, and the code must name the
        // unsupported address and not a failed connection.
        fixture.run(URLRequest("ftp://127.0.0.1/x"));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::UnsupportedURL);
    }
    server.releaseAnswers("/slow");
}

TEST(URLSession, CancelEndsWithCancelledAndNothingElse)
{
    HttpTestServer server;
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");
    Fixture fixture;
    auto task = fixture.session->dataTaskWithRequest(URLRequest(server.url("/slow")));
    task->resume();
    // Waits until the server holds the request, so the cancel meets a task in flight and not one
    // that is still to be sent.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    task->cancel();
    // A second cancel must change nothing. If it reported again, the event list below would hold
    // two failures.
    task->cancel();
    ASSERT_TRUE(waitFor([&] { return fixture.delegate->isCompleted(); }));
    server.releaseAnswers("/slow");
    // The answer has just been let go. These 0.2 seconds give a late response or a second
    // completion time to arrive before the list is checked.
    xqtest::runFor(0.2);
    EXPECT_EQ(fixture.delegate->eventList(), (std::vector<std::string> { "failed -999" }));
    EXPECT_TRUE(task->error()->isCancelled());

    // A task cancelled before it was sent reports the same, and sends nothing.
    Fixture other;
    auto unsent = other.session->dataTaskWithRequest(URLRequest(server.url("/never")));
    // This task was never resumed, so the cancel alone has to bring about the completion that the
    // wait below depends on.
    unsent->cancel();
    ASSERT_TRUE(waitFor([&] { return other.delegate->isCompleted(); }));
    EXPECT_EQ(other.delegate->eventList(), (std::vector<std::string> { "failed -999" }));
    EXPECT_EQ(server.requestCount("/never"), 0u);
}

// A delegate that stops a transfer past a limit of its own ends it with its error: the body stops
// coming at once, and the completion reports that error, not a cancellation. A body of pieces
// whose file has gone fails instead of sending less than it announced.
TEST(URLSession, CancelWithErrorEndsWithThatError)
{
    HttpTestServer server;
    HttpTestServer::Response endless;
    // 2 to the power of 40 bytes, or 1 TiB: far more than can arrive during the wait, so the
    // transfer ends in time only if the delegate stops it.
    endless.generatedBodySize = uint64_t(1) << 40;
    server.serve("/endless", endless);
    class StoppingDelegate : public RecordingDelegate {
    public:
        void didReceiveData(URLSession& session, DataTask& task, std::span<const uint8_t> data) override
        {
            // The piece is recorded first, so the one that triggers the stop is counted too. The
            // base method has released its lock on return, so a completion delivered from inside
            // the cancel could still take it.
            RecordingDelegate::didReceiveData(session, task, data);
            task.cancelWithError(URLError::make(URLErrorCode::DataLengthExceedsMaximum, "too long"));
        }
    };
    auto delegate = std::make_shared<StoppingDelegate>();
    auto session = URLSession::sessionWithConfiguration({}, delegate);
    auto task = session->dataTaskWithRequest(URLRequest(server.url("/endless")));
    task->resume();
    ASSERT_TRUE(waitFor([&] { return delegate->isCompleted(); }));
    ASSERT_TRUE(delegate->error);
    EXPECT_EQ(delegate->error->code, URLErrorCode::DataLengthExceedsMaximum);
    EXPECT_EQ(delegate->error->description, "too long");
    // The bound leaves room for one more piece after the one that stopped the transfer.
    EXPECT_LE(delegate->pieces, 2u);

    xqtest::TemporaryDirectory folder;
    Fixture fixture;
    URLRequest request(server.url("/endless"));
    request.httpMethod = "POST";
    // The folder is new and nothing writes gone.bin into it. The first piece is there to be sent,
    // so the failure has to come from the second one.
    request.bodyPieces = { { { 'x' }, "" }, { {}, folder.path() + "/gone.bin" } };
    fixture.run(request);
    ASSERT_TRUE(fixture.delegate->error);
    EXPECT_FALSE(fixture.delegate->error->isCancelled());
}

// The time-out is the shorter of the request's and the session's, each only when above 0; with
// neither, the default. A request without one of its own takes the session's, to the millisecond.
TEST(URLSession, TimeOutIsTheShorterPositiveOfRequestAndSession)
{
    struct Case {
        double request;
        double session;
        double effective;
    };
    // 90 against 60 gives 60, the shorter. 0.25 against 0 gives 0.25, because a zero sets no
    // limit, and -5 against 2 gives 2 for the same reason. NaN is not above 0 in any comparison,
    // so it counts as unset and the default applies.
    const Case cases[] = { { 30, 60, 30 }, { 90, 60, 60 }, { 0.25, 0, 0.25 }, { 0, 0.25, 0.25 },
        { -5, 2, 2 }, { 0, 0, defaultTimeoutInterval }, { -1, -1, defaultTimeoutInterval },
        { std::nan(""), 0, defaultTimeoutInterval } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + " " + std::to_string(c.session));
        EXPECT_EQ(effectiveTimeoutInterval(c.request, c.session), c.effective);
    }

    HttpTestServer server;
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");
    URLSessionConfiguration configuration;
    // A part of a second, so a conversion to whole seconds would lose it.
    configuration.timeoutIntervalForRequest = 0.3;
    Fixture fixture(configuration);
    URLRequest request(server.url("/slow"));
    // Zero takes the request's own limit away and leaves the session's 0.3 seconds as the one that
    // applies.
    request.timeoutInterval = 0;
    fixture.run(request);
    ASSERT_TRUE(fixture.delegate->error);
    EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::TimedOut);
    server.releaseAnswers("/slow");
}

// A body that arrives a byte at a time, `gap` seconds apart, on a server thread of its own;
// `stallAfter` bytes (when given), it sends nothing more and keeps the connection open.
class TricklingServer {
public:
    TricklingServer(std::string body, double gap, std::optional<size_t> stallAfter = std::nullopt)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in `address` is still 0, so the system picks a free one; `getsockname` reads
        // back which, for `url`.
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Listening starts before the thread does, so a client may connect at once and wait in the
        // queue until `accept` takes it.
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, when the socket listens and the port is known. The body is moved into the
        // lambda, so the thread does not depend on the constructor's argument.
        m_thread = std::thread([this, body = std::move(body), gap, stallAfter] {
            int connection = accept(m_listener, nullptr, nullptr);
            // This is how the thread ends when no client ever came: the destructor shuts the
            // listener down, `accept` fails and the join can return.
            if (connection < 0)
                return;
            std::string request;
            char buffer[1024];
            // The head of the request may arrive in several reads, so they are gathered until the
            // blank line that ends it. A closed or failed connection ends the wait as well.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t read = recv(connection, buffer, sizeof buffer, 0);
                if (read <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(read));
            }
            // The full length is announced even when the server is going to stall, so the client
            // knows that more is due and keeps waiting for it.
            std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n";
            // Without this flag, writing to a connection that the client has closed would raise
            // SIGPIPE and by default end the whole test process.
            send(connection, head.data(), head.size(), MSG_NOSIGNAL);
            // With `stallAfter` at 3 and a body of 14 bytes, three are sent and eleven stay
            // outstanding.
            size_t limit = stallAfter.value_or(body.size());
            for (size_t i = 0; i < limit && !m_stop; ++i) {
                std::this_thread::sleep_for(std::chrono::duration<double>(gap));
                send(connection, body.data() + i, 1, MSG_NOSIGNAL);
            }
            // The connection is held open until the destructor runs. Closing it here would show a
            // stalled client an ended connection, not the silence that its time-out is meant to
            // catch.
            std::unique_lock lock(m_mutex);
            m_stopped.wait(lock, [this] { return m_stop.load(); });
            close(connection);
        });
    }
    ~TricklingServer()
    {
        {
            // The flag changes under the mutex so that the thread cannot check it, find it false
            // and then miss the notification before it starts to wait.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_stopped.notify_all();
        // Wakes a thread that is still in `accept`. The listener is closed only after the join, so
        // its descriptor cannot be reused for something else while the thread may still use it.
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_listener = -1;
    unsigned m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    // Atomic because the sending loop reads it without the mutex, which lets the destructor cut a
    // long body short.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// The time-out counts from the last sign of progress: a body whose pieces keep coming is read
// whole however long it takes in all, and one that stops coming fails once the time-out passes.
TEST(URLSession, TimeOutRestartsWithEveryPieceOfTheBody)
{
    const std::string body = "trickling body";
    URLSessionConfiguration configuration;
    // One second lies below the 1.4 seconds that the whole first body takes and far above the gap
    // between two of its bytes.
    configuration.timeoutIntervalForRequest = 1;
    {
        // 14 pieces 0.1 s apart: well beyond the time-out in all, never near it between two.
        TricklingServer server(body, 0.1);
        Fixture fixture(configuration);
        fixture.run(URLRequest(server.url()));
        EXPECT_FALSE(fixture.delegate->error);
        EXPECT_EQ(text(fixture.delegate->body), body);
    }
    {
        // Three bytes come 0.05 seconds apart and then nothing, so the time-out should pass about
        // one second after the third.
        TricklingServer server(body, 0.05, 3);
        Fixture fixture(configuration);
        fixture.run(URLRequest(server.url()));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::TimedOut);
        // What arrived before the stall was already handed to the delegate and is not taken back
        // when the task fails.
        EXPECT_EQ(text(fixture.delegate->body), body.substr(0, 3));
    }
}

// Many sessions run on a few shared threads: the process's thread count does not grow with them.
TEST(URLSession, SessionsShareABoundedNumberOfThreads)
{
    HttpTestServer server;
    server.serve("/json", HttpTestServer::Response::text(200, "{}", "application/json"));
    // Counted after the server is made, so the threads that it has started by now belong to the
    // baseline.
    size_t before = xqtest::threadCount();
    std::vector<std::unique_ptr<Fixture>> fixtures;
    // Six sessions for each thread allowed. One thread per session would go over the limit six
    // times, so the checks below cannot pass by chance.
    for (size_t i = 0; i < 6 * URLSession::sessionThreadLimit; ++i) {
        fixtures.push_back(std::make_unique<Fixture>());
        fixtures.back()->session->dataTaskWithRequest(URLRequest(server.url("/json")))->resume();
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(fixtures.begin(), fixtures.end(), [](const auto& f) { return f->delegate->isCompleted(); });
    }));
    std::set<std::thread::id> threads;
    // Gathers the threads that the events really came on. The union over all the sessions must fit
    // the limit, not just the set of each one.
    for (const auto& fixture : fixtures) {
        EXPECT_FALSE(fixture->delegate->error);
        threads.insert(fixture->delegate->threads.begin(), fixture->delegate->threads.end());
    }
    EXPECT_LE(threads.size(), URLSession::sessionThreadLimit);
    // Looks at the whole process as well, so helper threads that deliver no events would also be
    // noticed.
    EXPECT_LE(xqtest::threadCount(), before + URLSession::sessionThreadLimit);
    EXPECT_LE(URLSession::sessionThreadCount(), URLSession::sessionThreadLimit);
    // Sessions released and made again reuse the same threads.
    fixtures.clear();
    for (int i = 0; i < 3; ++i) {
        Fixture fixture;
        fixture.run(URLRequest(server.url("/json")));
        EXPECT_FALSE(fixture.delegate->error);
    }
    EXPECT_LE(URLSession::sessionThreadCount(), URLSession::sessionThreadLimit);
}

TEST(URLSession, StoresResponseCookiesButAddsNoCookieHeader)
{
    HttpTestServer server;
    server.setCookies("/set", { "netcore_a=1; Path=/", "netcore_b=2; Path=/" });
    server.serve("/echo", HttpTestServer::Response::text(200, "ok"));
    // The configuration holds a plain pointer to this storage, so it must outlive the sessions. It
    // is declared before the fixtures and is therefore destroyed after them.
    CookieStorage storage;
    URLSessionConfiguration configuration;
    configuration.cookieStorage = &storage;
    Fixture fixture(configuration);
    fixture.run(URLRequest(server.url("/set")));
    EXPECT_EQ(storage.cookieHeaderForURL(server.url("/echo")), "netcore_a=1; netcore_b=2");
    // A cookie without a Domain belongs to the host that set it, so the same server asked by its
    // other name gets none.
    EXPECT_EQ(storage.cookieHeaderForURL(server.url("/echo", "localhost")), "");
    // A new session with the same storage. The cookies are there for this address and still no
    // Cookie field goes out: adding one is left to the caller.
    Fixture second(configuration);
    second.run(URLRequest(server.url("/echo")));
    EXPECT_FALSE(server.requestsFor("/echo")[0].headers.contains("Cookie"));
}

TEST(URLSession, ConsultsTheURLCacheByPolicy)
{
    HttpTestServer server;
    HttpTestServer::Response fresh = HttpTestServer::Response::text(200, "network");
    fresh.headers.set("Cache-Control", "max-age=600");
    server.serve("/fresh", fresh);
    server.serve("/plain", HttpTestServer::Response::text(200, "network"));
    HttpTestServer::Response noStore = HttpTestServer::Response::text(200, "secret");
    noStore.headers.set("Cache-Control", "no-store");
    server.serve("/nostore", noStore);

    auto cache = std::make_shared<MemoryCache>();
    URLSessionConfiguration configuration;
    configuration.urlCache = cache;
    // Puts an entry straight into the cache under the same key that `MemoryCache` looks up, so a
    // test can plant a copy whose text differs from what the server would send.
    auto stored = [&](const std::string& path, const std::string& body, HTTPHeaderFields headers = {}) {
        CachedURLResponse entry;
        entry.response.url = server.url(path);
        entry.response.statusCode = 200;
        entry.response.headers = headers;
        entry.data.assign(body.begin(), body.end());
        cache->entries[server.url(path)] = entry;
    };
    // Each load uses a new session, while the cache is shared through the configuration. The
    // body's text tells where the answer came from: "stored" or "network".
    auto load = [&](const std::string& path, RequestCachePolicy policy) {
        Fixture fixture(configuration);
        URLRequest request(server.url(path));
        request.cachePolicy = policy;
        fixture.run(request);
        return std::make_pair(text(fixture.delegate->body), fixture.delegate->error);
    };

    // Stored copies answer under "stored else load" and "stored only", and a request goes out
    // only without one.
    stored("/plain", "stored");
    EXPECT_EQ(load("/plain", RequestCachePolicy::ReturnCacheDataElseLoad).first, "stored");
    EXPECT_EQ(load("/plain", RequestCachePolicy::ReturnCacheDataDontLoad).first, "stored");
    EXPECT_EQ(server.requestCount("/plain"), 0u);
    // This policy goes past the stored copy, and "network" shows that the server was asked
    // although an entry existed.
    EXPECT_EQ(load("/plain", RequestCachePolicy::ReloadIgnoringLocalCacheData).first, "network");
    // The protocol's default: only a fresh copy answers.
    EXPECT_EQ(load("/plain", RequestCachePolicy::UseProtocolCachePolicy).first, "network");
    // Holds the present time in the format of an HTTP Date field, in GMT. With it the planted copy
    // has an age close to 0 against a max-age of 600 seconds, so it counts as fresh.
    char date[64];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&now));
    stored("/fresh", "stored fresh", { { "Cache-Control", "max-age=600" }, { "Date", date } });
    EXPECT_EQ(load("/fresh", RequestCachePolicy::UseProtocolCachePolicy).first, "stored fresh");
    EXPECT_EQ(server.requestCount("/fresh"), 0u);

    // With nothing stored this policy must fail instead of asking the server, and the count of 0
    // below proves that no request went out.
    auto missing = load("/absent", RequestCachePolicy::ReturnCacheDataDontLoad);
    ASSERT_TRUE(missing.second);
    EXPECT_EQ(missing.second->code, URLErrorCode::ResourceUnavailable);
    EXPECT_EQ(server.requestCount("/absent"), 0u);

    // Proposals: a loaded response with its body; never a no-store one.
    cache->entries.clear();
    // Ignoring the cache applies to reading alone: the response is still proposed and stored, and
    // the cleared cache shows that the entry is a new one.
    load("/plain", RequestCachePolicy::ReloadIgnoringLocalCacheData);
    ASSERT_TRUE(cache->entries.count(server.url("/plain")));
    EXPECT_EQ(text(cache->entries[server.url("/plain")].data), "network");
    // The load itself is an ordinary one; what the no-store field prevents is the entry.
    load("/nostore", RequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_FALSE(cache->entries.count(server.url("/nostore")));
}

TEST(URLSession, SendsThroughAProxyByHostAndPort)
{
    HttpTestServer proxy;
    proxy.serve("/through", HttpTestServer::Response::text(200, "proxied"));
    URLSessionConfiguration configuration;
    configuration.connectionProxy
        = ConnectionProxy { ConnectionProxy::Type::HTTP, "127.0.0.1", proxy.port() };
    Fixture fixture(configuration);
    // Names under .invalid do not resolve, so the request can succeed only if the session leaves
    // the name to the proxy and does not look it up itself.
    fixture.run(URLRequest("http://proxied.example.invalid/through"));
    EXPECT_FALSE(fixture.delegate->error);
    ASSERT_EQ(proxy.requestCount("/through"), 1u);
    // The proxy must be told the host that the request is for, not its own address.
    EXPECT_EQ(proxy.requestsFor("/through")[0].host, "proxied.example.invalid");
    EXPECT_EQ(text(fixture.delegate->body), "proxied");
}

// TLS -----------------------------------------------------------------------------------------------

class URLSessionTLS : public testing::Test {
protected:
    // Anchors are added through static calls and so outlast a test. Removing them makes the next
    // one start without this test's authority.
    void TearDown() override { ServerTrust::removeAddedAnchorCertificates(); }
    // The test framework builds the fixture anew for each test, so each gets an authority object
    // of its own.
    xqtest::TestCertificateAuthority authority;
};

TEST_F(URLSessionTLS, EvaluatesEveryServerTrustAgainstTheAuthorities)
{
    HttpTestServer server({ authority.serverCertificatePEM() });
    server.serve("/", HttpTestServer::Response::text(200, "secure"));

    // Unknown authority: default handling refuses, with the platform's code.
    {
        // The delegate keeps its default hook here, which leaves the decision to the session's own
        // evaluation.
        Fixture fixture;
        fixture.run(URLRequest(server.url("/")));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::ServerCertificateUntrusted);
        ASSERT_EQ(fixture.delegate->challenges.size(), 1u);
        EXPECT_EQ(fixture.delegate->challenges[0].method, AuthenticationMethod::ServerTrust);
        EXPECT_EQ(fixture.delegate->challenges[0].host, "127.0.0.1");
        EXPECT_EQ(
            fixture.delegate->challenges[0].serverTrust->evaluate(), TrustResult::RecoverableTrustFailure);
    }
    // Cancelled by the delegate.
    {
        // The certificate is just as unknown as above, but the delegate's refusal is reported as a
        // cancellation and not as an untrusted certificate.
        Fixture fixture;
        fixture.delegate->onChallenge = [](const AuthenticationChallenge&) {
            return std::make_pair(
                AuthChallengeDisposition::CancelAuthenticationChallenge, std::optional<URLCredential> {});
        };
        fixture.run(URLRequest(server.url("/")));
        ASSERT_TRUE(fixture.delegate->error);
        EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::Cancelled);
    }
    // Trusted once the test's authority is an anchor; every task of a kept connection is asked.
    ServerTrust::addAnchorCertificates(authority.certificatePEM());
    {
        Fixture fixture;
        fixture.run(URLRequest(server.url("/")));
        EXPECT_FALSE(fixture.delegate->error);
        EXPECT_EQ(text(fixture.delegate->body), "secure");
        ASSERT_EQ(fixture.delegate->challenges.size(), 1u);
        // The passing result: the chain leads to an anchor, and no user decision about this
        // certificate is on record.
        EXPECT_EQ(fixture.delegate->challenges[0].serverTrust->evaluate(), TrustResult::Unspecified);
        // The fixture's flag is still set from the first task. Without this reset the wait below
        // would return at once, before the second task had run.
        fixture.delegate->completed = false;
        auto second = fixture.session->dataTaskWithRequest(URLRequest(server.url("/")));
        second->resume();
        ASSERT_TRUE(waitFor([&] { return fixture.delegate->isCompleted(); }));
        // Two tasks make two challenges: a trust decision made for the first is not silently
        // reused for the second.
        EXPECT_EQ(fixture.delegate->challenges.size(), 2u);
    }
}

TEST_F(URLSessionTLS, RefusesAnExpiredCertificateOfAKnownAuthority)
{
    // The authority is made known first, so the expired date is the one thing left for the
    // evaluation to refuse.
    ServerTrust::addAnchorCertificates(authority.certificatePEM());
    HttpTestServer server({ authority.serverCertificatePEM(true) });
    server.serve("/", HttpTestServer::Response::text(200, "secure"));
    Fixture fixture;
    fixture.run(URLRequest(server.url("/")));
    ASSERT_TRUE(fixture.delegate->error);
    EXPECT_EQ(fixture.delegate->error->code, URLErrorCode::ServerCertificateUntrusted);
    // The refusal falls during the handshake, before any HTTP request is sent, so the server's log
    // stays empty.
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(URLSessionTLS, AnswersClientCertificateRequestsWithPKCS12Identities)
{
    ServerTrust::addAnchorCertificates(authority.certificatePEM());
    // The second option makes the server ask for a client certificate, which brings a second kind
    // of challenge to the delegate.
    HttpTestServer::Options options { authority.serverCertificatePEM(), true };
    HttpTestServer server(options);
    server.serve("/", HttpTestServer::Response::text(200, "hello"));

    auto imported
        = ClientIdentity::importPKCS12(authority.clientPKCS12("netcore client", "secret"), "secret");
    ASSERT_TRUE(imported.identity) << imported.message;
    EXPECT_EQ(imported.identity->certificateCount(), 2u);
    EXPECT_NE(imported.identity->subjectName().find("netcore client"), std::string::npos);

    Fixture fixture;
    // Called for both kinds of challenge. The server's trust goes to default handling, which
    // succeeds thanks to the anchor added above, and the identity is given only when the client
    // certificate is asked for. `imported` is captured by reference and outlives the fixture.
    fixture.delegate->onChallenge = [&](const AuthenticationChallenge& challenge) {
        if (challenge.method == AuthenticationMethod::ClientCertificate)
            return std::make_pair(AuthChallengeDisposition::UseCredential,
                std::optional(URLCredential::forIdentity(imported.identity)));
        return std::make_pair(
            AuthChallengeDisposition::PerformDefaultHandling, std::optional<URLCredential> {});
    };
    fixture.run(URLRequest(server.url("/")));
    EXPECT_FALSE(fixture.delegate->error)
        << fixture.delegate->error->description << testing::PrintToString(fixture.delegate->eventList());
    ASSERT_EQ(server.requests().size(), 1u);
    // The subject comes from the server's side, so it proves that the certificate was really
    // presented and not just accepted by the session.
    EXPECT_NE(server.requests()[0].clientCertificateSubject.find("netcore client"), std::string::npos);
}

TEST(ClientIdentity, RefusesWrongPasswordsAndOtherBytes)
{
    xqtest::TestCertificateAuthority authority;
    auto bytes = authority.clientPKCS12("someone", "right");
    auto wrong = ClientIdentity::importPKCS12(bytes, "wrong");
    EXPECT_FALSE(wrong.identity);
    // A wrong password has a status of its own, checked exactly, while for bytes that are no
    // PKCS#12 data any status other than 0 will do.
    EXPECT_EQ(wrong.status, -25293);
    auto garbage = ClientIdentity::importPKCS12({ 1, 2, 3 }, "right");
    EXPECT_FALSE(garbage.identity);
    EXPECT_NE(garbage.status, 0);
    // The same bytes open with the right password, so the first refusal was about the password and
    // not the data.
    EXPECT_TRUE(ClientIdentity::importPKCS12(bytes, "right").identity);
}

// A control character in any text of a cookie would break or forge the Cookie field of every
// request to its host: such a cookie is refused, and the host's other cookies still go out.
TEST(CookieStorage, RefusesControlCharactersAndKeepsTheOtherCookies)
{
    CookieStorage storage;
    // A valid cookie goes in first; at the end it must be the one cookie left, untouched by the
    // refusals.
    ASSERT_TRUE(storage.setCookie({ "ok", "1", "shop.example", "/" }));
    // The text with a null byte is built with its length. Made from the literal alone it would
    // stop at the null and become a plain "a", which is valid.
    const std::string bad[]
        = { "1\r\nb", "1\nSet-Cookie: x=1", std::string("a\0b", 3), "a\rb", "\x01", "a\x7f" };
    for (const std::string& text : bad) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_FALSE(isValidCookieText(text));
        // The bad text is tried in turn as value, name, domain and path. One field left unchecked
        // would be enough to let it into the storage.
        EXPECT_FALSE(storage.setCookie({ "v", text, "shop.example", "/" }));
        EXPECT_FALSE(storage.setCookie({ text, "1", "shop.example", "/" }));
        EXPECT_FALSE(storage.setCookie({ "d", "1", "shop.example" + text, "/" }));
        EXPECT_FALSE(storage.setCookie({ "p", "1", "shop.example", "/" + text }));
    }
    // The tab is the control character that is allowed. Bytes above 0x7f pass as well, here the
    // two UTF-8 bytes of an accented letter, while 0x7f itself is in the refused list.
    EXPECT_TRUE(isValidCookieText("a\tb"));
    EXPECT_TRUE(isValidCookieText("caf\xc3\xa9"));
    EXPECT_EQ(storage.allCookies().size(), 1u);
    EXPECT_EQ(storage.cookieHeaderForURL("http://shop.example/"), "ok=1");
}

TEST(CookieStorage, KeepsCookiesByHostAndPathAndAnnouncesChanges)
{
    CookieStorage storage;
    std::vector<std::string> changes;
    storage.addObserver(
        [&](const std::optional<HTTPCookie>& added, const std::optional<HTTPCookie>& removed) {
            // An addition is written as "+name" and a removal as "-name". One change that carried
            // both would give a single joined entry.
            changes.push_back((added ? "+" + added->name : "") + (removed ? "-" + removed->name : ""));
        });
    EXPECT_TRUE(storage.setCookie({ "a", "1", "shop.example", "/" }));
    EXPECT_TRUE(storage.setCookie({ "a", "1", "shop.example", "/" })); // unchanged: not announced
    EXPECT_TRUE(storage.setCookie({ "deep", "2", "shop.example", "/cart" }));
    // A cookie needs a name. This one is refused and must leave no trace in the list of changes.
    EXPECT_FALSE(storage.setCookie({ "", "x", "shop.example", "/" }));
    storage.setCookiesFromResponse("http://other.example/x", { "o=3; Path=/" });
    // Both paths cover this address, and the longer one comes first: "/cart" before "/". At the
    // root below, only the cookie with path "/" applies.
    EXPECT_EQ(storage.cookieHeaderForURL("http://shop.example/cart/1"), "deep=2; a=1");
    EXPECT_EQ(storage.cookieHeaderForURL("http://shop.example/"), "a=1");
    EXPECT_EQ(storage.cookieHeaderForURL("http://other.example/"), "o=3");
    storage.deleteCookie({ "a", "", "shop.example", "/" }); // by name, domain and path
    EXPECT_EQ(storage.cookieHeaderForURL("http://shop.example/"), "");
    // Four entries for five accepted cookies and a deletion would be one too few if repeats
    // counted; the unchanged "a" adds none. The list is compared before everything is deleted, so
    // what that call announces is not part of it.
    EXPECT_EQ(changes, (std::vector<std::string> { "+a", "+deep", "+o", "-a" }));
    storage.deleteAllCookies();
    EXPECT_TRUE(storage.allCookies().empty());
}
