#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Font;
}

// Registers downloaded font files under a CSS family name so that later font descriptions can
// use them, and keeps the table of those families (family -> its font at 16 points). Its users:
// the icon toast's glyphs and the bridge's font faces here, the native pages' text and style
// sheets later. Main thread only.
class XQFont {
public:
    // Whether the font manager accepted the file (false for bytes that are no font and for a font
    // registered before). With a family, the file's face is kept under it whatever the answer,
    // when the bytes are a font.
    static bool registerFont(const std::vector<uint8_t>& data, const std::optional<std::string>& fontFamily);
    static std::shared_ptr<ui::Font> cachedFont(const std::string& fontFamily);
    // Written only when both are given.
    static void setCachedFont(const std::shared_ptr<ui::Font>& font, const std::string& fontFamily);
};
