#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

enum class InterfaceIdiom { Phone, Pad };

// The simulated device: its screen and the facts the device answers about itself. Loaded from a
// JSON file under resources/profiles/ ("<identifier>.json"):
//   { "identifier": "phone-classic", "name": ..., "model": ..., "localizedModel": ...,
//     "machine": ..., "systemName": ..., "systemVersion": ..., "carrier": ...,
//     "languages": ["en-US", ...], "idiom": "phone" | "pad",
//     "screen": { "width": 375, "height": 667, "scale": 2, "statusBarHeight": 20,
//                 "safeAreaInsets": { "top": 0, "left": 0, "bottom": 0, "right": 0 },
//                 "landscapeStatusBarHeight": 0, "landscapeSafeAreaInsets": { ... } } }
// Screen sizes and the safe area are in points, for the portrait orientation.
struct DeviceProfile {
    std::string identifier = "phone-classic";
    std::string name = "Simulated Phone";
    std::string model = "Phone";
    std::string localizedModel = "Phone";
    std::string machine = "phone-classic";
    std::string systemName = "PhoneOS";
    std::string systemVersion = "15.0";
    std::string carrier = "Simulated Carrier";
    std::vector<std::string> languages { "en-US" };
    InterfaceIdiom idiom = InterfaceIdiom::Phone;
    Size screenSize { 375, 667 };
    double scale = 2;
    double statusBarHeight = 20;
    // The device's own unsafe edges (a notch, the home indicator), without the status bar, which
    // the screen adds while it shows.
    EdgeInsets safeAreaInsets;
    // In landscape (the sides as seen in landscape); phones hide the status bar there.
    double landscapeStatusBarHeight = 0;
    EdgeInsets landscapeSafeAreaInsets;

    bool operator==(const DeviceProfile&) const = default;

    // The built-in values above: a 375 x 667 point phone at scale 2 with a 20 point status bar.
    static DeviceProfile builtIn();
    // The profile "phone-classic" from the profile directories, else builtIn().
    static DeviceProfile defaultProfile();

    // Missing keys keep the built-in values; a wrong type, a non-positive size or scale, a
    // negative inset or a non-object gives none with a message in `error`.
    static std::optional<DeviceProfile> fromJSON(const base::Value& json, std::string* error = nullptr);
    static std::optional<DeviceProfile> load(const std::string& path, std::string* error = nullptr);
    // "<identifier>.json" from the first profile directory holding it. Identifiers are plain
    // names: one with a path separator or starting with a dot finds nothing.
    static std::optional<DeviceProfile> named(std::string_view identifier, std::string* error = nullptr);
    // Where profiles are looked for, in order: $XQ_PROFILES_DIR; resources/profiles and
    // Engine.bundle/profiles of the main bundle; the first resources/profiles above the program
    // (in a build folder, the link its configuration makes to the source tree's).
    static std::vector<std::string> searchDirectories();

    base::Value toJSON() const;
};

} // namespace ui
