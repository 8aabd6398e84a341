// The kiv methods of how the page's window is presented: popover windows on tablets, the screen
// orientation, the status bar and the light or dark appearance.

#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/operations/XQKIVUIComponentPlacement.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cstdlib>

namespace {

// The platform's appearance and status-bar content styles exist from system version 13.
bool hasAppearances()
{
    // The number the version string starts with decides. A string without one counts as 0, so it
    // is treated as a system older than 13.
    return base::leadingNumber(XQAppUtils::getSystemVersion()).value_or(0) >= 13;
}

// The page's window takes a new status bar style inside a view animation this long.
constexpr double statusBarStyleAnimationDuration = 0.3;

// The popover that openPopoverWin presented last, until it is dismissed.
std::shared_ptr<ui::PopoverController>& presentedPopover()
{
    // One slot for the whole process, shared by every page's XQKIV. It holds a strong reference,
    // so the controller lives at least until the slot is reset or takes a newer popover.
    static std::shared_ptr<ui::PopoverController> popover;
    return popover;
}

} // namespace

// Reads the presented mark that openPopoverWin puts on the container it makes, so it holds for
// both the form sheet and the anchored popover. A page without a window or container counts as not
// presented.
bool XQKIV::isCurrentInPopoverWindow() const
{
    auto window = pageWindow();
    auto controller = window ? window->wgtCtrl() : nullptr;
    return controller && controller->isPresented();
}

void XQKIV::jsmethod_openPopoverWin(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto window = pageWindow();
    std::string name = stringValueForKey(param, "name", std::string());
    std::string url = stringValueForKey(param, "url", std::string());
    // These refusals are silent: the page gets no callback. A page already inside a presented
    // window can't open another from there.
    if (!XQAppUtils::popoverSupported() || isCurrentInPopoverWindow() || !window || name.empty()
        || url.empty())
        return;
    // A window of the popover's size is made: no larger than a surface the engine makes.
    auto side = [&param](std::string_view key, int64_t defaultSide) {
        auto length = numberValueForKey(param, key, base::NumberKind::Length);
        // The cap is applied before the conversion to an integer. There is no lower bound here, so
        // zero and negative lengths pass through to the checks below.
        return length ? base::boundedInteger<int64_t>(std::min(*length, base::limits::maxSurfaceSide))
                      : defaultSide;
    };
    int64_t width = side("width", defaultPopoverWidth);
    int64_t height = side("height", defaultPopoverHeight);
    // Each side falls back on its own: a width of -20 with a height of 400 gives the default width
    // and keeps 400.
    if (width < 1)
        width = defaultPopoverWidth;
    if (height < 1)
        height = defaultPopoverHeight;

    // `popover` is the window that loads the page, and `container` is the controller around it
    // that gets presented. The platform's own popover controller is made further down, and only
    // for the anchored style.
    auto popover = std::make_shared<KIVWindowContainer>();
    popover->setWidget(widget());
    popover->setCtrlType(XQWindowKind::Window);
    popover->setCtrlName(name);
    auto container = std::make_shared<KIVWidgetContainer>();
    container->setViewControllers({ popover }, false);
    container->setWidget(window->widget());
    auto opener = std::dynamic_pointer_cast<XQWidgetController>(window->wgtCtrl());
    if (opener) {
        container->setWgtParam(opener->wgtParam());
        container->setOrientationController(opener->orientationController());
        // Copies the opener's override, so a light or dark style set on the opener's container
        // carries over to the new window.
        if (hasAppearances())
            container->setOverrideInterfaceStyle(opener->overrideInterfaceStyle());
    }
    // From here isCurrentInPopoverWindow is true for the page inside, which lets it call
    // closePopoverWin. It is set before startLoad, so the page finds it in place however early its
    // script asks.
    container->setIsPresented(true);
    // Windows draw their own bar; and the page lays out at the size it is shown at from its first
    // layout on.
    container->setNavigationBarHidden(true);
    const ui::Size popoverSize { static_cast<double>(width), static_cast<double>(height) };
    container->view()->setFrame(ui::Rect(0, 0, popoverSize.width, popoverSize.height));
    container->view()->layoutIfNeeded();
    // isCurrentInPopoverWindow and closePopoverWin reach the container through this link, so it
    // too has to be there before the load starts.
    popover->setWgtCtrl(container);
    if (auto page = xqWebView())
        popover->setOpenBaseUrl(page->url());
    // `url` was only checked for being empty; the window receives it here, with the rest of the
    // page's parameters.
    popover->setAttributeDict(param);
    popover->startLoad();
    // Only the exact text "popover" leads to the anchored form; a missing or unknown style gives
    // the form sheet. This path leaves presentedPopover alone, so such a window is closed through
    // its container.
    if (stringValueForKey(param, "style", std::string("default")) != "popover") {
        container->setPreferredContentSize(popoverSize);
        container->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        container->setModalTransitionStyle(ui::ModalTransitionStyle::CoverVertical);
        window->presentViewController(container, true);
        return;
    }

    // Anchored to a rectangle of the page's web view (20 by 20 from its centre unless the page
    // gives one), in the view of the page's window.
    auto windowView = window->view();
    auto webView = xqkivui::pageWebView(*context);
    ui::Rect anchor;
    if (webView) {
        ui::Size size = webView->bounds().size;
        XQRect fallback { size.width / 2, size.height / 2, 20, 20 };
        XQRect rect = rectValueForKey(param, "arrowRect", fallback, size.width, size.height);
        // The rectangle is in the web view's coordinates, while the popover is presented from the
        // window's view. Unconverted, the arrow would be off by the web view's position in that
        // view.
        anchor = webView->convertRectToView(ui::Rect { rect.x, rect.y, rect.width, rect.height }, windowView.get());
    } else {
        // Without a web view there is nothing to measure "arrowRect" against, so it is not read.
        ui::Size size = windowView->bounds().size;
        anchor = ui::Rect(size.width / 2, size.height / 2, 20, 20);
    }
    unsigned directions
        = ui::popoverArrowDirectionsNamed(stringValueForKey(param, "arrowDirection", std::string()));
    auto popoverController = ui::PopoverController::create(container);
    presentedPopover() = popoverController;
    // The identity check matters when an older popover reports its dismissal after a newer one has
    // taken the slot: the newer one stays. The handler captures nothing, so it doesn't keep the
    // controller alive.
    popoverController->setDidDismissHandler([](ui::PopoverController& dismissed) {
        if (presentedPopover().get() == &dismissed)
            presentedPopover().reset();
    });
    if (auto color = XQColor::colorFromNSString(stringValueForKey(param, "bgColor", std::string())))
        popoverController->setBackgroundColor(*color);
    popoverController->setPopoverContentSize(popoverSize);
    popoverController->presentPopoverFromRect(anchor, *windowView, directions, true);
}

void XQKIV::jsmethod_closePopoverWin(const std::shared_ptr<XQModuleMethodContext>&)
{
    if (!XQAppUtils::popoverSupported() || !isCurrentInPopoverWindow())
        return;
    // `popover` refers to the shared slot itself, so the reset below empties it without waiting
    // for the dismiss handler. A form sheet, which is never in the slot, is dismissed through the
    // container further down.
    if (auto& popover = presentedPopover(); popover && popover->isPopoverVisible()) {
        popover->dismissPopover(false);
        popover.reset();
        return;
    }
    auto window = pageWindow();
    auto container = window ? std::dynamic_pointer_cast<XQWidgetController>(window->wgtCtrl()) : nullptr;
    if (container)
        container->dismissViewController(true);
}

void XQKIV::jsmethod_setScreenOrientation(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (auto window = pageWindow(); window && context)
        window->setScreenOrientation(context->param());
}

void XQKIV::jsmethod_setStatusBarStyle(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    std::string name = stringValueForKey(param, "style", std::string("light"));
    // Before version 13 there is no DarkContent, and Default is the style with dark text. Names
    // other than "dark" give light content.
    ui::StatusBarStyle style = name == "dark"
        ? (hasAppearances() ? ui::StatusBarStyle::DarkContent : ui::StatusBarStyle::Default)
        : ui::StatusBarStyle::LightContent;
    bool animated = boolValueForKey(param, "animated", true);
    ui::Application::shared().setStatusBarStyle(style, animated);
    if (auto window = pageWindow()) {
        std::weak_ptr<XQWebViewController> weakWindow = window;
        // Without animation the duration is 0, but the change takes the same path. The weak
        // reference keeps the block from prolonging the window's life.
        ui::View::animate(animated ? statusBarStyleAnimationDuration : 0, [weakWindow, style] {
            if (auto target = weakWindow.lock())
                target->setStatusBarStyle(style);
        });
    }
}

base::Value XQKIV::jsmethod_sync_setFullScreen(const std::shared_ptr<XQModuleMethodContext>& context)
{
    // The answer is true in every case, even when nothing changes, so the page can't learn from it
    // whether the bar was switched.
    if (!context)
        return true;
    base::Value param = context->param();
    std::weak_ptr<XQModule> weakSelf = weak_from_this();
    XQRunOnMainThread([weakSelf, param] {
        auto& application = ui::Application::shared();
        bool current = application.isStatusBarHidden();
        // The current state is the default, so a call without "fullScreen" ends at the comparison
        // below and changes nothing.
        bool fullScreen = boolValueForKey(param, "fullScreen", current);
        if (fullScreen == current)
            return;
        std::string name = stringValueForKey(param, "animation", std::string());
        ui::StatusBarAnimation animation = name == "none" ? ui::StatusBarAnimation::None
            : name == "slide"                             ? ui::StatusBarAnimation::Slide
                                                          : ui::StatusBarAnimation::Fade;
        // The bar on screen plays the page's animation.
        ui::StatusBar::shared().hiddenDidChange(fullScreen, animation);
        // The next call reads this flag back as `current`. It is set even when the page has gone
        // in the meantime; only the window's own update needs the page.
        application.setStatusBarHidden(fullScreen);
        auto self = std::dynamic_pointer_cast<XQKIV>(weakSelf.lock());
        if (auto window = self ? self->pageWindow() : nullptr)
            window->setStatusBarHidden(fullScreen, animation);
        XQWebView::statusBarHiddenDidChange();
    });
    return true;
}

XQValue XQKIV::jsmethod_sync_setInterfaceStyle(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context || !hasAppearances())
        return {};
    auto name = stringValueForKey(context->param(), "style");
    if (!name)
        return {};
    // Any style but "dark" pins light; no value hands the choice back to the system.
    ui::InterfaceStyle style = *name == "dark" ? ui::InterfaceStyle::Dark : ui::InterfaceStyle::Light;
    std::string target = stringValueForKey(context->param(), "target", std::string());
    std::weak_ptr<XQModule> weakSelf = weak_from_this();
    XQRunOnMainThread([weakSelf, style, target] {
        auto self = std::dynamic_pointer_cast<XQKIV>(weakSelf.lock());
        // "app" works without the page, while the other targets do nothing once it is gone. A
        // missing or unknown target means the widget's controller.
        if (target == "app") {
            ui::Application::shared().setInterfaceStyle(style);
        } else if (target == "window") {
            if (auto window = self ? self->pageWindow() : nullptr)
                window->view()->setOverrideInterfaceStyle(style);
        } else if (auto widget = self ? self->widgetController() : nullptr) {
            widget->setOverrideInterfaceStyle(style);
        }
    });
    return {};
}

base::Value XQKIV::jsmethod_sync_getInterfaceStyle(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!hasAppearances())
        return "light";
    std::string target
        = context ? stringValueForKey(context->param(), "target", std::string()) : std::string();
    // Stays empty when the target has no window or controller. An empty optional never equals
    // Dark, so the answer is then "light".
    std::optional<ui::InterfaceStyle> style;
    if (target == "app") {
        style = ui::Application::shared().interfaceStyle();
    } else if (target == "window") {
        if (auto window = pageWindow())
            style = window->view()->effectiveInterfaceStyle();
    } else if (auto widget = widgetController()) {
        style = widget->view()->effectiveInterfaceStyle();
    }
    return style == ui::InterfaceStyle::Dark ? "dark" : "light";
}
