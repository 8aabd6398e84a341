#pragma once

#include "XQEngine/bridge/XQModule.h"

#include <cstdint>
#include <memory>

class XQModuleMethodContext;
namespace net {
class Reachability;
}

// The connection status as a stream: start answers {"status": -1 unknown, 0 none, 1 cellular,
// 2 Wi-Fi} once shortly after it starts and again after every change, never final; each report
// is written to the console with its word. A new start replaces the running monitor, whose start
// call hears nothing more; stop ends it without a closing answer.
class XQMReachability : public XQModule {
public:
    enum Status { Unknown = -1, NotReachable = 0, ViaWWAN = 1, ViaWiFi = 2 };

    static int statusForFlags(uint32_t flags);
    // The console word of a status ("未知网络" for one outside the table).
    static const char* wordFor(int status);

    ~XQMReachability() override;
    void dispose() override;

    void jsmethod_start(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_stop(const std::shared_ptr<XQModuleMethodContext>& context);

    bool isMonitoring() const { return m_manager != nullptr; }

private:
    void stopManager();

    std::shared_ptr<net::Reachability> m_manager;
    uint64_t m_generation = 0;
};
