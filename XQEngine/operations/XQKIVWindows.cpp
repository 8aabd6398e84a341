// The kiv methods that open and close the windows of the page's widget. The stack work itself
// (reuse, cache, below, delay, transitions and their lock times) is XQWindowOpening's; these
// methods choose the window, serialise the call and handle a stack with one window left.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "XQEngine/windows/XQWindowOpening.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"

namespace {

// The window of the calling page (for a frame, the window that holds it).
std::shared_ptr<XQWebViewController> pageWindowOf(const XQModule& module)
{
    return std::dynamic_pointer_cast<XQWebViewController>(module.viewController());
}

// The stack of the page's window: the one it is on, else its widget controller's.
std::shared_ptr<ui::NavigationController> stackOf(const XQWebViewController& window)
{
    if (auto navigation = window.navigationController())
        return navigation;
    return std::dynamic_pointer_cast<ui::NavigationController>(window.wgtCtrl());
}

// Closing a window that is not on a stack: its back handler, else the end of its presentation.
void closeWindowWithoutStack(XQWebViewController& window)
{
    if (const auto& back = window.navigateBackHandler()) {
        back();
        return;
    }
    if (window.presentingViewController())
        window.dismissViewController(true);
}

// Closing the last window of a stack leaves the stack: a presented widget is dismissed, else the
// widget's back handler runs, else the top window's; else nothing happens.
void closeLastWindow(ui::NavigationController& navigation)
{
    if (navigation.presentingViewController()) {
        navigation.dismissViewController(true);
        return;
    }
    if (auto* widgetController = dynamic_cast<XQWidgetController*>(&navigation)) {
        if (const auto& back = widgetController->navigateBackHandler()) {
            back();
            return;
        }
    }
    auto top = std::dynamic_pointer_cast<XQWebViewController>(navigation.topViewController());
    if (top && top->navigateBackHandler())
        top->navigateBackHandler()();
}

} // namespace

bool XQKIV::queueWindowOperationIfLocked(
    const std::string& selector, const std::shared_ptr<XQModuleMethodContext>& context)
{
    const auto& manager = XQWindowOperationManager::defaultManager();
    // An object no shared pointer owns cannot be queued; XQWindowOpening then queues the call
    // for the calling window itself.
    auto self = weak_from_this().lock();
    if (!manager->locked() || !self)
        return false;
    // Replayed at an unlock while this object lives (the manager holds it weakly).
    manager->addOperationWithTarget(self, selector, XQValue(context));
    return true;
}

void XQKIV::jsmethod_openWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || queueWindowOperationIfLocked("jsmethod_openWin:", context))
        return;
    auto window = pageWindowOf(*this);
    if (!window)
        return;
    // New windows resolve their relative addresses against the calling page (a frame's own).
    std::optional<std::string> baseUrl;
    if (auto page = xqWebView())
        baseUrl = page->url();
    XQWindowOpening().openWindow(window, context->param(), baseUrl);
}

void XQKIV::jsmethod_closeWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || queueWindowOperationIfLocked("jsmethod_closeWin:", context))
        return;
    auto window = pageWindowOf(*this);
    if (!window)
        return;
    auto navigation = stackOf(*window);
    if (!navigation) {
        closeWindowWithoutStack(*window);
        return;
    }
    // With one window left the name does not matter: nothing is popped.
    if (navigation->viewControllers().size() == 1) {
        closeLastWindow(*navigation);
        return;
    }
    auto result = XQWindowOpening().closeWindow(window, context->param());
    if (result == XQWindowOpening::Result::Closed || result == XQWindowOpening::Result::Removed)
        XQWindowOpening::endEditing(*window);
}
