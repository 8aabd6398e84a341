#pragma once

#include "platform/base/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The values that packaging writes into the program: build flags, the widget's identity and
// keys, the developer-preview application's identity, and the engine's service addresses. The
// values are build settings (settings/build-settings.cmake); keys that are not stored whole are
// built here when asked. The non-secret service switches may also come from the application's
// packaged settings (below), read once at launch over the compiled values. Only the
// service-domain override changes while the program runs. Never log what these getters answer.
// Any thread.
class XQPrivacy {
public:
    XQPrivacy() = delete;

    // The packaged settings: a JSON object a packager writes into the application's bundle, the
    // file packagedSettingsFileName beside Info.json, with any of these keys:
    //   "reportBaseUrl", "statisticsBaseUrl"  the start-up report's and the statistics' bases (the
    //                                         report base's domain decides isEnterpriseEnvironment)
    //   "serviceBaseUrl3" ... "serviceBaseUrl7"  the fixed bases of the service types 3 to 7
    //                                         (4: enterprise user status, 5: push binding and the
    //                                         message centre)
    //   "enterprisePolicyService": true       the application carries the enterprise policy
    //                                         service (XQMSMManager), signed by the build's key
    //   "developerPreview": true or false     a customised developer-preview application
    //                                         (isCustomQuilLet), over the build's marker
    // Bases are texts without blanks or control characters. Keys and passwords are build
    // settings only: a file with any other key, or a value of another form, is refused whole.
    static constexpr const char* packagedSettingsFileName = "PackagedSettings.json";
    // Reads the packaged settings from `path`, or without one from the main bundle's file (none
    // there: the compiled values), in place of what was read before. The reason, naming the key
    // at fault but never a value, when the file cannot be read or is refused; the values are then
    // the compiled ones. The program calls it once at launch, before the engine starts; until
    // then the compiled values are answered.
    static base::Status loadPackagedSettings(const std::optional<std::string>& path = std::nullopt);

    // Build flags.
    static bool isNativeSDK();
    static bool isWebApp();
    static bool isSecurity();
    static bool isCustomQuilLet();
    static bool isQuillet() { return isCustomQuilLet(); }
    // Whether the report domain is an enterprise's own server (XQPrivacyRules).
    static bool isEnterpriseEnvironment();
    static bool isMSMAuthEnabled() { return isEnterpriseEnvironment(); }

    // Identities and stored keys.
    static std::string getWidgetId();
    static std::string getWidgetKey(); // enciphered, Base64; deciphered under getAppKeySecret
    static std::string getQuilletAppId();
    static std::string getQuilletAppKey();
    static std::string getQuilletVersion();
    static std::string getFrameworkKey();
    static std::string getCloudDataKey();
    static std::string getCloudDataIV();
    static std::string getHttpsCertPwd(); // enciphered, Base64, or the no-certificate placeholder
    // The key that signs the enterprise message centre's commands; empty when the application
    // has no enterprise policy service (the packaged "enterprisePolicyService" is not true, or
    // the build gives no key).
    static std::string getMSMCommandKey();

    // Run-time keys built from the key pieces.
    static std::string getAppKeySecret(); // 8 characters
    static std::string getHttpsCertPwdSecret(); // 16 characters
    static std::string getSecurityKey(); // the second piece and the fourth
    // The widget-file key: the routine gives a count and a length; the key is that many
    // substrings of that length of the joined pieces, at the offsets of the built table.
    static std::string validatorDesc(const std::function<std::pair<size_t, size_t>()>& routine);

    // Service addresses. The override starts empty; setting it to the empty text brings the
    // build's bases back.
    static std::string defaultDomain();
    static void setDomain(std::string_view domain);
    static std::string reportDomain();
    static std::string statisticsDomain();
    static std::string getUrl(std::string_view path, int64_t type);

private:
    // What the packaged settings set; unset entries leave the compiled values.
    struct PackagedSettings {
        std::optional<std::string> reportBaseUrl;
        std::optional<std::string> statisticsBaseUrl;
        std::array<std::optional<std::string>, 5> fixedBaseUrls;
        bool enterprisePolicyService = false;
        std::optional<bool> developerPreview;
    };
    static PackagedSettings packagedSettings();
    static void setPackagedSettings(PackagedSettings settings);
    static PackagedSettings& packagedStore(); // under its lock
};
