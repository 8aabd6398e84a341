#pragma once

#include "platform/base/Result.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class Image;
class View;

// Draws view and layer trees with Cairo, as the screen would show them: for every layer, back to
// front, its shadow, background (rounded by its corner radius), contents image (placed by its
// gravity), its view's draw() (clipped to the bounds), its own sublayers and its view's subviews
// (ordered by zPosition, clipped when it masks to bounds), then its border; all of it through the
// layer's mask and at its opacity. Hidden layers and what they hold are skipped. Layers are drawn
// as presented (running animations applied at the run loop's current time); dynamic colours
// resolve for each view's effective interface style.
//
// A tree is laid out (layoutIfNeeded) before it is drawn: its views, then their layers. Main
// thread only.
class Renderer {
public:
    // An image of what `view` shows within its bounds, at `scale` pixels per point (0: the
    // screen's scale). Null for an empty view. The last picture of the view is kept: the next one
    // draws again only the pixels of layers that changed, came or went since (see Statistics),
    // over that very picture once its caller has let go of it (a picture still held is never
    // drawn over).
    static std::shared_ptr<Image> render(View& view, double scale = 0);
    // Every visible window of the application, lowest level first, on the screen's bounds.
    static std::shared_ptr<Image> renderScreen(double scale = 0);
    // render() written as a PNG file (directories made as needed, the file replaced whole); the
    // reason when nothing could be written (an empty view among them).
    static base::Status writePNG(View& view, const std::string& path, double scale = 0);
    static base::Status writeScreenPNG(const std::string& path, double scale = 0);
    // An image already made, written the same way; a failure for a null image.
    static base::Status writePNG(const std::shared_ptr<Image>& image, const std::string& path);

    // Draws the tree into `cr` with the top-left corner of the view's bounds at the context's
    // origin (the context's user space in points).
    static void draw(cairo_t* cr, View& view);
    // The same for a free-standing layer tree; colours resolve for `style`. A tree that may be
    // changed is laid out (Layer::layoutIfNeeded) first.
    static void draw(cairo_t* cr, const Layer& layer, InterfaceStyle style = InterfaceStyle::Light);
    static void draw(cairo_t* cr, Layer& layer, InterfaceStyle style = InterfaceStyle::Light);

    // Layers drawn through bitmaps of their own (a shadow that follows what the layer shows, an
    // opacity below 1, a mask) keep those bitmaps: while nothing in the layer's tree changes (its
    // layers' presented state, its views' interface style and what their draw() paints, looked at
    // once a frame) they are composited again instead of being drawn. The counts since
    // the last reset: layers drawn into their bitmaps, layers composited from kept bitmaps,
    // shadows blurred, views' draw() calls, and pixels of render()'s canvases drawn (the damage
    // when a kept picture served).
    struct Statistics {
        uint64_t layersDrawn = 0;
        uint64_t layersComposited = 0;
        uint64_t shadowsBlurred = 0;
        uint64_t viewsDrawn = 0;
        uint64_t pixelsDrawn = 0;
    };
    static Statistics statistics();
    static void resetStatistics();
    // Lets go of every kept bitmap and picture (the next frame draws every layer anew).
    static void discardKeptBitmaps();

    // The outline of a rounded rectangle on `cr`'s current path: corners in `corners` (LayerCorner
    // bits) rounded by `radius`, which is limited to half the shorter side.
    static void addRoundedRect(cairo_t* cr, const Rect& rect, double radius, unsigned corners = 15);
    // Blurs an A8 image surface in place the way shadows are blurred (close to a Gaussian of
    // `sigma` pixels; the surface's edges count as transparent). Other formats are left as they are.
    static void boxBlur(cairo_surface_t* surface, double sigma);
    // The rectangle an image of `imageSize` takes in `bounds` for `gravity`; it may stick out of
    // the bounds (the layer's masksToBounds clips it).
    static Rect contentsRect(const Rect& bounds, const Size& imageSize, ContentsGravity gravity);
};

} // namespace ui
