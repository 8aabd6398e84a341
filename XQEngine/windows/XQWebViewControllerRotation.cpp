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

using Orientation = ui::InterfaceOrientation;

// Three states are possible. With `changes` false, which is what `{}` gives, the request is
// dropped and the current rules stay. With `changes` true, a target means "turn there", and no
// target means "rotate freely".
struct OrientationRequest {
    bool changes = false;
    // The orientation the interface is turned to; none for free rotation.
    std::optional<Orientation> target;
};

// What an "orientation" value asks for, given the status bar's interface orientation and the
// device's orientation (none when unknown; the same value is the same physical position).
OrientationRequest requestFor(
    const std::string& value, Orientation statusBar, std::optional<Orientation> device)
{
    if (value == "portrait_up")
        return { true, Orientation::Portrait };
    if (value == "portrait_down")
        return { true, Orientation::PortraitUpsideDown };
    // The two landscape values are crossed: "landscape_left" asks for LandscapeRight and
    // "landscape_right" for LandscapeLeft. Pairing them by name would turn pages the other way up.
    if (value == "landscape_left")
        return { true, Orientation::LandscapeRight };
    if (value == "landscape_right")
        return { true, Orientation::LandscapeLeft };
    // Only a landscape status bar leads to a turn. In portrait the answer is no change, and
    // setScreenOrientation then returns without touching the rules in force.
    if (value == "auto_portrait") {
        if (ui::isLandscape(statusBar))
            return { true, Orientation::Portrait };
        return {};
    }
    // From portrait, the side follows the device: held at LandscapeLeft it gives LandscapeLeft.
    // Anything else, an unknown orientation included, gives LandscapeRight, because an empty
    // optional compares unequal to every value.
    if (value == "auto_landscape") {
        if (!ui::isLandscape(statusBar))
            return { true,
                device == Orientation::LandscapeLeft ? Orientation::LandscapeLeft
                                                     : Orientation::LandscapeRight };
        return {};
    }
    if (value == "auto")
        return { true, std::nullopt };
    // An unknown value, or the "" that stands for a missing one, changes nothing.
    return {};
}

} // namespace

bool XQWebViewController::shouldAutorotate() const
{
    // Until setScreenOrientation has installed rules, the window may autorotate.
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
    OrientationRequest request = requestFor(
        value, application.statusBarOrientation(), ui::ViewController::deviceOrientationProvider()());
    if (!request.changes)
        return;
    // Checked before anything is stored, so an orientation XQOrientation does not support leaves
    // the old rules in place.
    if (request.target && !XQOrientation::supportInterfaceOrientation(*request.target))
        return;

    // Each accepted request gets its own rules object, which the window and the widget's
    // controller then share. A change made to it later would show in both.
    auto controller = std::make_shared<XQOrientationController>();
    if (request.target)
        controller->setInterfaceOrientation(request.target);
    controller->setCanAutorotate(true);
    // At most one of these three flags is set, since all compare the same lowercased value. For
    // "portrait_up" all three are false and only the target describes the rules.
    controller->setAutorotate(value == "auto");
    controller->setAutorotateLandscape(value == "auto_landscape");
    controller->setAutorotatePortrait(value == "auto_portrait");
    m_orientationController = controller;
    // The widget's controller needs the same rules because it answers rotation questions from its
    // own when its top controller does not support rotation. Without a live one, the navigation
    // controller is used if it is of that type.
    auto widgetController = m_wgtCtrl.lock();
    if (!widgetController)
        widgetController = std::dynamic_pointer_cast<XQPageWidgetController>(navigationController());
    if (widgetController)
        widgetController->setOrientationController(controller);

    // Free rotation ("auto") ends here: the rules are in place and there is no orientation to
    // force.
    if (!request.target)
        return;
    ui::ViewController::attemptRotationToDeviceOrientation();
    // Setting the device's orientation turns the interface there when the rules now allow it.
    Orientation target = *request.target;
    // The mask comes from the rules stored in m_orientationController above, so this has to run
    // after that assignment; earlier it would test the old rules.
    if (application.statusBarOrientation() != target && application.supportsOrientation(target)
        && (supportedInterfaceOrientations() & ui::interfaceOrientationMask(target)))
        application.setStatusBarOrientation(target);
}

void XQWebViewController::setViewControllerRotationDelegate(const std::shared_ptr<XQObject>& delegate)
{
    if (!delegate)
        return;
    // An object is registered once however often it is passed in, so it hears of each rotation
    // once.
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
        // The cast gives null both for an empty target and for an object that does not implement
        // the delegate interface; such holders are skipped. The local `target` keeps the object
        // alive during its call.
        if (auto* delegate = dynamic_cast<XQWebViewControllerRotationDelegate*>(target.get()))
            call(*delegate);
    }
}

void XQWebViewController::willRotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation, double duration)
{
    // The base class handles the rotation before the delegates hear of it, and the two callbacks
    // below keep the same order.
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
