/*
 * Keeps a stack of the surfaces that nested offscreen drawing will later be composited onto, and
 * repaints them behind a drawing on request. Each scope object pushes one level when built and
 * pops the last when destroyed, so scopes must end in reverse order. Painting walks the shared
 * stack twice: inward to outward for offsets, then outward to inward for pixels.
 */
#include "platform/ui/RendererBackdrop.h"

#include "platform/ui/CairoOwners.h"

#include <cstddef>
#include <vector>

namespace ui {

namespace {

    struct BackdropLevel {
        cairo_surface_t* target = nullptr;
        cairo_surface_t* group = nullptr;
        int x = 0;
        int y = 0;
    };

    std::vector<BackdropLevel>& backdropLevels()
    {
        static std::vector<BackdropLevel> levels;
        return levels;
    }

    // Paints `surface` (drawn on in some device space) into `canvas`, whose pixel (0, 0) is that
    // space's pixel (x, y).
    void paintBackdropLevel(cairo_t* canvas, cairo_surface_t* surface, int x, int y, bool pad)
    {
        if (!surface)
            return;
        cairo_set_source_surface(canvas, surface, -x, -y);
        if (pad)
            cairo_pattern_set_extend(cairo_get_source(canvas), CAIRO_EXTEND_PAD);
        cairo_paint(canvas);
    }

} // namespace

RendererBackdrop::RendererBackdrop(cairo_t* parent, int x, int y)
{
    BackdropLevel level;
    if (parent) {
        // The level holds its own references, so both surfaces outlive the parent context if need
        // be; the destructor drops them.
        level.target = cairo_surface_reference(cairo_get_target(parent));
        cairo_surface_t* group = cairo_get_group_target(parent);
        // Without a pushed group Cairo returns the target itself here, and keeping it would paint
        // translucent pixels twice.
        level.group = group && group != level.target ? cairo_surface_reference(group) : nullptr;
    }
    level.x = x;
    level.y = y;
    // A null parent still pushes a level, because the destructor pops one regardless.
    backdropLevels().push_back(level);
}

RendererBackdrop::~RendererBackdrop()
{
    auto& levels = backdropLevels();
    if (levels.empty())
        return;
    BackdropLevel level = levels.back();
    levels.pop_back();
    if (level.target)
        cairo_surface_destroy(level.target);
    if (level.group)
        cairo_surface_destroy(level.group);
}

void RendererBackdrop::paint(cairo_t* cr, cairo_t* canvas, int x, int y)
{
    if (!cr || !canvas)
        return;
    const auto& levels = backdropLevels();
    // Where the canvas' pixel (0, 0) lies in each enclosing level's space, innermost last.
    std::vector<std::pair<int, int>> origins(levels.size());
    int ox = x, oy = y;
    // Offsets add up from the innermost level: with level x values 100 and 20 and a call x of 5,
    // the origins are 125 and 25.
    for (std::size_t i = levels.size(); i-- > 0;) {
        ox += levels[i].x;
        oy += levels[i].y;
        origins[i] = { ox, oy };
    }
    cairo_save(canvas);
    // The offsets are whole device pixels, so the canvas' own scale must not apply.
    cairo_identity_matrix(canvas);
    bool outermost = true;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        paintBackdropLevel(canvas, levels[i].target, origins[i].first, origins[i].second, outermost);
        paintBackdropLevel(canvas, levels[i].group, origins[i].first, origins[i].second, false);
        outermost = false;
    }
    cairo_surface_t* target = cairo_get_target(cr);
    cairo_surface_t* group = cairo_get_group_target(cr);
    paintBackdropLevel(canvas, target, x, y, outermost);
    if (group && group != target)
        paintBackdropLevel(canvas, group, x, y, false);
    cairo_restore(canvas);
}

} // namespace ui
