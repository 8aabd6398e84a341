#include "platform/ui/ImageSource.h"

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

    struct MemoryReader {
        const std::vector<uint8_t>* data;
        size_t offset = 0;
    };

    int readFromMemory(GifFileType* file, GifByteType* buffer, int length)
    {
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
        if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3)
            return {};
        SurfacePtr owned(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        cairo_surface_t* surface = owned.get();
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
            return {};
        cairo_surface_flush(surface);
        const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
        int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
        unsigned char* target = cairo_image_surface_get_data(surface);
        int targetStride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const guchar* in = source + static_cast<ptrdiff_t>(y) * sourceStride;
            auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetStride);
            for (int x = 0; x < width; ++x, in += channels) {
                uint32_t a = alpha ? in[3] : 255;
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

// A GIF read whole by giflib. Frames are composed on a canvas in order; the canvas after the last
// composed frame is kept, so that playing frames in order costs one frame each.
struct ImageSource::GIF {
    GifFileType* file = nullptr;
    int frameCount = 0;
    std::vector<GraphicsControlBlock> controls;

    int composedIndex = -1;
    std::vector<uint32_t> canvas;
    std::vector<uint32_t> beforeComposed; // the canvas before composedIndex was drawn

    ~GIF()
    {
        int error = 0;
        if (file)
            DGifCloseFile(file, &error);
    }

    int width() const { return file->SWidth; }
    int height() const { return file->SHeight; }

    void clearRect(const SavedImage& image)
    {
        auto& desc = image.ImageDesc;
        for (int y = std::max(0, desc.Top); y < std::min(height(), desc.Top + desc.Height); ++y) {
            for (int x = std::max(0, desc.Left); x < std::min(width(), desc.Left + desc.Width); ++x)
                canvas[static_cast<size_t>(y) * width() + x] = 0;
        }
    }

    void draw(int index)
    {
        const SavedImage& image = file->SavedImages[index];
        const GifImageDesc& desc = image.ImageDesc;
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : file->SColorMap;
        if (!colors || !image.RasterBits)
            return;
        int transparent = controls[index].TransparentColor;
        for (int row = 0; row < desc.Height; ++row) {
            int y = desc.Top + row;
            if (y < 0 || y >= height())
                continue;
            for (int column = 0; column < desc.Width; ++column) {
                int x = desc.Left + column;
                if (x < 0 || x >= width())
                    continue;
                int color = image.RasterBits[static_cast<size_t>(row) * desc.Width + column];
                if (color == transparent || color >= colors->ColorCount)
                    continue;
                const GifColorType& c = colors->Colors[color];
                canvas[static_cast<size_t>(y) * width() + x]
                    = 0xff000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
    }

    // Leaves the canvas showing frame `index`.
    void compose(int index)
    {
        if (composedIndex > index || composedIndex < 0) {
            canvas.assign(static_cast<size_t>(width()) * height(), 0);
            composedIndex = -1;
        }
        while (composedIndex < index) {
            if (composedIndex >= 0) {
                int disposal = controls[composedIndex].DisposalMode;
                if (disposal == DISPOSE_BACKGROUND)
                    clearRect(file->SavedImages[composedIndex]);
                else if (disposal == DISPOSE_PREVIOUS)
                    canvas = beforeComposed;
            }
            ++composedIndex;
            if (controls[composedIndex].DisposalMode == DISPOSE_PREVIOUS)
                beforeComposed = canvas;
            draw(composedIndex);
        }
    }

    static unsigned readLoopCount(GifFileType* file)
    {
        auto scan = [](int count, const ExtensionBlock* blocks) -> int {
            for (int i = 0; i + 1 < count; ++i) {
                const ExtensionBlock& block = blocks[i];
                if (block.Function != APPLICATION_EXT_FUNC_CODE || block.ByteCount != 11)
                    continue;
                if (std::memcmp(block.Bytes, "NETSCAPE2.0", 11)
                    && std::memcmp(block.Bytes, "ANIMEXTS1.0", 11))
                    continue;
                const ExtensionBlock& data = blocks[i + 1];
                if (data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1)
                    return data.Bytes[1] | (data.Bytes[2] << 8);
            }
            return -1;
        };
        for (int i = 0; i < file->ImageCount; ++i) {
            int count = scan(file->SavedImages[i].ExtensionBlockCount, file->SavedImages[i].ExtensionBlocks);
            if (count >= 0)
                return static_cast<unsigned>(count);
        }
        int trailing = scan(file->ExtensionBlockCount, file->ExtensionBlocks);
        return trailing >= 0 ? static_cast<unsigned>(trailing) : 0;
    }

    static std::unique_ptr<GIF> read(const std::vector<uint8_t>& data)
    {
        MemoryReader reader { &data };
        int error = 0;
        auto gif = std::make_unique<GIF>();
        gif->file = DGifOpen(&reader, readFromMemory, &error);
        if (!gif->file)
            return nullptr;
        if (gif->width() <= 0 || gif->height() <= 0 || int64_t(gif->width()) * gif->height() > maximumImagePixels)
            return nullptr;
        // A truncated file keeps the frames that were read whole.
        int count = gif->file->ImageCount;
        if (DGifSlurp(gif->file) != GIF_OK)
            count = std::max(0, gif->file->ImageCount - 1);
        else
            count = gif->file->ImageCount;
        if (count <= 0)
            return nullptr;
        gif->frameCount = count;
        for (int i = 0; i < count; ++i) {
            GraphicsControlBlock control { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
            if (DGifSavedExtensionToGCB(gif->file, i, &control) != GIF_OK)
                control = { DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR };
            gif->controls.push_back(control);
        }
        return gif;
    }
};

ImageSource::~ImageSource() = default;

bool ImageSource::isGIF(const std::vector<uint8_t>& data)
{
    return data.size() >= 6
        && (!std::memcmp(data.data(), "GIF87a", 6) || !std::memcmp(data.data(), "GIF89a", 6));
}

std::shared_ptr<ImageSource> ImageSource::create(std::vector<uint8_t> data)
{
    if (data.empty())
        return nullptr;
    std::shared_ptr<ImageSource> source(new ImageSource);
    if (isGIF(data)) {
        source->m_gif = GIF::read(data);
        if (!source->m_gif)
            return nullptr;
        source->m_type = "gif";
        source->m_width = source->m_gif->width();
        source->m_height = source->m_gif->height();
        source->m_loopCount = GIF::readLoopCount(source->m_gif->file);
        return source;
    }

    auto loader = base::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    bool loaded = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), nullptr);
    loaded = gdk_pixbuf_loader_close(loader.get(), nullptr) && loaded;
    GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf) {
        if (GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get())) {
            base::GCharPtr name(gdk_pixbuf_format_get_name(format));
            source->m_type = name ? name.get() : "";
        }
        auto upright = base::GRef<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(pixbuf));
        if (SurfacePtr surface = surfaceFromPixbuf(upright ? upright.get() : pixbuf))
            source->m_still = Image::fromSurface(surface.get(), 1);
    }
    if (!source->m_still)
        return nullptr;
    source->m_width = source->m_still->pixelWidth();
    source->m_height = source->m_still->pixelHeight();
    return source;
}

size_t ImageSource::frameCount() const
{
    return m_gif ? static_cast<size_t>(m_gif->frameCount) : 1;
}

double ImageSource::frameDelay(size_t index) const
{
    if (!m_gif || index >= frameCount())
        return 0;
    return m_gif->controls[index].DelayTime / 100.0;
}

double ImageSource::clampedFrameDelay(size_t index) const
{
    if (!m_gif || index >= frameCount())
        return 0;
    double delay = frameDelay(index);
    return delay < 0.011 ? 0.1 : delay;
}

std::shared_ptr<Image> ImageSource::createImage(size_t index, double scale) const
{
    if (index >= frameCount())
        return nullptr;
    if (!m_gif) {
        if (scale == m_still->scale())
            return m_still;
        return Image::fromSurface(m_still->cairoSurface(), scale);
    }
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
        std::memcpy(data + static_cast<ptrdiff_t>(y) * stride,
            m_gif->canvas.data() + static_cast<size_t>(y) * m_width, static_cast<size_t>(m_width) * 4);
    }
    cairo_surface_mark_dirty(surface);
    return image;
}

} // namespace ui
