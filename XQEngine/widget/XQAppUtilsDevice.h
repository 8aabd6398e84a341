#pragma once

#include "XQEngine/widget/XQAssetsLibrary.h"
#include "platform/base/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The application and device facts of XQAppUtils: the main widget's identity, the tokens that
// identify this installation to the engine's services, the application's version and channel,
// the device (from the view toolkit's device profile and screen), the push token, the stable
// device UUID, the developer-preview flags, the compatibility display mode, the user's language
// and photo-library assets. XQAppUtils derives from this class, so every member is also
// XQAppUtils::name(). Class members only; any thread unless a member says otherwise.
class XQAppUtilsDevice {
public:
    XQAppUtilsDevice() = delete;

    // Widget and engine identity -----------------------------------------------------------------
    // The main widget's id; empty without a main widget or id.
    static std::string getWidgetId();
    // The main widget's version; empty without one.
    static std::string getWidgetVersion();
    // The build's widget key deciphered (kept after the first success); empty when it cannot be.
    static std::string getWidgetKey();
    static std::string getEngineVersion();
    static std::string getEngineDevelopVersion();
    // SHA-1 (40 lower-case hexadecimal digits) of widget id, separator, device UUID, separator,
    // widget key.
    static std::string getUserToken();
    static std::string getUserTokenWithWidgetId(std::string_view widgetId, std::string_view widgetKey);
    // The keychain item of service = bundle identifier, account "accessToken".
    static std::optional<std::string> getAccessToken();
    // Written on the shared background queue: a read right after may still see the old value.
    static void setAccessToken(std::string_view token);

    // Application (the main bundle's information keys) ------------------------------------------
    static std::optional<std::string> getAppVersion();
    static std::optional<std::string> getAppName();
    static std::string getBundleIdentifier();
    static std::optional<std::string> getChannel();

    // Device ---------------------------------------------------------------------------------------
    static std::string getDeviceName();
    static std::string getSystemVersion();
    static std::string getSystemType() { return "ios"; }
    static std::string getManufacturer() { return "Apple"; }
    // The marketing name of the device profile's machine identifier; unknown identifiers come
    // back unchanged.
    static std::string getModel();
    static std::string modelNameForMachine(std::string_view machine);
    static bool deviceIsIPhone6();
    static bool deviceIsIPhone6Plus();
    // The carrier name; "none" when the device has none.
    static std::string getOperator();
    // The main screen's bounds in points (following the interface orientation), truncated.
    static int32_t getScreenWidth();
    static int32_t getScreenHeight();
    // "ethernet", "wifi", "2g" ... "5g", "none" or "unknown" from the connection monitor; main
    // thread (where the monitor answers).
    static std::string getConnectedType();
    // The connection monitor installs itself here; "unknown" until one does.
    static void setConnectionTypeProvider(std::function<std::string()> provider);
    static bool popoverSupported();
    static bool isSimulator() { return false; }
    static bool isCompatibleMode();
    // The first preferred language begins with "zh-Han".
    static bool isChinese();

    // Identity tokens ------------------------------------------------------------------------------
    // User defaults "XQUUID", else the keychain copy (service = bundle identifier, account "UUID"),
    // else a new random upper-case UUID stored in both; a keychain copy of all zeros is replaced.
    static std::string getUUID();
    static std::string getDeviceId() { return getUUID(); }
    // "XQDeviceToken" (else "deviceToken") of the user defaults; a text without its spaces, any
    // other value as found, null when absent.
    static base::Value getDeviceToken();
    // Stores the bytes as lower-case hexadecimal text under "XQDeviceToken" and flushes.
    static void setDeviceToken(std::span<const uint8_t> token);
    // MD5 of device UUID + widget id, twice: 64 hexadecimal digits.
    static std::string getFakeDeviceToken();

    // Developer-preview build ----------------------------------------------------------------------
    static bool isQuilLet();
    static bool isCustomQuilLet();

    // Photo-library assets ("assets-library://" addresses) -----------------------------------------
    static std::shared_ptr<XQAssetsLibrary> defaultAssetsLibrary();
    static std::shared_ptr<XQAssetRepresentation> assetRepresentationForPath(std::string_view address);
    static std::optional<std::string> mimeTypeForAssetRepresentation(
        const std::shared_ptr<XQAssetRepresentation>& representation);
    // A copy in the temporary directory (a HEIC asset as a JPEG of quality 0.8 named *.jpeg).
    static std::optional<std::string> localPathForAssetLibraryPath(std::string_view address);
    static std::optional<std::vector<uint8_t>> dataForAssetLibraryPath(std::string_view address);
};
