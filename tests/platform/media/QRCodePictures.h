#pragma once

// Pictures for the camera's feed made by the suites: a QR code (libqrencode) on a white page, and
// a page with no code. Written as PNG with Cairo.

#include <cairo.h>
#include <qrencode.h>

#include <string>
#include <vector>

namespace mediatest {

// The page: `width` x `height` pixels of `background` (0xRRGGBB).
inline cairo_surface_t* makePage(int width, int height, unsigned background)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, ((background >> 16) & 0xff) / 255.0, ((background >> 8) & 0xff) / 255.0,
        (background & 0xff) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

inline bool writePage(cairo_surface_t* surface, const std::string& path)
{
    bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// The code of `bytes` (8-bit mode, error correction M) centred on a white page, `module` pixels a
// module, with the standard quiet zone of four modules; false when it cannot be made.
inline bool writeQRCodePicture(const std::string& path, const std::vector<unsigned char>& bytes,
    int width = 375, int height = 667, int module = 5)
{
    QRcode* code = QRcode_encodeData(int(bytes.size()), bytes.data(), 0, QR_ECLEVEL_M);
    if (!code)
        return false;
    cairo_surface_t* surface = makePage(width, height, 0xffffff);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    int side = code->width * module;
    int left = (width - side) / 2;
    int top = (height - side) / 2;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            if (code->data[y * code->width + x] & 1)
                cairo_rectangle(cr, left + x * module, top + y * module, module, module);
        }
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    QRcode_free(code);
    return writePage(surface, path);
}

inline bool writeQRCodePicture(
    const std::string& path, const std::string& text, int width = 375, int height = 667, int module = 5)
{
    return writeQRCodePicture(
        path, std::vector<unsigned char>(text.begin(), text.end()), width, height, module);
}

// A page with stripes and no code.
inline bool writePictureWithoutCode(const std::string& path, int width = 375, int height = 667)
{
    cairo_surface_t* surface = makePage(width, height, 0xd0d8e0);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.3, 0.35, 0.4);
    for (int x = 0; x < width; x += 40)
        cairo_rectangle(cr, x, 0, 12, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return writePage(surface, path);
}

// A page of one colour.
inline bool writePlainPicture(const std::string& path, unsigned colour, int width = 375, int height = 667)
{
    return writePage(makePage(width, height, colour), path);
}

} // namespace mediatest
