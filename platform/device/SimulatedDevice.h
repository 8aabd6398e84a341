#pragma once

#include "platform/base/Value.h"
#include "platform/device/AppIcon.h"
#include "platform/device/AudioSession.h"
#include "platform/device/Battery.h"
#include "platform/device/CalendarStore.h"
#include "platform/device/Camera.h"
#include "platform/device/Clipboard.h"
#include "platform/device/Composers.h"
#include "platform/device/ContactStore.h"
#include "platform/device/DocumentPicker.h"
#include "platform/device/HealthStore.h"
#include "platform/device/LocationService.h"
#include "platform/device/Microphone.h"
#include "platform/device/MusicLibrary.h"
#include "platform/device/NotificationScheduler.h"
#include "platform/device/Permissions.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/device/PrivacyDetails.h"
#include "platform/device/Sensors.h"
#include "platform/device/SimulatedBluetooth.h"
#include "platform/device/URLHandler.h"

#include <string>
#include <vector>

namespace device {

// Posted on the default notification centre when the screen starts or stops being captured.
inline constexpr const char* ScreenCapturedDidChangeNotification = "ScreenCapturedDidChangeNotification";

// The one simulated device of the process and its control interface: the services the engine
// reads (permissions, location, sensors, battery, clipboard, brightness, notifications,
// composers, the URL handler) and the setters tests and the program drive them with. Its starting
// state is the "device" object of a device profile:
//   "device": { "permissions": { "camera": "denied", ..., "answers": { "microphone": "granted" } },
//               "location": { "latitude": 48.8566, "longitude": 2.3522 },
//               "battery": { "level": 0.8, "state": "unplugged" }, "brightness": 0.5,
//               "sensors": { "gyroscope": false }, "composers": { "canSendMail": false },
//               "camera": { "feed": "/path/to/scene.png" }, "voiceOver": false,
//               "documents": { "folder": "documents/phone" }, "contacts": [ { ... } ],
//               "music": { "authorization": "granted", "songs": [...] }, "health": { "samples": [...] },
//               "photos": { "assets": [{ "identifier": "A1B2/L0/001", "file": "photos/harbour.png" }] },
//               "privacy": { "locationScope": "always", "notificationTypes": 7 },
//               "calendar": { "events": "granted" }, "network": { "link": "cellular", "radioTechnology":
//               "LTE" } }
// (each store's load() says what its entry holds).
// Main thread.
class SimulatedDevice {
public:
    static SimulatedDevice& shared();

    Permissions& permissions() { return m_permissions; }
    LocationService& location() { return m_location; }
    Sensors& sensors() { return m_sensors; }
    Battery& battery() { return m_battery; }
    Clipboard& clipboard() { return m_clipboard; }
    NotificationScheduler& notifications() { return m_notifications; }
    Composers& composers() { return m_composers; }
    URLHandler& urlHandler() { return m_urlHandler; }
    // What recordings hear: a tone or a fixture WAVE file.
    Microphone& microphone() { return m_microphone; }
    Camera& camera() { return m_camera; }
    // The photo library and the image picker with its programmatic answers.
    PhotoLibrary& photoLibrary() { return m_photoLibrary; }
    // The system document picker and the documents it lists.
    DocumentPicker& documentPicker() { return m_documentPicker; }
    // The address book and its contact picker.
    ContactStore& contacts() { return m_contacts; }
    // Peripherals in reach and the radio; the profile's "bluetooth" object is its fixture.
    SimulatedBluetooth& bluetooth() { return m_bluetooth; }
    MusicLibrary& musicLibrary() { return m_musicLibrary; }
    // The application's audio session; the location scope and notification kinds the user allowed.
    AudioSession& audioSession() { return m_audioSession; }
    PrivacyDetails& privacyDetails() { return m_privacyDetails; }
    // The calendar's events and access; the health store's step samples.
    CalendarStore& calendar() { return m_calendar; }
    HealthStore& health() { return m_health; }
    AppIcon& appIcon() { return m_appIcon; }

    // The screen's brightness, 0 to 1.
    double brightness() const { return m_brightness; }
    void setBrightness(double value);
    bool isVoiceOverRunning() const { return m_voiceOver; }
    void setVoiceOverRunning(bool running) { m_voiceOver = running; }
    // Whether the screen is being recorded or mirrored; a change posts
    // ScreenCapturedDidChangeNotification.
    bool isScreenCaptured() const { return m_screenCaptured; }
    void setScreenCaptured(bool captured);
    bool hasTorch() const { return m_hasTorch; }
    bool isTorchOn() const { return m_torchOn; }
    void setTorchOn(bool on) { m_torchOn = on && m_hasTorch; }

    // What the vibration motor and the impact generator did: "vibrate", "impact-light", ...
    const std::vector<std::string>& vibrations() const { return m_vibrations; }
    void recordVibration(std::string kind) { m_vibrations.push_back(std::move(kind)); }
    // System sounds played (their ids or file paths).
    const std::vector<std::string>& soundsPlayed() const { return m_sounds; }
    void recordSound(std::string sound) { m_sounds.push_back(std::move(sound)); }

    // Applies a profile's "device" object (the profile itself or that object); unknown keys are
    // skipped. Answers false when the value is not an object, or with a message in `error` when
    // an entry of a store is not what the store reads. Relative file paths of the entries are in
    // `folder` (the profile's).
    bool loadProfile(
        const base::Value& profile, std::string* error = nullptr, const std::string& folder = {});
    // The "device" object of the named profile from the profile directories; false with a
    // message when it cannot be read.
    bool loadProfileNamed(const std::string& identifier, std::string* error = nullptr);
    // Back to the built-in state: everything allowed on asking, no fix, a full unplugged battery.
    void reset();

private:
    SimulatedDevice() = default;

    Permissions m_permissions;
    LocationService m_location;
    Sensors m_sensors;
    Battery m_battery;
    Clipboard m_clipboard;
    NotificationScheduler m_notifications;
    Composers m_composers;
    URLHandler m_urlHandler;
    Microphone m_microphone;
    Camera m_camera;
    PhotoLibrary m_photoLibrary;
    DocumentPicker m_documentPicker;
    ContactStore m_contacts { m_permissions };
    SimulatedBluetooth m_bluetooth;
    MusicLibrary m_musicLibrary;
    AudioSession m_audioSession;
    PrivacyDetails m_privacyDetails;
    CalendarStore m_calendar;
    HealthStore m_health;
    AppIcon m_appIcon;
    double m_brightness = 0.5;
    bool m_voiceOver = false;
    bool m_screenCaptured = false;
    bool m_hasTorch = true;
    bool m_torchOn = false;
    std::vector<std::string> m_vibrations;
    std::vector<std::string> m_sounds;
};

} // namespace device
