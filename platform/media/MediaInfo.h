#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace media {

// Facts about a media file or address, read synchronously (a local file takes a moment; a remote
// address as long as its server). Addresses pass MediaAddress as the player's do: a refused one
// has no duration and no frame. Any thread.
class MediaInfo {
public:
    // The duration in seconds; none when the item cannot be read or has none (a live stream).
    static std::optional<double> duration(const std::string& pathOrURI, double timeoutSeconds = 20);
    // The video frame at `seconds` (the first one for 0); null for sound, or when it cannot be read.
    static std::shared_ptr<ui::Image> frameAt(
        const std::string& pathOrURI, double seconds, double timeoutSeconds = 20);
};

} // namespace media
