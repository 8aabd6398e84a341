#pragma once

#include "platform/base/Limits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace base {
class BackgroundQueue;
}

namespace ui {

class Image;

// The engine's cap on the pixels of one image or frame (base::limits::maxImagePixels).
inline constexpr int64_t maximumImagePixels = base::limits::maxImagePixels;

// An image file's decoder, kept so that the frames of an animated GIF can be decoded one at a
// time (from any thread) instead of all at once. Other formats have a single frame. The size
// is read from the file's header first: an image (or a GIF frame) of more than
// maximumImagePixels pixels, or a GIF of more than base::limits::maxAnimationFrames frames, is
// refused before its bitmap is allocated. A GIF keeps its bytes and an index of its frames;
// decoding a frame holds one row of it besides the composed canvas.
class ImageSource {
public:
    // Null when the bytes are no image that the toolkit can decode, or one beyond the caps.
    static std::shared_ptr<ImageSource> create(std::vector<uint8_t> data);
    static bool isGIF(const std::vector<uint8_t>& data);
    // The bytes of an image file to decode; none for a file that cannot be read or is larger than
    // base::limits::maxEncodedImageBytes (left unread).
    static std::optional<std::vector<uint8_t>> readFile(const std::string& path);

    // Where decodes that should leave the main thread run: at most
    // base::limits::maxConcurrentImageDecodes at once, process-wide.
    static base::BackgroundQueue& decodingQueue();

    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // "png", "jpeg", "gif" or the name of another decoder's format ("bmp", "tiff" ...).
    const std::string& type() const { return m_type; }
    size_t frameCount() const;
    int pixelWidth() const { return m_width; }
    int pixelHeight() const { return m_height; }

    // GIF: the loop count of the file's application extension (0 plays endlessly; also 0 when
    // the file has none, as the platform reports it).
    unsigned loopCount() const { return m_loopCount; }
    // GIF: the delay of a frame in seconds as the file gives it (0 when it gives none) and the
    // same with very short delays (below 0.011 s) taken as 0.1 s, as players do.
    double frameDelay(size_t index) const;
    double clampedFrameDelay(size_t index) const;

    // The frame at `index` as it shows on screen (a GIF frame composed over the ones before it
    // per their disposal), upright, at `scale`; null for an index out of range.
    std::shared_ptr<Image> createImage(size_t index, double scale = 1) const;

private:
    struct GIF;
    ImageSource() = default;

    std::string m_type;
    int m_width = 0;
    int m_height = 0;
    unsigned m_loopCount = 0;
    std::shared_ptr<Image> m_still;
    std::unique_ptr<GIF> m_gif;
    mutable std::mutex m_lock;
};

} // namespace ui
