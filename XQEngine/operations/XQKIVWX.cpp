/*
 * Routes calls by name through two constant tables: one gives the operation object behind a method
 * and whether it returns a value, the other turns a public event name into a pair of subscribe and
 * unsubscribe selectors. Registration loops over the method table, so the registered selectors and
 * the lookup in invoke come from the same rows. Both paths lock the weak kiv reference, pick the
 * operation through operationOf and let the kiv object do the forwarding. initWithKIV has to run
 * first; until then calls return nothing and events are dropped.
 */
#include "XQEngine/operations/XQKIVWX.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVStorageOperation.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/runtime/XQRuntime.h"

#include <array>
#include <string>

using Context = std::shared_ptr<XQModuleMethodContext>;
using Operation = XQKIVWX::Operation;

namespace {

// A row is enough to expose a new method, because registration and dispatch both read this table.
// The name is sent on unchanged as the selector, so it must match the target operation's own
// spelling. The last flag picks the forwarding path: getStorage has false and answers through its
// callback, getStorageSync has true and hands its result back to the caller. Names must stay
// unique, since the lookup stops at the first match.
constexpr std::array facadeMethods = {
    XQKIVWX::Method { "getSystemInfo", Operation::Base, false },
    XQKIVWX::Method { "getSystemInfoAsync", Operation::Base, false },
    XQKIVWX::Method { "getSystemInfoSync", Operation::Base, true },
    XQKIVWX::Method { "getWindowInfo", Operation::Base, true },
    XQKIVWX::Method { "getDeviceInfo", Operation::Base, true },
    XQKIVWX::Method { "getAppBaseInfo", Operation::Base, true },
    XQKIVWX::Method { "getSystemSetting", Operation::Base, true },
    XQKIVWX::Method { "getAppAuthorizeSetting", Operation::Base, true },
    XQKIVWX::Method { "openAppAuthorizeSetting", Operation::Base, false },
    XQKIVWX::Method { "openSystemBluetoothSetting", Operation::Base, false },
    XQKIVWX::Method { "switchTab", Operation::Window, false },
    XQKIVWX::Method { "reLaunch", Operation::Window, false },
    XQKIVWX::Method { "redirectTo", Operation::Window, false },
    XQKIVWX::Method { "navigateTo", Operation::Window, false },
    XQKIVWX::Method { "navigateBack", Operation::Window, false },
    XQKIVWX::Method { "showToast", Operation::UIComponent, false },
    XQKIVWX::Method { "hideToast", Operation::UIComponent, false },
    XQKIVWX::Method { "showLoading", Operation::UIComponent, false },
    XQKIVWX::Method { "hideLoading", Operation::UIComponent, false },
    XQKIVWX::Method { "showModal", Operation::UIComponent, false },
    XQKIVWX::Method { "showActionSheet", Operation::UIComponent, false },
    XQKIVWX::Method { "setNavigationBarTitle", Operation::UIComponent, false },
    XQKIVWX::Method { "setNavigationBarColor", Operation::UIComponent, false },
    XQKIVWX::Method { "showNavigationBarLoading", Operation::UIComponent, false },
    XQKIVWX::Method { "hideNavigationBarLoading", Operation::UIComponent, false },
    XQKIVWX::Method { "showTabBar", Operation::UIComponent, false },
    XQKIVWX::Method { "hideTabBar", Operation::UIComponent, false },
    XQKIVWX::Method { "setTabBarStyle", Operation::UIComponent, false },
    XQKIVWX::Method { "setTabBarItem", Operation::UIComponent, false },
    XQKIVWX::Method { "showTabBarRedDot", Operation::UIComponent, false },
    XQKIVWX::Method { "hideTabBarRedDot", Operation::UIComponent, false },
    XQKIVWX::Method { "setTabBarBadge", Operation::UIComponent, false },
    XQKIVWX::Method { "removeTabBarBadge", Operation::UIComponent, false },
    XQKIVWX::Method { "loadFontFace", Operation::UIComponent, false },
    XQKIVWX::Method { "request", Operation::Network, false },
    XQKIVWX::Method { "downloadFile", Operation::Network, false },
    XQKIVWX::Method { "uploadFile", Operation::Network, false },
    XQKIVWX::Method { "getStorage", Operation::Storage, false },
    XQKIVWX::Method { "getStorageSync", Operation::Storage, true },
    XQKIVWX::Method { "setStorage", Operation::Storage, false },
    XQKIVWX::Method { "setStorageSync", Operation::Storage, true },
    XQKIVWX::Method { "removeStorage", Operation::Storage, false },
    XQKIVWX::Method { "removeStorageSync", Operation::Storage, true },
    XQKIVWX::Method { "clearStorage", Operation::Storage, false },
    XQKIVWX::Method { "clearStorageSync", Operation::Storage, true },
    XQKIVWX::Method { "getStorageInfo", Operation::Storage, false },
    XQKIVWX::Method { "getStorageInfoSync", Operation::Storage, true },
    XQKIVWX::Method { "checkIsOpenAccessibility", Operation::Device, false },
    XQKIVWX::Method { "getBatteryInfo", Operation::Device, false },
    XQKIVWX::Method { "getBatteryInfoSync", Operation::Device, true },
    XQKIVWX::Method { "setClipboardData", Operation::Device, false },
    XQKIVWX::Method { "getClipboardData", Operation::Device, false },
    XQKIVWX::Method { "setScreenBrightness", Operation::Device, false },
    XQKIVWX::Method { "getScreenBrightness", Operation::Device, true },
    XQKIVWX::Method { "getScreenRecordingState", Operation::Device, false },
    XQKIVWX::Method { "hideKeyboard", Operation::Device, false },
    XQKIVWX::Method { "getSelectedTextRange", Operation::Device, true },
    XQKIVWX::Method { "vibrateShort", Operation::Device, false },
    XQKIVWX::Method { "vibrateLong", Operation::Device, false },
};

// Unlike the methods, an event's public name differs from the selectors it leads to: {"name":
// "windowResize"} becomes onWindowResize or offWindowResize on the window operation. Both
// selectors are stored in full, so neither is built from the name at run time.
constexpr std::array facadeEvents = {
    XQKIVWX::Event {
        "requestHeadersReceived", Operation::Network, "onHeadersReceived", "offHeadersReceived" },
    XQKIVWX::Event { "requestProgressUpdate", Operation::Network, "onProgressUpdate", "offProgressUpdate" },
    XQKIVWX::Event { "windowResize", Operation::Window, "onWindowResize", "offWindowResize" },
    XQKIVWX::Event { "screenRecordingStateChanged", Operation::Device, "onScreenRecordingStateChanged",
        "offScreenRecordingStateChanged" },
    XQKIVWX::Event {
        "keyboardHeightChange", Operation::Device, "onKeyboardHeightChange", "offKeyboardHeightChange" },
    XQKIVWX::Event { "memoryWarning", Operation::Device, "onMemoryWarning", "offMemoryWarning" },
};

} // namespace

XQ_REGISTER_CLASS(XQKIVWX, XQObject)
{
    cls.instanceMethod("initWithKIV:", &XQKIVWX::initWithKIV);
    cls.instanceMethod("dispose", &XQKIVWX::dispose);
    // The lambda captures the name as a string_view, which stays valid because it points at a
    // string literal in the table. The registered selector carries a trailing colon, while invoke
    // receives the bare name.
    for (const XQKIVWX::Method& method : facadeMethods)
        cls.instanceMethod(
            std::string(method.name) + ":", [name = method.name](XQKIVWX& self, const Context& context) {
                return self.invoke(name, context);
            });
    // One selector pair serves all events; the event itself is chosen by "name" in the call's
    // parameters.
    cls.instanceMethod("onEvent:", &XQKIVWX::onEvent);
    cls.instanceMethod("offEvent:", &XQKIVWX::offEvent);
}

std::span<const XQKIVWX::Method> XQKIVWX::methods()
{
    return facadeMethods;
}

std::span<const XQKIVWX::Event> XQKIVWX::events()
{
    return facadeEvents;
}

void XQKIVWX::initWithKIV(const std::shared_ptr<XQObject>& kiv)
{
    // An object that is not an XQKIV casts to null and leaves the weak reference empty, so later
    // calls behave as if the kiv object were gone.
    m_kiv = std::dynamic_pointer_cast<XQKIV>(kiv);
}

std::shared_ptr<XQObject> XQKIVWX::operationOf(XQKIV& kiv, Operation operation)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new Operation. The return after the switch covers values outside the enumeration.
    switch (operation) {
    case Operation::Base:
        return kiv.baseOperation();
    case Operation::Window:
        return kiv.windowOperation();
    case Operation::UIComponent:
        return kiv.uiComponentOperation();
    case Operation::Network:
        return kiv.networkOperation();
    case Operation::Storage:
        return kiv.storageOperation();
    case Operation::Device:
        return kiv.deviceOperation();
    }
    return nullptr;
}

XQValue XQKIVWX::invoke(std::string_view name, const Context& context)
{
    // The locked pointer keeps the kiv object alive until forwarding returns, even if its other
    // owners let go during the call.
    auto owner = kiv();
    if (!owner)
        return {};
    for (const Method& method : facadeMethods) {
        if (method.name != name)
            continue;
        // The target is passed on without a null check here; forwarding receives it together with
        // the name.
        auto target = operationOf(*owner, method.operation);
        // For "getBatteryInfoSync" the flag is true and the result of forwardSync goes straight
        // back; for "getBatteryInfo" it is false, the caller gets an empty value and the answer
        // travels through the context.
        if (method.returnsValue)
            return owner->forwardSync(target, name, context);
        owner->forward(target, name, context);
        return {};
    }
    return {};
}

void XQKIVWX::onEvent(const Context& context)
{
    forwardEvent(context, true);
}

void XQKIVWX::offEvent(const Context& context)
{
    forwardEvent(context, false);
}

void XQKIVWX::forwardEvent(const Context& context, bool on)
{
    // A missing context is checked here because the event name is read from its parameters; invoke
    // never looks inside the context and passes it on as it is.
    auto owner = kiv();
    if (!owner || !context)
        return;
    auto name = stringValueForKey(context->param(), "name");
    if (!name)
        return;
    for (const Event& event : facadeEvents) {
        if (event.name == *name) {
            // The same context goes to the operation, so a handler that streams events can keep it
            // and answer through it repeatedly. An unknown name falls out of the loop without an
            // answer.
            owner->forward(operationOf(*owner, event.operation), on ? event.on : event.off, context);
            return;
        }
    }
}
