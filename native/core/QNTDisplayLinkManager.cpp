#include "native/core/QNTDisplayLinkManager.h"

#include "platform/base/DisplayLink.h"

#include <algorithm>

QNTDisplayLinkManager& QNTDisplayLinkManager::sharedManager()
{
    static QNTDisplayLinkManager manager;
    return manager;
}

void QNTDisplayLinkManager::registerDisplayClient(const std::shared_ptr<QNTDisplayLinkClient>& client)
{
    if (!client)
        return;
    // The entries of clients gone leave here and on every frame: every page's root registers, so
    // a table that kept them would grow with each page opened, and keep each root's memory.
    bool present = false;
    std::erase_if(m_displayClients, [&](const std::weak_ptr<QNTDisplayLinkClient>& entry) {
        auto strong = entry.lock();
        present = present || strong == client;
        return !strong;
    });
    if (!present)
        m_displayClients.push_back(client);
    start();
}

void QNTDisplayLinkManager::unregisterDisplayClient(const QNTDisplayLinkClient* client)
{
    std::erase_if(m_displayClients, [&](const std::weak_ptr<QNTDisplayLinkClient>& entry) {
        auto strong = entry.lock();
        return !strong || strong.get() == client;
    });
    if (m_displayClients.empty())
        stop();
}

size_t QNTDisplayLinkManager::clientCount() const
{
    return static_cast<size_t>(std::count_if(m_displayClients.begin(), m_displayClients.end(),
        [](const std::weak_ptr<QNTDisplayLinkClient>& entry) { return !entry.expired(); }));
}

void QNTDisplayLinkManager::resetForTesting()
{
    m_displayClients.clear();
    stop();
}

void QNTDisplayLinkManager::start()
{
    if (m_displayLink && m_displayLink->isValid())
        return;
    m_displayLink = base::DisplayLink::create(
        [this](base::DisplayLink&, double) { frame(); }, base::RunLoopMode::Common);
}

void QNTDisplayLinkManager::stop()
{
    if (!m_displayLink)
        return;
    m_displayLink->invalidate();
    m_displayLink.reset();
}

void QNTDisplayLinkManager::frame()
{
    // A snapshot: a client may register or unregister others (or itself) from its frame call.
    std::vector<std::shared_ptr<QNTDisplayLinkClient>> clients;
    clients.reserve(m_displayClients.size());
    std::erase_if(m_displayClients, [&](const std::weak_ptr<QNTDisplayLinkClient>& entry) {
        auto client = entry.lock();
        if (!client)
            return true;
        clients.push_back(std::move(client));
        return false;
    });
    for (const auto& client : clients) {
        if (!client->suspend())
            client->handleDisplayLink();
    }
}
