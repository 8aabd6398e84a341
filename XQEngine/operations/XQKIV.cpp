/*
 * Publishes the "kiv" bridge module and routes its calls. The registration block turns each
 * page-facing name into a selector on XQKIV, and a call then ends in one of the class's own
 * methods, in the page's window or refresh object, or in an operation object reached by name.
 * Operations are made on first use and kept by the XQKIV instance, so one instance's calls share
 * them. Most are created from a class name through the runtime and may therefore be null, which
 * the code using them has to allow for. The module entry is registered after the class block
 * because it looks the class up by name.
 */
#include "XQEngine/operations/XQKIV.h"

#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/elements/XQExitActionSheet.h"
#include "XQEngine/elements/XQWebViewRefresh.h"
#include "XQEngine/foundation/XQRunOnMainThread.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "XQEngine/operations/XQKIVStorageOperation.h"
#include "XQEngine/operations/XQKIVWindowOperation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/ui/NavigationController.h"

#include <array>

using Context = std::shared_ptr<XQModuleMethodContext>;

namespace {

// Names of the operations made by class name, with the property that keeps each.
constexpr const char* uiComponentOperationClass = "XQKIVUIComponentOperation";
constexpr const char* mediaOperationClass = "XQKIVMediaOperation";
constexpr const char* deviceOperationClass = "XQKIVDeviceOperation";
constexpr const char* networkOperationClass = "XQKIVNetworkOperation";
constexpr const char* baseOperationClass = "XQKIVBaseOperation";
constexpr const char* facadeClass = "XQKIVWX";
// Not created like the classes above: notificationCenter() asks this class for its shared object
// through "defaultCenter".
constexpr const char* notificationCenterClass = "XQNotificationCenter";

// The kiv methods each operation object serves, handed on with the call's context.
constexpr std::array uiComponentMethods = { "alert", "confirm", "prompt", "actionSheet", "showProgress",
    "hideProgress", "toast", "openPicker", "showFloatBox" };
// Each entry serves twice, as the page's method name in the selector and as the name given to
// forward(). Renaming one here changes both.
constexpr std::array mediaMethods = { "getPicture", "saveMediaToAlbum", "screenCapture", "openVideo",
    "startRecord", "stopRecord", "startPlay", "pausePlay", "stopPlay" };
// hasPermission also goes to the device operation but is registered separately below, because it
// returns its answer directly.
constexpr std::array deviceMethods = { "call", "sms", "mail", "openContacts", "startLocation", "stopLocation",
    "getLocation", "startSensor", "stopSensor", "requestPermission" };
constexpr std::array networkMethods
    = { "applyCertificates", "ajax", "cancelAjax", "download", "cancelDownload", "imageCache", "setCookie" };
constexpr std::array notificationMethods = { "notification", "cancelNotification" };

// The window's own handling of its frames and frame groups (XQWebViewController).
constexpr std::array windowMethods = { "setWinAttr", "openFrame", "closeFrame", "setFrameAttr",
    "setFrameClient", "bringFrameToFront", "sendFrameToBack", "animation", "openFrameGroup",
    "closeFrameGroup", "setFrameGroupIndex", "setFrameGroupAttr" };

// The page's refresh header and footer (XQWebViewRefresh), each with its call context.
using RefreshMethod = void (XQWebViewRefresh::*)(const std::shared_ptr<XQMethodContext>&);
// The size is written out and has to follow the rows: too many rows do not compile, while too few
// leave a null name that the registration loop would append to a string.
constexpr std::array<std::pair<const char*, RefreshMethod>, 7> refreshMethods { {
    { "setRefreshHeaderInfo", &XQWebViewRefresh::setRefreshHeaderInfo },
    { "setCustomRefreshHeaderInfo", &XQWebViewRefresh::setCustomRefreshHeaderInfo },
    { "refreshHeaderLoading", &XQWebViewRefresh::refreshHeaderLoading },
    { "refreshHeaderLoadDone", &XQWebViewRefresh::refreshHeaderLoadDone },
    { "setRefreshFooterInfo", &XQWebViewRefresh::setRefreshFooterInfo },
    { "refreshFooterLoading", &XQWebViewRefresh::refreshFooterLoading },
    { "refreshFooterLoadDone", &XQWebViewRefresh::refreshFooterLoadDone },
} };

// Looks the centre up at every call and keeps nothing in XQKIV. The result is null when the class
// is not registered.
std::shared_ptr<XQObject> notificationCenter()
{
    const XQClass* cls = XQRuntime::getClass(notificationCenterClass);
    if (!cls)
        return nullptr;
    return XQRuntime::invokeMethod(*cls, "defaultCenter").takeObject<XQObject>();
}

} // namespace

XQ_REGISTER_CLASS(XQKIV, XQModule)
{
    // Builds the selector from the bare name, so "openWin" becomes "jsmethod_openWin:". The colon
    // stands for the single context argument. Both helpers hold cls by reference and are meant for
    // use inside this block only.
    auto async = [&cls](const std::string& name, void (XQKIV::*method)(const Context&)) {
        cls.instanceMethod("jsmethod_" + name + ":", method);
    };
    // The extra "sync_" keeps these selectors apart from the others: "windows" becomes
    // "jsmethod_sync_windows:". The method parameter is generic because both member functions and
    // lambdas are passed, and what they return is the page's answer.
    auto sync = [&cls](const std::string& name, auto method) {
        cls.instanceMethod("jsmethod_sync_" + name + ":", method);
    };

    // Windows, frames and layouts.
    async("openWin", &XQKIV::jsmethod_openWin);
    async("closeWin", &XQKIV::jsmethod_closeWin);
    async("closeToWin", &XQKIV::jsmethod_closeToWin);
    async("openDrawerLayout", &XQKIV::jsmethod_openDrawerLayout);
    async("openDrawerPane", &XQKIV::jsmethod_openDrawerPane);
    async("closeDrawerPane", &XQKIV::jsmethod_closeDrawerPane);
    async("openSlidLayout", &XQKIV::jsmethod_openSlidLayout);
    async("openSlidPane", &XQKIV::jsmethod_openSlidPane);
    async("closeSlidPane", &XQKIV::jsmethod_closeSlidPane);
    async("lockSlidPane", &XQKIV::jsmethod_lockSlidPane);
    async("unlockSlidPane", &XQKIV::jsmethod_unlockSlidPane);
    async("execScript", &XQKIV::jsmethod_execScript);
    async("loadData", &XQKIV::jsmethod_loadData);
    sync("windows", &XQKIV::jsmethod_sync_windows);
    sync("frames", &XQKIV::jsmethod_sync_frames);
    for (const char* name : windowMethods)
        cls.instanceMethod(std::string("jsmethod_") + name + ":",
            [name = std::string(name)](
                XQKIV& self, const Context& context) { self.callWindowMethod(name, context); });
    async("openTabLayout", &XQKIV::jsmethod_openTabLayout);
    // The four setters share callTabLayoutMethod(), and the name copied into each closure is what
    // tells them apart.
    for (const char* name : { "setTabLayoutAttr", "setNavBarAttr", "setTabBarAttr", "setTabBarItemAttr" })
        cls.instanceMethod(std::string("jsmethod_") + name + ":",
            [name = std::string(name)](
                XQKIV& self, const Context& context) { self.callTabLayoutMethod(name, context); });
    // Both bar getters use tabLayoutBarAttributes(); the flag is true for the navigation bar and
    // false for the tab bar.
    sync("getNavBarAttr",
        [](XQKIV& self, const Context& context) { return self.tabLayoutBarAttributes(true, context); });
    sync("getTabBarAttr",
        [](XQKIV& self, const Context& context) { return self.tabLayoutBarAttributes(false, context); });

    // Page, refresh and events.
    async("historyBack", &XQKIV::jsmethod_historyBack);
    async("historyForward", &XQKIV::jsmethod_historyForward);
    async("setFocus", &XQKIV::jsmethod_setFocus);
    async("pageUp", &XQKIV::jsmethod_pageUp);
    async("pageDown", &XQKIV::jsmethod_pageDown);
    async("pageLoadElapsed", &XQKIV::jsmethod_pageLoadElapsed);
    async("addEventListener", &XQKIV::jsmethod_addEventListener);
    async("removeEventListener", &XQKIV::jsmethod_removeEventListener);
    async("sendEvent", &XQKIV::jsmethod_sendEvent);
    async("accessNative", &XQKIV::jsmethod_accessNative);

    // Data.
    sync("setPrefs", &XQKIV::jsmethod_sync_setPrefs);
    sync("getPrefs", &XQKIV::jsmethod_sync_getPrefs);
    sync("removePrefs", &XQKIV::jsmethod_sync_removePrefs);
    sync("setGlobalData", &XQKIV::jsmethod_sync_setGlobalData);
    sync("getGlobalData", &XQKIV::jsmethod_sync_getGlobalData);
    sync("loadSecureValue", &XQKIV::jsmethod_sync_loadSecureValue);
    sync("readFile", &XQKIV::jsmethod_sync_readFile);
    sync("writeFile", &XQKIV::jsmethod_sync_writeFile);
    async("clearCache", &XQKIV::jsmethod_clearCache);
    sync("getCacheSize", &XQKIV::jsmethod_sync_getCacheSize);
    sync("getTotalSpace", &XQKIV::jsmethod_sync_getTotalSpace);
    sync("getFreeDiskSpace", &XQKIV::jsmethod_sync_getFreeDiskSpace);

    // Application.
    sync("callMethodSync", &XQKIV::jsmethod_sync_callMethodSync);
    async("callMethod", &XQKIV::jsmethod_callMethod);
    async("rebootApp", &XQKIV::jsmethod_rebootApp);
    async("showLaunchView", &XQKIV::jsmethod_showLaunchView);
    async("removeLaunchView", &XQKIV::jsmethod_removeLaunchView);
    async("agreedPrivacy", &XQKIV::jsmethod_agreedPrivacy);
    sync("openApp", &XQKIV::jsmethod_sync_openApp);
    async("getFsWidgets", &XQKIV::jsmethod_getFsWidgets);
    // The helper adds its prefix although the name already ends in Sync, so the full selector is
    // "jsmethod_sync_getFsWidgetsSync:". The same holds for callMethodSync and invokeKivSync.
    sync("getFsWidgetsSync", &XQKIV::jsmethod_sync_getFsWidgetsSync);
    async("setKeepScreenOn", &XQKIV::jsmethod_setKeepScreenOn);
    async("setAppIconBadge", &XQKIV::jsmethod_setAppIconBadge);
    sync("getAppIconBadge", &XQKIV::jsmethod_sync_getAppIconBadge);
    sync("getPhoneNumber", &XQKIV::jsmethod_sync_getPhoneNumber);
    async("isNetworkConnected", &XQKIV::jsmethod_isNetworkConnected);

    // Popover, status bar and appearance.
    async("openPopoverWin", &XQKIV::jsmethod_openPopoverWin);
    async("closePopoverWin", &XQKIV::jsmethod_closePopoverWin);
    async("setScreenOrientation", &XQKIV::jsmethod_setScreenOrientation);
    async("setStatusBarStyle", &XQKIV::jsmethod_setStatusBarStyle);
    sync("setFullScreen", &XQKIV::jsmethod_sync_setFullScreen);
    sync("setInterfaceStyle", &XQKIV::jsmethod_sync_setInterfaceStyle);
    sync("getInterfaceStyle", &XQKIV::jsmethod_sync_getInterfaceStyle);

    // The forwarding table.
    for (const char* name : { "openWidget", "closeWidget" })
        cls.instanceMethod(std::string("jsmethod_") + name + ":",
            [name = std::string(name)](XQKIV& self, const Context& context) {
                // The accessor runs inside the call, so the operation is made for the instance
                // being called, and only when a page first needs it.
                self.forward(self.windowOperation(), name, context);
            });
    // Takes the accessor as a member pointer and not its result, because no XQKIV instance exists
    // to ask at registration. Each closure owns a copy of its name and applies the pointer to the
    // instance it is called on.
    auto forwardAll = [&cls](const auto& names, std::shared_ptr<XQObject> (XQKIV::*target)()) {
        for (const char* name : names)
            cls.instanceMethod(std::string("jsmethod_") + name + ":",
                [name = std::string(name), target](
                    XQKIV& self, const Context& context) { self.forward((self.*target)(), name, context); });
    };
    forwardAll(uiComponentMethods, &XQKIV::uiComponentOperation);
    forwardAll(mediaMethods, &XQKIV::mediaOperation);
    forwardAll(deviceMethods, &XQKIV::deviceOperation);
    forwardAll(networkMethods, &XQKIV::networkOperation);
    // Has its own loop because notificationCenter() is a free function and does not fit the member
    // pointer that forwardAll expects.
    for (const char* name : notificationMethods)
        cls.instanceMethod(std::string("jsmethod_") + name + ":",
            [name = std::string(name)](
                XQKIV& self, const Context& context) { self.forward(notificationCenter(), name, context); });
    sync("setBlurEffect", [](XQKIV& self, const Context& context) {
        // Handed to the main thread; the page gets nothing back.
        auto target = self.uiComponentOperation();
        // Covers both a missing operation object and one that lacks the selector. The page is told
        // the method is not available, and the direct return value is empty.
        if (!target || !target->xq_respondsSelector("setBlurEffect:")) {
            XQKIV::answerNotAvailable("setBlurEffect", context);
            return XQValue();
        }
        // The closure copies both shared pointers, so the operation and the call context live
        // until the block has run.
        XQRunOnMainThread([target, context] { target->xq_invokeMethod("setBlurEffect:", XQValue(context)); });
        return XQValue();
    });
    sync("hasPermission", [](XQKIV& self, const Context& context) {
        return self.forwardSync(self.deviceOperation(), "hasPermission", context);
    });
    async("invokeKiv", &XQKIV::jsmethod_invokeKiv);
    sync("invokeKivSync", &XQKIV::jsmethod_sync_invokeKivSync);

    // A long press in a sub-widget offers to leave it.
    XQWebView::exitActionSheetPresenter().install([](XQWebView& page) {
        // The chosen parameter goes to a static closeWidget(), so leaving a widget this way needs
        // no XQKIV instance and makes no window operation.
        XQExitActionSheet::present(
            page, [](const base::Value& param) { XQKIVWindowOperation::closeWidget(param); });
    });
    for (const auto& entry : refreshMethods)
        cls.instanceMethod(std::string("jsmethod_") + entry.first + ":",
            [method = entry.second](XQKIV& self, const Context& context) {
                // A call whose page is absent or is not an XQWebView does nothing.
                auto page = std::dynamic_pointer_cast<XQWebView>(self.xqWebView());
                if (page)
                    (XQWebViewRefresh::forPage(*page).get()->*method)(context);
            });
    // The page's text-selection menu: every choice of a custom item answers the same callback.
    cls.instanceMethod("jsmethod_setMenuItems:", [](XQKIV& self, const Context& context) {
        auto page = std::dynamic_pointer_cast<XQWebView>(self.xqWebView());
        if (!page)
            return;
        // Missing or wrongly typed customItems become an empty array, so setMenuItems() is given
        // an array in each case.
        const base::Value& param = context->param();
        base::Value custom
            = param.is_object() && param.contains("customItems") && param["customItems"].is_array()
            ? param["customItems"]
            : base::Value::array();
        // Keeps "not given" apart from "given but empty": without a systemItems array this stays
        // unset, while an empty array gives a list with no entries.
        std::optional<std::vector<std::string>> system;
        if (param.is_object() && param.contains("systemItems") && param["systemItems"].is_array()) {
            system.emplace();
            // Entries are turned into text by description(), so one that is not a string is
            // converted instead of being rejected.
            for (const base::Value& item : param["systemItems"])
                system->push_back(XQValueConversion::description(item));
        }
        page->setMenuItems(
            custom, std::move(system), [context](unsigned index, const std::optional<std::string>& text) {
                // Choosing an item with no text available sends an empty string, so the page finds
                // both keys in every answer. The closure holds the context, which keeps the
                // callback usable for as long as the menu handler exists.
                context->callbackWithRet(
                    base::Value { { "index", index }, { "text", text.value_or("") } }, std::nullopt, false);
            });
    });

    // Property selectors have no colon since they take no context. The names are collected once at
    // registration, but property() is asked for the value at each read.
    for (const std::string& name : XQKIV::propertyNames())
        cls.instanceMethod("jsproperty_" + name, [name](XQKIV& self) { return self.property(name); });
}

namespace {

// The class-load registration of the bridge module, after the class itself.
[[maybe_unused]] const bool registeredKivModule
    = (XQRegisterModule("kiv", XQRuntime::getClass("XQKIV")), true);

} // namespace

XQKIV::XQKIV() = default;
XQKIV::~XQKIV() = default;

// Walks the stored slots and not the accessors, which would create an operation just to dispose of
// it. Empty slots are skipped, and so are objects that do not answer "dispose".
void XQKIV::dispose()
{
    // The order matters to the operations: the facade first, it uses the others.
    for (auto* slot :
        { &m_wxKiv, &m_deviceOperation, &m_mediaOperation, &m_networkOperation, &m_uiComponentOperation }) {
        if (*slot && (*slot)->xq_respondsSelector("dispose"))
            (*slot)->xq_invokeMethod("dispose");
    }
}

// Built directly, since the class is known at compile time, so the result is never null. The
// reference is to the member and is valid only while this XQKIV lives.
const std::shared_ptr<XQKIVWindowOperation>& XQKIV::windowOperation()
{
    if (!m_windowOperation)
        m_windowOperation = std::make_shared<XQKIVWindowOperation>();
    return m_windowOperation;
}

// Follows the same first-use rule as windowOperation(), and the returned reference has the same
// lifetime.
const std::shared_ptr<XQKIVStorageOperation>& XQKIV::storageOperation()
{
    if (!m_storageOperation)
        m_storageOperation = std::make_shared<XQKIVStorageOperation>();
    return m_storageOperation;
}

// The slot is passed by reference so that the new object stays with the instance. If creation
// gives null, the slot stays empty and the next call tries again, so callers have to check the
// result.
std::shared_ptr<XQObject> XQKIV::makeOperation(std::shared_ptr<XQObject>& slot, const char* className)
{
    if (!slot)
        slot = XQRuntime::createInstance(className);
    return slot;
}

std::shared_ptr<XQObject> XQKIV::uiComponentOperation()
{
    return makeOperation(m_uiComponentOperation, uiComponentOperationClass);
}

std::shared_ptr<XQObject> XQKIV::mediaOperation()
{
    return makeOperation(m_mediaOperation, mediaOperationClass);
}

std::shared_ptr<XQObject> XQKIV::deviceOperation()
{
    return makeOperation(m_deviceOperation, deviceOperationClass);
}

std::shared_ptr<XQObject> XQKIV::networkOperation()
{
    return makeOperation(m_networkOperation, networkOperationClass);
}

std::shared_ptr<XQObject> XQKIV::baseOperation()
{
    return makeOperation(m_baseOperation, baseOperationClass);
}

// Does not use makeOperation() because the new object must also be given this one, exactly once,
// right after creation.
std::shared_ptr<XQObject> XQKIV::wxKiv()
{
    if (!m_wxKiv) {
        // Stored before "initWithKIV:" is sent, so a call back into wxKiv() during that step finds
        // the object and does not create a second one. The step uses shared_from_this(), so this
        // XQKIV must already be owned by a shared pointer; calling it from the constructor would
        // fail.
        m_wxKiv = XQRuntime::createInstance(facadeClass);
        // The facade holds this object weakly.
        if (m_wxKiv && m_wxKiv->xq_respondsSelector("initWithKIV:"))
            m_wxKiv->xq_invokeMethod(
                "initWithKIV:", XQValue(std::static_pointer_cast<XQObject>(shared_from_this())));
    }
    return m_wxKiv;
}

// Tells whether an operation already exists without making it, which asking the accessor would do.
// Until the first toast or other use of the UI operation, "uiComponentOperation" gives false.
bool XQKIV::hasOperation(std::string_view propertyName) const
{
    if (propertyName == "windowOperation")
        return m_windowOperation != nullptr;
    if (propertyName == "storageOperation")
        return m_storageOperation != nullptr;
    if (propertyName == "uiComponentOperation")
        return m_uiComponentOperation != nullptr;
    if (propertyName == "mediaOperation")
        return m_mediaOperation != nullptr;
    if (propertyName == "deviceOperation")
        return m_deviceOperation != nullptr;
    if (propertyName == "networkOperation")
        return m_networkOperation != nullptr;
    if (propertyName == "baseOperation")
        return m_baseOperation != nullptr;
    if (propertyName == "wxKiv")
        return m_wxKiv != nullptr;
    // A name that matches no slot counts as not made.
    return false;
}

void XQKIV::showParamMissError(const std::string& param, const std::string& method)
{
    // Callers pass bare names: parameter "name" and method "openWin" give "kiv.openWin require
    // param name".
    showErrorMessage("kiv." + method + " require param " + param);
}

// Null when there is no view controller or when it is of another type, so each use needs a check.
std::shared_ptr<XQWebViewController> XQKIV::pageWindow() const
{
    return std::dynamic_pointer_cast<XQWebViewController>(viewController());
}

// Searches from the nearest source outwards: this module's own controller, then the one its window
// names, then the window's navigation controller. The first that really is an XQWidgetController
// wins.
std::shared_ptr<XQWidgetController> XQKIV::widgetController() const
{
    if (auto own = std::dynamic_pointer_cast<XQWidgetController>(wgtCtrl()))
        return own;
    auto window = pageWindow();
    // Without a page window neither of the remaining sources can be reached.
    if (!window)
        return nullptr;
    if (auto controller = std::dynamic_pointer_cast<XQWidgetController>(window->wgtCtrl()))
        return controller;
    // The navigation controller counts only if it is itself an XQWidgetController; otherwise the
    // cast, and so the whole search, gives null.
    return std::dynamic_pointer_cast<XQWidgetController>(window->navigationController());
}
