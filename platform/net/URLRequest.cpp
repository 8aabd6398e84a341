/*
 * Reads the media type out of a response's headers, compares the origins of two addresses and
 * recognises credential headers. Origins are compared as normalised triples of scheme, host and
 * port, so differences in letter case or a spelled-out default port do not matter.
 */
#include "platform/net/URLRequest.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace net {

std::string HTTPURLResponse::mimeType() const
{
    std::string type = headers.valueOrEmpty("Content-Type");
    // Without a semicolon, find() gives npos and the whole value is kept. " Text/HTML ;
    // charset=utf-8" ends up as "text/html".
    type = type.substr(0, type.find(';'));
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

namespace {

    struct Origin {
        std::string scheme;
        std::string host;
        int port = -1;
        bool operator==(const Origin&) const = default;
    };

    std::string lowercased(const char* text)
    {
        std::string result = text ? text : "";
        std::transform(
            result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
        return result;
    }

    std::optional<Origin> originOf(const std::string& address)
    {
        GUri* uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        if (!uri)
            return std::nullopt;
        Origin origin { lowercased(g_uri_get_scheme(uri)), lowercased(g_uri_get_host(uri)),
            g_uri_get_port(uri) };
        g_uri_unref(uri);
        if (origin.host.empty())
            return std::nullopt;
        if (origin.port < 0) {
            if (origin.scheme == "http" || origin.scheme == "ws")
                origin.port = 80;
            else if (origin.scheme == "https" || origin.scheme == "wss")
                origin.port = 443;
        }
        return origin;
    }

} // namespace

bool isSameOrigin(const std::string& a, const std::string& b)
{
    auto first = originOf(a);
    auto second = originOf(b);
    // Both must be present: two empty optionals compare equal, which would make two unparsable
    // addresses one origin.
    return first && second && *first == *second;
}

bool isCredentialHeader(std::string_view name)
{
    return HTTPHeaderFields::namesEqual(name, "Authorization")
        || HTTPHeaderFields::namesEqual(name, "Proxy-Authorization")
        || HTTPHeaderFields::namesEqual(name, "Cookie");
}

} // namespace net
