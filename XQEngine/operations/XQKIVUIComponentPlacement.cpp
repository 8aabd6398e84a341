/*
 * Works out where the interface operation's methods put what they show. The page's controller and
 * web view are reached through the call's module, and come back null when there is no module or
 * the object is of another type. Windows are taken from the application instead. boxPlacement
 * combines controller and web view into a parent view and a frame in that view's own coordinates.
 */
#include "XQEngine/operations/XQKIVUIComponentPlacement.h"

#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebViewSupportLayer.h"
#include "XQEngine/elements/XQElementWindows.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace xqkivui {

std::shared_ptr<ui::ViewController> pageController(const XQModuleMethodContext& context)
{
    auto module = context.module();
    return module ? std::dynamic_pointer_cast<ui::ViewController>(module->viewController()) : nullptr;
}

std::shared_ptr<ui::View> pageWebView(const XQModuleMethodContext& context)
{
    auto module = context.module();
    return module ? std::dynamic_pointer_cast<ui::View>(module->xqWebView()) : nullptr;
}

std::vector<std::string> texts(const base::Value& array)
{
    std::vector<std::string> result;
    for (const auto& entry : array)
        result.push_back(entry.is_string() ? entry.get<std::string>() : stringValueOf(entry, entry.dump()));
    return result;
}

std::shared_ptr<ui::View> applicationWindow()
{
    return XQElementWindows::applicationWindow()();
}

std::shared_ptr<ui::View> windowAboveKeyboard()
{
    // The topmost window below the alert level: an alert (a prompt's field brings the keyboard
    // up) keeps its own window, which the next alert's hand-back may drop at any time.
    auto windows = ui::Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden() && (*it)->windowLevel() < ui::WindowLevelAlert)
            return *it;
    }
    return applicationWindow();
}

BoxPlacement boxPlacement(const XQModuleMethodContext& context, bool cover, double side)
{
    auto controller = pageController(context);
    if (!controller)
        return {};
    auto pageView = controller->view();
    auto webView = pageWebView(context);
    if (cover || !webView)
        return { pageView, pageView->bounds() };
    ui::Rect bounds = pageView->bounds();
    ui::Rect box { bounds.x() + (bounds.width() - side) / 2, bounds.y() + (bounds.height() - side) / 2, side,
        side };
    ui::Rect frame = pageView->convertRectToView(box, webView.get());
    // The height comes from the page's centre, converted into web view coordinates, but the
    // horizontal position is recomputed from the web view's own width: 375 wide with a side of 100
    // gives 137.5.
    frame.origin.x = webView->bounds().width() / 2 - side / 2;
    return { webView, frame };
}

} // namespace xqkivui
