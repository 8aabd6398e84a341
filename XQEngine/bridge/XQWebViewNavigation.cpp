// The navigation rule: which navigations the page performs itself and which addresses go to the
// system; the container's host and its engines' load events. WebKit's navigation events are
// XQPageNavigation's.

#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/bridge/XQWebViewHostDelegate.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLReference.h"
#include "XQEngine/public/KIVConfiguration.h"
#include "XQEngine/widget/XQAppUtilsDevice.h"
#include "XQEngine/widget/XQEngine.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/Log.h"
#include "platform/ui/Application.h"
#include "platform/web/WebContext.h"

namespace {

bool logEnabled()
{
    return XQEngine::engine()->configuration()->enableLog();
}

std::string schemeOf(const std::string& url)
{
    auto reference = XQURLReference::parse(url);
    return reference ? lowercaseString(reference->scheme()) : std::string();
}

// Addresses the page loads itself although they are neither http, https nor file: the engine's
// own schemes (served by the web context) and documents the page made (data, blob).
bool isInPageScheme(const std::string& scheme)
{
    return scheme == "data" || scheme == "blob" || web::WebContext::shared().isSchemeRegistered(scheme);
}

// The resource specifier of a URL: everything after "scheme:".
std::string resourceSpecifier(const std::string& url)
{
    size_t colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(colon + 1);
}

} // namespace

// The host -----------------------------------------------------------------------------------------

std::shared_ptr<XQWebViewHostDelegate> XQWebView::hostDelegate() const
{
    return std::dynamic_pointer_cast<XQWebViewHostDelegate>(webViewDelegate());
}

bool XQWebView::validatesServerCertificate() const
{
    auto pageWidget = widget();
    return !pageWidget || pageWidget->checkSslTrusted();
}

bool XQWebView::isDebugMode() const
{
    if (XQAppUtilsDevice::isQuilLet() || XQAppUtilsDevice::isCustomQuilLet())
        return true;
    auto pageWidget = widget();
    return pageWidget && boolValueForKey(pageWidget->preference(), "debug", false);
}

// The navigation rule ------------------------------------------------------------------------------

std::optional<bool> XQWebView::webView(XQWebView&, const web::URLRequest& request, int)
{
    if (m_restoreUserAgent) {
        setApplicationUserAgent()(*m_restoreUserAgent);
        m_restoreUserAgent.reset();
    }
    if (logEnabled())
        base::Log::line("request URL is: " + request.url);

    std::string scheme = schemeOf(request.url);
    if (scheme == "http" || scheme == "https" || scheme == "file") {
        bool mainDocument = request.mainDocumentURL == request.url;
        if (mainDocument)
            m_shouldLoadScript = true;
        m_httpsRequest = request;
        if (mainDocument) {
            m_currentRequest = request;
            m_url = request.url;
            // told to the window when WebKit starts this main-frame load
            m_loads.setLoadState(LoadState::RequestStarted);
            ++m_mainDocumentDecisions;
        }
        return true;
    }
    if (scheme.empty())
        return true;
    if (scheme == "about") {
        if (m_data)
            m_shouldLoadScript = true;
        return true;
    }
    if (isInPageScheme(scheme))
        return true;
    // Telephone, mail, messages and other applications: never in the page.
    openInSystem(request.url, scheme);
    return false;
}

void XQWebView::openInSystem(const std::string& url, const std::string& scheme)
{
    auto pageWidget = widget();
    if (pageWidget && !pageWidget->URLSchemeIsAllowed(scheme))
        return;
    std::string specifier = resourceSpecifier(url);
    if (scheme == "tel" && m_useWKWebView && !specifier.empty()) {
        ui::Application::shared().openURL("telprompt:" + specifier);
        return;
    }
    ui::Application::shared().openURL(url);
}

void XQWebView::webViewDidStartLoad(XQWebView&)
{
    didStartLoad();
}

void XQWebView::webViewDidFinishLoad(XQWebView&)
{
    didFinishLoad();
}

void XQWebView::webView(XQWebView&, const web::WebError& error)
{
    didFailLoadWithError(error);
}

// The native page engine's script errors -----------------------------------------------------------

void XQWebView::view(XQNativePageEngine&, const std::string& exception)
{
    if (isDebugMode())
        showScriptError()(exception, "JavaScript Error");
}
