#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
}

namespace media {

// Facts about a media file or address (a local file takes a moment; a remote address as long as
// its server, up to the timeout). Addresses pass MediaAddress as the player's do: a refused one
// has no duration and no frame. The plain forms wait for the answer (any thread but the main one
// for what a page asks); the asynchronous forms read on the probe queue (MediaProbe) and answer on
// the main thread, once, unless `owner` has gone first.
class MediaInfo {
public:
    // The duration in seconds; none when the item cannot be read or has none (a live stream).
    static std::optional<double> duration(const std::string& pathOrURI, double timeoutSeconds = 20);
    // The video frame at `seconds` (the first one for 0); null for sound, or when it cannot be read.
    static std::shared_ptr<ui::Image> frameAt(
        const std::string& pathOrURI, double seconds, double timeoutSeconds = 20);

    static void durationAsync(std::weak_ptr<const void> owner, std::string pathOrURI, double timeoutSeconds,
        std::function<void(std::optional<double>)> completion);
    static void frameAtAsync(std::weak_ptr<const void> owner, std::string pathOrURI, double seconds,
        double timeoutSeconds, std::function<void(std::shared_ptr<ui::Image>)> completion);
};

} // namespace media
