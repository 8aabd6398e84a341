/*
 * Resolves CSS-like font descriptions to platform fonts. A shorthand string or a style dictionary
 * is split into family, size, weight, style and variant, and both end in the longest updateFont,
 * which picks the face. There the values come from a base font or the defaults, and given texts
 * override them. System fonts come from a cache by size and weight, while other families are
 * searched face by face for the nearest weight. Families registered under a name of the caller's
 * choosing are kept in a table that updateFont consults when the system does not know the name.
 */
#include "XQEngine/elements/XQFont.h"

#include "platform/base/Numbers.h"
#include "platform/ui/Font.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The size used when neither the text nor a base font gives one, and the size at which registered
// fonts are stored; updateFont resizes them on use.
constexpr double tableSize = 16;

std::map<std::string, std::shared_ptr<ui::Font>>& customFonts()
{
    static std::map<std::string, std::shared_ptr<ui::Font>> table;
    return table;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string trimmed(std::string_view text, std::string_view characters)
{
    size_t start = text.find_first_not_of(characters);
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(characters);
    return std::string(text.substr(start, end - start + 1));
}

// Cuts the fraction off, so 14.9 becomes 14. Text that gives no finite number becomes 0, which
// updateFont reads as "no size given".
double convertSize(const XQFont::SizeConverter& converter, std::string_view text)
{
    double size
        = converter ? converter(text) : base::boundedNumber(text, base::NumberKind::Length).value_or(0);
    return std::isfinite(size) ? std::trunc(size) : 0;
}

std::string withoutSurroundingQuotes(const std::string& text)
{
    if (text.size() >= 2
        && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        return text.substr(1, text.size() - 2);
    return text;
}

// The pointer leads into the dictionary itself and is good only while that lives unchanged.
const std::string* find(const XQFont::StyleDictionary& style, std::string_view key)
{
    auto found = style.find(key);
    return found == style.end() ? nullptr : &found->second;
}

} // namespace

bool XQFont::registerFont(const std::vector<uint8_t>& data, const std::optional<std::string>& fontFamily)
{
    ui::FontRegistration registration = fontFamily && !fontFamily->empty()
        ? ui::Font::registerFont(data, *fontFamily)
        : ui::Font::registerFont(data);
    if (!registration.isFont)
        return false;
    // Whether the family is stored depends on the data being a font, not on the registration
    // having succeeded. The face is looked up by its full name, because the caller's family name
    // may be unknown to the system.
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

// The end of the face name decides before the weight the font reports: "PingFangSC-Semibold" gives
// 0.3. A name such as "Helvetica-BoldOblique" ends in none of the words and falls through to
// font.weight().
double XQFont::weightOfFont(const ui::Font& font)
{
    // Longer names first, so that "semibold" is not read as "bold" nor "ultralight" as "light".
    static constexpr std::array<std::pair<std::string_view, double>, 10> names { {
        { "ultralight", -0.8 },
        { "semibold", 0.3 },
        { "regular", 0 },
        { "normal", 0 },
        { "medium", 0.23 },
        { "light", -0.4 },
        { "heavy", 0.56 },
        { "black", 0.62 },
        { "thin", -0.6 },
        { "bold", 0.4 },
    } };
    std::string lower;
    // The cast matters: tolower is undefined for negative char values, which non-ASCII bytes can
    // be.
    for (char c : font.fontName())
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, weight] : names) {
        if (endsWith(lower, name))
            return weight;
    }
    return font.weight();
}

// Maps CSS weights to the platform's scale, where 0 is regular. "bolder" and "lighter" are fixed
// values here, not steps from a parent's weight. The transparent comparison lets a string_view be
// looked up without making a string.
const std::map<std::string, double, std::less<>>& XQFont::fontWeightMap()
{
    static const std::map<std::string, double, std::less<>> map { { "normal", 0 }, { "bold", 0.4 },
        { "bolder", 0.56 }, { "lighter", -0.6 }, { "100", -0.8 }, { "200", -0.6 }, { "300", -0.4 },
        { "400", 0 }, { "500", 0.23 }, { "600", 0.3 }, { "700", 0.4 }, { "800", 0.56 }, { "900", 0.62 } };
    return map;
}

// An unknown weight counts as regular, the same 0 that "normal" and "400" give.
double XQFont::fontWeightWithStyle(std::string_view text)
{
    auto found = fontWeightMap().find(text);
    return found == fontWeightMap().end() ? 0 : found->second;
}

bool XQFont::isItalicFont(const ui::Font& font)
{
    return font.isItalic();
}

bool XQFont::isCondensedFont(const ui::Font& font)
{
    return font.isCondensed();
}

bool XQFont::styleIsItalic(const std::optional<std::string>& text)
{
    return text && (*text == "italic" || *text == "oblique");
}

const std::map<std::string, double, std::less<>>& XQFont::fontStretchMap()
{
    static const std::map<std::string, double, std::less<>> map { { "normal", 1 },
        { "semi-condensed", 0.875 }, { "condensed", 0.75 }, { "extra-condensed", 0.625 },
        { "ultra-condensed", 0.5 }, { "semi-expanded", 1.125 }, { "expanded", 1.25 },
        { "extra-expanded", 1.5 }, { "ultra-expanded", 2 } };
    return map;
}

std::shared_ptr<ui::Font> XQFont::cachedSystemFont(double size, float weight)
{
    static std::map<std::string, std::shared_ptr<ui::Font>> cache;
    char key[64];
    // Size and weight are rounded into the key, so 16 points at weight 0.4 is stored as
    // "16.0/0.40". Requests that round to the same key share the font made for the first of them.
    std::snprintf(key, sizeof key, "%.1f/%.2f", size, static_cast<double>(weight));
    auto& slot = cache[key];
    // A null font leaves the slot empty, so the next call tries again.
    if (!slot)
        slot = ui::Font::systemFont(size, weight);
    return slot;
}

// "normal" is not in the table and gives no feature, which leaves the face as it is.
std::optional<XQFont::FontFeature> XQFont::fontVariantDescriptor(std::string_view variant)
{
    static constexpr std::array<std::pair<std::string_view, FontFeature>, 5> table { {
        { "small-caps", { 37, 1 } },
        { "oldstyle-nums", { 21, 0 } },
        { "lining-nums", { 21, 1 } },
        { "tabular-nums", { 6, 0 } },
        { "proportional-nums", { 6, 1 } },
    } };
    for (const auto& [name, feature] : table) {
        if (name == variant)
            return feature;
    }
    return std::nullopt;
}

std::string XQFont::openTypeTagOf(const FontFeature& feature)
{
    // The platform's feature type and selector pairs of the variant table, as OpenType tags.
    if (feature == FontFeature { 37, 1 })
        return "smcp";
    if (feature.type == 21)
        return feature.selector == 0 ? "onum" : "lnum";
    if (feature.type == 6)
        return feature.selector == 0 ? "tnum" : "pnum";
    return {};
}

bool XQFont::isValidFontStyle(std::string_view text)
{
    return text == "normal" || text == "italic" || text.starts_with("oblique");
}

// Narrower than the feature table: the shorthand takes only these two, while the number variants
// reach updateFont through the style dictionary.
bool XQFont::isValidFontVariant(std::string_view text)
{
    return text == "normal" || text == "small-caps";
}

bool XQFont::isValidFontWeight(std::string_view text)
{
    return fontWeightMap().contains(text);
}

bool XQFont::isValidFontStretch(std::string_view text)
{
    return fontStretchMap().contains(text) || endsWith(text, "%");
}

const std::string& XQFont::defaultFamily()
{
    // Worked out once and kept. The size is of no importance here, as only the family name is
    // read.
    static const std::string family = [] {
        auto font = ui::Font::systemFont(16);
        return font ? font->familyName() : ui::Font::systemFamilyName();
    }();
    return family;
}

std::shared_ptr<ui::Font> XQFont::fontWithDomString(std::string_view text, const SizeConverter& converter)
{
    // The shorthand: [style] [variant] [weight] [stretch] size[/line-height] family, family, ...
    // The keywords come in any order; the first other word is the size; everything after the size
    // (and its line height) is the family list, whose names may be quoted and hold spaces.
    size_t at = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    auto skipSpaces = [&] {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    };
    // A word ends at a space outside parentheses (a size may be a calc()).
    auto nextWord = [&] {
        skipSpaces();
        size_t start = at;
        int depth = 0;
        for (; at < text.size() && (depth > 0 || !isSpace(text[at])); ++at) {
            if (text[at] == '(')
                ++depth;
            else if (text[at] == ')' && depth > 0)
                --depth;
        }
        return text.substr(start, at - start);
    };
    std::optional<std::string> style, variant, weight, stretch;
    std::string_view sizeWord;
    for (;;) {
        std::string word(nextWord());
        // The text ended before a size was met, as in "bold italic", so there is no font to make.
        if (word.empty())
            return nullptr;
        // Each slot is filled once, in this order, and "normal" fits all four. In "normal normal
        // bold 14px Arial" the first two words fill style and variant, and "bold" then goes to the
        // weight.
        if (!style && isValidFontStyle(word))
            style = word;
        else if (!variant && isValidFontVariant(word))
            variant = word;
        else if (!weight && isValidFontWeight(word))
            weight = word;
        else if (!stretch && isValidFontStretch(word))
            stretch = word; // recognised, not used
        else {
            // Taken from text rather than from word, because word ends with this pass of the loop
            // and the view is read after it.
            sizeWord = text.substr(at - word.size(), word.size());
            break;
        }
    }
    // For "14px/1.5 Arial" the slash is at 4, so "14px" is converted and the line height has
    // already gone with the word. With no slash, substr takes the whole word.
    size_t slash = sizeWord.find('/');
    double size = convertSize(converter, sizeWord.substr(0, slash));
    // The line height, given as "/1.5", "/ 1.5" or " / 1.5" after the size, is skipped.
    if (slash == std::string_view::npos) {
        skipSpaces();
        if (at < text.size() && text[at] == '/') {
            ++at;
            skipSpaces();
            nextWord();
        }
    } else if (slash + 1 == sizeWord.size()) {
        nextWord();
    }
    // The families: the first the system has, else the first named.
    std::vector<std::string> families;
    std::string current;
    char quote = 0;
    // The quote variable remembers which mark opened the name, so the other mark inside it is
    // ordinary text. Spaces within a name stay and only its ends are trimmed.
    for (char c : text.substr(at)) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                current += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            families.push_back(trimmed(current, " \t\n\r\f"));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last name has no comma after it and is added here. Empty names, as from
    // "Arial,,Helvetica", are then dropped.
    families.push_back(trimmed(current, " \t\n\r\f"));
    std::erase_if(families, [](const std::string& family) { return family.empty(); });
    if (families.empty())
        return nullptr;
    // The first name stays as the fallback because updateFont can still resolve it as a face name
    // or a registered family.
    std::optional<std::string> family = families.front();
    for (const std::string& candidate : families) {
        if (!ui::Font::fontNamesForFamily(candidate).empty()) {
            family = candidate;
            break;
        }
    }
    // There is no base, so a size that came out as 0 becomes 16 points.
    return updateFont(nullptr, family, size, weight, style, variant, 1);
}

std::shared_ptr<ui::Font> XQFont::updateFont(
    const std::shared_ptr<ui::Font>& base, const StyleDictionary& style, const SizeConverter& converter)
{
    std::optional<std::string> family;
    if (const std::string* value = find(style, "fontFamily"))
        family = withoutSurroundingQuotes(*value);
    double size = 0;
    if (const std::string* value = find(style, "fontSize"))
        size = convertSize(converter, *value);
    auto text = [&style](std::string_view key) {
        const std::string* value = find(style, key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    auto weight = text("fontWeight");
    auto fontStyle = text("fontStyle");
    auto variant = text("fontVariant");
    // Null means the style says nothing about the font. A size that is not above 0 does not count
    // as saying something.
    if (!family && !(size > 0) && !weight && !fontStyle && !variant)
        return nullptr;
    return updateFont(base, family, size, weight, fontStyle, variant, 1);
}

std::shared_ptr<ui::Font> XQFont::updateFont(const std::shared_ptr<ui::Font>& base,
    const std::optional<std::string>& familyText, double size, const std::optional<std::string>& weightText,
    const std::optional<std::string>& styleText, const std::optional<std::string>& variant, double scale)
{
    // Last, over the face resolved: the variant's one feature setting, when the table has it.
    auto withVariant = [&variant](std::shared_ptr<ui::Font> font) {
        auto feature = variant ? fontVariantDescriptor(*variant) : std::nullopt;
        if (!font || !feature)
            return font;
        auto featured = font->withFeature(openTypeTagOf(*feature));
        return featured ? featured : font;
    };
    std::string family = defaultFamily();
    double baseSize = tableSize;
    double weight = 0;
    bool italic = false;
    bool condensed = false;
    if (base) {
        if (!base->familyName().empty())
            family = base->familyName();
        baseSize = base->pointSize() != 0 ? base->pointSize() : tableSize;
        weight = weightOfFont(*base);
        italic = base->isItalic();
        condensed = base->isCondensed();
    }
    double pointSize = size > 0 ? size : baseSize;
    // Only a scaled size is rounded: 15 at a scale of 1.5 is 22.5 and becomes 23. A scale of 0 or
    // below is ignored.
    if (scale > 0 && scale != 1)
        pointSize = std::round(pointSize * scale);
    if (familyText) {
        // Only the first family of a list is used: "Arial", serif in double quotes is cut at the
        // comma and loses its quotes, leaving Arial. Without a comma the whole text is taken.
        std::string first = familyText->substr(0, familyText->find(','));
        std::string unquoted;
        for (char c : first) {
            if (c != '"')
                unquoted += c;
        }
        family = trimmed(unquoted, " \t");
    }
    // A given style replaces the base's, so "normal" turns an italic base upright.
    if (styleText)
        italic = styleIsItalic(styleText);
    if (weightText)
        weight = fontWeightWithStyle(*weightText);

    if (family == defaultFamily() || family == "System") {
        auto font = cachedSystemFont(pointSize, static_cast<float>(weight));
        // Traits go on after the lookup because the cache key holds only size and weight; an
        // italic kept there would also answer upright requests.
        if (font && (italic || condensed))
            font = font->withTraits(italic, condensed);
        return withVariant(font);
    }

    std::shared_ptr<ui::Font> candidate;
    bool match = false;
    // The name is not a family the system knows, so it is tried as a single face and then in the
    // table of registered fonts.
    if (ui::Font::fontNamesForFamily(family).empty()) {
        auto found = ui::Font::fontWithName(family, pointSize);
        if (!found) {
            if (auto cached = cachedFont(family))
                found = cached->withSize(pointSize);
        }
        if (found) {
            // Moves on to the face's own family so the search below can see its siblings.
            // "Helvetica-Bold" without a weight text takes 0.4 from its name and stays bold, while
            // a weight of "normal" makes the search look for a face near 0.
            family = found->familyName();
            if (!weightText)
                weight = weightOfFont(*found);
            if (!styleText)
                italic = found->isItalic();
            condensed = found->isCondensed();
            candidate = found;
        } else {
            // Nothing goes by this name. The family is unchanged and has no faces, so the search
            // below is empty and the system font stands.
            candidate = ui::Font::systemFont(pointSize, weight);
        }
        // Keeps the face found by name from being replaced by the family's first face when no
        // sibling has the wanted slant and width.
        match = true;
    } else {
        // Only a stopgap: the base survives the search just when not one face of the family can be
        // made.
        candidate = base;
    }

    std::shared_ptr<ui::Font> first;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& name : ui::Font::fontNamesForFamily(family)) {
        auto face = ui::Font::fontWithName(name, pointSize);
        if (!face)
            continue;
        if (!first)
            first = face;
        double distance = std::fabs(weightOfFont(*face) - weight);
        // Slant and width must agree exactly, and weight only decides among those that do. For
        // 0.3, a medium face at 0.23 is 0.07 away and beats a bold one at 0.4, which is 0.1 away.
        // On a tie the earlier face stays.
        if (face->isItalic() == italic && face->isCondensed() == condensed && distance < best) {
            candidate = face;
            match = true;
            best = distance;
        }
    }
    // No face has the wanted slant and width, so the right family in another style is preferred to
    // the base font.
    if (!match && first)
        candidate = first;
    if (!candidate)
        candidate = first ? first : ui::Font::systemFont(pointSize);
    else if (candidate->pointSize() != pointSize)
        candidate = candidate->withSize(pointSize);
    return withVariant(candidate);
}
