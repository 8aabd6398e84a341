#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// The engine's stateless image operations over the toolkit's images: a one-pixel image of a
// colour, an image at reduced opacity, scaling with and without cropping, turning a camera image
// upright, stretching, and telling an image's format from its first bytes. Any thread (each
// operation draws into a canvas of its own).
//
// Sizes are in points; an image's size in points is its pixel size over its scale.
class XQImageUtils {
public:
    // The format codes of imageTypeWithData.
    enum ImageType : int { Unknown = 0, JPEG = 1, PNG = 2, GIF = 3, TIFF = 4, WebP = 5, HEIC = 6 };

    // How a camera image's bitmap must turn to stand upright (the capture's orientation mark).
    enum class Orientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

    // A 1 x 1 image of the colour at scale 1; none without a colour.
    static std::shared_ptr<ui::Image> imageWithColor(const std::optional<ui::Color>& color);
    // The image drawn at the opacity on a transparent canvas of its size at the screen's scale.
    static std::shared_ptr<ui::Image> imageByApplyingAlpha(
        double alpha, const std::shared_ptr<ui::Image>& image);
    // Scaled to fill the target, centred, the overflow cut off; an opaque canvas of the target at
    // the screen's scale. A side of 0 follows from the other and the image's aspect ratio.
    static std::shared_ptr<ui::Image> imageByScalingAndCroppingForSize(
        const std::shared_ptr<ui::Image>& image, ui::Size target);
    // Scaled to fit inside the target with its aspect ratio kept, at scale 1; a side of 0 as above.
    static std::shared_ptr<ui::Image> imageByScalingNotCroppingForSize(
        const std::shared_ptr<ui::Image>& image, ui::Size target);
    // The size imageByScalingNotCroppingForSize gives.
    static ui::Size sizeScalingNotCropping(ui::Size image, ui::Size target);
    // A bitmap captured with `orientation` redrawn upright (the mirrored marks are drawn as they
    // are), at scale 1.
    static std::shared_ptr<ui::Image> imageCorrectedForCaptureOrientation(
        const std::shared_ptr<ui::Image>& image, Orientation orientation);
    // Stretched into the size (a side of 0 keeps the image's own), at the image's scale.
    static std::shared_ptr<ui::Image> resizeImage(const std::shared_ptr<ui::Image>& image, ui::Size size);

    // The image of the file at the scale; none when it cannot be read or decoded.
    static std::shared_ptr<ui::Image> imageWithContentsOfFile(const std::string& path, double scale);
    // The format of the file's bytes; Unknown when it cannot be read.
    static ImageType imageTypeWithContentsOfFile(const std::string& path);
    // The format by the first byte (at least 2 bytes): 0xFF JPEG, 0x89 PNG, "G" GIF, "I" or "M"
    // TIFF, "R" WebP when bytes 0 to 11 are "RIFF....WEBP", 0x00 HEIC when bytes 4 to 11 are an
    // "ftyp" box of heic, heix, hevc or hevx.
    static ImageType imageTypeWithData(std::span<const uint8_t> data);
};
