#pragma once

#include "platform/ui/DeviceProfile.h"
#include "platform/ui/Geometry.h"

namespace ui {

enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};
bool isLandscape(InterfaceOrientation orientation);

// The device's screen, described by the device profile. Bounds and safe-area insets follow the
// interface orientation (the application's status-bar orientation): landscape swaps the sides.
class Screen {
public:
    static Screen& main();

    const DeviceProfile& profile() const { return m_profile; }
    // Replaces the profile (tests, the simulator's device menu) and tells the application's
    // windows, which take the new bounds and safe area. Posts ScreenProfileDidChangeNotification.
    void setProfile(const DeviceProfile& profile);
    // Back to DeviceProfile::defaultProfile().
    void resetProfile();

    InterfaceOrientation orientation() const { return m_orientation; }
    // Called by the application when the status-bar orientation changes.
    void setOrientation(InterfaceOrientation orientation);

    // Points, origin at (0, 0).
    Rect bounds() const;
    // Pixels per point.
    double scale() const { return m_profile.scale; }
    // The status bar's height in the current orientation (phones hide it in landscape).
    double statusBarHeight() const;
    // The device's unsafe edges in the current orientation, and those combined with the status
    // bar while the application shows it (top = max(device top, status-bar height)).
    EdgeInsets deviceSafeAreaInsets() const;
    EdgeInsets safeAreaInsets() const;
    InterfaceIdiom idiom() const { return m_profile.idiom; }

private:
    Screen();
    DeviceProfile m_profile;
    InterfaceOrientation m_orientation = InterfaceOrientation::Portrait;
};

inline constexpr const char* ScreenProfileDidChangeNotification = "ScreenProfileDidChangeNotification";

} // namespace ui
