#pragma once

#include "native/components/basic/canvas/QNTCanvasRenderingContext2DModel.h"
#include "platform/base/Value.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
class QNTCanvasGradient;
class QNTPageContext;
namespace ui {
class Image;
}

// What a 2D context asks of the canvas that owns it.
class QNTCanvasRenderingContext2DDelegate {
public:
    virtual ~QNTCanvasRenderingContext2DDelegate() = default;
    // The bitmap changed: show it again.
    virtual void setNeedsDisplay() = 0;
    // The picture of the page's component with that ref, or null.
    virtual std::shared_ptr<ui::Image> imageForComponent(const std::string& ref) = 0;
};

// The drawing engine of a canvas: the HTML canvas 2D operations, each named by an action and
// taking the action's argument array, drawn at once into an RGBA bitmap of the painting size
// (made by the first drawing step). Row 0 of the bitmap is the canvas's top. Main thread.
class QNTCanvasRenderingContext2D {
public:
    explicit QNTCanvasRenderingContext2D(const std::shared_ptr<QNTPageContext>& pageContext);
    ~QNTCanvasRenderingContext2D();
    QNTCanvasRenderingContext2D(const QNTCanvasRenderingContext2D&) = delete;
    QNTCanvasRenderingContext2D& operator=(const QNTCanvasRenderingContext2D&) = delete;

    void setDelegate(std::weak_ptr<QNTCanvasRenderingContext2DDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }

    // Changing it discards the bitmap (the canvas shows blank until it is drawn on again). A bitmap
    // is at most base::limits::maxSurfaceSide pixels a side: a larger painting size gives none (as
    // a size of 0 does).
    void setPaintingSize(const ui::Size& size);
    const ui::Size& paintingSize() const { return m_paintingSize; }
    double bitmapScale() const { return m_bitmapScale; }
    bool hasBitmap() const { return m_surface != nullptr; }

    // Draws the bitmap scaled into `rect`; nothing without a bitmap.
    void drawRect(const ui::Rect& rect, cairo_t* cr);
    // The picture as an image of the painting size at scale 1; null without a bitmap.
    std::shared_ptr<ui::Image> toImage();
    // Asks the delegate to show the bitmap again.
    void flush();

    // |w| x |h| pixels (w and h cut toward zero; a negative extent reaches back from x or y) as
    // R, G, B, A bytes (premultiplied), rows from the top; outside the bitmap 0, 0, 0, 0. Nothing
    // without a bitmap, or for more than base::limits::maxSurfaceSide pixels a side.
    std::optional<std::vector<uint8_t>> getImageData(const ui::Rect& rect);
    // Draws w x h pixels of premultiplied R, G, B, A bytes at (x, y) through the current state;
    // pixels outside the dirty rectangle are left out; bytes missing at the end count as
    // transparent.
    void putImageData(std::span<const uint8_t> bytes, const ui::Rect& rect, const ui::Rect& dirtyRect);

    // The action names; whether a name is one of them.
    static const std::vector<std::string_view>& actionNames();
    static bool isActionName(std::string_view name);
    // Runs the action of that name with its argument array; false for a name that is none.
    bool perform(std::string_view name, const base::Value& args);
    // The action of a name, looked up once for many runs (null for a name that is none), and a
    // run of it.
    using Action = void (QNTCanvasRenderingContext2D::*)(const base::Value&);
    static Action action(std::string_view name);
    void perform(Action action, const base::Value& args) { (this->*action)(args); }

    QNTCanvasRenderingContext2DModel& model() { return m_stateModels[m_stateIndex]; }
    size_t stateModelCount() const { return m_stateModels.size(); }

    // Reached by no action.
    const std::vector<double>& getLineDash() { return model().lineDashs; }
    std::shared_ptr<QNTCanvasGradient> createRadialGradient(double x0, double y0, double r0, double x1,
        double y1, double r1);
    std::shared_ptr<QNTCanvasGradient> createLinearGradient(double x0, double y0, double x1, double y1);

    struct GraphicsState;

private:
    // Makes the bitmap when there is none: false when none can be made.
    bool ensureBitmap();
    void discardBitmap();
    GraphicsState& graphicsState();
    // Runs `draw` as one drawing step, with the shadow of the state when it has one.
    template <typename Draw> void drawStep(Draw&& draw);
    // Runs `draw` with the current path set aside (operations that do not consume the path).
    template <typename Draw> void withOwnPath(Draw&& draw);
    void applyShadow();
    void updateBaselineOffset();
    // The blurred shadow of the drawing in `layer` (an image surface of device pixels).
    void drawShadow(cairo_t* cr, cairo_surface_t* layer, const GraphicsState& state);
    void applyLineDash();
    void setSourceColor(const ui::Color& color);
    void fillCurrentPath(bool evenOdd);
    void fillGradient(const QNTCanvasGradient& gradient);
    void drawText(const base::Value& args, bool stroke);
    // Multiplies the transform by `matrix` when the result stays finite and invertible (both ways);
    // false, with the transform left as it was, otherwise.
    bool applyTransform(const double* matrix);
    // Whether the transform multiplied by `matrix` stays finite and invertible.
    bool acceptsTransform(const double* matrix) const;
    // Adds the rectangle to the path. One reaching beyond Cairo's fixed-point range is first cut,
    // in device space, to the bitmap grown by `margin` pixels, so that its visible part is drawn.
    void addRectangle(double x, double y, double width, double height, double margin);
    // The user-space point (x, y) moved, in device space, into Cairo's fixed-point range
    // (base::limits::maxLength pixels either way), where path points must lie.
    void keepInRange(double& x, double& y);
    // Adds an arc as cairo_arc does; one reaching beyond Cairo's range as lines, fine only where
    // they pass over the bitmap.
    void addArc(double xc, double yc, double radius, double start, double end, bool anticlockwise);
    // The device pixels by which a stroke (with `stroke`) or a shadow reaches beyond its shape.
    double drawingReach(bool stroke);
    // A context fallen into Cairo's error state draws nothing ever after: the context is made anew
    // on the same bitmap, with the saved levels and what is known of their state put back.
    void recoverFromError();
    // Puts the known state of save level `level` (transform, line settings, dash, operator) on
    // the context.
    void applyKnownState(size_t level);

    // Actions.
    void beginPath(const base::Value& args);
    void closePath(const base::Value& args);
    void moveTo(const base::Value& args);
    void lineTo(const base::Value& args);
    void quadraticCurveTo(const base::Value& args);
    void bezierCurveTo(const base::Value& args);
    void arc(const base::Value& args);
    void arcTo(const base::Value& args);
    void rect(const base::Value& args);
    void fill(const base::Value& args);
    void stroke(const base::Value& args);
    void clip(const base::Value& args);
    void fillRect(const base::Value& args);
    void strokeRect(const base::Value& args);
    void clearRect(const base::Value& args);
    void fillText(const base::Value& args);
    void strokeText(const base::Value& args);
    void drawImage(const base::Value& args);
    void save(const base::Value& args);
    void restore(const base::Value& args);
    void rotate(const base::Value& args);
    void scale(const base::Value& args);
    void translate(const base::Value& args);
    void transform(const base::Value& args);
    void setTransform(const base::Value& args);
    void setLineDash(const base::Value& args);
    void createLinearGradientAction(const base::Value& args);
    void ignore(const base::Value& args);
    void fillStyle(const base::Value& args);
    void strokeStyle(const base::Value& args);
    void font(const base::Value& args);
    void globalAlpha(const base::Value& args);
    void globalCompositeOperation(const base::Value& args);
    void imageSmoothingEnabled(const base::Value& args);
    void imageSmoothingQuality(const base::Value& args);
    void lineCap(const base::Value& args);
    void lineJoin(const base::Value& args);
    void lineWidth(const base::Value& args);
    void miterLimit(const base::Value& args);
    void lineDashOffset(const base::Value& args);
    void shadowBlur(const base::Value& args);
    void shadowOffsetX(const base::Value& args);
    void shadowOffsetY(const base::Value& args);
    void shadowColor(const base::Value& args);
    void textAlign(const base::Value& args);
    void textBaseline(const base::Value& args);

    std::weak_ptr<QNTCanvasRenderingContext2DDelegate> m_delegate;
    std::weak_ptr<QNTPageContext> m_pageContext;
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_context { nullptr };
    std::vector<QNTCanvasRenderingContext2DModel> m_stateModels;
    size_t m_stateIndex { 0 };
    double m_bitmapScale { 1 };
    ui::Size m_paintingSize { 300, 150 };
    std::vector<GraphicsState> m_graphicsStates;
};
