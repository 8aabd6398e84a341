/*
 * Trims, unquotes and splits UTF-8 text. The splitter walks the text once, one character at a
 * time, counting parentheses as it goes, and passes what lies between separators through trim
 * before keeping it.
 */
#include "native/core/QNTStringUtils.h"

#include "XQEngine/foundation/XQStringUtils.h"

namespace QNTString {

namespace {

    // Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
    size_t sequenceLength(unsigned char lead)
    {
        // The tests run from the highest lead byte down: 0xE4 fails the first and passes the
        // second, giving 3.
        if (lead >= 0xF0)
            return 4;
        if (lead >= 0xE0)
            return 3;
        if (lead >= 0xC0)
            return 2;
        return 1;
    }

    void appendPiece(std::vector<std::string>& pieces, std::string_view piece)
    {
        std::string trimmed = trim(piece);
        if (!trimmed.empty())
            pieces.push_back(std::move(trimmed));
    }

} // namespace

std::string trim(std::string_view text)
{
    return stringByTrimmingWhitespaceAndNewlines(text);
}

std::string unwrap(std::string_view text)
{
    // A lone quote is both front and back, so without this test it would come out empty. For "ab"
    // in quotes the size is 4 and substr(1, 2) gives ab.
    if (text.size() > 1) {
        char first = text.front();
        if ((first == '"' || first == '\'') && text.back() == first)
            return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

std::vector<std::string> componentsSeparatedByString(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (text.empty())
        return pieces;
    // Counted in UTF-16 units, so a character that needs a surrogate pair counts as two and does
    // not split either. An empty separator stops here too; in the loop it would match without
    // moving on.
    if (utf16Length(separator) != 1) {
        appendPiece(pieces, text);
        return pieces;
    }
    int depth = 0;
    size_t start = 0;
    size_t index = 0;
    while (index < text.size()) {
        char c = text[index];
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        // The minimum keeps a sequence cut off at the end of the text from stepping past it.
        size_t length = std::min(sequenceLength(static_cast<unsigned char>(c)), text.size() - index);
        bool last = index + length >= text.size();
        // Tested before the separator, so "a,b," gives "a" and "b,".
        if (last) {
            appendPiece(pieces, text.substr(start));
            break;
        }
        if (depth == 0 && text.compare(index, separator.size(), separator) == 0) {
            appendPiece(pieces, text.substr(start, index - start));
            start = index + separator.size();
            index = start;
            continue;
        }
        index += length;
    }
    return pieces;
}

std::vector<std::string> componentsSeparatedByWhitespaceString(std::string_view text)
{
    return componentsSeparatedByString(text, " ");
}

bool htmlBoolValue(std::string_view text)
{
    return text != "false" && text != "0";
}

} // namespace QNTString
