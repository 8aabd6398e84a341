#pragma once

// Owners for Cairo's objects, for the sources that draw. Brings in <cairo.h>.

#include "platform/base/Owned.h"

#include <cairo.h>

namespace ui {

using CairoPtr = base::Owned<cairo_t, cairo_destroy>;
using SurfacePtr = base::Owned<cairo_surface_t, cairo_surface_destroy>;
using PatternPtr = base::Owned<cairo_pattern_t, cairo_pattern_destroy>;

} // namespace ui
