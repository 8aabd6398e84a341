/*
 * Turns bytes into lower-case hexadecimal and Base64 text, and reads both back. The two Base64
 * readers share one lookup table and the helper that packs digits into bytes, but one refuses
 * foreign characters while the other skips them. The hexadecimal readers differ in how they treat
 * an odd length and share a digit reader that reports no failure. Apart from the lookup table,
 * built on first use and constant afterwards, nothing is kept between calls.
 */
#include "modules/data/signature/XQSignatureCodecs.h"

#include "XQEngine/foundation/XQStringUtils.h"

#include <array>
#include <cctype>
#include <charconv>

namespace {

constexpr char lowerDigits[] = "0123456789abcdef";
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Real digits run from 0 to 63, so this marker cannot be mistaken for one.
constexpr uint8_t outsideAlphabet = 127;

// Every byte value to its Base64 digit, or outsideAlphabet. A function-local static is built
// once, safely when two threads make the first call together.
const std::array<uint8_t, 256>& reverseTable()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> built {};
        built.fill(outsideAlphabet);
        for (size_t digit = 0; digit < alphabet.size(); ++digit)
            built[static_cast<unsigned char>(alphabet[digit])] = static_cast<uint8_t>(digit);
        return built;
    }();
    return table;
}

int base64Digit(char c)
{
    // The cast keeps the index within 0 to 255 where char is signed; a negative one would fall
    // outside the table.
    uint8_t digit = reverseTable()[static_cast<unsigned char>(c)];
    return digit == outsideAlphabet ? -1 : digit;
}

bool isBase64Space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Appends the bytes of a group of `count` digits (2 to 4): count - 1 bytes.
void appendGroup(std::vector<uint8_t>& bytes, const uint8_t* digits, size_t count)
{
    uint32_t group = 0;
    // Missing digits count as zero, which keeps the first byte in bits 16 to 23 whatever the
    // count. For "TWE" the digits 19, 22 and 4 give 0x4D6100, and the bytes 0x4D and 0x61 are
    // appended.
    for (size_t k = 0; k < 4; ++k)
        group = (group << 6) | (k < count ? digits[k] : 0u);
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (count > 2)
        bytes.push_back(static_cast<uint8_t>(group >> 8));
    if (count > 3)
        bytes.push_back(static_cast<uint8_t>(group));
}

} // namespace

namespace signature {

std::string hexStringFromData(std::span<const uint8_t> bytes)
{
    return XQConvertUtil::parseByteArray2HexString(bytes.data(), bytes.size());
}

std::string base64Encoding(std::span<const uint8_t> bytes)
{
    return base64EncodedString(bytes);
}

// The second argument has no effect on the text.
std::string base64StringFromData(std::span<const uint8_t> bytes, size_t)
{
    return base64EncodedString(bytes);
}

std::string newStringInBase64FromData(std::span<const uint8_t> bytes)
{
    std::string text = base64EncodedString(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::optional<std::vector<uint8_t>> dataWithBase64EncodedString(std::string_view text)
{
    const auto& table = reverseTable();
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint8_t group[4];
    size_t count = 0;
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return std::nullopt;
        // Padding is skipped wherever it stands and does not end a group, so digits on both sides
        // of it are packed together.
        if (isBase64Space(c) || c == '=')
            continue;
        uint8_t digit = table[static_cast<unsigned char>(c)];
        if (digit == outsideAlphabet)
            return std::nullopt;
        group[count++] = digit;
        if (count == 4) {
            appendGroup(bytes, group, 4);
            count = 0;
        }
    }
    // One leftover digit carries six bits, less than a byte, so the whole text is refused. A text
    // without digits passes and gives an empty vector.
    if (count == 1)
        return std::nullopt;
    if (count > 1)
        appendGroup(bytes, group, count);
    return bytes;
}

// Reading ends at the first '=', and that is where a partial group is written out.
std::vector<uint8_t> base64DataFromString(std::string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    uint8_t group[4];
    size_t count = 0;
    for (char c : text) {
        if (c == '=') {
            // A group of one character carries no whole byte: nothing is added for it.
            if (count > 1)
                appendGroup(bytes, group, count);
            return bytes;
        }
        int digit = base64Digit(c);
        // Spaces, line breaks and foreign characters are dropped without ending the group.
        if (digit < 0)
            continue;
        group[count++] = static_cast<uint8_t>(digit);
        if (count == 4) {
            appendGroup(bytes, group, 4);
            count = 0;
        }
    }
    return bytes;
}

// Callers pass one or two characters, so the value fits a byte. "4G" gives 4, and "G4" gives 0
// because no digit is read.
uint8_t hexPieceValue(std::string_view piece)
{
    // Unsigned, so no sign is taken; reading stops at the first character that is no digit.
    unsigned value = 0;
    std::from_chars(piece.data(), piece.data() + piece.size(), value, 16);
    return static_cast<uint8_t>(value);
}

std::optional<std::vector<uint8_t>> hexStringFromStr(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2 + 1);
    size_t offset = 0;
    // With an odd length the first character forms a byte alone: "abc" gives 0x0A, 0xBC, where
    // hexPairsToData gives just 0xAB.
    if (text.size() % 2) {
        bytes.push_back(hexPieceValue(text.substr(0, 1)));
        offset = 1;
    }
    for (; offset + 1 < text.size(); offset += 2)
        bytes.push_back(hexPieceValue(text.substr(offset, 2)));
    return bytes;
}

std::vector<uint8_t> hexPairsToData(std::string_view text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t offset = 0; offset + 1 < text.size(); offset += 2)
        bytes.push_back(hexPieceValue(text.substr(offset, 2)));
    return bytes;
}

} // namespace signature

std::string XQConvertUtil::parseByteArray2HexString(const uint8_t* bytes, size_t count)
{
    std::string text;
    // A null pointer gives the empty text whatever the count.
    if (!bytes)
        return text;
    text.reserve(count * 2);
    for (size_t k = 0; k < count; ++k) {
        text.push_back(lowerDigits[bytes[k] >> 4]);
        text.push_back(lowerDigits[bytes[k] & 0x0F]);
    }
    return text;
}

std::optional<std::vector<uint8_t>> XQConvertUtil::parseHexToByteArray(std::string_view text)
{
    // Only an odd length is refused; characters that are no digits still pass through
    // hexPieceValue, and an empty text gives an empty vector.
    if (text.size() % 2)
        return std::nullopt;
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return signature::hexPairsToData(upper);
}
