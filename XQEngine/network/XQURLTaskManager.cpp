#include "XQEngine/network/XQURLTaskManager.h"

#include "XQEngine/network/XQURLTask.h"
#include "platform/base/Log.h"

std::shared_ptr<XQURLTaskManager>& XQURLTaskManager::sharedPointer()
{
    static auto* manager = new std::shared_ptr<XQURLTaskManager>(std::make_shared<XQURLTaskManager>());
    return *manager;
}

XQURLTaskManager& XQURLTaskManager::sharedManager()
{
    return *sharedPointer();
}

void XQURLTaskManager::addTask(const std::shared_ptr<XQURLTask>& task)
{
    if (!task || task->taskIdentifier().empty())
        return;
    std::lock_guard lock(m_lock);
    m_urlTaskRecord[task->taskIdentifier()] = task;
}

void XQURLTaskManager::removeTask(const XQURLTask& task)
{
    if (task.taskIdentifier().empty())
        return;
    std::shared_ptr<XQURLTask> removed; // released outside the lock
    {
        std::lock_guard lock(m_lock);
        auto found = m_urlTaskRecord.find(task.taskIdentifier());
        if (found != m_urlTaskRecord.end() && found->second.get() == &task) {
            removed = std::move(found->second);
            m_urlTaskRecord.erase(found);
        }
    }
}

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
    return m_urlTaskRecord.size();
}

std::shared_ptr<net::URLSession> XQURLTaskManager::sessionWithConfiguration(
    const net::URLSessionConfiguration& configuration, const std::string& host)
{
    std::lock_guard lock(m_sessionListLock);
    if (!host.empty()) {
        for (const auto& session : m_urlSessionList) {
            const auto& existing = session->configuration();
            std::string sessionHost = session->xq_host();
            if (!sessionHost.empty() && sessionHost == host
                && existing.timeoutIntervalForRequest == configuration.timeoutIntervalForRequest
                && existing.requestCachePolicy == configuration.requestCachePolicy
                && existing.connectionProxy == configuration.connectionProxy)
                return session;
        }
    }
    auto session = net::URLSession::sessionWithConfiguration(configuration, sharedPointer());
    session->setXq_host(host);
    m_urlSessionList.push_back(session);
    return session;
}

std::vector<std::shared_ptr<net::URLSession>> XQURLTaskManager::urlSessionList() const
{
    std::lock_guard lock(m_sessionListLock);
    return m_urlSessionList;
}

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
