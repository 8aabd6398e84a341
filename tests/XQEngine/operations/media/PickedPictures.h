#pragma once

// Pictures the getPicture suites make themselves, and library items of them for the simulated
// user to pick.

#include "tests/XQEngine/operations/media/MediaFiles.h"

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mediatest {

// A picture of `width` x `height` pixels: a coloured frame around a grey field.
inline std::shared_ptr<ui::Image> picture(int width, int height)
{
    auto image = ui::Image::create(width, height);
    cairo_t* cr = cairo_create(image->cairoSurface());
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_rectangle(cr, 10, 10, width - 20, height - 20);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->cairoSurface());
    return image;
}

// A library item of the bytes written to `path`; its reference address tells the extension.
inline device::PickedMedia libraryItem(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeBytes(path, bytes);
    auto extension = std::filesystem::path(path).extension().string().substr(1);
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    return { false, path, "assets-library://asset/asset." + extension + "?id=1&ext=" + extension, {} };
}

} // namespace mediatest
