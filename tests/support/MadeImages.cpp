/*
 * Writes PNG and GIF files into byte vectors with libpng and giflib. Each encoder is given an
 * append callback and the address of the output vector, so the file grows in memory as rows and
 * blocks are written. An encoder error gives an empty vector rather than a partial file. The
 * header rewrite works on finished bytes and needs no encoder.
 */
#include "tests/support/MadeImages.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>

namespace xqtest {

namespace {

    void appendToMadePNG(png_structp png, png_bytep bytes, png_size_t length)
    {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), bytes, bytes + length);
    }

    // Bytes reach the vector at once, so there is nothing to flush. The function must still exist:
    // given none, libpng may fall back on its own, which expects a FILE.
    void flushMadePNG(png_structp)
    {
    }

    int appendToMadeGIF(GifFileType* file, const GifByteType* bytes, int length)
    {
        auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
        out->insert(out->end(), bytes, bytes + length);
        // giflib takes any count other than `length` as a failed write.
        return length;
    }

} // namespace

std::vector<uint8_t> flatPNG(int width, int height)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must be set before the calls that write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToMadePNG, flushMadePNG);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
        PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[2] = { { 200, 30, 30 }, { 0, 0, 0 } };
    png_set_PLTE(png, info, colours, 2);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // One bit per pixel, rounded up to whole bytes: a width of 10 gives 17 / 8 = 2 bytes. Zero
    // bits choose palette entry 0, the red one.
    std::vector<png_byte> row(static_cast<size_t>((width + 7) / 8), 0);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> withPNGHeaderSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // The signature (8 bytes), chunk length (4) and type (4) put the width at byte 16 and the
    // height at 20, so both end at 24. They are big-endian: 70000 is written as 00 01 11 70 in
    // hexadecimal. Shorter input comes back unchanged.
    if (png.size() < 24)
        return png;
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    return png;
}

std::vector<uint8_t> manyFrameGIF(
    int width, int height, int frames, int delay, int frameWidth, int frameHeight, bool loops)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, appendToMadeGIF, &error);
    if (!file)
        return {};
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = { static_cast<GifByteType>(i), 40, 90 };
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifSetGifVersion(file, true);
    bool written = EGifPutScreenDesc(file, width, height, 8, 0, map) == GIF_OK;
    if (loops && written) {
        // The loop extension comes before the first frame; its data is a 1 followed by a 16-bit
        // repeat count, where 0 means for ever.
        static const GifByteType application[] = { 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0' };
        static const GifByteType forever[] = { 1, 0, 0 };
        written = EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_OK
            && EGifPutExtensionBlock(file, sizeof application, application) == GIF_OK
            && EGifPutExtensionBlock(file, sizeof forever, forever) == GIF_OK
            && EGifPutExtensionTrailer(file) == GIF_OK;
    }
    std::vector<GifByteType> row(static_cast<size_t>(frameWidth));
    for (int i = 0; i < frames && written; ++i) {
        GraphicsControlBlock control {};
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        written = EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE,
                      static_cast<int>(EGifGCBToExtension(&control, extension)), extension)
                == GIF_OK
            && EGifPutImageDesc(file, 0, 0, frameWidth, frameHeight, false, nullptr) == GIF_OK;
        // Colours repeat after 256 frames: frame 300 uses entry 44.
        row.assign(row.size(), static_cast<GifByteType>(i % 256));
        for (int y = 0; y < frameHeight && written; ++y)
            written = EGifPutLine(file, row.data(), frameWidth) == GIF_OK;
    }
    // Closing writes the end of the file, so `out` is complete only after it.
    if (EGifCloseFile(file, &error) != GIF_OK)
        written = false;
    GifFreeMapObject(map);
    return written ? out : std::vector<uint8_t> {};
}

} // namespace xqtest
