#pragma once

typedef struct _cairo cairo_t;

namespace ui {

// What lies behind the drawing going on in a context. The renderer draws some layers into bitmaps
// of their own and composites them afterwards; a view drawing inside such a bitmap (a blur view)
// still needs what was drawn behind it. While a scope is alive, the bitmap being drawn has its
// pixel (0, 0) at device pixel (x, y) of `parent`, whose target (and group) hold what lies behind.
// Scopes nest as the bitmaps do. Main thread only.
class RendererBackdrop {
public:
    RendererBackdrop(cairo_t* parent, int x, int y);
    ~RendererBackdrop();
    RendererBackdrop(const RendererBackdrop&) = delete;
    RendererBackdrop& operator=(const RendererBackdrop&) = delete;

    // Paints what lies behind the drawing of `cr` into `canvas`, whose pixel (0, 0) is device
    // pixel (x, y) of `cr`: what the enclosing bitmaps were drawn over, outermost first, then
    // what `cr`'s target and group hold. Past the edge of the outermost surface its edge pixels
    // repeat.
    static void paint(cairo_t* cr, cairo_t* canvas, int x, int y);
};

} // namespace ui
