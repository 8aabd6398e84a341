#pragma once

#include <memory>
#include <vector>

namespace base {
class DisplayLink;
}

// A receiver of per-frame calls from the display-link manager. A suspended client is skipped.
class QNTDisplayLinkClient {
public:
    virtual ~QNTDisplayLinkClient() = default;

    virtual void handleDisplayLink() = 0;
    virtual bool suspend() const = 0;
    virtual void setSuspend(bool suspend) = 0;
};

// The one display link of the native page engine, shared by every client that needs per-frame
// work (the layout roots of the pages). It runs in the common modes, so it keeps firing while a
// touch is tracked, and only while it has registered clients. Clients are held weakly: one that
// goes away drops out by itself. Main thread.
class QNTDisplayLinkManager {
public:
    static QNTDisplayLinkManager& sharedManager();

    // Adds the client once; starts the link when it is not running.
    void registerDisplayClient(const std::shared_ptr<QNTDisplayLinkClient>& client);
    // Removes the client; stops the link when no client is left.
    void unregisterDisplayClient(const QNTDisplayLinkClient* client);

    bool isRunning() const { return static_cast<bool>(m_displayLink); }
    size_t clientCount() const;
    // The entries held, those of clients gone included (each registration and frame drops those).
    size_t entryCount() const { return m_displayClients.size(); }

    // Tests: stops the link and forgets every client.
    void resetForTesting();

private:
    void start();
    void stop();
    void frame();

    std::shared_ptr<base::DisplayLink> m_displayLink;
    std::vector<std::weak_ptr<QNTDisplayLinkClient>> m_displayClients;
};
