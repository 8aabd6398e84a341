/*
 * Draws canvas actions with Cairo into an ARGB32 bitmap that is made when first needed and later
 * painted into the component. Actions are looked up by name in a table of member functions, which
 * check their arguments and do nothing when these are unusable. Cairo's own state stack,
 * m_graphicsStates and m_stateModels grow and shrink together in save and restore. Drawing goes
 * through drawStep, which adds shadows, and shapes that must not disturb the page's path also
 * through withOwnPath. Points and transforms are bounded before Cairo sees them, because an error
 * in a Cairo context stays for good.
 */
#include "native/components/basic/canvas/QNTCanvasRenderingContext2D.h"

#include "XQEngine/elements/XQFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "native/components/basic/canvas/QNTCanvasGradient.h"
#include "native/core/QNTPageContext.h"
#include "native/core/css/QNTConvert.h"
#include "platform/base/Numbers.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <utility>

// The part of the drawing state that Cairo's own state does not keep; saved and restored with it.
struct QNTCanvasRenderingContext2D::GraphicsState {
    ui::Color fillColor { 0, 0, 0, 1 };
    ui::Color strokeColor { 0, 0, 0, 1 };
    double alpha { 1 };
    QNTCanvasBlendMode blendMode { QNTCanvasBlendMode::Normal };
    bool interpolation { true };
    QNTCanvasInterpolationQuality quality { QNTCanvasInterpolationQuality::Default };
    // The offsets and the blur are in canvas units. drawShadow multiplies them by the bitmap scale
    // alone, so a page's rotation or scaling does not change its shadows.
    double shadowOffsetX { 0 };
    double shadowOffsetY { 0 };
    double shadowBlur { 0 };
    // Without a colour there is no shadow. drawStep also wants some alpha in it, and a blur or an
    // offset.
    std::optional<ui::Color> shadowColor;
    // The transform, as it stood when the state was saved (the base transform until then).
    cairo_matrix_t matrix { 1, 0, 0, 1, 0, 0 };
};

namespace {

// Element `index` of the argument array as a number of the kind (a number, a numeric text or a
// boolean, clamped to the kind's range); NaN when it is missing or no finite number (a page's NaN
// and infinities arrive as null).
double qntCanvasNumber(
    const base::Value& args, size_t index, base::NumberKind kind = base::NumberKind::DrawingCoordinate)
{
    return numberValueAtIndex(args, index, kind, NAN);
}

// Elements first..first+count-1 as numbers of the kind; false when one is no finite number (the
// operation is then skipped, as the canvas interface skips a call with such an argument).
bool qntCanvasNumbers(const base::Value& args, size_t first, size_t count, double* out,
    base::NumberKind kind = base::NumberKind::DrawingCoordinate)
{
    // When false comes back, out may be partly filled, so a caller has to return without using it.
    for (size_t i = 0; i < count; ++i) {
        out[i] = qntCanvasNumber(args, first + i, kind);
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

size_t qntCanvasCount(const base::Value& args) { return args.is_array() ? args.size() : 0; }

// A text element: a text as it is, a number written out.
std::optional<std::string> qntCanvasText(const base::Value& args, size_t index)
{
    if (!args.is_array() || index >= args.size())
        return std::nullopt;
    const base::Value& element = args[index];
    if (element.is_string())
        return element.get<std::string>();
    // Integers are tested first because is_number holds for them as well: 3 is written "3", and
    // 0.1 becomes "0.1" without the further digits of its binary value. The longest such text,
    // like -1.23456789012345e-308, has 22 characters and fits the buffer.
    if (element.is_number_integer())
        return std::to_string(element.get<int64_t>());
    if (element.is_number()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", element.get<double>());
        return std::string(text);
    }
    if (element.is_boolean())
        return std::string(element.get<bool>() ? "true" : "false");
    return std::nullopt;
}

bool qntCanvasBool(const base::Value& args, size_t index, bool defaultValue)
{
    if (!args.is_array() || index >= args.size())
        return defaultValue;
    const base::Value& element = args[index];
    if (element.is_boolean())
        return element.get<bool>();
    if (element.is_number())
        return element.get<double>() != 0;
    // Among texts, just "false", "0" and the empty one are false; "no" is true. Null, arrays and
    // objects fall through to the default.
    if (element.is_string()) {
        const std::string& text = element.get_ref<const std::string&>();
        return !(text == "false" || text == "0" || text.empty());
    }
    return defaultValue;
}

cairo_operator_t qntCanvasOperator(QNTCanvasBlendMode mode)
{
    using B = QNTCanvasBlendMode;
    switch (mode) {
    case B::Normal: return CAIRO_OPERATOR_OVER;
    case B::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    case B::Screen: return CAIRO_OPERATOR_SCREEN;
    case B::Overlay: return CAIRO_OPERATOR_OVERLAY;
    case B::Darken: return CAIRO_OPERATOR_DARKEN;
    case B::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    case B::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
    case B::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
    case B::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
    case B::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
    case B::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case B::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
    case B::Hue: return CAIRO_OPERATOR_HSL_HUE;
    case B::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
    case B::Color: return CAIRO_OPERATOR_HSL_COLOR;
    case B::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    case B::Copy: return CAIRO_OPERATOR_SOURCE;
    case B::SourceIn: return CAIRO_OPERATOR_IN;
    case B::SourceOut: return CAIRO_OPERATOR_OUT;
    case B::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case B::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case B::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case B::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case B::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case B::XOR: return CAIRO_OPERATOR_XOR;
    case B::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    // Reached only by a value that has no case above; it then paints like Normal.
    return CAIRO_OPERATOR_OVER;
}

cairo_filter_t qntCanvasFilter(bool interpolation, QNTCanvasInterpolationQuality quality)
{
    // Smoothing switched off wins over any quality. Default shares the filter of Medium, which is
    // also Cairo's own default.
    if (!interpolation)
        return CAIRO_FILTER_NEAREST;
    switch (quality) {
    case QNTCanvasInterpolationQuality::None: return CAIRO_FILTER_NEAREST;
    case QNTCanvasInterpolationQuality::Low: return CAIRO_FILTER_FAST;
    case QNTCanvasInterpolationQuality::Medium: return CAIRO_FILTER_GOOD;
    case QNTCanvasInterpolationQuality::High: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
    }
}

// Whatever the converter gives besides round and square draws butt ends, Cairo's default.
void qntCanvasSetLineCap(cairo_t* cr, std::string_view name)
{
    switch (QNTCanvasRenderingContext2DModel::convertLineCap(name)) {
    case QNTCanvasLineCap::Round:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        break;
    case QNTCanvasLineCap::Square:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        break;
    default:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        break;
    }
}

// Whatever the converter gives besides round and bevel joins with a miter, which Cairo cuts to a
// bevel where it would pass the miter limit.
void qntCanvasSetLineJoin(cairo_t* cr, std::string_view name)
{
    switch (QNTCanvasRenderingContext2DModel::convertLineJoin(name)) {
    case QNTCanvasLineJoin::Round:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        break;
    case QNTCanvasLineJoin::Bevel:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
        break;
    default:
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        break;
    }
}

// The state record's dash on the context. A pattern Cairo would refuse (negative or all zero
// lengths) draws solid lines.
void qntCanvasSetDash(cairo_t* cr, const QNTCanvasRenderingContext2DModel& model)
{
    const auto& lengths = model.lineDashLengths;
    // The sum is needed because lengths that are fine one by one may all be 0: 5 and 3 give 8 and
    // a dashed line, 0 and 0 give 0 and a solid one. Handing Cairo a bad pattern would put the
    // context into its error state, and all later drawing would be lost.
    double total = 0;
    bool valid = std::isfinite(model.lineDashOffset);
    for (double length : lengths) {
        if (!std::isfinite(length) || length < 0)
            valid = false;
        else
            total += length;
    }
    if (lengths.empty() || !valid || !(total > 0) || !std::isfinite(total))
        cairo_set_dash(cr, nullptr, 0, 0);
    else
        cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), model.lineDashOffset);
}

// A copy of a Cairo image surface (ARGB32), for snapshots.
cairo_surface_t* qntCanvasCopySurface(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure Cairo returns a surface in an error state, not null, and that one has to be
    // destroyed too. On success the caller owns the copy and must release it.
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return nullptr;
    }
    ui::CairoPtr cr(cairo_create(copy));
    // SOURCE takes colour and alpha over as they are, where the default operator would blend them
    // with the new surface.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr.get(), surface, 0, 0);
    cairo_paint(cr.get());
    cairo_surface_flush(copy);
    return copy;
}

} // namespace

QNTCanvasRenderingContext2D::QNTCanvasRenderingContext2D(const std::shared_ptr<QNTPageContext>& pageContext)
    : m_pageContext(pageContext)
{
    // Both stacks start with one entry and are kept at one or more, since graphicsState() reads
    // the last entry without a test.
    m_stateModels.emplace_back();
    m_graphicsStates.emplace_back();
}

QNTCanvasRenderingContext2D::~QNTCanvasRenderingContext2D() { discardBitmap(); }

QNTCanvasRenderingContext2D::GraphicsState& QNTCanvasRenderingContext2D::graphicsState()
{
    return m_graphicsStates.back();
}

// Drops the bitmap with its context and goes back to a single default graphics state, because the
// saved levels belonged to the destroyed context. The pointers are cleared so that ensureBitmap
// starts anew. The state records are left alone here; setPaintingSize resets them itself.
void QNTCanvasRenderingContext2D::discardBitmap()
{
    if (m_context)
        cairo_destroy(m_context);
    if (m_surface)
        cairo_surface_destroy(m_surface);
    m_context = nullptr;
    m_surface = nullptr;
    m_graphicsStates.assign(1, GraphicsState {});
}

void QNTCanvasRenderingContext2D::setPaintingSize(const ui::Size& size)
{
    // The old size is not compared: setting the same size again also clears the picture and the
    // state.
    m_paintingSize = size;
    // A resized canvas starts over, as a page's canvas does: its state with its picture, so that
    // what the page reads of the state is what the next drawing paints.
    m_stateModels.assign(1, QNTCanvasRenderingContext2DModel {});
    m_stateIndex = 0;
    // A bitmap of the new size is made only when something is drawn. Without an old one drawRect
    // had nothing to show, so no redisplay is needed.
    if (m_surface) {
        discardBitmap();
        if (auto delegate = m_delegate.lock())
            delegate->setNeedsDisplay();
    }
}

// Makes the bitmap on first use and gives true when there is a context to draw on. It gives false
// for a size below one pixel or above the limit, or when Cairo fails; nothing is kept then, and
// the next action tries again. An action must not touch m_context before this has given true.
bool QNTCanvasRenderingContext2D::ensureBitmap()
{
    if (m_context)
        return true;
    float scale = static_cast<float>(m_bitmapScale);
    // Sizes are rounded down to whole pixels: 100.5 by 50 at scale 2 makes 201 by 100. The negated
    // test below also refuses a size that is NaN.
    double width = std::floor(m_paintingSize.width * scale);
    double height = std::floor(m_paintingSize.height * scale);
    if (!(width >= 1 && height >= 1) || width > base::limits::maxSurfaceSide
        || height > base::limits::maxSurfaceSide)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, base::boundedInteger<int>(width), base::boundedInteger<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    m_surface = surface;
    m_context = cairo_create(surface);
    // The base transform turns canvas units into pixels: at scale 2 the point 10, 10 lies at pixel
    // 20, 20. It is kept in the state as well, so that applyKnownState can put it back. The line
    // width has to be set because Cairo starts with 2, a canvas with 1.
    m_graphicsStates.assign(1, GraphicsState {});
    cairo_matrix_init_scale(&graphicsState().matrix, m_bitmapScale, m_bitmapScale);
    cairo_set_matrix(m_context, &graphicsState().matrix);
    cairo_set_line_width(m_context, 1);
    cairo_set_miter_limit(m_context, 10);
    return true;
}

// Puts the settings of one level on a fresh context: transform and operator from the graphics
// state, the pen from the state record. Colours are left out, as setSourceColor sets them for the
// shapes when they are painted.
void QNTCanvasRenderingContext2D::applyKnownState(size_t level)
{
    cairo_t* cr = m_context;
    const GraphicsState& state = m_graphicsStates[level];
    // The state records stand one to one with the saved levels, above those a resize dropped.
    size_t offset = m_stateModels.size() >= m_graphicsStates.size()
        ? m_stateModels.size() - m_graphicsStates.size()
        : 0;
    // With 3 records and 2 graphics states the offset is 1, so level 0 reads record 1 and level 1
    // reads record 2. The minimum keeps the index inside when there are fewer records than states.
    const QNTCanvasRenderingContext2DModel& model
        = m_stateModels[std::min(level + offset, m_stateModels.size() - 1)];
    cairo_set_matrix(cr, &state.matrix);
    cairo_set_operator(cr, qntCanvasOperator(state.blendMode));
    // A width or limit that is not above 0 counts as unset and takes the value ensureBitmap starts
    // with.
    cairo_set_line_width(cr, model.lineWidth > 0 ? model.lineWidth : 1);
    cairo_set_miter_limit(cr, model.miterLimit > 0 ? model.miterLimit : 10);
    qntCanvasSetLineCap(cr, model.lineCap);
    qntCanvasSetLineJoin(cr, model.lineJoin);
    qntCanvasSetDash(cr, model);
}

// A Cairo context in its error state ignores further drawing, and no call clears the error, so a
// new context is made on the same surface. What has been drawn stays, as it lives in the surface.
// Does nothing when there is no error.
void QNTCanvasRenderingContext2D::recoverFromError()
{
    if (!m_context || cairo_status(m_context) == CAIRO_STATUS_SUCCESS)
        return;
    // The path and the clips are lost with the old context; the rest is put back level by level.
    cairo_destroy(m_context);
    m_context = cairo_create(m_surface);
    for (size_t level = 0; level < m_graphicsStates.size(); ++level) {
        // The lowest level has no save under it: three states take two saves, which is what the
        // restores still to come will undo.
        if (level > 0)
            cairo_save(m_context);
        applyKnownState(level);
    }
}

// Paints the bitmap stretched over rect into the context given. A bitmap 200 pixels wide in a
// rectangle 100 wide is scaled by 100 / 200 = 0.5, which takes the bitmap scale back out. The save
// and restore keep the clip and the transform from staying on the caller's context.
void QNTCanvasRenderingContext2D::drawRect(const ui::Rect& rect, cairo_t* cr)
{
    if (!m_surface || !cr || m_paintingSize.width <= 0 || m_paintingSize.height <= 0)
        return;
    cairo_surface_flush(m_surface);
    int width = cairo_image_surface_get_width(m_surface);
    int height = cairo_image_surface_get_height(m_surface);
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_translate(cr, rect.x(), rect.y());
    cairo_scale(cr, rect.width() / width, rect.height() / height);
    cairo_set_source_surface(cr, m_surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Gives a copy, so that later drawing does not change an image already handed out. Our reference
// to the copy is released here, so the image has to hold one of its own.
std::shared_ptr<ui::Image> QNTCanvasRenderingContext2D::toImage()
{
    if (!m_surface || m_paintingSize.width <= 0 || m_paintingSize.height <= 0)
        return nullptr;
    cairo_surface_t* copy = qntCanvasCopySurface(m_surface);
    if (!copy)
        return nullptr;
    auto image = ui::Image::fromSurface(copy, m_bitmapScale);
    cairo_surface_destroy(copy);
    return image;
}

// Only asks the delegate for a redisplay. The actions have drawn into the bitmap at once, so no
// drawing waits for this call.
void QNTCanvasRenderingContext2D::flush()
{
    if (auto delegate = m_delegate.lock())
        delegate->setNeedsDisplay();
}

std::optional<std::vector<uint8_t>> QNTCanvasRenderingContext2D::getImageData(const ui::Rect& rect)
{
    if (!m_surface || m_paintingSize.width <= 0 || m_paintingSize.height <= 0)
        return std::nullopt;
    double tw = std::trunc(rect.width());
    double th = std::trunc(rect.height());
    // Written as a negated test so that a size that is NaN fails it as well. It has to come before
    // the buffer is sized.
    if (!(std::fabs(tw) <= base::limits::maxSurfaceSide && std::fabs(th) <= base::limits::maxSurfaceSide)
        || !std::isfinite(rect.x()) || !std::isfinite(rect.y()))
        return std::nullopt;
    // A negative size reaches left or up from the corner: x 20 with width -10 reads columns 10 to
    // 19. The bytes still run from left to right and from top to bottom. The rectangle counts in
    // bitmap pixels; the transform and the bitmap scale play no part.
    double x0 = std::trunc(rect.x()) + (tw < 0 ? tw : 0);
    double y0 = std::trunc(rect.y()) + (th < 0 ? th : 0);
    long width = base::boundedInteger<long>(std::fabs(tw));
    long height = base::boundedInteger<long>(std::fabs(th));
    // Starts as transparent black, which is what parts of the rectangle outside the bitmap keep,
    // since the loops below step over them.
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    long pixelWidth = cairo_image_surface_get_width(m_surface);
    long pixelHeight = cairo_image_surface_get_height(m_surface);
    for (long j = 0; j < height; ++j) {
        // Rows and columns are compared as doubles and turned into indexes only when inside, so
        // that a far-off position cannot overflow.
        double row = y0 + static_cast<double>(j);
        if (row < 0 || row >= static_cast<double>(pixelHeight))
            continue;
        const uint32_t* source
            = reinterpret_cast<const uint32_t*>(data + base::boundedInteger<long>(row) * stride);
        uint8_t* target = bytes.data() + static_cast<size_t>(j) * static_cast<size_t>(width) * 4;
        for (long i = 0; i < width; ++i) {
            double column = x0 + static_cast<double>(i);
            if (column < 0 || column >= static_cast<double>(pixelWidth))
                continue;
            // Cairo stores a pixel as one 32-bit number with alpha on top, then red, green and
            // blue, so shifts work for either byte order. 0x80402010 gives the bytes 64, 32, 16,
            // 128.
            uint32_t pixel = source[base::boundedInteger<long>(column)];
            target[i * 4 + 0] = static_cast<uint8_t>((pixel >> 16) & 0xff);
            target[i * 4 + 1] = static_cast<uint8_t>((pixel >> 8) & 0xff);
            target[i * 4 + 2] = static_cast<uint8_t>(pixel & 0xff);
            target[i * 4 + 3] = static_cast<uint8_t>(pixel >> 24);
        }
    }
    return bytes;
}

// Builds an image surface from the bytes and draws it as a shape, so the transform, clip, global
// alpha, blend mode and shadow in force all apply to it.
void QNTCanvasRenderingContext2D::putImageData(
    std::span<const uint8_t> bytes, const ui::Rect& rect, const ui::Rect& dirtyRect)
{
    double w = std::trunc(rect.width());
    double h = std::trunc(rect.height());
    if (!(w >= 1 && h >= 1) || w > base::limits::maxSurfaceSide || h > base::limits::maxSurfaceSide
        || !std::isfinite(rect.x()) || !std::isfinite(rect.y()))
        return;
    int width = base::boundedInteger<int>(w);
    int height = base::boundedInteger<int>(h);
    ui::SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        return;
    // The dirty rectangle counts within the image, not on the canvas: dirty x 2 with width 3 keeps
    // columns 2, 3 and 4 and makes the others transparent. When it covers the whole image the test
    // of each pixel is saved.
    bool whole = dirtyRect.x() == 0 && dirtyRect.y() == 0 && dirtyRect.width() == w && dirtyRect.height() == h;
    unsigned char* data = cairo_image_surface_get_data(image.get());
    int stride = cairo_image_surface_get_stride(image.get());
    for (int r = 0; r < height; ++r) {
        uint32_t* target = reinterpret_cast<uint32_t*>(data + static_cast<long>(r) * stride);
        for (int c = 0; c < width; ++c) {
            size_t at = (static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)) * 4;
            bool inside = whole
                || (c >= dirtyRect.x() && c < dirtyRect.x() + dirtyRect.width() && r >= dirtyRect.y()
                    && r < dirtyRect.y() + dirtyRect.height());
            // Too few bytes are no error: pixels they do not reach become transparent. The test
            // stands before the reads, so nothing past the end is touched.
            if (!inside || at + 4 > bytes.size()) {
                target[c] = 0;
                continue;
            }
            // Premultiplied: no colour above its alpha.
            uint32_t a = bytes[at + 3];
            // With an alpha of 100 a red of 255 becomes 100. Cairo's arithmetic relies on this
            // order and may give wrong colours without it.
            uint32_t red = std::min<uint32_t>(bytes[at], a);
            uint32_t green = std::min<uint32_t>(bytes[at + 1], a);
            uint32_t blue = std::min<uint32_t>(bytes[at + 2], a);
            target[c] = (a << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    // Has to follow direct writes to the pixels, as Cairo may otherwise go on using what it
    // remembers of the surface.
    cairo_surface_mark_dirty(image.get());
    double x = rect.x();
    double y = rect.y();
    // withOwnPath stands inside drawStep here because it uses m_context, which may not exist until
    // drawStep has made the bitmap.
    drawStep([&](cairo_t* cr) {
        withOwnPath([&] {
            cairo_save(cr);
            cairo_set_source_surface(cr, image.get(), x, y);
            cairo_pattern_set_filter(cairo_get_source(cr),
                qntCanvasFilter(graphicsState().interpolation, graphicsState().quality));
            addRectangle(x, y, width, height, drawingReach(false));
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, graphicsState().alpha);
            cairo_restore(cr);
        });
    });
    // This call does not come as part of a frame's actions, so it asks for the redisplay itself.
    flush();
}

// Actions ------------------------------------------------------------------------------------------

const std::vector<std::string_view>& QNTCanvasRenderingContext2D::actionNames()
{
    // Kept apart from the table in action(): a new action has to be entered in both. With an entry
    // only here, isActionName would accept a name for which action() gives null.
    static const std::vector<std::string_view> names = { "beginPath", "closePath", "moveTo", "lineTo",
        "quadraticCurveTo", "bezierCurveTo", "arc", "arcTo", "rect", "fill", "stroke", "clip", "fillRect",
        "strokeRect", "clearRect", "fillText", "strokeText", "drawImage", "save", "restore", "rotate", "scale",
        "translate", "transform", "setTransform", "setLineDash", "createLinearGradient", "createConicGradient",
        "createImageData", "drawFocusIfNeeded", "measureText", "fillStyle", "strokeStyle", "font",
        "globalAlpha", "globalCompositeOperation", "imageSmoothingEnabled", "imageSmoothingQuality", "lineCap",
        "lineJoin", "lineWidth", "miterLimit", "lineDashOffset", "shadowBlur", "shadowOffsetX",
        "shadowOffsetY", "shadowColor", "textAlign", "textBaseline" };
    return names;
}

bool QNTCanvasRenderingContext2D::isActionName(std::string_view name)
{
    const auto& names = actionNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The table does not change once built, so a pointer found here can be kept and used for many
// calls. Names mapped to ignore are known but do nothing, whereas an unknown name gives null.
QNTCanvasRenderingContext2D::Action QNTCanvasRenderingContext2D::action(std::string_view name)
{
    using C = QNTCanvasRenderingContext2D;
    static const std::map<std::string_view, Action> actions = {
        { "beginPath", &C::beginPath },
        { "closePath", &C::closePath },
        { "moveTo", &C::moveTo },
        { "lineTo", &C::lineTo },
        { "quadraticCurveTo", &C::quadraticCurveTo },
        { "bezierCurveTo", &C::bezierCurveTo },
        { "arc", &C::arc },
        { "arcTo", &C::arcTo },
        { "rect", &C::rect },
        { "fill", &C::fill },
        { "stroke", &C::stroke },
        { "clip", &C::clip },
        { "fillRect", &C::fillRect },
        { "strokeRect", &C::strokeRect },
        { "clearRect", &C::clearRect },
        { "fillText", &C::fillText },
        { "strokeText", &C::strokeText },
        { "drawImage", &C::drawImage },
        { "save", &C::save },
        { "restore", &C::restore },
        { "rotate", &C::rotate },
        { "scale", &C::scale },
        { "translate", &C::translate },
        { "transform", &C::transform },
        { "setTransform", &C::setTransform },
        { "setLineDash", &C::setLineDash },
        { "createLinearGradient", &C::createLinearGradientAction },
        { "createConicGradient", &C::ignore },
        { "createImageData", &C::ignore },
        { "drawFocusIfNeeded", &C::ignore },
        { "measureText", &C::ignore },
        { "fillStyle", &C::fillStyle },
        { "strokeStyle", &C::strokeStyle },
        { "font", &C::font },
        { "globalAlpha", &C::globalAlpha },
        { "globalCompositeOperation", &C::globalCompositeOperation },
        { "imageSmoothingEnabled", &C::imageSmoothingEnabled },
        { "imageSmoothingQuality", &C::imageSmoothingQuality },
        { "lineCap", &C::lineCap },
        { "lineJoin", &C::lineJoin },
        { "lineWidth", &C::lineWidth },
        { "miterLimit", &C::miterLimit },
        { "lineDashOffset", &C::lineDashOffset },
        { "shadowBlur", &C::shadowBlur },
        { "shadowOffsetX", &C::shadowOffsetX },
        { "shadowOffsetY", &C::shadowOffsetY },
        { "shadowColor", &C::shadowColor },
        { "textAlign", &C::textAlign },
        { "textBaseline", &C::textBaseline },
    };
    auto found = actions.find(name);
    return found == actions.end() ? nullptr : found->second;
}

// False means that the name is unknown. An action that turned its arguments down still gives true.
bool QNTCanvasRenderingContext2D::perform(std::string_view name, const base::Value& args)
{
    Action found = action(name);
    if (!found)
        return false;
    static const base::Value noArguments = base::Value::array();
    perform(found, args.is_array() ? args : noArguments);
    return true;
}

namespace {

// The box of a layer's pixels with some alpha: [left, top, right, bottom), empty when none has.
std::array<int, 4> qntCanvasInkBox(cairo_surface_t* surface)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    // Starts inside out, so that the first row with ink sets all four sides, while a blank layer
    // leaves the left at or beyond the right, which the caller tests for.
    std::array<int, 4> box { width, height, 0, 0 };
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        int x = 0;
        while (x < width && !(row[x] >> 24))
            ++x;
        if (x == width)
            continue;
        // Needs no lower bound: the scan from the left has found a pixel with alpha, and this one
        // stops there at the latest.
        int last = width - 1;
        while (!(row[last] >> 24))
            --last;
        // Rows are taken downwards, so the bottom is simply one past the latest row with ink.
        box = { std::min(box[0], x), std::min(box[1], y), std::max(box[2], last + 1), y + 1 };
    }
    return box;
}

} // namespace

// Takes the layer's alpha as the shape, blurs it and paints the shadow colour through it; the
// layer's own colours play no part. It must run before the layer itself is painted, so that the
// shadow lies underneath, and only with a shadow colour set, since that is read without a test.
void QNTCanvasRenderingContext2D::drawShadow(cairo_t* cr, cairo_surface_t* layer, const GraphicsState& state)
{
    cairo_surface_flush(layer);
    // Layer pixel (i, j) lies at device pixel (i - offsetX, j - offsetY); its shadow lies
    // (shiftX, shiftY) further.
    double offsetX = 0, offsetY = 0;
    cairo_surface_get_device_offset(layer, &offsetX, &offsetY);
    int width = cairo_image_surface_get_width(layer);
    int height = cairo_image_surface_get_height(layer);
    // The blur value is twice the standard deviation, as the canvas interface has it, and three
    // deviations hold nearly all of the blur. A blur of 8 at scale 2 gives sigma 8 and a pad of 24
    // + 1 = 25 pixels.
    double sigma = state.shadowBlur * m_bitmapScale / 2;
    double pad = std::ceil(sigma * 3) + 1;
    double shiftX = state.shadowOffsetX * m_bitmapScale, shiftY = state.shadowOffsetY * m_bitmapScale;
    std::array<int, 4> ink = qntCanvasInkBox(layer);
    if (ink[0] >= ink[2] || ink[1] >= ink[3])
        return;
    // The blur works only on the layer pixels whose shadow can reach the bitmap: the ink grown by
    // the blur's reach, and within that reach of the bitmap moved back by the shadow's offset.
    double bitmapWidth = cairo_image_surface_get_width(m_surface);
    double bitmapHeight = cairo_image_surface_get_height(m_surface);
    // A layer pixel whose shadow falls on the bitmap's left edge has the column offsetX - shiftX.
    // With ink from column 100, pad 25, offsetX 0 and shiftX 10, left is the larger of 75 and -35,
    // so 75.
    double left = std::max(ink[0] - pad, offsetX - shiftX - pad);
    double top = std::max(ink[1] - pad, offsetY - shiftY - pad);
    double right = std::min(ink[2] + pad, offsetX - shiftX + bitmapWidth + pad);
    double bottom = std::min(ink[3] + pad, offsetY - shiftY + bitmapHeight + pad);
    // A shadow that misses the bitmap ends here, before a mask is made for it.
    if (!(right > left && bottom > top))
        return;
    int maskX = base::boundedInteger<int>(std::floor(left));
    int maskY = base::boundedInteger<int>(std::floor(top));
    int maskWidth = base::boundedInteger<int>(std::ceil(right)) - maskX;
    int maskHeight = base::boundedInteger<int>(std::ceil(bottom)) - maskY;
    // One byte a pixel is enough, as only alpha counts. Cairo hands out the surface zeroed, so the
    // margin round the ink needs no filling.
    ui::SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight));
    if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS)
        return;
    const unsigned char* source = cairo_image_surface_get_data(layer);
    int sourceStride = cairo_image_surface_get_stride(layer);
    unsigned char* target = cairo_image_surface_get_data(mask.get());
    int targetStride = cairo_image_surface_get_stride(mask.get());
    // The pad can carry the mask past the layer's edges, and only the overlap has pixels to copy.
    // With maskX -25, column 0 of the layer goes to column 25 of the mask.
    int firstX = std::max(maskX, 0), lastX = std::min(maskX + maskWidth, width);
    int firstY = std::max(maskY, 0), lastY = std::min(maskY + maskHeight, height);
    for (int y = firstY; y < lastY; ++y) {
        const uint32_t* row
            = reinterpret_cast<const uint32_t*>(source + static_cast<ptrdiff_t>(y) * sourceStride);
        unsigned char* out = target + static_cast<ptrdiff_t>(y - maskY) * targetStride;
        for (int x = firstX; x < lastX; ++x)
            out[x - maskX] = static_cast<unsigned char>(row[x] >> 24);
    }
    cairo_surface_mark_dirty(mask.get());
    if (sigma > 0)
        ui::Renderer::boxBlur(mask.get(), sigma);
    cairo_save(cr);
    // The mask is already in device pixels, so the page's transform must not act on it again. The
    // page's clip still holds for the shadow.
    cairo_identity_matrix(cr);
    const ui::Color& color = *state.shadowColor;
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_mask_surface(cr, mask.get(), maskX - offsetX + shiftX, maskY - offsetY + shiftY);
    cairo_restore(cr);
}

// Runs draw straight on the bitmap, or by way of a layer when a shadow or the copy mode needs one.
// The context handed to draw is m_context in both cases, so helpers that use m_context, such as
// addRectangle, also reach the layer. When no bitmap can be made, draw is not run at all.
template <typename Draw> void QNTCanvasRenderingContext2D::drawStep(Draw&& draw)
{
    if (!ensureBitmap())
        return;
    cairo_t* cr = m_context;
    const GraphicsState& state = graphicsState();
    // With neither blur nor offset the shadow would lie exactly beneath its shape, so that case
    // takes the direct way.
    bool shadow = state.shadowColor && state.shadowColor->alpha() > 0
        && (state.shadowBlur > 0 || state.shadowOffsetX != 0 || state.shadowOffsetY != 0);
    // Cairo's source operator leaves the destination outside the shape; the canvas's copy
    // replaces all of it: the shape goes through a layer painted over the whole clip.
    bool layered = shadow || state.blendMode == QNTCanvasBlendMode::Copy;
    if (!layered) {
        draw(cr);
        return;
    }
    // The shape into a layer of its own, then its blurred shadow, then the layer.
    cairo_operator_t op = cairo_get_operator(cr);
    cairo_push_group_with_content(cr, CAIRO_CONTENT_COLOR_ALPHA);
    // Inside the layer the shape is laid down plainly. The blend mode acts when the shadow and the
    // layer go onto the bitmap; set here too, it would act twice on the shape.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    draw(cr);
    cairo_pattern_t* layer = cairo_pop_group(cr);
    cairo_set_operator(cr, op);
    cairo_surface_t* surface = nullptr;
    // drawShadow reads the pixels directly and so needs an image surface. With any other kind the
    // shape is painted without its shadow.
    if (shadow && cairo_pattern_get_surface(layer, &surface) == CAIRO_STATUS_SUCCESS
        && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE)
        drawShadow(cr, surface, state);
    cairo_save(cr);
    // The pattern from cairo_pop_group already lies in the right place under the current
    // transform. The reference is ours until the destroy below.
    cairo_set_source(cr, layer);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(layer);
}

// Lends the context's path to draw and then puts the page's own path back, so that a fillRect
// between a moveTo and a lineTo does not break the path being built. m_context must exist. draw
// has to leave the transform as it found it, because the copy is in user coordinates and goes back
// through the transform then in force.
template <typename Draw> void QNTCanvasRenderingContext2D::withOwnPath(Draw&& draw)
{
    cairo_t* cr = m_context;
    // Every path operation leaves a current point: without one the path is empty, with nothing
    // to keep (the common case of shapes drawn one after the other).
    if (!cairo_has_current_point(cr)) {
        draw();
        cairo_new_path(cr);
        return;
    }
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    draw();
    cairo_new_path(cr);
    // Appending a failed copy would carry its error into the context.
    if (path->status == CAIRO_STATUS_SUCCESS)
        cairo_append_path(cr, path);
    cairo_path_destroy(path);
}

void QNTCanvasRenderingContext2D::setSourceColor(const ui::Color& color)
{
    double red = color.red(), green = color.green(), blue = color.blue();
    // Global alpha is folded into the colour: 0.5 under a global alpha of 0.5 paints with 0.25.
    // Gradients and images get it from cairo_paint_with_alpha instead.
    double alpha = color.alpha() * graphicsState().alpha;
    // A source of that colour already set is kept: a new one is a pattern made per shape.
    cairo_pattern_t* source = cairo_get_source(m_context);
    double r, g, b, a;
    // Exact comparison is enough, since a near miss only costs a new pattern.
    if (cairo_pattern_get_type(source) == CAIRO_PATTERN_TYPE_SOLID
        && cairo_pattern_get_rgba(source, &r, &g, &b, &a) == CAIRO_STATUS_SUCCESS && r == red && g == green
        && b == blue && a == alpha)
        return;
    cairo_set_source_rgba(m_context, red, green, blue, alpha);
}

namespace {

// Whether Cairo can work with the matrix: finite, invertible, and its inverse as well (a
// determinant that underflows or overflows puts the context into its error state for good).
bool qntCanvasUsableMatrix(const cairo_matrix_t& matrix)
{
    // A scale of 1e-200 both ways has the determinant 1e-400, which is 0 as a double, so it is
    // refused just like a scale of 0.
    auto finite = [](const cairo_matrix_t& m) {
        double determinant = m.xx * m.yy - m.xy * m.yx;
        return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy)
            && std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(determinant) && determinant != 0;
    };
    if (!finite(matrix))
        return false;
    cairo_matrix_t inverse = matrix;
    return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS && finite(inverse);
}

} // namespace

// Tries a transform out without changing the context. Both the matrix and its product with the
// current one are tested, since many small scalings in a row can each be fine and still end in a
// product without an inverse. Text and images ask here before they call cairo_scale themselves.
bool QNTCanvasRenderingContext2D::acceptsTransform(const double* values) const
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(values[i]))
            return false;
    if (!m_context)
        return false;
    cairo_matrix_t matrix, current, product;
    cairo_matrix_init(&matrix, values[0], values[1], values[2], values[3], values[4], values[5]);
    cairo_get_matrix(m_context, &current);
    // The new matrix stands first because it acts on a point before the transform already set,
    // just as cairo_transform would combine them.
    cairo_matrix_multiply(&product, &matrix, &current);
    return qntCanvasUsableMatrix(matrix) && qntCanvasUsableMatrix(product);
}

// A refused transform leaves the context as it was. setTransform uses the false to bring the old
// matrix back; rotate, scale, translate and transform ignore it.
bool QNTCanvasRenderingContext2D::applyTransform(const double* values)
{
    if (!acceptsTransform(values))
        return false;
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, values[0], values[1], values[2], values[3], values[4], values[5]);
    cairo_transform(m_context, &matrix);
    return true;
}

// Cairo stores path points as fixed-point device numbers, which hold only a limited range, so the
// limit is tested after the transform and not on the page's own numbers. Points within it keep
// their exact values. The way back needs an invertible transform, which acceptsTransform has seen
// to.
void QNTCanvasRenderingContext2D::keepInRange(double& x, double& y)
{
    double dx = x, dy = y;
    cairo_user_to_device(m_context, &dx, &dy);
    constexpr double range = base::limits::maxLength;
    if (std::fabs(dx) <= range && std::fabs(dy) <= range)
        return;
    dx = std::isnan(dx) ? 0 : std::clamp(dx, -range, range);
    dy = std::isnan(dy) ? 0 : std::clamp(dy, -range, range);
    cairo_device_to_user(m_context, &dx, &dy);
    x = dx, y = dy;
}

void QNTCanvasRenderingContext2D::addArc(
    double xc, double yc, double radius, double start, double end, bool anticlockwise)
{
    cairo_t* cr = m_context;
    double cx = xc, cy = yc, ux = radius, uy = 0, vx = 0, vy = radius;
    cairo_user_to_device(cr, &cx, &cy);
    cairo_user_to_device_distance(cr, &ux, &uy);
    cairo_user_to_device_distance(cr, &vx, &vy);
    // The longer of the two transformed radii stands for the size on the bitmap: radius 10 under a
    // scale of 2 by 1 gives 20 and 10, so 20.
    double deviceRadius = std::max(std::hypot(ux, uy), std::hypot(vx, vy));
    constexpr double range = base::limits::maxLength;
    if (std::fabs(cx) + deviceRadius <= range && std::fabs(cy) + deviceRadius <= range) {
        if (anticlockwise)
            cairo_arc_negative(cr, xc, yc, radius, start, end);
        else
            cairo_arc(cr, xc, yc, radius, start, end);
        return;
    }
    // Too large for Cairo: lines along the arc, split finer only where a piece can reach the
    // bitmap (elsewhere its chord bounds the same region on the bitmap).
    constexpr double turn = 2 * std::numbers::pi;
    // Brings the end to the right side of the start, as cairo_arc does by itself. Clockwise from 3
    // to 1, the difference -2 becomes about 4.28 and the end about 7.28. The second fmod is there
    // because the first keeps the sign of a negative difference.
    if (!anticlockwise && end < start)
        end = start + std::fmod(std::fmod(end - start, turn) + turn, turn);
    if (anticlockwise && end > start)
        end = start - std::fmod(std::fmod(start - end, turn) + turn, turn);
    double width = cairo_image_surface_get_width(m_surface),
           height = cairo_image_surface_get_height(m_surface);
    // On an empty path the first point starts it; otherwise a line joins the path so far to the
    // arc, which is also what cairo_arc does.
    auto lineTo = [&](double angle) {
        double x = xc + radius * std::cos(angle), y = yc + radius * std::sin(angle);
        keepInRange(x, y);
        if (cairo_has_current_point(cr))
            cairo_line_to(cr, x, y);
        else
            cairo_move_to(cr, x, y);
    };
    auto device = [&](double angle) {
        double x = xc + radius * std::cos(angle), y = yc + radius * std::sin(angle);
        cairo_user_to_device(cr, &x, &y);
        return std::array<double, 2> { x, y };
    };
    auto piece = [&](auto& self, double from, double to, int depth) -> void {
        auto a = device(from), b = device(to);
        // The greatest distance between the piece and its chord, in device pixels. A quarter turn
        // at radius 1000 gives 1000 x (1 - cos 45°), about 293, and is split; at 0.25 or less the
        // chord is taken for the arc.
        double sagitta = deviceRadius * (1 - std::cos((to - from) / 2));
        // The chord's box grown by that distance is held against the bitmap with one pixel to
        // spare.
        bool reaches = std::min(a[0], b[0]) - sagitta <= width + 1 && std::max(a[0], b[0]) + sagitta >= -1
            && std::min(a[1], b[1]) - sagitta <= height + 1 && std::max(a[1], b[1]) + sagitta >= -1;
        // The depth limit ends the recursion whatever the radius. Only the end is added, since the
        // piece before, or the lineTo below, has already put the start on the path.
        if (depth >= 48 || !(sagitta > 0.25) || !reaches) {
            lineTo(to);
            return;
        }
        self(self, from, (from + to) / 2, depth + 1);
        self(self, (from + to) / 2, to, depth + 1);
    };
    lineTo(start);
    // Pieces of at most a quarter turn, each lying within the triangle of its chord and tangents.
    int quarters
        = std::max(1, base::boundedInteger<int>(std::ceil(std::fabs(end - start) / (turn / 4)), 1, 4));
    // A half turn makes 2 pieces, a full one 4, and an arc of no length still 1. Each bound is
    // worked out from the index and not summed up, so rounding errors do not add up.
    for (int i = 0; i < quarters; ++i)
        piece(piece, start + (end - start) * i / quarters, start + (end - start) * (i + 1) / quarters, 0);
}

// How far beyond the bitmap's edge, in device pixels, a shape can still matter. addRectangle cuts
// at this distance, so that the sides made by the cut do not show.
double QNTCanvasRenderingContext2D::drawingReach(bool stroke)
{
    double reach = 1;
    if (stroke) {
        // Half the pen's width in device pixels, with the miter of a right angle.
        double width = cairo_get_line_width(m_context);
        // The pen's width is measured along both axes after the transform, and the longer counts.
        // A width of 10 at scale 2 gives 1 + 20 / 2 x 1.414, about 15.1.
        double ux = width, uy = 0, vx = 0, vy = width;
        cairo_user_to_device_distance(m_context, &ux, &uy);
        cairo_user_to_device_distance(m_context, &vx, &vy);
        reach += std::max(std::hypot(ux, uy), std::hypot(vx, vy)) / 2 * std::numbers::sqrt2;
    }
    return std::isfinite(reach) ? std::min(reach, base::limits::maxLength) : base::limits::maxLength;
}

// Adds the rectangle to the path as it is when its corners lie within Cairo's range, and otherwise
// as the polygon that is left of it near the bitmap. Clamping far corners one by one, as
// keepInRange does, would tilt the sides of a rotated rectangle. A rectangle wholly outside adds
// nothing.
void QNTCanvasRenderingContext2D::addRectangle(double x, double y, double width, double height, double margin)
{
    cairo_t* cr = m_context;
    struct Point {
        double x, y;
    };
    std::array<Point, 4> corners { { { x, y }, { x + width, y }, { x + width, y + height },
        { x, y + height } } };
    bool inRange = true;
    for (Point& point : corners) {
        cairo_user_to_device(cr, &point.x, &point.y);
        // A corner that overflowed has no place that could be cut back, so the rectangle is left
        // out.
        if (!std::isfinite(point.x) || !std::isfinite(point.y))
            return;
        inRange = inRange && std::fabs(point.x) <= base::limits::maxLength
            && std::fabs(point.y) <= base::limits::maxLength;
    }
    if (inRange) {
        cairo_rectangle(cr, x, y, width, height);
        return;
    }
    std::vector<Point> points(corners.begin(), corners.end());
    // The quadrilateral cut by each side of the grown bitmap in turn.
    const double box[4] = { -margin, -margin, cairo_image_surface_get_width(m_surface) + margin,
        cairo_image_surface_get_height(m_surface) + margin };
    // The sides come in the order left, top, right, bottom: even ones test x, odd ones y. The
    // first two keep what lies at or beyond the edge, the last two what lies at or before it.
    for (int side = 0; side < 4 && !points.empty(); ++side) {
        bool vertical = side % 2 == 0;
        double edge = box[side];
        auto inside = [&](const Point& p) {
            double value = vertical ? p.x : p.y;
            return side < 2 ? value >= edge : value <= edge;
        };
        auto crossing = [&](const Point& a, const Point& b) {
            // Called only for two points on different sides of the edge, so the divisor is not 0.
            // From 10, 0 to 30, 20 the edge 15 is crossed at y = 0 + 5 / 20 x 20 = 5.
            if (vertical)
                return Point { edge, a.y + (edge - a.x) / (b.x - a.x) * (b.y - a.y) };
            return Point { a.x + (edge - a.y) / (b.y - a.y) * (b.x - a.x), edge };
        };
        std::vector<Point> kept;
        for (size_t i = 0; i < points.size(); ++i) {
            // Adding the size before taking 1 away keeps the unsigned index from wrapping at i =
            // 0, where the previous point is the last one. The crossing goes in ahead of the
            // current point, which keeps the outline in order.
            const Point& previous = points[(i + points.size() - 1) % points.size()];
            const Point& current = points[i];
            if (inside(current) != inside(previous))
                kept.push_back(crossing(previous, current));
            if (inside(current))
                kept.push_back(current);
        }
        points = std::move(kept);
    }
    if (points.empty())
        return;
    // The points are device pixels by now, so they are added under the identity transform.
    // cairo_save does not cover the path: the restore brings the transform back and the polygon
    // stays.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void QNTCanvasRenderingContext2D::beginPath(const base::Value&)
{
    if (ensureBitmap())
        cairo_new_path(m_context);
}

void QNTCanvasRenderingContext2D::closePath(const base::Value&)
{
    // The current point goes back to the start of the closed piece, so a lineTo after this draws
    // on from there.
    if (ensureBitmap())
        cairo_close_path(m_context);
}

void QNTCanvasRenderingContext2D::moveTo(const base::Value& args)
{
    double v[2];
    if (qntCanvasCount(args) < 2 || !qntCanvasNumbers(args, 0, 2, v))
        return;
    if (!ensureBitmap())
        return;
    keepInRange(v[0], v[1]);
    cairo_move_to(m_context, v[0], v[1]);
}

void QNTCanvasRenderingContext2D::lineTo(const base::Value& args)
{
    double v[2];
    if (qntCanvasCount(args) < 2 || !qntCanvasNumbers(args, 0, 2, v))
        return;
    if (!ensureBitmap())
        return;
    keepInRange(v[0], v[1]);
    // On an empty path the first lineTo only sets the starting point.
    if (!cairo_has_current_point(m_context))
        cairo_move_to(m_context, v[0], v[1]);
    else
        cairo_line_to(m_context, v[0], v[1]);
}

void QNTCanvasRenderingContext2D::quadraticCurveTo(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    if (!ensureBitmap())
        return;
    keepInRange(v[0], v[1]);
    keepInRange(v[2], v[3]);
    // On an empty path the curve starts at its control point.
    if (!cairo_has_current_point(m_context))
        cairo_move_to(m_context, v[0], v[1]);
    // Each control point of the cubic lies two thirds of the way from an end to the quadratic's
    // control point. From 0, 0 by way of 30, 60 to 60, 0 they are 20, 40 and 40, 40.
    double x0, y0;
    cairo_get_current_point(m_context, &x0, &y0);
    // The quadratic as the cubic it equals.
    cairo_curve_to(m_context, x0 + 2.0 / 3 * (v[0] - x0), y0 + 2.0 / 3 * (v[1] - y0), v[2] + 2.0 / 3 * (v[0] - v[2]),
        v[3] + 2.0 / 3 * (v[1] - v[3]), v[2], v[3]);
}

void QNTCanvasRenderingContext2D::bezierCurveTo(const base::Value& args)
{
    double v[6];
    if (qntCanvasCount(args) < 6 || !qntCanvasNumbers(args, 0, 6, v))
        return;
    if (!ensureBitmap())
        return;
    for (int i = 0; i < 6; i += 2)
        keepInRange(v[i], v[i + 1]);
    if (!cairo_has_current_point(m_context))
        cairo_move_to(m_context, v[0], v[1]);
    cairo_curve_to(m_context, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void QNTCanvasRenderingContext2D::arc(const base::Value& args)
{
    double v[5];
    if (qntCanvasCount(args) < 5 || !qntCanvasNumbers(args, 0, 5, v) || v[2] < 0)
        return;
    bool anticlockwise = qntCanvasBool(args, 5, false);
    if (!ensureBitmap())
        return;
    constexpr double turn = 2 * std::numbers::pi;
    double start = v[3];
    double end = v[4];
    // More than a full turn is cut to one: clockwise from 0 to 20 becomes 0 to about 6.28. The
    // other direction is cut the same way downwards.
    if (!anticlockwise && end - start >= turn)
        end = start + turn;
    else if (anticlockwise && start - end >= turn)
        end = start - turn;
    addArc(v[0], v[1], v[2], start, end, anticlockwise);
}

void QNTCanvasRenderingContext2D::arcTo(const base::Value& args)
{
    double v[5];
    if (qntCanvasCount(args) < 5 || !qntCanvasNumbers(args, 0, 5, v) || v[4] < 0)
        return;
    if (!ensureBitmap())
        return;
    cairo_t* cr = m_context;
    double x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3], radius = v[4];
    // The corner, kept in range where it is drawn as a point of its own.
    double cornerX = x1, cornerY = y1;
    // Only a copy is bounded. The tangents below need the true corner, as a moved one would change
    // the angle.
    keepInRange(cornerX, cornerY);
    if (!cairo_has_current_point(cr)) {
        cairo_move_to(cr, cornerX, cornerY);
        return;
    }
    double x0, y0;
    cairo_get_current_point(cr, &x0, &y0);
    double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    // No arc fits when a side or the radius is 0 or the three points lie on one line, so the path
    // runs straight to the corner. The cross product over la x lb is the sine of the angle, which
    // makes the limit independent of the lengths. The negated test sends NaN this way as well.
    if (la == 0 || lb == 0 || radius == 0 || !(std::fabs(cross) >= 1e-9 * la * lb)) {
        cairo_line_to(cr, cornerX, cornerY);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    // Rounding can push the product of two unit vectors just past 1, where acos would give NaN.
    double angle = std::acos(std::clamp(ax * bx + ay * by, -1.0, 1.0));
    // For a right angle and radius 10 the tangent of 45° is 1, so the arc touches both sides 10
    // from the corner, and its centre lies 10 / sin 45°, about 14.1, along the line halving the
    // angle.
    double distance = radius / std::tan(angle / 2);
    double tx1 = x1 + ax * distance, ty1 = y1 + ay * distance;
    double tx2 = x1 + bx * distance, ty2 = y1 + by * distance;
    double mx = ax + bx, my = ay + by;
    double lm = std::hypot(mx, my);
    double centre = radius / std::sin(angle / 2);
    double cx = x1 + mx / lm * centre, cy = y1 + my / lm * centre;
    double a1 = std::atan2(ty1 - cy, tx1 - cx);
    double a2 = std::atan2(ty2 - cy, tx2 - cx);
    // Very large numbers can overflow on the way here; the corner is then drawn as a plain point.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(tx1) || !std::isfinite(ty1)) {
        cairo_line_to(cr, cornerX, cornerY);
        return;
    }
    keepInRange(tx1, ty1);
    cairo_line_to(cr, tx1, ty1);
    // The sign tells which way the path turns. From 0, 0 round 10, 0 to 10, 10 the sides are -10,
    // 0 and 0, 10, the cross product is -100, and the arc runs clockwise.
    addArc(cx, cy, radius, a1, a2, cross >= 0);
}

void QNTCanvasRenderingContext2D::rect(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    if (!ensureBitmap())
        return;
    // The path may be stroked later, so the wider margin is taken, by the line width in force at
    // this moment.
    addRectangle(v[0], v[1], v[2], v[3], drawingReach(true));
}

namespace {

bool qntCanvasEvenOdd(const base::Value& args)
{
    size_t count = qntCanvasCount(args);
    if (count == 0)
        return false;
    // With one argument the rule is the first, with more the second, since the canvas interface
    // allows a path ahead of the rule. Any word but "evenodd" means the nonzero rule.
    return qntCanvasText(args, count == 1 ? 0 : 1) == "evenodd";
}

} // namespace

// Clips to the current path and paints the gradient over the clip, because cairo_fill has no way
// to take the global alpha along. The caller has to set the fill rule first, as the clip follows
// it. The restore brings the old clip back but not the path, which cairo_clip has used up.
void QNTCanvasRenderingContext2D::fillGradient(const QNTCanvasGradient& gradient)
{
    cairo_t* cr = m_context;
    ui::PatternPtr pattern(gradient.type() == QNTCanvasGradient::Radial
            ? cairo_pattern_create_radial(gradient.startPoint().x, gradient.startPoint().y, gradient.startRadius(),
                  gradient.endPoint().x, gradient.endPoint().y, gradient.endRadius())
            : cairo_pattern_create_linear(
                  gradient.startPoint().x, gradient.startPoint().y, gradient.endPoint().x, gradient.endPoint().y));
    const auto& colors = gradient.colors();
    const auto& locations = gradient.locations();
    for (size_t i = 0; i < colors.size() && i < locations.size(); ++i)
        cairo_pattern_add_color_stop_rgba(
            pattern.get(), locations[i], colors[i].red(), colors[i].green(), colors[i].blue(), colors[i].alpha());
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_set_source(cr, pattern.get());
    cairo_paint_with_alpha(cr, graphicsState().alpha);
    cairo_restore(cr);
}

void QNTCanvasRenderingContext2D::fillCurrentPath(bool evenOdd)
{
    cairo_t* cr = m_context;
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // A gradient in the state record goes ahead of the plain colour in the graphics state.
    if (auto gradient = model().fillGradient()) {
        fillGradient(*gradient);
        cairo_new_path(cr);
        return;
    }
    setSourceColor(graphicsState().fillColor);
    cairo_fill(cr);
}

void QNTCanvasRenderingContext2D::fill(const base::Value& args)
{
    bool evenOdd = qntCanvasEvenOdd(args);
    drawStep([&](cairo_t*) { fillCurrentPath(evenOdd); });
    // m_context is still null here when no bitmap could be made.
    if (m_context)
        cairo_new_path(m_context);
}

void QNTCanvasRenderingContext2D::stroke(const base::Value&)
{
    drawStep([&](cairo_t* cr) {
        setSourceColor(graphicsState().strokeColor);
        cairo_stroke(cr);
    });
    if (m_context)
        cairo_new_path(m_context);
}

void QNTCanvasRenderingContext2D::clip(const base::Value& args)
{
    bool evenOdd = qntCanvasEvenOdd(args);
    if (!ensureBitmap())
        return;
    cairo_set_fill_rule(m_context, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Narrows the clip already in force and uses the path up. A restore to an earlier save brings
    // the wider clip back.
    cairo_clip(m_context);
}

void QNTCanvasRenderingContext2D::fillRect(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    if (!ensureBitmap())
        return;
    // withOwnPath uses m_context at once, which is why ensureBitmap is called ahead of it and not
    // left to drawStep.
    withOwnPath([&] {
        drawStep([&](cairo_t*) {
            addRectangle(v[0], v[1], v[2], v[3], drawingReach(false));
            fillCurrentPath(false);
        });
    });
}

void QNTCanvasRenderingContext2D::strokeRect(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    if (!ensureBitmap())
        return;
    withOwnPath([&] {
        drawStep([&](cairo_t* cr) {
            // The margin has to allow for the pen: with the one for fills, the stroke along a cut
            // side could show at the bitmap's edge.
            addRectangle(v[0], v[1], v[2], v[3], drawingReach(true));
            setSourceColor(graphicsState().strokeColor);
            cairo_stroke(cr);
        });
    });
}

void QNTCanvasRenderingContext2D::clearRect(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    if (!ensureBitmap())
        return;
    // Goes past drawStep, so neither shadow nor global alpha nor blend mode has a part in it: the
    // pixels covered become transparent. The transform and the clip still hold.
    withOwnPath([&] {
        cairo_t* cr = m_context;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        addRectangle(v[0], v[1], v[2], v[3], drawingReach(false));
        cairo_fill(cr);
        cairo_restore(cr);
    });
}

// Lays the text out with Pango, works out the squeeze and the starting point, and then paints it
// in one of three ways: the outline stroked, the outline filled with the gradient, or the glyphs
// in the fill colour. Without a font in the state record nothing is drawn.
void QNTCanvasRenderingContext2D::drawText(const base::Value& args, bool stroke)
{
    auto text = qntCanvasText(args, 0);
    if (!text || qntCanvasCount(args) < 3)
        return;
    double v[2];
    if (!qntCanvasNumbers(args, 1, 2, v))
        return;
    // A maxWidth that is no finite number is taken as none (an undefined one arrives as null).
    double maxWidth = qntCanvasCount(args) > 3 ? qntCanvasNumber(args, 3) : 0;
    if (!std::isfinite(maxWidth))
        maxWidth = 0;
    if (!ensureBitmap())
        return;
    // A text whose start lies beyond Cairo's range draws nothing on the bitmap.
    double deviceX = v[0], deviceY = v[1];
    cairo_user_to_device(m_context, &deviceX, &deviceY);
    if (!(std::fabs(deviceX) <= base::limits::maxLength && std::fabs(deviceY) <= base::limits::maxLength))
        return;
    QNTCanvasTextAttributes attributes = model().textAttribute();
    if (!attributes.font)
        return;
    PangoLayout* layout = pango_layout_new(ui::Font::pangoContext());
    pango_layout_set_font_description(layout, attributes.font->pangoDescription());
    // Keeps a text with line breaks on one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    pango_layout_set_text(
        layout, text->c_str(), base::boundedInteger<int>(static_cast<double>(text->size())));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango measures in units of 1 / PANGO_SCALE, which is 1024: an extent of 51200 is a width of
    // 50.
    double width = static_cast<double>(logical.width) / PANGO_SCALE;
    double layoutBaseline = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    // Only ever narrows: a text 200 wide with a maxWidth of 100 gets 0.5, one that fits keeps 1.
    double ratio = maxWidth > 0 && maxWidth < width ? maxWidth / width : 1;
    int align = QNTCanvasRenderingContext2DModel::convertTextAlign(model().textAlign);
    // Drawing happens under a horizontal scale of ratio, so x is divided by it beforehand. With x
    // 300, ratio 0.5, width 200 and align 1 the start is 600 - 100 = 500; on the canvas the text
    // then runs from 250 to 350, centred on 300.
    double start = v[0] / ratio - (align == 1 ? width / 2 : align == 2 ? width : 0);
    const double squeeze[6] = { ratio, 0, 0, 1, 0, 0 };
    // Asked before the scale is set, since a bad one would leave the context in its error state.
    // The layout has to be released on this way out too.
    if (!std::isfinite(start) || !acceptsTransform(squeeze)) {
        g_object_unref(layout);
        return;
    }
    double baseline = v[1] - model().baselineOffset;
    double lineWidth = model().lineWidth;
    double fontSize = attributes.font->pointSize();
    // Text paints with the styles shapes paint with: the graphics state's colours, the gradient.
    auto gradient = stroke ? nullptr : model().fillGradient();
    withOwnPath([&] {
        drawStep([&](cairo_t* cr) {
            cairo_save(cr);
            cairo_scale(cr, ratio, 1);
            // Pango places a layout by its top, so the distance from there to its baseline is
            // taken off to make the glyphs stand on the baseline.
            cairo_move_to(cr, start, baseline - layoutBaseline);
            if (stroke) {
                pango_cairo_layout_path(cr, layout);
                setSourceColor(graphicsState().strokeColor);
                // For text the line width counts in hundredths of the font size, doubled: a width
                // of 1 at size 20 gives 2 x 1 / 100 x 20 = 0.4. The restore below brings the pen
                // for shapes back.
                cairo_set_line_width(cr, 2 * lineWidth / 100 * fontSize);
                cairo_stroke(cr);
            } else if (gradient) {
                // The glyphs' outlines clip the gradient, laid in canvas space.
                pango_cairo_layout_path(cr, layout);
                // Takes the squeeze off while the outlines stay, as the path is not part of what
                // cairo_save keeps. This branch returns by itself because its restore is already
                // done; a second one would have no save to match.
                cairo_restore(cr);
                cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
                fillGradient(*gradient);
                cairo_new_path(cr);
                return;
            } else {
                setSourceColor(graphicsState().fillColor);
                pango_cairo_show_layout(cr, layout);
            }
            cairo_restore(cr);
        });
    });
    g_object_unref(layout);
}

void QNTCanvasRenderingContext2D::fillText(const base::Value& args) { drawText(args, false); }

void QNTCanvasRenderingContext2D::strokeText(const base::Value& args) { drawText(args, true); }

void QNTCanvasRenderingContext2D::drawImage(const base::Value& args)
{
    size_t count = qntCanvasCount(args);
    auto ref = qntCanvasText(args, 0);
    if (count < 3 || !ref)
        return;
    auto delegate = m_delegate.lock();
    std::shared_ptr<ui::Image> image = delegate ? delegate->imageForComponent(*ref) : nullptr;
    if (!image || !image->cairoSurface())
        return;
    double pixelWidth = image->pixelWidth();
    double pixelHeight = image->pixelHeight();
    double sx = 0, sy = 0, sw = pixelWidth, sh = pixelHeight;
    double dx, dy, dw, dh;
    double v[8];
    // Nine arguments name a source and a destination rectangle, five a destination with its size,
    // three just its corner. Numbers in between fall to the shorter form, so a sixth argument is
    // ignored.
    if (count >= 9) {
        if (!qntCanvasNumbers(args, 1, 8, v))
            return;
        sx = v[0], sy = v[1], sw = v[2], sh = v[3], dx = v[4], dy = v[5], dw = v[6], dh = v[7];
    } else if (count >= 5) {
        if (!qntCanvasNumbers(args, 1, 4, v))
            return;
        dx = v[0], dy = v[1], dw = v[2], dh = v[3];
    } else {
        if (!qntCanvasNumbers(args, 1, 2, v))
            return;
        // The source is counted in pixels and the destination by the image's own size: 200 pixels
        // with a size of 100 are drawn at a scale of 0.5.
        dx = v[0], dy = v[1], dw = image->size().width, dh = image->size().height;
    }
    // The part of the source inside the image; nothing when none is.
    if (sw < 0)
        sx += sw, sw = -sw;
    // A negative source size is turned round, so it names the same area. A negative destination
    // size keeps its sign and mirrors the image through the scale below.
    if (sh < 0)
        sy += sh, sh = -sh;
    double left = std::max(sx, 0.0), top = std::max(sy, 0.0);
    double right = std::min(sx + sw, pixelWidth), bottom = std::min(sy + sh, pixelHeight);
    // Past this test sw and sh are above 0, so the divisions below are defined.
    if (right <= left || bottom <= top || dw == 0 || dh == 0)
        return;
    // A source cut by the image's edges keeps its scale; the destination shrinks with it.
    double scaleX = dw / sw, scaleY = dh / sh;
    // A source from x -10, 40 wide, drawn at 0 with a width of 80 has the scale 2. The image
    // starts at column 0, so the drawing moves to 20 and is 60 wide.
    dx += (left - sx) * scaleX, dy += (top - sy) * scaleY;
    dw = (right - left) * scaleX, dh = (bottom - top) * scaleY;
    const double placement[6] = { scaleX, 0, 0, scaleY, dx, dy };
    if (!ensureBitmap() || !acceptsTransform(placement))
        return;
    withOwnPath([&] {
        drawStep([&](cairo_t* cr) {
            cairo_save(cr);
            // The clip is what ends the picture at its destination, since the padded source set
            // below goes on without end.
            addRectangle(dx, dy, dw, dh, drawingReach(false));
            cairo_clip(cr);
            cairo_translate(cr, dx, dy);
            cairo_scale(cr, scaleX, scaleY);
            // After the shift and the scale, this puts the first source pixel wanted at the corner
            // of the destination.
            cairo_set_source_surface(cr, image->cairoSurface(), -left, -top);
            cairo_pattern_t* source = cairo_get_source(cr);
            // Repeats the edge pixels outwards, so that smoothing at the border does not mix in
            // transparency. Extend and filter belong to the source pattern, so they have to follow
            // cairo_set_source_surface.
            cairo_pattern_set_extend(source, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(source, qntCanvasFilter(graphicsState().interpolation, graphicsState().quality));
            cairo_paint_with_alpha(cr, graphicsState().alpha);
            cairo_restore(cr);
        });
    });
}

void QNTCanvasRenderingContext2D::save(const base::Value&)
{
    if (!ensureBitmap())
        return;
    // Stored in the level about to be left, so that recoverFromError can rebuild it; the new level
    // then starts as a copy of it.
    cairo_get_matrix(m_context, &graphicsState().matrix);
    cairo_save(m_context);
    m_graphicsStates.push_back(graphicsState());
    // The state record is saved with the graphics state, so that restore brings both back.
    m_stateModels.push_back(model());
    m_stateIndex = m_stateModels.size() - 1;
}

void QNTCanvasRenderingContext2D::restore(const base::Value&)
{
    // A restore without a save does nothing. Passed on to Cairo, it would put the context into its
    // error state.
    if (!m_context || m_graphicsStates.size() <= 1)
        return;
    // Looked up before anything is popped, since cairo_restore does nothing on a failed context.
    // Both stacks still go down one level, and only then is the context rebuilt, so that it ends
    // at the level the page expects.
    bool failed = cairo_status(m_context) != CAIRO_STATUS_SUCCESS;
    if (!failed)
        cairo_restore(m_context);
    m_graphicsStates.pop_back();
    if (m_stateModels.size() > 1) {
        m_stateModels.pop_back();
        m_stateIndex = m_stateModels.size() - 1;
    }
    if (failed)
        recoverFromError();
}

void QNTCanvasRenderingContext2D::rotate(const base::Value& args)
{
    double v[1];
    if (qntCanvasCount(args) < 1 || !qntCanvasNumbers(args, 0, 1, v) || !ensureBitmap())
        return;
    // The six values are a to f in x' = a x + c y + e and y' = b x + d y + f. A quarter turn takes
    // 1, 0 to 0, 1, which is clockwise with y running down.
    double matrix[6] = { std::cos(v[0]), std::sin(v[0]), -std::sin(v[0]), std::cos(v[0]), 0, 0 };
    applyTransform(matrix);
}

void QNTCanvasRenderingContext2D::scale(const base::Value& args)
{
    double v[2];
    if (qntCanvasCount(args) < 2 || !qntCanvasNumbers(args, 0, 2, v, base::NumberKind::Scale)
        || !ensureBitmap())
        return;
    // With a factor of 0 the matrix has no inverse, so applyTransform refuses it and the old
    // transform stays.
    double matrix[6] = { v[0], 0, 0, v[1], 0, 0 };
    applyTransform(matrix);
}

void QNTCanvasRenderingContext2D::translate(const base::Value& args)
{
    double v[2];
    if (qntCanvasCount(args) < 2 || !qntCanvasNumbers(args, 0, 2, v) || !ensureBitmap())
        return;
    double matrix[6] = { 1, 0, 0, 1, v[0], v[1] };
    applyTransform(matrix);
}

namespace {

// A transform's six numbers: a, b, c, d as factors, e, f as positions.
bool qntCanvasMatrixArguments(const base::Value& args, double* v)
{
    return qntCanvasCount(args) >= 6 && qntCanvasNumbers(args, 0, 4, v, base::NumberKind::Scale)
        && qntCanvasNumbers(args, 4, 2, v + 4);
}

} // namespace

void QNTCanvasRenderingContext2D::transform(const base::Value& args)
{
    double v[6];
    if (!qntCanvasMatrixArguments(args, v) || !ensureBitmap())
        return;
    applyTransform(v);
}

void QNTCanvasRenderingContext2D::setTransform(const base::Value& args)
{
    double v[6];
    if (!qntCanvasMatrixArguments(args, v) || !ensureBitmap())
        return;
    // A failed context would ignore the calls below, so it is replaced first.
    recoverFromError();
    cairo_matrix_t previous;
    cairo_get_matrix(m_context, &previous);
    // Replaces the transform instead of adding to it, yet keeps the bitmap scale underneath: 1, 0,
    // 0, 1, 0, 0 brings back the base transform. The old one is needed if the new matrix is
    // refused, as it has been wiped by then.
    cairo_identity_matrix(m_context);
    cairo_scale(m_context, m_bitmapScale, m_bitmapScale);
    if (!applyTransform(v))
        cairo_set_matrix(m_context, &previous);
}

// Reads lengths and offset together from the state record, so the page may set them in either
// order.
void QNTCanvasRenderingContext2D::applyLineDash()
{
    if (ensureBitmap())
        qntCanvasSetDash(m_context, model());
}

void QNTCanvasRenderingContext2D::setLineDash(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    std::vector<double> list;
    std::vector<double> lengths;
    // An argument that is no array leaves both lists empty, which means solid lines.
    if (args[0].is_array()) {
        base::Value entries = args[0];
        // An odd list is repeated to make pairs of dash and gap: 5, 3, 2 becomes 5, 3, 2, 5, 3, 2.
        // The loop walks a copy, because adding to the list while walking it would break its
        // iterators.
        if (entries.size() % 2 == 1) {
            base::Value copy = entries;
            for (auto& entry : copy)
                entries.push_back(entry);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            // A page's NaN or infinity (null here) makes the call do nothing; other entries
            // that are no number count as 0.
            if (entries[i].is_null())
                return;
            double value = qntCanvasNumber(entries, i);
            if (!std::isfinite(value))
                value = 0;
            list.push_back(value);
            lengths.push_back(value);
        }
    }
    // Stored only once the whole list has been read, so a call given up halfway leaves the old
    // dash in place.
    model().lineDashs = std::move(list);
    model().lineDashLengths = std::move(lengths);
    applyLineDash();
}

std::shared_ptr<QNTCanvasGradient> QNTCanvasRenderingContext2D::createLinearGradient(
    double x0, double y0, double x1, double y1)
{
    auto gradient = std::make_shared<QNTCanvasGradient>();
    gradient->setType(QNTCanvasGradient::Linear);
    gradient->setStartPoint({ x0, y0 });
    gradient->setEndPoint({ x1, y1 });
    return gradient;
}

std::shared_ptr<QNTCanvasGradient> QNTCanvasRenderingContext2D::createRadialGradient(
    double x0, double y0, double r0, double x1, double y1, double r1)
{
    auto gradient = std::make_shared<QNTCanvasGradient>();
    gradient->setType(QNTCanvasGradient::Radial);
    gradient->setStartPoint({ x0, y0 });
    gradient->setStartRadius(r0);
    gradient->setEndPoint({ x1, y1 });
    gradient->setEndRadius(r1);
    return gradient;
}

void QNTCanvasRenderingContext2D::createLinearGradientAction(const base::Value& args)
{
    double v[4];
    if (qntCanvasCount(args) < 4 || !qntCanvasNumbers(args, 0, 4, v))
        return;
    createLinearGradient(v[0], v[1], v[2], v[3]);
}

void QNTCanvasRenderingContext2D::ignore(const base::Value&) { }

namespace {

// A gradient fill style: {"type": "linear", "x0", "y0", "x1", "y1", "stops": [[offset, colour],
// ...]} or {"type": "radial", "x0", "y0", "r0", "x1", "y1", "r1", "stops"}; null for anything else.
std::shared_ptr<QNTCanvasGradient> qntCanvasGradientFrom(
    QNTCanvasRenderingContext2D& context, const base::Value& description)
{
    if (!description.is_object())
        return nullptr;
    // NaN stands for a key that is missing or no number, and the checks below then refuse the
    // gradient as a whole. Unlike the arguments of an action, a numeric text is not taken here.
    auto number = [&](const char* key) -> double {
        auto found = description.find(key);
        if (found == description.end() || !found->is_number())
            return NAN;
        return base::boundedNumber(*found, base::NumberKind::DrawingCoordinate).value_or(NAN);
    };
    auto type = description.find("type");
    if (type == description.end() || !type->is_string())
        return nullptr;
    std::shared_ptr<QNTCanvasGradient> gradient;
    if (*type == "linear") {
        double v[4] = { number("x0"), number("y0"), number("x1"), number("y1") };
        if (!std::all_of(v, v + 4, [](double x) { return std::isfinite(x); }))
            return nullptr;
        gradient = context.createLinearGradient(v[0], v[1], v[2], v[3]);
    } else if (*type == "radial") {
        double v[6] = { number("x0"), number("y0"), number("r0"), number("x1"), number("y1"), number("r1") };
        // Radii below 0 are refused too, while 0 is allowed for either circle.
        if (!std::all_of(v, v + 6, [](double x) { return std::isfinite(x); }) || v[2] < 0 || v[5] < 0)
            return nullptr;
        gradient = context.createRadialGradient(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
        return nullptr;
    }
    auto stops = description.find("stops");
    if (stops != description.end() && stops->is_array()) {
        for (const auto& stop : *stops) {
            // A malformed stop is skipped alone, so a gradient may come back with fewer stops than
            // were listed, or with none.
            if (stop.is_array() && stop.size() >= 2 && stop[0].is_number() && stop[1].is_string())
                gradient->addColorStop(stop[0].get<double>(), stop[1].get<std::string>());
        }
    }
    return gradient;
}

// A fill or stroke style given as a colour: its text and the colour; none when it is not one.
std::optional<std::pair<std::string, ui::Color>> qntCanvasColorStyle(const base::Value& args)
{
    auto text = qntCanvasText(args, 0);
    if (!text || !XQColor::isValidColor(*text))
        return std::nullopt;
    auto color = XQColor::colorFromNSString(*text);
    if (!color)
        return std::nullopt;
    return std::make_pair(*text, *color);
}

} // namespace

void QNTCanvasRenderingContext2D::fillStyle(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    if (args[0].is_object()) {
        // An object that describes no gradient leaves the style as it was and is not tried as a
        // colour. No bitmap is needed, since the gradient is kept in the state record.
        if (auto gradient = qntCanvasGradientFrom(*this, args[0]))
            model().fillStyle = gradient;
        return;
    }
    auto style = qntCanvasColorStyle(args);
    if (!style || !ensureBitmap())
        return;
    // Shapes and text paint with the graphics state's colour; the record keeps the text as
    // written, which also takes the place of a gradient set before.
    graphicsState().fillColor = style->second;
    model().fillStyle = style->first;
    model().textAttribute().foregroundColor = style->second;
}

void QNTCanvasRenderingContext2D::strokeStyle(const base::Value& args)
{
    auto style = qntCanvasColorStyle(args);
    if (!style || !ensureBitmap())
        return;
    graphicsState().strokeColor = style->second;
    model().strokeStyle = style->first;
    model().textAttribute().strokeColor = style->second;
}

void QNTCanvasRenderingContext2D::font(const base::Value& args)
{
    auto text = qntCanvasText(args, 0);
    if (!text)
        return;
    auto pageContext = m_pageContext.lock();
    // The size as a length: one that is no finite number gives no font.
    auto font = XQFont::fontWithDomString(*text, [pageContext](std::string_view size) -> double {
        double points = QNTConvert::convertValue(size, pageContext.get()).value;
        return base::boundedNumber(points, base::NumberKind::Length).value_or(0);
    });
    // A font that cannot be read, or has no size above 0, leaves the earlier one in use.
    if (!font || !(font->pointSize() > 0))
        return;
    model().font = *text;
    model().textAttribute().font = font;
    updateBaselineOffset();
}

void QNTCanvasRenderingContext2D::globalAlpha(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    // Kept in the graphics state alone, so save and restore carry it along. It acts when something
    // is painted, not on what is already drawn.
    double alpha = qntCanvasNumber(args, 0, base::NumberKind::Ratio);
    if (!std::isfinite(alpha))
        return;
    if (!ensureBitmap())
        return;
    graphicsState().alpha = alpha;
}

void QNTCanvasRenderingContext2D::globalCompositeOperation(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    auto name = qntCanvasText(args, 0);
    if (!ensureBitmap())
        return;
    auto mode = QNTCanvasRenderingContext2DModel::convertGlobalCompositeOperation(name);
    // Kept beside the context's operator because drawStep needs the mode to see whether to use a
    // layer, and applyKnownState needs it after an error.
    graphicsState().blendMode = mode;
    cairo_set_operator(m_context, qntCanvasOperator(mode));
}

void QNTCanvasRenderingContext2D::imageSmoothingEnabled(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    bool enabled = qntCanvasBool(args, 0, true);
    model().imageSmoothingEnabled = enabled;
    if (!ensureBitmap())
        return;
    graphicsState().interpolation = enabled;
    // Switching smoothing on or off puts the quality back to Default, so a page has to set the
    // quality afterwards. While smoothing is off, imageSmoothingQuality does nothing.
    graphicsState().quality = QNTCanvasInterpolationQuality::Default;
}

void QNTCanvasRenderingContext2D::imageSmoothingQuality(const base::Value& args)
{
    if (qntCanvasCount(args) < 1 || !model().imageSmoothingEnabled)
        return;
    auto name = qntCanvasText(args, 0);
    if (!ensureBitmap())
        return;
    graphicsState().quality = QNTCanvasRenderingContext2DModel::convertImageSmoothingQuality(name);
}

void QNTCanvasRenderingContext2D::lineCap(const base::Value& args)
{
    if (qntCanvasCount(args) < 1 || !ensureBitmap())
        return;
    model().lineCap = qntCanvasText(args, 0).value_or("");
    qntCanvasSetLineCap(m_context, model().lineCap);
}

void QNTCanvasRenderingContext2D::lineJoin(const base::Value& args)
{
    if (qntCanvasCount(args) < 1 || !ensureBitmap())
        return;
    model().lineJoin = qntCanvasText(args, 0).value_or("");
    qntCanvasSetLineJoin(m_context, model().lineJoin);
}

void QNTCanvasRenderingContext2D::lineWidth(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double width = qntCanvasNumber(args, 0, base::NumberKind::Length);
    // One test turns down 0, negative widths and NaN, as no comparison with NaN holds; the old
    // width then stays.
    if (!(width > 0) || !ensureBitmap())
        return;
    cairo_set_line_width(m_context, width);
    // The record's copy gives applyKnownState the width after an error, and drawText works out its
    // stroke from it.
    model().lineWidth = width;
}

void QNTCanvasRenderingContext2D::miterLimit(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double limit = qntCanvasNumber(args, 0, base::NumberKind::Scale);
    if (!(limit > 0) || !ensureBitmap())
        return;
    cairo_set_miter_limit(m_context, limit);
    model().miterLimit = limit;
}

void QNTCanvasRenderingContext2D::lineDashOffset(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double offset = qntCanvasNumber(args, 0);
    if (!std::isfinite(offset))
        return;
    // Kept even while there are no dash lengths; it takes effect when setLineDash passes both on.
    model().lineDashOffset = offset;
    applyLineDash();
}

void QNTCanvasRenderingContext2D::applyShadow()
{
    // Has to come before the copying: making the bitmap resets the graphics states, and values
    // written earlier would be lost.
    if (!ensureBitmap())
        return;
    // The local name hides the method of the same name, hence this->.
    const auto& model = this->model();
    GraphicsState& state = graphicsState();
    state.shadowOffsetX = model.shadowOffsetX;
    state.shadowOffsetY = model.shadowOffsetY;
    state.shadowBlur = model.shadowBlur;
    state.shadowColor = model.shadowUIColor;
}

void QNTCanvasRenderingContext2D::shadowBlur(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double value = qntCanvasNumber(args, 0, base::NumberKind::BlurRadius);
    if (!std::isfinite(value))
        return;
    model().shadowBlur = value;
    applyShadow();
}

void QNTCanvasRenderingContext2D::shadowOffsetX(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double value = qntCanvasNumber(args, 0, base::NumberKind::Coordinate);
    if (!std::isfinite(value))
        return;
    model().shadowOffsetX = value;
    applyShadow();
}

void QNTCanvasRenderingContext2D::shadowOffsetY(const base::Value& args)
{
    if (qntCanvasCount(args) < 1)
        return;
    double value = qntCanvasNumber(args, 0, base::NumberKind::Coordinate);
    if (!std::isfinite(value))
        return;
    model().shadowOffsetY = value;
    applyShadow();
}

void QNTCanvasRenderingContext2D::shadowColor(const base::Value& args)
{
    auto text = qntCanvasText(args, 0);
    if (!text)
        return;
    // A text that gives no colour leaves the old one in place. A colour with alpha 0 is stored and
    // switches the shadow off in drawStep.
    auto color = XQColor::colorFromNSString(*text);
    if (!color)
        return;
    model().shadowColor = *text;
    model().shadowUIColor = *color;
    applyShadow();
}

void QNTCanvasRenderingContext2D::textAlign(const base::Value& args)
{
    // Stored as written and interpreted only when a text is drawn, so it needs no bitmap.
    if (auto text = qntCanvasText(args, 0))
        model().textAlign = *text;
}

void QNTCanvasRenderingContext2D::textBaseline(const base::Value& args)
{
    auto text = qntCanvasText(args, 0);
    if (!text)
        return;
    model().textBaseline = *text;
    updateBaselineOffset();
}

// The baseline's offset from the current font, so that a font set after the baseline moves it.
void QNTCanvasRenderingContext2D::updateBaselineOffset()
{
    const std::string& baseline = model().textBaseline;
    auto font = model().textAttribute().font;
    // Without a font both measures are 0, and so is the offset, whatever the baseline.
    double ascender = font ? font->ascender() : 0;
    double descender = font ? font->descender() : 0;
    double offset = 0;
    // drawText takes the offset away from y, so a negative one moves the glyphs down. With an
    // ascender of 16 and a descender of -4, "top" gives -16 and sets the baseline 16 below y,
    // "middle" gives -6, and "bottom" gives 4, which lifts it by 4. Any other word keeps 0, so the
    // glyphs stand on y.
    if (baseline == "top" || baseline == "hanging")
        offset = -ascender;
    else if (baseline == "middle")
        offset = -(ascender + descender) / 2;
    else if (baseline == "ideographic" || baseline == "bottom")
        offset = -descender;
    model().baselineOffset = offset;
}
