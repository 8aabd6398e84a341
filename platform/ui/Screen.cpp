/*
 * Answers the screen's size, status-bar height and safe area by turning the stored device profile
 * to the current orientation each time it is asked. A change of profile or orientation notes the
 * old bounds, stores the new value and only then tells the application's windows, which can
 * compare the old bounds with the new.
 */
#include "platform/ui/Screen.h"

#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace ui {

bool isLandscape(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::LandscapeLeft
        || orientation == InterfaceOrientation::LandscapeRight;
}

Screen& Screen::main()
{
    // Created on first use and never deleted, so it outlives the other statics at exit.
    static Screen* screen = new Screen;
    return *screen;
}

Screen::Screen()
    : m_profile(DeviceProfile::defaultProfile())
{
}

namespace {

    void tellWindows(const Rect& oldBounds)
    {
        for (const auto& window : Application::shared().windows())
            window->screenDidChange(oldBounds);
    }

} // namespace

void Screen::setProfile(const DeviceProfile& profile)
{
    Rect oldBounds = bounds();
    m_profile = profile;
    // Windows are told before the notification's observers, and both after m_profile is replaced.
    tellWindows(oldBounds);
    base::NotificationCenter::defaultCenter().post(ScreenProfileDidChangeNotification, this);
}

void Screen::resetProfile()
{
    setProfile(DeviceProfile::defaultProfile());
}

void Screen::setOrientation(InterfaceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    Rect oldBounds = bounds();
    m_orientation = orientation;
    tellWindows(oldBounds);
}

Rect Screen::bounds() const
{
    // A copy, so the swap leaves the profile in portrait: 320 x 568 answers 568 x 320 in
    // landscape.
    Size size = m_profile.screenSize;
    if (isLandscape(m_orientation))
        std::swap(size.width, size.height);
    return { 0, 0, size.width, size.height };
}

double Screen::statusBarHeight() const
{
    return isLandscape(m_orientation) ? m_profile.landscapeStatusBarHeight : m_profile.statusBarHeight;
}

EdgeInsets Screen::deviceSafeAreaInsets() const
{
    const EdgeInsets& portrait = m_profile.safeAreaInsets;
    switch (m_orientation) {
    case InterfaceOrientation::Portrait:
        return portrait;
    case InterfaceOrientation::PortraitUpsideDown:
        // Each inset moves to the opposite side: top 44 and bottom 34 become top 34 and bottom 44.
        return { portrait.bottom, portrait.right, portrait.top, portrait.left };
    case InterfaceOrientation::LandscapeLeft:
    case InterfaceOrientation::LandscapeRight:
        return m_profile.landscapeSafeAreaInsets;
    }
    return portrait;
}

EdgeInsets Screen::safeAreaInsets() const
{
    EdgeInsets insets = deviceSafeAreaInsets();
    // The larger wins, not the sum: a device top of 44 with a 20-point bar stays 44.
    if (!Application::shared().isStatusBarHidden())
        insets.top = std::max(insets.top, statusBarHeight());
    return insets;
}

} // namespace ui
