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

// WebSockets.
// The threads every WebSocket connection shares for its network work (handshakes, reading,
// writing): a connection costs no thread of its own, and two keep one flooding peer from
// holding up every other connection.
inline constexpr size_t maxWebSocketThreads = 2;
// Events (messages, opens, closes) the main loop hands to pages per turn, over all connections,
// and the message bytes after which a turn ends: a message costs a page's handler about a
// millisecond per few kilobytes it carries (its text made into the script's), so a turn stays
// within some tens of milliseconds; timers, input and other work run before the next turn.
inline constexpr size_t maxWebSocketEventsPerTurn = 32;
inline constexpr size_t maxWebSocketBytesPerTurn = 256 * 1024;
// Messages of one connection that wait for the page (received, not yet handled), in number and
// in bytes: a page that keeps up never comes near them (a second or more of a busy peer), and a
// flooding peer holds at most this much memory before its connection fails. The bytes are four
// of the largest messages a connection takes (1 MiB).
inline constexpr size_t maxWebSocketQueuedMessages = 16'384;
inline constexpr size_t maxWebSocketQueuedBytes = 4 * 1024 * 1024;

} // namespace base::limits
