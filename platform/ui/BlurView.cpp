/*
 * Draws a blurred copy of what has already been painted behind a view. Each draw works out the
 * blur in device pixels, copies the backdrop around the view into an image of its own, blurs that
 * channel by channel and paints it back over the original. The tint view does two jobs: it colours
 * the result, and its opacity on screen is the strength the blur is painted with. setEffect
 * therefore only has to change that view for both to fade together.
 */
#include "platform/ui/BlurView.h"

#include "platform/ui/CairoOwners.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/RendererBackdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ui {

namespace {

    // Backdrops larger than this many pixels a side are not blurred (the view shows its tint).
    constexpr int maximumBackdropSide = 8192;

    // The device-space box (whole pixels) that `rect` (user space of `cr`) covers, grown by `pad`.
    struct BackdropBox {
        // The device pixel that the image's top left corner stands for; negative when the padded
        // box begins off the surface.
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };

    // All four corners are mapped because under a rotation any of them can be the outermost.
    // Device x from 10.4 to 50.2 with a pad of 5 gives left = floor(5.4) = 5 and width =
    // ceil(55.2) - 5 = 51.
    std::optional<BackdropBox> backdropBox(cairo_t* cr, const Rect& rect, double pad)
    {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (auto [x, y] : { std::pair { rect.minX(), rect.minY() }, { rect.maxX(), rect.minY() },
                 { rect.minX(), rect.maxY() }, { rect.maxX(), rect.maxY() } }) {
            cairo_user_to_device(cr, &x, &y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        // Must come before the casts below, as converting an infinity or NaN to int is undefined.
        if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
            return std::nullopt;
        BackdropBox box;
        box.left = static_cast<int>(std::floor(minX - pad));
        box.top = static_cast<int>(std::floor(minY - pad));
        box.width = static_cast<int>(std::ceil(maxX + pad)) - box.left;
        box.height = static_cast<int>(std::ceil(maxY + pad)) - box.top;
        if (box.width <= 0 || box.height <= 0 || box.width > maximumBackdropSide
            || box.height > maximumBackdropSide)
            return std::nullopt;
        return box;
    }

    // Blurs a premultiplied ARGB32 image in place: each channel on its own, through the renderer's
    // box blur of single-channel images.
    void blurBackdrop(cairo_surface_t* image, double sigma)
    {
        // Cairo needs a flush before its pixels are accessed directly and a mark_dirty after they
        // are changed; the plane below follows the same order.
        cairo_surface_flush(image);
        unsigned char* data = cairo_image_surface_get_data(image);
        int width = cairo_image_surface_get_width(image);
        int height = cairo_image_surface_get_height(image);
        int stride = cairo_image_surface_get_stride(image);
        for (int channel = 0; channel < 4; ++channel) {
            SurfacePtr plane(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
            if (cairo_surface_status(plane.get()) != CAIRO_STATUS_SUCCESS)
                return;
            unsigned char* planeData = cairo_image_surface_get_data(plane.get());
            int planeStride = cairo_image_surface_get_stride(plane.get());
            // Channel 0 is the lowest byte of the pixel value. For 0x80402010, channel 2 has a
            // shift of 16 and picks 0x40.
            int shift = channel * 8;
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
                unsigned char* out = planeData + static_cast<ptrdiff_t>(y) * planeStride;
                for (int x = 0; x < width; ++x)
                    out[x] = static_cast<unsigned char>((row[x] >> shift) & 0xFF);
            }
            cairo_surface_mark_dirty(plane.get());
            Renderer::boxBlur(plane.get(), sigma);
            cairo_surface_flush(plane.get());
            // Only this channel's byte is replaced, so the channels still to come are read
            // unblurred.
            for (int y = 0; y < height; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
                const unsigned char* in = planeData + static_cast<ptrdiff_t>(y) * planeStride;
                for (int x = 0; x < width; ++x)
                    row[x] = (row[x] & ~(uint32_t(0xFF) << shift)) | (uint32_t(in[x]) << shift);
            }
        }
        cairo_surface_mark_dirty(image);
    }

} // namespace

BlurView::BlurView(std::optional<BlurEffectStyle> effect, const Rect& frame)
    : View(frame)
    , m_tintView(View::create({ {}, frame.size }))
    , m_contentView(View::create({ {}, frame.size }))
{
    setOpaque(false);
    m_tintView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_tintView->setUserInteractionEnabled(false);
    m_tintView->setAlpha(0);
    addSubview(m_tintView);
    m_contentView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Added after the tint, so that content lies above it.
    addSubview(m_contentView);
    setEffect(effect);
}

BlurView::~BlurView() = default;

Color BlurView::tintForStyle(BlurEffectStyle style)
{
    switch (style) {
    case BlurEffectStyle::ExtraLight:
        return { 0.97, 0.97, 0.97, 0.82 };
    case BlurEffectStyle::Light:
        return { 1, 1, 1, 0.3 };
    case BlurEffectStyle::Dark:
        return { 0.11, 0.11, 0.11, 0.73 };
    case BlurEffectStyle::Regular:
        return Color::dynamic({ 1, 1, 1, 0.3 }, { 0.11, 0.11, 0.11, 0.73 });
    case BlurEffectStyle::Prominent:
        return Color::dynamic({ 0.97, 0.97, 0.97, 0.82 }, { 0.11, 0.11, 0.11, 0.9 });
    }
    return Color::clear();
}

// Removing the effect leaves the tint's colour in place, so the tint fades out in its own colour.
void BlurView::setEffect(std::optional<BlurEffectStyle> effect)
{
    if (effect) {
        Color tint = tintForStyle(*effect);
        // Between two effects the colour may animate. Coming from none it has to jump, or a fade
        // in would start from the colour of an earlier effect.
        if (m_effect)
            m_tintView->setBackgroundColor(tint);
        else
            View::performWithoutAnimation([&] { m_tintView->setBackgroundColor(tint); });
    }
    m_effect = effect;
    m_tintView->setAlpha(effect ? 1 : 0);
    setNeedsDisplay();
}

void BlurView::draw(cairo_t* cr, const Rect& rect)
{
    View::draw(cr, rect);
    // The presentation value follows a running fade, where the model value would already be at its
    // end.
    double strength = std::clamp(m_tintView->layer()->presentation().opacity, 0.0, 1.0);
    if (!(strength > 0) || !cr)
        return;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // The root of the determinant is the mean scale of the matrix, also under rotation. At a plain
    // scale of 2, the radius of 10 points becomes a sigma of 20 pixels.
    double deviceScale = std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    double sigma = blurRadius * deviceScale;
    if (!std::isfinite(sigma) || sigma < 0.5)
        return;
    // Far enough around the view that its edge pixels blur only what really lies there.
    auto box = backdropBox(cr, bounds(), std::ceil(3 * sigma) + 2);
    if (!box)
        return;

    SurfacePtr backdrop(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box->width, box->height));
    if (cairo_surface_status(backdrop.get()) != CAIRO_STATUS_SUCCESS)
        return;
    {
        // The scope ends the canvas before blurBackdrop works on the pixels.
        CairoPtr canvas(cairo_create(backdrop.get()));
        RendererBackdrop::paint(cr, canvas.get(), box->left, box->top);
    }
    blurBackdrop(backdrop.get(), sigma);

    // The blur takes the place of what it blurs, within the view's clip.
    cairo_save(cr);
    // The backdrop is already in device pixels, so it is placed at the box's corner without any
    // transform.
    cairo_identity_matrix(cr);
    // With this operator the alpha mixes the two: at a strength of 0.25 a quarter is blur and
    // three quarters is what was there. Painting over instead would leave the sharp picture
    // showing through a translucent backdrop.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backdrop.get(), box->left, box->top);
    cairo_paint_with_alpha(cr, strength);
    cairo_restore(cr);
}

} // namespace ui
