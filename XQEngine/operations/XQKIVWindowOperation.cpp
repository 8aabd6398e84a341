/*
 * Opens, stacks and closes widgets on the application window, and moves between pages inside one
 * widget's navigation controller. The application's controller list is the shared state of the
 * widget half: its last entry is the one on screen, and the window's earlier root is saved when
 * the list stops being empty and restored when it empties again. Page opening goes through
 * openPage, which first queues behind a transition lock, then builds the window from
 * getWindowAttribute and places it. Results go back through the call's context, and a widget's own
 * result is held until closeWidget delivers it.
 */
#include "XQEngine/operations/XQKIVWindowOperation.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQAnimation.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/KIVTabLayoutContainer.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/KIVWindowContainer.h"
#include "XQEngine/windows/XQTabLayoutController.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowCache.h"
#include "XQEngine/windows/XQWindowOpening.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/FileUtils.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cstdio>

using Context = std::shared_ptr<XQModuleMethodContext>;

// closeWidget is overloaded, so its address alone would be ambiguous; the lambdas select the
// overload by argument type. The instance form takes a call context, the class form plain
// parameters.
XQ_REGISTER_CLASS(XQKIVWindowOperation, XQObject)
{
    cls.instanceMethod("openWidget:", &XQKIVWindowOperation::openWidget);
    cls.instanceMethod("closeWidget:",
        [](XQKIVWindowOperation& self, const Context& context) { self.closeWidget(context); });
    cls.classMethod(
        "closeWidget:", [](const base::Value& param) { XQKIVWindowOperation::closeWidget(param); });
    cls.classMethod("getWindowAttribute:", &XQKIVWindowOperation::getWindowAttribute);
    cls.instanceMethod("reLaunch:", &XQKIVWindowOperation::reLaunch);
    cls.instanceMethod("redirectTo:", &XQKIVWindowOperation::redirectTo);
    cls.instanceMethod("navigateTo:", &XQKIVWindowOperation::navigateTo);
    cls.instanceMethod("navigateBack:", &XQKIVWindowOperation::navigateBack);
    cls.instanceMethod("switchTab:", &XQKIVWindowOperation::switchTab);
    cls.instanceMethod("onWindowResize:", &XQKIVWindowOperation::onWindowResize);
    cls.instanceMethod("offWindowResize:", &XQKIVWindowOperation::offWindowResize);
}

namespace {

// Gives null when the calling module is not an XQKIV, so callers test the result before using it.
std::shared_ptr<XQKIV> kivOf(const XQModuleMethodContext& context)
{
    return std::dynamic_pointer_cast<XQKIV>(context.module());
}

// The transition {"type", "subType", "duration" (ms, 300)} on the application window; none for
// a type that names no transition.
void runWindowTransition(const base::Value& animation)
{
    if (!animation.is_object())
        return;
    // A missing or unrecognised type falls back to None, which ends the function before the window
    // is touched.
    auto type
        = XQAnimation::getAnimationType(animation.value("type", base::Value()), XQAnimation::Type::None);
    if (type == XQAnimation::Type::None)
        return;
    auto window = XQKIV::application().window();
    if (!window)
        return;
    auto subtype = XQAnimation::getAnimationSubType(
        animation.value("subType", base::Value()), XQAnimation::SubType::FromRight);
    // The parameter is in milliseconds and the animation takes seconds: the default 300 becomes
    // 0.3.
    double duration = numberValueForKey(animation, "duration", base::NumberKind::Milliseconds, 300) / 1000.0;
    XQAnimation(type, subtype, duration).addToView(*window);
}

void showOnWindow(const std::shared_ptr<ui::ViewController>& controller)
{
    if (auto window = XQKIV::application().window())
        window->setRootViewController(controller);
}

void errorAnswer(const Context& context, base::Value err)
{
    // The final flag is true, so this error ends the call; no further answer should follow on the
    // same context.
    context->callbackWithRet(std::nullopt, std::move(err), true);
}

void failAnswer(const Context& context)
{
    errorAnswer(context, base::Value { { "errMsg", "fail" } });
}

std::string widgetIdOf(const XQWidgetController& controller)
{
    // A controller without a widget gives an empty id, which cannot match in closeWidget because
    // an empty requested id is handled separately there.
    return controller.widget() ? controller.widget()->widgetId() : std::string();
}

// Returns without asking when there is no window or root controller to present on. Only the exit
// button's handler ends the application; the cancel action has no handler.
void askBeforeExit()
{
    auto window = XQKIV::application().window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    auto alert = ui::AlertController::create("", engineLocalizedString("是否退出应用?"));
    alert->addAction(ui::AlertAction::create(engineLocalizedString("取消")));
    alert->addAction(ui::AlertAction::create(engineLocalizedString("退出"), ui::AlertActionStyle::Default,
        [](ui::AlertAction&) { XQKIV::application().exitApplication(0); }));
    root->presentViewController(alert, true);
}

} // namespace

void XQKIVWindowOperation::openWidget(const Context& context)
{
    if (!context)
        return;
    const base::Value& param = context->param();
    auto kiv = kivOf(*context);
    auto id = stringValueForKey(param, "id");
    // An empty id counts as absent, so a call with {"id": "", "path": ...} is still resolved by
    // its path.
    if (id && id->empty())
        id.reset();
    std::optional<std::string> path;
    // Resolving the path needs the kiv object. Without one a call that gives only a path ends in
    // "param error".
    if (auto pathText = stringValueForKey(param, "path"); pathText && !pathText->empty() && kiv)
        path = kiv->getPathWithXQSchemeURL(*pathText);
    if (!id && !path) {
        errorAnswer(context, base::Value { { "msg", "param error" } });
        return;
    }
    auto main = XQWidget::mainWidget();
    // The main widget is not kept in this list as an opened one, so a request for its id is
    // refused, with the same text shown and returned.
    if (id && main && *id == main->widgetId()) {
        std::string message = "Can't open widget '" + *id + "'";
        XQModule::showErrorMessage(message);
        errorAnswer(context, base::Value { { "msg", message } });
        return;
    }
    auto* controllers = XQKIV::application().widgetControllers();
    if (!controllers) {
        errorAnswer(context, base::Value { { "msg", "widget not exist" } });
        return;
    }
    // An open widget changes places with the front-most one.
    std::shared_ptr<KIVWidgetContainer> container;
    // The search walks a copy while the swap changes the original. Indices agree in both because
    // nothing is modified before the match, and the loop ends right after it.
    auto list = *controllers;
    for (size_t index = 0; index < list.size(); ++index) {
        auto candidate = std::dynamic_pointer_cast<KIVWidgetContainer>(list[index]);
        if (!candidate || !candidate->widget())
            continue;
        // The id wins when both are given. Dereferencing path is valid in the other branch because
        // the check above guarantees that at least one of the two is set.
        bool matches
            = id ? candidate->widget()->widgetId() == *id : candidate->widget()->folderPath() == *path;
        if (matches) {
            container = candidate;
            // The back of the list is the front of the screen. With [A, B, C] open, reopening A
            // gives [C, B, A]: A and C trade places and B keeps its position.
            std::swap((*controllers)[index], controllers->back());
            break;
        }
    }
    std::optional<base::Value> wgtParam;
    // Only an object or array is accepted; anything else leaves the optional empty, which is also
    // passed on and so replaces the parameter of a widget that was already open.
    if (const base::Value* given = objectForKey(param, "wgtParam");
        given && (given->is_object() || given->is_array()))
        wgtParam = *given;
    if (!container) {
        auto widget = id ? XQWidget::widgetWithId(*id) : XQWidget::widgetWithPath(*path);
        container = widget ? KIVWidgetContainer::widgetContainerWithWidget(widget) : nullptr;
        if (!container) {
            errorAnswer(context, base::Value { { "msg", "widget not exist" } });
            return;
        }
        // Set before startLoad so that the parameter is in place when loading begins.
        container->setWgtParam(wgtParam);
        // The list is empty only for the first opened widget, and then the window still has its
        // earlier root. Saving it later would record a widget container instead, and closing the
        // last widget could not return to the earlier screen.
        if (controllers->empty()) {
            auto window = XQKIV::application().window();
            XQKIV::application().setSavedRootViewController(window ? window->rootViewController() : nullptr);
        }
        controllers->push_back(container);
        container->startLoad();
    }
    // The call's own value comes first, then the widget's preference, then true.
    bool preference = boolValueForKey(container->widget()->preference(), "longPressToExit", true);
    container->setLongPressToExit(boolValueForKey(param, "longPressToExit", preference));
    container->setWgtParam(wgtParam);
    // Success is not answered here. The context is stored in the container, and closeWidget
    // answers it if that call brings "retData" as an object. Reopening an open widget replaces the
    // stored context with the newest caller's.
    container->setOpenContext(context);
    showOnWindow(container);
    runWindowTransition(param.value("animation", base::Value()));
    // A widget opened by path is announced with a null object and an empty value, since only a
    // given id is passed on.
    base::NotificationCenter::defaultCenter().post(widgetDidOpenNotification,
        id ? std::make_shared<std::string>(*id) : nullptr, id ? base::Value(*id) : base::Value());
}

void XQKIVWindowOperation::closeWidget(const Context& context)
{
    if (!context)
        return;
    auto kiv = kivOf(*context);
    auto navigation = kiv ? kiv->widgetController() : nullptr;
    // The handler replaces the whole close: the call's parameters are not read and no close
    // notifications are posted from here.
    if (navigation && navigation->navigateBackHandler()) {
        navigation->navigateBackHandler()();
        return;
    }
    closeWidget(context->param());
}

void XQKIVWindowOperation::closeWidget(const base::Value& param)
{
    auto* controllers = XQKIV::application().widgetControllers();
    // With no opened widget left, closing means leaving the application: "silent" exits at once,
    // otherwise the user is asked first.
    if (!controllers || controllers->empty()) {
        if (boolValueForKey(param, "silent", false))
            XQKIV::application().exitApplication(0);
        else
            askBeforeExit();
        return;
    }
    std::shared_ptr<XQWidgetController> container;
    auto id = stringValueForKey(param, "id");
    if (id && !id->empty()) {
        for (const auto& candidate : *controllers) {
            if (candidate && widgetIdOf(*candidate) == *id) {
                container = candidate;
                break;
            }
        }
        // An id that matches no open widget is ignored: nothing closes, and neither notification
        // is sent.
        if (!container)
            return;
    } else {
        container = controllers->back();
    }
    // The id is copied up front and used for both notifications, the second of which comes after
    // the container has left the list.
    std::string widgetId = widgetIdOf(*container);
    auto& center = base::NotificationCenter::defaultCenter();
    // Observers hear of the close while the container is still in the list and its window is still
    // on screen.
    center.post(widgetWillCloseNotification, std::make_shared<std::string>(widgetId), base::Value(widgetId));
    runWindowTransition(param.value("animation", base::Value()));
    // Delivers the answer that openWidget left pending. A value that is not an object is not
    // delivered, and a container without a stored context is skipped.
    const base::Value* retData = objectForKey(param, "retData");
    if (retData && retData->is_object() && container->openContext())
        container->openContext()->callbackWithRet(*retData, std::nullopt, true);
    XQWindowCache::cleanCachedWindowForWidget(container->widget());
    // The local shared pointer still holds the container after this. The list must be shortened
    // before its back is read, or the closing widget could be shown again.
    std::erase(*controllers, container);
    // From [A, B, C], closing C brings B to the screen; closing A leaves C there. When the list is
    // empty, the root saved by the first openWidget returns.
    if (!controllers->empty()) {
        showOnWindow(controllers->back());
    } else {
        showOnWindow(XQKIV::application().savedRootViewController());
        // Cleared so the old root is not held on to; the next first openWidget saves a fresh one.
        XQKIV::application().setSavedRootViewController(nullptr);
    }
    center.post(widgetDidCloseNotification, std::make_shared<std::string>(widgetId), base::Value(widgetId));
}

// Builds the attributes in layers: the page's configuration first, then the call's parameters over
// it, then values derived for keys still missing. The order decides precedence, so a title in the
// call beats one in the configuration.
base::Value XQKIVWindowOperation::getWindowAttribute(const Context& context)
{
    base::Value attributes = base::Value::object();
    if (!context)
        return attributes;
    const base::Value& param = context->param();
    std::string url = stringValueForKey(param, "url", std::string());
    base::Value file = base::Value::object();
    // The extension of the address's path (before a query or fragment).
    std::string pathPart = url.substr(0, url.find_first_of("?#"));
    // A dot counts only after the last slash. "pages/a.qnt?id=1" is cut to "pages/a.qnt" with
    // extension "qnt", while "v1.2/home" has no extension because its dot belongs to a folder.
    auto slash = pathPart.rfind('/');
    auto dot = pathPart.rfind('.');
    std::string extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
        ? pathPart.substr(dot + 1)
        : std::string();
    auto kiv = kivOf(*context);
    // For "pages/a.qnt" the stem "pages/a" leads to "pages/a.json"; for "pages/a" the suffix is
    // simply appended. Other extensions skip the lookup. An unresolved path, unreadable text or
    // JSON that is not an object leaves the configuration empty, and the call's own attributes
    // still apply.
    if (kiv && !pathPart.empty() && (extension.empty() || extension == "qnt" || extension == "js")) {
        std::string stem = extension.empty() ? pathPart : pathPart.substr(0, dot);
        if (auto path = kiv->getPathWithXQSchemeURL(stem + ".json")) {
            if (auto text = base::FileUtils::readText(*path)) {
                auto json = xq_JSONObject(*text);
                if (json && json->is_object())
                    file = *json;
            }
        }
    }
    for (const auto& [key, value] : file.items())
        attributes[key] = value;
    std::string navigationStyle = stringValueForKey(file, "navigationStyle", std::string("default"));
    for (const auto& [key, value] : param.items())
        attributes[key] = value;
    // A custom style hides the bar only when neither the configuration nor the call has set
    // hideNavigationBar, so an explicit false survives.
    if (!attributes.contains("hideNavigationBar") && navigationStyle == "custom")
        attributes["hideNavigationBar"] = true;
    // Copies a configuration value under the window's own key name, but never over a key that is
    // already present, and never a null.
    auto fill = [&](const char* key, const char* source, base::Value& target) {
        if (!target.contains(key) && file.contains(source) && !file[source].is_null())
            target[key] = file[source];
    };
    fill("title", "navigationBarTitleText", attributes);
    fill("bgColor", "backgroundColor", attributes);
    // A window without a name gets the main run loop's current time as text; snprintf keeps it
    // within the buffer.
    if (!attributes.contains("name")) {
        char name[32];
        std::snprintf(name, sizeof name, "%f", base::RunLoop::main().now());
        attributes["name"] = name;
    }
    // The bar is edited as a separate value and then stored back, so settings the caller put in
    // "navigationBar" are kept and only the gaps are filled.
    base::Value bar = dictValueForKey(attributes, "navigationBar", base::Value::object());
    fill("background", "navigationBarBackgroundColor", bar);
    fill("color", "navigationBarTextStyle", bar);
    attributes["navigationBar"] = std::move(bar);
    return attributes;
}

void XQKIVWindowOperation::openPage(const Context& context, Placement placement)
{
    if (!context)
        return;
    // The queued closure may run after this call has returned, so it owns the operation object and
    // the context.
    auto self = shared_from_this();
    XQWindowOpening opening;
    // While another opening holds the lock, the call is queued and later starts over from the top,
    // so its checks run against the state at that time. Nothing is answered until then.
    if (opening.queueIfLocked(self, [self, context, placement] { self->openPage(context, placement); }))
        return;
    if (!stringValueForKey(context->param(), "url")) {
        failAnswer(context);
        return;
    }
    auto kiv = kivOf(*context);
    auto navigation = kiv ? kiv->widgetController() : nullptr;
    if (!navigation) {
        failAnswer(context);
        return;
    }
    // Taken after the checks, so a rejected call does not hold up the next opening.
    opening.manager()->lockBeforeTime(XQWindowOpening::defaultTransitionSeconds);
    if (auto caller = kiv->pageWindow())
        XQWindowOpening::endEditing(*caller);
    auto window
        = KIVTabLayoutContainer::tabLayoutContainerWithAttribute(getWindowAttribute(context), kiv->widget());
    // The controller and the base address are set before startLoad, so they are available from the
    // start of loading.
    window->setWgtCtrl(navigation);
    if (auto page = kiv->xqWebView())
        window->setOpenBaseUrl(page->url());
    window->startLoad();
    // Relaunch and Redirect replace the stack without animation; Navigate pushes with one.
    switch (placement) {
    case Placement::Relaunch:
        navigation->setViewControllers({ window }, false);
        break;
    case Placement::Redirect: {
        auto stack = navigation->viewControllers();
        auto caller = kiv->pageWindow();
        // Removes the calling window wherever it stands, not just from the top. With [A, B] and B
        // calling, the new window C gives [A, C]; if the caller is not in the stack, C is simply
        // added.
        std::erase_if(stack, [&](const auto& controller) { return controller == caller; });
        stack.push_back(window);
        navigation->setViewControllers(stack, false);
        break;
    }
    case Placement::Navigate:
        navigation->pushViewController(window, true);
        break;
    }
    context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

void XQKIVWindowOperation::reLaunch(const Context& context)
{
    openPage(context, Placement::Relaunch);
}

void XQKIVWindowOperation::redirectTo(const Context& context)
{
    openPage(context, Placement::Redirect);
}

void XQKIVWindowOperation::navigateTo(const Context& context)
{
    openPage(context, Placement::Navigate);
}

void XQKIVWindowOperation::navigateBack(const Context& context)
{
    if (!context)
        return;
    auto kiv = kivOf(*context);
    auto navigation = kiv ? kiv->widgetController() : nullptr;
    // A page outside a widget's navigation controller can still go back through its own handler or
    // by dismissing its presented window. This branch sends no answer.
    if (!navigation) {
        auto window = kiv ? kiv->pageWindow() : nullptr;
        if (window && window->navigateBackHandler())
            window->navigateBackHandler()();
        else if (window && window->presentingViewController())
            window->dismissViewController(true);
        return;
    }
    const auto& stack = navigation->viewControllers();
    // At the root there is nothing to pop, so the ways out are tried in order: dismiss a presented
    // controller, run the widget's handler, close a widget that is not the main one, run the top
    // page's handler. The first that applies is used; dismissal returns without an answer, the
    // others reach the one below.
    if (stack.size() <= 1) {
        if (navigation->presentingViewController()) {
            navigation->dismissViewController(true);
            return;
        }
        if (navigation->navigateBackHandler()) {
            navigation->navigateBackHandler()();
        } else if (navigation->widget() && !navigation->widget()->isMainWidget()) {
            // No id is given, so closeWidget takes the last entry of the open list.
            closeWidget(base::Value { { "animation", { { "type", "reveal" }, { "subType", "from_top" } } } });
        } else if (auto top = std::dynamic_pointer_cast<XQWebViewController>(navigation->topViewController());
                   top && top->navigateBackHandler()) {
            top->navigateBackHandler()();
        }
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
        return;
    }
    int64_t delta = integerValueForKey(context->param(), "delta", base::NumberKind::Count, 1);
    auto count = static_cast<int64_t>(stack.size());
    // With five windows, delta 1 pops the top one, delta 2 keeps the first three, and delta 5 or
    // more returns to the root. Zero or a negative delta matches no branch: the stack stays and
    // the call is still answered with success.
    if (delta == 1) {
        navigation->popViewController(true);
    } else if (delta > 1 && delta < count) {
        std::vector<std::shared_ptr<ui::ViewController>> kept(stack.begin(), stack.begin() + (count - delta));
        navigation->setViewControllers(kept, true);
    } else if (delta >= count) {
        navigation->popToRootViewController(true);
    }
    context->callbackWithRet(base::Value::object(), std::nullopt, true);
}

void XQKIVWindowOperation::switchTab(const Context& context)
{
    if (!context)
        return;
    auto url = stringValueForKey(context->param(), "url");
    auto kiv = kivOf(*context);
    auto navigation = kiv ? kiv->widgetController() : nullptr;
    if (!url || !navigation) {
        failAnswer(context);
        return;
    }
    // The tab layouts that show a tab bar stay; the last of them is switched.
    ui::NavigationController::ControllerList kept;
    std::shared_ptr<XQTabLayoutController> target;
    // Looks through the whole stack, keeping tab layouts in their order and overwriting the target
    // each time, so it ends as the topmost one. A layout without a tab bar does not count.
    for (const auto& controller : navigation->viewControllers()) {
        auto tabLayout = std::dynamic_pointer_cast<XQTabLayoutController>(controller);
        if (tabLayout && tabLayout->tabBar()) {
            kept.push_back(controller);
            target = tabLayout;
        }
    }
    // Checked before the stack is touched, so a failed call leaves all windows in place.
    if (!target) {
        failAnswer(context);
        return;
    }
    // The windows above leave with the pop transition of the top one (its close animation, else
    // the platform's own).
    if (kept.size() != navigation->viewControllers().size())
        navigation->setViewControllers(std::move(kept), true);
    // The trimmed stack stays even if the layout finds no tab for the address; that case is
    // reported as a failure.
    if (target->switchTab(*url))
        context->callbackWithRet(base::Value::object(), std::nullopt, true);
    else
        failAnswer(context);
}

namespace {

// Goes through the module's web view rather than kivOf, so the module need not be an XQKIV. Null
// when there is no module or its view is of another type.
std::shared_ptr<XQWebView> callingPage(const XQModuleMethodContext& context)
{
    auto module = context.module();
    return module ? std::dynamic_pointer_cast<XQWebView>(module->xqWebView()) : nullptr;
}

} // namespace

void XQKIVWindowOperation::onWindowResize(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    if (auto page = callingPage(*context)) {
        // The stored block owns the context, which keeps it able to answer for as long as the
        // registration lasts. The final flag is false because each resize sends another answer.
        page->setResizeBlock([context](const ui::Size& size) {
            context->callbackWithRet(
                base::Value { { "windowWidth", size.width }, { "windowHeight", size.height } }, std::nullopt,
                false);
        });
    }
}

void XQKIVWindowOperation::offWindowResize(const std::shared_ptr<XQModuleMethodContext>& context)
{
    if (!context)
        return;
    // Dropping the block also releases its hold on the context registered by onWindowResize. The
    // context of this call is not answered.
    if (auto page = callingPage(*context))
        page->setResizeBlock(nullptr);
}
