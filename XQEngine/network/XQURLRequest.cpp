#include "XQEngine/network/XQURLRequest.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/widget/XQPathResolver.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Sandbox.h"

std::shared_ptr<XQURLRequest> XQURLRequest::requestWithURL(const std::string& url)
{
    return std::make_shared<XQURLRequest>(url);
}

XQURLRequest::XQURLRequest(std::string url)
    : m_url(std::move(url))
{
    if (auto widget = XQWgtManager::manager().currentWidget())
        m_validatesServerCertificate = widget->checkSslTrusted();
    auto reference = XQURLReference::parse(m_url);
    if (!reference || reference->scheme() != "https")
        return;
    auto host = reference->host();
    if (!host)
        return;
    if (auto entry = XQCertificate::certificateForDomain(*host)) {
        m_certificatePath = stringValueForKey(*entry, "path");
        m_certificatePassword = stringValueForKey(*entry, "password");
    }
}

base::HookPoint<bool(const std::string& path)>& XQURLRequest::allowedPathCheck()
{
    static base::HookPoint<bool(const std::string&)> hook(
        "XQURLRequest.allowedPathCheck", [](const std::string& path) {
            if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
                return false;
            std::vector<std::string> folders
                = { base::Sandbox::current().rootPath(), XQPathResolver::filePathInBundle("") };
            if (auto widget = XQWgtManager::manager().currentWidget())
                folders.push_back(widget->folderPath());
            for (const std::string& folder : folders) {
                if (!folder.empty() && XQPathResolver::isPathInside(path, folder))
                    return true;
            }
            return false;
        });
    return hook;
}

bool XQURLRequest::isAllowedPath(const std::string& path)
{
    return allowedPathCheck()(path);
}
