/*
 * Turns JSON text into a Value in three steps: a scan that counts open brackets, a scan that
 * rewrites unpaired surrogate escapes, then the parser. Both scans only track whether they are
 * inside a string and do not validate, so malformed text passes through to the parser.
 */
#include "platform/base/Value.h"

#include "platform/base/ASCII.h"

namespace base {

bool isJSONNestedDeeperThan(std::string_view text, size_t limit)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // An escape takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth) {
            // The test of depth above keeps a stray closing bracket from wrapping the unsigned
            // count below zero.
            --depth;
        }
    }
    return false;
}

namespace {

    // The code unit of a "\uXXXX" escape starting at `at` (the backslash), or -1.
    int escapedUnit(std::string_view text, size_t at)
    {
        // The length test comes first, so a position at or past the end gives -1, as when a high
        // surrogate ends the text.
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
            return -1;
        int unit = 0;
        for (size_t i = at + 2; i < at + 6; ++i) {
            int digit = base::hexDigitValue(static_cast<unsigned char>(text[i]));
            if (digit < 0)
                return -1;
            unit = unit * 16 + digit;
        }
        return unit;
    }

    bool isHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
    bool isLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

std::optional<std::string> withLoneSurrogatesReplaced(std::string_view text)
{
    std::string out;
    size_t copied = 0; // text before this is in `out` (once something was replaced)
    bool changed = false;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
            continue;
        }
        if (c != '\\')
            continue;
        int unit = escapedUnit(text, i);
        if (unit < 0) {
            ++i; // an escape of one character ("\\", "\"" ...)
            continue;
        }
        // Of the units D83D D83D DE00 the first is replaced, and the next turn then finds a whole
        // pair.
        if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, i + 6))) {
            i += 11; // a whole pair
            continue;
        }
        if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out.append(text.substr(copied, i - copied));
            out.append("\\uFFFD");
            copied = i + 6;
            changed = true;
        }
        i += 5;
    }
    if (!changed)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

Value parseJSON(std::string_view text)
{
    if (isJSONNestedDeeperThan(text))
        return Value(ValueType::discarded);
    if (auto replaced = withLoneSurrogatesReplaced(text))
        return Value::parse(replaced->begin(), replaced->end(), nullptr, /*allow_exceptions=*/false);
    return Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

} // namespace base
