#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// The one gate between the addresses players are given and the URIs GStreamer opens. GStreamer
// has a source for nearly every scheme (fd, v4l2, rtsp, udp, appsrc, data, smb and whatever gio
// mounts), so a text is opened only when it is one of these:
//
//   an absolute file path             a local file, which the layer above has already confined
//   "file:" URI                       the same, named as a URI (no host but "localhost")
//   "http:", "https:" URI with a host web streams: progressive files, HLS, DASH
//   "rtmp:" URI with a host           live streams
//
// Everything else (a relative path, any other scheme, a text holding a NUL or a control
// character) is refused, and the player answers with its error. Stateless; any thread.
class MediaAddress {
public:
    // The URI to open for the path or address; none when it is refused.
    static std::optional<std::string> uriFor(std::string_view pathOrURI);

    // Whether the text parses as an address of a network stream a player may open: an absolute
    // URI of the scheme "http", "https" or "rtmp" (in any letter case) naming a host. A text that
    // merely begins with "http" ("httpx/../a", "http:a", "https//a") is not one.
    static bool isNetworkAddress(std::string_view text);
    // The same, for the web's schemes "http" and "https" only.
    static bool isWebAddress(std::string_view text);

    // What a player opens for a page's text: a network stream as the page wrote it; any other
    // text as `confine` answers it (the engine's confinement service for the page: a file its
    // widget may read as its real path, nothing when refused), which must still pass uriFor, so
    // that an address of another scheme ("fd://", "v4l2://", ...) is refused too. Empty when
    // refused or when the text is empty. The modules and the native media components both ask
    // through this, each with its page's confinement.
    using Confinement = std::function<std::optional<std::string>(std::string_view)>;
    static std::string playableAddress(std::string_view text, const Confinement& confine);
};

} // namespace media
