#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <memory>
#include <string>
#include <string_view>

class XQModuleMethodContext;

// The information calls of the mini-program facade: screen, window, device, application,
// system-setting and authorisation facts of the calling page, and the two settings pages. No
// method reads parameters: the context only tells the calling page (its kiv object, window and
// widget). Sizes are points. The value methods return their dictionary; the others answer through
// the context, final. Made by class name on the kiv object's first use; holds no state. Main
// thread.
class XQKIVBaseOperation : public XQObject {
public:
    // {"pixelRatio", "screenWidth", "screenHeight", "windowWidth", "windowHeight" (the bounds of
    // the calling window's main web view; 0 without a window), "statusBarHeight", "safeArea":
    // {"top", "left", "bottom", "right", "width", "height"} (bottom and right as coordinates)}.
    base::Value getWindowInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"brand" (the device's model), "model" (its product name), "system" ("<name> <version>"),
    // "platform": "ios"}.
    base::Value getDeviceInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"SDKVersion", "enableDebug" (the widget's "debug"), "host": {"appId"}, "language" (absent
    // without one), "version" (the application's, or ""), "theme" ("dark" | "light")}.
    base::Value getAppBaseInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"bluetoothEnabled", "locationEnabled", "wifiEnabled", "deviceOrientation"}.
    base::Value getSystemSetting(const std::shared_ptr<XQModuleMethodContext>& context);
    // The "...Authorized" booleans: allowed and already decided by the user (a limited photo
    // library counts), "locationReducedAccuracy"; Bluetooth and calendar always false.
    base::Value getAppAuthorizeSetting(const std::shared_ptr<XQModuleMethodContext>& context);
    // The five dictionaries merged, plus "batteryLevel": the battery's level times 100, truncated
    // to an integer (negative when the device reports no level). Switches battery monitoring on
    // when it is off, as the battery calls do, so that a level is there to read.
    base::Value getSystemInfoSync(const std::shared_ptr<XQModuleMethodContext>& context);
    // Answer the getSystemInfoSync dictionary.
    void getSystemInfo(const std::shared_ptr<XQModuleMethodContext>& context);
    void getSystemInfoAsync(const std::shared_ptr<XQModuleMethodContext>& context);
    // Open the application's settings page or the system's Bluetooth settings through the
    // application's URL opening; answer {} at once, whether or not the page opened.
    void openAppAuthorizeSetting(const std::shared_ptr<XQModuleMethodContext>& context);
    void openSystemBluetoothSetting(const std::shared_ptr<XQModuleMethodContext>& context);

    // The Bluetooth settings address for a system version (joined from short texts at run time).
    static std::string bluetoothSettingsURL(std::string_view systemVersion);
};
