/*
 * Turns encoded image bytes into drawable images. Bytes that begin with a GIF signature are
 * indexed frame by frame and kept; anything else goes through a gdk-pixbuf loader and becomes one
 * still image at once. A GIF frame is decoded only when it is asked for: the frames before it are
 * composed in order on a canvas kept between calls, and the finished canvas is copied into a new
 * image. Since that canvas is shared state, composing and copying happen under one lock, while the
 * frame index stays unchanged after loading and is read without it.
 */
#include "platform/ui/ImageSource.h"

#include "platform/base/BackgroundQueue.h"
#include "platform/base/FileUtils.h"
#include "platform/base/GRef.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>

namespace ui {

namespace {

    // Bytes handed to an image loader at a time, so that it stops soon after refusing a size.
    constexpr size_t loaderChunkBytes = 64 * 1024;

    // Runs inside the loader's write call. The flag tells the writing loop about the refusal,
    // whatever the write itself returns.
    void refuseOversizedImage(GdkPixbufLoader* loader, int width, int height, gpointer refused)
    {
        // The product is taken in 64 bits: 65536 x 65536 would not fit in an int.
        if (width > 0 && height > 0 && int64_t(width) * height <= base::limits::maxImagePixels)
            return;
        *static_cast<bool*>(refused) = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
    }

    // The read position giflib works from. It is also used from outside: indexing notes `offset`
    // as the start of each record, and drawing sets it to jump to a frame. It only points at the
    // bytes, so they must outlive it.
    struct MemoryReader {
        const std::vector<uint8_t>* data;
        size_t offset = 0;
    };

    int readFromMemory(GifFileType* file, GifByteType* buffer, int length)
    {
        // Near the end of the data fewer bytes than asked are handed over (10 left of 256 asked
        // gives 10), and giflib takes the short count as a failed read. A negative length counts
        // as 0.
        auto* reader = static_cast<MemoryReader*>(file->UserData);
        size_t available = reader->data->size() - reader->offset;
        size_t count = std::min(available, static_cast<size_t>(std::max(length, 0)));
        std::memcpy(buffer, reader->data->data() + reader->offset, count);
        reader->offset += count;
        return static_cast<int>(count);
    }

    // Premultiplied ARGB32 pixels of `pixbuf`, which may or may not have alpha.
    SurfacePtr surfaceFromPixbuf(GdkPixbuf* pixbuf)
    {
        int width = gdk_pixbuf_get_width(pixbuf);
        int height = gdk_pixbuf_get_height(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf);
        bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
        // The loop below reads three or four one-byte samples per pixel, so any other layout gives
        // an empty pointer.
        if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3)
            return {};
        SurfacePtr owned(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        cairo_surface_t* surface = owned.get();
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            return {};
        // Cairo requires a flush before its pixels are touched directly and a mark_dirty
        // afterwards.
        cairo_surface_flush(surface);
        const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
        int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
        unsigned char* target = cairo_image_surface_get_data(surface);
        int targetStride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            // Rows are found by each side's own stride, as either may pad its rows.
            const guchar* in = source + static_cast<ptrdiff_t>(y) * sourceStride;
            auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetStride);
            for (int x = 0; x < width; ++x, in += channels) {
                uint32_t a = alpha ? in[3] : 255;
                // Adding 127 rounds the division to the nearest value: a sample of 200 at alpha
                // 128 gives (25600 + 127) / 255 = 100. At alpha 255 a sample comes out unchanged.
                uint32_t r = (in[0] * a + 127) / 255;
                uint32_t g = (in[1] * a + 127) / 255;
                uint32_t b = (in[2] * a + 127) / 255;
                out[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(surface);
        return owned;
    }

} // namespace

// A GIF kept as its bytes and an index of its frames (where each begins, its rectangle and its
// graphics control), read with giflib. A frame is decoded row by row straight onto the canvas when
// it is composed; frames are composed in order, and the canvas after the last composed frame is
// kept, so that playing frames in order costs one frame each.
struct ImageSource::GIF {
    struct Frame {
        size_t offset = 0; // of the image descriptor's separator
        // The rectangle is stored as the file gives it and may reach beyond the screen; clearRect
        // and drawRow clip it.
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // These defaults stand for a frame with no graphics control before it: no delay, no
        // transparent colour, and left in place when the next frame is drawn.
        GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
    };

    // The frame offsets point into these bytes, so they must not change once indexed.
    std::vector<uint8_t> data;
    int screenWidth = 0;
    int screenHeight = 0;
    unsigned loopCount = 0;
    std::vector<Frame> frames;

    // The frame the canvas now shows, not yet disposed of; -1 before the first one is composed.
    int composedIndex = -1;
    // Screen-sized rows of ARGB32 pixels without padding; 0 is fully transparent.
    std::vector<uint32_t> canvas;
    // Refreshed only for a frame whose disposal is DISPOSE_PREVIOUS, the one case that reads it.
    std::vector<uint32_t> beforeComposed; // the canvas before composedIndex was drawn

    struct Closer {
        void operator()(GifFileType* file) const
        {
            int error = 0;
            DGifCloseFile(file, &error);
        }
    };
    using FilePtr = std::unique_ptr<GifFileType, Closer>;

    // giflib over the bytes, its reader at the first record after the screen descriptor.
    FilePtr open(MemoryReader& reader) const
    {
        // DGifOpen reads the header and screen descriptor at once, so the reader must start at
        // offset 0. The handle keeps a pointer to the reader, which therefore has to outlive it.
        // The result is null if the header cannot be read.
        int error = 0;
        return FilePtr(DGifOpen(&reader, readFromMemory, &error));
    }

    int width() const { return screenWidth; }
    int height() const { return screenHeight; }

    // Clears to transparent, not to the file's background colour. A frame at left 90 and 20 wide
    // on a canvas 100 wide clears columns 90 to 99.
    void clearRect(const Frame& frame)
    {
        for (int y = std::max(0, frame.top); y < std::min(height(), frame.top + frame.height); ++y) {
            for (int x = std::max(0, frame.left); x < std::min(width(), frame.left + frame.width); ++x)
                canvas[static_cast<size_t>(y) * width() + x] = 0;
        }
    }

    // `y` is a canvas row, while `row` holds the frame's colour indexes from its own left edge.
    // Pixels outside the canvas are skipped one by one, so that the columns stay aligned.
    void drawRow(
        const Frame& frame, const ColorMapObject* colors, int y, const std::vector<GifPixelType>& row)
    {
        if (y < 0 || y >= height())
            return;
        int transparent = frame.control.TransparentColor;
        for (int column = 0; column < frame.width; ++column) {
            int x = frame.left + column;
            if (x < 0 || x >= width())
                continue;
            int color = row[static_cast<size_t>(column)];
            // A transparent pixel keeps what earlier frames left there. An index past the end of
            // the colour map is treated the same way, so the map is not read out of bounds.
            // NO_TRANSPARENT_COLOR is negative and matches no index.
            if (color == transparent || color >= colors->ColorCount)
                continue;
            const GifColorType& c = colors->Colors[color];
            canvas[static_cast<size_t>(y) * width() + x]
                = 0xff000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        }
    }

    // Decodes frame `index` onto the canvas; rows the data does not hold whole are left as they
    // were.
    void draw(int index)
    {
        // Each draw opens a fresh giflib handle, because the one used for indexing is gone.
        // Opening it also reloads the global colour map, which frames without their own map need.
        const Frame& frame = frames[static_cast<size_t>(index)];
        MemoryReader reader { &data };
        FilePtr file = open(reader);
        if (!file)
            return;
        // With the header parsed, moving the reader makes giflib take this frame's descriptor as
        // its next record, with no need to pass through the earlier frames.
        reader.offset = frame.offset;
        GifRecordType type;
        if (DGifGetRecordType(file.get(), &type) != GIF_OK || type != IMAGE_DESC_RECORD_TYPE
            || DGifGetImageDesc(file.get()) != GIF_OK)
            return;
        // A frame's own colour map goes before the global one; with neither, nothing can be drawn.
        const ColorMapObject* colors = file->Image.ColorMap ? file->Image.ColorMap : file->SColorMap;
        if (!colors)
            return;
        std::vector<GifPixelType> row(static_cast<size_t>(frame.width));
        // Rows come out of the data one after another, so `y` only says where the next one
        // belongs; the calls must follow the stored order.
        auto line = [&](int y) {
            if (DGifGetLine(file.get(), row.data(), frame.width) != GIF_OK)
                return false;
            drawRow(frame, colors, frame.top + y, row);
            return true;
        };
        if (file->Image.Interlace) {
            // Interlaced rows are stored in four passes. For a height of 10 they are 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9.
            static const int starts[] = { 0, 4, 2, 1 };
            static const int steps[] = { 8, 8, 4, 2 };
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = starts[pass]; y < frame.height; y += steps[pass]) {
                    if (!line(y))
                        return;
                }
            }
        } else {
            for (int y = 0; y < frame.height; ++y) {
                if (!line(y))
                    return;
            }
        }
    }

    // Leaves the canvas showing frame `index`.
    void compose(int index)
    {
        // The canvas cannot be stepped backwards, so an earlier frame is rebuilt from the first:
        // going from 5 to 3 draws frames 0 to 3, going from 5 to 6 draws one, and asking for 5
        // again draws none. `index` must be in range.
        if (composedIndex > index || composedIndex < 0) {
            canvas.assign(static_cast<size_t>(width()) * height(), 0);
            composedIndex = -1;
        }
        while (composedIndex < index) {
            if (composedIndex >= 0) {
                // A frame is disposed of just before its successor is drawn, not after its own
                // drawing, because the canvas has to keep showing it until then.
                int disposal = frames[static_cast<size_t>(composedIndex)].control.DisposalMode;
                if (disposal == DISPOSE_BACKGROUND)
                    clearRect(frames[static_cast<size_t>(composedIndex)]);
                else if (disposal == DISPOSE_PREVIOUS)
                    canvas = beforeComposed;
            }
            ++composedIndex;
            // The copy must be taken after the previous frame's disposal and before this frame is
            // drawn, since it is what this frame's own disposal restores.
            if (frames[static_cast<size_t>(composedIndex)].control.DisposalMode == DISPOSE_PREVIOUS)
                beforeComposed = canvas;
            draw(composedIndex);
        }
    }

    // Whether an extension's first block names the looping application block (NETSCAPE2.0 or
    // ANIMEXTS1.0), whose next block holds the loop count.
    static bool isLoopingBlock(int code, const GifByteType* first)
    {
        // The block's first byte is its length; checking it for 11 first ensures that there are 11
        // name bytes to compare.
        return code == APPLICATION_EXT_FUNC_CODE && first && first[0] == 11
            && (!std::memcmp(first + 1, "NETSCAPE2.0", 11) || !std::memcmp(first + 1, "ANIMEXTS1.0", 11));
    }

    // The index of the file's frames, read without decoding them. A truncated file keeps the
    // frames that were read whole; null for no frame, a screen or frame beyond the pixel cap, or
    // more frames than an animation may have.
    static std::unique_ptr<GIF> read(std::vector<uint8_t> bytes)
    {
        auto gif = std::make_unique<GIF>();
        // The bytes move in before the reader is pointed at them, as it refers to the vector
        // inside the GIF.
        gif->data = std::move(bytes);
        MemoryReader reader { &gif->data };
        FilePtr file = gif->open(reader);
        if (!file)
            return nullptr;
        gif->screenWidth = file->SWidth;
        gif->screenHeight = file->SHeight;
        if (gif->width() <= 0 || gif->height() <= 0
            || int64_t(gif->width()) * gif->height() > base::limits::maxImagePixels)
            return nullptr;
        bool loopFound = false;
        // Holds the last graphics control read until the next image takes it; it is then reset so
        // that it does not carry over to later frames.
        GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
        bool done = false;
        while (!done) {
            // Noted before the record type is read, so that it points at the separator byte, where
            // draw has to start again.
            size_t recordOffset = reader.offset;
            GifRecordType type;
            if (DGifGetRecordType(file.get(), &type) != GIF_OK)
                break;
            switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(file.get()) != GIF_OK)
                    return gif->frames.empty() ? nullptr : std::move(gif);
                // giflib keeps a record of every descriptor read: drop it, the index is ours.
                GifFreeSavedImages(file.get());
                // giflib uses this count to size and index the array just freed, so the two have
                // to be reset together.
                file->ImageCount = 0;
                Frame frame;
                frame.offset = recordOffset;
                frame.left = file->Image.Left;
                frame.top = file->Image.Top;
                frame.width = file->Image.Width;
                frame.height = file->Image.Height;
                frame.control = control;
                control = { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
                // An oversized frame refuses the whole file, unlike truncated data, which only
                // ends the index.
                if (frame.width <= 0 || frame.height <= 0
                    || int64_t(frame.width) * frame.height > base::limits::maxImagePixels)
                    return nullptr;
                int codeSize = 0;
                GifByteType* block = nullptr;
                // Steps over the compressed blocks without decompressing them; a null block marks
                // the end of the frame's data.
                bool whole = DGifGetCode(file.get(), &codeSize, &block) == GIF_OK;
                while (whole && block)
                    whole = DGifGetCodeNext(file.get(), &block) == GIF_OK;
                // The break leaves only the switch, so `done` ends the outer loop. The cut-off
                // frame is not indexed.
                if (!whole) {
                    done = true;
                    break;
                }
                // Checked before adding, so a file with exactly the maximum is accepted and one
                // more frame refuses it.
                if (gif->frames.size() == base::limits::maxAnimationFrames)
                    return nullptr;
                gif->frames.push_back(frame);
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* extension = nullptr;
                if (DGifGetExtension(file.get(), &code, &extension) != GIF_OK) {
                    done = true;
                    break;
                }
                // The first byte is the block's length, and the control data begins after it.
                if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4)
                    DGifExtensionToGCB(extension[0], extension + 1, &control);
                // giflib reads every block into one buffer: look at each before the next.
                bool looping = isLoopingBlock(code, extension);
                // Runs to the null block even for extensions of no interest, because the reader
                // must end up at the next record. `first` marks the block right after the name.
                for (bool first = true; extension && !done; first = false) {
                    if (DGifGetExtensionNext(file.get(), &extension) != GIF_OK)
                        done = true;
                    else if (looping && first && extension && extension[0] >= 3 && extension[1] == 1
                        && !loopFound) {
                        // The count is stored low byte first: 44 and 1 give 44 + 256 = 300. The
                        // first count found wins, even if it is 0.
                        gif->loopCount = static_cast<unsigned>(extension[2] | (extension[3] << 8));
                        loopFound = true;
                    }
                }
                break;
            }
            case TERMINATE_RECORD_TYPE:
            default:
                done = true;
                break;
            }
        }
        if (gif->frames.empty())
            return nullptr;
        return gif;
    }
};

ImageSource::~ImageSource() = default;

// Goes by the signature alone. The size is tested first because the comparison reads six bytes.
bool ImageSource::isGIF(const std::vector<uint8_t>& data)
{
    return data.size() >= 6
        && (!std::memcmp(data.data(), "GIF87a", 6) || !std::memcmp(data.data(), "GIF89a", 6));
}

std::optional<std::vector<uint8_t>> ImageSource::readFile(const std::string& path)
{
    // The size is asked before reading, so an oversized file is not loaded into memory; one
    // exactly at the limit is accepted.
    auto size = base::FileUtils::fileSize(path);
    if (!size || *size > static_cast<uint64_t>(base::limits::maxEncodedImageBytes))
        return std::nullopt;
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// The queue is created on the first call, and only once even if several threads make that call
// together.
base::BackgroundQueue& ImageSource::decodingQueue()
{
    // Never destroyed: the process does not wait at exit for decodes nobody will see.
    static auto* queue = new std::shared_ptr<base::BackgroundQueue>(base::BackgroundQueue::create(
        "image decoding", base::BackgroundQueue::Kind::Concurrent, base::limits::maxConcurrentImageDecodes));
    return **queue;
}

std::shared_ptr<ImageSource> ImageSource::create(std::vector<uint8_t> data)
{
    if (data.empty())
        return nullptr;
    std::shared_ptr<ImageSource> source(new ImageSource);
    if (isGIF(data)) {
        // Data with a GIF signature that cannot be indexed is refused here and is not tried with
        // the loader.
        source->m_gif = GIF::read(std::move(data));
        if (!source->m_gif)
            return nullptr;
        source->m_type = "gif";
        source->m_width = source->m_gif->width();
        source->m_height = source->m_gif->height();
        source->m_loopCount = source->m_gif->loopCount;
        return source;
    }

    // The loader tells the size as soon as it has read the header, before it allocates the
    // bitmap: beyond the cap the size becomes 0 x 0, which every loader takes as "stop here", and
    // no more bytes are written.
    auto loader = base::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool refused = false;
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuseOversizedImage), &refused);
    bool loaded = true;
    // Stops at the first failed write or refusal. 150000 bytes go in as 65536, 65536 and 18928.
    for (size_t offset = 0; offset < data.size() && loaded && !refused; offset += loaderChunkBytes) {
        size_t length = std::min(loaderChunkBytes, data.size() - offset);
        loaded = gdk_pixbuf_loader_write(loader.get(), data.data() + offset, length, nullptr);
    }
    // The close stands first in the chain so that it runs even after a failed write: a loader has
    // to be closed before it is released. It also reports data that ended too early.
    loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded && !refused;
    // The loader owns this pixbuf, so it is used without being adopted.
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf) {
        if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get())) {
            base::GCharPtr name(gdk_pixbuf_format_get_name(format));
            source->m_type = name ? name.get() : "";
        }
        // Turns the pixels as the file's orientation tag asks and returns a new reference, hence
        // the adopt.
        auto upright = base::GRef<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(pixbuf));
        if (SurfacePtr surface = surfaceFromPixbuf(upright ? upright.get() : pixbuf))
            source->m_still = Image::fromSurface(surface.get(), 1);
    }
    if (!source->m_still)
        return nullptr;
    // Taken after the turn: a 4000 x 3000 photo tagged with a quarter turn reports 3000 x 4000.
    source->m_width = source->m_still->pixelWidth();
    source->m_height = source->m_still->pixelHeight();
    return source;
}

size_t ImageSource::frameCount() const
{
    return m_gif ? m_gif->frames.size() : 1;
}

// The file counts in hundredths of a second, so 7 becomes 0.07.
double ImageSource::frameDelay(size_t index) const
{
    if (!m_gif || index >= frameCount())
        return 0;
    return m_gif->frames[index].control.DelayTime / 100.0;
}

double ImageSource::clampedFrameDelay(size_t index) const
{
    if (!m_gif || index >= frameCount())
        return 0;
    double delay = frameDelay(index);
    // Stored delays of 0 and 1 hundredths become 0.1 s, while 2 stays 0.02 s. The limit lies just
    // above 0.01 so that rounding cannot let a 1 through.
    return delay < 0.011 ? 0.1 : delay;
}

std::shared_ptr<Image> ImageSource::createImage(size_t index, double scale) const
{
    if (index >= frameCount())
        return nullptr;
    if (!m_gif) {
        // At its own scale the still is handed out shared; another scale gets a new Image made
        // from the same surface.
        if (scale == m_still->scale())
            return m_still;
        return Image::fromSurface(m_still->cairoSurface(), scale);
    }
    // Held until the copy is finished, as another thread composing a different frame would change
    // the canvas midway.
    std::lock_guard<std::mutex> lock(m_lock);
    m_gif->compose(static_cast<int>(index));
    auto image = Image::create(m_width, m_height, scale);
    if (!image)
        return nullptr;
    image->m_format = m_type;
    cairo_surface_t* surface = image->cairoSurface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < m_height; ++y) {
        // Copied row by row because the surface may pad its rows and the canvas does not. The
        // image has its own pixels, so later frames do not alter it.
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
            m_gif->canvas.data() + static_cast<size_t>(y) * m_width, static_cast<size_t>(m_width) * 4);
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

} // namespace ui
