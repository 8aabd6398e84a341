/*
 * Holds running tasks in a registry and hands out URL sessions that tasks for the same host share.
 * Every session made here has the one shared manager as its delegate, so its events arrive in the
 * handlers at the end, which look up the owning task and pass the event on. The registry and the
 * session list have separate locks, and neither is held while an event is forwarded. Strong
 * references taken out of the registry are dropped only after its lock is released.
 */
#include "XQEngine/network/XQURLTaskManager.h"

#include "XQEngine/network/XQURLTask.h"
#include "platform/base/Log.h"

#include <algorithm>
#include <utility>

std::shared_ptr<XQURLTaskManager>& XQURLTaskManager::sharedPointer()
{
    // The pointer itself lives on the heap and is never deleted, so the manager is not destroyed
    // at exit while sessions may still hold it as their delegate.
    static auto* manager = new std::shared_ptr<XQURLTaskManager>(std::make_shared<XQURLTaskManager>());
    return *manager;
}

XQURLTaskManager& XQURLTaskManager::sharedManager()
{
    return *sharedPointer();
}

// Example: A runs under "x" when B is added under "x". A moves to m_replacedTasks and "x" now
// yields B. Had A already finished or been cancelled, the registry would simply let go of it.
// Tasks without an identifier are not registered.
void XQURLTaskManager::addTask(const std::shared_ptr<XQURLTask>& task)
{
    if (!task || task->taskIdentifier().empty())
        return;
    // A task released here could be the last reference to it, and a task's destructor cancels
    // and comes back for this lock: whatever leaves the registry is released after unlocking.
    std::shared_ptr<XQURLTask> released;
    {
        std::lock_guard lock(m_lock);
        // For a new identifier this inserts an empty pointer, which the exchange below fills
        // before the lock is released.
        auto& entry = m_urlTaskRecord[task->taskIdentifier()];
        if (entry && entry != task && !entry->finished() && !entry->userCancelled())
            // Replaced while still running: kept alive until it ends, so that it is answered.
            m_replacedTasks[entry.get()] = entry;
        // A replaced task that is added again becomes the current one, so it must not stay in both
        // maps and be counted twice.
        m_replacedTasks.erase(task.get());
        released = std::exchange(entry, task);
    }
}

// Both lookups compare the address, so a replaced task that ends does not remove its successor
// under the same identifier. The identifier must be unchanged since addTask, or the entry is not
// found.
void XQURLTaskManager::removeTask(const XQURLTask& task)
{
    if (task.taskIdentifier().empty())
        return;
    // Released outside the lock (see addTask).
    std::shared_ptr<XQURLTask> removed;
    std::shared_ptr<XQURLTask> removedReplaced;
    {
        std::lock_guard lock(m_lock);
        auto found = m_urlTaskRecord.find(task.taskIdentifier());
        if (found != m_urlTaskRecord.end() && found->second.get() == &task) {
            removed = std::move(found->second);
            m_urlTaskRecord.erase(found);
        }
        if (auto replaced = m_replacedTasks.find(&task); replaced != m_replacedTasks.end()) {
            removedReplaced = std::move(replaced->second);
            m_replacedTasks.erase(replaced);
        }
    }
}

// Finds only the current holder of the identifier; a replaced task that is still running is not
// reachable this way.
std::shared_ptr<XQURLTask> XQURLTaskManager::getTask(const std::string& identifier)
{
    if (identifier.empty())
        return nullptr;
    std::lock_guard lock(m_lock);
    auto found = m_urlTaskRecord.find(identifier);
    return found == m_urlTaskRecord.end() ? nullptr : found->second;
}

size_t XQURLTaskManager::taskCount() const
{
    std::lock_guard lock(m_lock);
    return m_urlTaskRecord.size() + m_replacedTasks.size();
}

// Returns strong references in a copy, so the caller can go through the tasks, and cancel them,
// without holding m_lock.
std::vector<std::shared_ptr<XQURLTask>> XQURLTaskManager::tasks() const
{
    std::vector<std::shared_ptr<XQURLTask>> held;
    {
        std::lock_guard lock(m_lock);
        for (const auto& [identifier, task] : m_urlTaskRecord)
            held.push_back(task);
        for (const auto& [address, task] : m_replacedTasks)
            held.push_back(task);
    }
    return held;
}

// A session is reused when host, cache policy and proxy all match; other settings are not
// compared, so those of the first request stay in force. An empty host gets a new session each
// time, which later calls never match.
std::shared_ptr<net::URLSession> XQURLTaskManager::sessionWithConfiguration(
    const net::URLSessionConfiguration& configuration, const std::string& host)
{
    std::lock_guard lock(m_sessionListLock);
    std::shared_ptr<net::URLSession> chosen;
    if (!host.empty()) {
        for (const auto& session : m_urlSessionList) {
            const auto& existing = session->configuration();
            std::string sessionHost = session->xq_host();
            if (!sessionHost.empty() && sessionHost == host
                && existing.requestCachePolicy == configuration.requestCachePolicy
                && existing.connectionProxy == configuration.connectionProxy) {
                chosen = session;
                break;
            }
        }
    }
    if (!chosen) {
        // Each request carries its own time-out: the one of the request that made the session
        // must not cut the others short.
        net::URLSessionConfiguration shared = configuration;
        shared.timeoutIntervalForRequest = 0;
        chosen = net::URLSession::sessionWithConfiguration(std::move(shared), sharedPointer());
        chosen->setXq_host(host);
        m_urlSessionList.push_back(chosen);
    }
    // A rising counter instead of a clock: only the order of use matters, and no two stamps are
    // equal.
    m_lastUse[chosen.get()] = ++m_useCount;
    // The chosen session may have no task yet and would count as idle, so it is passed along to be
    // spared.
    releaseIdleSessions(*chosen);
    return chosen;
}

// Call with m_sessionListLock held. The limit is a soft one: with a limit of 4 and 7 sessions, 5
// of them busy, only the 2 idle ones go and 5 remain.
void XQURLTaskManager::releaseIdleSessions(const net::URLSession& keep)
{
    if (m_urlSessionList.size() <= idleSessionLimit)
        return;
    // The least recently used first; a session with a task made and not ended stays.
    std::vector<std::shared_ptr<net::URLSession>> byUse = m_urlSessionList;
    std::sort(byUse.begin(), byUse.end(),
        [&](const auto& a, const auto& b) { return m_lastUse[a.get()] < m_lastUse[b.get()]; });
    size_t count = m_urlSessionList.size();
    for (const auto& session : byUse) {
        if (count <= idleSessionLimit)
            break;
        // The order of the tests matters: invalidateIfIdle ends the session when it succeeds, so
        // it must not be reached for the one being kept.
        if (session.get() == &keep || !session->invalidateIfIdle())
            continue;
        std::erase(m_urlSessionList, session);
        m_lastUse.erase(session.get());
        --count;
    }
}

std::vector<std::shared_ptr<net::URLSession>> XQURLTaskManager::urlSessionList() const
{
    std::lock_guard lock(m_sessionListLock);
    return m_urlSessionList;
}

// The cast is unchecked, so a data task's delegate must be an XQURLTask. The strong reference
// returned keeps the task alive for the whole event, even if handling it takes the task out of the
// registry.
std::shared_ptr<XQURLTask> XQURLTaskManager::owner(net::DataTask& task)
{
    return std::static_pointer_cast<XQURLTask>(task.xq_delegate().lock());
}

void XQURLTaskManager::didBecomeInvalid(net::URLSession& session, const std::optional<net::URLError>& error)
{
    if (error)
        base::Log::line("URLSessionDidBecomeInvalidWithError:" + error->description);
    std::shared_ptr<net::URLSession> removed;
    std::lock_guard lock(m_sessionListLock);
    std::erase_if(m_urlSessionList, [&](const auto& entry) {
        if (entry.get() != &session)
            return false;
        removed = entry; // released after the lock, maybe on this session's own thread
        return true;
    });
    // The key is a bare address, which a later session could reuse, so the stamp goes together
    // with the list entry. Nothing happens if releaseIdleSessions already removed both.
    m_lastUse.erase(&session);
}

// Each event goes to the owning task; without an owner (cancelled) it is dropped and its
// completion is not called.

void XQURLTaskManager::willPerformHTTPRedirection(net::URLSession& session, net::DataTask& task,
    const net::HTTPURLResponse& response, net::URLRequest newRequest, RedirectCompletion completion)
{
    if (auto owned = owner(task))
        owned->willPerformHTTPRedirection(
            session, task, response, std::move(newRequest), std::move(completion));
}

void XQURLTaskManager::didReceiveChallenge(net::URLSession& session, net::DataTask& task,
    const net::AuthenticationChallenge& challenge, ChallengeCompletion completion)
{
    if (auto owned = owner(task))
        owned->didReceiveChallenge(session, task, challenge, std::move(completion));
}

void XQURLTaskManager::didSendBodyData(net::URLSession& session, net::DataTask& task, int64_t bytesSent,
    int64_t totalBytesSent, int64_t totalBytesExpectedToSend)
{
    if (auto owned = owner(task))
        owned->didSendBodyData(session, task, bytesSent, totalBytesSent, totalBytesExpectedToSend);
}

void XQURLTaskManager::didReceiveResponse(net::URLSession& session, net::DataTask& task,
    const net::HTTPURLResponse& response, ResponseCompletion completion)
{
    if (auto owned = owner(task))
        owned->didReceiveResponse(session, task, response, std::move(completion));
}

void XQURLTaskManager::didReceiveData(
    net::URLSession& session, net::DataTask& task, std::span<const uint8_t> data)
{
    if (auto owned = owner(task))
        owned->didReceiveData(session, task, data);
}

void XQURLTaskManager::willCacheResponse(net::URLSession& session, net::DataTask& task,
    const net::CachedURLResponse& proposed, CacheCompletion completion)
{
    if (auto owned = owner(task))
        owned->willCacheResponse(session, task, proposed, std::move(completion));
}

void XQURLTaskManager::didComplete(
    net::URLSession& session, net::DataTask& task, const std::optional<net::URLError>& error)
{
    if (auto owned = owner(task))
        owned->didComplete(session, task, error);
}
