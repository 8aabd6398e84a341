/*
 * Answers for the program's identity, keys and service addresses from compiled build settings,
 * with two run-time layers on top. Packaged settings replace addresses and the developer-preview
 * flag and switch the command key on; a domain override that is not empty goes before both for the
 * report and statistics bases. Each layer has its own mutex and is copied out under it, while the
 * rules for choosing and joining are in XQPrivacyRules. getUrl() brings the layers together.
 */
#include "XQEngine/widget/XQPrivacy.h"

#include "XQBuildSettings.h"
#include "XQEngine/widget/XQPrivacyRules.h"

#include <array>
#include <mutex>

namespace {

// The application's packaged settings, set once at launch and read wherever a value is asked.
std::mutex& packagedMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The override is set on the main thread but read wherever a service address is built.
std::mutex& domainMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Callers hold domainMutex() for as long as they use the returned reference.
std::string& domainOverride()
{
    static std::string* domain = new std::string;
    return *domain;
}

std::string joinedKeyPieces()
{
    return XQPrivacyRules::joinKeyPieces(XQBuildSettings::keyPieces);
}

} // namespace

XQPrivacy::PackagedSettings& XQPrivacy::packagedStore()
{
    static PackagedSettings* settings = new PackagedSettings;
    return *settings;
}

XQPrivacy::PackagedSettings XQPrivacy::packagedSettings()
{
    std::lock_guard lock(packagedMutex());
    return packagedStore();
}

void XQPrivacy::setPackagedSettings(PackagedSettings settings)
{
    // The set is replaced whole under the lock, so a reader copies either the old one or the new
    // one, never a mixture.
    std::lock_guard lock(packagedMutex());
    packagedStore() = std::move(settings);
}

bool XQPrivacy::isNativeSDK()
{
    return XQPrivacyRules::markerIsSet(XQBuildSettings::nativeSDKMarker, "NativeSDK_YES");
}

bool XQPrivacy::isWebApp()
{
    return XQPrivacyRules::markerIsSet(XQBuildSettings::webAppMarker, "WebApp_YES");
}

bool XQPrivacy::isSecurity()
{
    return XQPrivacyRules::markerIsSet(XQBuildSettings::securityMarker, "S_MODE_YES");
}

bool XQPrivacy::isCustomQuilLet()
{
    // This tests whether the setting is present, not its value: a packaged false is answered as
    // false even when the build marker is set.
    if (auto preview = packagedSettings().developerPreview)
        return *preview;
    return XQPrivacyRules::markerIsSet(XQBuildSettings::quilletMarker, "QUILLET_YES");
}

bool XQPrivacy::isEnterpriseEnvironment()
{
    // The domain comes through reportDomain(), so an override counts here too and a later
    // setDomain() can change the answer.
    return XQPrivacyRules::isEnterpriseReportDomain(
        reportDomain(), XQBuildSettings::publicDomainNames[0], XQBuildSettings::publicDomainNames[1]);
}

std::string XQPrivacy::getWidgetId()
{
    return std::string(XQBuildSettings::widgetId);
}

std::string XQPrivacy::getWidgetKey()
{
    return std::string(XQBuildSettings::widgetKey);
}

std::string XQPrivacy::getQuilletAppId()
{
    return std::string(XQBuildSettings::quilletAppId);
}

std::string XQPrivacy::getQuilletAppKey()
{
    return std::string(XQBuildSettings::quilletAppKey);
}

std::string XQPrivacy::getQuilletVersion()
{
    return XQPrivacyRules::quilletVersion(XQBuildSettings::quilletVersion);
}

std::string XQPrivacy::getFrameworkKey()
{
    return std::string(XQBuildSettings::frameworkKey);
}

std::string XQPrivacy::getCloudDataKey()
{
    return std::string(XQBuildSettings::cloudDataKey);
}

std::string XQPrivacy::getCloudDataIV()
{
    return std::string(XQBuildSettings::cloudDataIV);
}

std::string XQPrivacy::getHttpsCertPwd()
{
    return std::string(XQBuildSettings::httpsCertPwd);
}

std::string XQPrivacy::getMSMCommandKey()
{
    if (!packagedSettings().enterprisePolicyService)
        return {};
    return std::string(XQBuildSettings::msmCommandKey);
}

std::string XQPrivacy::getAppKeySecret()
{
    // The positions index the joined text, so a change in one piece's length shifts the characters
    // picked from the pieces after it.
    return XQPrivacyRules::pickCharacters(joinedKeyPieces(), XQBuildSettings::appKeySecretPositions);
}

std::string XQPrivacy::getHttpsCertPwdSecret()
{
    return XQPrivacyRules::pickCharacters(joinedKeyPieces(), XQBuildSettings::httpsCertPwdSecretPositions);
}

std::string XQPrivacy::getSecurityKey()
{
    return std::string(XQBuildSettings::keyPieces[1]) + std::string(XQBuildSettings::keyPieces[3]);
}

std::string XQPrivacy::validatorDesc(const std::function<std::pair<size_t, size_t>()>& routine)
{
    // Calling an empty std::function would throw, so a missing routine gives an empty key.
    if (!routine)
        return {};
    auto [count, length] = routine();
    return XQPrivacyRules::validatorKey(joinedKeyPieces(), XQBuildSettings::validatorOffsets, count, length);
}

std::string XQPrivacy::defaultDomain()
{
    std::lock_guard lock(domainMutex());
    return domainOverride();
}

void XQPrivacy::setDomain(std::string_view domain)
{
    std::lock_guard lock(domainMutex());
    domainOverride() = std::string(domain);
}

std::string XQPrivacy::reportDomain()
{
    // The view passed on below may point into this local copy, which has to live until
    // serviceDomain() has built its own string.
    auto base = packagedSettings().reportBaseUrl;
    return XQPrivacyRules::serviceDomain(defaultDomain(), base ? *base : XQBuildSettings::reportBaseUrl);
}

std::string XQPrivacy::statisticsDomain()
{
    auto base = packagedSettings().statisticsBaseUrl;
    return XQPrivacyRules::serviceDomain(defaultDomain(), base ? *base : XQBuildSettings::statisticsBaseUrl);
}

std::string XQPrivacy::getUrl(std::string_view path, int64_t type)
{
    auto report = reportDomain();
    auto statistics = statisticsDomain();
    // The views stored in fixed point into this copy, so it has to outlive the joinServiceUrl()
    // call. Entry 0 belongs to type 3, so a packaged base for type 4 replaces entry 1. The domain
    // override does not reach these five bases.
    auto given = packagedSettings().fixedBaseUrls;
    std::array<std::string_view, 5> fixed = XQBuildSettings::fixedBaseUrls;
    for (size_t index = 0; index < fixed.size(); ++index) {
        if (given[index])
            fixed[index] = *given[index];
    }
    return XQPrivacyRules::joinServiceUrl(XQPrivacyRules::serviceBase(type, report, statistics, fixed), path);
}
