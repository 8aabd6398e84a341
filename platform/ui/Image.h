#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace ui {

// One pixel, not premultiplied.
struct PixelRGBA {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    bool operator==(const PixelRGBA&) const = default;
};

// How an image view (and the image of a button) draws an image: as it is, or as a template, its
// shape alone filled with the view's tint colour. Automatic draws as it is.
enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

// A bitmap with a scale: its size in points is its size in pixels divided by the scale. An
// animated image holds its frames, each an image, and shows as its first frame. Images are
// immutable once made, so they may be shared between threads.
class Image {
public:
    // Null for no bytes, bytes that are no image, or an image beyond base::limits::maxImagePixels
    // (read from its header, before decoding; an animated image's frames are held together, so
    // they count together). A GIF of more than one frame gives an animated image; other images
    // are upright (a JPEG's orientation tag is applied).
    static std::shared_ptr<Image> fromData(const std::vector<uint8_t>& data, double scale = 1);
    // The file's bytes at the scale its name gives (scaleForFileName) or at `scale`.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    static std::shared_ptr<Image> fromFile(const std::string& path, double scale);
    // 2 when the last path component contains "@2x", 3 for "@3x" (either letter case), else 1.
    static double scaleForFileName(const std::string& path);

    // A transparent image to draw into (through cairoSurface()), null for an empty size or one of
    // more than base::limits::maxImagePixels.
    static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 1);
    // An image over a Cairo image surface in ARGB32 (the image takes a reference).
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale = 1);
    // An animated image of `frames` sharing `duration` seconds equally (the first frame's scale).
    static std::shared_ptr<Image> animated(std::vector<std::shared_ptr<Image>> frames, double duration);
    // The image of a decoder: its one frame, or for a GIF of more frames an animated image of them
    // all, played for the file's delays; null when all of them together pass the pixel cap.
    static std::shared_ptr<Image> fromSource(const class ImageSource& source, double scale = 1);

    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Size size() const; // points
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }
    double scale() const { return m_scale; }
    // "png", "jpeg", "gif" ... for decoded images, empty for drawn ones.
    const std::string& format() const { return m_format; }

    // The pixel at (x, y) in pixels from the top left; transparent outside the image.
    PixelRGBA pixel(int x, int y) const;

    // ARGB32, premultiplied, owned by the image: draw it, do not change it (except an image made
    // with create(), which is for drawing into). An animated image answers its first frame's.
    cairo_surface_t* cairoSurface() const { return m_surface; }

    bool isAnimated() const { return !m_frames.empty(); }
    ImageRenderingMode renderingMode() const { return m_renderingMode; }
    // The same pixels drawn in the given mode (an animated image keeps its frames); the image
    // itself when it has that mode already, null for null.
    static std::shared_ptr<Image> withRenderingMode(
        const std::shared_ptr<Image>& image, ImageRenderingMode mode);
    const std::vector<std::shared_ptr<Image>>& frames() const { return m_frames; }
    // Seconds each frame shows: a GIF's delays, a delay below 0.02 s taken as 0.1 s.
    const std::vector<double>& frameDurations() const { return m_frameDurations; }
    double duration() const { return m_duration; }
    unsigned loopCount() const { return m_loopCount; }

    // PNG bytes (with alpha); JPEG bytes at `quality` from 0 (smallest) to 1 (best), transparent
    // parts over black. Empty on failure.
    std::vector<uint8_t> pngData() const;
    std::vector<uint8_t> jpegData(double quality) const;
    bool writePNG(const std::string& path) const;

    // Draws the image (its first frame) scaled into `rect` (points in the context's user space).
    void draw(cairo_t* cr, const Rect& rect, double alpha = 1) const;
    // Draws the image's shape (its alpha) scaled into `rect`, filled with `color`.
    void drawTemplate(cairo_t* cr, const Rect& rect, const Color& color, double alpha = 1) const;

private:
    friend class ImageSource;
    Image(cairo_surface_t* surface, double scale, std::string format);

    cairo_surface_t* m_surface;
    int m_pixelWidth;
    int m_pixelHeight;
    double m_scale;
    std::string m_format;
    std::vector<std::shared_ptr<Image>> m_frames;
    std::vector<double> m_frameDurations;
    double m_duration = 0;
    unsigned m_loopCount = 0;
    ImageRenderingMode m_renderingMode = ImageRenderingMode::Automatic;
};

} // namespace ui
