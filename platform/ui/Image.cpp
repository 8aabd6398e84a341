/*
 * Makes bitmaps from encoded bytes, files, Cairo surfaces or lists of frames, and draws them or
 * encodes them again. Files and bytes go through an ImageSource to fromSource(), and each way of
 * making an image ends in the private constructor, which takes its own reference to the surface
 * and drops it in the destructor. Copies and animated images share surfaces and frames instead of
 * duplicating pixels. Surfaces hold premultiplied colour, so code that hands out straight colour
 * has to divide the alpha back out.
 */
#include "platform/ui/Image.h"

#include "platform/base/ASCII.h"
#include "platform/base/Limits.h"
#include "platform/ui/ImageSource.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <jpeglib.h>
#include <png.h>

namespace ui {

namespace {

    // Zero, negative, infinite and NaN scales become 1, so that size() can divide by the result.
    double validScale(double scale)
    {
        return scale > 0 && std::isfinite(scale) ? scale : 1;
    }

    bool readFile(const std::string& path, std::vector<uint8_t>& data)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return false;
        data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return !file.bad();
    }

    // Straight RGBA rows (or RGB when `alpha` is false) of a premultiplied ARGB32 surface.
    std::vector<uint8_t> straightPixels(cairo_surface_t* surface, bool alpha)
    {
        // Cairo may still hold drawing back from the pixel memory; it must be flushed before the
        // bytes are read directly.
        cairo_surface_flush(surface);
        int width = cairo_image_surface_get_width(surface);
        int height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int channels = alpha ? 4 : 3;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
        uint8_t* out = pixels.data();
        for (int y = 0; y < height; ++y) {
            // Rows start `stride` bytes apart, which may be more than width * 4, so each row's
            // address is worked out from the stride.
            auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            for (int x = 0; x < width; ++x) {
                uint32_t p = row[x];
                uint32_t a = p >> 24;
                uint32_t r = (p >> 16) & 0xff;
                uint32_t g = (p >> 8) & 0xff;
                uint32_t b = p & 0xff;
                // Adding a / 2 rounds to nearest: alpha 128 with stored red 64 gives (16320 + 64)
                // / 128 = 128. Opaque pixels need no division and alpha 0 must not be divided by.
                // Without an alpha channel the premultiplied values stay, which is the image over
                // black.
                if (alpha && a && a != 255) {
                    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
                    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
                    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
                }
                *out++ = static_cast<uint8_t>(r);
                *out++ = static_cast<uint8_t>(g);
                *out++ = static_cast<uint8_t>(b);
                if (alpha)
                    *out++ = static_cast<uint8_t>(a);
            }
        }
        return pixels;
    }

    // `manager` must stay the first member: jpegErrorExit() gets a pointer to it from libjpeg and
    // casts that back to the whole struct.
    struct JPEGError {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    // libjpeg does not expect this handler to return, and its default one ends the process. The
    // jump goes back to the setjmp in encodeJPEG().
    void jpegErrorExit(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<JPEGError*>(info->err)->jump, 1);
    }

    // Replaces libjpeg's default, which prints messages to stderr.
    void jpegNoMessage(j_common_ptr)
    {
    }

    // Kept out of jpegData so that no C++ object with a destructor lives across the setjmp.
    bool encodeJPEG(
        const uint8_t* rgb, int width, int height, int quality, unsigned char** buffer, unsigned long* size)
    {
        jpeg_compress_struct info;
        JPEGError error;
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegErrorExit;
        error.manager.output_message = jpegNoMessage;
        // The first pass gets 0 and goes on; a libjpeg error during encoding comes back here with
        // 1.
        if (setjmp(error.jump)) {
            jpeg_destroy_compress(&info);
            return false;
        }
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, buffer, size);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        // TRUE holds the quantisation tables to the 8-bit values that baseline JPEG allows.
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            // libjpeg takes non-const rows but only reads them when compressing. Each write
            // advances next_scanline, which ends the loop.
            auto* row = const_cast<JSAMPLE*>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        return true;
    }

} // namespace

// Reads the surface's size without checking it, so callers must pass a valid image surface. They
// keep their own reference.
Image::Image(cairo_surface_t* surface, double scale, std::string format)
    : m_surface(cairo_surface_reference(surface))
    , m_pixelWidth(cairo_image_surface_get_width(surface))
    , m_pixelHeight(cairo_image_surface_get_height(surface))
    , m_scale(validScale(scale))
    , m_format(std::move(format))
{
}

Image::~Image()
{
    cairo_surface_destroy(m_surface);
}

std::shared_ptr<Image> Image::fromData(const std::vector<uint8_t>& data, double scale)
{
    auto source = ImageSource::create(data);
    if (!source)
        return nullptr;
    return fromSource(*source, scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path)
{
    return fromFile(path, scaleForFileName(path));
}

std::shared_ptr<Image> Image::fromFile(const std::string& path, double scale)
{
    std::vector<uint8_t> data;
    if (!readFile(path, data))
        return nullptr;
    return fromData(data, scale);
}

double Image::scaleForFileName(const std::string& path)
{
    // Only the last path component counts: "a@2x/icon.png" gives 1. With no slash the whole path
    // is the name, and a name with both marks gives 3, as that is looked for first.
    std::string name = base::asciiLowercase(
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1));
    if (name.find("@3x") != std::string::npos)
        return 3;
    if (name.find("@2x") != std::string::npos)
        return 2;
    return 1;
}

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale)
{
    // The product is taken in 64 bits, since 65536 x 65536 would already overflow an int.
    if (pixelWidth <= 0 || pixelHeight <= 0
        || int64_t(pixelWidth) * pixelHeight > base::limits::maxImagePixels)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    // Cairo reports failure through an error surface, not a null pointer, hence the status check.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::shared_ptr<Image> image(new Image(surface, scale, {}));
    // The image holds its own reference by now; this releases the one from creation and leaves the
    // image as sole owner.
    cairo_surface_destroy(surface);
    return image;
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale)
{
    // Other formats are refused because pixel(), pngData() and jpegData() read the memory as
    // 32-bit ARGB.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    return std::shared_ptr<Image>(new Image(surface, scale, {}));
}

std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<Image>> frames, double duration)
{
    // Nulls go before the time is shared out: three entries with one null over 1 second give two
    // frames of 0.5 seconds.
    frames.erase(std::remove(frames.begin(), frames.end(), nullptr), frames.end());
    if (frames.empty())
        return nullptr;
    auto& first = frames.front();
    std::shared_ptr<Image> image(new Image(first->cairoSurface(), first->scale(), first->format()));
    // A negative, infinite or NaN duration becomes 0, and each frame then gets 0 seconds.
    duration = duration > 0 && std::isfinite(duration) ? duration : 0;
    image->m_frameDurations.assign(frames.size(), duration / static_cast<double>(frames.size()));
    image->m_duration = duration;
    image->m_frames = std::move(frames);
    return image;
}

std::shared_ptr<Image> Image::fromSource(const ImageSource& source, double scale)
{
    if (source.frameCount() == 1) {
        auto frame = source.createImage(0, validScale(scale));
        if (!frame)
            return nullptr;
        // The new image shares the decoded frame's surface and adds the file's type and loop
        // count.
        std::shared_ptr<Image> image(new Image(frame->cairoSurface(), frame->scale(), source.type()));
        image->m_loopCount = source.loopCount();
        return image;
    }
    // Every frame is held decoded: together they stay within one image's cap.
    if (int64_t(source.pixelWidth()) * source.pixelHeight()
        > base::limits::maxImagePixels / int64_t(source.frameCount()))
        return nullptr;
    std::vector<std::shared_ptr<Image>> frames;
    std::vector<double> durations;
    for (size_t i = 0; i < source.frameCount(); ++i) {
        auto frame = source.createImage(i, validScale(scale));
        // One frame that cannot be decoded gives up the whole image; no shortened animation is
        // returned.
        if (!frame)
            return nullptr;
        frame->m_format = source.type();
        frames.push_back(std::move(frame));
        double delay = source.frameDelay(i);
        // Delays of 0 or 0.01 become 0.1, while 0.02 stays. The total duration is summed from
        // these adjusted values.
        durations.push_back(delay < 0.02 ? 0.1 : delay);
    }
    if (frames.empty())
        return nullptr;
    std::shared_ptr<Image> image(
        new Image(frames.front()->cairoSurface(), frames.front()->scale(), source.type()));
    image->m_frames = std::move(frames);
    image->m_frameDurations = std::move(durations);
    for (double duration : image->m_frameDurations)
        image->m_duration += duration;
    image->m_loopCount = source.loopCount();
    return image;
}

Size Image::size() const
{
    // 200 pixels at scale 2 are 100 points.
    return Size { m_pixelWidth / m_scale, m_pixelHeight / m_scale };
}

PixelRGBA Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_pixelWidth || y >= m_pixelHeight)
        return {};
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
    uint32_t a = p >> 24;
    // Same rounding as straightPixels(): alpha 51 with stored colour 51 gives 255. Alpha 0 answers
    // 0 without dividing.
    auto straight = [a](uint32_t c) -> uint8_t {
        if (!a)
            return 0;
        return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    return { straight((p >> 16) & 0xff), straight((p >> 8) & 0xff), straight(p & 0xff),
        static_cast<uint8_t>(a) };
}

std::vector<uint8_t> Image::pngData() const
{
    std::vector<uint8_t> pixels = straightPixels(m_surface, true);
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified API needs the struct zeroed and the version set before any call.
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(m_pixelWidth);
    image.height = static_cast<png_uint_32>(m_pixelHeight);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, this call only works out the size; the second one writes. A row stride
    // of 0 means tightly packed rows, as straightPixels() makes them.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    std::vector<uint8_t> data(size);
    if (!png_image_write_to_memory(&image, data.data(), &size, 0, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    data.resize(size);
    return data;
}

std::vector<uint8_t> Image::jpegData(double quality) const
{
    std::vector<uint8_t> rgb = straightPixels(m_surface, false);
    // A quality that is not finite counts as 1, others are clamped: 0.456 gives 46. Level 0 is
    // raised to 1 in the call below.
    int level
        = static_cast<int>(std::lround(std::clamp(std::isfinite(quality) ? quality : 1.0, 0.0, 1.0) * 100));
    // A null buffer makes jpeg_mem_dest allocate one with malloc, which leaves freeing it to this
    // method.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool encoded = encodeJPEG(rgb.data(), m_pixelWidth, m_pixelHeight, std::max(level, 1), &buffer, &size);
    std::vector<uint8_t> data;
    if (encoded && buffer)
        data.assign(buffer, buffer + size);
    std::free(buffer);
    return data;
}

bool Image::writePNG(const std::string& path) const
{
    // Encoding comes before the file is opened, so a failed encode leaves an existing file as it
    // was.
    std::vector<uint8_t> data = pngData();
    if (data.empty())
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // Flushing here lets late write errors reach the result; a file that could not be opened also
    // gives false.
    return static_cast<bool>(file.flush());
}

std::shared_ptr<Image> Image::withRenderingMode(const std::shared_ptr<Image>& image, ImageRenderingMode mode)
{
    if (!image || image->m_renderingMode == mode)
        return image;
    // The copy shares the surface and the frame objects, so later drawing into the original shows
    // in both. The frames keep their own rendering modes.
    std::shared_ptr<Image> copy(new Image(image->m_surface, image->m_scale, image->m_format));
    copy->m_frames = image->m_frames;
    copy->m_frameDurations = image->m_frameDurations;
    copy->m_duration = image->m_duration;
    copy->m_loopCount = image->m_loopCount;
    copy->m_renderingMode = mode;
    return copy;
}

void Image::drawTemplate(cairo_t* cr, const Rect& rect, const Color& color, double alpha) const
{
    if (!cr || rect.size.width <= 0 || rect.size.height <= 0 || alpha <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    // The clip is what holds the shape inside `rect`, because the padded pattern below extends
    // past the image's edges.
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha() * alpha);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    // One unit becomes one image pixel: 100 pixels in a rect 50 wide give a scale of 0.5.
    cairo_scale(cr, rect.size.width / m_pixelWidth, rect.size.height / m_pixelHeight);
    cairo_pattern_t* shape = cairo_pattern_create_for_surface(m_surface);
    cairo_pattern_set_filter(shape, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(shape, CAIRO_EXTEND_PAD);
    // Paints the colour set above through the surface's alpha; the image's own colours play no
    // part.
    cairo_mask(cr, shape);
    cairo_pattern_destroy(shape);
    cairo_restore(cr);
}

void Image::draw(cairo_t* cr, const Rect& rect, double alpha) const
{
    if (!cr || rect.size.width <= 0 || rect.size.height <= 0 || alpha <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(cr);
    cairo_translate(cr, rect.origin.x, rect.origin.y);
    cairo_scale(cr, rect.size.width / m_pixelWidth, rect.size.height / m_pixelHeight);
    // Cairo ties a source to the transform in force when it is set, so this has to follow the
    // translate and scale.
    cairo_set_source_surface(cr, m_surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Edge pixels are repeated so that a scaled image keeps crisp, opaque borders.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace ui
