/*
 * Decides which texts may be opened as media and turns the accepted ones into URIs. uriFor sorts a
 * text by its form: a path, a file URI, or a network address with a host. playableAddress sends
 * what is not a network address through the caller's confinement and then tests the answer with
 * uriFor.
 */
#include "platform/media/MediaAddress.h"

#include "platform/media/MediaRuntime.h"

#include <gst/gst.h>

namespace media {

namespace {

    bool holdsControlCharacter(std::string_view text)
    {
        // The bytes must be unsigned: as a signed char, the 0xC3 that begins a UTF-8 "é" would be
        // -61 and count as below 0x20.
        for (unsigned char c : text) {
            if (c < 0x20 || c == 0x7f)
                return true;
        }
        return false;
    }

    // The lower-case scheme of an absolute URI that names a host; none for anything else.
    std::optional<std::string> schemeWithHost(std::string_view text)
    {
        if (text.empty() || holdsControlCharacter(text))
            return std::nullopt;
        // GLib needs a terminated string, which a view does not promise.
        std::string copy(text);
        GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr);
        if (!uri)
            return std::nullopt;
        std::optional<std::string> scheme;
        // "http:a" parses but has no host, so it yields no scheme.
        const char* host = g_uri_get_host(uri);
        if (host && *host)
            scheme = g_uri_get_scheme(uri); // always lower case
        g_uri_unref(uri);
        return scheme;
    }

    // The URI of an absolute path, canonical ("." and ".." segments removed, escaped).
    std::optional<std::string> fileURI(const std::string& absolutePath)
    {
        ensureGStreamer();
        gchar* uri = gst_filename_to_uri(absolutePath.c_str(), nullptr);
        std::optional<std::string> result;
        if (uri && *uri)
            result = uri;
        g_free(uri);
        return result;
    }

    // A "file:" URI as its canonical form; none when it names another host or does not parse.
    std::optional<std::string> localFileURI(const std::string& text)
    {
        gchar* host = nullptr;
        gchar* path = g_filename_from_uri(text.c_str(), &host, nullptr);
        bool local = path && path[0] == '/' && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
        std::optional<std::string> result = local ? fileURI(path) : std::nullopt;
        g_free(host);
        g_free(path);
        return result;
    }

    // Compares the scheme only, in any letter case; localFileURI judges the rest.
    bool hasFileScheme(std::string_view text)
    {
        return text.size() >= 5 && g_ascii_strncasecmp(text.data(), "file:", 5) == 0;
    }

} // namespace

std::optional<std::string> MediaAddress::uriFor(std::string_view pathOrURI)
{
    // Checked first, because the C functions below would stop at a NUL and judge only the text
    // before it.
    if (pathOrURI.empty() || holdsControlCharacter(pathOrURI))
        return std::nullopt;
    std::string text(pathOrURI);
    if (text.front() == '/')
        return fileURI(text);
    if (hasFileScheme(text))
        return localFileURI(text);
    if (isNetworkAddress(text))
        return text;
    return std::nullopt;
}

bool MediaAddress::isNetworkAddress(std::string_view text)
{
    auto scheme = schemeWithHost(text);
    return scheme && (*scheme == "http" || *scheme == "https" || *scheme == "rtmp");
}

bool MediaAddress::isWebAddress(std::string_view text)
{
    auto scheme = schemeWithHost(text);
    return scheme && (*scheme == "http" || *scheme == "https");
}

std::string MediaAddress::playableAddress(std::string_view text, const Confinement& confine)
{
    if (text.empty())
        return {};
    if (isNetworkAddress(text))
        return std::string(text);
    // Without a confinement function, only network addresses get through.
    auto address = confine ? confine(text) : std::nullopt;
    // uriFor serves only as a test here; the confined address itself is returned, and
    // MediaPlayer::open converts it later.
    if (!address || address->empty() || !uriFor(*address))
        return {};
    return *address;
}

} // namespace media
