/*
 * Maps icon names to one-character UTF-8 strings and supplies the font that draws them. The text
 * and the font are fetched separately, and a label needs both: the code points lie in the
 * private-use area, so another font has no agreed glyph for them.
 */
#include "XQEngine/elements/QNTIconFont.h"

#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "platform/ui/Font.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<std::string_view, char32_t>, 15> iconCodes = { {
    { "success", 0xE614 },
    { "success_no_circle", 0xE635 },
    { "info", 0xE6AD },
    { "warn", 0xE621 },
    { "waiting", 0xE62A },
    { "cancel", 0xE64B },
    { "download", 0xE624 },
    { "search", 0xE60F },
    { "clear", 0xE600 },
    { "radio", 0xE605 },
    { "checkbox", 0xE694 },
    { "play", 0xE603 },
    { "pause", 0xE601 },
    { "fullScreen", 0xE646 },
    { "exitFullScreen", 0xEE1F },
} };

// Every code point of the table is a three-byte UTF-8 sequence.
std::string utf8(char32_t code)
{
    // Packs the top 4, middle 6 and low 6 bits into three bytes: 0xE614 gives EE 98 94. A code
    // below 0x800 or above 0xFFFF would need a different length.
    std::string text;
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
    return text;
}

} // namespace

std::optional<std::string> QNTIconFont::iconCodeWithType(std::string_view type)
{
    // Names match exactly, including case.
    for (const auto& [name, code] : iconCodes) {
        if (name == type)
            return utf8(code);
    }
    return std::nullopt;
}

std::string QNTIconFont::iconFontPath()
{
    return XQEngineResource::nativeEngineBundlePath() + "/iconfont.ttf";
}

std::shared_ptr<ui::Font> QNTIconFont::iconFontWithSize(double size)
{
    // Loaded once; a file that is missing or no font gives no font, now and later.
    static const std::shared_ptr<ui::Font> loaded = []() -> std::shared_ptr<ui::Font> {
        auto data = base::FileUtils::readBytes(iconFontPath());
        if (!data || data->empty())
            return nullptr;
        ui::FontRegistration registration = ui::Font::registerFont(*data);
        // The 17 is only a starting size; callers get a copy resized by withSize.
        return registration.isFont ? ui::Font::fontWithName(registration.fullName, 17) : nullptr;
    }();
    return loaded ? loaded->withSize(size) : nullptr;
}
