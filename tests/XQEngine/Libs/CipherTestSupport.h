/*
 * Converts between text, hexadecimal digits and byte vectors, so that the cipher tests can write
 * keys, inputs and expected outputs as short literals.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ciphertest {

inline std::vector<uint8_t> bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> fromHex(std::string_view hex)
{
    std::vector<uint8_t> result;
    // Two digits make one byte, so "2b7e" gives 0x2b and 0x7e; a lone last digit is dropped.
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        result.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16)));
    return result;
}

inline std::string toHex(const std::vector<uint8_t>& data)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : data) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

inline std::string binary(const std::vector<uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

} // namespace ciphertest
