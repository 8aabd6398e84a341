#include "platform/web/URLRequest.h"

#include <strings.h>

namespace web {

std::string headerValue(const HTTPHeaders& headers, const std::string& name)
{
    auto exact = headers.find(name);
    if (exact != headers.end())
        return exact->second;
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

} // namespace web
