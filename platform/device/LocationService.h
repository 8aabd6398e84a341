#pragma once

#include "platform/base/Value.h"
#include "platform/device/LocationFix.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace device {

// A location service fed by scripted fixes. Clients start updates and receive the current fix
// (when there is one) on the next turn of the main run loop, then every fix pushed while they run;
// a scripted failure reaches every running client. With the device's location services switched
// off, a client that starts fails on the next turn (as do running clients when the switch goes
// off) with deniedDescription. Main thread.
// What a client asks of the receiver: the distance in metres a fix must move from the last one
// the client heard before it hears another (0: every fix), and the accuracy in metres it wants
// (kept for the device's control interface: the scripted fixes come as they are).
struct LocationUpdateOptions {
    double distanceFilter = 0;
    double desiredAccuracy = 0;
};

class LocationService {
public:
    using ClientId = uint64_t;
    using FixHandler = std::function<void(const LocationFix&)>;
    using FailureHandler = std::function<void(const std::string& description)>;

    // What a client hears when location services are off.
    static constexpr const char* deniedDescription
        = "The operation couldn't be completed. (kCLErrorDomain error 1.)";

    bool servicesEnabled() const { return m_servicesEnabled; }
    void setServicesEnabled(bool enabled);

    std::optional<LocationFix> currentFix() const { return m_current; }
    void clearFix() { m_current.reset(); }

    using UpdateOptions = LocationUpdateOptions;
    ClientId startUpdates(FixHandler onFix, FailureHandler onFailure, UpdateOptions options = {});
    // The options the running clients started with, in the order they started.
    std::vector<UpdateOptions> runningOptions() const;
    // The great-circle distance between two fixes, in metres.
    static double distanceMetres(const LocationFix& a, const LocationFix& b);
    void stopUpdates(ClientId client);
    bool isUpdating(ClientId client) const { return m_clients.count(client) != 0; }
    size_t runningCount() const { return m_clients.size(); }

    // Control: a new fix, delivered at once to every running client.
    void pushFix(LocationFix fix);
    // Control: the receiver fails; every running client gets the description.
    void fail(const std::string& description);

    // {"latitude", "longitude", "altitude", "accuracy", "servicesEnabled"}.
    void load(const base::Value& json);
    void reset();

private:
    struct Client {
        FixHandler onFix;
        FailureHandler onFailure;
        UpdateOptions options;
        std::optional<LocationFix> lastHeard;
    };
    void deliver(ClientId id, const LocationFix& fix);
    LocationFix stamped(LocationFix fix) const;
    void forEachClient(const std::function<void(const Client&)>& deliver);

    bool m_servicesEnabled = true;
    std::optional<LocationFix> m_current;
    std::map<ClientId, Client> m_clients;
    ClientId m_nextClient = 1;
};

} // namespace device
