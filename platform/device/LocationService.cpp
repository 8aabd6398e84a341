/*
 * Holds the simulated receiver's current fix and hands fixes and failures to registered clients. A
 * new client hears the current fix, or the refusal when services are off, on a later turn; a
 * pushed fix or a general failure calls the clients directly. Since handlers may stop clients at
 * any point, ids are collected first and each client is looked up again just before its call.
 */
#include "platform/device/LocationService.h"

#include "platform/base/RunLoop.h"
#include "platform/device/DeviceClock.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace device {

// Works on a copy, so a stored fix without a time stays that way and takes the current time at
// each delivery.
LocationFix LocationService::stamped(LocationFix fix) const
{
    if (fix.timestamp <= 0)
        fix.timestamp = DeviceClock::now();
    return fix;
}

double LocationService::distanceMetres(const LocationFix& a, const LocationFix& b)
{
    constexpr double earthRadius = 6371000;
    constexpr double radians = 3.14159265358979323846 / 180;
    double dLat = (b.latitude - a.latitude) * radians;
    double dLon = (b.longitude - a.longitude) * radians;
    double h = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(a.latitude * radians) * std::cos(b.latitude * radians) * std::sin(dLon / 2)
            * std::sin(dLon / 2);
    // The haversine formula; the bound keeps rounding from pushing the argument above 1 for
    // opposite points, where asin would give NaN. One degree of latitude comes to about 111,195
    // metres.
    return 2 * earthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::vector<LocationService::UpdateOptions> LocationService::runningOptions() const
{
    std::vector<UpdateOptions> options;
    for (const auto& [id, client] : m_clients)
        options.push_back(client.options);
    return options;
}

void LocationService::deliver(ClientId id, const LocationFix& fix)
{
    auto found = m_clients.find(id);
    if (found == m_clients.end())
        return;
    Client& client = found->second;
    // The distance filter: a client hears a fix that moved at least that far from the last one it
    // heard.
    if (client.lastHeard && client.options.distanceFilter > 0
        && distanceMetres(*client.lastHeard, fix) < client.options.distanceFilter)
        return;
    // Moves on only when a fix is heard, so small steps add up: with a filter of 10 metres and
    // steps of 4 in a line, those at 4 and 8 are skipped and the one at 12 is heard. Set before
    // the call, since the handler may erase this client.
    client.lastHeard = fix;
    FixHandler handler = client.onFix; // a handler may stop itself or others
    if (handler)
        handler(fix);
}

LocationService::ClientId LocationService::startUpdates(
    FixHandler onFix, FailureHandler onFailure, UpdateOptions options)
{
    ClientId id = m_nextClient++;
    m_clients[id] = { std::move(onFix), std::move(onFailure), options, std::nullopt };
    // The client stays registered despite the failure, so it hears fixes pushed once services are
    // on again.
    if (!m_servicesEnabled) {
        base::post([this, id] {
            auto found = m_clients.find(id);
            if (found == m_clients.end())
                return;
            FailureHandler failed = found->second.onFailure;
            if (failed)
                failed(deniedDescription);
        });
        return id;
    }
    if (m_current) {
        // Posted, so the caller has its id before the first fix; deliver() drops it if the client
        // has stopped by then.
        base::post([this, id, fix = stamped(*m_current)] { deliver(id, fix); });
    }
    return id;
}

void LocationService::stopUpdates(ClientId client)
{
    m_clients.erase(client);
}

void LocationService::forEachClient(const std::function<void(const Client&)>& deliver)
{
    // Clients added by a handler during the round are not in this list and are not called.
    std::vector<ClientId> ids;
    for (const auto& [id, client] : m_clients)
        ids.push_back(id);
    // A handler may stop itself or others: each one is looked up again, and a copy is called.
    for (ClientId id : ids) {
        auto found = m_clients.find(id);
        if (found != m_clients.end()) {
            Client client = found->second;
            deliver(client);
        }
    }
}

void LocationService::pushFix(LocationFix fix)
{
    // Remembered even while services are off, for clients that start after they are switched on.
    m_current = fix;
    if (!m_servicesEnabled)
        return;
    // Stamped once, so each client gets the same time for this fix.
    LocationFix delivered = stamped(fix);
    std::vector<ClientId> ids;
    for (const auto& [id, client] : m_clients)
        ids.push_back(id);
    for (ClientId id : ids)
        deliver(id, delivered);
}

void LocationService::setServicesEnabled(bool enabled)
{
    bool switchedOff = m_servicesEnabled && !enabled;
    // Set before the clients are told, so a handler that starts updates again is refused as well.
    // Only the change from on to off is reported, not a repeated off.
    m_servicesEnabled = enabled;
    if (switchedOff)
        fail(deniedDescription);
}

// Clients stay registered after a failure and go on hearing later fixes.
void LocationService::fail(const std::string& description)
{
    forEachClient([&description](const Client& client) {
        if (client.onFailure)
            client.onFailure(description);
    });
}

// Only sets state: running clients are not called, unlike with pushFix() and setServicesEnabled().
void LocationService::load(const base::Value& json)
{
    if (!json.is_object())
        return;
    auto number = [&json](const char* key) -> std::optional<double> {
        auto found = json.find(key);
        if (found == json.end() || !found->is_number())
            return std::nullopt;
        return found->get<double>();
    };
    auto latitude = number("latitude");
    auto longitude = number("longitude");
    // A position needs both coordinates; with one missing the earlier fix stays. The time is left
    // at 0, so the fix is stamped on delivery.
    if (latitude && longitude) {
        LocationFix fix;
        fix.latitude = *latitude;
        fix.longitude = *longitude;
        fix.altitude = number("altitude").value_or(0);
        fix.horizontalAccuracy = number("accuracy").value_or(5);
        m_current = fix;
    }
    if (auto enabled = json.find("servicesEnabled"); enabled != json.end() && enabled->is_boolean())
        m_servicesEnabled = enabled->get<bool>();
}

void LocationService::reset()
{
    m_servicesEnabled = true;
    m_current.reset();
    // Deliveries already posted look up their id, find no client and end there.
    m_clients.clear();
}

} // namespace device
