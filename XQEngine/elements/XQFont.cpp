#include "XQEngine/elements/XQFont.h"

#include "platform/ui/Font.h"

#include <map>

namespace {

constexpr double tableSize = 16;

std::map<std::string, std::shared_ptr<ui::Font>>& customFonts()
{
    static std::map<std::string, std::shared_ptr<ui::Font>> table;
    return table;
}

} // namespace

bool XQFont::registerFont(const std::vector<uint8_t>& data, const std::optional<std::string>& fontFamily)
{
    ui::FontRegistration registration = fontFamily && !fontFamily->empty()
        ? ui::Font::registerFont(data, *fontFamily)
        : ui::Font::registerFont(data);
    if (!registration.isFont)
        return false;
    if (fontFamily && !fontFamily->empty()) {
        if (auto font = ui::Font::fontWithName(registration.fullName, tableSize))
            setCachedFont(font, *fontFamily);
    }
    return registration.registered;
}

std::shared_ptr<ui::Font> XQFont::cachedFont(const std::string& fontFamily)
{
    auto found = customFonts().find(fontFamily);
    return found == customFonts().end() ? nullptr : found->second;
}

void XQFont::setCachedFont(const std::shared_ptr<ui::Font>& font, const std::string& fontFamily)
{
    if (font && !fontFamily.empty())
        customFonts()[fontFamily] = font;
}
