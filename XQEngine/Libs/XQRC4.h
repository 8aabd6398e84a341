#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stream cipher of the engine's own files (enciphered widget files, the engine preference
// file, the page-side framework scripts) and of two short build-time texts. The same call
// enciphers and deciphers. With offset 0 it is the RC4 stream cipher; a non-zero offset shifts
// the index of the keystream byte taken at each step (only the offset modulo 256 matters).
//
// The key is the text's bytes up to its first zero byte; a key longer than 256 bytes uses its
// first 256. No input data, or an empty key, gives no result. Stateless; any thread.
class XQRC4 {
public:
    // The output bytes as UTF-8 text; none when they are not valid UTF-8.
    static std::optional<std::string> RC4(std::optional<std::vector<uint8_t>> data, std::string_view key);
    static std::optional<std::string> RC4(
        std::optional<std::vector<uint8_t>> data, std::string_view key, uint64_t random);

    // The output bytes. The input is taken by value and transformed in place, so a caller that
    // moves its bytes in pays for no copy.
    static std::optional<std::vector<uint8_t>> dataWithRC4(
        std::optional<std::vector<uint8_t>> data, std::string_view key);
    static std::optional<std::vector<uint8_t>> dataWithRC4(
        std::optional<std::vector<uint8_t>> data, std::string_view key, uint64_t random);
};
