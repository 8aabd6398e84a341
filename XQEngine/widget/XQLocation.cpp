/*
 * Runs one client of the device's location service and passes its fixes or its failure to a
 * completion. Each start replaces the closure and any running client. didUpdate() saves every fix
 * to the user defaults before reporting it; with m_autoStop the first fix ends the run, otherwise
 * fixes keep coming until a stop or a failure.
 */
#include "XQEngine/widget/XQLocation.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "platform/device/SimulatedDevice.h"

#include <algorithm>

XQ_REGISTER_CLASS(XQLocation, XQObject)
{
}

namespace {

device::LocationService& service()
{
    return device::SimulatedDevice::shared().location();
}

bool bundleHasLocationBackgroundMode()
{
    // A missing or non-array entry counts as no background mode.
    base::Value modes = base::Bundle::main().infoValue("UIBackgroundModes");
    return modes.is_array()
        && std::any_of(modes.begin(), modes.end(), [](const base::Value& v) { return v == "location"; });
}

} // namespace

XQLocation::XQLocation() = default;

XQLocation::~XQLocation()
{
    stopLocation();
}

void XQLocation::startLocationWithCompletion(Completion completion)
{
    m_completion = std::move(completion);
    if (m_managerCreated) {
        stopLocation();
    } else {
        m_managerCreated = true;
        // Made only with the first start, as the platform's manager keeps them.
        m_backgroundUpdatesAllowed = m_background && !m_autoStop && bundleHasLocationBackgroundMode();
    }
    m_locationStarted = true;
    // The service lives for the whole process; this object stops its client before it goes.
    m_client = service().startUpdates([this](const device::LocationFix& fix) { didUpdate(fix); },
        [this](const std::string& description) { didFail(description); },
        { m_distanceFilter, m_desiredAccuracy });
}

void XQLocation::stopLocation()
{
    if (!m_locationStarted)
        return;
    m_locationStarted = false;
    // The flag and the id are both cleared before stopUpdates() runs, so a nested stop returns at
    // the check above.
    service().stopUpdates(std::exchange(m_client, 0));
}

void XQLocation::didUpdate(const device::LocationFix& fix)
{
    m_location = fix;
    auto& defaults = base::UserDefaults::standard();
    defaults.setDouble(fix.latitude, "latitude");
    defaults.setDouble(fix.longitude, "longitude");
    defaults.synchronize();
    // With nobody to report to, the fix is still saved, then the updates end.
    if (!m_completion) {
        stopLocation();
        return;
    }
    // Kept across the call: the closure may start this object again.
    Completion completion = m_completion;
    // Done before the closure runs; afterwards it would undo a new start made from inside it.
    if (m_autoStop) {
        m_completion = nullptr;
        stopLocation();
    }
    completion(fix, std::nullopt);
}

void XQLocation::didFail(const std::string& description)
{
    stopLocation();
    // Taken out before the call, so a failure is reported once and a closure set by a restart
    // survives.
    Completion completion = std::exchange(m_completion, nullptr);
    if (completion)
        completion(std::nullopt, description);
}
