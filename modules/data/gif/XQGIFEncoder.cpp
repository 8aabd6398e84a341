/*
 * Turns cairo bitmaps into the bytes of one looping GIF, built in memory through giflib. Opening a
 * Stream writes the screen header and the loop extension, each add() reduces an image to palette
 * indices and writes it at once, and finish() closes the file, which completes the bytes. giflib
 * hands its output to a callback that appends to m_bytes. m_written carries failure forward: once
 * a write fails, later adds are refused and finish() gives nothing. The one-call encode() is a
 * loop over the same Stream.
 */
#include "modules/data/gif/XQGIFEncoder.h"

#include "platform/ui/Image.h"

#include <cairo.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace {

using Bytes = std::vector<uint8_t>;

// giflib takes a returned count other than `length` as a failed write, so the whole length is
// reported. UserData is the vector that was handed to EGifOpen.
int appendToBytes(GifFileType* file, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A frame as palette indices, its palette and the index of transparency (or NO_TRANSPARENT_COLOR).
struct IndexedFrame {
    int width = 0;
    int height = 0;
    // One entry per pixel, row after row without padding, so the size stays width * height.
    std::vector<GifByteType> indices;
    std::vector<GifColorType> palette;
    int transparent = NO_TRANSPARENT_COLOR;
};

// Pixels with less than half coverage become transparent; the others keep their colour, no
// longer multiplied by their alpha.
std::optional<IndexedFrame> indexedFrame(const ui::Image& image)
{
    cairo_surface_t* surface = image.cairoSurface();
    // The pixel loop below reads 32-bit premultiplied ARGB words, so another kind of surface is
    // refused.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return std::nullopt;
    // Cairo needs pending drawing flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    IndexedFrame frame;
    frame.width = cairo_image_surface_get_width(surface);
    frame.height = cairo_image_surface_get_height(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    if (!data || frame.width <= 0 || frame.height <= 0)
        return std::nullopt;
    size_t count = size_t(frame.width) * size_t(frame.height);
    std::vector<GifByteType> red(count), green(count), blue(count);
    std::vector<uint8_t> clear(count);
    bool anyClear = false;
    for (int y = 0; y < frame.height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < frame.width; ++x) {
            uint32_t pixel = row[x];
            uint32_t alpha = pixel >> 24;
            size_t at = size_t(y) * size_t(frame.width) + size_t(x);
            // Alpha 127 becomes clear and 128 stays. This also keeps a zero alpha away from the
            // division below.
            if (alpha < 128) {
                clear[at] = 1;
                anyClear = true;
                continue;
            }
            // Undoes the premultiplication with rounding: a stored 64 at alpha 128 gives (64 * 255
            // + 64) / 128 = 128. The cap covers a stored value larger than its alpha.
            auto channel = [alpha](uint32_t value) {
                return static_cast<GifByteType>(std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha));
            };
            red[at] = channel((pixel >> 16) & 0xff);
            green[at] = channel((pixel >> 8) & 0xff);
            blue[at] = channel(pixel & 0xff);
        }
    }

    frame.indices.resize(count);
    std::unordered_map<uint32_t, GifByteType> exact;
    bool fits = true;
    // Neighbouring pixels mostly share their colour: the last one found is tried first.
    uint32_t lastKey = 0xffffffffu;
    // Never used before a colour is found: the starting lastKey has its top byte set, which no
    // 24-bit key has.
    GifByteType lastIndex = 0;
    for (size_t i = 0; i < count && fits; ++i) {
        if (clear[i])
            continue;
        uint32_t key = (uint32_t(red[i]) << 16) | (uint32_t(green[i]) << 8) | blue[i];
        if (key == lastKey) {
            frame.indices[i] = lastIndex;
            continue;
        }
        auto found = exact.find(key);
        if (found == exact.end()) {
            // Stopping at 255 colours leaves one of the 256 indices for transparency; the 256th
            // distinct colour sends the frame to the quantizer.
            if (exact.size() == 255) {
                fits = false;
                break;
            }
            // The size is taken before the insertion, so the first colour gets index 0 and each
            // index matches its place in the palette.
            found = exact.emplace(key, static_cast<GifByteType>(exact.size())).first;
            frame.palette.push_back({ red[i], green[i], blue[i] });
        }
        frame.indices[i] = found->second;
        lastKey = key;
        lastIndex = found->second;
    }
    if (!fits) {
        int size = 255;
        std::vector<GifColorType> map(256);
        if (GifQuantizeBuffer(static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height), &size,
                red.data(), green.data(), blue.data(), frame.indices.data(), map.data())
            != GIF_OK)
            return std::nullopt;
        // Replaces the exact colours gathered before the limit was hit; the quantizer has
        // rewritten the indices as well.
        frame.palette.assign(map.begin(), map.begin() + std::min(size, 255));
    }
    if (anyClear) {
        // Transparency takes the entry after the last colour: with 3 colours it is index 3, and
        // with 255 it is index 255, the largest a byte holds.
        frame.transparent = static_cast<int>(frame.palette.size());
        frame.palette.push_back({ 0, 0, 0 });
        for (size_t i = 0; i < count; ++i) {
            if (clear[i])
                frame.indices[i] = static_cast<GifByteType>(frame.transparent);
        }
    }
    // A GIF colour table has a power of two entries, so 5 colours are padded to 8. At most 256
    // entries arrive here.
    size_t mapSize = 2;
    while (mapSize < frame.palette.size())
        mapSize *= 2;
    frame.palette.resize(mapSize, GifColorType { 0, 0, 0 });
    return frame;
}

// Keeps the top left `width` x `height` of the frame.
void cropFrame(IndexedFrame& frame, int width, int height)
{
    int keptWidth = std::min(width, frame.width);
    int keptHeight = std::min(height, frame.height);
    std::vector<GifByteType> kept(size_t(keptWidth) * size_t(keptHeight));
    // Rows are copied one by one because their spacing changes: cutting a width of 10 to 6 moves
    // row 2 from offset 20 to offset 12.
    for (int y = 0; y < keptHeight; ++y)
        std::copy_n(frame.indices.begin() + std::ptrdiff_t(size_t(y) * size_t(frame.width)), keptWidth,
            kept.begin() + std::ptrdiff_t(size_t(y) * size_t(keptWidth)));
    frame.indices = std::move(kept);
    frame.width = keptWidth;
    frame.height = keptHeight;
}

bool putLoopForever(GifFileType* file)
{
    static const GifByteType application[] = { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0' };
    static const GifByteType loop[] = { 1, 0, 0 };
    return EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK
        && EGifPutExtensionBlock(file, sizeof application, application) == GIF_OK
        && EGifPutExtensionBlock(file, sizeof loop, loop) == GIF_OK
        && EGifPutExtensionTrailer(file) == GIF_OK;
}

bool putFrame(GifFileType* file, IndexedFrame& frame, int delayHundredths)
{
    GraphicsControlBlock control {};
    // Clears the frame's area before the next one, so that earlier pixels do not show through
    // transparent ones.
    control.DisposalMode = DISPOSE_BACKGROUND;
    control.UserInputFlag = false;
    control.DelayTime = delayHundredths;
    control.TransparentColor = frame.transparent;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    if (EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK)
        return false;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
        GifMakeMapObject(static_cast<int>(frame.palette.size()), frame.palette.data()), GifFreeMapObject);
    if (!map || EGifPutImageDesc(file, 0, 0, frame.width, frame.height, false, map.get()) != GIF_OK)
        return false;
    for (int y = 0; y < frame.height; ++y) {
        if (EGifPutLine(file, frame.indices.data() + size_t(y) * size_t(frame.width), frame.width) != GIF_OK)
            return false;
    }
    return true;
}

} // namespace

namespace XQGIFEncoder {

std::optional<std::vector<uint8_t>> encode(
    const std::vector<std::shared_ptr<ui::Image>>& frames, double delaySeconds)
{
    int width = 0;
    int height = 0;
    for (const auto& image : frames) {
        if (!image)
            continue;
        width = std::max(width, image->pixelWidth());
        height = std::max(height, image->pixelHeight());
    }
    // Without a usable image the size is 0 x 0, the stream opens no file and finish() gives
    // nothing.
    Stream stream(width, height, delaySeconds);
    for (const auto& image : frames) {
        if (image && !stream.add(*image))
            return std::nullopt;
    }
    return stream.finish();
}

// The delay is kept in hundredths of a second, in 16 bits: 0.04 becomes 4 and 655.35 becomes
// 65535. Clamping comes before rounding so that a huge value cannot overflow, and a delay that is
// not finite becomes 0.
Stream::Stream(int width, int height, double delaySeconds)
    : m_width(width)
    , m_height(height)
    , m_delay(std::min(static_cast<int>(std::lround(
                           std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, 655.35) * 100 : 0.0)),
          0xffff))
{
    // GIF stores these sizes in 16 bits. Outside that range m_file stays null, so add() returns
    // false.
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff)
        return;
    int error = 0;
    // giflib keeps the address of m_bytes, so the stream must stay where it was built.
    m_file = EGifOpen(&m_bytes, appendToBytes, &error);
    if (!m_file)
        return;
    EGifSetGifVersion(m_file, true);
    m_written = EGifPutScreenDesc(m_file, width, height, 8, 0, nullptr) == GIF_OK && putLoopForever(m_file);
}

// Closes a stream that was never finished. Closing may still write through the callback, which
// works because m_bytes is destroyed only after this body.
Stream::~Stream()
{
    int error = 0;
    if (m_file)
        EGifCloseFile(m_file, &error);
}

bool Stream::add(const ui::Image& image)
{
    if (!m_written)
        return false;
    auto frame = indexedFrame(image);
    if (!frame)
        return true;
    if (frame->width > m_width || frame->height > m_height)
        cropFrame(*frame, m_width, m_height);
    m_written = putFrame(m_file, *frame, m_delay);
    if (m_written)
        ++m_frames;
    return m_written;
}

std::optional<std::vector<uint8_t>> Stream::finish()
{
    if (!m_file)
        return std::nullopt;
    int error = 0;
    // Closing writes the end of the GIF into m_bytes, so the bytes are complete only afterwards.
    // Clearing m_file keeps the destructor from closing it again.
    bool closed = EGifCloseFile(m_file, &error) == GIF_OK;
    m_file = nullptr;
    if (!closed || !m_written || !m_frames)
        return std::nullopt;
    return std::move(m_bytes);
}

} // namespace XQGIFEncoder
