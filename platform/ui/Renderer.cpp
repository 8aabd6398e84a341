#include "platform/ui/Renderer.h"

#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/BlurView.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RendererBackdrop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

    // Shadows are blurred in device pixels on a canvas of at most this many pixels a side.
    constexpr int maximumShadowSide = 8192;

    double unit(double value)
    {
        return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0;
    }

    void setSource(cairo_t* cr, const Color& color, InterfaceStyle style, double alpha = 1)
    {
        Color resolved = color.resolvedFor(style);
        cairo_set_source_rgba(cr, unit(resolved.red()), unit(resolved.green()), unit(resolved.blue()),
            unit(resolved.alpha()) * alpha);
    }

    bool isVisible(const Color& color, InterfaceStyle style)
    {
        return color.resolvedFor(style).alpha() > 0;
    }

    cairo_matrix_t cairoMatrix(const AffineTransform& t)
    {
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
        return matrix;
    }

    double cornerRadius(const LayerState& state)
    {
        double limit = std::min(std::abs(state.bounds.width()), std::abs(state.bounds.height())) / 2;
        return std::isfinite(state.cornerRadius) ? std::clamp(state.cornerRadius, 0.0, limit) : 0;
    }

    void clipToBounds(cairo_t* cr, const LayerState& state)
    {
        cairo_new_path(cr);
        Renderer::addRoundedRect(cr, state.bounds, cornerRadius(state), state.maskedCorners);
        cairo_clip(cr);
    }

    // Siblings back to front: by zPosition, in their order where it is equal.
    template <typename T, typename Z>
    std::vector<T*> backToFront(const std::vector<std::shared_ptr<T>>& items, Z z)
    {
        std::vector<T*> sorted;
        sorted.reserve(items.size());
        for (auto& item : items) {
            if (item)
                sorted.push_back(item.get());
        }
        std::stable_sort(sorted.begin(), sorted.end(), [&](T* a, T* b) { return z(a) < z(b); });
        return sorted;
    }

    // Three box blurs in a row come close to a Gaussian of `sigma`; the canvas' edges count as
    // transparent.
    void blur(cairo_surface_t* surface, double sigma)
    {
        if (sigma < 0.5)
            return;
        int radius = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
        if (radius < 1)
            return;
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int width = cairo_image_surface_get_width(surface);
        int height = cairo_image_surface_get_height(surface);
        int stride = cairo_image_surface_get_stride(surface);
        std::vector<unsigned> line(static_cast<size_t>(std::max(width, height)));
        int window = 2 * radius + 1;
        auto pass = [&](unsigned char* first, int count, int step) {
            for (int i = 0; i < count; ++i)
                line[i] = first[static_cast<ptrdiff_t>(i) * step];
            unsigned sum = 0;
            for (int i = 0; i < std::min(radius, count); ++i)
                sum += line[i];
            for (int i = 0; i < count; ++i) {
                if (i + radius < count)
                    sum += line[i + radius];
                if (i - radius - 1 >= 0)
                    sum -= line[i - radius - 1];
                first[static_cast<ptrdiff_t>(i) * step] = static_cast<unsigned char>(sum / window);
            }
        };
        for (int round = 0; round < 3; ++round) {
            for (int y = 0; y < height; ++y)
                pass(data + static_cast<ptrdiff_t>(y) * stride, width, 1);
            for (int x = 0; x < width; ++x)
                pass(data + x, height, stride);
        }
        cairo_surface_mark_dirty(surface);
    }

    double deviceScaleOf(const cairo_matrix_t& matrix)
    {
        return std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
    }

    // The blur of a shadow in device pixels, and the room it spreads by on every side.
    double shadowSigma(const LayerState& state, double deviceScale)
    {
        return std::max(state.shadowRadius, 0.0) / 2 * deviceScale;
    }

    double shadowPad(double sigma)
    {
        return std::ceil(3 * sigma) + 2;
    }

    // A rectangle of device pixels.
    struct PixelBox {
        int x = 0, y = 0, width = 0, height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
        double area() const { return static_cast<double>(width) * height; }
        PixelBox grown(int by) const { return { x - by, y - by, width + 2 * by, height + 2 * by }; }
        PixelBox intersected(const PixelBox& other) const
        {
            int left = std::max(x, other.x), top = std::max(y, other.y);
            int right = std::min(x + width, other.x + other.width);
            int bottom = std::min(y + height, other.y + other.height);
            return { left, top, std::max(right - left, 0), std::max(bottom - top, 0) };
        }
        PixelBox united(const PixelBox& other) const
        {
            if (empty())
                return other;
            if (other.empty())
                return *this;
            int left = std::min(x, other.x), top = std::min(y, other.y);
            int right = std::max(x + width, other.x + other.width);
            int bottom = std::max(y + height, other.y + other.height);
            return { left, top, right - left, bottom - top };
        }
        bool intersects(const PixelBox& other) const { return !intersected(other).empty(); }
    };

    // The device pixels that `area` (user space of `matrix`) touches, grown by `pad`; none when
    // they cannot be told.
    std::optional<PixelBox> deviceBox(const cairo_matrix_t& matrix, const Rect& area, double pad = 0)
    {
        double x1 = area.minX(), y1 = area.minY(), x2 = area.maxX(), y2 = area.maxY();
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (auto [x, y] : { std::pair { x1, y1 }, { x2, y1 }, { x1, y2 }, { x2, y2 } }) {
            cairo_matrix_transform_point(&matrix, &x, &y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
            return std::nullopt;
        constexpr double limit = 1e8;
        double left = std::floor(minX - pad), top = std::floor(minY - pad);
        double right = std::ceil(maxX + pad), bottom = std::ceil(maxY + pad);
        if (std::abs(left) > limit || std::abs(top) > limit || std::abs(right) > limit || std::abs(bottom) > limit)
            return std::nullopt;
        return PixelBox { static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top) };
    }

    // The coverage canvas of a shadow whose outline lies within `area` (user space of `matrix`):
    // the area in device pixels grown by the blur.
    std::optional<PixelBox> shadowCanvas(const cairo_matrix_t& matrix, const LayerState& state, const Rect& area)
    {
        double sigma = shadowSigma(state, deviceScaleOf(matrix));
        auto box = deviceBox(matrix, area, shadowPad(sigma));
        if (!box)
            return std::nullopt;
        box->width = std::min(box->width, maximumShadowSide);
        box->height = std::min(box->height, maximumShadowSide);
        if (box->empty())
            return std::nullopt;
        return box;
    }

    // Counts kept for Renderer::statistics().
    Renderer::Statistics statisticsCounts;

    // Paints a blurred shadow coverage (made by shadowCoverage at `box`) in the layer's shadow
    // colour, moved by its offset and by (`dx`, `dy`) device pixels.
    void maskShadow(cairo_t* cr, const cairo_matrix_t& matrix, const LayerState& state, InterfaceStyle style,
        cairo_surface_t* coverage, const PixelBox& box, int dx = 0, int dy = 0)
    {
        double ox = state.shadowOffset.width, oy = state.shadowOffset.height;
        double deviceDX = matrix.xx * ox + matrix.xy * oy;
        double deviceDY = matrix.yx * ox + matrix.yy * oy;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setSource(cr, state.shadowColor, style, unit(state.shadowOpacity));
        cairo_mask_surface(cr, coverage, box.x + dx + deviceDX, box.y + dy + deviceDY);
        cairo_restore(cr);
    }

    // Fills `coverage` (A8, the size of `box`) with what `shape` draws (user space of `matrix`, any
    // colour: only its coverage counts), blurred by the layer's shadow radius. When `sharp` holds
    // the unblurred coverage of an earlier call with the same outcome, the blurred pixels already
    // in `coverage` are kept (true); otherwise `sharp` takes the new unblurred coverage.
    bool shadowCoverage(cairo_surface_t* coverage, std::vector<unsigned char>* sharp,
        const cairo_matrix_t& matrix, const LayerState& state, const PixelBox& box,
        const std::function<void(cairo_t*)>& shape)
    {
        std::vector<unsigned char> fresh;
        {
            SurfacePtr drawn(cairo_image_surface_create(CAIRO_FORMAT_A8, box.width, box.height));
            {
                CairoPtr canvas(cairo_create(drawn.get()));
                cairo_matrix_t shifted = matrix;
                shifted.x0 -= box.x;
                shifted.y0 -= box.y;
                cairo_set_matrix(canvas.get(), &shifted);
                shape(canvas.get());
            }
            cairo_surface_flush(drawn.get());
            const unsigned char* data = cairo_image_surface_get_data(drawn.get());
            size_t size = static_cast<size_t>(cairo_image_surface_get_stride(drawn.get())) * box.height;
            if (sharp && sharp->size() == size && std::equal(data, data + size, sharp->begin()))
                return true;
            fresh.assign(data, data + size);
        }
        cairo_surface_flush(coverage);
        std::copy(fresh.begin(), fresh.end(), cairo_image_surface_get_data(coverage));
        cairo_surface_mark_dirty(coverage);
        blur(coverage, shadowSigma(state, deviceScaleOf(matrix)));
        ++statisticsCounts.shadowsBlurred;
        if (sharp)
            *sharp = std::move(fresh);
        return false;
    }

    // Paints the shadow of what `shape` draws (in the current user space, any colour: only its
    // coverage counts), blurred and offset, within `area` (user space) grown by the blur.
    void paintShadow(cairo_t* cr, const LayerState& state, InterfaceStyle style, const Rect& area,
        const std::function<void(cairo_t*)>& shape)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        auto box = shadowCanvas(matrix, state, area);
        if (!box)
            return;
        SurfacePtr coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, box->width, box->height));
        shadowCoverage(coverage.get(), nullptr, matrix, state, *box, shape);
        maskShadow(cr, matrix, state, style, coverage.get(), *box);
    }

    // A gradient layer's colours from its start point to its end point (unit coordinates of the
    // bounds), over its background and under its contents, rounded like the background.
    void paintGradient(
        cairo_t* cr, const GradientLayer& gradient, const LayerState& state, InterfaceStyle style)
    {
        const auto& colors = gradient.colors();
        if (colors.empty())
            return;
        const Rect& bounds = state.bounds;
        auto point = [&](const Point& unitPoint) {
            return Point { bounds.x() + unitPoint.x * bounds.width(),
                bounds.y() + unitPoint.y * bounds.height() };
        };
        Point start = point(gradient.startPoint());
        Point end = point(gradient.endPoint());
        PatternPtr pattern(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
        std::vector<double> locations = gradient.effectiveLocations();
        for (size_t i = 0; i < colors.size(); ++i) {
            Color color = colors[i].resolvedFor(style);
            cairo_pattern_add_color_stop_rgba(pattern.get(), unit(locations[i]), unit(color.red()),
                unit(color.green()), unit(color.blue()), unit(color.alpha()));
        }
        cairo_save(cr);
        cairo_new_path(cr);
        Renderer::addRoundedRect(cr, bounds, cornerRadius(state), state.maskedCorners);
        cairo_set_source(cr, pattern.get());
        cairo_fill(cr);
        cairo_restore(cr);
    }

    void drawTree(cairo_t* cr, const Layer& layer, View* view, InterfaceStyle inherited, bool root);

    // Whether a layer may paint anything: drawTree skips hidden, fully transparent and
    // non-invertibly transformed layers whole.
    bool paints(const LayerState& state)
    {
        return !state.hidden && state.opacity > 0 && state.toSuperlayer().isInvertible();
    }

    // The area a layer tree may paint, in the layer's own coordinates, into `extent` (left empty
    // when it paints nothing): its bounds, contents that stick out of them and, unless it masks to
    // bounds, what its sublayers and subviews paint. False when the area is not bounded that way
    // (a shadow, which spreads by its offset and blur).
    bool paintedExtent(const Layer& layer, const LayerState& state, View* view, std::optional<Rect>& extent)
    {
        if (state.shadowOpacity != 0)
            return false;
        auto add = [&](const Rect& area) { extent = extent ? extent->united(area) : area.standardized(); };
        add(state.bounds);
        if (state.masksToBounds)
            return true;
        if (state.contents)
            add(Renderer::contentsRect(state.bounds, state.contents->size(), state.contentsGravity));
        auto child = [&](const Layer& sublayer, View* subview) {
            LayerState childState = sublayer.presentation();
            if (!paints(childState))
                return true;
            std::optional<Rect> inner;
            if (!paintedExtent(sublayer, childState, subview, inner))
                return false;
            if (inner)
                add(childState.toSuperlayer().apply(*inner));
            return true;
        };
        for (const auto& sublayer : layer.sublayers()) {
            if (sublayer && !child(*sublayer, sublayer->view()))
                return false;
        }
        if (view) {
            for (const auto& subview : view->subviews()) {
                if (subview && !child(*subview->layer(), subview.get()))
                    return false;
            }
        }
        return true;
    }

    // The current clip's bounding box in user space; none when it cannot be told.
    std::optional<Rect> clipBox(cairo_t* cr)
    {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) || x2 <= x1
            || y2 <= y1)
            return std::nullopt;
        return Rect { x1, y1, x2 - x1, y2 - y1 };
    }

    // Whether a sublayer (or a subview's layer) may paint within `visible` (its superlayer's
    // coordinates): a long scroll view draws only the rows within its clip. The test is
    // conservative (a point of margin around what the tree may paint), so what is drawn is the
    // same to the pixel.
    std::optional<Rect> drawnExtent(
        const Layer& layer, const LayerState& state, View* view, double deviceScale, bool ownShadow);

    bool mayPaintWithin(const Layer& layer, View* view, const Rect& visible, double deviceScale)
    {
        constexpr double margin = 1;
        Rect area = visible.insetBy(-margin, -margin);
        LayerState state = layer.presentation();
        if (!paints(state))
            return false;
        AffineTransform transform = state.toSuperlayer();
        if (transform.apply(state.bounds).intersects(area))
            return true;
        std::optional<Rect> extent;
        if (!paintedExtent(layer, state, view, extent)) // shadows: spread by their offset and blur
            extent = drawnExtent(layer, state, view, deviceScale, true);
        return extent && transform.apply(*extent).intersects(area);
    }

    // Whether a blur view was drawn since the flag was cleared.
    bool drewBlurView = false;

    // Background, contents, custom drawing, sublayers and subviews, border: the layer without
    // its shadow, mask and opacity.
    void drawContent(
        cairo_t* cr, const Layer& layer, const LayerState& state, View* view, InterfaceStyle style)
    {
        const Rect& bounds = state.bounds;
        double radius = cornerRadius(state);
        if (state.backgroundColor && isVisible(*state.backgroundColor, style)) {
            cairo_new_path(cr);
            Renderer::addRoundedRect(cr, bounds, radius, state.maskedCorners);
            setSource(cr, *state.backgroundColor, style);
            cairo_fill(cr);
        }
        if (auto* gradient = dynamic_cast<const GradientLayer*>(&layer))
            paintGradient(cr, *gradient, state, style);
        if (state.contents) {
            cairo_save(cr);
            if (state.masksToBounds)
                clipToBounds(cr, state);
            state.contents->draw(
                cr, Renderer::contentsRect(bounds, state.contents->size(), state.contentsGravity));
            cairo_restore(cr);
        }
        if (view) {
            // Custom drawing lands in the layer's own bitmap, which is the size of the bounds.
            cairo_save(cr);
            if (state.masksToBounds) {
                clipToBounds(cr, state);
            } else {
                cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
                cairo_clip(cr);
            }
            cairo_new_path(cr);
            ++statisticsCounts.viewsDrawn;
            if (dynamic_cast<const BlurView*>(view))
                drewBlurView = true;
            view->draw(cr, bounds);
            cairo_restore(cr);
        }
        bool hasSubviews = view && !view->subviews().empty();
        if (!layer.sublayers().empty() || hasSubviews) {
            cairo_save(cr);
            if (state.masksToBounds)
                clipToBounds(cr, state);
            std::optional<Rect> visible = clipBox(cr);
            cairo_matrix_t matrix;
            cairo_get_matrix(cr, &matrix);
            double scale = deviceScaleOf(matrix);
            auto z = [](auto* item) { return item->model().zPosition; };
            for (Layer* sublayer : backToFront(layer.sublayers(), z)) {
                if (!visible || mayPaintWithin(*sublayer, sublayer->view(), *visible, scale))
                    drawTree(cr, *sublayer, sublayer->view(), style, false);
            }
            if (hasSubviews) {
                auto viewZ = [](View* item) { return item->layer()->model().zPosition; };
                for (View* subview : backToFront(view->subviews(), viewZ)) {
                    if (!visible || mayPaintWithin(*subview->layer(), subview, *visible, scale))
                        drawTree(cr, *subview->layer(), subview, style, false);
                }
            }
            cairo_restore(cr);
        }
        if (state.borderWidth > 0 && std::isfinite(state.borderWidth)
            && isVisible(state.borderColor, style)) {
            double limit = std::min(std::abs(bounds.width()), std::abs(bounds.height())) / 2;
            double width = std::min(state.borderWidth, limit);
            cairo_new_path(cr);
            Renderer::addRoundedRect(cr, bounds, radius, state.maskedCorners);
            Rect inner = bounds.standardized().insetBy(width, width);
            if (inner.width() > 0 && inner.height() > 0)
                Renderer::addRoundedRect(cr, inner, std::max(radius - width, 0.0), state.maskedCorners);
            cairo_save(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            setSource(cr, state.borderColor, style);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    }

    bool castsShadow(const LayerState& state, InterfaceStyle style)
    {
        return state.shadowOpacity > 0 && std::isfinite(state.shadowOpacity)
            && isVisible(state.shadowColor, style);
    }

    // Drawn layers kept as bitmaps --------------------------------------------------------------
    //
    // A layer that is drawn through an offscreen bitmap anyway (a shadow that follows what the
    // layer shows, an opacity below 1, a mask) is drawn into bitmaps of its own area, and those
    // are kept: while nothing in its tree changes, the next frame composites them again. What a
    // tree looks like is told by a record of every layer in it (its presented state, its view's
    // interface style and what its draw() paints).

    bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
    {
        return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
    }

    // What a view's draw() paints, told by a number that changes whenever the pixels do: once a
    // frame the drawing is recorded (at the scale and sub-pixel place it is shown at) and its
    // pixels are compared with the last ones. A drawing that follows anything (its text, the
    // clock) is seen to change without the view having to say so.
    struct DrawnLook {
        std::weak_ptr<Layer> layer; // the view's layer: tells whether the view is still the same
        uint64_t count = 0;
        uint64_t frame = 0; // when it was last looked at
        cairo_matrix_t phase {};
        Rect bounds;
        PixelBox ink;
        std::vector<unsigned char> pixels;
        bool paints = true; // whether the drawing put anything on the canvas, as far as it is told
    };
    std::unordered_map<const View*, DrawnLook>& drawnLooks()
    {
        static std::unordered_map<const View*, DrawnLook> looks;
        return looks;
    }
    uint64_t lookCounter = 0;
    uint64_t frameNumber = 0;
    // A drawing larger than this (in pixels) counts as changed in every frame.
    constexpr double lookPixelLimit = 4096.0 * 4096.0;

    uint64_t drawnLook(View& view, const LayerState& state, const cairo_matrix_t& matrix)
    {
        cairo_matrix_t phase = matrix;
        if (std::isfinite(phase.x0) && std::isfinite(phase.y0)) {
            phase.x0 -= std::floor(phase.x0);
            phase.y0 -= std::floor(phase.y0);
        }
        auto& looks = drawnLooks();
        auto it = looks.find(&view);
        bool known = it != looks.end() && !it->second.layer.expired()
            && it->second.layer.lock().get() == view.layer();
        if (known && it->second.frame == frameNumber && sameMatrix(it->second.phase, phase)
            && it->second.bounds == state.bounds)
            return it->second.count;
        if (!known && looks.size() > 4096)
            std::erase_if(looks, [](const auto& entry) { return entry.second.layer.expired(); });
        DrawnLook& look = looks[&view];
        if (!known) {
            look = {};
            look.layer = view.layer()->weak_from_this();
        }
        PixelBox ink;
        std::vector<unsigned char> pixels;
        bool measurable = true;
        {
            SurfacePtr recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr));
            {
                CairoPtr cr(cairo_create(recording.get()));
                cairo_set_matrix(cr.get(), &phase);
                const Rect& bounds = state.bounds;
                cairo_rectangle(cr.get(), bounds.x(), bounds.y(), bounds.width(), bounds.height());
                cairo_clip(cr.get());
                cairo_new_path(cr.get());
                view.draw(cr.get(), bounds);
            }
            double x = 0, y = 0, width = 0, height = 0;
            cairo_recording_surface_ink_extents(recording.get(), &x, &y, &width, &height);
            if (width > 0 && height > 0) {
                auto box = deviceBox(cairo_matrix_t { 1, 0, 0, 1, 0, 0 }, Rect { x, y, width, height });
                if (!box || box->area() > lookPixelLimit) {
                    measurable = false;
                } else if (!box->empty()) {
                    ink = *box;
                    SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ink.width, ink.height));
                    {
                        CairoPtr cr(cairo_create(image.get()));
                        cairo_set_source_surface(cr.get(), recording.get(), -ink.x, -ink.y);
                        cairo_paint(cr.get());
                    }
                    cairo_surface_flush(image.get());
                    const unsigned char* data = cairo_image_surface_get_data(image.get());
                    pixels.assign(data, data + static_cast<size_t>(cairo_image_surface_get_stride(image.get())) * ink.height);
                }
            }
        }
        bool same = known && measurable && sameMatrix(look.phase, phase) && look.bounds == state.bounds
            && look.ink.x == ink.x && look.ink.y == ink.y && look.ink.width == ink.width
            && look.ink.height == ink.height && look.pixels == pixels;
        if (!same)
            look.count = ++lookCounter;
        look.frame = frameNumber;
        look.phase = phase;
        look.bounds = state.bounds;
        look.ink = ink;
        look.paints = !measurable || !ink.empty();
        look.pixels = std::move(pixels);
        return look.count;
    }

    bool sameState(const LayerState& a, const LayerState& b)
    {
        return a.bounds == b.bounds && a.position == b.position && a.anchorPoint == b.anchorPoint
            && a.zPosition == b.zPosition && a.transform == b.transform && a.opacity == b.opacity
            && a.hidden == b.hidden && a.masksToBounds == b.masksToBounds
            && a.backgroundColor == b.backgroundColor && a.cornerRadius == b.cornerRadius
            && a.maskedCorners == b.maskedCorners && a.borderWidth == b.borderWidth
            && a.borderColor == b.borderColor && a.shadowColor == b.shadowColor
            && a.shadowOpacity == b.shadowOpacity && a.shadowOffset == b.shadowOffset
            && a.shadowRadius == b.shadowRadius && a.shadowPath == b.shadowPath
            && a.contents == b.contents && a.contentsGravity == b.contentsGravity;
    }

    // One layer of a tree as the renderer draws it.
    struct LayerRecord {
        const Layer* layer = nullptr;
        LayerState state;
        const View* view = nullptr;
        uint64_t look = 0; // of the view's drawing
        InterfaceStyle style = InterfaceStyle::Light;
        std::optional<Color> tint;
        const Layer* mask = nullptr;
        size_t sublayers = 0;
        size_t subviews = 0;
        std::vector<Color> gradientColors;
        std::vector<double> gradientLocations;
        Point gradientStart, gradientEnd;
        // The view draws what lies behind it (a blur view): its pixels change with what is drawn
        // before it, which no record of its own tells.
        bool backdrop = false;

        bool operator==(const LayerRecord& other) const
        {
            return layer == other.layer && view == other.view && look == other.look
                && style == other.style && tint == other.tint && mask == other.mask
                && sublayers == other.sublayers && subviews == other.subviews
                && gradientColors == other.gradientColors && gradientLocations == other.gradientLocations
                && gradientStart == other.gradientStart && gradientEnd == other.gradientEnd
                && sameState(state, other.state);
        }
    };

    LayerRecord recordOf(const Layer& layer, const LayerState& state, View* view, InterfaceStyle inherited,
        const cairo_matrix_t& matrix)
    {
        LayerRecord record;
        record.layer = &layer;
        record.state = state;
        record.view = view;
        record.style = view ? view->effectiveInterfaceStyle() : inherited;
        if (view) {
            // A blur view is drawn again whenever anything changes (see backdrop): not looked at.
            record.backdrop = dynamic_cast<const BlurView*>(view) != nullptr;
            record.look = record.backdrop ? 0 : drawnLook(*view, state, matrix);
            record.tint = view->tintColor();
        }
        record.mask = layer.mask().get();
        record.sublayers = layer.sublayers().size();
        record.subviews = view ? view->subviews().size() : 0;
        if (auto* gradient = dynamic_cast<const GradientLayer*>(&layer)) {
            record.gradientColors = gradient->colors();
            record.gradientLocations = gradient->locations();
            record.gradientStart = gradient->startPoint();
            record.gradientEnd = gradient->endPoint();
        }
        return record;
    }

    // Each child of a layer in the order of the tree walks: the mask's layer, the sublayers, then
    // the subviews' layers; `visit(child, its presentation state, its view or null, the matrix
    // placing it on the device)`.
    template <class Visit>
    void forEachChild(const Layer& layer, View* view, const cairo_matrix_t& matrix, const Visit& visit)
    {
        auto child = [&](const Layer& sublayer, View* subview) {
            LayerState childState = sublayer.presentation();
            cairo_matrix_t local = cairoMatrix(childState.toSuperlayer()), combined;
            cairo_matrix_multiply(&combined, &local, &matrix);
            visit(sublayer, childState, subview, combined);
        };
        if (const Layer* mask = layer.mask().get())
            child(*mask, nullptr);
        for (const auto& sublayer : layer.sublayers()) {
            if (sublayer)
                child(*sublayer, sublayer->view());
        }
        if (view) {
            for (const auto& subview : view->subviews()) {
                if (subview)
                    child(*subview->layer(), subview.get());
            }
        }
    }

    // The records of a tree in drawing order (the mask's tree after the layer's own); `matrix`
    // places the layer on the device.
    void recordTree(const Layer& layer, const LayerState& state, View* view, InterfaceStyle inherited,
        const cairo_matrix_t& matrix, std::vector<LayerRecord>& records)
    {
        LayerRecord record = recordOf(layer, state, view, inherited, matrix);
        bool drawn = !record.state.hidden && record.state.opacity > 0;
        InterfaceStyle style = record.style;
        records.push_back(std::move(record));
        if (!drawn)
            return;
        forEachChild(layer, view, matrix,
            [&](const Layer& sublayer, const LayerState& childState, View* subview, const cairo_matrix_t& combined) {
                recordTree(sublayer, childState, subview, style, combined, records);
            });
    }

    // The area a layer tree may paint, in the layer's own coordinates, shadows included (the own
    // shadow only when `ownShadow`); none when it paints nothing. `deviceScale` sizes the blur.
    std::optional<Rect> drawnExtent(
        const Layer& layer, const LayerState& state, View* view, double deviceScale, bool ownShadow)
    {
        std::optional<Rect> extent;
        auto add = [&](const Rect& area) {
            extent = extent ? extent->united(area.standardized()) : area.standardized();
        };
        add(state.bounds);
        if (!state.masksToBounds) {
            if (state.contents)
                add(Renderer::contentsRect(state.bounds, state.contents->size(), state.contentsGravity));
            auto child = [&](const Layer& sublayer, View* subview) {
                LayerState childState = sublayer.presentation();
                if (!paints(childState))
                    return;
                AffineTransform transform = childState.toSuperlayer();
                double childScale = deviceScale * std::sqrt(std::abs(transform.a * transform.d - transform.b * transform.c));
                if (auto inner = drawnExtent(sublayer, childState, subview, childScale, true))
                    add(transform.apply(*inner));
            };
            for (const auto& sublayer : layer.sublayers()) {
                if (sublayer)
                    child(*sublayer, sublayer->view());
            }
            if (view) {
                for (const auto& subview : view->subviews()) {
                    if (subview)
                        child(*subview->layer(), subview.get());
                }
            }
        }
        if (ownShadow && state.shadowOpacity != 0) {
            // The blur spreads by shadowPad device pixels; a point more covers scaled sublayers.
            double scale = std::max(deviceScale, 1e-3);
            double pad = shadowPad(shadowSigma(state, scale)) / scale + 1;
            Rect source = state.shadowPath ? state.shadowPath->standardized() : state.bounds.standardized();
            if (std::isfinite(pad) && std::isfinite(state.shadowOffset.width)
                && std::isfinite(state.shadowOffset.height)) {
                Rect spread = source.insetBy(-pad, -pad);
                spread.origin.x += state.shadowOffset.width;
                spread.origin.y += state.shadowOffset.height;
                add(spread);
            }
        }
        return extent;
    }

    enum class Kept { Shadow, Mask, Opacity, ShadowPath };

    struct KeptLayer {
        std::weak_ptr<const Layer> owner;
        cairo_matrix_t matrix {};
        std::vector<LayerRecord> records;
        PixelBox box; // the content's device pixels
        SurfacePtr content;
        PixelBox secondBox; // the shadow coverage's or the mask's
        SurfacePtr second;
        std::vector<unsigned char> sharp; // the shadow coverage before the blur
        double sharpSigma = -1; // and the blur it had
        uint64_t lastFrame = 0;
        size_t bytes() const
        {
            return static_cast<size_t>(std::max(box.area(), 0.0) * 4 + std::max(secondBox.area(), 0.0) * 5);
        }
    };

    struct KeptKey {
        const Layer* layer;
        Kept kind;
        bool operator==(const KeptKey&) const = default;
    };
    struct KeptKeyHash {
        size_t operator()(const KeptKey& key) const
        {
            return std::hash<const void*>()(key.layer) * 31 + static_cast<size_t>(key.kind);
        }
    };

    std::unordered_map<KeptKey, KeptLayer, KeptKeyHash>& keptLayers()
    {
        static std::unordered_map<KeptKey, KeptLayer, KeptKeyHash> kept;
        return kept;
    }
    // Bitmaps kept beyond this many bytes are let go, those unused longest first.
    constexpr size_t keptBytesLimit = 96u << 20;
    // A layer's own bitmap holds at most this many pixels; a larger one is drawn within the clip.
    constexpr double isolatedPixelLimit = 4096.0 * 4096.0;

    // Called once a frame: lets go of bitmaps whose layer is gone and, over the limit, of the
    // least recently used.
    void trimKeptLayers()
    {
        auto& kept = keptLayers();
        std::erase_if(kept, [](const auto& entry) { return entry.second.owner.expired(); });
        size_t total = 0;
        for (const auto& [key, layer] : kept)
            total += layer.bytes();
        while (total > keptBytesLimit && !kept.empty()) {
            auto oldest = kept.begin();
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                if (it->second.lastFrame < oldest->second.lastFrame)
                    oldest = it;
            }
            total -= oldest->second.bytes();
            kept.erase(oldest);
        }
    }

    // Whether a bitmap drawn under `drawn` may be composited under `now`: the same scale and
    // rotation, moved by whole device pixels (into `dx`, `dy`).
    bool placedAlike(const cairo_matrix_t& drawn, const cairo_matrix_t& now, int& dx, int& dy)
    {
        if (drawn.xx != now.xx || drawn.yx != now.yx || drawn.xy != now.xy || drawn.yy != now.yy)
            return false;
        double x = now.x0 - drawn.x0, y = now.y0 - drawn.y0;
        if (!(std::abs(x) < 1e8 && std::abs(y) < 1e8) || x != std::round(x) || y != std::round(y))
            return false;
        dx = static_cast<int>(x);
        dy = static_cast<int>(y);
        return true;
    }

    // A surface of `box`'s size, the one given again (cleared) when it has that size already.
    SurfacePtr reuseSurface(SurfacePtr old, cairo_format_t format, const PixelBox& box)
    {
        if (old && cairo_image_surface_get_width(old.get()) == box.width
            && cairo_image_surface_get_height(old.get()) == box.height
            && cairo_image_surface_get_format(old.get()) == format) {
            CairoPtr clear(cairo_create(old.get()));
            cairo_set_operator(clear.get(), CAIRO_OPERATOR_CLEAR);
            cairo_paint(clear.get());
            return old;
        }
        return SurfacePtr(cairo_image_surface_create(format, box.width, box.height));
    }

    // A context drawing into `surface` (whose top left is the device pixel of `box`) with the user
    // space of `matrix`.
    CairoPtr canvasFor(cairo_surface_t* surface, const PixelBox& box, const cairo_matrix_t& matrix)
    {
        CairoPtr canvas(cairo_create(surface));
        cairo_matrix_t shifted = matrix;
        shifted.x0 -= box.x;
        shifted.y0 -= box.y;
        cairo_set_matrix(canvas.get(), &shifted);
        return canvas;
    }

    void drawWithShadow(
        cairo_t* cr, const Layer& layer, const LayerState& state, View* view, InterfaceStyle style);

    // The record of what a shadow with a path looks like: only the outline and the blur count.
    LayerState shadowShape(const LayerState& state)
    {
        LayerState shape;
        shape.shadowPath = state.shadowPath;
        shape.cornerRadius = state.cornerRadius;
        shape.maskedCorners = state.maskedCorners;
        shape.shadowRadius = state.shadowRadius;
        return shape;
    }

    // A shadow along the layer's shadow path, its blurred coverage kept.
    void paintPathShadow(cairo_t* cr, const Layer& layer, const LayerState& state, InterfaceStyle style)
    {
        Rect path = *state.shadowPath;
        LayerState outline = state;
        outline.bounds = path;
        auto shape = [&](cairo_t* canvas) {
            Renderer::addRoundedRect(canvas, path, cornerRadius(outline), state.maskedCorners);
            cairo_fill(canvas);
        };
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        auto owner = layer.weak_from_this();
        if (owner.expired()) {
            paintShadow(cr, state, style, path, shape);
            return;
        }
        KeptLayer& kept = keptLayers()[{ &layer, Kept::ShadowPath }];
        kept.lastFrame = frameNumber;
        LayerRecord record;
        record.state = shadowShape(state);
        int dx = 0, dy = 0;
        if (kept.second && !kept.owner.expired() && kept.owner.lock().get() == &layer
            && placedAlike(kept.matrix, matrix, dx, dy) && kept.records.size() == 1 && kept.records[0] == record) {
            ++statisticsCounts.layersComposited;
            maskShadow(cr, matrix, state, style, kept.second.get(), kept.secondBox, dx, dy);
            return;
        }
        auto box = shadowCanvas(matrix, state, path);
        if (!box)
            return;
        kept.owner = owner;
        kept.matrix = matrix;
        kept.records = { std::move(record) };
        kept.secondBox = *box;
        kept.second = reuseSurface(std::move(kept.second), CAIRO_FORMAT_A8, *box);
        kept.sharp.clear();
        shadowCoverage(kept.second.get(), nullptr, matrix, state, *box, shape);
        maskShadow(cr, matrix, state, style, kept.second.get(), *box);
    }

    void drawWithShadow(
        cairo_t* cr, const Layer& layer, const LayerState& state, View* view, InterfaceStyle style)
    {
        if (state.shadowPath) {
            paintPathShadow(cr, layer, state, style);
            drawContent(cr, layer, state, view, style);
            return;
        }
        // Without a path the shadow follows what the layer shows.
        cairo_push_group(cr);
        drawContent(cr, layer, state, view, style);
        PatternPtr content(cairo_pop_group(cr));
        paintShadow(cr, state, style, state.bounds, [&](cairo_t* canvas) {
            cairo_set_source(canvas, content.get());
            cairo_paint(canvas);
        });
        cairo_set_source(cr, content.get());
        cairo_paint(cr);
    }

    // The layer's shadow (when it casts one) and content, through its mask.
    void drawMasked(cairo_t* cr, const Layer& layer, const LayerState& state, View* view, InterfaceStyle style,
        bool shadow, const Layer* mask)
    {
        if (mask)
            cairo_push_group(cr);
        if (shadow)
            drawWithShadow(cr, layer, state, view, style);
        else
            drawContent(cr, layer, state, view, style);
        if (mask) {
            PatternPtr content(cairo_pop_group(cr));
            cairo_push_group(cr);
            drawTree(cr, *mask, nullptr, style, false);
            PatternPtr shape(cairo_pop_group(cr));
            cairo_set_source(cr, content.get());
            cairo_mask(cr, shape.get());
        }
    }

    // Composites the bitmaps of a drawn layer, moved by (`dx`, `dy`) device pixels.
    void compositeKept(cairo_t* cr, const KeptLayer& kept, Kept kind, const cairo_matrix_t& matrix,
        const LayerState& state, InterfaceStyle style, double opacity, int dx, int dy)
    {
        if (kind == Kept::Shadow && kept.second)
            maskShadow(cr, matrix, state, style, kept.second.get(), kept.secondBox, dx, dy);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, kept.content.get(), kept.box.x + dx, kept.box.y + dy);
        if (kind == Kept::Mask)
            cairo_mask_surface(cr, kept.second.get(), kept.secondBox.x + dx, kept.secondBox.y + dy);
        else if (kind == Kept::Opacity)
            cairo_paint_with_alpha(cr, opacity);
        else
            cairo_paint(cr);
        cairo_restore(cr);
    }

    // A layer drawn through bitmaps of its own area (see above): the shadow of what it shows, an
    // opacity below 1 or a mask. The bitmaps cover all that the layer's tree paints, whatever the
    // current clip, so that a shadow's blur reads the whole outline.
    void drawIsolated(cairo_t* cr, const Layer& layer, const LayerState& state, View* view,
        InterfaceStyle style, double opacity, const Layer* mask, bool shadow)
    {
        Kept kind = opacity < 1 ? Kept::Opacity : mask ? Kept::Mask : Kept::Shadow;
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        double scale = deviceScaleOf(matrix);
        auto extent = drawnExtent(layer, state, view, scale, kind != Kept::Shadow);
        if (!extent)
            return;
        auto box = deviceBox(matrix, *extent, 1);
        if (!box || box->empty())
            return;
        bool keep = !layer.weak_from_this().expired();
        if (box->area() > isolatedPixelLimit) {
            // Too large for a bitmap of its own: drawn within the clip (and the blur's reach).
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
            cairo_restore(cr);
            int pad = static_cast<int>(shadowPad(shadowSigma(state, scale))) + 2;
            auto clip = deviceBox(cairo_matrix_t { 1, 0, 0, 1, 0, 0 }, Rect { x1, y1, x2 - x1, y2 - y1 }, pad);
            if (!clip)
                return;
            *box = box->intersected(*clip);
            if (box->empty() || box->area() > isolatedPixelLimit * 4)
                return;
            keep = false;
        }

        std::vector<LayerRecord> records;
        KeptLayer scratch;
        KeptLayer* kept = &scratch;
        if (keep) {
            recordTree(layer, state, view, style, matrix, records);
            // Where the layer sits and its opacity are applied when compositing.
            LayerState& own = records.front().state;
            own.position = {};
            own.anchorPoint = {};
            own.transform = {};
            own.zPosition = 0;
            own.opacity = 1;
            // A blur view inside shows what lies behind the layer, which changes unseen.
            if (std::any_of(records.begin(), records.end(), [](const LayerRecord& r) { return r.backdrop; }))
                keep = false;
        }
        if (keep) {
            kept = &keptLayers()[{ &layer, kind }];
            kept->lastFrame = frameNumber;
            int dx = 0, dy = 0;
            if (kept->content && !kept->owner.expired() && kept->owner.lock().get() == &layer
                && placedAlike(kept->matrix, matrix, dx, dy) && kept->records == records) {
                ++statisticsCounts.layersComposited;
                compositeKept(cr, *kept, kind, matrix, state, style, opacity, dx, dy);
                return;
            }
            kept->owner = layer.weak_from_this();
            kept->matrix = matrix;
            kept->records = std::move(records);
        }
        ++statisticsCounts.layersDrawn;
        kept->box = *box;
        kept->content = reuseSurface(std::move(kept->content), CAIRO_FORMAT_ARGB32, *box);
        {
            CairoPtr canvas = canvasFor(kept->content.get(), *box, matrix);
            RendererBackdrop backdrop(cr, box->x, box->y); // what blur views inside see behind them
            if (kind == Kept::Opacity)
                drawMasked(canvas.get(), layer, state, view, style, shadow, mask);
            else if (kind == Kept::Mask)
                drawMasked(canvas.get(), layer, state, view, style, shadow, nullptr);
            else
                drawContent(canvas.get(), layer, state, view, style);
        }
        cairo_surface_flush(kept->content.get());
        if (kind == Kept::Mask) {
            kept->secondBox = *box;
            kept->second = reuseSurface(std::move(kept->second), CAIRO_FORMAT_ARGB32, *box);
            {
                CairoPtr canvas = canvasFor(kept->second.get(), *box, matrix);
                drawTree(canvas.get(), *mask, nullptr, style, false);
            }
            cairo_surface_flush(kept->second.get());
        } else if (kind == Kept::Shadow) {
            auto coverageBox = shadowCanvas(matrix, state, state.bounds);
            if (!coverageBox) {
                kept->second.reset();
                kept->secondBox = {};
                kept->sharp.clear();
            } else {
                bool sameBox = kept->second && coverageBox->width == kept->secondBox.width
                    && coverageBox->height == kept->secondBox.height;
                if (!sameBox) {
                    kept->second = SurfacePtr(
                        cairo_image_surface_create(CAIRO_FORMAT_A8, coverageBox->width, coverageBox->height));
                    kept->sharp.clear();
                }
                // The same coverage blurs the same under the same blur.
                double sigma = shadowSigma(state, scale);
                if (sigma != kept->sharpSigma)
                    kept->sharp.clear();
                kept->sharpSigma = sigma;
                kept->secondBox = *coverageBox;
                cairo_surface_t* content = kept->content.get();
                PixelBox contentBox = *box;
                shadowCoverage(kept->second.get(), &kept->sharp, matrix, state, *coverageBox,
                    [&](cairo_t* canvas) {
                        cairo_identity_matrix(canvas);
                        cairo_set_source_surface(
                            canvas, content, contentBox.x - coverageBox->x, contentBox.y - coverageBox->y);
                        cairo_paint(canvas);
                    });
            }
        }
        compositeKept(cr, *kept, kind, matrix, state, style, opacity, 0, 0);
        if (!keep)
            kept->content.reset();
    }

    void drawTree(cairo_t* cr, const Layer& layer, View* view, InterfaceStyle inherited, bool root)
    {
        LayerState state = layer.presentation();
        if (state.hidden || !(state.opacity > 0))
            return;
        InterfaceStyle style = view ? view->effectiveInterfaceStyle() : inherited;
        cairo_save(cr);
        if (root) {
            cairo_translate(cr, -state.bounds.x(), -state.bounds.y());
        } else {
            AffineTransform transform = state.toSuperlayer();
            if (!transform.isInvertible()) {
                cairo_restore(cr);
                return;
            }
            cairo_matrix_t matrix = cairoMatrix(transform);
            cairo_transform(cr, &matrix);
        }
        double opacity = std::min(state.opacity, 1.0);
        const Layer* mask = layer.mask().get();
        bool shadow = castsShadow(state, style);
        if (opacity < 1 || mask || (shadow && !state.shadowPath))
            drawIsolated(cr, layer, state, view, style, opacity, mask, shadow);
        else if (shadow)
            drawWithShadow(cr, layer, state, view, style);
        else
            drawContent(cr, layer, state, view, style);
        cairo_restore(cr);
    }

    double effectiveScale(double scale)
    {
        return scale > 0 && std::isfinite(scale) ? scale : Screen::main().scale();
    }

    // The pixels of a canvas of `size` points at `scale`; none for an empty or unreasonable size.
    std::optional<std::pair<int, int>> canvasPixels(const Size& size, double scale)
    {
        double width = std::ceil(std::abs(size.width) * scale - 1e-6);
        double height = std::ceil(std::abs(size.height) * scale - 1e-6);
        if (!(width >= 1 && height >= 1 && width < 1e5 && height < 1e5))
            return std::nullopt;
        return std::pair { static_cast<int>(width), static_cast<int>(height) };
    }

    std::shared_ptr<Image> canvas(const Size& size, double scale)
    {
        auto pixels = canvasPixels(size, scale);
        return pixels ? Image::create(pixels->first, pixels->second, scale) : nullptr;
    }

} // namespace

void Renderer::addRoundedRect(cairo_t* cr, const Rect& rect, double radius, unsigned corners)
{
    Rect r = rect.standardized();
    double limit = std::min(r.width(), r.height()) / 2;
    radius = std::isfinite(radius) ? std::clamp(radius, 0.0, limit) : 0;
    if (radius <= 0 || !(corners & AllCorners)) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    auto cornerRadius = [&](unsigned corner) { return corners & corner ? radius : 0.0; };
    double topLeft = cornerRadius(MinXMinYCorner);
    double topRight = cornerRadius(MaxXMinYCorner);
    double bottomRight = cornerRadius(MaxXMaxYCorner);
    double bottomLeft = cornerRadius(MinXMaxYCorner);
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - topRight, r.minY() + topRight, topRight, -pi / 2, 0);
    cairo_arc(cr, r.maxX() - bottomRight, r.maxY() - bottomRight, bottomRight, 0, pi / 2);
    cairo_arc(cr, r.minX() + bottomLeft, r.maxY() - bottomLeft, bottomLeft, pi / 2, pi);
    cairo_arc(cr, r.minX() + topLeft, r.minY() + topLeft, topLeft, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void Renderer::boxBlur(cairo_surface_t* surface, double sigma)
{
    if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE
        && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 && std::isfinite(sigma))
        blur(surface, sigma);
}

Rect Renderer::contentsRect(const Rect& bounds, const Size& imageSize, ContentsGravity gravity)
{
    double width = imageSize.width, height = imageSize.height;
    if (!(width > 0 && height > 0))
        return { bounds.origin, Size {} };
    Rect b = bounds.standardized();
    switch (gravity) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        double sx = b.width() / width, sy = b.height() / height;
        double scale = gravity == ContentsGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
        width *= scale;
        height *= scale;
        return { b.midX() - width / 2, b.midY() - height / 2, width, height };
    }
    default:
        break;
    }
    double x = b.midX() - width / 2, y = b.midY() - height / 2;
    switch (gravity) {
    case ContentsGravity::Top:
    case ContentsGravity::TopLeft:
    case ContentsGravity::TopRight:
        y = b.minY();
        break;
    case ContentsGravity::Bottom:
    case ContentsGravity::BottomLeft:
    case ContentsGravity::BottomRight:
        y = b.maxY() - height;
        break;
    default:
        break;
    }
    switch (gravity) {
    case ContentsGravity::Left:
    case ContentsGravity::TopLeft:
    case ContentsGravity::BottomLeft:
        x = b.minX();
        break;
    case ContentsGravity::Right:
    case ContentsGravity::TopRight:
    case ContentsGravity::BottomRight:
        x = b.maxX() - width;
        break;
    default:
        break;
    }
    return { x, y, width, height };
}

namespace {

    // The layers' own layout, after the views': every view's layer tree, front to back.
    void layoutLayers(View& view)
    {
        view.layer()->layoutIfNeeded();
        auto subviews = view.subviews();
        for (const auto& subview : subviews)
            layoutLayers(*subview);
    }

} // namespace

namespace {

    // One frame of drawing, from an entry point; a drawing inside it (a view that renders
    // something of its own) belongs to the same frame and keeps the bitmaps in use.
    int frameDepth = 0;
    struct RenderFrame {
        RenderFrame()
        {
            if (frameDepth++ == 0) {
                ++frameNumber;
                trimKeptLayers();
            }
        }
        ~RenderFrame() { --frameDepth; }
        RenderFrame(const RenderFrame&) = delete;
        RenderFrame& operator=(const RenderFrame&) = delete;
    };

} // namespace

Renderer::Statistics Renderer::statistics()
{
    return statisticsCounts;
}

void Renderer::resetStatistics()
{
    statisticsCounts = {};
}

void Renderer::draw(cairo_t* cr, View& view)
{
    if (!cr)
        return;
    RenderFrame drawing;
    view.layoutIfNeeded();
    layoutLayers(view);
    drawTree(cr, *view.layer(), &view, view.effectiveInterfaceStyle(), true);
}

void Renderer::draw(cairo_t* cr, Layer& layer, InterfaceStyle style)
{
    if (!cr)
        return;
    layer.layoutIfNeeded();
    draw(cr, static_cast<const Layer&>(layer), style);
}

void Renderer::draw(cairo_t* cr, const Layer& layer, InterfaceStyle style)
{
    if (!cr)
        return;
    RenderFrame drawing;
    drawTree(cr, layer, layer.view(), style, true);
}

namespace {

    using RegionPtr = base::Owned<cairo_region_t, cairo_region_destroy>;

    // Frames kept for drawing only what changed ---------------------------------------------------
    //
    // render() keeps the last picture of a view at a scale with a record of every layer drawn in it
    // (as for kept layer bitmaps, plus where on the canvas it lands and the pixels its tree may
    // paint). The next render compares the records: the pixels of the layers that changed, came or
    // went (before and after) are the damage; only they are drawn again, over the kept picture.

    struct DrawnNode {
        LayerRecord record;
        cairo_matrix_t matrix {};
        PixelBox box;
        // The layer drawn just before among its siblings (or the superlayer for the first): what
        // tells a change of the drawing order.
        const Layer* previous = nullptr;
    };

    // Whether a layer paints the same as before, its sublayers and subviews aside (which come,
    // go and move as records of their own).
    bool paintsAlike(const DrawnNode& a, const DrawnNode& b)
    {
        LayerRecord x = a.record;
        x.sublayers = b.record.sublayers;
        x.subviews = b.record.subviews;
        return a.previous == b.previous && sameMatrix(a.matrix, b.matrix) && x == b.record;
    }

    void addBox(cairo_region_t* damage, const PixelBox& box)
    {
        if (box.empty())
            return;
        cairo_rectangle_int_t rectangle { box.x, box.y, box.width, box.height };
        if (cairo_region_contains_rectangle(damage, &rectangle) != CAIRO_REGION_OVERLAP_IN)
            cairo_region_union_rectangle(damage, &rectangle);
    }

    // One pass over a tree: the records of its layers with where each lands on the canvas, and,
    // against the records of the kept picture (when there is one), the damage.
    struct Listing {
        PixelBox canvas;
        const std::unordered_map<const Layer*, const DrawnNode*>* before = nullptr;
        cairo_region_t* damage = nullptr;
        std::unordered_map<const Layer*, bool> seen;
        std::vector<DrawnNode> nodes;
    };

    // A tree that paints nothing on the canvas is recorded by its top layer alone (its views not
    // looked at); so is one that scrolled (its bounds' origin moved), as all it paints is damaged.
    void listTree(Listing& listing, const Layer& layer, const LayerState& state, View* view,
        InterfaceStyle inherited, const cairo_matrix_t& matrix, const Layer* previous)
    {
        DrawnNode node;
        node.matrix = matrix;
        node.previous = previous;
        bool drawn = !state.hidden && state.opacity > 0;
        if (drawn) {
            if (auto extent = drawnExtent(layer, state, view, deviceScaleOf(matrix), true)) {
                if (auto box = deviceBox(matrix, *extent, 2))
                    node.box = *box;
            }
            drawn = node.box.intersects(listing.canvas);
        }
        node.record = recordOf(layer, state, drawn ? view : nullptr, inherited, matrix);
        node.record.view = view;
        if (listing.before) {
            auto it = listing.before->find(&layer);
            if (it == listing.before->end()) {
                addBox(listing.damage, node.box);
            } else {
                listing.seen[&layer] = true;
                if (!paintsAlike(*it->second, node)) {
                    addBox(listing.damage, it->second->box);
                    addBox(listing.damage, node.box);
                    // Scrolled: everything inside moved and is damaged with it, unlisted.
                    if (it->second->record.state.bounds.origin != node.record.state.bounds.origin)
                        drawn = false;
                }
            }
        }
        InterfaceStyle style = node.record.style;
        listing.nodes.push_back(std::move(node));
        if (!drawn)
            return;
        const Layer* before = &layer;
        forEachChild(layer, view, matrix,
            [&](const Layer& sublayer, const LayerState& childState, View* subview, const cairo_matrix_t& combined) {
                listTree(listing, sublayer, childState, subview, style, combined, before);
                before = &sublayer;
            });
    }

    // What a tree paints first, in drawing order, on a canvas of `canvas`'s pixels.
    enum class FirstPaint { Nothing, Cover, Other };

    // Whether the first thing a tree paints is an opaque rectangle over the whole canvas, which
    // leaves nothing of what was on it before: a background drawn straight onto the canvas, with
    // no clip, opacity, mask, shadow or turn between. Anything less sure is Other. Siblings are
    // looked at in their order, whatever their zPosition: what is drawn before such a rectangle
    // is painted over by it all the same. The views' drawings are told by their looks of this
    // frame (taken while the tree was listed).
    FirstPaint firstPaint(const Layer& layer, const LayerState& state, View* view, InterfaceStyle inherited,
        const cairo_matrix_t& matrix, const PixelBox& canvas, bool unclipped)
    {
        if (state.hidden || !(state.opacity > 0))
            return FirstPaint::Nothing;
        InterfaceStyle style = view ? view->effectiveInterfaceStyle() : inherited;
        if (state.opacity < 1 || layer.mask() || castsShadow(state, style) || state.contents
            || dynamic_cast<const GradientLayer*>(&layer) || dynamic_cast<const BlurView*>(view))
            return FirstPaint::Other;
        bool upright = matrix.xy == 0 && matrix.yx == 0;
        auto covers = [&](const Rect& rect) {
            double x1 = rect.minX(), y1 = rect.minY(), x2 = rect.maxX(), y2 = rect.maxY();
            cairo_matrix_transform_point(&matrix, &x1, &y1);
            cairo_matrix_transform_point(&matrix, &x2, &y2);
            return upright && std::min(x1, x2) <= canvas.x && std::min(y1, y2) <= canvas.y
                && std::max(x1, x2) >= canvas.x + canvas.width
                && std::max(y1, y2) >= canvas.y + canvas.height;
        };
        if (state.backgroundColor && isVisible(*state.backgroundColor, style)) {
            bool opaque = state.backgroundColor->resolvedFor(style).alpha() >= 1;
            bool square = cornerRadius(state) <= 0 || !(state.maskedCorners & AllCorners);
            return unclipped && opaque && square && covers(state.bounds) ? FirstPaint::Cover
                                                                         : FirstPaint::Other;
        }
        if (view) {
            auto look = drawnLooks().find(view);
            if (look == drawnLooks().end() || look->second.frame != frameNumber || look->second.paints
                || look->second.layer.lock().get() != &layer)
                return FirstPaint::Other;
        }
        bool clipped = !unclipped || (state.masksToBounds && !covers(state.bounds));
        FirstPaint first = FirstPaint::Nothing;
        forEachChild(layer, view, matrix,
            [&](const Layer& child, const LayerState& childState, View* subview,
                const cairo_matrix_t& combined) {
                if (first != FirstPaint::Nothing)
                    return;
                // Not drawn at all (a transform that does not invert): told as something else.
                if (!childState.toSuperlayer().isInvertible()) {
                    first = FirstPaint::Other;
                    return;
                }
                first = firstPaint(child, childState, subview, style, combined, canvas, !clipped);
            });
        if (first != FirstPaint::Nothing)
            return first;
        bool border = state.borderWidth > 0 && std::isfinite(state.borderWidth)
            && isVisible(state.borderColor, style);
        return border ? FirstPaint::Other : FirstPaint::Nothing;
    }

    // The last picture itself is kept (images do not change once made): while its caller still
    // holds it the next render draws on a new canvas, and once only the frame holds it, the next
    // render draws over it in place.
    struct KeptFrame {
        std::weak_ptr<Layer> root;
        double scale = 0;
        std::shared_ptr<Image> picture;
        std::vector<DrawnNode> nodes;
        uint64_t lastFrame = 0;

        bool isFor(const View& view, double frameScale, int width, int height) const
        {
            cairo_surface_t* pixels = picture ? picture->cairoSurface() : nullptr;
            return pixels && root.lock().get() == view.layer() && scale == frameScale
                && cairo_image_surface_get_width(pixels) == width
                && cairo_image_surface_get_height(pixels) == height;
        }
    };

    std::vector<KeptFrame>& keptFrames()
    {
        static std::vector<KeptFrame> frames;
        return frames;
    }
    constexpr size_t keptFrameLimit = 2;
    // Damage over this share of the canvas is drawn as a whole frame.
    constexpr double wholeFrameShare = 0.6;

    void copyPixels(cairo_surface_t* from, cairo_surface_t* to)
    {
        CairoPtr cr(cairo_create(to));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), from, 0, 0);
        cairo_paint(cr.get());
    }

    void drawView(cairo_t* cr, View& view)
    {
        drawTree(cr, *view.layer(), &view, view.effectiveInterfaceStyle(), true);
    }

} // namespace

void Renderer::discardKeptBitmaps()
{
    keptLayers().clear();
    keptFrames().clear();
    drawnLooks().clear();
}

std::shared_ptr<Image> Renderer::render(View& view, double scale)
{
    scale = effectiveScale(scale);
    view.layoutIfNeeded();
    auto pixels = canvasPixels(view.bounds().size, scale);
    if (!pixels)
        return nullptr;
    auto [width, height] = *pixels;
    layoutLayers(view);
    RenderFrame drawing;

    LayerState rootState = view.layer()->presentation();
    cairo_matrix_t rootMatrix;
    cairo_matrix_init_scale(&rootMatrix, scale, scale);
    cairo_matrix_translate(&rootMatrix, -rootState.bounds.x(), -rootState.bounds.y());
    auto& frames = keptFrames();
    std::erase_if(frames, [](const KeptFrame& frame) { return frame.root.expired(); });
    auto kept = std::find_if(frames.begin(), frames.end(),
        [&](const KeptFrame& frame) { return frame.isFor(view, scale, width, height); });
    bool whole = kept == frames.end();
    // The kept picture nobody else holds any more is drawn over; otherwise a new canvas. (The
    // fence orders the drawing after whatever a last holder on another thread read of it.)
    bool inPlace = !whole && kept->picture.use_count() == 1;
    if (inPlace)
        std::atomic_thread_fence(std::memory_order_acquire);
    auto image = inPlace ? kept->picture : Image::create(width, height, scale);
    if (!image)
        return nullptr;
    cairo_surface_t* surface = image->cairoSurface();
    RegionPtr damage(cairo_region_create());
    Listing listing;
    listing.canvas = { 0, 0, width, height };
    std::unordered_map<const Layer*, const DrawnNode*> before;
    if (!whole) {
        before.reserve(kept->nodes.size());
        for (const auto& node : kept->nodes)
            before[node.record.layer] = &node;
        listing.before = &before;
        listing.damage = damage.get();
        listing.seen.reserve(kept->nodes.size());
    }
    listTree(listing, *view.layer(), rootState, &view, view.effectiveInterfaceStyle(), rootMatrix, nullptr);
    // Blur views show what lies behind them: any change may reach them, so it draws the whole.
    bool backdrops = std::any_of(listing.nodes.begin(), listing.nodes.end(),
        [](const DrawnNode& node) { return node.record.backdrop; });
    if (!whole) {
        for (const auto& node : kept->nodes) {
            if (!listing.seen.count(node.record.layer))
                addBox(damage.get(), node.box);
        }
        cairo_rectangle_int_t all { 0, 0, width, height };
        cairo_region_intersect_rectangle(damage.get(), &all);
        double area = 0;
        for (int i = 0; i < cairo_region_num_rectangles(damage.get()); ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(damage.get(), i, &r);
            area += static_cast<double>(r.width) * r.height;
        }
        whole = area > wholeFrameShare * width * height || (backdrops && area > 0);
        if (!whole) {
            if (!inPlace)
                copyPixels(kept->picture->cairoSurface(), surface);
            statisticsCounts.pixelsDrawn += static_cast<uint64_t>(area);
        }
    }
    // The whole canvas (cleared first when something was drawn on it) or the damage.
    auto drawFrame = [&](bool all, bool clear) {
        CairoPtr cr(cairo_create(surface));
        if (all) {
            statisticsCounts.pixelsDrawn += static_cast<uint64_t>(width) * height;
            if (clear) {
                cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
                cairo_paint(cr.get());
                cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
            }
        } else if (!cairo_region_is_empty(damage.get())) {
            for (int i = 0; i < cairo_region_num_rectangles(damage.get()); ++i) {
                cairo_rectangle_int_t r;
                cairo_region_get_rectangle(damage.get(), i, &r);
                cairo_rectangle(cr.get(), r.x, r.y, r.width, r.height);
            }
            cairo_clip(cr.get());
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr.get());
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_OVER);
        } else {
            return;
        }
        cairo_scale(cr.get(), scale, scale);
        drawView(cr.get(), view);
    };
    drewBlurView = false;
    // A canvas drawn over in place holds the last picture: drawn whole, it is cleared first,
    // unless what is drawn first covers all of it.
    bool clear = inPlace && whole
        && firstPaint(*view.layer(), rootState, &view, view.effectiveInterfaceStyle(), rootMatrix,
               listing.canvas, true)
            != FirstPaint::Cover;
    drawFrame(whole, clear);
    // A blur view drawn within the damage would blur the kept picture around it.
    if (!whole && drewBlurView)
        drawFrame(true, true);
    cairo_surface_flush(surface);

    // Found again: a drawing inside may have rendered views of its own.
    kept = std::find_if(frames.begin(), frames.end(),
        [&](const KeptFrame& frame) { return frame.isFor(view, scale, width, height); });
    if (kept == frames.end()) {
        if (frames.size() >= keptFrameLimit) {
            frames.erase(std::min_element(frames.begin(), frames.end(),
                [](const KeptFrame& a, const KeptFrame& b) { return a.lastFrame < b.lastFrame; }));
        }
        frames.emplace_back();
        kept = frames.end() - 1;
        kept->root = view.layer()->weak_from_this();
        kept->scale = scale;
    }
    kept->picture = image;
    kept->nodes = std::move(listing.nodes);
    kept->lastFrame = frameNumber;
    return image;
}

std::shared_ptr<Image> Renderer::renderScreen(double scale)
{
    scale = effectiveScale(scale);
    auto image = canvas(Screen::main().bounds().size, scale);
    if (!image)
        return nullptr;
    {
        CairoPtr cr(cairo_create(image->cairoSurface()));
        cairo_scale(cr.get(), scale, scale);
        RenderFrame drawing;
        for (auto& window : Application::shared().windows()) {
            window->layoutIfNeeded();
            layoutLayers(*window);
            drawTree(cr.get(), *window->layer(), window.get(), window->effectiveInterfaceStyle(), false);
        }
        StatusBar::shared().draw(cr.get(), Application::shared().interfaceStyle());
    }
    cairo_surface_flush(image->cairoSurface());
    return image;
}

base::Status Renderer::writePNG(View& view, const std::string& path, double scale)
{
    return writePNG(render(view, scale), path);
}

base::Status Renderer::writeScreenPNG(const std::string& path, double scale)
{
    return writePNG(renderScreen(scale), path);
}

base::Status Renderer::writePNG(const std::shared_ptr<Image>& image, const std::string& path)
{
    if (!image)
        return base::fail("cannot write " + path + ": there is no picture (an empty view)");
    std::vector<uint8_t> data = image->pngData();
    if (data.empty())
        return base::fail("cannot write " + path + ": the picture could not be encoded as PNG");
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        if (auto made = base::FileUtils::createDirectory(parent.string()); !made)
            return made;
    }
    return base::FileUtils::writeAtomically(path, data);
}

} // namespace ui
