/*
 * Answers reachability queries for one target by turning the shared NetworkMonitor's state into
 * flags, on demand through flags() or pushed to a callback while scheduled. Both ways go through
 * flagsFor(), so they agree for the same state. Only an address influences the result; a host name
 * is checked for being empty and then dropped.
 */
#include "platform/net/Reachability.h"

namespace net {

// Owned by the Reachability and held weakly by its observer, so a notification already under way
// when the object is destroyed finds nothing to call.
struct Reachability::Shared {
    Callback callback;
};

Reachability::Reachability(std::optional<std::array<uint8_t, 4>> address)
    : m_address(address)
    , m_shared(std::make_shared<Shared>())
{
    NetworkMonitor::shared().start();
}

Reachability::~Reachability()
{
    unscheduleFromMainRunLoop();
}

std::shared_ptr<Reachability> Reachability::createWithName(std::string_view hostName)
{
    if (hostName.empty())
        return nullptr;
    return std::shared_ptr<Reachability>(new Reachability(std::nullopt));
}

std::shared_ptr<Reachability> Reachability::createWithAddress(const std::array<uint8_t, 4>& address)
{
    return std::shared_ptr<Reachability>(new Reachability(address));
}

uint32_t Reachability::flagsFor(
    const NetworkMonitor::State& state, std::optional<std::array<uint8_t, 4>> address)
{
    using namespace ReachabilityFlag;
    if (address && (*address)[0] == 127)
        return Reachable | IsLocalAddress | IsDirect;
    if (!state.reachable)
        return 0;
    if (state.type == ConnectionType::Cellular)
        return Reachable | IsWWAN;
    bool linkLocal = address && (*address)[0] == 169 && (*address)[1] == 254;
    if (linkLocal && state.type == ConnectionType::Wifi)
        return Reachable | IsDirect;
    return Reachable;
}

std::optional<uint32_t> Reachability::flags() const
{
    return flagsFor(NetworkMonitor::shared().currentState(), m_address);
}

ConnectionType Reachability::linkType() const
{
    return NetworkMonitor::shared().currentState().type;
}

std::string Reachability::radioAccessTechnology() const
{
    auto state = NetworkMonitor::shared().currentState();
    return state.type == ConnectionType::Cellular ? state.radioAccessTechnology : std::string();
}

bool Reachability::setCallback(Callback callback)
{
    m_shared->callback = std::move(callback);
    return true;
}

bool Reachability::scheduleWithMainRunLoop()
{
    if (m_observer)
        return false;
    std::weak_ptr<Shared> weakShared = m_shared;
    auto address = m_address;
    // The lambda captures no this pointer. It looks the callback up at each change, so
    // setCallback() works before or after scheduling.
    m_observer
        = NetworkMonitor::shared().addObserver([weakShared, address](const NetworkMonitor::State& state) {
              auto shared = weakShared.lock();
              if (!shared || !shared->callback)
                  return;
              // A copy: the callback may clear or replace itself.
              auto callback = shared->callback;
              callback(flagsFor(state, address));
          });
    return m_observer != 0;
}

void Reachability::unscheduleFromMainRunLoop()
{
    if (!m_observer)
        return;
    NetworkMonitor::shared().removeObserver(m_observer);
    // Zero marks the target as unscheduled, which makes a repeated call harmless and allows
    // scheduling again.
    m_observer = 0;
}

} // namespace net
