/*
 * Cuts style text into pieces at fixed characters. parseStyle() splits a sheet at "}" and each
 * piece at "{", then hands the block to parseInlineStyle(), which splits at ";" and at the first
 * ":"; the resulting declarations go to each selector of the group. Quotes and brackets do not
 * protect a separator. The pieces are views, so the string they were cut from must outlive them.
 */
#include "native/core/css/QNTCSSParser.h"

#include "native/core/QNTStringUtils.h"

#include <vector>

namespace {

// Every piece between separators, empty ones included.
std::vector<std::string_view> splitAll(std::string_view text, char separator)
{
    // Text with n separators gives n + 1 pieces, so the result is never empty, even for empty
    // text; camelCaseName() relies on that when it takes the front piece.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string withoutImportant(std::string_view value)
{
    // Cuts out each occurrence but not the blanks around it: "red !important" leaves "red ", which
    // the caller trims.
    constexpr std::string_view important = "!important";
    std::string result;
    size_t start = 0;
    while (true) {
        size_t at = value.find(important, start);
        if (at == std::string_view::npos) {
            result.append(value.substr(start));
            return result;
        }
        result.append(value.substr(start, at - start));
        start = at + important.size();
    }
}

// What one stored declaration costs: its texts and about what a map entry of two strings takes.
size_t byteCount(const QNTStyleDictionary& declarations)
{
    size_t bytes = 0;
    for (auto& [name, value] : declarations)
        bytes += name.size() + value.size() + QNTCSSParser::entryOverhead;
    return bytes;
}

std::string clean(std::string_view text)
{
    // Trimming first brings quotes that have blanks around them to the ends, where unwrapping
    // looks for them.
    return QNTString::unwrap(QNTString::trim(text));
}

} // namespace

std::string QNTCSSParser::camelCaseName(std::string_view name)
{
    if (name.find('-') == std::string_view::npos)
        return std::string(name);
    // One leading dash goes. A second one leaves an empty first piece, so "--main-color" becomes
    // "MainColor".
    if (name.front() == '-')
        name.remove_prefix(1);
    auto parts = splitAll(name, '-');
    std::string result(parts.front());
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].empty())
            continue;
        char first = parts[i].front();
        if (first >= 'a' && first <= 'z')
            first = static_cast<char>(first - 'a' + 'A');
        result += first;
        result.append(parts[i].substr(1));
    }
    return result;
}

QNTStyleDictionary QNTCSSParser::parseInlineStyle(std::string_view text)
{
    QNTStyleDictionary style;
    for (std::string_view piece : splitAll(text, ';')) {
        size_t colon = piece.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view rawName = piece.substr(0, colon);
        std::string_view rawValue = piece.substr(colon + 1);
        // This looks at the untrimmed texts: "color:" is skipped, while "color: " goes on with an
        // empty value.
        if (rawName.empty() || rawValue.empty())
            continue;
        std::string name = clean(rawName);
        std::string value = clean(rawValue);
        if (value.find("!important") != std::string::npos)
            value = QNTString::trim(withoutImportant(value));
        if (name.find('-') != std::string::npos)
            name = camelCaseName(name);
        // A later declaration wins per longhand: a shorthand replaces the longhands before it.
        QNTStyle::declare(style, std::move(name), std::move(value));
    }
    return style;
}

QNTStyleRules QNTCSSParser::parseStyle(std::string_view text)
{
    QNTStyleRules rules;
    if (text.empty())
        return rules;
    std::string trimmed = QNTString::trim(text);
    size_t stored = 0;
    for (std::string_view piece : splitAll(trimmed, '}')) {
        auto parts = splitAll(piece, '{');
        // A plain rule has exactly one "{" in its piece; the text after the last "}" has none and
        // is skipped.
        if (parts.size() != 2)
            continue;
        std::string selectors = clean(parts[0]);
        std::string block = clean(parts[1]);
        if (selectors.empty() || block.empty())
            continue;
        QNTStyleDictionary declarations = parseInlineStyle(block);
        if (declarations.empty())
            continue;
        size_t bytes = byteCount(declarations);
        for (std::string_view selector : splitAll(selectors, ',')) {
            std::string key = clean(selector);
            if (key.empty())
                continue;
            // Every selector of a group keeps its own copy of the declarations, so a long group
            // before a long block multiplies the text; past the bound the rest is left out.
            stored += key.size() + entryOverhead + bytes;
            // Tested before storing, so the copy that would pass the bound is not added; the rules
            // stored so far are still returned.
            if (stored > maxStoredBytes)
                return rules;
            // The declarations are copied, not moved, as the next selector of the group needs them
            // too.
            auto [entry, inserted] = rules.try_emplace(std::move(key), declarations);
            if (!inserted)
                QNTStyle::cascade(entry->second, declarations);
        }
    }
    return rules;
}
