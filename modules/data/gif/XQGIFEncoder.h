#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

} // namespace XQGIFEncoder
