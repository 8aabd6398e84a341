#include "XQEngine/network/KIVWebViewCookieManager.h"

#include "platform/web/WebContext.h"

#include <algorithm>

KIVWebViewCookieManager& KIVWebViewCookieManager::sharedManager()
{
    static KIVWebViewCookieManager* manager = new KIVWebViewCookieManager;
    return *manager;
}

void KIVWebViewCookieManager::addCookie(const web::Cookie& cookie)
{
    // A cookie the stores would refuse (no name or domain, a control character) is not carried
    // into every page load.
    if (!net::isValidCookie(cookie))
        return;
    auto same = std::find_if(m_cookieList.begin(), m_cookieList.end(), [&](const web::Cookie& stored) {
        return stored.domain == cookie.domain && stored.name == cookie.name;
    });
    if (same != m_cookieList.end())
        *same = cookie;
    else
        m_cookieList.push_back(cookie);
}

void KIVWebViewCookieManager::deleteAllCookie(std::function<void(bool ok)> completion)
{
    web::WebContext::shared().cookieStore().deleteAllCookies(
        [completion = std::move(completion)](bool ok, const std::string&) {
            if (completion)
                completion(ok);
        });
}
