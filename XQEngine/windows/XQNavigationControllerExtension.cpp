/*
 * Connects the toolkit's navigation controllers to the engine's rules and looks up windows by
 * name. install() registers two hooks: one answers screen preference questions with the visible
 * controller, the other sends back button presses to navigationBarShouldPopItem(), which asks the
 * top controller before popping. Apart from the flag that guards install(), nothing is stored
 * here; each call works on the controller it is given.
 */
#include "XQEngine/windows/XQNavigationControllerExtension.h"

#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

void XQNavigationControllerExtension::install()
{
    // Later calls find the flag set and leave the hooks alone. It is a plain bool without a lock,
    // which relies on the main thread rule.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    ui::NavigationController::childForScreenPreferences().install(
        [](const ui::NavigationController& controller) { return controller.visibleViewController(); });
    ui::NavigationController::shouldPopItemOnBackButton().install(
        [](ui::NavigationController& controller, ui::NavigationBar& bar, ui::NavigationItem& item) {
            return navigationBarShouldPopItem(controller, bar, item);
        });
}

std::shared_ptr<ui::ViewController> XQNavigationControllerExtension::childViewControllerForStatusBarHidden(
    const ui::NavigationController& controller)
{
    return controller.visibleViewController();
}

std::shared_ptr<ui::ViewController> XQNavigationControllerExtension::childViewControllerForStatusBarStyle(
    const ui::NavigationController& controller)
{
    return controller.visibleViewController();
}

std::shared_ptr<ui::ViewController>
XQNavigationControllerExtension::childViewControllerForHomeIndicatorAutoHidden(
    const ui::NavigationController& controller)
{
    return controller.visibleViewController();
}

std::shared_ptr<ui::ViewController>
XQNavigationControllerExtension::childViewControllerForScreenEdgesDeferringSystemGestures(
    const ui::NavigationController& controller)
{
    return controller.visibleViewController();
}

std::shared_ptr<XQWebViewController> XQNavigationControllerExtension::getWindow(
    const ui::NavigationController& controller, const base::Value& name)
{
    if (!name.is_string() || name.get_ref<const std::string&>().empty())
        return nullptr;
    const std::string& text = name.get_ref<const std::string&>();
    // A pane is only remembered while the search goes on, because a window higher in the stack
    // takes precedence over it. For "x" in a stack of A with pane x, B with pane x and a window x,
    // the window is returned; without that window it is B's pane, which overwrote A's.
    std::shared_ptr<XQWebViewController> pane;
    auto stack = controller.viewControllers();
    for (const auto& entry : stack) {
        auto window = std::dynamic_pointer_cast<XQWebViewController>(entry);
        if (!window)
            continue;
        if (window->ctrlName() == text)
            return window;
        auto children = window->childViewControllers();
        for (const auto& child : children) {
            auto childWindow = std::dynamic_pointer_cast<XQWebViewController>(child);
            if (childWindow && childWindow->ctrlName() == text) {
                pane = childWindow;
                break;
            }
        }
    }
    return pane;
}

bool XQNavigationControllerExtension::navigationBarShouldPopItem(
    ui::NavigationController& controller, ui::NavigationBar& bar, ui::NavigationItem& /*item*/)
{
    size_t controllers = controller.viewControllers().size();
    size_t items = bar.items().size();
    // With, say, 2 controllers and 3 items, the controller is already gone and only the bar lags
    // behind. Popping here as well would remove a second page.
    if (controllers < items)
        return true;
    auto top = controller.topViewController();
    // Without a top controller there is nobody to refuse. The pop is made on the controller, and
    // false keeps the bar from popping its item on its own.
    if (!top || XQViewControllerExtension::navigationShouldPopOnBackButton(*top)) {
        controller.popViewController(true);
        return false;
    }
    // The press dimmed the back button; it comes back to full opacity.
    for (const auto& subview : bar.subviews()) {
        if (subview->alpha() < 1) {
            // Held weakly so that the pending animation does not keep a removed bar subview alive.
            std::weak_ptr<ui::View> weakSubview = subview;
            ui::View::animate(backButtonRestoreDuration, [weakSubview] {
                if (auto view = weakSubview.lock())
                    view->setAlpha(1);
            });
        }
    }
    return false;
}
