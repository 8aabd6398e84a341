/*
 * Looks up HTTP headers regardless of case and copies a libsoup header list into a map.
 */
#include "platform/web/URLRequest.h"

#include <libsoup/soup.h>

#include <strings.h>

namespace web {

std::string headerValue(const HTTPHeaders& headers, const std::string& name)
{
    // An exactly spelled name wins over one that differs in case; otherwise the first match in map
    // order is returned.
    auto exact = headers.find(name);
    if (exact != headers.end())
        return exact->second;
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

HTTPHeaders headersFromSoup(SoupMessageHeaders* headers)
{
    HTTPHeaders result;
    if (!headers)
        return result;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        auto [it, inserted] = result.emplace(name, value);
        // Two "Accept" fields, "a" then "b", become "a, b".
        if (!inserted)
            it->second += std::string(", ") + value;
    }
    return result;
}

} // namespace web
