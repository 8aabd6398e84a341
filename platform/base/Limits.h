#pragma once

#include <cstddef>
#include <cstdint>

// The engine's limits on what outside input (a page, a server, a file) can make it do, written
// once. Every reader of outside numbers and every guard against growth takes its bound from here,
// never from a module-local constant.
namespace base::limits {

// Sizes and coordinates, in points: what Cairo's fixed-point surfaces, X's 16-bit window sizes
// (at the screen's scale) and Yoga's floats all hold with room to spare.
inline constexpr double maxLength = 1e6;
// The largest side of anything the engine makes a pixel surface or a window for (a web view's
// offscreen window, a canvas bitmap): X refuses windows of more than 32767 pixels a side, and a
// bitmap of this side at scale 2 is already 256 MB.
inline constexpr double maxSurfaceSide = 8192;
// Positions and sizes in a 2D drawing's own space, before its transform maps them to pixels (a
// canvas's paths, rectangles and text positions): what a 32-bit float holds, as drawing interfaces
// keep them. The drawing clips them to its pixels in device space.
inline constexpr double maxDrawingCoordinate = 3.4028234663852886e38;
// The largest font size, in points: text laid out larger than this leaves FreeType and Pango's
// shared caches unable to draw later text of any size.
inline constexpr double maxFontSize = 1000;
// Durations and delays, in milliseconds (animations, transitions, delayed opens, timers).
inline constexpr double maxDurationMilliseconds = 60'000;
// The shortest repeat of a page timer: a repeating timer of delay 0 would otherwise spin.
inline constexpr double minRepeatMilliseconds = 4;
// How many of something a page may ask for (columns, preloaded pages, repeats); a count is also
// lowered to what the data holds by its reader's caller.
inline constexpr double maxCount = 10'000'000;
// The cells a circular list repeats its items into (a swiper's endless loop): the items are
// repeated fewer times as they grow past this, two copies at the least.
inline constexpr size_t maxLoopItems = 10'000;
// Positions in a sequence; within a 32-bit integer.
inline constexpr double maxIndex = 1'000'000'000;
// Scale factors (transforms, zoom), in either direction.
inline constexpr double maxScale = 1e6;
// Blur and shadow radii, in points: the cost of a blur grows with the square of its radius.
inline constexpr double maxBlurRadius = 300;
// Quantities a page sets and reads back (a slider's range and value, a progress): integers up to
// this are exact in a double and in JavaScript.
inline constexpr double maxQuantity = 9'007'199'254'740'992.0; // 2^53

// Byte offsets and byte counts within a file (where a read or write starts, how many bytes): a
// file's size is bounded by the file system, far above a 32-bit index; up to this they are exact
// in a double and fit a 64-bit offset.
inline constexpr double maxByteOffset = 9'007'199'254'740'992.0; // 2^53

// The deepest a native page's component tree may nest: layout, drawing and teardown walk it
// recursively.
inline constexpr size_t maxTreeDepth = 512;

// Image decoding.
// The most pixels one decoded image (or one frame of an animation) may hold, read from its
// header before anything is allocated: 8192 x 8192, the largest surface the engine draws into
// (maxSurfaceSide a side), 256 MiB of 32-bit pixels. A larger image can never be shown whole, and
// its header costs a forger a few bytes while the bitmap would cost gigabytes.
inline constexpr int64_t maxImagePixels = int64_t(1) << 26;
// The most frames an animated image's index keeps: 100,000 frames at the shortest delay GIF
// players honour (0.02 s) play for over half an hour, and the index stays a few megabytes.
inline constexpr size_t maxAnimationFrames = 100'000;
// The most pixels a conversion of a whole animation works through, its frames at the animation's
// size added up (GIF slimming decodes every frame and re-encodes the kept ones): 2^28 keeps the
// work to seconds and the written copy to a few hundred megabytes at worst.
inline constexpr int64_t maxAnimationPixels = int64_t(1) << 28;
// Image decodes run at most this many at once, process-wide, so that pages asking for many
// large images hold at most this many bitmaps in the making.
inline constexpr unsigned maxConcurrentImageDecodes = 2;
// The encoded bytes pages may have waiting for those decodes at once, process-wide: each load
// copies its bytes off the page, so a page loading in a loop would otherwise pile up copies
// without bound; a load past this is refused at once.
inline constexpr size_t maxQueuedDecodeBytes = size_t(256) << 20;

} // namespace base::limits
