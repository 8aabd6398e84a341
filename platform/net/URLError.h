#pragma once

#include "platform/web/WebError.h"

#include <string>

typedef struct _GError GError;

namespace net {

// The platform's URL error domain and its codes are the ones the web views report.
inline constexpr const char* URLErrorDomain = web::URLErrorDomain;
namespace URLErrorCode = web::URLError;

// The codes of the platform's URL error domain for the file of a download, which only URL tasks
// report (the web views have none).
namespace URLFileErrorCode {
    inline constexpr int CannotCreateFile = -3000;
    inline constexpr int CannotOpenFile = -3001;
    inline constexpr int CannotCloseFile = -3002;
    inline constexpr int CannotWriteToFile = -3003;
    inline constexpr int CannotRemoveFile = -3004;
    inline constexpr int CannotMoveFile = -3005;
} // namespace URLFileErrorCode

// A failed task: domain, code and a readable description.
struct URLError {
    std::string domain = URLErrorDomain;
    int code = URLErrorCode::Unknown;
    std::string description;
    std::string failingURL;

    bool isCancelled() const { return domain == URLErrorDomain && code == URLErrorCode::Cancelled; }
    // A download's file could not be made, written, removed or moved (URLFileErrorCode).
    bool isFileError() const
    {
        return domain == URLErrorDomain && code <= URLFileErrorCode::CannotCreateFile
            && code >= URLFileErrorCode::CannotMoveFile;
    }

    static URLError make(int code, std::string description, std::string failingURL = {});
    // The platform error of a GLib error of libsoup, GIO, the resolver or TLS.
    static URLError fromGError(const GError* error, std::string failingURL = {});

    bool operator==(const URLError&) const = default;
};

} // namespace net
