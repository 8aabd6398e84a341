#include "platform/ui/Renderer.h"

#include "platform/base/FileUtils.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoOwners.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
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

    // Paints the shadow of what `shape` draws (in the current user space, any colour: only its
    // coverage counts), blurred and offset, within `area` (user space) grown by the blur.
    void paintShadow(cairo_t* cr, const LayerState& state, InterfaceStyle style, const Rect& area,
        const std::function<void(cairo_t*)>& shape)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        double deviceScale = std::sqrt(std::abs(matrix.xx * matrix.yy - matrix.xy * matrix.yx));
        double sigma = std::max(state.shadowRadius, 0.0) / 2 * deviceScale;
        double pad = std::ceil(3 * sigma) + 2;
        double x1 = area.minX(), y1 = area.minY(), x2 = area.maxX(), y2 = area.maxY();
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (auto [x, y] : { std::pair { x1, y1 }, { x2, y1 }, { x1, y2 }, { x2, y2 } }) {
            cairo_user_to_device(cr, &x, &y);
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY))
            return;
        int left = static_cast<int>(std::floor(minX - pad));
        int top = static_cast<int>(std::floor(minY - pad));
        int width = std::min(static_cast<int>(std::ceil(maxX + pad)) - left, maximumShadowSide);
        int height = std::min(static_cast<int>(std::ceil(maxY + pad)) - top, maximumShadowSide);
        if (width <= 0 || height <= 0)
            return;

        SurfacePtr coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        {
            CairoPtr canvas(cairo_create(coverage.get()));
            cairo_matrix_t shifted = matrix;
            shifted.x0 -= left;
            shifted.y0 -= top;
            cairo_set_matrix(canvas.get(), &shifted);
            shape(canvas.get());
        }
        blur(coverage.get(), sigma);

        double dx = state.shadowOffset.width, dy = state.shadowOffset.height;
        double deviceDX = matrix.xx * dx + matrix.xy * dy;
        double deviceDY = matrix.yx * dx + matrix.yy * dy;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setSource(cr, state.shadowColor, style, unit(state.shadowOpacity));
        cairo_mask_surface(cr, coverage.get(), left + deviceDX, top + deviceDY);
        cairo_restore(cr);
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
    bool mayPaintWithin(const Layer& layer, View* view, const Rect& visible)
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
        if (!paintedExtent(layer, state, view, extent))
            return true;
        return extent && transform.apply(*extent).intersects(area);
    }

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
            view->draw(cr, bounds);
            cairo_restore(cr);
        }
        bool hasSubviews = view && !view->subviews().empty();
        if (!layer.sublayers().empty() || hasSubviews) {
            cairo_save(cr);
            if (state.masksToBounds)
                clipToBounds(cr, state);
            std::optional<Rect> visible = clipBox(cr);
            auto z = [](auto* item) { return item->model().zPosition; };
            for (Layer* sublayer : backToFront(layer.sublayers(), z)) {
                if (!visible || mayPaintWithin(*sublayer, sublayer->view(), *visible))
                    drawTree(cr, *sublayer, sublayer->view(), style, false);
            }
            if (hasSubviews) {
                auto viewZ = [](View* item) { return item->layer()->model().zPosition; };
                for (View* subview : backToFront(view->subviews(), viewZ)) {
                    if (!visible || mayPaintWithin(*subview->layer(), subview, *visible))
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

    void drawWithShadow(
        cairo_t* cr, const Layer& layer, const LayerState& state, View* view, InterfaceStyle style)
    {
        if (state.shadowPath) {
            Rect path = *state.shadowPath;
            LayerState outline = state;
            outline.bounds = path;
            paintShadow(cr, state, style, path, [&](cairo_t* canvas) {
                Renderer::addRoundedRect(canvas, path, cornerRadius(outline), state.maskedCorners);
                cairo_fill(canvas);
            });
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
        if (opacity < 1)
            cairo_push_group(cr);
        if (mask)
            cairo_push_group(cr);

        if (castsShadow(state, style))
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
        if (opacity < 1) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, opacity);
        }
        cairo_restore(cr);
    }

    double effectiveScale(double scale)
    {
        return scale > 0 && std::isfinite(scale) ? scale : Screen::main().scale();
    }

    std::shared_ptr<Image> canvas(const Size& size, double scale)
    {
        double width = std::ceil(std::abs(size.width) * scale - 1e-6);
        double height = std::ceil(std::abs(size.height) * scale - 1e-6);
        if (!(width >= 1 && height >= 1 && width < 1e5 && height < 1e5))
            return nullptr;
        return Image::create(static_cast<int>(width), static_cast<int>(height), scale);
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

void Renderer::draw(cairo_t* cr, View& view)
{
    if (!cr)
        return;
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
    drawTree(cr, layer, layer.view(), style, true);
}

std::shared_ptr<Image> Renderer::render(View& view, double scale)
{
    scale = effectiveScale(scale);
    view.layoutIfNeeded();
    auto image = canvas(view.bounds().size, scale);
    if (!image)
        return nullptr;
    {
        CairoPtr cr(cairo_create(image->cairoSurface()));
        cairo_scale(cr.get(), scale, scale);
        draw(cr.get(), view);
    }
    cairo_surface_flush(image->cairoSurface());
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
