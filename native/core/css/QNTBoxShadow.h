#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <optional>
#include <string_view>

namespace ui {
class Layer;
}

// The "boxShadow" of a component as its layer's shadow: offset from the first two words, opacity
// 1, a blur word as radius (half of it), and a colour found by the word count. Lengths are plain
// numbers in points; the spread is not used, and "inset" draws no inner shadow.
struct QNTBoxShadow {
    ui::Size offset;
    double opacity = 1;
    double radius = 0;
    std::optional<ui::Color> color; // none: the layer keeps its shadow colour

    // Nothing for fewer than two words.
    static std::optional<QNTBoxShadow> parse(std::string_view text);
    void applyTo(ui::Layer& layer) const;
};
