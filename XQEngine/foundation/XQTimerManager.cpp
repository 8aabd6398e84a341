/*
 * Keeps numbered timers in a map whose entries own the proxies. Starting one registers its proxy
 * at once and posts the scheduling to the run loop. The posted work and the timer's callback refer
 * to the proxy weakly, so removing the entry cancels a timer even before it is scheduled. A firing
 * goes through the proxy to handleTimer, which looks the id up again.
 */
#include "XQEngine/foundation/XQTimerManager.h"

#include "platform/base/RunLoop.h"

#include <vector>

XQTimerManager::~XQTimerManager()
{
    stopAllTimer();
}

uint64_t XQTimerManager::startTimerWithInterval(float interval, bool repeat, std::function<void()> handler)
{
    if (!m_timerDict)
        m_timerDict.emplace();
    uint64_t id = ++m_timerId;
    // The manager is the proxy's target; without a shared owner there is none, and nothing fires.
    std::weak_ptr<XQTimerManager> self = weak_from_this();
    auto proxy = std::make_shared<XQTimerProxy>(self, std::move(handler), repeat);
    (*m_timerDict)[id] = proxy;
    std::weak_ptr<XQTimerProxy> weakProxy = proxy;
    base::post([weakProxy, interval, repeat, id] {
        // A timer stopped before it joined the loop never runs.
        auto held = weakProxy.lock();
        if (!held || !held->target())
            return;
        // forward holds a strong reference during the call, so the manager outlives a handler that
        // drops its last other owner.
        held->setTimer(base::Timer::schedule(
            interval, repeat,
            [weakProxy, id](base::Timer&) {
                if (auto fired = weakProxy.lock())
                    fired->forward<XQTimerManager>(
                        [id](XQTimerManager& manager) { manager.handleTimer(id); });
            },
            base::RunLoopMode::Common));
    });
    return id;
}

void XQTimerManager::handleTimer(uint64_t timerId)
{
    if (!m_timerDict)
        return;
    auto found = m_timerDict->find(timerId);
    if (found == m_timerDict->end())
        return;
    // The copy keeps the proxy and the running handler alive if the handler stops its own timer
    // and so erases the entry.
    auto proxy = found->second;
    if (!proxy->handler())
        return;
    proxy->handler()();
    // The handler may have stopped the timers and started others under the same id.
    if (proxy->repeat() || !m_timerDict)
        return;
    if (auto again = m_timerDict->find(timerId); again != m_timerDict->end() && again->second == proxy)
        m_timerDict->erase(again);
}

void XQTimerManager::stopTimer(uint64_t timerId)
{
    if (!m_timerDict)
        return;
    auto found = m_timerDict->find(timerId);
    if (found == m_timerDict->end())
        return;
    // The timer is still null when the stop comes before the posted scheduling.
    if (const auto& timer = found->second->timer(); timer && timer->isValid())
        timer->invalidate();
    m_timerDict->erase(found);
}

void XQTimerManager::stopAllTimer()
{
    if (m_timerDict) {
        auto timers = std::move(*m_timerDict);
        m_timerDict->clear();
        for (auto& [id, proxy] : timers) {
            if (const auto& timer = proxy->timer(); timer && timer->isValid())
                timer->invalidate();
        }
    }
    m_timerId = 0;
}
