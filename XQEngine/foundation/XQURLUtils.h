#pragma once

#include "platform/base/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Addresses arrive as loose text: absolute URLs with unescaped query values, sandbox paths
// stored by an earlier installation, bare host names. These helpers repair and encode such text
// before it is loaded, requested or mapped to a file. A URL value is its text here; the text of
// every URL returned passes isURLReference.

// Whether the text is an absolute or relative URL reference that needs no escaping (RFC 2396):
// no space, control or non-ASCII character, none of " < > { } | \ ^ `, and every "%" starts an
// escape of two hexadecimal digits. Empty text is not a URL.
bool isURLReference(std::string_view text);

// Every character that may not stand unescaped in a URI as "%" and two upper-case hexadecimal
// digits per UTF-8 byte ("%" and "#" included); letters, digits, - _ . ! ~ * ' ( ) and
// ; / ? : @ & = + $ , stay. The text unchanged when it is not UTF-8.
std::string encodeURI(std::string_view text);
// The same, but only letters, digits and - _ . * stay.
std::string encodeURIComponent(std::string_view text);
// Every "%" escape decoded; the text unchanged when an escape is malformed or the decoded bytes
// are not UTF-8.
std::string escapeURI(std::string_view text);
// The pairs of a query (the text after "?") as a dictionary: split at "&", each at its first "=",
// names and values through escapeURI; pairs without "=" are skipped (a later name wins).
base::Value queryParameters(std::string_view query);

// The container identifier (36 characters) that follows `marker` in the application's Documents
// path, else in the application bundle's path; nothing when neither holds the marker.
std::optional<std::string> getAppIdentifyWithRangeString(std::string_view marker);

// A sandbox path stored by an earlier installation with its stale container identifier replaced
// by the current one; "http://" put before text that begins with "www."; otherwise the text.
std::string validUrl(std::string_view text);

// The encode option callers derive from their "encode" parameter.
enum class XQURLEncodeOption {
    Absent, // no "encode": used unchanged when it parses, like No
    Yes, // always re-encoded (as is a value outside the list)
    No,
};

// The URL for the text: unchanged when it parses and the option is Absent or No; otherwise rebuilt
// with the path and fragment through encodeURI and each query value through encodeURIComponent; as
// a last resort encodeURI of the whole text. Nothing when even that does not parse.
std::optional<std::string> toRequestUrlWithEncodeOption(std::string_view text, XQURLEncodeOption option);
// The URL for text that may be a sandbox path, a bare host name or a URL: paths become "file://"
// URLs ("file:///" for "var/" and "private/"), then toRequestUrlWithEncodeOption with No.
std::optional<std::string> toRequestUrl(std::string_view text);
