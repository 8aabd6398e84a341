#pragma once

#include "platform/base/Value.h"

#include <memory>

namespace ui {
class View;
class Window;
}
class XQAppDelegate;

// The launch of the application delegate: the launch window (stand-alone), the privacy-consent
// gate, the launch work up to the main window whose first widget container loads the start
// page, and the services started after it. Also builds the launch and main windows again for
// the restart in place. Main thread.
class XQLaunchSequence {
public:
    // The delegate whose URL and notification intake and handlers take part in the launch.
    explicit XQLaunchSequence(XQAppDelegate& delegate);
    ~XQLaunchSequence();
    XQLaunchSequence(const XQLaunchSequence&) = delete;
    XQLaunchSequence& operator=(const XQLaunchSequence&) = delete;

    // application:didFinishLaunchingWithOptions:: shows the launch window (stand-alone), passes
    // the privacy-consent gate, runs the launch work and starts the services.
    void didFinishLaunchingWithOptions(const base::Value& launchOptions);
    // The launch work, in order: the module classes' launch hooks, the launch URL, the main
    // window with the first widget container (stand-alone), the IDE sync service, the launch
    // notification (as clicked), every registered handler's
    // application:didFinishLaunchingWithOptions:, then the delegate proxy.
    void xqApplication(const base::Value& launchOptions);
    // Statistics, then (stand-alone) the enterprise authorisation check.
    void startCloudService();
    // Stand-alone: hides and shows the status bar once unless "UIStatusBarHidden" is true.
    void fixLandscapeStatusBar();
    // Stand-alone, while no launch window exists: the launch window, key and visible.
    void initLaunchView();
    // Stand-alone: a new main window whose root is the main widget's container, key and
    // visible, its first page loading; the launch window goes 3 s later unless "autoLaunch" is
    // false. The old main window is detached and hidden.
    void initMainView();
    // Stand-alone restart without a main widget: the main window is detached, hidden and dropped
    // with its pages and the frames-per-second label, and no removal of the launch window that
    // was scheduled for it is left, so the launch window stays on screen.
    void releaseMainWindow();
    // The frames-per-second label on the main window when the main widget's "showFpsInfo" is
    // true (and the label is available).
    void showFpsInfo();
    // Keeps the frames-per-second label above a widget that opened or closed.
    void currentWidgetDidChange();
    // The IDE sync service 1.5 s later, in a developer-preview build or with enableWifiSync.
    void startIDEService();

    // The launch work has run (it waits while a consent page holds it back).
    bool launchWorkDone() const { return m_launchWorkDone; }
    // The services have started (they wait for consent when the widget asks for it).
    bool servicesStarted() const { return m_servicesStarted; }

    // The main window (stand-alone), else none.
    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    const std::shared_ptr<ui::View>& fpsLabel() const { return m_fpsLabel; }

private:
    void buildMainContainer(const std::shared_ptr<ui::Window>& window);
    void showCustomLoaderMessage(const std::shared_ptr<ui::Window>& window);

    XQAppDelegate& m_delegate;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::View> m_fpsLabel;
    bool m_launchWorkDone = false;
    bool m_servicesStarted = false;
};
