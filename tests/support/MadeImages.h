#pragma once

// Image files made by the tests themselves, large in pixels and small in bytes, so that no big
// file is checked in: a flat PNG of any size, a GIF of many frames.

#include <cstdint>
#include <vector>

namespace xqtest {

// A real PNG of `width` x `height` pixels of one flat colour (a one-bit palette): it compresses
// about a thousandfold, so a picture of gigabytes decoded is a few kilobytes written.
std::vector<uint8_t> flatPNG(int width, int height);

// The same bytes with the header's width and height replaced (its check sum no longer matches):
// a forged header.
std::vector<uint8_t> withPNGHeaderSize(std::vector<uint8_t> png, uint32_t width, uint32_t height);

// A GIF of `frames` frames on a `width` x `height` screen, each a `frameWidth` x `frameHeight`
// rectangle at the top left filled with palette colour i % 256 (red i % 256), showing `delay`
// hundredths of a second; looping for ever when `loops` is true.
std::vector<uint8_t> manyFrameGIF(
    int width, int height, int frames, int delay, int frameWidth, int frameHeight, bool loops = true);

} // namespace xqtest
