#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/device/LocationFix.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Continuous positions from the device's location service for one owner, with a distance filter,
// an accuracy, background updates and an automatic stop after the first position. Every position
// received is also kept in the user defaults under "latitude" and "longitude" (plain numbers in
// the sandbox's defaults file), where the statistics read the last known position. Main thread.
class XQLocation : public XQObject {
public:
    // (position, none) for a fix; (none, description) for a failure.
    using Completion
        = std::function<void(std::optional<device::LocationFix>, std::optional<std::string> error)>;

    XQLocation();
    ~XQLocation() override;

    double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    bool background() const { return m_background; }
    void setBackground(bool background) { m_background = background; }
    bool autoStop() const { return m_autoStop; }
    void setAutoStop(bool autoStop) { m_autoStop = autoStop; }

    // Stores the closure (replacing an earlier one) and (re)starts updates.
    void startLocationWithCompletion(Completion completion);
    void stopLocation();
    bool isStarted() const { return m_locationStarted; }
    // The last position received (raw WGS-84), none before the first.
    const std::optional<device::LocationFix>& getLocation() const { return m_location; }

    // Whether background updates were enabled when the service was first started (tests).
    bool backgroundUpdatesAllowed() const { return m_backgroundUpdatesAllowed; }

private:
    void didUpdate(const device::LocationFix& fix);
    void didFail(const std::string& description);

    uint64_t m_client = 0;
    bool m_managerCreated = false;
    bool m_locationStarted = false;
    bool m_backgroundUpdatesAllowed = false;
    double m_distanceFilter = 1;
    double m_desiredAccuracy = 100;
    bool m_background = true;
    bool m_autoStop = true;
    Completion m_completion;
    std::optional<device::LocationFix> m_location;
};
