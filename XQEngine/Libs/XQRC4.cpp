/*
 * Deciphers or enciphers bytes in place with an RC4 keystream and, for the RC4 overloads, lets the
 * result through only as valid UTF-8. The overloads without a number pass 0, and every path ends
 * in the three-argument dataWithRC4, which cuts and checks the key before transform uses it.
 */
#include "XQEngine/Libs/XQRC4.h"

#include <array>
#include <utility>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUTF8(const std::vector<uint8_t>& bytes)
{
    size_t index = 0;
    const size_t size = bytes.size();
    while (index < size) {
        uint8_t lead = bytes[index];
        if (lead < 0x80) {
            ++index;
            continue;
        }
        size_t length;
        uint32_t codePoint;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the data before its missing bytes are read.
        if (size - index < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            uint8_t continuation = bytes[index + k];
            if ((continuation & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (continuation & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // has length 2 but decodes to 0, below 0x80, so it is refused.
        static constexpr uint32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10FFFF
            || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

std::string_view keyBytes(std::string_view key)
{
    // Without a zero byte find gives npos, and substr then returns the whole key.
    return key.substr(0, key.find('\0'));
}

void transform(std::vector<uint8_t>& data, std::string_view key, uint64_t random)
{
    std::array<uint8_t, 256> state;
    for (size_t x = 0; x < 256; ++x)
        state[x] = static_cast<uint8_t>(x);

    uint8_t j = 0;
    for (size_t x = 0; x < 256; ++x) {
        // The key must not be empty here, or the remainder would divide by zero. The cast wraps j
        // modulo 256.
        j = static_cast<uint8_t>(j + state[x] + static_cast<uint8_t>(key[x % key.size()]));
        std::swap(state[x], state[j]);
    }

    const auto offset = static_cast<uint8_t>(random & 0xFF);
    uint8_t i = 0;
    j = 0;
    for (auto& byte : data) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        // The cast keeps the index inside the table: 200 + 100 + 10 is 310, which wraps to 54.
        byte ^= state[static_cast<uint8_t>(state[i] + state[j] + offset)];
    }
}

} // namespace

std::optional<std::vector<uint8_t>> XQRC4::dataWithRC4(
    std::optional<std::vector<uint8_t>> data, std::string_view key, uint64_t random)
{
    // Cut before the empty check, so a key that begins with a zero byte is refused as well.
    key = keyBytes(key);
    if (!data || key.empty())
        return std::nullopt;
    transform(*data, key, random);
    return data;
}

std::optional<std::vector<uint8_t>> XQRC4::dataWithRC4(
    std::optional<std::vector<uint8_t>> data, std::string_view key)
{
    return dataWithRC4(std::move(data), key, 0);
}

std::optional<std::string> XQRC4::RC4(
    std::optional<std::vector<uint8_t>> data, std::string_view key, uint64_t random)
{
    auto output = dataWithRC4(std::move(data), key, random);
    if (!output || !isValidUTF8(*output))
        return std::nullopt;
    return std::string(output->begin(), output->end());
}

std::optional<std::string> XQRC4::RC4(std::optional<std::vector<uint8_t>> data, std::string_view key)
{
    return RC4(std::move(data), key, 0);
}
