// The application delegate's own answers to the platform: the return to the foreground,
// orientations, extension points, the status bar after a full-screen player, and the main
// widget's questions.

#include "XQEngine/app/XQAppDelegate.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQDelegateProxy.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

// Foreground, orientations, extension points, status bar ----------------------------------------------

void XQAppDelegate::applicationWillEnterForeground()
{
    // The flag is a request raised earlier; without one, coming back to the foreground changes
    // nothing.
    if (!m_needRebootApp)
        return;
    // Cleared before the restart runs, so one request restarts once and a request raised during
    // the restart is kept for the next return to the foreground.
    m_needRebootApp = false;
    // The restart in place is the delegate's method "rebootApp"; embedded mode only forgets
    // the request.
    if (!XQEngine::engine()->isNativeSDK())
        XQRuntime::invokeNoReturnMethod(*this, "rebootApp");
}

// Answers from the first source that applies: this delegate being the host itself, a host with its
// own method, then the bundle's orientation list.
unsigned XQAppDelegate::supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>&)
{
    static constexpr const char* selector = "application:supportedInterfaceOrientationsForWindow:";
    auto host = m_handlers.hostDelegate();
    if (host.get() == this)
        return XQInterfaceOrientationMaskAll;
    if (host && host->xq_respondsSelector(selector)) {
        // Both arguments are empty values, so the host's answer cannot depend on the application
        // or the window asked about.
        auto invocation = XQInvocation::invocationWithSelector(selector, { XQValue(), XQValue() });
        invocation->invokeWithTarget(*host);
        const base::Value* answer = invocation->returnValue().value();
        if (answer && answer->is_number())
            return answer->get<unsigned>();
        // A host that has the method but gives no number ends the search with no orientation bits;
        // the bundle is not consulted for it.
        return 0;
    }

    const base::Bundle& bundle = base::Bundle::main();
    base::Value orientations;
    // The tablet list is tried first and the general list only when it is absent. A tablet entry
    // that is present but not an array still blocks the general list and ends in the default
    // below.
    if (ui::Screen::main().idiom() == ui::InterfaceIdiom::Pad)
        orientations = bundle.infoValue("UISupportedInterfaceOrientations~ipad");
    if (orientations.is_null())
        orientations = bundle.infoValue("UISupportedInterfaceOrientations");
    unsigned mask = 0;
    if (orientations.is_array()) {
        // Names add up as bits: Portrait and LandscapeLeft give 2 | 16 = 18. Entries that are not
        // strings and unknown names add nothing.
        for (const auto& entry : orientations) {
            if (!entry.is_string())
                continue;
            const auto& name = entry.get_ref<const std::string&>();
            if (name == "UIInterfaceOrientationPortrait")
                mask |= XQInterfaceOrientationMaskPortrait;
            else if (name == "UIInterfaceOrientationPortraitUpsideDown")
                mask |= XQInterfaceOrientationMaskPortraitUpsideDown;
            else if (name == "UIInterfaceOrientationLandscapeLeft")
                mask |= XQInterfaceOrientationMaskLandscapeLeft;
            else if (name == "UIInterfaceOrientationLandscapeRight")
                mask |= XQInterfaceOrientationMaskLandscapeRight;
        }
    }
    // An empty, missing or unrecognised list leaves 0, which is replaced by 26: portrait and both
    // landscapes.
    return mask ? mask : XQInterfaceOrientationMaskAllButUpsideDown;
}

bool XQAppDelegate::shouldAllowExtensionPointIdentifier(const std::string& extensionPointIdentifier)
{
    if (extensionPointIdentifier != XQKeyboardExtensionPointIdentifier)
        return true;
    auto widget = XQWidget::mainWidget();
    // Custom keyboards are allowed unless the main widget's preference turns them off; with no
    // main widget there is nothing to forbid them.
    return widget ? boolValueForKey(widget->preference(), "allowKeyboardExtension", true) : true;
}

void XQAppDelegate::handleWindowDidBecomeVisible(const base::Notification&)
{
    // Each call overwrites the remembered state, which handleWindowDidBecomeHidden puts back once
    // a player's window has gone.
    m_statusBarHidden = ui::Application::shared().isStatusBarHidden();
}

void XQAppDelegate::handleWindowDidBecomeHidden(const base::Notification& notification)
{
    // Only a window whose root controller's first child is the platform's media player.
    const XQClass* playerClass = XQRuntime::getClass("AVPlayerViewController");
    // The cast is unchecked, so this handler may only be registered for notifications whose object
    // is a window or null.
    auto* window = static_cast<const ui::Window*>(notification.object());
    if (!playerClass || !window || !window->rootViewController())
        return;
    const auto& children = window->rootViewController()->childViewControllers();
    if (children.empty())
        return;
    // A child that is not a runtime object has no class to compare and is passed over, leaving the
    // status bar as it is.
    auto* child = dynamic_cast<const XQObject*>(children.front().get());
    const XQClass* childClass = child ? child->objectClass() : nullptr;
    if (!childClass || !childClass->isSubclassOfClass(playerClass->name()))
        return;
    ui::Application::shared().setStatusBarHidden(m_statusBarHidden);
}

// Main widget ----------------------------------------------------------------------------------------

base::Value XQAppDelegate::features() const
{
    // Anything but an array becomes an empty array, so callers can walk the result without testing
    // for a main widget first.
    auto widget = XQWidget::mainWidget();
    return widget && widget->feature().is_array() ? widget->feature() : base::Value::array();
}

std::optional<base::Value> XQAppDelegate::getFeatureByName(const base::Value& featureName) const
{
    // An empty result can mean either that there is no main widget or that the widget itself gave
    // none.
    auto widget = XQWidget::mainWidget();
    return widget ? widget->getFeatureByName(featureName) : std::nullopt;
}

std::optional<std::string> XQAppDelegate::securityValueForKey(std::string_view name) const
{
    auto widget = XQWidget::mainWidget();
    return widget ? widget->securityValueForKey(name) : std::nullopt;
}
