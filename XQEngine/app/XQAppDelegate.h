#pragma once

#include "XQEngine/app/XQAppDelegateMessages.h"
#include "XQEngine/app/XQAppHandlers.h"
#include "XQEngine/app/XQLaunchSequence.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/app/XQNotificationIntake.h"
#include "XQEngine/app/XQProcessPreparation.h"
#include "XQEngine/app/XQURLIntake.h"
#include "XQEngine/app/XQUserAgentStore.h"
#include "XQEngine/widget/XQAppDelegateBase.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Notification;
}
namespace ui {
class View;
class ViewController;
class Window;
}
class XQWidgetController;

// The engine's application delegate: one per process (the first one made), found with
// appDelegate(). Making it prepares the process (XQProcessPreparation), reads the main widget's
// user agent (XQUserAgentStore), starts the module registry and registers the permission service
// (XQPermissionManager) as the first application handler; launching runs the launch
// sequence (XQLaunchSequence). It also lays the sign-in and advert pages over the root
// container and restarts the engine in place. The platform's application events reach it by
// selector (XQAppDelegateSlot, XQAppDelegateProxy) and go to its collaborators: opening URLs and
// universal links to the URL intake (XQURLIntake), remote and local notifications to the
// notification intake (XQNotificationIntake); the registered application handlers and the
// delegate proxy live in XQAppHandlers. It answers the return to the foreground, orientation and
// keyboard extension questions itself. Main thread.
class XQAppDelegate : public XQAppDelegateBase, public std::enable_shared_from_this<XQAppDelegate> {
public:
    // The singleton: the first delegate made in the process, or null before there is one.
    static std::shared_ptr<XQAppDelegate> appDelegate();
    // Makes a delegate (the class's factory, so XQEngine and the process entry make it by
    // name). The first one becomes the singleton and prepares the process; a later one does
    // none of that and leaves the singleton alone.
    static std::shared_ptr<XQAppDelegate> create();
    XQAppDelegate();
    ~XQAppDelegate() override;

    // The collaborators ------------------------------------------------------------------------
    XQProcessPreparation& process() { return m_process; }
    XQLaunchSequence& launch() { return m_launch; }
    XQAppHandlers& handlers() { return m_handlers; }
    XQURLIntake& urls() { return m_urls; }
    XQNotificationIntake& notifications() { return m_notifications; }
    XQUserAgentStore& userAgents() { return *m_userAgents; }
    // The launch window, its removal and the launch advert (one per process).
    static XQLaunchWindowManager& launchWindows() { return XQLaunchWindowManager::sharedManager(); }

    // The platform's application:didFinishLaunchingWithOptions:: the launch sequence; always
    // true.
    bool didFinishLaunchingWithOptions(const base::Value& launchOptions) override;

    // Sign-in and advert pages -----------------------------------------------------------------
    // The answer of the enterprise check: a sign-in page URL is pushed over the root container,
    // which starts loading when that page closes; none or "" starts the root container now. The
    // launch window is asked to go in both cases.
    void showAuthView(const std::optional<std::string>& url);
    // The landing page of a tapped launch advert, pushed over the root container.
    void showAdView(const std::string& url);

    // Restart in place -------------------------------------------------------------------------
    // "willRebootApp" to observers, cached windows and global data dropped, the launch URL and
    // clicked notification forgotten, the widgets chosen again; stand-alone, a new launch window
    // and main window (none when no main widget is left); then the IDE service and statistics
    // (these only once consent started them). While the launch work waits for consent, only the
    // widgets are chosen again: the consent page stays and the launch work builds the one main
    // window when consent comes.
    void rebootApp();
    // A restart is due at the next return to the foreground.
    bool needRebootApp() const { return m_needRebootApp; }
    void setNeedRebootApp() { m_needRebootApp = true; }

    // Windows ----------------------------------------------------------------------------------
    // The main window (stand-alone), else none.
    const std::shared_ptr<ui::Window>& window() const { return m_launch.window(); }
    // The main window, else the application's key window.
    std::shared_ptr<ui::Window> keyWindow() const;
    // The launch window while it exists, else keyWindow.
    std::shared_ptr<ui::Window> topWindow() const;

    // Foreground, orientations, extensions, status bar -----------------------------------------
    // applicationWillEnterForeground:: a restart that fell due in the background runs now
    // (stand-alone mode; embedded mode only forgets it).
    void applicationWillEnterForeground();
    // application:supportedInterfaceOrientationsForWindow:: all orientations in stand-alone
    // mode; else the host delegate's answer, else the information keys'.
    unsigned supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>& window);
    // application:shouldAllowExtensionPointIdentifier:: keyboards follow the main widget's
    // preference "allowKeyboardExtension" (default true); everything else is allowed.
    bool shouldAllowExtensionPointIdentifier(const std::string& extensionPointIdentifier);
    // The status bar as it was when a window last became visible; it comes back so once a
    // full-screen player's window is hidden.
    bool statusBarHidden() const { return m_statusBarHidden; }

    // Main widget ------------------------------------------------------------------------------
    base::Value features() const;
    std::optional<base::Value> getFeatureByName(const base::Value& featureName) const;
    std::optional<std::string> securityValueForKey(std::string_view name) const;

    // Open sub-widget containers, the front-most last.
    std::vector<std::shared_ptr<XQWidgetController>>& widgetControllers() { return m_widgetControllers; }
    const std::shared_ptr<ui::ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ui::ViewController> controller)
    {
        m_rootViewController = std::move(controller);
    }
    // The application-wide blur overlay of the bridge.
    const std::shared_ptr<ui::View>& blurEffectView() const { return m_blurEffectView; }
    void setBlurEffectView(std::shared_ptr<ui::View> view) { m_blurEffectView = std::move(view); }

    // The device's system version as a number ("15.0" is 15).
    static double systemVersion();

    // Tests: forgets the singleton and the proxy, so that the next create() prepares again.
    static void resetForTesting();

private:
    void init();
    void connectEngineServices();
    void observeWindowVisibility();
    void observeWidgetChanges();
    // Forgets the widget controllers and the root, and chooses the main widget again.
    void cleanAndRefreshWidget();
    // The window notifications: the status bar comes back as it was once a full-screen player's
    // window is hidden.
    void handleWindowDidBecomeVisible(const base::Notification& notification);
    void handleWindowDidBecomeHidden(const base::Notification& notification);

    XQProcessPreparation m_process;
    XQAppHandlers m_handlers { *this };
    XQURLIntake m_urls { m_handlers };
    XQNotificationIntake m_notifications { m_handlers };
    std::shared_ptr<XQUserAgentStore> m_userAgents = std::make_shared<XQUserAgentStore>();
    XQLaunchSequence m_launch { *this };
    bool m_statusBarHidden = false;
    bool m_needRebootApp = false;

    std::vector<std::shared_ptr<XQWidgetController>> m_widgetControllers;
    std::shared_ptr<ui::ViewController> m_rootViewController;
    std::shared_ptr<ui::View> m_blurEffectView;
};
