#pragma once

#include "platform/base/HookPoint.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class View;
}
class XQLaunchWindow;

// The application delegate's control of the launch window, in one place: it makes the launch
// window, keeps it while it exists, and takes it down when a removal is allowed. The delegate
// hands it out as XQAppDelegate::launchWindows(); the launch sequence, the launch screen and the
// consent page use it too.
//
// A removal is refused, and not remembered, while the consent page shows, while there is no launch
// window and while the launch window cannot be removed (a launch advert counts down). In the
// embedded mode no launch window is made and every request does nothing. Main thread only.
class XQLaunchWindowManager {
public:
    static XQLaunchWindowManager& sharedManager();

    XQLaunchWindowManager(const XQLaunchWindowManager&) = delete;
    XQLaunchWindowManager& operator=(const XQLaunchWindowManager&) = delete;

    // The launch window while it exists, else none.
    std::shared_ptr<XQLaunchWindow> launchWindow() const { return m_launchWindow; }
    bool isShowLaunchWindow() const { return static_cast<bool>(m_launchWindow); }

    // Stand-alone mode, while no launch window exists: turns the status bar to the side of the
    // initial interface orientation, makes a launch window with the main screen's bounds, keeps
    // it and makes it key and visible.
    void initLaunchView();
    // removeLaunchViewWithAnimation without a transition.
    void removeLaunchView();
    // Takes the launch window down with the animation dictionary ({"type", "subType",
    // "duration"}, or anything else for none) when the removal is allowed; the window is dropped
    // once it is down.
    void removeLaunchViewWithAnimation(const base::Value& animation);
    // removeLaunchView unless the main widget's preference "autoLaunch" (default true) is false;
    // then the launch window stays until a page calls removeLaunchView.
    void removeLaunchViewIfAutoLaunch();
    // removeLaunchViewIfAutoLaunch after `delay` seconds, in the common run-loop modes (the
    // delegate schedules it when it begins building the main window, 3 s by default).
    void scheduleRemoveLaunchViewIfAutoLaunch(double delay = 3);
    // Drops a scheduled removeLaunchViewIfAutoLaunch that has not run yet.
    void cancelRemoveLaunchViewIfAutoLaunch();
    // A page's showLaunchView: a new launch window, only when it would show a launch advert.
    void showLaunchView();
    // Lays the view on top of the launch window; nothing without one.
    void addCustomLaunchView(const std::shared_ptr<ui::View>& view);

    // A tap on a launch advert that links to a page: the application delegate's showAdView:,
    // which it installs here (the advert page belongs to the advert service). Without one the
    // tap only logs that the page is not available.
    void showAdView(const std::string& url);
    void setAdPageOpener(std::function<void(const std::string& url)> opener)
    {
        m_adPageOpener = std::move(opener);
    }

    // Whether the engine runs embedded in a host (XQEngine::isNativeSDK); tests replace it.
    static base::HookPoint<bool()>& embeddedMode();

    // Tests: drops the launch window (hidden), the pending automatic removal and the opener.
    void resetForTesting();

private:
    XQLaunchWindowManager() = default;
    void fixStatusBarOrientation();

    std::shared_ptr<XQLaunchWindow> m_launchWindow;
    std::function<void(const std::string&)> m_adPageOpener;
};
