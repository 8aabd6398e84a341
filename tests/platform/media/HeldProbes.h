#pragma once

// The media probe queue kept busy the way a slow server keeps it: each of its threads reads an
// address whose server holds its answer (HttpTestServer::holdAnswers), so that a read a page asks
// for meanwhile waits its turn, and runs once the server lets go.

#include "platform/media/MediaInfo.h"
#include "platform/media/MediaProbe.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Waiting.h"

#include <memory>
#include <optional>

namespace mediatest {

class HeldProbes {
public:
    HeldProbes()
    {
        m_server.holdAnswers(heldPath);
        for (unsigned i = 0; i < media::MediaProbe::threadCount; ++i)
            media::MediaInfo::durationAsync(
                m_owner, m_server.url(heldPath), xqtest::eventWaitLimit, [](std::optional<double>) {});
    }
    ~HeldProbes()
    {
        release();
        xqtest::waitFor([] { return media::MediaProbe::pending() == 0; });
    }
    HeldProbes(const HeldProbes&) = delete;
    HeldProbes& operator=(const HeldProbes&) = delete;

    // Every thread of the queue waits at the server.
    bool holding()
    {
        return m_server.isListening() && xqtest::waitFor([this] {
            return m_server.requestCount(heldPath) >= media::MediaProbe::threadCount;
        });
    }
    // The server answers (a 404): the held reads end, and the reads behind them run.
    void release() { m_server.releaseAnswers(heldPath); }

private:
    static constexpr const char* heldPath = "/held.avi";
    xqtest::HttpTestServer m_server;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

} // namespace mediatest
