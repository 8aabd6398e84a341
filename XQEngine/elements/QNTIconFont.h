#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {
class Font;
}

// The engine's built-in icon font ("iconfont.ttf" of the native page engine's resources) and the
// code points of its icons in the private-use area. Main thread only.
class QNTIconFont {
public:
    // The one-character text (UTF-8) of the icon, or none for a name outside the table.
    static std::optional<std::string> iconCodeWithType(std::string_view type);
    // The icon font at `size`; null when its file cannot be loaded.
    static std::shared_ptr<ui::Font> iconFontWithSize(double size);
    // Where the font file is looked for.
    static std::string iconFontPath();
};
