/*
 * Gives view controllers a navigation bar on request and keeps its default back button up to date.
 * Once install has wrapped viewWillAppear, each appearance runs XQHook_viewWillAppear, which does
 * nothing unless the controller supports the bar and already has one. The button it makes leads to
 * xq_onBack, which asks the controller before popping. Bars are kept through
 * XQViewControllerExtension, so the only state here is the install flag.
 */
#include "XQEngine/windows/XQCustomNavigationBarExtension.h"

#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/windows/XQNavigationBar.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

void XQCustomNavigationBarExtension::install()
{
    static bool installed = false;
    if (installed)
        return;
    // A second wrap would run the back-button step twice for each appearance.
    installed = true;
    ui::ViewController::viewWillAppearHook().wrap(
        [](const auto& previous, ui::ViewController& controller, bool animated) {
            // The controller's own work comes first, so a bar or title set there is seen by this
            // step.
            previous(controller, animated);
            XQHook_viewWillAppear(controller, animated);
        });
}

std::shared_ptr<XQNavigationBar> XQCustomNavigationBarExtension::xq_navigationBar(
    ui::ViewController& controller)
{
    if (!XQViewControllerExtension::supportCustomNavigationBar(controller))
        return nullptr;
    if (auto bar = XQViewControllerExtension::customNavigationBar(controller))
        return bar;
    auto bar = XQNavigationBar::create();
    bar->setTintColor(XQColor::labelBlackColor());
    bar->setViewController(controller.shared());
    // Stored before view() is called: loading the view may run code that asks for the bar again,
    // which then gets this one.
    XQViewControllerExtension::setCustomNavigationBar(controller, bar);
    controller.view()->addSubview(bar);
    return bar;
}

std::string XQCustomNavigationBarExtension::backTitle(ui::ViewController& controller)
{
    if (auto navigation = controller.navigationController()) {
        const auto& stack = navigation->viewControllers();
        auto found = std::find_if(
            stack.begin(), stack.end(), [&](const auto& entry) { return entry.get() == &controller; });
        // The bottom controller has nothing below it, and one that is not itself in the stack is
        // not found; both get the default title.
        if (found != stack.end() && found != stack.begin()) {
            const auto& below = *(found - 1);
            std::string title = below->navigationItem()->title();
            if (title.empty())
                title = below->title();
            if (!title.empty())
                return title;
        }
    }
    return engineLocalizedString("返回");
}

void XQCustomNavigationBarExtension::XQHook_viewWillAppear(ui::ViewController& controller, bool /*animated*/)
{
    if (!XQViewControllerExtension::supportCustomNavigationBar(controller))
        return;
    auto bar = XQViewControllerExtension::customNavigationBar(controller);
    if (!bar)
        return;
    auto navigation = controller.navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        bar->setBackBarButtonItem(nullptr);
        return;
    }
    if (bar->customBackButton())
        return;
    auto button = bar->backBarButtonItem();
    // The target is added only when the button is made, so repeated appearances reuse one button
    // with one handler.
    if (!button) {
        button = ui::Button::create(ui::ButtonType::System);
        button->titleLabel()->setFont(ui::Font::systemFont(backButtonFontSize));
        button->titleLabel()->setLineBreakMode(ui::LineBreakMode::truncateTail);
        auto arrow = ui::Image::fromFile(XQEngineResource::backArrowImagePath(), backArrowScale);
        button->setImage(ui::Image::withRenderingMode(arrow, ui::ImageRenderingMode::AlwaysTemplate));
        // Held weakly because the button lives in a bar inside the controller's own view; a strong
        // capture would make a cycle.
        std::weak_ptr<ui::ViewController> weakController = controller.shared();
        button->addTarget(
            [weakController](ui::Control&) {
                if (auto strong = weakController.lock())
                    xq_onBack(*strong);
            },
            ui::ControlEventTouchUpInside);
    }
    // Set again at each such appearance, since the title below may have changed; the button must
    // then be fitted anew.
    button->setTitle(backTitle(controller));
    button->sizeToFit();
    bar->setBackBarButtonItem(button);
}

void XQCustomNavigationBarExtension::xq_onBack(ui::ViewController& controller)
{
    if (!XQViewControllerExtension::navigationShouldPopOnBackButton(controller))
        return;
    auto navigation = controller.navigationController();
    // Checked again at the tap, as the stack may have shrunk since the button was set.
    if (navigation && navigation->viewControllers().size() > 1)
        navigation->popViewController(true);
}
