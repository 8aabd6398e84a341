/*
 * Builds URLError values, either from a code in the default URL error domain or by copying what
 * web::WebError makes of a GLib error.
 */
#include "platform/net/URLError.h"

namespace net {

URLError URLError::make(int code, std::string description, std::string failingURL)
{
    URLError error;
    error.code = code;
    error.description = std::move(description);
    error.failingURL = std::move(failingURL);
    return error;
}

URLError URLError::fromGError(const GError* error, std::string failingURL)
{
    // failingURL is passed on here before it is moved into the result.
    web::WebError mapped = web::WebError::fromGError(error, failingURL);
    URLError result;
    result.domain = mapped.domain;
    result.code = mapped.code;
    result.description = mapped.message;
    result.failingURL = std::move(failingURL);
    return result;
}

} // namespace net
