/*
 * Holds the process-wide simulated device and fills its services from JSON profiles.
 * loadProfileNamed finds and parses a profile file, then hands the parsed value and its directory
 * to loadProfile, which passes one section to each store and sets the plain fields itself. Loading
 * lays a profile over the current state, so a caller that wants only the profile's values calls
 * reset first. Failures come back as false, with a message where one is available.
 */
#include "platform/device/SimulatedDevice.h"

#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/net/NetworkMonitor.h"
#include "platform/ui/DeviceProfile.h"

#include <algorithm>

namespace device {

SimulatedDevice& SimulatedDevice::shared()
{
    // Never destroyed: its services may be used by static objects' destructors.
    static SimulatedDevice* device = new SimulatedDevice();
    return *device;
}

void SimulatedDevice::setBrightness(double value)
{
    // Out-of-range values are pinned, not refused: 1.4 is stored as 1.0 and -0.2 as 0.0.
    m_brightness = std::clamp(value, 0.0, 1.0);
}

void SimulatedDevice::setScreenCaptured(bool captured)
{
    // Setting the current value again returns before the post, so observers hear of real changes
    // only. The flag is stored before posting, so an observer that reads it back gets the new
    // value.
    if (captured == m_screenCaptured)
        return;
    m_screenCaptured = captured;
    base::NotificationCenter::defaultCenter().post(ScreenCapturedDidChangeNotification);
}

// Sections are applied in order with no rollback: when a later store refuses its entry, the
// sections before it stay applied.
bool SimulatedDevice::loadProfile(const base::Value& profile, std::string* error, const std::string& folder)
{
    if (!profile.is_object())
        return false;
    const base::Value* json = &profile;
    // Accepts either shape: {"device": {"brightness": 0.3}} steps into the inner object, while
    // {"brightness": 0.3} is taken as the device object itself.
    if (auto inner = profile.find("device"); inner != profile.end()) {
        if (!inner->is_object())
            return false;
        json = &*inner;
    } else if (profile.contains("screen") || profile.contains("identifier")) {
        return true; // a profile without device state: the built-in one stays
    }
    // Returns a reference, so the null for an absent key must be static to outlive the call. A
    // store whose key is missing is therefore still called, with null.
    auto section = [json](const char* key) -> const base::Value& {
        static const base::Value none;
        auto found = json->find(key);
        return found == json->end() ? none : *found;
    };
    m_permissions.load(section("permissions"));
    m_location.load(section("location"));
    m_battery.load(section("battery"));
    m_sensors.load(section("sensors"));
    m_composers.load(section("composers"));
    m_camera.load(section("camera"));
    m_documentPicker.load(section("documents"));
    m_contacts.load(section("contacts"));
    // Without an object here the current peripherals stay, since load replaces the whole world.
    if (const auto& bluetooth = section("bluetooth"); bluetooth.is_object())
        m_bluetooth.load(bluetooth);
    if (const auto& brightness = section("brightness"); brightness.is_number())
        setBrightness(brightness.get<double>());
    if (const auto& voiceOver = section("voiceOver"); voiceOver.is_boolean())
        m_voiceOver = voiceOver.get<bool>();
    if (const auto& torch = section("torch"); torch.is_boolean())
        m_hasTorch = torch.get<bool>();
    // The stores only tests filled before: an entry that does not read stops the load with its
    // store's message.
    if (!m_musicLibrary.load(section("music"), folder, error)
        || !m_photoLibrary.load(section("photos"), folder, error)
        || !m_privacyDetails.load(section("privacy"), error) || !m_calendar.load(section("calendar"), error)
        || !NetworkInterfaces::shared().load(section("network"), error))
        return false;
    // Health is skipped when absent, so samples loaded earlier survive a profile that has no such
    // entry.
    if (const auto& health = section("health"); !health.is_null() && !m_health.load(health, error))
        return false;
    return true;
}

bool SimulatedDevice::loadProfileNamed(const std::string& identifier, std::string* error)
{
    auto fail = [error](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    if (!ui::DeviceProfile::named(identifier, error))
        return false;
    // The first directory that has the file decides: one that cannot be read or parsed ends the
    // search with an error, and later directories are not tried.
    for (const auto& directory : ui::DeviceProfile::searchDirectories()) {
        std::string path = base::FileUtils::joinPath(directory, identifier + ".json");
        if (!base::FileUtils::isFile(path))
            continue;
        auto text = base::FileUtils::readText(path);
        if (!text)
            return fail(text.error());
        base::Value json = base::parseJSON(*text);
        if (json.is_discarded())
            return fail("device profile " + path + ": not JSON");
        // Preset because loadProfile returns false without a message when the value is not an
        // object; a store's own message overwrites it.
        std::string problem = "the \"device\" entry is not an object";
        if (!loadProfile(json, &problem, directory))
            return fail("device profile " + path + ": " + problem);
        return true;
    }
    return fail("no device profile named " + identifier);
}

void SimulatedDevice::reset()
{
    m_permissions.reset();
    m_location.reset();
    m_sensors.reset();
    m_battery.reset();
    m_clipboard.reset();
    m_notifications.reset();
    m_composers.reset();
    m_urlHandler.reset();
    m_microphone.reset();
    m_camera.reset();
    m_photoLibrary.reset();
    m_documentPicker.reset();
    m_contacts.reset();
    m_bluetooth.reset();
    m_musicLibrary.reset();
    m_audioSession.reset();
    m_privacyDetails.reset();
    m_calendar.reset();
    m_health.reset();
    m_appIcon.reset();
    // The network a profile put the device on; the machine's own otherwise stays as it is.
    if (net::NetworkMonitor::shared().simulatedLink())
        net::NetworkMonitor::shared().setSimulatedLink(std::nullopt);
    // These values repeat the member initializers in the header; change both together, or a reset
    // device will differ from a new one.
    m_brightness = 0.5;
    m_voiceOver = false;
    m_screenCaptured = false;
    m_hasTorch = true;
    m_torchOn = false;
    m_vibrations.clear();
    m_sounds.clear();
}

} // namespace device
