/*
 * Builds a request from an address and presets what depends on its surroundings: the
 * server-certificate check comes from the current widget, and the client certificate from the one
 * registered for the host.
 */
#include "XQEngine/network/XQURLRequest.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/network/XQCertificate.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"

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
    // Returning here leaves both certificate fields unset, and the URL task then looks for an
    // identity by the challenge's host.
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
