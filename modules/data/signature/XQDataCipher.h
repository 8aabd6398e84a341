#pragma once

#include <openssl/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The cipher primitives under the signature module's operations, all on OpenSSL's EVP interface.
// Stateless apart from the legacy provider, which is loaded once, on first need. Any thread.
namespace signature {

// A key or vector field of N bytes: the text's bytes, at most N of them, and zero bytes after a
// shorter text. Never reads past the end of the text.
template <size_t N> std::array<uint8_t, N> zeroFilledField(std::string_view text)
{
    std::array<uint8_t, N> field {};
    std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), std::min(text.size(), N), field.begin());
    return field;
}

// One pass of a block cipher with PKCS #7 padding over the whole input, encrypting or
// decrypting; `iv` may be empty for a mode without one. Nothing on any failure (a cipher text that
// is not whole blocks, wrong padding, an input too long for one pass). The output buffer holds the
// input length plus one block and is cut to what the cipher produced.
std::optional<std::vector<uint8_t>> runCipher(const EVP_CIPHER* cipher, bool encrypt,
    std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> input);

// PBKDF2-HMAC-SHA1 of the whole password with the module's fixed salt, 10000 iterations and 32
// bytes of output; nothing (and the line "Unable to create AES key for spassword: <status>" when
// logging is on) when the derivation fails. The password itself is never logged.
std::optional<std::array<uint8_t, 32>> AESKeyForPassword(std::string_view password);

// AES-128-ECB with PKCS #7 under the first 16 key bytes (zero-filled when the key is shorter);
// operation 0 encrypts, 1 decrypts. Nothing (and "CCCrypt status: <status>" when logging is
// on) when the cipher fails.
std::optional<std::vector<uint8_t>> doCipher(
    std::span<const uint8_t> data, std::span<const uint8_t> key, int operation);

// Loads OpenSSL's legacy provider into the default library context (keeping the default
// provider), once; true when it is available. Only single DES and PKCS #12 files enciphered with
// the old algorithms need it, so only those paths call this.
bool loadLegacyProvider();

} // namespace signature
