/*
 * Checks the translation between GLib errors and the platform's own error type, in both
 * directions. A table feeds errors from WebKit, GIO, the resolver, TLS and libsoup through
 * fromGError and compares the mapped domain and code, while the message and the original domain
 * and code must come through unchanged. A second test goes from the platform type to a GError and
 * back. No web view is created, so unlike tests that load pages these need no display check.
 */
#include "platform/web/WebError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

namespace {

TEST(WebErrorTest, LibraryErrorsMapToPlatformCodes)
{
    // The first three fields make up the GError that goes in; the last two are the domain and code
    // that must come out.
    struct Case {
        GQuark domain;
        int code;
        const char* message;
        const char* expectedDomain;
        int expectedCode;
    };
    // WebKit's transport code stands for many failures, so it appears three times with different
    // texts: "Connection refused" gives CannotConnectToHost, "timed out" gives TimedOut, and a
    // text that matches nothing gives NetworkConnectionLost. The last row has a domain the mapping
    // does not know and has to end as Unknown in the URL domain. Add a row here whenever a mapping
    // is added, as the loop below needs no change.
    const std::vector<Case> cases = {
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, "Load request cancelled", web::URLErrorDomain,
            web::URLError::Cancelled },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "", web::URLErrorDomain,
            web::URLError::FileDoesNotExist },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, "", web::URLErrorDomain,
            web::URLError::UnsupportedURL },
        // Transport errors carry the GIO failure only in their text.
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "Could not connect: Connection refused",
            web::URLErrorDomain, web::URLError::CannotConnectToHost },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "Socket I/O timed out", web::URLErrorDomain,
            web::URLError::TimedOut },
        { WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "something else", web::URLErrorDomain,
            web::URLError::NetworkConnectionLost },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, "",
            web::WebKitErrorDomain, web::WebKitError::FrameLoadInterruptedByPolicyChange },
        { WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, "", web::WebKitErrorDomain,
            web::WebKitError::CannotShowURL },
        { G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "", web::URLErrorDomain,
            web::URLError::CannotConnectToHost },
        { G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "", web::URLErrorDomain, web::URLError::TimedOut },
        { G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, "", web::URLErrorDomain,
            web::URLError::NotConnectedToInternet },
        { G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "", web::URLErrorDomain, web::URLError::FileDoesNotExist },
        { G_IO_ERROR, G_IO_ERROR_IS_DIRECTORY, "", web::URLErrorDomain, web::URLError::FileIsDirectory },
        { G_IO_ERROR, G_IO_ERROR_CANCELLED, "", web::URLErrorDomain, web::URLError::Cancelled },
        { G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "", web::URLErrorDomain,
            web::URLError::CannotFindHost },
        { G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, "", web::URLErrorDomain,
            web::URLError::ServerCertificateUntrusted },
        { G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, "", web::URLErrorDomain,
            web::URLError::SecureConnectionFailed },
        { SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, "", web::URLErrorDomain,
            web::URLError::HTTPTooManyRedirects },
        { SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, "", web::URLErrorDomain,
            web::URLError::CannotParseResponse },
        // A scheme handler's own error keeps its code and message.
        { g_quark_from_static_string(web::URLErrorDomain), web::URLError::FileDoesNotExist,
            "file does not exist", web::URLErrorDomain, web::URLError::FileDoesNotExist },
        { g_quark_from_static_string("some-other-domain"), 7, "", web::URLErrorDomain,
            web::URLError::Unknown },
    };
    for (const Case& c : cases) {
        // A GQuark is only a number that can differ between runs, so the trace prints the domain's
        // name with the code and text to identify the failing row.
        SCOPED_TRACE(
            std::string(g_quark_to_string(c.domain)) + " " + std::to_string(c.code) + " " + c.message);
        GError* gerror = g_error_new_literal(c.domain, c.code, c.message);
        web::WebError error = web::WebError::fromGError(gerror, "http://a/");
        // Freed before the checks, so the converted error must hold its own copy of the text.
        // g_error_new_literal gave this test ownership, and fromGError leaves it here.
        g_error_free(gerror);
        EXPECT_EQ(error.domain, c.expectedDomain);
        EXPECT_EQ(error.code, c.expectedCode);
        // The message is passed on as it came, even when empty; no default text is put in its
        // place.
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.failingURL, "http://a/");
        // The source fields keep what the mapping loses. For the last row the code becomes
        // Unknown, but sourceDomain still says "some-other-domain" and sourceCode is still 7.
        EXPECT_EQ(error.sourceDomain, g_quark_to_string(c.domain));
        EXPECT_EQ(error.sourceCode, c.code);
    }
}

TEST(WebErrorTest, RoundTripsThroughGError)
{
    web::WebError error = web::WebError::make(web::URLErrorDomain, web::URLError::FileDoesNotExist, "gone");
    // The caller owns the returned GError and has to free it.
    GError* gerror = error.toGError();
    // Called without a failing URL, which is optional.
    web::WebError back = web::WebError::fromGError(gerror);
    g_error_free(gerror);
    EXPECT_EQ(back.domain, web::URLErrorDomain);
    EXPECT_EQ(back.code, web::URLError::FileDoesNotExist);
    EXPECT_EQ(back.message, "gone");
    // A null GError is accepted and counts as an unknown error, so a caller need not test for it
    // first.
    EXPECT_EQ(web::WebError::fromGError(nullptr).code, web::URLError::Unknown);
}

} // namespace
