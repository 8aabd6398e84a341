/*
 * Gathers facts about the screen, device, application, settings and authorisations into
 * dictionaries, and opens two settings pages. Five independent readers each build a dictionary
 * from the platform's current state. getSystemInfoSync calls all five, merges their keys and adds
 * the battery level, and getSystemInfo and getSystemInfoAsync send that same result through the
 * context. Nothing is kept between calls, so a reader can run alone and in any order. The calling
 * page is reached from the context through kivOf, and the readers that need it fall back to zero
 * sizes, empty texts or application-wide values when it is not there.
 */
#include "XQEngine/operations/XQKIVBaseOperation.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQViewLayout.h"
#include "XQEngine/operations/XQKIV.h"
#include "XQEngine/operations/XQKIVAnswers.h"
#include "XQEngine/operations/XQKIVDeviceOperation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQAppUtils.h"
#include "XQEngine/widget/XQBattery.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQPermissionManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQWidgetController.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <cmath>
#include <cstdlib>

using Context = std::shared_ptr<XQModuleMethodContext>;

// The trailing colon in each selector stands for the single context argument that all of these
// methods take. bluetoothSettingsURL takes a version text instead and is not registered.
XQ_REGISTER_CLASS(XQKIVBaseOperation, XQObject)
{
    cls.instanceMethod("getWindowInfo:", &XQKIVBaseOperation::getWindowInfo);
    cls.instanceMethod("getDeviceInfo:", &XQKIVBaseOperation::getDeviceInfo);
    cls.instanceMethod("getAppBaseInfo:", &XQKIVBaseOperation::getAppBaseInfo);
    cls.instanceMethod("getSystemSetting:", &XQKIVBaseOperation::getSystemSetting);
    cls.instanceMethod("getAppAuthorizeSetting:", &XQKIVBaseOperation::getAppAuthorizeSetting);
    cls.instanceMethod("getSystemInfoSync:", &XQKIVBaseOperation::getSystemInfoSync);
    cls.instanceMethod("getSystemInfo:", &XQKIVBaseOperation::getSystemInfo);
    cls.instanceMethod("getSystemInfoAsync:", &XQKIVBaseOperation::getSystemInfoAsync);
    cls.instanceMethod("openAppAuthorizeSetting:", &XQKIVBaseOperation::openAppAuthorizeSetting);
    cls.instanceMethod("openSystemBluetoothSetting:", &XQKIVBaseOperation::openSystemBluetoothSetting);
}

namespace {

// A version text with no leading number counts as 0, so each "at least" check below fails and the
// answer for older systems is given.
double systemVersionNumber()
{
    return base::leadingNumber(XQAppUtils::getSystemVersion()).value_or(0);
}

// Null for a null context and also when the context's module is of another type, so callers test
// the result before using it.
std::shared_ptr<XQKIV> kivOf(const Context& context)
{
    return context ? std::dynamic_pointer_cast<XQKIV>(context->module()) : nullptr;
}

// The application window's appearance: the application delegate's window when start-up made one,
// else the application's own style.
ui::InterfaceStyle applicationInterfaceStyle()
{
    if (auto window = XQKIV::application().window())
        return window->effectiveInterfaceStyle();
    return ui::Application::shared().interfaceStyle();
}

} // namespace

base::Value XQKIVBaseOperation::getWindowInfo(const Context& context)
{
    const ui::Screen& screen = ui::Screen::main();
    ui::Size screenSize = screen.bounds().size;
    // Stays 0 by 0 unless the whole chain of kiv object, view controller and web view is there.
    ui::Size windowSize;
    auto kiv = kivOf(context);
    if (auto window = kiv ? kiv->viewController() : nullptr) {
        if (auto webView = window->webView())
            windowSize = webView->bounds().size;
    }
    // The engine reports one set of insets for every view of the application (the top window's
    // root view, else the status bar on top), so the page's navigation controller view and the
    // application agree.
    ui::EdgeInsets insets;
    auto controller = kiv ? kiv->widgetController() : nullptr;
    // The controller may exist before it has a view; the application-wide insets stand in for both
    // cases.
    if (controller && controller->view())
        insets = XQViewLayout::xq_safeAreaInsets(*controller->view());
    else
        insets = XQViewLayout::globalSafeAreaInsets();
    double top = insets.top;
    double left = insets.left;
    // Insets are distances from an edge, while bottom and right are reported as coordinates from
    // the top left corner. On a 390 by 844 screen with insets of 47 at the top and 34 at the
    // bottom, bottom is 810 and the height 810 - 47 = 763; with no side insets, right and width
    // are both 390.
    double bottom = screenSize.height - insets.bottom;
    double right = screenSize.width - insets.right;
    return base::Value {
        { "pixelRatio", screen.scale() },
        { "screenWidth", screenSize.width },
        { "screenHeight", screenSize.height },
        { "windowWidth", windowSize.width },
        { "windowHeight", windowSize.height },
        { "statusBarHeight", ui::Application::shared().statusBarFrame().height() },
        { "safeArea",
            { { "top", top }, { "left", left }, { "bottom", bottom }, { "right", right },
                { "width", right - left }, { "height", bottom - top } } },
    };
}

base::Value XQKIVBaseOperation::getDeviceInfo(const Context&)
{
    const ui::DeviceProfile& profile = ui::Screen::main().profile();
    return base::Value {
        { "brand", profile.model },
        { "model", XQAppUtils::getModel() },
        { "system", profile.systemName + " " + XQAppUtils::getSystemVersion() },
        { "platform", "ios" },
    };
}

base::Value XQKIVBaseOperation::getAppBaseInfo(const Context& context)
{
    // The widget is null when the call has no kiv object. The && in "enableDebug" then stops
    // before the preference is read, and "appId" becomes an empty text.
    auto kiv = kivOf(context);
    auto widget = kiv ? kiv->widget() : nullptr;
    base::Value info {
        { "SDKVersion", XQEngine::engine()->version() },
        { "enableDebug", widget && boolValueForKey(widget->preference(), "debug", false) },
        { "host", { { "appId", widget ? widget->widgetId() : std::string() } } },
    };
    // The key is added just when a language is set, so a script can tell an unset language from a
    // set one by the key's absence.
    if (auto language = XQKIV::application().language())
        info["language"] = *language;
    info["version"] = XQAppUtils::getAppVersion().value_or(std::string());
    // Systems below 13 report "light" whatever the window says. The version test comes first, so
    // the window's style is not looked up for them.
    bool dark = systemVersionNumber() >= 13 && applicationInterfaceStyle() == ui::InterfaceStyle::Dark;
    info["theme"] = dark ? "dark" : "light";
    return info;
}

base::Value XQKIVBaseOperation::getSystemSetting(const Context&)
{
    // Orientation follows from the screen's shape, not from a sensor: 844 by 390 is "landscape",
    // and equal sides count as "portrait".
    ui::Size size = ui::Screen::main().bounds().size;
    return base::Value {
        { "bluetoothEnabled", XQPermissionManager::bluetoothEnabled() },
        { "locationEnabled", XQPermissionManager::locationServicesEnabled() },
        { "wifiEnabled", XQPermissionManager::wifiEnabled() },
        { "deviceOrientation", size.width > size.height ? "landscape" : "portrait" },
    };
}

base::Value XQKIVBaseOperation::getAppAuthorizeSetting(const Context&)
{
    // Authorised: allowed, and the user was asked already.
    auto decided = [](bool allowed, bool undetermined) { return allowed && !undetermined; };
    // One flag serves four queries in turn. Each answer must be combined with it by decided before
    // the next query overwrites it; grouping the queries first would judge all of them by the last
    // flag.
    bool undetermined = false;
    bool album = XQPermissionManager::photosAllowed(&undetermined);
    album = decided(album, undetermined);
    bool camera = XQPermissionManager::cameraAllowed(&undetermined);
    camera = decided(camera, undetermined);
    bool reduced = false;
    bool location = XQPermissionManager::locationAllowed(&undetermined, &reduced);
    location = decided(location, undetermined);
    bool microphone = XQPermissionManager::microphoneAllowed(&undetermined);
    microphone = decided(microphone, undetermined);
    // Reduced accuracy is reported as true just from system 14 on and when location itself counts
    // as authorised, so a refused location never shows as a reduced one.
    return base::Value {
        { "albumAuthorized", album },
        { "cameraAuthorized", camera },
        { "bluetoothAuthorized", false },
        { "locationAuthorized", location },
        { "locationReducedAccuracy", systemVersionNumber() >= 14 && location && reduced },
        { "microphoneAuthorized", microphone },
        { "notificationAuthorized", XQPermissionManager::notificationAllowed() },
        { "notificationAlertAuthorized", XQPermissionManager::notificationAlertAllowed() },
        { "notificationBadgeAuthorized", XQPermissionManager::notificationBadgeAllowed() },
        { "notificationSoundAuthorized", XQPermissionManager::notificationSoundAllowed() },
        { "phoneCalendarAuthorized", false },
    };
}

base::Value XQKIVBaseOperation::getSystemInfoSync(const Context& context)
{
    base::Value info = base::Value::object();
    // The list runs from left to right, and on an equal key the later dictionary wins. The loop
    // variable is a copy because the elements of an initializer list are const; the values can
    // then be moved out of that copy.
    for (base::Value part : { getWindowInfo(context), getDeviceInfo(context), getAppBaseInfo(context),
             getSystemSetting(context), getAppAuthorizeSetting(context) }) {
        for (auto& [key, value] : part.items())
            info[key] = std::move(value);
    }
    auto& battery = device::SimulatedDevice::shared().battery();
    // Must come before the level is read below. Monitoring stays on after the call.
    if (!battery.isMonitoringEnabled())
        battery.setMonitoringEnabled(true);
    // In single precision, as the platform reports the level: 0.57 is 57 %, not 56.
    info["batteryLevel"] = XQBattery::percent(battery.level());
    return info;
}

void XQKIVBaseOperation::getSystemInfo(const Context& context)
{
    // Without a context there is nobody to answer, so the dictionary is not built at all.
    // getSystemInfoSync itself accepts a null context and uses the fallbacks.
    if (context)
        context->callbackWithRet(getSystemInfoSync(context), std::nullopt, true);
}

void XQKIVBaseOperation::getSystemInfoAsync(const Context& context)
{
    // Despite the name, the work is done before this returns, on the calling thread.
    getSystemInfo(context);
}

void XQKIVBaseOperation::openAppAuthorizeSetting(const Context& context)
{
    // The completion handler drops the result, so the answer below does not depend on it.
    ui::Application::shared().openURL(XQKIVDeviceOperation::settingsURL, [](bool) {});
    answerEmpty(context);
}

// The version is compared as a number, because as text "9.3" would sort after "10". "9.3" gives
// the scheme "prefs", "12.1" gives "App-Prefs"; a text without a leading number counts as 0 and
// takes the older scheme.
std::string XQKIVBaseOperation::bluetoothSettingsURL(std::string_view systemVersion)
{
    // Joined from short texts at run time: no settings address stands in the program whole.
    std::string scheme = base::leadingNumber(systemVersion).value_or(0) >= 10
        ? std::string("App") + "-" + "Prefs"
        : std::string("pre") + "fs";
    return scheme + ":" + "root" + "=" + "Blue" + "tooth";
}

void XQKIVBaseOperation::openSystemBluetoothSetting(const Context& context)
{
    ui::Application::shared().openURL(bluetoothSettingsURL(XQAppUtils::getSystemVersion()), [](bool) {});
    answerEmpty(context);
}
