#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class Timer;
}
namespace device {
struct InterfaceAddress;
}

// The process's one network speed meter: once a second it sums the byte counters of the
// interfaces that are not loopback and posts the kilobytes moved since the previous sample, the
// received side first, each on the default notification centre with its text in the user info
// ({"received": "2.000000"} and {"send": ...}). The first sample only records the totals. It is
// started by the network address module and then runs for the rest of the process. Main thread.
class QRWNetworkSpeed {
public:
    static constexpr const char* receivedSpeedNotification = "kNetworkReceivedSpeedNotification";
    static constexpr const char* sendSpeedNotification = "kNetworkSendSpeedNotification";

    static QRWNetworkSpeed& shareNetworkSpeed();

    // Replaces the sampling timer (one second, main run loop, default mode); totals carry on.
    void startMonitoringNetworkSpeed();
    void stopMonitoringNetworkSpeed();
    bool isMonitoring() const;

    // One sample (the timer's work).
    void checkNetworkflow();
    // The sample over an interface list: received and sent sums, 32 bits, wrapping.
    static std::pair<uint32_t, uint32_t> totalsOf(const std::vector<device::InterfaceAddress>& entries);
    // The kilobytes of the byte count, "%f".
    static std::string bytesToAvaiUnit(int64_t bytes);
    // The bytes moved between two readings of a 32-bit counter: a counter that wrapped past 2^32
    // counts what it moved; one that went back (an interface reset or gone) counts 0, never a
    // negative speed.
    static int64_t bytesBetween(uint32_t previous, uint32_t now);

    const std::optional<std::string>& receivedNetworkSpeed() const { return m_receivedNetworkSpeed; }
    const std::optional<std::string>& sendNetworkSpeed() const { return m_sendNetworkSpeed; }

    // Tests: back to the state of a fresh process (no timer, no totals, no speeds).
    void resetForTesting();

private:
    QRWNetworkSpeed() = default;

    uint32_t m_iBytes = 0;
    uint32_t m_oBytes = 0;
    std::optional<std::string> m_receivedNetworkSpeed;
    std::optional<std::string> m_sendNetworkSpeed;
    std::shared_ptr<base::Timer> m_timer;
};
