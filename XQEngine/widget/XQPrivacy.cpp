#include "XQEngine/widget/XQPrivacy.h"

#include "XQBuildSettings.h"
#include "XQEngine/widget/XQPrivacyRules.h"

#include <mutex>

namespace {

// The override is set on the main thread but read wherever a service address is built.
std::mutex& domainMutex()
{
    static std::mutex mutex;
    return mutex;
}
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
    return XQPrivacyRules::markerIsSet(XQBuildSettings::quilletMarker, "QUILLET_YES");
}

bool XQPrivacy::isEnterpriseEnvironment()
{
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
    return std::string(XQBuildSettings::msmCommandKey);
}

std::string XQPrivacy::getAppKeySecret()
{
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
    return XQPrivacyRules::serviceDomain(defaultDomain(), XQBuildSettings::reportBaseUrl);
}

std::string XQPrivacy::statisticsDomain()
{
    return XQPrivacyRules::serviceDomain(defaultDomain(), XQBuildSettings::statisticsBaseUrl);
}

std::string XQPrivacy::getUrl(std::string_view path, int64_t type)
{
    auto report = reportDomain();
    auto statistics = statisticsDomain();
    return XQPrivacyRules::joinServiceUrl(
        XQPrivacyRules::serviceBase(type, report, statistics, XQBuildSettings::fixedBaseUrls), path);
}
