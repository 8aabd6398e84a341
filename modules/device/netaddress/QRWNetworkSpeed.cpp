/*
 * A repeating timer drives checkNetworkflow, which sums the interface counters, compares the sums
 * with the totals kept from the last sample, stores the speeds as text and posts them. The two
 * totals outlive a stop and restart of the timer, and a total of 0 stands for "no earlier sample".
 * Callers reach this state through one shared object that is never deleted.
 */
#include "modules/device/netaddress/QRWNetworkSpeed.h"

#include "platform/base/NotificationCenter.h"
#include "platform/base/Timer.h"
#include "platform/device/NetworkInterfaces.h"

#include <cstdio>

QRWNetworkSpeed& QRWNetworkSpeed::shareNetworkSpeed()
{
    // A function-local static: its creation is once-only and thread-safe.
    static QRWNetworkSpeed* meter = new QRWNetworkSpeed;
    return *meter;
}

void QRWNetworkSpeed::startMonitoringNetworkSpeed()
{
    if (m_timer)
        stopMonitoringNetworkSpeed();
    m_timer = base::Timer::schedule(1.0, true, [this](base::Timer&) { checkNetworkflow(); });
}

void QRWNetworkSpeed::stopMonitoringNetworkSpeed()
{
    if (m_timer && m_timer->isValid())
        m_timer->invalidate();
    m_timer.reset();
}

bool QRWNetworkSpeed::isMonitoring() const
{
    return m_timer && m_timer->isValid();
}

std::pair<uint32_t, uint32_t> QRWNetworkSpeed::totalsOf(const std::vector<device::InterfaceAddress>& entries)
{
    uint32_t received = 0;
    uint32_t sent = 0;
    for (const auto& entry : entries) {
        if (entry.family != device::InterfaceAddress::Family::Link || !(entry.up || entry.running)
            || !entry.hasCounters)
            continue;
        // The match is on the start of the name, so both "lo" and "lo0" are left out.
        if (entry.name.rfind("lo", 0) == 0)
            continue;
        received += entry.receivedBytes;
        sent += entry.sentBytes;
    }
    return { received, sent };
}

int64_t QRWNetworkSpeed::bytesBetween(uint32_t previous, uint32_t now)
{
    // Unsigned subtraction is the distance a wrapping counter moved; a distance of 2^31 or more
    // in one second is a counter that went back.
    uint32_t moved = now - previous;
    // From 4294966296 to 1048 the counter wrapped and moved 2048 bytes; from 5000 to 1000 the
    // difference is 4294963296, which is above the limit and gives 0.
    return moved >= 0x80000000u ? 0 : static_cast<int64_t>(moved);
}

std::string QRWNetworkSpeed::bytesToAvaiUnit(int64_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(bytes) / 1024.0);
    return text;
}

void QRWNetworkSpeed::checkNetworkflow()
{
    auto entries = device::NetworkInterfaces::shared().addresses();
    if (!entries)
        return;
    auto [received, sent] = totalsOf(*entries);
    auto& center = base::NotificationCenter::defaultCenter();
    if (m_iBytes != 0) {
        // The text is stored before the post because observers read it back from the meter while
        // the notification is being handled.
        m_receivedNetworkSpeed = bytesToAvaiUnit(bytesBetween(m_iBytes, received));
        center.post(
            receivedSpeedNotification, nullptr, base::Value { { "received", *m_receivedNetworkSpeed } });
    }
    m_iBytes = received;
    if (m_oBytes != 0) {
        m_sendNetworkSpeed = bytesToAvaiUnit(bytesBetween(m_oBytes, sent));
        center.post(sendSpeedNotification, nullptr, base::Value { { "send", *m_sendNetworkSpeed } });
    }
    m_oBytes = sent;
}

void QRWNetworkSpeed::resetForTesting()
{
    stopMonitoringNetworkSpeed();
    m_iBytes = m_oBytes = 0;
    m_receivedNetworkSpeed.reset();
    m_sendNetworkSpeed.reset();
}
