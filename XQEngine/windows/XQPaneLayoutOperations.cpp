/*
 * Carries out the drawer and slide layout calls on the window stack. Drawer calls find their
 * layout from the calling window itself, while slide calls look it up by name on the caller's
 * stack. A slide layout is built before it is pushed, so a shared weak slot makes it reachable for
 * calls that arrive during the build; openSlidLayout() fills and clears the slot, and
 * slidLayoutForCall() reads it when the stack has no match.
 */
#include "XQEngine/windows/XQPaneLayoutOperations.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQDrawerLayoutController.h"
#include "XQEngine/windows/XQSlidLayoutController.h"
#include "XQEngine/windows/XQViewControllerExtension.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "platform/ui/NavigationController.h"

#include <algorithm>

namespace {

// Set only while a new slide layout builds its panes.
std::weak_ptr<XQSlidLayoutController>& slidLayoutBeingOpened()
{
    // Weak, so the slot does not own the layout; lock() gives null whenever no layout is being
    // built.
    static std::weak_ptr<XQSlidLayoutController> layout;
    return layout;
}

std::string slidLayoutName(const base::Value& params)
{
    std::string name = stringValueForKey(params, "name", "");
    // An empty name counts as missing. Opening and all later slide calls share this rule, so a
    // layout opened with "" is found again by a call that has no name at all.
    return name.empty() ? XQPaneLayoutOperations::defaultSlidLayoutName : name;
}

std::shared_ptr<XQSlidLayoutController> slidLayoutInStack(
    const ui::NavigationController& navigation, const std::string& name)
{
    for (const auto& controller : navigation.viewControllers()) {
        // An ordinary window that happens to carry the same name is passed over by the cast.
        auto layout = std::dynamic_pointer_cast<XQSlidLayoutController>(controller);
        if (layout && layout->ctrlName() == name)
            return layout;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<KIVWindowContainer> XQPaneLayoutOperations::paneWindow(const XQWebViewController& layout,
    const base::Value& attributes, const std::optional<std::string>& baseUrl)
{
    auto pane = std::make_shared<KIVWindowContainer>();
    pane->setWidget(layout.widget());
    pane->setCtrlName(stringValueForKey(attributes, "name", ""));
    // closeDrawerPane() relies on this kind to recognise a pane and go up to its layout.
    pane->setCtrlType(XQWindowKind::LayoutPane);
    pane->setWgtCtrl(layout.wgtCtrl());
    pane->setOpenBaseUrl(baseUrl);
    pane->setAttributeDict(attributes);
    return pane;
}

// Drawer layouts -----------------------------------------------------------------------------------

XQWindowOpening::Result XQPaneLayoutOperations::openDrawerLayout(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params,
    const std::optional<std::string>& baseUrl, std::shared_ptr<XQWindowOperationManager> manager)
{
    XQWindowOpening opening(std::move(manager));
    // The opening runs as for any window; the factory just makes it create a drawer layout
    // controller.
    opening.setWindowFactory([] { return XQDrawerLayoutController::init(); });
    return opening.openWindow(caller, params, baseUrl);
}

bool XQPaneLayoutOperations::openDrawerPane(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    // The cast also yields null for a null caller, so both cases end in false. A pane is not
    // traced to its layout here, unlike in closeDrawerPane().
    auto layout = std::dynamic_pointer_cast<XQDrawerLayoutController>(caller);
    if (!layout)
        return false;
    layout->openDrawerPane(params);
    return true;
}

bool XQPaneLayoutOperations::closeDrawerPane(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    if (!caller)
        return false;
    std::shared_ptr<ui::ViewController> window = caller;
    // A pane's layout is its parent controller. A pane without a parent leaves null here, which
    // the cast below turns into false.
    if (caller->ctrlType() == XQWindowKind::LayoutPane)
        window = caller->parentViewController();
    auto layout = std::dynamic_pointer_cast<XQDrawerLayoutController>(window);
    if (!layout)
        return false;
    layout->closeDrawerPane(params);
    return true;
}

// Slide layouts ------------------------------------------------------------------------------------

std::shared_ptr<XQSlidLayoutController> XQPaneLayoutOperations::openSlidLayout(
    const std::shared_ptr<XQWebViewController>& caller, const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!caller)
        return nullptr;
    auto navigation = XQWindowOpening::navigationOf(*caller);
    if (!navigation)
        return nullptr;
    // A missing context or a parameter that is not an object becomes an empty object, which
    // selects the default name.
    base::Value params = context && context->param().is_object() ? context->param() : base::Value::object();
    std::string name = slidLayoutName(params);
    if (auto existing = slidLayoutInStack(*navigation, name)) {
        // The stack is reordered and set in one step: A, layout, B becomes A, B, layout. From the
        // new call only the name is used; the description is not applied, and the layout keeps the
        // context it was opened with.
        auto stack = navigation->viewControllers();
        stack.erase(std::remove(stack.begin(), stack.end(), existing), stack.end());
        stack.push_back(existing);
        navigation->setViewControllers(std::move(stack), false);
        return existing;
    }
    auto layout = XQSlidLayoutController::init();
    layout->setCtrlName(name);
    layout->setCtrlType(XQWindowKind::Window);
    XQViewControllerExtension::setSlidBackEnabled(*layout, false);
    // Only a stack that is itself a widget controller is handed on; otherwise the layout gets none
    // here.
    if (auto widgetController = std::dynamic_pointer_cast<XQPageWidgetController>(navigation))
        layout->setWgtCtrl(widgetController);
    layout->setWidget(caller->widget());
    layout->setOpenMethodContext(context);
    // The slot has to be set before the panes are built, since their pages may already call while
    // the layout is not yet on the stack. Once it is cleared, the push below makes the layout
    // reachable by name.
    slidLayoutBeingOpened() = layout;
    layout->openSlidLayout(params);
    slidLayoutBeingOpened().reset();
    navigation->pushViewController(layout, false);
    return layout;
}

std::shared_ptr<XQSlidLayoutController> XQPaneLayoutOperations::slidLayoutForCall(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    auto navigation = caller ? XQWindowOpening::navigationOf(*caller) : nullptr;
    if (navigation) {
        if (auto layout = slidLayoutInStack(*navigation, slidLayoutName(params)))
            return layout;
    }
    // The slot is not matched against the name, so during a build a call whose name is not on the
    // stack reaches the layout being built. At other times this is null.
    return slidLayoutBeingOpened().lock();
}

bool XQPaneLayoutOperations::openSlidPane(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    auto layout = slidLayoutForCall(caller, params);
    if (!layout)
        return false;
    // Without "type" the active side stays as it is, yet the result is true, because it reports
    // that a layout was found.
    if (const base::Value* type = objectForKey(params, "type"))
        layout->setSlidLayoutActiveSide(*type);
    return true;
}

bool XQPaneLayoutOperations::closeSlidPane(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params)
{
    auto layout = slidLayoutForCall(caller, params);
    if (!layout)
        return false;
    // Closing uses the same setter as opening, with a null value in place of a side.
    layout->setSlidLayoutActiveSide(base::Value());
    return true;
}

bool XQPaneLayoutOperations::setSlidPaneLocked(
    const std::shared_ptr<XQWebViewController>& caller, const base::Value& params, bool locked)
{
    auto layout = slidLayoutForCall(caller, params);
    if (!layout)
        return false;
    layout->setSlidPaneLocked(locked);
    return true;
}
