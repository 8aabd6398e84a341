#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Font;
}

// CSS font descriptions (family, size, weight, style, variant and the "font" shorthand) resolved
// to the toolkit's fonts, and downloaded font files registered under a CSS family name so that
// later descriptions can use them (the family table: family -> its font at 16 points). Its users:
// the icon toast's glyphs and the bridge's font faces, the native pages' text and style sheets.
// Main thread only.
class XQFont {
public:
    // Turns a CSS length text into points (the native page engine passes its unit conversion);
    // without one, the number the text begins with.
    using SizeConverter = std::function<double(std::string_view)>;
    // A style as the native pages give it: camel-case property names to value texts.
    using StyleDictionary = std::map<std::string, std::string, std::less<>>;
    // One OpenType-style feature setting of a variant: the platform's feature type and selector.
    struct FontFeature {
        int type = 0;
        int selector = 0;
        bool operator==(const FontFeature&) const = default;
    };

    // Whether the font manager accepted the file (false for bytes that are no font and for a font
    // registered before). With a family, the file's face is kept under it whatever the answer,
    // when the bytes are a font.
    static bool registerFont(const std::vector<uint8_t>& data, const std::optional<std::string>& fontFamily);
    static std::shared_ptr<ui::Font> cachedFont(const std::string& fontFamily);
    // Written only when both are given.
    static void setCachedFont(const std::shared_ptr<ui::Font>& font, const std::string& fontFamily);

    // The weight a face's name ends with ("...bold" 0.4, "...light" -0.4 ...), else its own.
    static double weightOfFont(const ui::Font& font);
    // "normal", "bold", "bolder", "lighter", "100" ... "900" to the toolkit's weights.
    static const std::map<std::string, double, std::less<>>& fontWeightMap();
    // 0 for a text outside the map.
    static double fontWeightWithStyle(std::string_view text);
    static bool isItalicFont(const ui::Font& font);
    static bool isCondensedFont(const ui::Font& font);
    // "italic" and "oblique" are italic; everything else is not.
    static bool styleIsItalic(const std::optional<std::string>& text);
    static const std::map<std::string, double, std::less<>>& fontStretchMap();
    static std::shared_ptr<ui::Font> cachedSystemFont(double size, float weight);
    // "small-caps", "oldstyle-nums", "lining-nums", "tabular-nums", "proportional-nums".
    static std::optional<FontFeature> fontVariantDescriptor(std::string_view variant);
    // The OpenType tag a feature setting of the variant table turns on ("smcp" for small
    // capitals); empty for another setting.
    static std::string openTypeTagOf(const FontFeature& feature);
    static bool isValidFontStyle(std::string_view text);
    static bool isValidFontVariant(std::string_view text);
    static bool isValidFontWeight(std::string_view text);
    static bool isValidFontStretch(std::string_view text);
    // The family of the system font at 16 points.
    static const std::string& defaultFamily();

    // The "font" shorthand: style, variant, weight (and stretch) words, then the size (a line
    // height after "/" ignored) as the second-to-last word and the family as the last. Null for
    // fewer than two words.
    static std::shared_ptr<ui::Font> fontWithDomString(
        std::string_view text, const SizeConverter& convertSize = {});
    // "fontFamily", "fontSize", "fontWeight", "fontStyle", "fontVariant" over `base`; null when the
    // style has none of them (a size of 0 counting as none).
    static std::shared_ptr<ui::Font> updateFont(const std::shared_ptr<ui::Font>& base,
        const StyleDictionary& style, const SizeConverter& convertSize = {});
    // The face of the family nearest the wanted weight and traits; a size of 0 keeps the base
    // font's (16 without one); a scale other than 1 multiplies the size (rounded).
    static std::shared_ptr<ui::Font> updateFont(const std::shared_ptr<ui::Font>& base,
        const std::optional<std::string>& family, double size, const std::optional<std::string>& weight,
        const std::optional<std::string>& style, const std::optional<std::string>& variant,
        double scaleMultiplier);
};
