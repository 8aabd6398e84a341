/*
 * Translates GLib errors raised by WebKit, libsoup, GIO, the resolver and TLS into the platform's
 * own domains and codes. fromGError() first records the original domain and code, then passes
 * platform errors through, moves policy and plug-in errors to WebKitErrorDomain, and sends the
 * rest through urlErrorCodeFor(). That function picks a table by domain name, each with its own
 * fallback. When the outcome is too vague, the message text is searched for a better code.
 * toGError() goes the other way, so that an error can travel through WebKit and be recognised on
 * its return.
 */
#include "platform/web/WebError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace web {

namespace {

    // The mapping from the errors of the libraries under WebKit to the platform's codes.
    //
    // | GLib domain (quark text)          | GLib code                               | platform code |
    // |-----------------------------------|-----------------------------------------|---------------|
    // | WebKitNetworkError                | 302 CANCELLED                           | -999          |
    // |                                   | 303 FILE_DOES_NOT_EXIST                 | -1100         |
    // |                                   | 301 UNKNOWN_PROTOCOL                    | -1002         |
    // |                                   | 300 TRANSPORT                           | -1005         |
    // |                                   | 399 FAILED, other                       | -1            |
    // | WebKitPolicyError                 | 100..103, 199 (kept, WebKitErrorDomain) | 100..103, 199 |
    // | WebKitPluginError                 | 204 WILL_HANDLE_LOAD (WebKitErrorDomain)| 204           |
    // | (a refused port: no error, WebKit   | -- (WebViewSignals.cpp)                 | WebKitError   |
    // |  shows about:blank instead)         |                                         | Domain 103    |
    // | g-io-error-quark                  | CANCELLED                               | -999          |
    // |                                   | TIMED_OUT                               | -1001         |
    // |                                   | CONNECTION_REFUSED, HOST_UNREACHABLE,   | -1004         |
    // |                                   | PROXY_FAILED, PROXY_AUTH_FAILED,        |               |
    // |                                   | PROXY_NEED_AUTH, PROXY_NOT_ALLOWED,     |               |
    // |                                   | NOT_CONNECTED                           |               |
    // |                                   | NETWORK_UNREACHABLE                     | -1009         |
    // |                                   | HOST_NOT_FOUND (resolver through GIO)   | -1003         |
    // |                                   | CONNECTION_CLOSED, BROKEN_PIPE          | -1005         |
    // |                                   | NOT_FOUND                               | -1100         |
    // |                                   | IS_DIRECTORY                            | -1101         |
    // |                                   | PERMISSION_DENIED                       | -1102         |
    // |                                   | INVALID_DATA, PARTIAL_INPUT             | -1011         |
    // |                                   | INVALID_ARGUMENT, INVALID_FILENAME      | -1000         |
    // |                                   | NOT_SUPPORTED                           | -1002         |
    // |                                   | MESSAGE_TOO_LARGE                       | -1103         |
    // |                                   | other                                   | -1            |
    // | g-resolver-error-quark            | NOT_FOUND, TEMPORARY_FAILURE            | -1003         |
    // |                                   | INTERNAL                                | -1006         |
    // | g-tls-error-quark                 | BAD_CERTIFICATE                         | -1202         |
    // |                                   | CERTIFICATE_REQUIRED                    | -1206         |
    // |                                   | other (handshake, EOF, not TLS ...)     | -1200         |
    // | soup-session-error-quark          | PARSING                                 | -1017         |
    // |                                   | ENCODING                                | -1016         |
    // |                                   | TOO_MANY_REDIRECTS, TOO_MANY_RESTARTS   | -1007         |
    // |                                   | REDIRECT_NO_LOCATION, REDIRECT_BAD_URI  | -1010         |
    // |                                   | other                                   | -1011         |
    // | NSURLErrorDomain (scheme handlers)| any                                     | the same      |
    // | anything else                     | any                                     | -1            |
    //
    // A WebKitNetworkError of code TRANSPORT or FAILED often wraps a more precise GIO or resolver
    // failure that only its message names (WebKit flattens the error crossing from its network
    // process); the message is then read for the usual GIO texts.

    struct CodeEntry {
        // One table row. The GLib code has meaning only within the domain its table serves, as
        // different domains reuse the same numbers.
        int glibCode;
        int platformCode;
    };

    // Scans from the top and returns the first match, so an earlier row wins if two share a GLib
    // code. A code without a row gives the caller's fallback, which is how each domain gets its
    // own "other" result.
    int lookup(const CodeEntry* table, size_t count, int code, int fallback)
    {
        for (size_t i = 0; i < count; ++i) {
            if (table[i].glibCode == code)
                return table[i].platformCode;
        }
        return fallback;
    }

    // Takes the row count from the array type, so adding a row to a table needs no change
    // elsewhere. It works on real arrays only, not on a pointer to one.
    template <size_t N> int lookup(const CodeEntry (&table)[N], int code, int fallback)
    {
        return lookup(table, N, code, fallback);
    }

    // WEBKIT_NETWORK_ERROR_FAILED has no row on purpose of the fallback: it comes out as Unknown,
    // and fromGError() then tries the message.
    const CodeEntry webkitNetworkCodes[] = {
        { WEBKIT_NETWORK_ERROR_CANCELLED, URLError::Cancelled },
        { WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, URLError::FileDoesNotExist },
        { WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, URLError::UnsupportedURL },
        { WEBKIT_NETWORK_ERROR_TRANSPORT, URLError::NetworkConnectionLost },
    };

    // GLib defines CONNECTION_CLOSED and BROKEN_PIPE as the same number, so the first of those two
    // rows answers for both and they have to keep the same platform code. A code missing here
    // becomes Unknown, which makes fromGError() read the message.
    const CodeEntry gioCodes[] = {
        { G_IO_ERROR_CANCELLED, URLError::Cancelled },
        { G_IO_ERROR_TIMED_OUT, URLError::TimedOut },
        { G_IO_ERROR_CONNECTION_REFUSED, URLError::CannotConnectToHost },
        { G_IO_ERROR_HOST_UNREACHABLE, URLError::CannotConnectToHost },
        { G_IO_ERROR_PROXY_FAILED, URLError::CannotConnectToHost },
        { G_IO_ERROR_PROXY_AUTH_FAILED, URLError::CannotConnectToHost },
        { G_IO_ERROR_PROXY_NEED_AUTH, URLError::CannotConnectToHost },
        { G_IO_ERROR_PROXY_NOT_ALLOWED, URLError::CannotConnectToHost },
        { G_IO_ERROR_NOT_CONNECTED, URLError::CannotConnectToHost },
        { G_IO_ERROR_NETWORK_UNREACHABLE, URLError::NotConnectedToInternet },
        { G_IO_ERROR_HOST_NOT_FOUND, URLError::CannotFindHost },
        { G_IO_ERROR_CONNECTION_CLOSED, URLError::NetworkConnectionLost },
        { G_IO_ERROR_BROKEN_PIPE, URLError::NetworkConnectionLost },
        { G_IO_ERROR_NOT_FOUND, URLError::FileDoesNotExist },
        { G_IO_ERROR_IS_DIRECTORY, URLError::FileIsDirectory },
        { G_IO_ERROR_PERMISSION_DENIED, URLError::NoPermissionsToReadFile },
        { G_IO_ERROR_INVALID_DATA, URLError::BadServerResponse },
        { G_IO_ERROR_PARTIAL_INPUT, URLError::BadServerResponse },
        { G_IO_ERROR_INVALID_ARGUMENT, URLError::BadURL },
        { G_IO_ERROR_INVALID_FILENAME, URLError::BadURL },
        { G_IO_ERROR_NOT_SUPPORTED, URLError::UnsupportedURL },
        { G_IO_ERROR_MESSAGE_TOO_LARGE, URLError::DataLengthExceedsMaximum },
    };

    // The caller's fallback for this domain is CannotFindHost, so only INTERNAL leads to a
    // different code.
    const CodeEntry resolverCodes[] = {
        { G_RESOLVER_ERROR_NOT_FOUND, URLError::CannotFindHost },
        { G_RESOLVER_ERROR_TEMPORARY_FAILURE, URLError::CannotFindHost },
        { G_RESOLVER_ERROR_INTERNAL, URLError::DNSLookupFailed },
    };

    // Other TLS failures, such as a failed handshake, take the fallback SecureConnectionFailed
    // (-1200).
    const CodeEntry tlsCodes[] = {
        { G_TLS_ERROR_BAD_CERTIFICATE, URLError::ServerCertificateUntrusted },
        { G_TLS_ERROR_CERTIFICATE_REQUIRED, URLError::ClientCertificateRequired },
    };

    // A session error without a row becomes BadServerResponse (-1011), not Unknown, so its message
    // is not searched afterwards.
    const CodeEntry soupCodes[] = {
        { SOUP_SESSION_ERROR_PARSING, URLError::CannotParseResponse },
        { SOUP_SESSION_ERROR_ENCODING, URLError::CannotDecodeContentData },
        { SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, URLError::HTTPTooManyRedirects },
        { SOUP_SESSION_ERROR_TOO_MANY_RESTARTS, URLError::HTTPTooManyRedirects },
        { SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION, URLError::RedirectToNonExistentLocation },
        { SOUP_SESSION_ERROR_REDIRECT_BAD_URI, URLError::RedirectToNonExistentLocation },
    };

    // A plain, case-sensitive substring test: "Connection refused" is found in the middle of a
    // longer message, "connection refused" is not.
    bool contains(std::string_view text, const char* part)
    {
        return text.find(part) != std::string_view::npos;
    }

    // The GIO failure a flattened transport error names in its message (g_strerror and GIO texts).
    int codeFromMessage(std::string_view message, int fallback)
    {
        struct Phrase {
            const char* text;
            int code;
        };
        // The order is part of the logic, since the first phrase found decides. "Unacceptable TLS
        // certificate" must stand before "TLS", which it contains; swapped, an untrusted
        // certificate would be reported as -1200 instead of -1202. Likewise a message with both
        // "Error resolving" and "timed out" counts as a host that was not found (-1003), not as a
        // timeout (-1001). New phrases belong above any shorter or more general one they include.
        static const Phrase phrases[] = {
            { "Connection refused", URLError::CannotConnectToHost },
            { "No route to host", URLError::CannotConnectToHost },
            { "Host unreachable", URLError::CannotConnectToHost },
            { "Network is unreachable", URLError::NotConnectedToInternet },
            { "Network unreachable", URLError::NotConnectedToInternet },
            { "Error resolving", URLError::CannotFindHost },
            { "Name or service not known", URLError::CannotFindHost },
            { "Temporary failure in name resolution", URLError::CannotFindHost },
            { "No address associated", URLError::CannotFindHost },
            { "timed out", URLError::TimedOut },
            { "Timeout", URLError::TimedOut },
            { "Connection reset", URLError::NetworkConnectionLost },
            { "Connection terminated", URLError::NetworkConnectionLost },
            { "Unacceptable TLS certificate", URLError::ServerCertificateUntrusted },
            { "TLS", URLError::SecureConnectionFailed },
        };
        for (const Phrase& phrase : phrases) {
            if (contains(message, phrase.text))
                return phrase.code;
        }
        // With no phrase found, the code the caller already had survives, so reading the message
        // can refine a result but does not discard it.
        return fallback;
    }

} // namespace

// Matches the domain by its text and then looks the code up in that domain's table. For example,
// G_IO_ERROR_TIMED_OUT under "g-io-error-quark" gives -1001, while an unlisted code under
// "g-tls-error-quark" gives -1200. The policy and plug-in domains have no branch and would come
// out as Unknown; fromGError() deals with them before calling this.
int urlErrorCodeFor(std::string_view domain, int code)
{
    if (domain.empty())
        return URLError::Unknown;
    // These codes are already the platform's own, so they pass unchanged, including values that
    // have no named constant.
    if (domain == URLErrorDomain)
        return code;
    if (domain == "WebKitNetworkError")
        return lookup(webkitNetworkCodes, code, URLError::Unknown);
    if (domain == "g-io-error-quark")
        return lookup(gioCodes, code, URLError::Unknown);
    if (domain == "g-resolver-error-quark")
        return lookup(resolverCodes, code, URLError::CannotFindHost);
    if (domain == "g-tls-error-quark")
        return lookup(tlsCodes, code, URLError::SecureConnectionFailed);
    if (domain == "soup-session-error-quark")
        return lookup(soupCodes, code, URLError::BadServerResponse);
    return URLError::Unknown;
}

// Builds an error that did not come from a GLib one, so sourceDomain stays empty and sourceCode
// stays 0. The domain must not be null, because it is assigned to a std::string.
WebError WebError::make(const char* domain, int code, std::string message, std::string failingURL)
{
    WebError error;
    error.domain = domain;
    error.code = code;
    error.message = std::move(message);
    error.failingURL = std::move(failingURL);
    return error;
}

// Copies what it needs and leaves the GError with the caller, who still has to free it. The
// serverTrust field is not filled in here.
WebError WebError::fromGError(const GError* gerror, std::string failingURL)
{
    WebError error;
    error.failingURL = std::move(failingURL);
    // A null error still gives a usable result: the member defaults supply URLErrorDomain and
    // Unknown (-1).
    if (!gerror) {
        error.message = "unknown error";
        return error;
    }
    // GLib returns null for a quark of 0, hence the check before building the view. Quark strings
    // live as long as the process, so the view cannot dangle.
    const char* domainText = g_quark_to_string(gerror->domain);
    std::string_view domain = domainText ? domainText : "";
    // The source is recorded before any branch returns, so logs can show the original domain and
    // code whichever mapping applies.
    error.sourceDomain = std::string(domain);
    error.sourceCode = gerror->code;
    error.message = gerror->message ? gerror->message : "";

    // Errors made by toGError() in one of the platform's domains come back here and keep domain
    // and code. Without this branch, WebKitErrorDomain and ScriptErrorDomain errors would fall to
    // Unknown in urlErrorCodeFor().
    if (domain == URLErrorDomain || domain == WebKitErrorDomain || domain == ScriptErrorDomain) {
        error.domain = std::string(domain);
        error.code = gerror->code;
        return error;
    }
    // Only the domain name changes, because the numbers agree with the WebKitError constants:
    // policy error 102 becomes WebKitErrorDomain 102, FrameLoadInterruptedByPolicyChange.
    if (domain == "WebKitPolicyError" || domain == "WebKitPluginError") {
        error.domain = WebKitErrorDomain;
        error.code = gerror->code;
        return error;
    }
    error.domain = URLErrorDomain;
    error.code = urlErrorCodeFor(domain, gerror->code);
    bool flattened = domain == "WebKitNetworkError"
        && (gerror->code == WEBKIT_NETWORK_ERROR_TRANSPORT || gerror->code == WEBKIT_NETWORK_ERROR_FAILED);
    // A TRANSPORT error first maps to -1005; if its message contains "Connection refused" it
    // becomes -1004, otherwise it stays -1005. A code that mapped to Unknown in any domain gets
    // the same second chance. Precise results are left alone: a cancelled load keeps -999 whatever
    // its message says, so isCancelled() can rely on it.
    if (flattened || error.code == URLError::Unknown)
        error.code = codeFromMessage(error.message, error.code);
    return error;
}

// Only domain, code and message fit into a GError; the failing URL, the source fields and the
// server trust are not carried. GLib copies both strings, so the result does not depend on this
// object's lifetime.
GError* WebError::toGError() const
{
    return g_error_new_literal(g_quark_from_string(domain.c_str()), code, message.c_str());
}

} // namespace web
