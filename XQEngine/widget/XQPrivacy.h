#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// The values that packaging writes into the program: build flags, the widget's identity and
// keys, the developer-preview application's identity, and the engine's service addresses. The
// values are build settings (settings/build-settings.cmake); keys that are not stored whole are
// built here when asked. Only the service-domain override changes at run time. Never log what
// these getters answer. Any thread.
class XQPrivacy {
public:
    XQPrivacy() = delete;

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
    // The key that signs the enterprise message centre's commands; empty when the build has no
    // enterprise policy service.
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
};
