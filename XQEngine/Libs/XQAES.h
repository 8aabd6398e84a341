#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// AES-128 in CBC mode with PKCS#7 padding. The key is the text's first 16 bytes, padded with
// zero bytes to 16 when shorter; the IV is the text's first 16 bytes, padded the same way when
// shorter. Ciphertexts are whole 16-byte blocks, 1 to 16 bytes longer than the plain data. Any
// failure (a ciphertext that is not whole blocks, wrong padding) gives none. Stateless; any thread.
class XQAES {
public:
    static std::optional<std::vector<uint8_t>> encryptAESData(
        const std::vector<uint8_t>& data, std::string_view key, std::string_view iv);
    static std::optional<std::vector<uint8_t>> decryptAESData(
        const std::vector<uint8_t>& data, std::string_view key, std::string_view iv);
};
