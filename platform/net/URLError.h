#pragma once

#include "platform/web/WebError.h"

#include <string>

typedef struct _GError GError;

namespace net {

// The platform's URL error domain and its codes are the ones the web views report.
inline constexpr const char* URLErrorDomain = web::URLErrorDomain;
namespace URLErrorCode = web::URLError;

// A failed task: domain, code and a readable description.
struct URLError {
    std::string domain = URLErrorDomain;
    int code = URLErrorCode::Unknown;
    std::string description;
    std::string failingURL;

    bool isCancelled() const { return domain == URLErrorDomain && code == URLErrorCode::Cancelled; }

    static URLError make(int code, std::string description, std::string failingURL = {});
    // The platform error of a GLib error of libsoup, GIO, the resolver or TLS.
    static URLError fromGError(const GError* error, std::string failingURL = {});

    bool operator==(const URLError&) const = default;
};

} // namespace net
