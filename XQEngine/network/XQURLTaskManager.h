#pragma once

#include "platform/net/URLSession.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class XQURLTask;

// The owner of the engine's URL sessions and the registry of running tasks. Sessions are shared
// between tasks to one host with the same cache policy and proxy, so that connections are
// reused; the manager is every session's delegate and forwards each event to the XQURLTask
// that owns the session task (its xq_delegate). The registry lets callers that hold only a
// task's identifier reach it ("abort", progress callbacks).
//
// Threads: the registry's lock is held for one dictionary operation only, never while calling
// out. The session list has a lock of its own: tasks start on any thread and invalidation reports
// arrive on session threads.
class XQURLTaskManager : public net::URLSessionDelegate,
                         public std::enable_shared_from_this<XQURLTaskManager> {
public:
    static XQURLTaskManager& sharedManager();

    // Stores the task under its identifier (a task without one is not recorded); the last task
    // added under an identifier replaces an earlier one for getTask. A replaced task that still
    // runs stays held until it ends (its removeTask), so that its caller is answered. Never
    // releases a task while holding the lock: a task's destructor cancels and removes itself.
    void addTask(const std::shared_ptr<XQURLTask>& task);
    // Removes the entry under the task's identifier when that entry is this very task (a later
    // task under the same identifier stays), and the hold on the task if it was replaced.
    void removeTask(const XQURLTask& task);
    std::shared_ptr<XQURLTask> getTask(const std::string& identifier);

    // The first session made for the host whose request cache policy and proxy equal the
    // configuration's; otherwise a new one with this configuration. The time-out is no part of
    // the key: each request carries its own (URLRequest::timeoutInterval), and the manager's
    // sessions set none of their own. Beyond idleSessionLimit sessions, the least recently used
    // ones without a task are released (invalidated and dropped from the list).
    std::shared_ptr<net::URLSession> sessionWithConfiguration(
        const net::URLSessionConfiguration& configuration, const std::string& host);
    static constexpr size_t idleSessionLimit = 8;

    std::vector<std::shared_ptr<net::URLSession>> urlSessionList() const;
    // Running tasks held: the entries by identifier and the replaced tasks still running.
    size_t taskCount() const;
    std::vector<std::shared_ptr<XQURLTask>> tasks() const;

    // Session events --------------------------------------------------------------------------------
    void didBecomeInvalid(net::URLSession& session, const std::optional<net::URLError>& error) override;
    void willPerformHTTPRedirection(net::URLSession& session, net::DataTask& task,
        const net::HTTPURLResponse& response, net::URLRequest newRequest,
        RedirectCompletion completion) override;
    void didReceiveChallenge(net::URLSession& session, net::DataTask& task,
        const net::AuthenticationChallenge& challenge, ChallengeCompletion completion) override;
    void didSendBodyData(net::URLSession& session, net::DataTask& task, int64_t bytesSent,
        int64_t totalBytesSent, int64_t totalBytesExpectedToSend) override;
    void didReceiveResponse(net::URLSession& session, net::DataTask& task,
        const net::HTTPURLResponse& response, ResponseCompletion completion) override;
    void didReceiveData(
        net::URLSession& session, net::DataTask& task, std::span<const uint8_t> data) override;
    void willCacheResponse(net::URLSession& session, net::DataTask& task,
        const net::CachedURLResponse& proposed, CacheCompletion completion) override;
    void didComplete(
        net::URLSession& session, net::DataTask& task, const std::optional<net::URLError>& error) override;

    XQURLTaskManager() = default;

private:
    static std::shared_ptr<XQURLTask> owner(net::DataTask& task);
    static std::shared_ptr<XQURLTaskManager>& sharedPointer();
    // Under m_sessionListLock.
    void releaseIdleSessions(const net::URLSession& keep);

    mutable std::mutex m_sessionListLock;
    std::vector<std::shared_ptr<net::URLSession>> m_urlSessionList;
    std::map<const net::URLSession*, uint64_t> m_lastUse;
    uint64_t m_useCount = 0;
    mutable std::mutex m_lock;
    std::map<std::string, std::shared_ptr<XQURLTask>> m_urlTaskRecord;
    std::map<const XQURLTask*, std::shared_ptr<XQURLTask>> m_replacedTasks;
};
