/*
 * Makes, scales, rotates and recognises images, with Cairo doing the drawing. The drawing methods
 * share one path: work out the target size, open a canvas with makeCanvas, draw in points, and
 * close it with finish, which hands the image over. They leave the source image as it is and
 * return null when there is no source or no canvas. Recognising a format looks at the leading
 * bytes and decodes nothing.
 */
#include "XQEngine/foundation/XQImageUtils.h"

#include "platform/base/FileUtils.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace {

// A canvas of `size` points at `scale`, with a context scaled to draw in points.
struct Canvas {
    std::shared_ptr<ui::Image> image;
    ui::CairoPtr context;
};

std::optional<Canvas> makeCanvas(ui::Size size, double scale)
{
    // Sides are rounded to whole pixels and kept at 1 or more, so a tiny size still gets a bitmap.
    int width = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    int height = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    auto image = ui::Image::create(width, height, scale);
    if (!image)
        return std::nullopt;
    Canvas canvas { image, ui::CairoPtr(cairo_create(image->cairoSurface())) };
    // Scales by the real pixel count and not by `scale`, so that drawing `size` points fills the
    // bitmap to its edge: 10.3 points at scale 2 make 21 pixels, a factor of about 2.04. Both
    // sides of size are divisors and must not be zero.
    cairo_scale(canvas.context.get(), static_cast<double>(width) / size.width,
        static_cast<double>(height) / size.height);
    return canvas;
}

// The flush makes Cairo complete pending drawing before the pixels are read elsewhere. The context
// is released here, so the canvas cannot be drawn on afterwards.
std::shared_ptr<ui::Image> finish(Canvas& canvas)
{
    cairo_surface_flush(canvas.image->cairoSurface());
    canvas.context = {};
    return canvas.image;
}

// A zero side of the target follows from the other and the image's aspect ratio.
ui::Size derivedTarget(ui::Size image, ui::Size target)
{
    // An image of 200 by 100 with a target of 50 by 0 gives 50 by 25, and with 0 by 50 gives 100
    // by 50. A target of 0 by 0 stays as it is, which callers have to handle.
    double height = target.height;
    if (target.width > 0 && target.height == 0 && image.width > 0)
        height = image.height * target.width / image.width;
    double width = target.width;
    if (height > 0 && target.width == 0 && image.height > 0)
        width = image.width * height / image.height;
    return { width, height };
}

double screenScale()
{
    return ui::Screen::main().scale();
}

} // namespace

std::shared_ptr<ui::Image> XQImageUtils::imageWithColor(const std::optional<ui::Color>& color)
{
    if (!color)
        return nullptr;
    auto canvas = makeCanvas({ 1, 1 }, 1);
    if (!canvas)
        return nullptr;
    cairo_set_source_rgba(canvas->context.get(), color->red(), color->green(), color->blue(), color->alpha());
    cairo_paint(canvas->context.get());
    return finish(*canvas);
}

std::shared_ptr<ui::Image> XQImageUtils::imageByApplyingAlpha(
    double alpha, const std::shared_ptr<ui::Image>& image)
{
    if (!image)
        return nullptr;
    ui::Size size = image->size();
    // Drawn at the screen's scale, so the result keeps the size in points but may differ from the
    // source in pixels.
    auto canvas = makeCanvas(size, screenScale());
    if (!canvas)
        return nullptr;
    // Multiplying onto a transparent canvas leaves the image's own colours.
    cairo_set_operator(canvas->context.get(), CAIRO_OPERATOR_MULTIPLY);
    image->draw(canvas->context.get(), { 0, 0, size.width, size.height }, std::clamp(alpha, 0.0, 1.0));
    return finish(*canvas);
}

std::shared_ptr<ui::Image> XQImageUtils::imageByScalingAndCroppingForSize(
    const std::shared_ptr<ui::Image>& image, ui::Size target)
{
    if (!image)
        return nullptr;
    ui::Size size = image->size();
    ui::Size canvasSize = derivedTarget(size, target);
    if (canvasSize.width <= 0 || canvasSize.height <= 0 || size.width <= 0 || size.height <= 0)
        return nullptr;
    ui::Rect drawn { 0, 0, canvasSize.width, canvasSize.height };
    if (!(size == target)) {
        double widthFactor = canvasSize.width / size.width;
        double heightFactor = canvasSize.height / size.height;
        // The larger factor makes the image cover the whole canvas, and the excess on the other
        // axis is split evenly. For 200 by 100 into 100 by 100 the factors are 0.5 and 1, so the
        // image is drawn at 200 by 100 from x = -50 and loses 50 points on each side.
        double factor = std::max(widthFactor, heightFactor);
        drawn.size = { size.width * factor, size.height * factor };
        if (widthFactor > heightFactor)
            drawn.origin.y = (canvasSize.height - drawn.size.height) / 2;
        else if (heightFactor > widthFactor)
            drawn.origin.x = (canvasSize.width - drawn.size.width) / 2;
    }
    auto canvas = makeCanvas(canvasSize, screenScale());
    if (!canvas)
        return nullptr;
    // Opaque: what the image leaves uncovered is black.
    cairo_set_source_rgb(canvas->context.get(), 0, 0, 0);
    cairo_paint(canvas->context.get());
    image->draw(canvas->context.get(), drawn);
    return finish(*canvas);
}

ui::Size XQImageUtils::sizeScalingNotCropping(ui::Size image, ui::Size target)
{
    if (image == target)
        return target;
    ui::Size bounds = derivedTarget(image, target);
    if (image.width <= 0 || image.height <= 0)
        return {};
    // The smaller factor keeps the whole image inside: 200 by 100 into 100 by 100 gives 100 by 50.
    // Smaller images are enlarged by the same rule. Capping at the bounds stops rounding in the
    // multiplication from exceeding them.
    double ratio = std::min(bounds.width / image.width, bounds.height / image.height);
    return { std::min(image.width * ratio, bounds.width), std::min(image.height * ratio, bounds.height) };
}

std::shared_ptr<ui::Image> XQImageUtils::imageByScalingNotCroppingForSize(
    const std::shared_ptr<ui::Image>& image, ui::Size target)
{
    if (!image)
        return nullptr;
    ui::Size size = sizeScalingNotCropping(image->size(), target);
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    // At scale 1 a point is one pixel, unlike the cropping method, which uses the screen's scale.
    // No background is painted, so transparent parts stay transparent.
    auto canvas = makeCanvas(size, 1);
    if (!canvas)
        return nullptr;
    image->draw(canvas->context.get(), { 0, 0, size.width, size.height });
    return finish(*canvas);
}

std::shared_ptr<ui::Image> XQImageUtils::imageCorrectedForCaptureOrientation(
    const std::shared_ptr<ui::Image>& image, Orientation orientation)
{
    if (!image)
        return nullptr;
    double angle = 0;
    bool swapSides = false;
    switch (orientation) {
    case Orientation::Right:
        angle = std::numbers::pi / 2;
        swapSides = true;
        break;
    case Orientation::Left:
        angle = -std::numbers::pi / 2;
        swapSides = true;
        break;
    case Orientation::Down:
        angle = std::numbers::pi;
        break;
    default:
        break;
    }
    // Works in bitmap pixels, so the image's own scale plays no part. A quarter turn swaps the
    // sides: 4000 by 3000 needs a canvas of 3000 by 4000.
    double bitmapWidth = image->pixelWidth();
    double bitmapHeight = image->pixelHeight();
    ui::Size upright
        = swapSides ? ui::Size { bitmapHeight, bitmapWidth } : ui::Size { bitmapWidth, bitmapHeight };
    auto canvas = makeCanvas(upright, 1);
    if (!canvas)
        return nullptr;
    cairo_t* cr = canvas->context.get();
    // The order matters: the origin moves to the canvas centre, the axes turn around it, and the
    // bitmap is drawn centred on it. Rotating first would swing the image off the canvas. Positive
    // angles turn clockwise, as Cairo's y axis points down.
    cairo_translate(cr, upright.width / 2, upright.height / 2);
    cairo_rotate(cr, angle);
    image->draw(cr, { -bitmapWidth / 2, -bitmapHeight / 2, bitmapWidth, bitmapHeight });
    return finish(*canvas);
}

std::shared_ptr<ui::Image> XQImageUtils::resizeImage(const std::shared_ptr<ui::Image>& image, ui::Size size)
{
    if (!image)
        return nullptr;
    ui::Size own = image->size();
    // Each missing side falls back on the image's own, without regard to the aspect ratio: 200 by
    // 100 resized to 50 by 0 gives 50 by 100, where derivedTarget would give 50 by 25.
    ui::Size target { size.width > 0 ? size.width : own.width, size.height > 0 ? size.height : own.height };
    auto canvas = makeCanvas(target, image->scale());
    if (!canvas)
        return nullptr;
    image->draw(canvas->context.get(), { 0, 0, target.width, target.height });
    return finish(*canvas);
}

std::shared_ptr<ui::Image> XQImageUtils::imageWithContentsOfFile(const std::string& path, double scale)
{
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return nullptr;
    return ui::Image::fromData(*bytes, scale);
}

XQImageUtils::ImageType XQImageUtils::imageTypeWithContentsOfFile(const std::string& path)
{
    auto bytes = base::FileUtils::readBytes(path);
    if (!bytes)
        return Unknown;
    return imageTypeWithData(*bytes);
}

XQImageUtils::ImageType XQImageUtils::imageTypeWithData(std::span<const uint8_t> data)
{
    // Guards the read of the first byte below; the longer signatures check for their 12 bytes
    // themselves.
    if (data.size() < 2)
        return Unknown;
    auto text = [&](size_t from, size_t length) {
        return std::string_view(reinterpret_cast<const char*>(data.data()) + from, length);
    };
    // JPEG, PNG, GIF and TIFF are told by the first byte alone, so the answer is a hint at the
    // format and no proof that the data decodes.
    switch (data[0]) {
    case 0xFF:
        return JPEG;
    case 0x89:
        return PNG;
    case 0x47:
        return GIF;
    case 0x49:
    case 0x4D:
        return TIFF;
    case 0x52:
        // A RIFF file has its size in bytes 4 to 7 and the form type after it, hence the two
        // separate comparisons. The length test must come first, as text() does not check its
        // range.
        if (data.size() >= 12 && text(0, 4) == "RIFF" && text(8, 4) == "WEBP")
            return WebP;
        return Unknown;
    case 0x00:
        if (data.size() >= 12) {
            // The first four bytes are the box size, whose top byte is 0 for a short box; the type
            // "ftyp" and the major brand follow as the eight bytes compared here. Other brands are
            // Unknown.
            auto box = text(4, 8);
            if (box == "ftypheic" || box == "ftypheix" || box == "ftyphevc" || box == "ftyphevx")
                return HEIC;
        }
        return Unknown;
    default:
        return Unknown;
    }
}
