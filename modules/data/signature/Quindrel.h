#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The hashed-key AES of the signature module ("aesECB", "aesDecodeECB"): AES-256 under the
// SHA-256 of the password, CBC with PKCS #7 and an all-zero vector. Despite the operations' names
// the blocks are chained; only the first cipher block equals ECB's. The zero vector makes equal
// texts give equal cipher texts, which is weak, but the servers that read this cipher text expect
// exactly this form, so it stays. Stateless; any thread.
class Quindrel {
public:
    // Encoding 0: Base64 with padding; any other value: lower-case hexadecimal. Nothing when the
    // cipher fails.
    static std::optional<std::string> encrypt(
        std::string_view text, std::string_view password, int64_t encoding);
    // The cipher text read leniently as Base64 (encoding 0) or as hexadecimal (any other
    // value); nothing when it does not decrypt or the plain bytes are not UTF-8.
    static std::optional<std::string> decrypt(
        std::string_view text, std::string_view password, int64_t encoding);
};
