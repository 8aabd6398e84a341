// A window's rotation rules and rotation callbacks.

#include "XQEngine/bridge/XQPageWidgetController.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQHandler.h"
#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/widget/XQOrientation.h"
#include "XQEngine/widget/XQOrientationController.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWebViewControllerRotationDelegate.h"
#include "platform/ui/NavigationController.h"

namespace {

struct OrientationRequest {
    bool changes = false;
    bool forced = false;
    int target = 0;
};

// What an "orientation" value asks for, given the status bar's interface orientation and the
// device's orientation (both by number; the same number is the same physical position).
OrientationRequest requestFor(const std::string& value, int statusBar, int device)
{
    if (value == "portrait_up")
        return { true, true, 1 };
    if (value == "portrait_down")
        return { true, true, 2 };
    if (value == "landscape_left")
        return { true, true, 3 };
    if (value == "landscape_right")
        return { true, true, 4 };
    if (value == "auto_portrait") {
        if (statusBar == 3 || statusBar == 4)
            return { true, true, 1 };
        return {};
    }
    if (value == "auto_landscape") {
        if (statusBar == 1 || statusBar == 2)
            return { true, true, device == 4 ? 4 : 3 };
        return {};
    }
    if (value == "auto")
        return { true, false, 0 };
    return {};
}

} // namespace

bool XQWebViewController::shouldAutorotate() const
{
    return m_orientationController ? m_orientationController->shouldAutorotate() : true;
}

unsigned XQWebViewController::supportedInterfaceOrientations() const
{
    return m_orientationController ? m_orientationController->supportedInterfaceOrientations()
                                   : ui::ViewController::supportedInterfaceOrientations();
}

void XQWebViewController::setScreenOrientation(const base::Value& param)
{
    std::string value = lowercaseString(stringValueForKey(param, "orientation", ""));
    auto& application = ui::Application::shared();
    int statusBar = static_cast<int>(application.statusBarOrientation());
    auto device = ui::ViewController::deviceOrientationProvider()();
    int deviceNumber = device ? static_cast<int>(*device) : 0;
    OrientationRequest request = requestFor(value, statusBar, deviceNumber);
    if (!request.changes)
        return;
    if (request.forced && !XQOrientation::supportInterfaceOrientation(request.target))
        return;

    auto controller = std::make_shared<XQOrientationController>();
    if (request.forced)
        controller->setInterfaceOrientation(request.target);
    controller->setCanAutorotate(true);
    controller->setAutorotate(value == "auto");
    controller->setAutorotateLandscape(value == "auto_landscape");
    controller->setAutorotatePortrait(value == "auto_portrait");
    m_orientationController = controller;
    auto widgetController = m_wgtCtrl.lock();
    if (!widgetController)
        widgetController = std::dynamic_pointer_cast<XQPageWidgetController>(navigationController());
    if (widgetController)
        widgetController->setOrientationController(controller);

    if (!request.forced)
        return;
    ui::ViewController::attemptRotationToDeviceOrientation();
    // Setting the device's orientation turns the interface there when the rules now allow it.
    auto target = static_cast<ui::InterfaceOrientation>(request.target);
    if (application.statusBarOrientation() != target && application.supportsOrientation(target)
        && (supportedInterfaceOrientations() & ui::interfaceOrientationMask(target)))
        application.setStatusBarOrientation(target);
}

void XQWebViewController::setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& delegate)
{
    if (!delegate)
        return;
    for (const auto& holder : m_rotationDelegates) {
        if (holder->target() == delegate)
            return;
    }
    m_rotationDelegates.push_back(XQHandler::initWithTarget(delegate));
}

void XQWebViewController::notifyRotationDelegates(
    const std::function<void(XQWebViewControllerRotationDelegate&)>& call)
{
    // A copy: a delegate may add delegates while it is told.
    auto holders = m_rotationDelegates;
    for (const auto& holder : holders) {
        auto target = holder->target();
        if (auto* delegate = dynamic_cast<XQWebViewControllerRotationDelegate*>(target.get()))
            call(*delegate);
    }
}

void XQWebViewController::willRotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation, double duration)
{
    ui::ViewController::willRotateToInterfaceOrientation(orientation, duration);
    notifyRotationDelegates(
        [&](auto& delegate) { delegate.willRotateToInterfaceOrientation(orientation, duration); });
}

void XQWebViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation)
{
    ui::ViewController::didRotateFromInterfaceOrientation(fromOrientation);
    notifyRotationDelegates(
        [&](auto& delegate) { delegate.didRotateFromInterfaceOrientation(fromOrientation); });
}

void XQWebViewController::viewWillTransitionToSize(const ui::Size& size, double duration)
{
    ui::ViewController::viewWillTransitionToSize(size, duration);
    notifyRotationDelegates([&](auto& delegate) { delegate.viewWillTransitionToSize(size, duration); });
}
