// The application delegate's work on the running start-up: the enterprise sign-in page and the
// launch advert's page over the root container, and the restart in place.

#include "XQEngine/app/XQAppDelegate.h"
#include "XQEngine/app/XQAppDelegateServices.h"
#include "XQEngine/app/XQLaunchWindow.h"
#include "XQEngine/app/XQLaunchWindowManager.h"
#include "XQEngine/bridge/KIVEventCenter.h"
#include "XQEngine/bridge/XQWebCache.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQGlobalData.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace {

constexpr const char* signInWindowName = "XQMSMAuth";

std::shared_ptr<ui::ViewController> rootOf(const std::shared_ptr<ui::Window>& window)
{
    return window ? window->rootViewController() : nullptr;
}

} // namespace

// Sign-in and advert pages --------------------------------------------------------------------------

void XQAppDelegate::showAuthView(const std::optional<std::string>& url)
{
    auto root = rootOf(window());
    auto container = std::dynamic_pointer_cast<KIVWidgetContainer>(root);
    if (url && !url->empty()) {
        base::Value attributes {
            { "name", signInWindowName },
            { "url", *url },
            { "bgColor", "#fff" },
            { "slidBackEnabled", false },
        };
        auto signIn = std::make_shared<KIVWindowContainer>();
        signIn->setWidget(XQWidget::mainWidget());
        signIn->setCtrlName(signInWindowName);
        signIn->setCtrlType(XQWindowKind::Window);
        signIn->setWgtCtrl(container);
        signIn->setAttributeDict(attributes);
        // The widget's own first page loads once the sign-in page has closed.
        std::weak_ptr<KIVWidgetContainer> weakContainer = container;
        signIn->setCloseHandler([weakContainer] {
            if (auto loading = weakContainer.lock())
                loading->startLoad();
        });
        signIn->startLoad();
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root))
            navigation->pushViewController(signIn, false);
    } else if (container) {
        container->startLoad();
    }
    base::RunLoop::main().performAfter(0, [] {
        if (appDelegate())
            XQLaunchWindowManager::sharedManager().removeLaunchView();
    });
}

void XQAppDelegate::showAdView(const std::string& url)
{
    base::Value attributes {
        { "name", "ad" },
        { "url", url },
        { "bgColor", "#fff" },
        { "slidBackEnabled", true },
        { "useWKWebView", true },
        { "scrollToTop", true },
        { "historyGestureEnabled", true },
    };
    if (url.starts_with("http://") || url.starts_with("https://"))
        attributes["progress"] = base::Value { { "type", "page" } };

    auto root = rootOf(window());
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root);
    if (!navigation) {
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root))
            navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    }
    if (!navigation)
        return;
    auto page = XQAppDelegateServices::makeAdWindow()(attributes);
    if (!page)
        return;
    page->setWgtCtrl(std::dynamic_pointer_cast<KIVWidgetContainer>(navigation));
    page->startLoad();
    navigation->pushViewController(page, false);
}

// Restart in place ------------------------------------------------------------------------------------

void XQAppDelegate::rebootApp()
{
    KIVEventCenter::defaultCenter()->sendEventWithName(std::string("willRebootApp"), std::nullopt);
    XQWindowCache::cleanAllCachedWindow();
    XQGlobalData::globalData()->removeAllObjects();
    m_notifications.setNoticeClickedUserInfo(std::nullopt);
    m_urls.forget();

    // Before consent nothing of the main widget runs: the launch work still waits for it and
    // builds the one main window then; the consent page and the launch window stay.
    if (!m_launch.launchWorkDone()) {
        cleanAndRefreshWidget();
        return;
    }
    if (XQEngine::engine()->isNativeSDK()) {
        cleanAndRefreshWidget();
    } else {
        m_launch.initLaunchView();
        cleanAndRefreshWidget();
        // Without a main widget the launch window stays and the old main window goes with its
        // pages; no new one is built.
        if (!XQWidget::mainWidget()) {
            m_launch.releaseMainWindow();
            return;
        }
        m_launch.initMainView();
        m_launch.showFpsInfo();
    }
    m_launch.startIDEService();
    // Statistics start again only once consent let them start at all.
    if (m_launch.servicesStarted() && XQAppDelegateServices::enableReport()())
        XQAppDelegateServices::startStatistic()();
}

void XQAppDelegate::cleanAndRefreshWidget()
{
    m_widgetControllers.clear();
    m_rootViewController.reset();
    auto& manager = XQWgtManager::manager();
    manager.refreshMainWidget();
    if (manager.takeEffect())
        XQWebCache::setDisabled(true);
}
