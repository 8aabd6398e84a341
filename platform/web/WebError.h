#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GError GError;

namespace web {

// Error domains of the platform. Load failures, scheme answers and script errors are reported in
// one of them, whatever library produced the failure underneath.
inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
inline constexpr const char* ScriptErrorDomain = "WKErrorDomain";

// Codes of URLErrorDomain.
namespace URLError {
    inline constexpr int Unknown = -1;
    inline constexpr int Cancelled = -999;
    inline constexpr int BadURL = -1000;
    inline constexpr int TimedOut = -1001;
    inline constexpr int UnsupportedURL = -1002;
    inline constexpr int CannotFindHost = -1003;
    inline constexpr int CannotConnectToHost = -1004;
    inline constexpr int NetworkConnectionLost = -1005;
    inline constexpr int DNSLookupFailed = -1006;
    inline constexpr int HTTPTooManyRedirects = -1007;
    inline constexpr int ResourceUnavailable = -1008;
    inline constexpr int NotConnectedToInternet = -1009;
    inline constexpr int RedirectToNonExistentLocation = -1010;
    inline constexpr int BadServerResponse = -1011;
    inline constexpr int UserCancelledAuthentication = -1012;
    inline constexpr int UserAuthenticationRequired = -1013;
    inline constexpr int ZeroByteResource = -1014;
    inline constexpr int CannotDecodeRawData = -1015;
    inline constexpr int CannotDecodeContentData = -1016;
    inline constexpr int CannotParseResponse = -1017;
    inline constexpr int AppTransportSecurityRequiresSecureConnection = -1022;
    inline constexpr int FileDoesNotExist = -1100;
    inline constexpr int FileIsDirectory = -1101;
    inline constexpr int NoPermissionsToReadFile = -1102;
    inline constexpr int DataLengthExceedsMaximum = -1103;
    inline constexpr int SecureConnectionFailed = -1200;
    inline constexpr int ServerCertificateHasBadDate = -1201;
    inline constexpr int ServerCertificateUntrusted = -1202;
    inline constexpr int ServerCertificateHasUnknownRoot = -1203;
    inline constexpr int ServerCertificateNotYetValid = -1204;
    inline constexpr int ClientCertificateRejected = -1205;
    inline constexpr int ClientCertificateRequired = -1206;
} // namespace URLError

// Codes of WebKitErrorDomain (policy outcomes, not network failures).
namespace WebKitError {
    inline constexpr int CannotShowMIMEType = 100;
    inline constexpr int CannotShowURL = 101;
    inline constexpr int FrameLoadInterruptedByPolicyChange = 102;
    // An address on a port WebKit keeps closed to pages (9, 25, 6000 ...): refused, never connected.
    inline constexpr int CannotUseRestrictedPort = 103;
    inline constexpr int PlugInWillHandleLoad = 204;
    inline constexpr int PolicyFailed = 199;
} // namespace WebKitError

// Codes of ScriptErrorDomain (evaluateJavaScript).
namespace ScriptError {
    inline constexpr int Unknown = 1;
    inline constexpr int WebContentProcessTerminated = 2;
    inline constexpr int WebViewInvalidated = 3;
    inline constexpr int JavaScriptExceptionOccurred = 4;
    inline constexpr int JavaScriptResultTypeIsUnsupported = 5;
} // namespace ScriptError

// The server's certificate of a failed TLS load (code -1202 and its neighbours): what a host needs
// to evaluate the trust itself and, when it accepts it, allow it with
// WebContext::allowCertificateForHost.
struct ServerTrust {
    std::string host;
    std::string certificatePEM; // leaf first, then the issuers WebKit received
    // GTlsCertificateFlags bits: 1 unknown CA, 2 bad identity, 4 not activated, 8 expired,
    // 16 revoked, 32 insecure, 64 generic error.
    unsigned errors = 0;
};

// A failure as the platform reports it: a domain and code from the tables above, a readable
// message, the address that failed, and what the library underneath said (for logs).
struct WebError {
    std::string domain = URLErrorDomain;
    int code = URLError::Unknown;
    std::string message;
    std::string failingURL;
    std::string sourceDomain; // the GLib error domain underneath, "" when there was none
    int sourceCode = 0;
    std::optional<ServerTrust> serverTrust;

    bool isCancelled() const { return domain == URLErrorDomain && code == URLError::Cancelled; }

    static WebError make(const char* domain, int code, std::string message, std::string failingURL = {});

    // The platform error for a GLib error of WebKit, libsoup, GIO or GLib's resolver and TLS
    // (the mapping table is in WebError.cpp). An error already in one of the platform's domains
    // (a scheme handler's answer) keeps its code and message.
    static WebError fromGError(const GError* error, std::string failingURL = {});

    // The GLib error that carries this error through WebKit (domain quark of `domain`, same code
    // and message); the caller frees it with g_error_free.
    GError* toGError() const;
};

// The platform code for a GLib error domain name and code (0 domain: Unknown).
int urlErrorCodeFor(std::string_view glibDomain, int glibCode);

} // namespace web
