#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct GifFileType;
namespace ui {
class Image;
}

// GIF bytes of whole frames that show for one delay each, looping for ever (loop count 0). Each
// frame gets a palette of its own: its exact colours when it has at most 255, else a quantized
// one; fully transparent pixels stay transparent. Nothing when a frame has no bitmap or giflib
// fails.
namespace XQGIFEncoder {

std::optional<std::vector<uint8_t>> encode(
    const std::vector<std::shared_ptr<ui::Image>>& frames, double delaySeconds);

// The same GIF written one frame at a time, each encoded as it is added, so that only the GIF's
// bytes are held, not the frames: a screen of `width` x `height` (frames larger are cut to it).
class Stream {
public:
    Stream(int width, int height, double delaySeconds);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // False once a frame could not be written (the GIF then fails); a frame without a bitmap is
    // left out.
    bool add(const ui::Image& frame);
    // The GIF, nothing when no frame went in or giflib failed. Ends the stream.
    std::optional<std::vector<uint8_t>> finish();

private:
    std::vector<uint8_t> m_bytes;
    GifFileType* m_file = nullptr;
    int m_width;
    int m_height;
    int m_delay;
    bool m_written = false;
    size_t m_frames = 0;
};

} // namespace XQGIFEncoder
