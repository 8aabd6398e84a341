/*
 * Examines, converts and escapes UTF-8 text, and turns bytes into Base64 and back. Most of the
 * text functions walk their input with one decoder, which moves at least one byte per call, so
 * their loops end on any input. It reports a bad byte through a sentinel, and each caller picks
 * its own answer: refuse, count, replace or keep. The Base64 and letter-rotation functions work on
 * single bytes instead, and the encrypt and decrypt pair chains them in opposite orders. The
 * functions share no changing state.
 */
#include "XQEngine/foundation/XQStringUtils.h"

#include "platform/base/ASCII.h"
#include "platform/base/Bundle.h"
#include "platform/base/FileUtils.h"
#include "platform/base/Locale.h"
#include "platform/base/Value.h"

#include <glib.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

// Lies above U+10FFFF, so no decoded character can equal it. It is also above 0xFFFF, so callers
// must rule it out before testing for a surrogate pair.
constexpr char32_t invalidCodePoint = 0xFFFFFFFF;

// Decodes the code point at `i` and moves past it; an invalid sequence (overlong, surrogate,
// beyond U+10FFFF, truncated) yields invalidCodePoint and moves one byte.
char32_t decodeUTF8(std::string_view text, size_t& i)
{
    // Plain char may be signed; without the cast a byte such as 0xE2 would be negative and pass
    // the ASCII test below.
    auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length;
    // The smallest code point that needs this many bytes. A smaller result is an overlong form: C0
    // AF decodes to 0x2F, below 0x80, and is refused.
    char32_t minimum;
    char32_t value;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        minimum = 0x80;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        minimum = 0x800;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        minimum = 0x10000;
        value = lead & 0x07;
    } else {
        ++i;
        return invalidCodePoint;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end of the text
    // is not read past it.
    if (i + length > text.size()) {
        ++i;
        return invalidCodePoint;
    }
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return invalidCodePoint;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return invalidCodePoint;
    }
    i += length;
    return value;
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrLineBreak(char32_t c)
{
    return c == ' ' || c == '\t' || isLineBreak(c) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x202F || c == 0x205F || c == 0x3000;
}

constexpr std::string_view base64Alphabet
    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for "=" too, so the decoder has to deal with padding before it asks for a digit.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

void appendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUTF8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        if (decodeUTF8(text, i) == invalidCodePoint)
            return false;
    }
    return true;
}

size_t utf16Length(std::string_view text)
{
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = decodeUTF8(text, i);
        // An invalid byte counts one unit here, just as toUTF16 writes one U+FFFD for it, so the
        // two agree on length.
        length += c != invalidCodePoint && c > 0xFFFF ? 2 : 1;
    }
    return length;
}

std::u16string toUTF16(std::string_view text)
{
    std::u16string units;
    // The byte count is an upper bound on the units: one to three bytes give at most one unit each
    // sequence, four bytes give two.
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t c = decodeUTF8(text, i);
        if (c == invalidCodePoint)
            c = 0xFFFD;
        if (c > 0xFFFF) {
            // U+1F600 leaves 0xF600; its upper ten bits give D83D and its lower ten DE00.
            c -= 0x10000;
            units += static_cast<char16_t>(0xD800 + (c >> 10));
            units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else
            units += static_cast<char16_t>(c);
    }
    return units;
}

size_t advanceUTF16(std::string_view text, size_t offset, size_t units)
{
    // `offset` must stand at the start of a character, since continuation bytes met on their own
    // count as invalid, one unit each. In "a", U+1F600, "b", two units from 0 stop at byte 1, and
    // three reach byte 5.
    size_t i = offset;
    while (units && i < text.size()) {
        size_t before = i;
        char32_t c = decodeUTF8(text, i);
        size_t width = c != invalidCodePoint && c > 0xFFFF ? 2 : 1;
        if (width > units) {
            // Half of a surrogate pair: stop before the character rather than split its bytes.
            i = before;
            break;
        }
        units -= width;
    }
    return i;
}

std::string lowercaseString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = decodeUTF8(text, i);
        // The decoder moved exactly one byte, so text[start] is the whole invalid piece.
        // Lower-casing can change the byte length (the three-byte Kelvin sign U+212A becomes "k"),
        // so offsets into the input do not carry over to the result.
        if (c == invalidCodePoint)
            out += text[start];
        else if (c < 0x80)
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
            appendUTF8(out, static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(c))));
    }
    return out;
}

bool caseInsensitiveEquals(std::string_view a, std::string_view b)
{
    return lowercaseString(a) == lowercaseString(b);
}

std::string stringByTrimmingWhitespaceAndNewlines(std::string_view text)
{
    // Text made up of white space alone drives `begin` to the end, the second loop does not run,
    // and the result is empty. For " a b " `begin` is 1 and `end` moves to 2, then to 4, which
    // keeps the inner space. Invalid bytes count as text and stay.
    size_t begin = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t c = decodeUTF8(text, i);
        if (!isWhitespaceOrLineBreak(c))
            break;
        begin = i;
    }
    // The end is the end of the last character that is not white space.
    size_t end = begin;
    for (size_t i = begin; i < text.size();) {
        char32_t c = decodeUTF8(text, i);
        if (!isWhitespaceOrLineBreak(c))
            end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string stringByReplacingNewLineAndWhitespaceCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        // Copies the original bytes rather than re-encoding the character, so invalid bytes pass
        // through unchanged.
        if (!isLineBreak(decodeUTF8(text, i)))
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::string escapedJsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t c = decodeUTF8(text, i);
        // Each `continue` goes to the next character of the loop and so skips the copying below
        // the switch; `default` breaks out to reach it.
        switch (c) {
        // Characters that end a line or vanish in script source travel as their escapes; the
        // backslash of the escape is itself escaped by the literal.
        case 0x00A0:
            out += "\\\\u00A0";
            continue;
        case 0x2028:
            out += "\\\\u2028";
            continue;
        case 0x2029:
            out += "\\\\u2029";
            continue;
        case 0xFEFF:
            out += "\\\\uFEFF";
            continue;
        case '\b':
            out += "\\b";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\v':
            out += "\\v";
            continue;
        case '\f':
            out += "\\f";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case invalidCodePoint:
            out += "\xEF\xBF\xBD";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            char escape[7];
            g_snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else
            out.append(text.substr(start, i - start));
    }
    out += '"';
    return out;
}

std::optional<std::string> escapedString(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Without a zero byte find gives npos and the whole text stays. The cut comes before the UTF-8
    // check, so bytes after the zero cannot fail it; a zero in first place gives an empty text,
    // not nothing.
    text = text.substr(0, text.find('\0'));
    if (!isValidUTF8(text))
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough: the escaped characters are ASCII, and no byte of a longer
    // UTF-8 sequence is. A line feed stays a line feed behind its backslash; it does not become
    // the letter "n".
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '"' || c == '&' || c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string trimQuotationMarks(std::string_view text)
{
    // The length test keeps a lone quote from counting as both ends. One pair goes per call: ""a""
    // becomes "a".
    if (text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\''))
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::optional<std::vector<uint8_t>> dataFromBase64String(std::string_view text)
{
    // This also makes text[size - 2] valid in the padding test below. An empty text passes and
    // decodes to empty bytes, not to nothing.
    if (text.size() % 4)
        return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            int digit = 0;
            // Padding places count as zero bits in the last group alone; an "=" anywhere else
            // reaches base64Digit and fails the decoding.
            if (last && k >= 4 - padding)
                digit = 0;
            else if ((digit = base64Digit(c)) < 0)
                return std::nullopt;
            group = (group << 6) | static_cast<uint32_t>(digit);
        }
        // The group holds 24 bits, highest byte first. "TWE=" gives 0x4D6100 with one pad, so 4D
        // and 61 are written and the third byte is dropped; "TQ==" writes just 4D.
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (!last || padding < 2)
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (!last || padding < 1)
            bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}

std::string base64EncodedString(std::span<const uint8_t> bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes missing from the last group stay zero in it, and "=" replaces the digits that
        // would hold nothing else: the single byte 4D gives "TQ==".
        size_t remaining = bytes.size() - i;
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (remaining > 1)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (remaining > 2)
            group |= bytes[i + 2];
        out += base64Alphabet[(group >> 18) & 0x3F];
        out += base64Alphabet[(group >> 12) & 0x3F];
        out += remaining > 1 ? base64Alphabet[(group >> 6) & 0x3F] : '=';
        out += remaining > 2 ? base64Alphabet[group & 0x3F] : '=';
    }
    return out;
}

std::string base64EncodedString(std::string_view text)
{
    return base64EncodedString(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string rot13(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // The remainder wraps the second half round: "n" is 13, plus 13 is 26, so "a". With 26
        // letters a second pass restores the text, which decryptString relies on.
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return out;
}

std::string encryptString(std::string_view text)
{
    // Rotation maps Base64 letters to Base64 letters and leaves digits, signs and padding alone,
    // so the length is kept: "M" becomes "TQ==", then "GD==". No key is involved.
    return rot13(base64EncodedString(text));
}

std::optional<std::string> decryptString(std::string_view text)
{
    auto bytes = dataFromBase64String(rot13(text));
    if (!bytes)
        return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    // encryptString takes any bytes, but those that are not UTF-8 do not come back from here.
    if (!isValidUTF8(decoded))
        return std::nullopt;
    return decoded;
}
