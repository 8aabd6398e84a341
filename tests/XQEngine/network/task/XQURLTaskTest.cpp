/*
 * Drives URL tasks against a loopback HTTP server and checks both what reaches the server and what
 * comes back through the tasks' blocks. A test prepares a request, makes a task from it, lets
 * observe install the blocks, and starts it; the blocks fill a shared Outcome while the test waits
 * for it. Holding an answer back at the server keeps a task in flight, which is how cancellation,
 * time-outs, replacement and release are examined. Cookies, client certificates, trust anchors and
 * the log sink are process-wide, so the fixture resets them around each test. Some tests stop at
 * initHttpRequest and read the built platform request without sending it.
 */
#include "XQEngine/network/XQURLTask.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/network/XQDownloadURLCache.h"
#include "XQEngine/network/XQURLRequest.h"
#include "XQEngine/network/XQURLTaskManager.h"
#include "platform/base/Locale.h"
#include "platform/base/Log.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Sandbox.h"
#include "platform/net/CookieStorage.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Screen.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <fstream>
#include <map>
#include <thread>

using xqtest::HttpTestServer;
using xqtest::waitFor;

namespace {

// What one task reported, checked on the main thread.
struct Outcome {
    bool completed = false;
    bool failed = false;
    // Starts true and is combined with &=, so one call off the main thread leaves it false
    // whatever follows.
    bool onMainThread = true;
    std::shared_ptr<XQURLResponse> response;
    net::URLError error;
    std::vector<std::string> redirects;
    bool done() const { return completed || failed; }
};

// Call this before start: a task answered from the cache runs its completion block inside start,
// and blocks installed later would miss it. The blocks hold the Outcome and not the task, so
// observing adds no reference to the task; the tests on release depend on that.
std::shared_ptr<Outcome> observe(XQURLTask& task)
{
    auto outcome = std::make_shared<Outcome>();
    task.setCompletionBlock([outcome](const std::shared_ptr<XQURLResponse>& response) {
        outcome->onMainThread &= base::isMainThread();
        outcome->completed = true;
        outcome->response = response;
    });
    task.setFailedBlock([outcome](const net::URLError& error) {
        outcome->onMainThread &= base::isMainThread();
        outcome->failed = true;
        outcome->error = error;
    });
    task.setRedirectedBlock([outcome](const std::string& url) { outcome->redirects.push_back(url); });
    return outcome;
}

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class URLTaskTest : public testing::Test {
protected:
    // Clears what an earlier test may have left in the process-wide stores, then sends log lines
    // to this fixture. Each line is copied into a string, as a string_view does not own its
    // characters.
    void SetUp() override
    {
        net::CookieStorage::shared().deleteAllCookies();
        XQCertificate::removeAllCertificates();
        base::Log::setEnabledProvider([] { return true; });
        base::Log::setSink([this](std::string_view line) { logLines.emplace_back(line); });
    }
    // The sink captures this fixture, which is destroyed after the test, so it has to be removed
    // here. Anchors and certificates go too, otherwise a server refused in one test could be
    // accepted in the next.
    void TearDown() override
    {
        base::Log::setSink({});
        base::Log::setEnabledProvider({});
        net::ServerTrust::removeAddedAnchorCertificates();
        XQCertificate::removeAllCertificates();
        net::CookieStorage::shared().deleteAllCookies();
    }

    // Starts the task and waits for either block. When the wait runs out, the Outcome comes back
    // with both flags false and a null response, which is why callers assert completed before they
    // read the response.
    std::shared_ptr<Outcome> run(const std::shared_ptr<XQURLTask>& task)
    {
        auto outcome = observe(*task);
        task->start();
        EXPECT_TRUE(waitFor([&] { return outcome->done(); }));
        EXPECT_TRUE(outcome->onMainThread);
        return outcome;
    }
    // The request is edited before the task is made from it, so the task starts out with the final
    // settings. The check on prepare matters because calling an empty std::function throws.
    std::shared_ptr<Outcome> get(
        const std::string& url, const std::function<void(XQURLRequest&)>& prepare = {})
    {
        auto request = XQURLRequest::requestWithURL(url);
        if (prepare)
            prepare(*request);
        return run(XQURLDataTask::taskWithRequest(request));
    }
    // A task whose answer the server holds back, sent and waiting.
    std::tuple<std::shared_ptr<XQURLTask>, std::shared_ptr<Outcome>, std::shared_ptr<net::DataTask>>
    startHeldTask()
    {
        // Both the answer and the hold are set up before the start, so the answer cannot slip out
        // early.
        server.serve("/slow", HttpTestServer::Response::text(200, "late"));
        server.holdAnswers("/slow");
        auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url("/slow")));
        auto outcome = observe(*task);
        task->start();
        // A held count of 1 means the request has reached the server. From here on the task is in
        // flight and stays so until the test releases the answer, cancels the task or lets it time
        // out.
        EXPECT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
        // The platform task is handed out separately because cancel empties the engine task's own
        // pointer to it, and tests still want to read its state afterwards.
        return { task, outcome, task->urlSessionTask() };
    }
    // Searches the lines logged since SetUp for a substring, so callers need not know the prefix
    // or the rest of the line.
    bool logged(const std::string& part) const
    {
        return std::any_of(logLines.begin(), logLines.end(),
            [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    xqtest::SandboxScope sandbox;
    HttpTestServer server;
    std::vector<std::string> logLines;
};

} // namespace

// The request model -------------------------------------------------------------------------------------

TEST_F(URLTaskTest, RequestDefaultsAndCertificateLookup)
{
    XQURLRequest request("http://example.org/");
    EXPECT_EQ(request.HTTPMethod(), "GET");
    EXPECT_EQ(request.cachePolicy(), 4);
    EXPECT_EQ(request.timeout(), 30);
    EXPECT_TRUE(request.allowsCellularAccess());
    EXPECT_TRUE(request.validatesServerCertificate()); // no widget: "checkSslTrusted" absent
    // Setting 0 counts as not setting a policy: the getter goes back to the default 4, whereas 72
    // is kept as given.
    request.setCachePolicy(0);
    EXPECT_EQ(request.cachePolicy(), 4);
    request.setCachePolicy(72);
    EXPECT_EQ(request.cachePolicy(), 72);

    // No file is written at this path. The lookup goes by host and returns the listed path and
    // password without needing the file.
    std::string p12 = sandbox.root() + "/client.p12";
    XQCertificate::addCertificates(
        base::Value::array({ { { "host", "example.org" }, { "path", p12 }, { "password", "pw" } } }));
    struct Case {
        std::string url;
        bool certificate;
    };
    // Only example.org is listed. For shop.example.org the full name misses and the name without
    // its first label hits; a.shop.example.org shortens to shop.example.org, which is not listed,
    // and the search ends there.
    const Case cases[] = {
        { "https://example.org/a", true }, { "https://shop.example.org/a", true }, // one label removed
        { "https://a.shop.example.org/a", false }, // only one
        { "http://example.org/a", false }, // plain http never
        { "HTTPS://example.org/a", false }, // the scheme as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        XQURLRequest made(c.url);
        EXPECT_EQ(made.certificatePath().has_value(), c.certificate);
        if (c.certificate) {
            EXPECT_EQ(*made.certificatePath(), p12);
            EXPECT_EQ(*made.certificatePassword(), "pw");
        }
    }
}

TEST_F(URLTaskTest, CertificateListKeepsOneEntryPerHostNewestLast)
{
    // Five entries go in and three stay. The string is skipped, the second "a" replaces the first
    // and moves behind "b", and the numeric host 7 is stored as the text "7", which leaves b, a
    // with path /3, and 7.
    XQCertificate::addCertificates(
        base::Value::array({ { { "host", "a" }, { "path", sandbox.root() + "/1" } },
            { { "host", "b" }, { "path", sandbox.root() + "/2" } }, "not a dictionary",
            { { "host", "a" }, { "path", sandbox.root() + "/3" } },
            { { "host", 7 }, { "path", sandbox.root() + "/4" } } }));
    auto list = XQCertificate::certificates();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["host"], "b");
    EXPECT_EQ(list[1]["path"], sandbox.root() + "/3");
    EXPECT_TRUE(XQCertificate::certificateExist("7"));
    EXPECT_FALSE(XQCertificate::certificateForDomain(""));

    // Credentials: a wrong password or a missing file gives none.
    xqtest::TestCertificateAuthority authority;
    std::string path = sandbox.root() + "/id.p12";
    auto bytes = authority.clientPKCS12("netcore", "right");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the credential is read from it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(XQCertificate::clientCredentialWithPath(path, "right"));
    EXPECT_FALSE(XQCertificate::clientCredentialWithPath(path, "wrong"));
    // The caller gets an empty result for a wrong password just as for a missing file; the reason
    // shows in the log, which the fixture's sink has captured.
    EXPECT_TRUE(logged("Failed with error code -25293"));
    EXPECT_FALSE(XQCertificate::clientCredentialWithPath(path + ".missing", "right"));
}

// Sessions and registry ---------------------------------------------------------------------------------

TEST_F(URLTaskTest, SessionsAreSharedByHostPolicyAndProxy)
{
    // Stops after initHttpRequest, so a session is chosen but nothing is sent, and "/x" needs no
    // answer on the server. The results are compared as pointers: equal means the very same
    // session.
    auto sessionOf = [&](const std::function<void(XQURLRequest&)>& prepare) {
        auto request = XQURLRequest::requestWithURL(server.url("/x"));
        prepare(*request);
        auto task = XQURLTask::taskWithRequest(request);
        task->initHttpRequest();
        return task->urlSessionTask()->session();
    };
    // Kept for the whole test, so the session stays alive and its address cannot be reused by
    // another one, which would spoil the comparisons below.
    auto plain = sessionOf([](XQURLRequest&) {});
    EXPECT_EQ(sessionOf([](XQURLRequest&) {}), plain);
    // The download cache with "do not read" keeps the same loading policy: the same session.
    EXPECT_EQ(sessionOf([](XQURLRequest& r) {
        r.setUseCache(true);
        r.setCachePolicy(1);
    }),
        plain);
    // The time-out travels with each request: one session, which sets none of its own.
    EXPECT_EQ(sessionOf([](XQURLRequest& r) { r.setTimeout(60); }), plain);
    EXPECT_EQ(plain->configuration().timeoutIntervalForRequest, 0);
    // Here the cache policy stays at its default, and using the download cache then changes the
    // loading policy, unlike policy 1 above. A different loading policy needs a different session.
    EXPECT_NE(sessionOf([](XQURLRequest& r) { r.setUseCache(true); }), plain);
    EXPECT_NE(sessionOf([](XQURLRequest& r) {
        r.setProxyHost("127.0.0.1");
        r.setProxyPort(8);
    }),
        plain);
    // A proxy port 0 means no proxy.
    auto portless = sessionOf([](XQURLRequest& r) { r.setProxyHost("127.0.0.1"); });
    EXPECT_EQ(portless, plain);
    EXPECT_FALSE(portless->configuration().connectionProxy);
    // The session is labelled with the host alone, without the server's port.
    EXPECT_EQ(plain->xq_host(), "127.0.0.1");
}

TEST_F(URLTaskTest, SessionAndCertificateListsAreGuardedAcrossThreads)
{
    // Tasks start on several threads at once: one key still makes one session.
    net::URLSessionConfiguration configuration;
    // No other test here uses this host, so the threads compete to create the session instead of
    // finding one already made.
    configuration.timeoutIntervalForRequest = 17;
    // Sized before the threads begin. Each thread writes its own slot and the slots are read after
    // the joins, so the vector itself needs no lock.
    std::vector<std::shared_ptr<net::URLSession>> found(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&, i] {
            found[i]
                = XQURLTaskManager::sharedManager().sessionWithConfiguration(configuration, "race.example");
        });
    // The bridge adds certificates while challenges on session threads read the list.
    std::atomic<bool> stop = false;
    std::thread reader([&] {
        while (!stop)
            XQCertificate::certificateForDomain("shop.race.example");
    });
    // Every round adds the same host with another password, so each entry replaces the one before.
    // After 200 rounds the list still holds one entry, which the last check confirms.
    for (int i = 0; i < 200; ++i)
        XQCertificate::addCertificates(
            base::Value::array({ { { "host", "race.example" }, { "password", std::to_string(i) } } }));
    // The reader loops until it sees this flag, so it must be set before the join, or the join
    // would wait forever.
    stop = true;
    reader.join();
    for (auto& thread : threads)
        thread.join();
    for (const auto& session : found)
        EXPECT_EQ(session, found[0]);
    EXPECT_EQ(XQCertificate::certificates().size(), 1u);
}

TEST_F(URLTaskTest, RegistryEntryGoesOnlyWithItsOwnTask)
{
    server.serve("/first", HttpTestServer::Response::text(200, "1"));
    server.serve("/second", HttpTestServer::Response::text(200, "2"));
    server.holdAnswers("/first");
    server.holdAnswers("/second");
    auto& manager = XQURLTaskManager::sharedManager();
    // An empty identifier finds no task, which matches the rule that tasks with an empty
    // identifier are not recorded.
    EXPECT_FALSE(manager.getTask(""));
    auto start = [&](const std::string& path) {
        auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url(path)));
        // Set before the start, since starting is what enters the task in the registry under this
        // name. Both tasks use the same one.
        task->setTaskIdentifier("tag");
        auto outcome = observe(*task);
        task->start();
        return std::make_pair(task, outcome);
    };
    auto [first, firstOutcome] = start("/first");
    auto [second, secondOutcome] = start("/second");
    EXPECT_EQ(manager.getTask("tag"), second);
    // With both answers held, neither task can finish before the test chooses the order.
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));

    // The first finishing leaves the second's entry in place.
    server.releaseAnswers("/first");
    ASSERT_TRUE(waitFor([&] { return firstOutcome->done(); }));
    EXPECT_TRUE(first->finished());
    // The finished task shares the identifier "tag", yet the entry now belongs to the second task.
    // Removal by name alone would have lost a task that is still running.
    EXPECT_EQ(manager.getTask("tag"), second);
    server.releaseAnswers("/second");
    ASSERT_TRUE(waitFor([&] { return secondOutcome->done(); }));
    EXPECT_FALSE(manager.getTask("tag"));
}

// A task whose session is being invalidated (it finishes its running task first) gets no session
// task: it fails, once, instead of never answering.
TEST_F(URLTaskTest, ATaskNoSessionTakesFails)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.serve("/x", HttpTestServer::Response::text(200, "x"));
    server.holdAnswers("/slow");
    auto running = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url("/slow")));
    // The empty identifier keeps both tasks out of the registry, so they meet in the session and
    // nowhere else.
    running->setTaskIdentifier("");
    auto runningOutcome = observe(*running);
    running->start();
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // The session refuses new tasks from now on but lets the held one end. The next task has the
    // same host and settings, so it would use this same session.
    running->urlSessionTask()->session()->finishTasksAndInvalidate();

    auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url("/x")));
    task->setTaskIdentifier("");
    int failures = 0;
    auto outcome = observe(*task);
    // Replaces the failed block that observe installed, so it has to fill the Outcome itself
    // besides counting. Capturing the counter by reference works because the counter lives as long
    // as this test's own task.
    task->setFailedBlock([&, outcome](const net::URLError& error) {
        ++failures;
        outcome->failed = true;
        outcome->error = error;
    });
    task->start();
    // The second start must not report the failure again; the count at the end covers both calls.
    task->start();
    ASSERT_TRUE(waitFor([&] { return outcome->done(); }));
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->error.domain, net::URLErrorDomain);
    EXPECT_EQ(outcome->error.failingURL, server.url("/x"));

    server.releaseAnswers("/slow");
    ASSERT_TRUE(waitFor([&] { return runningOutcome->done(); }));
    EXPECT_TRUE(runningOutcome->completed) << "the running task finishes";
    // Checked last, after the main loop has also run for the other task, so that a second, later
    // failure would have had time to be counted.
    EXPECT_EQ(failures, 1);
}

TEST_F(URLTaskTest, ReleasingTheLastReferenceCancels)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");
    // A task without identifier is not recorded: the caller's reference is the only one.
    auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url("/slow")));
    task->setTaskIdentifier("");
    auto outcome = observe(*task);
    task->start();
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // Holds the platform task on its own, so its state can still be read once the engine task is
    // gone.
    auto sessionTask = task->urlSessionTask();
    std::weak_ptr<XQURLTask> weak = task;
    // Drops the only strong reference. The blocks hold just the Outcome, so the task is destroyed
    // here, and its destruction cancels the platform task.
    task.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_NE(sessionTask->state(), net::DataTask::State::Running);
    server.releaseAnswers("/slow");
    // That a block does not run cannot be waited for, so the loop runs a short while after the
    // release to give a late answer the chance to show up.
    xqtest::runFor(0.2);
    EXPECT_FALSE(outcome->done());
}

// Two running tasks under one identifier whose callers have let go: the registry holds the last
// references. Replacing the first releases nothing under the registry's lock (a task's release
// cancels it and comes back for that lock), and both are answered.
TEST_F(URLTaskTest, ReplacedTaskHeldOnlyByTheRegistryIsAnsweredWithoutHanging)
{
    server.serve("/first", HttpTestServer::Response::text(200, "1"));
    server.serve("/second", HttpTestServer::Response::text(200, "2"));
    server.holdAnswers("/first");
    server.holdAnswers("/second");
    auto& manager = XQURLTaskManager::sharedManager();
    // Builds the platform request and installs the blocks but does not register the task; that
    // happens in start, which each caller places where it needs it.
    auto make = [&](const std::string& path) {
        auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url(path)));
        task->setTaskIdentifier("same");
        task->initHttpRequest();
        return std::make_pair(task, observe(*task));
    };
    auto [firstTask, firstOutcome] = make("/first");
    firstTask->start();
    // Taking the pointer out of firstTask leaves that null, and the weak pointer adds no
    // reference. From this line on the test no longer keeps the first task alive.
    std::weak_ptr<XQURLTask> first = std::exchange(firstTask, nullptr);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 1; }));
    // The second starts (and registers) on another thread, so that a hang fails the test instead
    // of stopping it.
    auto [secondTask, secondOutcome] = make("/second");
    // Shared with the thread, because a thread that hangs is detached and may outlive this test;
    // the promise must then still exist.
    auto done = std::make_shared<std::promise<void>>();
    auto started = done->get_future();
    // The lambda is mutable because it gives its own pointer away. The inner exchange turns it
    // into a temporary that ends with the statement, so the thread has dropped its reference
    // before it reports that it is done.
    std::thread starter([task = std::exchange(secondTask, nullptr), done]() mutable {
        std::exchange(task, nullptr)->start();
        done->set_value();
    });
    if (started.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Destroying a thread that is still joinable ends the whole program, and joining one that
        // hangs would block, so the failure path detaches it first.
        starter.detach();
        FAIL() << "starting the second task under the same identifier hangs";
    }
    starter.join();
    // The shared pointer from the registry is a temporary, so storing it as a weak one leaves
    // ownership as it was.
    std::weak_ptr<XQURLTask> second = manager.getTask("same");
    ASSERT_FALSE(second.expired());
    // The first task has lost its registry entry to the second but must stay alive until it is
    // answered.
    EXPECT_FALSE(first.expired());
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));
    server.releaseAnswers("/first");
    server.releaseAnswers("/second");
    ASSERT_TRUE(waitFor([&] { return firstOutcome->done() && secondOutcome->done(); }));
    ASSERT_TRUE(firstOutcome->completed);
    ASSERT_TRUE(secondOutcome->completed);
    EXPECT_EQ(text(firstOutcome->response->data()), "1");
    EXPECT_EQ(text(secondOutcome->response->data()), "2");
    // Waits instead of checking at once, since the last references may be dropped a little after
    // the completion blocks have run.
    EXPECT_TRUE(waitFor([&] { return first.expired() && second.expired(); }));
    EXPECT_FALSE(manager.getTask("same"));
}

// Time-outs of 0 or less are the request's default; the others travel unchanged with the
// request, whatever the session.
TEST_F(URLTaskTest, NonPositiveTimeOutsAreTheDefault)
{
    struct Case {
        double given;
        double sent;
    };
    // 0, -5 and NaN all become 30. NaN needs its own row because every ordered comparison with it
    // is false, so a plain test for <= 0 would let it through. 0.25 shows that fractions are not
    // rounded, and 330 that long times are not capped.
    const Case cases[] = { { 0, 30 }, { -5, 30 }, { std::nan(""), 30 }, { 0.25, 0.25 }, { 31, 31 },
        { 330, 330 } };
    std::shared_ptr<net::URLSession> session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        auto request = XQURLRequest::requestWithURL(server.url("/x"));
        request->setTimeout(c.given);
        auto task = XQURLTask::taskWithRequest(request);
        task->initHttpRequest();
        ASSERT_TRUE(task->urlSessionTask());
        EXPECT_EQ(task->urlSessionTask()->originalRequest().timeoutInterval, c.sent);
        // The session sets no time-out of its own, so combining the two values has to give back
        // what the request carries.
        EXPECT_EQ(net::effectiveTimeoutInterval(task->urlSessionTask()->originalRequest().timeoutInterval,
                      task->urlSessionTask()->session()->configuration().timeoutIntervalForRequest),
            c.sent);
        // The first case records the session and the later ones must get the same one: six
        // time-outs, one session.
        if (!session)
            session = task->urlSessionTask()->session();
        EXPECT_EQ(task->urlSessionTask()->session(), session);
    }
}

// Sessions of many hosts: those without a task beyond the limit are released, least recently
// used first; one with a running task stays and its task ends normally; the delivery threads stay
// within their limit.
TEST_F(URLTaskTest, IdleSessionsAreReleasedAndThreadsStayBounded)
{
    auto& manager = XQURLTaskManager::sharedManager();
    // The held task keeps its session busy, which is what has to protect that session from the
    // release below.
    auto [task, outcome, sessionTask] = startHeldTask();
    auto busy = sessionTask->session();
    net::URLSessionConfiguration configuration;
    // Keeps every session alive after the manager has let go of it, so that its invalidated state
    // can still be read.
    std::vector<std::shared_ptr<net::URLSession>> made;
    // Each host name is new, so each lookup makes a session. Three times the limit makes sure that
    // the earliest ones have to go.
    for (int i = 0; i < 3 * static_cast<int>(XQURLTaskManager::idleSessionLimit); ++i)
        made.push_back(manager.sessionWithConfiguration(configuration, "idle" + std::to_string(i) + ".test"));
    auto listed = manager.urlSessionList();
    // The one extra is the busy session, which does not count against the limit for idle ones.
    EXPECT_LE(listed.size(), XQURLTaskManager::idleSessionLimit + 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), busy), listed.end());
    EXPECT_FALSE(busy->isInvalidated());
    // The first session made is the one longest unused, so it goes first; the last one made is the
    // most recent and stays.
    EXPECT_TRUE(made.front()->isInvalidated());
    EXPECT_FALSE(made.back()->isInvalidated());
    EXPECT_NE(std::find(listed.begin(), listed.end(), made.back()), listed.end());
    EXPECT_LE(net::URLSession::sessionThreadCount(), net::URLSession::sessionThreadLimit);

    server.releaseAnswers("/slow");
    ASSERT_TRUE(waitFor([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->completed) << outcome->error.description;
    EXPECT_EQ(text(outcome->response->data()), "late");
    // A released session still answers the one who holds it: a new lookup makes a new session.
    auto again = manager.sessionWithConfiguration(configuration, "idle0.test");
    EXPECT_NE(again, made.front());
    EXPECT_FALSE(again->isInvalidated());
}

// Request building ----------------------------------------------------------------------------------

TEST_F(URLTaskTest, WritesHeadersInOrderWithExactValues)
{
    server.serve("/h", HttpTestServer::Response::text(200, "ok"));
    // A stored cookie for the server's host, so that the Cookie header has two sources to merge.
    net::CookieStorage::shared().setCookie({ "s", "2", "127.0.0.1", "/" });

    auto request = XQURLRequest::requestWithURL(server.url("/h"));
    request->setHeader({ { "Cookie", "a=1" }, { "X-Number", 5 } });
    auto task = XQURLTask::taskWithRequest(request);
    task->initHttpRequest();
    // A copy, taken before the run, so that the checks below do not depend on the platform task
    // still being there afterwards.
    net::HTTPHeaderFields built = task->urlSessionTask()->currentRequest().headers;
    const auto& fields = built.fields();
    std::vector<std::string> names;
    for (const auto& field : fields)
        names.push_back(field.first);
    // The caller's fields keep their order and the User-Agent is added behind them. The stored
    // cookie adds no field, as it is merged into the caller's Cookie.
    EXPECT_EQ(names, (std::vector<std::string> { "Cookie", "X-Number", "User-Agent" }));
    run(task);
    // The request was already built by hand above; starting the task must send it once and not
    // build and send another.
    ASSERT_EQ(server.requests().size(), 1u);
    const auto& sent = server.requests()[0];
    // Stored cookies come before the caller's: s=2 from the storage, then a=1 from the header.
    EXPECT_EQ(sent.header("Cookie"), "s=2; a=1");
    EXPECT_EQ(sent.header("X-Number"), "5");
    // The value begins with a blank, which HTTP's parsing drops on the wire.
    EXPECT_EQ(built.valueOrEmpty("User-Agent"), XQURLTask::defaultUserAgentString());
    EXPECT_EQ(" " + sent.header("User-Agent"), XQURLTask::defaultUserAgentString().substr(1));
    // With version 2.1 and build 210 the string contains both, as "2.1 rv:210". Further down the
    // two are equal, and then the rv part is left out.
    sandbox.setInfo({ { "CFBundleIdentifier", "com.xq.tests" }, { "CFBundleShortVersionString", "2.1" },
        { "CFBundleVersion", "210" } });
    const auto& profile = ui::Screen::main().profile();
    EXPECT_EQ(XQURLTask::defaultUserAgentString(),
        " 2.1 rv:210 (" + profile.model + "; " + profile.systemName + " " + profile.systemVersion + "; "
            + base::Locale::currentLocaleIdentifier() + ")");
    sandbox.setInfo({ { "CFBundleIdentifier", "com.xq.tests" }, { "CFBundleShortVersionString", "2.1" },
        { "CFBundleVersion", "2.1" } });
    EXPECT_EQ(XQURLTask::defaultUserAgentString().substr(0, 6), " 2.1 (");

    // A caller User-Agent stays; GET never carries a body.
    get(server.url("/h"), [](XQURLRequest& r) {
        // The lower-case spelling is deliberate: header names ignore case, so this counts as a
        // User-Agent and the default must not be added.
        r.setHeader({ { "user-agent", "Mine/1" } });
        r.setValues({ { "a", "1" } });
        r.setBody({ 'x' });
    });
    EXPECT_EQ(server.requests().back().header("User-Agent"), "Mine/1");
    EXPECT_TRUE(server.requests().back().body.empty());
}

TEST_F(URLTaskTest, ConditionalHeadersAndRangeComeFromWhatIsStored)
{
    server.serveWithETag("/e", "body", "\"v1\"", "Tue, 15 Dec 2026 10:00:00 GMT");
    // First load stores headers and body in the download cache.
    auto first = get(server.url("/e"), [](XQURLRequest& r) { r.setUseCache(true); });
    // Nothing was stored before this load, so it goes out without a condition; its answer supplies
    // the validators and the body for the next one.
    ASSERT_TRUE(first->completed);
    EXPECT_FALSE(server.requests().back().headers.contains("If-None-Match"));
    // The second revalidates: 304, answered from the stored body.
    auto second = get(server.url("/e"), [](XQURLRequest& r) {
        r.setUseCache(true);
        r.setCachePolicy(72);
    });
    ASSERT_TRUE(second->completed);
    EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(server.requests().back().header("If-Modified-Since"), "Tue, 15 Dec 2026 10:00:00 GMT");
    // The status stays 304, as the server sent it, while the data come from the stored body. A
    // caller cannot take this status to mean that there is no data.
    EXPECT_EQ(second->response->statusCode(), 304);
    EXPECT_EQ(text(second->response->data()), "body");

    // Range from a partial file of 1,000 bytes, only when resume is allowed.
    std::string destination = sandbox.root() + "/file.bin";
    // The partial file holds bytes 0 to 999, so resuming asks for everything from offset 1000 on:
    // "bytes=1000-".
    std::ofstream(destination + ".tmp", std::ios::binary) << std::string(1000, 'p');
    for (bool resume : { true, false }) {
        auto task = XQURLTask::taskWithRequest(XQURLRequest::requestWithURL(server.url("/e")));
        task->setDownloadDestinationPath(destination);
        task->setTemporaryFileDownloadPath(destination + ".tmp");
        task->setAllowResumeForFileDownloads(resume);
        // Building is enough here: the header and the partial size are set before anything is
        // sent, so no download has to run.
        task->initHttpRequest();
        auto range = task->urlSessionTask()->currentRequest().headers.value("Range");
        EXPECT_EQ(range.value_or("none"), resume ? "bytes=1000-" : "none");
        EXPECT_EQ(task->partialDownloadSize(), resume ? 1000u : 0u);
    }
}

TEST_F(URLTaskTest, EncodesFormBodiesByteForByte)
{
    server.serve("/f", HttpTestServer::Response::text(200, "ok"));
    // The quotes in the file name are there for the multipart case below, where they must not end
    // the quoted filename early.
    std::string file = sandbox.root() + "/a \"b\".txt";
    std::ofstream(file) << "FILE";

    // Each row sets up the request with prepare and inspects with check what the server received
    // for it.
    struct Case {
        std::string name;
        std::function<void(XQURLRequest&)> prepare;
        std::function<void(const HttpTestServer::Request&)> check;
    };
    // Returns whatever follows "boundary=", whose 9 characters are skipped. The tests fix just the
    // beginning of the boundary, so the expected bodies are put together from the one actually
    // sent.
    auto boundaryOf = [](const HttpTestServer::Request& sent) {
        std::string type = sent.header("Content-Type");
        return type.substr(type.find("boundary=") + 9);
    };
    const Case cases[] = {
        { "url-encoded",
            [](XQURLRequest& r) {
                // Given in lower case to show that the method is sent in upper case.
                r.setHTTPMethod("put");
                // The nested dictionary becomes the JSON text {"c":1} and is then escaped to
                // %7B%22c%22%3A1%7D. The blank is written as %20 here, not as +.
                r.setValues({ { "a", "x y" }, { "b", { { "c", 1 } } } });
            },
            [](const HttpTestServer::Request& sent) {
                EXPECT_EQ(sent.method, "PUT");
                EXPECT_EQ(sent.bodyText(), "a=x%20y&b=%7B%22c%22%3A1%7D");
                EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
            } },
        { "multipart with a missing file",
            [&](XQURLRequest& r) {
                r.setHTTPMethod("POST");
                r.setValues({ { "v", "1" } });
                // The missing file gets no part at all, not an empty one; the value before it is
                // still sent and the body is closed properly.
                r.setFiles({ { "f", sandbox.root() + "/missing.txt" } });
            },
            [&](const HttpTestServer::Request& sent) {
                std::string b = boundaryOf(sent);
                EXPECT_EQ(b.rfind("0xKhTmLbOuNdArY-", 0), 0u);
                EXPECT_EQ(sent.bodyText(),
                    "--" + b + "\r\nContent-Disposition: form-data; name=\"v\"\r\n\r\n1\r\n--" + b
                        + "--\r\n");
            } },
        { "multipart with only missing files",
            [&](XQURLRequest& r) {
                r.setHTTPMethod("POST");
                // With its one file missing the form has no parts left, but an opening and a
                // closing boundary are still written, with an empty line between them.
                r.setFiles({ { "f", sandbox.root() + "/missing.txt" } });
            },
            [&](const HttpTestServer::Request& sent) {
                std::string b = boundaryOf(sent);
                EXPECT_EQ(sent.bodyText(), "--" + b + "\r\n\r\n--" + b + "--\r\n");
            } },
        { "multipart with a file and page-given names",
            [&](XQURLRequest& r) {
                r.setHTTPMethod("POST");
                // A quote in a name is escaped as %22. A name with a line break is left out
                // together with its value, because it could otherwise add header lines of its own
                // to the part.
                r.setValues({ { "na\"me", "v" }, { "evil\r\nX-Injected: 1", "v" } });
                // A field can also take a list of files. The part carries the last path component
                // as its filename, and the type text/plain follows from the .txt ending.
                r.setFiles({ { "up", base::Value::array({ file }) } });
            },
            [&](const HttpTestServer::Request& sent) {
                std::string b = boundaryOf(sent);
                EXPECT_EQ(sent.bodyText(),
                    "--" + b + "\r\nContent-Disposition: form-data; name=\"na%22me\"\r\n\r\nv\r\n--" + b
                        + "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a %22b%22.txt\"\r\n"
                          "Content-Type: text/plain\r\n\r\nFILE\r\n--"
                        + b + "--\r\n");
            } },
        { "file stream that is missing: no body at all",
            [&](XQURLRequest& r) {
                r.setHTTPMethod("POST");
                // The file stream takes precedence over the raw body and the values. When the file
                // is missing, neither of those steps in, and the request goes out empty.
                r.setFileStream(sandbox.root() + "/none.bin");
                r.setBody({ 'x' });
                r.setValues({ { "a", "1" } });
            },
            [](const HttpTestServer::Request& sent) { EXPECT_TRUE(sent.body.empty()); } },
        { "file stream",
            [&](XQURLRequest& r) {
                r.setHTTPMethod("POST");
                // The body is the file's content as it stands, and the length is known up front:
                // the 4 bytes of "FILE".
                r.setFileStream(file);
            },
            [](const HttpTestServer::Request& sent) {
                EXPECT_EQ(sent.bodyText(), "FILE");
                EXPECT_EQ(sent.header("Content-Length"), "4");
            } },
        { "raw body, no content type added",
            [](XQURLRequest& r) {
                r.setHTTPMethod("PATCH");
                r.setBody({ 'r', 'a', 'w' });
            },
            [](const HttpTestServer::Request& sent) {
                EXPECT_EQ(sent.bodyText(), "raw");
                EXPECT_FALSE(sent.headers.contains("Content-Type"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the server's list, so that index 0 below is the request of this case.
        server.clearRequests();
        auto outcome = get(server.url("/f"), c.prepare);
        ASSERT_EQ(server.requests().size(), 1u);
        c.check(server.requests()[0]);
    }
    // Letters, dot, hyphen and underscore pass unchanged. The blank, the tilde and the é are
    // escaped byte by byte, the é as its two UTF-8 bytes C3 and A9.
    EXPECT_EQ(XQURLTask::encodeURL("a-b.c_d ~é"), "a-b.c_d%20%7E%C3%A9");
    EXPECT_EQ(XQURLTask::mimeTypeForFileAtPath("/x/y.unknownextension"), "application/octet-stream");
}

// Life cycle and errors ---------------------------------------------------------------------------------

TEST_F(URLTaskTest, MapsStatusesAndFailuresToErrors)
{
    struct Case {
        int status;
        int code;
        std::string description;
    };
    // 404, 503 and 418 share code 0, so the description is what tells them apart; 401 and 407
    // share both code and description.
    const Case cases[] = {
        { 404, 0, "page not found" },
        { 401, 3, "permission denied error" },
        { 407, 3, "permission denied error" },
        { 503, 0, "server error" },
        { 418, 0, "request error" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Serving the same path again replaces the earlier answer, and the status in the body
        // shows that the data belong to this case.
        server.serve("/s", HttpTestServer::Response::text(c.status, "body " + std::to_string(c.status)));
        auto outcome = get(server.url("/s"));
        ASSERT_TRUE(outcome->failed);
        EXPECT_EQ(outcome->error.domain, XQHTTPRequestErrorDomain);
        EXPECT_EQ(outcome->error.code, c.code);
        EXPECT_EQ(outcome->error.description, c.description);
        // Every status succeeds with alwaysSuccessWhenReceiveData, with its body.
        auto request = XQURLRequest::requestWithURL(server.url("/s"));
        auto task = XQURLTask::taskWithRequest(request);
        // With this switch a refusal arrives in the completion block with its status and body, so
        // callers who set it have to look at the status themselves.
        task->setAlwaysSuccessWhenReceiveData(true);
        auto always = run(task);
        ASSERT_TRUE(always->completed);
        EXPECT_EQ(always->response->statusCode(), c.status);
        EXPECT_EQ(text(always->response->data()), "body " + std::to_string(c.status));
    }

    // A connection that fails keeps the platform's error domain and code, unlike the statuses
    // above, which are reported in the engine's own domain.
    auto closed = get("http://127.0.0.1:" + std::to_string(xqtest::closedPort()) + "/");
    ASSERT_TRUE(closed->failed);
    EXPECT_EQ(closed->error.domain, "NSURLErrorDomain");
    EXPECT_EQ(closed->error.code, -1004);

    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");
    auto slow = get(server.url("/slow"), [](XQURLRequest& r) { r.setTimeout(1); });
    ASSERT_TRUE(slow->failed);
    EXPECT_EQ(slow->error.code, 2);
    server.releaseAnswers("/slow");

    // Cellular refusal: code 1 before anything is sent.
    base::HookPoint<unsigned()>& type = XQURLTask::connectionType();
    // The hook is shared by all tasks, so the previous one is remembered and put back. That
    // happens before the next ASSERT, since a failing ASSERT leaves the test at once and would
    // skip it.
    auto previous = type.install([] { return 5u; });
    auto cellular = get(server.url("/cell"), [](XQURLRequest& r) { r.setAllowsCellularAccess(false); });
    type.install(previous);
    ASSERT_TRUE(cellular->failed);
    EXPECT_EQ(cellular->error.code, 1);
    EXPECT_EQ(cellular->error.description, "connection error");
    // Shows that the refusal comes before the network: the server never saw this path.
    EXPECT_EQ(server.requestCount("/cell"), 0u);
}

namespace {

// A delegate that records on the main loop how each platform task ended (the waits of the test
// run that loop).
class EndingsDelegate : public net::URLSessionDelegate {
public:
    using Endings = std::map<uint64_t, std::optional<net::URLError>>;

    void didComplete(
        net::URLSession&, net::DataTask& task, const std::optional<net::URLError>& error) override
    {
        // Posts to the main loop, so the map is changed there and needs no lock. The closure holds
        // the map itself and not the delegate, so it can still run after the delegate is gone.
        base::post([endings = endings, identifier = task.taskIdentifier(), error] {
            (*endings)[identifier] = error;
        });
    }
    // The outer optional tells whether the task has ended, the inner one how: nothing outside
    // means still running, an empty inner value means it ended without an error.
    std::optional<std::optional<net::URLError>> ending(uint64_t identifier) const
    {
        auto found = endings->find(identifier);
        if (found == endings->end())
            return std::nullopt;
        return found->second;
    }

    std::shared_ptr<Endings> endings = std::make_shared<Endings>();
};

} // namespace

TEST_F(URLTaskTest, RequestTimeOutsCountMillisecondsUnderTheSessionsWholeSeconds)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");

    // One session whose own time-out never comes within the test: each request's time-out
    // decides, to the millisecond.
    net::URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 600;
    auto delegate = std::make_shared<EndingsDelegate>();
    // Made directly and not through the task manager, so that the session can have a time-out and
    // a delegate of the test's own.
    auto session = net::URLSession::sessionWithConfiguration(configuration, delegate);
    auto taskWithTimeout = [&](double seconds) {
        net::URLRequest request(server.url("/slow"));
        request.timeoutInterval = seconds;
        auto task = session->dataTaskWithRequest(std::move(request));
        task->resume();
        return task;
    };
    // Both tasks use the same session and the same held path and differ in nothing but their
    // time-out.
    auto patient = taskWithTimeout(600);
    auto brief = taskWithTimeout(0.3);
    ASSERT_TRUE(waitFor([&] { return server.heldCount() == 2; }));

    ASSERT_TRUE(waitFor([&] { return delegate->ending(brief->taskIdentifier()).has_value(); }));
    auto briefEnding = *delegate->ending(brief->taskIdentifier());
    // ending has already given a value, so this checks the inner one: there must be an error
    // before its code is read.
    ASSERT_TRUE(briefEnding);
    EXPECT_EQ(briefEnding->code, net::URLErrorCode::TimedOut);
    // The other task on this session is still running, so the short time-out ended its own request
    // and nothing else.
    EXPECT_FALSE(delegate->ending(patient->taskIdentifier()));

    server.releaseAnswers("/slow");
    ASSERT_TRUE(waitFor([&] { return delegate->ending(patient->taskIdentifier()).has_value(); }));
    EXPECT_FALSE(*delegate->ending(patient->taskIdentifier()));
    // The task manager does not know this session, so the test has to end it itself.
    session->invalidateAndCancel();
}

TEST_F(URLTaskTest, SubSecondTimeOutsReachTheFailedBlock)
{
    server.serve("/slow", HttpTestServer::Response::text(200, "late"));
    server.holdAnswers("/slow");

    auto brief = get(server.url("/slow"), [](XQURLRequest& r) { r.setTimeout(0.3); });
    ASSERT_TRUE(brief->failed);
    EXPECT_EQ(brief->error.domain, "NSURLErrorDomain");
    // The time-out carries the engine's code 2 but stays in the platform's error domain, so code
    // and domain have to be read together.
    EXPECT_EQ(brief->error.code, 2);
    // One request means that a time-out is not followed by a second attempt.
    EXPECT_EQ(server.requestCount("/slow"), 1u);

    // A longer time-out is not cut short: the answer released once held still arrives (ten
    // seconds leave room for a busy machine between the request arriving and its release).
    auto request = XQURLRequest::requestWithURL(server.url("/slow"));
    request->setTimeout(10);
    auto task = XQURLDataTask::taskWithRequest(request);
    auto outcome = observe(*task);
    task->start();
    // The count is 2 because the short request above was the first on this path. The wait also
    // ends when the task is done, so a time-out that comes too early fails at the next check
    // instead of using up the wait.
    ASSERT_TRUE(waitFor([&] { return server.requestCount("/slow") == 2 || outcome->done(); }));
    EXPECT_FALSE(outcome->done());
    server.releaseAnswers("/slow");
    ASSERT_TRUE(waitFor([&] { return outcome->done(); }));
    ASSERT_TRUE(outcome->completed) << outcome->error.description;
    EXPECT_EQ(text(outcome->response->data()), "late");
}

TEST_F(URLTaskTest, CancelRunsNoBlockAndStartSendsOnce)
{
    auto [task, outcome, sessionTask] = startHeldTask();
    // The task is already running, so this second start must send nothing; the request count
    // further down covers it.
    task->start();
    task->cancel();
    EXPECT_TRUE(task->userCancelled());
    EXPECT_FALSE(task->urlSessionTask());
    EXPECT_FALSE(XQURLTaskManager::sharedManager().getTask(task->taskIdentifier()));
    // The engine task has already let go of its platform task, so the state is read through the
    // pointer that startHeldTask returned.
    ASSERT_TRUE(xqtest::pollUntil([&] { return sessionTask->state() == net::DataTask::State::Completed; }));
    server.releaseAnswers("/slow");
    xqtest::runFor(0.2);
    EXPECT_FALSE(outcome->done());
    EXPECT_EQ(server.requestCount("/slow"), 1u);
    // A cancelled task is not sent again.
    task->start();
    xqtest::runFor(0.2);
    EXPECT_EQ(server.requestCount("/slow"), 1u);
}

TEST_F(URLTaskTest, AnswersFromTheCacheFirstOrOnFailure)
{
    // A server of its own, held by pointer, because this test has to shut it down halfway through
    // while the fixture's server lives on.
    auto origin = std::make_unique<HttpTestServer>();
    origin->serve("/c", HttpTestServer::Response::text(200, "network copy"));
    std::string url = origin->url("/c");
    // Fills the download cache; both later parts of the test answer from this copy.
    ASSERT_TRUE(get(url, [](XQURLRequest& r) { r.setUseCache(true); })->completed);
    origin->clearRequests();

    // Cache first: answered inside start, nothing sent.
    auto request = XQURLRequest::requestWithURL(url);
    request->setUseCache(true);
    request->setCachePolicy(XQURLRequest::CacheFirst);
    auto task = XQURLTask::taskWithRequest(request);
    auto outcome = observe(*task);
    task->start();
    // Checked without any wait, as the completion block has to have run by the time start returns.
    // The status is 0 because no server answered.
    EXPECT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->response->statusCode(), 0);
    EXPECT_EQ(text(outcome->response->data()), "network copy");
    EXPECT_TRUE(task->didUseCachedResponse());
    xqtest::runFor(0.1);
    EXPECT_EQ(origin->requests().size(), 0u);

    // Cache on failure: with the server gone, the stored copy answers instead of the error.
    origin.reset();
    auto failing = get(url, [](XQURLRequest& r) {
        r.setUseCache(true);
        r.setCachePolicy(72);
    });
    EXPECT_TRUE(failing->completed);
    EXPECT_EQ(text(failing->response->data()), "network copy");
    // The same address without the cache fails, which proves that the answer before it came from
    // the stored copy.
    auto plain = get(url);
    EXPECT_TRUE(plain->failed);
}

// Redirections -----------------------------------------------------------------------------------

TEST_F(URLTaskTest, RedirectToAnotherHostRebuildsTheCookieHeaderForThatHost)
{
    server.redirect("/hop", server.url("/final", "localhost"));
    server.redirect("/same", server.url("/final"));
    server.serve("/final", HttpTestServer::Response::text(200, "final"));
    net::CookieStorage::shared().setCookie({ "first", "secret", "127.0.0.1", "/" });
    net::CookieStorage::shared().setCookie({ "second", "ok", "localhost", "/" });

    auto outcome = get(server.url("/hop"), [](XQURLRequest& r) {
        r.setHeader({ { "Cookie", "caller=1" } });
    });
    ASSERT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->redirects, (std::vector<std::string> { server.url("/final", "localhost") }));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Cookie"), "first=secret; caller=1");
    EXPECT_EQ(requests[1].host, "localhost");
    // Neither the first host's cookie nor the caller's went along; the header was built anew from
    // what is stored for localhost.
    EXPECT_EQ(requests[1].header("Cookie"), "second=ok");

    // On the same host the header is rebuilt too, without doubling.
    server.clearRequests();
    get(server.url("/same"), [](XQURLRequest& r) { r.setHeader({ { "Cookie", "caller=1" } }); });
    ASSERT_EQ(server.requests().size(), 2u);
    // The header is put together from the storage and the caller's original value. Adding the
    // stored cookies to the header already sent would have shown first=secret twice.
    EXPECT_EQ(server.requests()[1].header("Cookie"), "first=secret; caller=1");
}

// The caller's credentials go to the first request's origin only: a redirection to another host
// or port sends neither "Authorization" nor "Proxy-Authorization" nor the caller's Cookie (the
// stored cookies of the new host still go); within the origin all of them are kept.
TEST_F(URLTaskTest, RedirectPastTheOriginDropsTheCallersCredentials)
{
    // A second server on the same host with a port of its own, which makes it another origin.
    HttpTestServer other;
    server.redirect("/host", server.url("/final", "localhost"));
    server.redirect("/port", other.url("/final"));
    server.redirect("/same", server.url("/final"));
    server.serve("/final", HttpTestServer::Response::text(200, "final"));
    other.serve("/final", HttpTestServer::Response::text(200, "final"));
    net::CookieStorage::shared().setCookie({ "first", "secret", "127.0.0.1", "/" });
    net::CookieStorage::shared().setCookie({ "second", "ok", "localhost", "/" });
    auto withCredentials = [](XQURLRequest& r) {
        // X-Trace is the control: an ordinary header has to survive each redirection, so a missing
        // Authorization cannot be explained by all headers being dropped.
        r.setHeader({ { "Authorization", "Bearer token" }, { "Proxy-Authorization", "Basic eDp5" },
            { "Cookie", "caller=1" }, { "X-Trace", "t" } });
    };
    struct Case {
        const char* path;
        // The server that receives the last hop, which is the second one just for the change of
        // port.
        HttpTestServer* target;
        bool kept;
        const char* cookie; // at the final hop
    };
    const Case cases[] = {
        { "/host", &server, false, "second=ok" },
        // Cookies are kept by host, not port: the stored one of 127.0.0.1 is that host's.
        { "/port", &other, false, "first=secret" },
        { "/same", &server, true, "first=secret; caller=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // All rows end at "/final", so both lists are emptied to leave one request to count per
        // case.
        server.clearRequests();
        other.clearRequests();
        auto outcome = get(server.url(c.path), withCredentials);
        ASSERT_TRUE(outcome->completed);
        ASSERT_EQ(server.requestsFor(c.path).size(), 1u);
        // The first hop is the caller's chosen origin and gets the credentials in each case; what
        // differs is the hop after it.
        EXPECT_EQ(server.requestsFor(c.path)[0].header("Authorization"), "Bearer token");
        auto finals = c.target->requestsFor("/final");
        ASSERT_EQ(finals.size(), 1u);
        EXPECT_EQ(finals[0].header("X-Trace"), "t");
        EXPECT_EQ(finals[0].header("Cookie"), c.cookie);
        EXPECT_EQ(finals[0].headers.contains("Authorization"), c.kept);
        EXPECT_EQ(finals[0].headers.contains("Proxy-Authorization"), c.kept);
    }
}

// Server trust and client certificates ---------------------------------------------------------------

TEST_F(URLTaskTest, VerifiesServerCertificatesAndKeepsThePlatformsRulesForTheOptOut)
{
    xqtest::TestCertificateAuthority authority;
    // The certificate is issued by an authority that the device does not trust yet, so the first
    // three attempts must all fail.
    HttpTestServer secure(HttpTestServer::Options { authority.serverCertificatePEM() });
    secure.serve("/", HttpTestServer::Response::text(200, "secure"));

    auto refused = get(secure.url("/"));
    ASSERT_TRUE(refused->failed);
    EXPECT_EQ(refused->error.code, 4); // the engine cancelled the untrusted challenge
    EXPECT_TRUE(logged("untrusted server certificate refused for 127.0.0.1"));
    // The refusal happens during the TLS handshake, before any HTTP request, with its headers and
    // cookies, is sent.
    EXPECT_EQ(secure.requests().size(), 0u);

    // Off: the engine does not evaluate the chain itself, the platform's rules do, and refuse it.
    auto optOut = get(secure.url("/"), [](XQURLRequest& r) { r.setValidatesServerCertificate(false); });
    ASSERT_TRUE(optOut->failed);
    EXPECT_EQ(optOut->error.code, net::URLErrorCode::ServerCertificateUntrusted) << optOut->error.description;
    EXPECT_EQ(secure.requests().size(), 0u);

    // Asks again with the default setting, to show that the opt-out belonged to its own request
    // and did not carry over to the next one for this host.
    auto again = get(secure.url("/"));
    ASSERT_TRUE(again->failed);
    EXPECT_EQ(again->error.code, 4);

    // Anchors apply to the whole process; TearDown removes this one, so that later tests start
    // without it.
    net::ServerTrust::addAnchorCertificates(authority.certificatePEM());
    auto trusted = get(secure.url("/"));
    ASSERT_TRUE(trusted->completed);
    EXPECT_EQ(text(trusted->response->data()), "secure");
    // The platform's rules accept what the device trusts.
    auto trustedOptOut
        = get(secure.url("/"), [](XQURLRequest& r) { r.setValidatesServerCertificate(false); });
    ASSERT_TRUE(trustedOptOut->completed) << trustedOptOut->error.description;
    EXPECT_EQ(text(trustedOptOut->response->data()), "secure");
}

TEST_F(URLTaskTest, AnswersClientCertificateChallengesFromTheList)
{
    xqtest::TestCertificateAuthority authority;
    // The server's own certificate has to be trusted first; otherwise the connection would be
    // refused, as in the test before, and the client certificate would not matter.
    net::ServerTrust::addAnchorCertificates(authority.certificatePEM());
    HttpTestServer secure(HttpTestServer::Options { authority.serverCertificatePEM(), true });
    secure.serve("/", HttpTestServer::Response::text(200, "hello"));
    std::string path = sandbox.root() + "/client.p12";
    auto bytes = authority.clientPKCS12("listed client", "pw");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The entry names the host without the port. It leads to the file and the password from which
    // the credential for the challenge is made.
    XQCertificate::addCertificates(
        base::Value::array({ { { "host", "127.0.0.1" }, { "path", path }, { "password", "pw" } } }));

    auto outcome = get(secure.url("/"));
    ASSERT_TRUE(outcome->completed) << outcome->error.description;
    ASSERT_EQ(secure.requests().size(), 1u);
    // The subject is what the server saw, so finding the name given to clientPKCS12 proves that
    // this very certificate was presented.
    EXPECT_NE(secure.requests()[0].clientCertificateSubject.find("listed client"), std::string::npos);
}
