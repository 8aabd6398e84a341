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

// Documents and books.
// The largest book file the reader opens: an open book's text is held once in memory, as UTF-8
// (a GB 18030 book briefly twice while it is decoded); past this the open answers an error.
inline constexpr int64_t maxBookBytes = 128 * 1024 * 1024;
// The most UTF-16 code units one book page holds, whatever its font: it bounds every measurement
// of a pagination (a font of size 0 would otherwise have the whole book measured as one page).
inline constexpr int64_t maxBookPageUnits = 16'384;
// The pages a book's pagination lays out before it hands them to the main thread and looks
// whether it was cancelled: a short book is paginated in one slice, a long one shows its first
// pages at once.
inline constexpr size_t bookPagesPerSlice = 32;
// The bytes of a text file the document previewer shows: the text is laid out on the main thread
// (in blocks, one slice of the run loop each); past this a note says how much is shown.
inline constexpr int64_t maxPreviewTextBytes = 1024 * 1024;
// The bytes of previewed text laid out as one block (a paragraph, or a piece of a longer one):
// Pango's cost grows faster than the length of a paragraph.
inline constexpr size_t previewTextBlockBytes = 4096;

// Images shown by native pages.
// Decoded frames an animated image holds ahead of the one shown, in bytes: ten frames ahead of a
// 1280 x 1280 GIF fit; a GIF whose canvas is larger holds fewer ahead (one at the least), so a
// tiny file declaring a huge canvas cannot fill memory with its look-ahead.
inline constexpr size_t maxAnimatedFrameWindowBytes = size_t(64) << 20;
// The largest encoded image file read to be decoded: a real picture within the decoder's pixel
// cap is far smaller; a bigger file (a sparse file named .png) fails to load unread.
inline constexpr int64_t maxEncodedImageBytes = int64_t(256) << 20;

// Network bodies.
// The most bytes of a response body held in memory (an ajax, request or upload answer, the
// simple client's), after any content decoding: well above any answer a page parses, far below
// what a server that never ends its body (or a small gzip body that inflates without end) would
// otherwise take. Past it the request fails.
inline constexpr size_t maxInMemoryBodyBytes = 64 * 1024 * 1024;
// The free space a download to a file leaves on the file system of its folder: the sandbox's
// other writers (preferences, databases, caches) still find room. A download whose announced or
// written size would go below it fails and its partial file is removed.
inline constexpr uint64_t downloadFreeSpaceMargin = 64 * 1024 * 1024;
// The shortest time between two progress reports of one transfer (bytes received or sent), in
// milliseconds: a few a second show progress; one per piece read would flood the main thread.
// The last report before the answer always comes.
inline constexpr double minProgressIntervalMilliseconds = 250;

// Database and file-system modules.
// How long one SQL call of a page (a statement, a query, a transaction command) may run before
// SQLite interrupts it: far beyond what a page's own data needs on a phone, short enough that an
// endless query gives its connection back.
inline constexpr double maxStatementSeconds = 10;
// What the rows of one query may take in memory, counted as the engine holds them (each row and
// each value with its overhead): the size of an ajax answer held in memory.
inline constexpr size_t maxQueryResultBytes = 64 * 1024 * 1024;
// The bytes one file read of a page may hold at once (a descriptor read, a page of paging reads,
// a file read whole as text): a text of this size is already more than a page handles at ease.
inline constexpr size_t maxFileReadBytes = 16 * 1024 * 1024;
// The files one page may hold open through the file-system module at once: each holds a
// descriptor of the process, which the web engine and the network need too.
inline constexpr size_t maxOpenFilesPerPage = 256;

// Media players and video downloads.
// How many bytes a download writes between two readings of the free space (statvfs): often
// enough that other writers cannot eat the margin in between, rarely enough to cost nothing.
inline constexpr uint64_t videoDownloadSpaceCheckBytes = 4ull * 1024 * 1024;
// The largest HLS playlist and stream key a video download reads into memory: a playlist of
// tens of thousands of segments, a key of AES-128's sixteen bytes with room to spare.
inline constexpr size_t videoDownloadPlaylistBytes = 2 * 1024 * 1024;
inline constexpr size_t videoDownloadKeyBytes = 1024;
// What a player holds in memory of a remote stream ahead of what it plays (GStreamer's network
// queue, whose own default this is): seconds of video at streaming bitrates; the rest waits on
// the server, instead of being copied whole to disk.
inline constexpr uint64_t mediaStreamBufferBytes = 2ull * 1024 * 1024;

// Statistics records and the bridge's log.
// The most a statistics record file (run, page and event records) holds, in bytes of its JSON,
// the same in memory before it is written: a report carries a file whole, and while no report is
// acknowledged (no service, a link that never sends) every event a page sends would stay; the
// oldest records go first. Some thousands of ordinary event records.
inline constexpr size_t maxStatisticsFileBytes = 1024 * 1024;
// The largest single statistics record kept, in bytes of its JSON (an event a page sends, a
// crash's reason): one bigger would push every other record out of its file.
inline constexpr size_t maxStatisticsRecordBytes = 64 * 1024;
// The most of one value (a call's parameters, an answer's result or error) a bridge log line
// shows, in bytes: a 20 MB value written whole holds the main thread for seconds and tells a
// developer nothing its first kilobytes do not.
inline constexpr size_t maxLoggedValueBytes = 4 * 1024;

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
// Image decodes (files, downloads, animated frames, image bitmaps, GIF slimming) run at most this
// many at once, process-wide, so that pages asking for many large images hold at most this many
// bitmaps in the making and wait their turn instead of starting a thread per image.
inline constexpr unsigned maxConcurrentImageDecodes = 2;
// The encoded bytes pages may have waiting for those decodes at once, process-wide: each load
// copies its bytes off the page, so a page loading in a loop would otherwise pile up copies
// without bound; a load past this is refused at once.
inline constexpr size_t maxQueuedDecodeBytes = size_t(256) << 20;

// The shared URL cache of start-up.
// A response is kept in the cache's memory (or on its disk) only when it takes at most this share
// of that store's capacity (one twentieth, as the platform's cache keeps it): one large answer
// then never empties the store of every other.
inline constexpr uint64_t sharedURLCacheEntryShare = 20;

// Rich text.
// The style rules one rich text keeps from its own style elements, counted as the CSS reader
// counts what it stores (every selector of a group holds its own copy of the block): real
// documents carry some kilobytes of rules; 1 MiB keeps a hostile group from costing more, and
// rules past it are left out.
inline constexpr size_t maxRichTextStyleBytes = size_t(1) << 20;
// The declarations one rich text takes from those rules, over all its elements, each rule
// looked up counting one more (the cascade of each element copies the rules it matches): a
// document of ten thousand elements styled by ten rules each stays well within it, and a
// conversion within some tenths of a second; elements past it keep only their own "style"
// attribute.
inline constexpr size_t maxRichTextStyleDeclarations = 250'000;
// The changes of alignment one rich text is laid out with (a layout for each run of paragraphs
// of one alignment): a thousand is far beyond a written document; past it a layout keeps the
// alignment of its first paragraph.
inline constexpr size_t maxRichTextLayouts = 1000;
// The styled runs one layout of a rich text holds before its next paragraph starts another:
// laying out text costs about the square of its runs (a hundred thousand runs take minutes),
// and a few hundred keep each layout to milliseconds.
inline constexpr size_t maxRichTextLayoutRuns = 256;

// Whole files, file ciphers and file writes.
// The bytes a file read whole may hold when its reader names no smaller bound (settings, stores,
// page texts, sounds): 256 MiB is far beyond any of them, and a file past it (a sparse file of a
// terabyte states its size for free) is refused before memory is taken for it.
inline constexpr size_t maxWholeFileBytes = size_t(256) << 20;
// A key or certificate file (DER, PEM, PKCS #12) read whole: real ones take some kilobytes, a
// chain with its keys some tens; 1 MiB leaves room and refuses anything else at once.
inline constexpr size_t maxKeyFileBytes = size_t(1) << 20;
// A contact's photo read whole from a page's file: a camera picture takes a few megabytes;
// 16 MiB holds the largest and keeps the address book's records small.
inline constexpr size_t maxContactPhotoBytes = size_t(16) << 20;
// The bytes a synchronous file operation (a file cipher or digest called in its twin form) works
// through on the main thread: 16 MiB are enciphered or hashed in some tens of milliseconds; a
// larger file goes through the operation's asynchronous form.
inline constexpr uint64_t maxSynchronousFileBytes = uint64_t(16) << 20;
// The farthest end a page's write may give a file (its offset plus its bytes): 2 TiB, past any
// phone's storage; a sparse write beyond what the device could hold is refused, not made.
inline constexpr uint64_t maxWrittenFileEnd = uint64_t(1) << 41;

// Camera.
// How long a photo asked for before the camera's first picture, or a stop asked for before a
// recording holds one, waits for it (on the run loop's clock): a camera starts within a second,
// five keep a slow start answered with its picture and a camera that gives none answered at all.
inline constexpr double maxCameraPictureWaitSeconds = 5;

// Template bindings.
// The expression texts of template bindings a page keeps made as script strings: one for each
// cell a list or grid has made (those on screen and a few more), so a few hundred serve any
// list; past it they are made afresh.
inline constexpr size_t maxTemplateExpressionTexts = 512;

} // namespace base::limits
