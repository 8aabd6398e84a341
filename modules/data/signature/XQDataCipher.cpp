/*
 * Runs the module's block ciphers through one function, runCipher, and supplies the
 * password-derived key and the legacy provider that some ciphers need. Callers choose the cipher
 * and hand over a key and vector of exactly its sizes; doCipher does this itself for AES-128-ECB.
 * Failures come back as an empty optional, or as false from loadLegacyProvider.
 */
#include "modules/data/signature/XQDataCipher.h"

#include "platform/base/Log.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The salt of the password-based key. It is a fixed constant, not a per-message random salt,
// because the servers that exchange cipher text with these operations derive the same key from
// the same password and this salt; changing it would make every existing cipher text unreadable.
constexpr std::array<uint8_t, 16> passwordSalt
    = { 0x9e, 0x4a, 0xb7, 0xf2, 0xc6, 0x1d, 0x58, 0xe3, 0xa7, 0xb9, 0x4f, 0x0c, 0x2d, 0x6e, 0x81, 0xb5 };
// Part of the key derivation like the salt: another count gives another key for the same password.
constexpr int passwordIterations = 10000;

} // namespace

namespace signature {

std::optional<std::vector<uint8_t>> runCipher(const EVP_CIPHER* cipher, bool encrypt,
    std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> input)
{
    if (!cipher)
        return std::nullopt;
    const int blockSize = EVP_CIPHER_get_block_size(cipher);
    // OpenSSL takes lengths as int; the margin of one block keeps input plus padding within that
    // range.
    if (input.size() > static_cast<size_t>(INT_MAX - blockSize))
        return std::nullopt;
    // OpenSSL receives only a pointer and reads as many key bytes as the cipher needs, so a
    // shorter span would be read past its end. The vector is checked for the same reason.
    if (key.size() != static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)))
        return std::nullopt;
    const int ivLength = EVP_CIPHER_get_iv_length(cipher);
    if (ivLength > 0 && iv.size() != static_cast<size_t>(ivLength))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex2(context.get(), cipher, key.data(), ivLength > 0 ? iv.data() : nullptr,
               encrypt ? 1 : 0, nullptr)
            != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    // Encrypting 20 bytes with AES reserves 36: the update writes 16, the final call 16 more, and
    // the resize cuts the buffer to 32.
    std::vector<uint8_t> output(input.size() + static_cast<size_t>(blockSize));
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size()))
        != 1)
        return std::nullopt;
    int finalWritten = 0;
    // When decrypting, this is where incomplete blocks and wrong padding show up.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
        return std::nullopt;
    output.resize(static_cast<size_t>(written) + static_cast<size_t>(finalWritten));
    return output;
}

std::optional<std::array<uint8_t, 32>> AESKeyForPassword(std::string_view password)
{
    std::array<uint8_t, 32> key {};
    int status
        = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(std::min<size_t>(password.size(), INT_MAX)),
            passwordSalt.data(), static_cast<int>(passwordSalt.size()), passwordIterations, EVP_sha1(),
            static_cast<int>(key.size()), key.data());
    // The length was clamped only to keep the cast in range; a key made from a cut password is
    // refused here.
    if (status != 1 || password.size() > INT_MAX) {
        if (base::Log::enabled())
            base::Log::line("Unable to create AES key for spassword: " + std::to_string(status));
        return std::nullopt;
    }
    return key;
}

std::optional<std::vector<uint8_t>> doCipher(
    std::span<const uint8_t> data, std::span<const uint8_t> key, int operation)
{
    // Fits a key of any length to 16 bytes: of a 32-byte key only the first half counts.
    auto field = zeroFilledField<16>(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    auto result = runCipher(EVP_aes_128_ecb(), operation == 0, field, {}, data);
    if (!result && base::Log::enabled())
        base::Log::line("CCCrypt status: -1");
    return result;
}

bool loadLegacyProvider()
{
    static std::once_flag once;
    static OSSL_PROVIDER* legacy = nullptr;
    // The outcome of the first attempt is kept, so a failed load is not tried again in this
    // process.
    std::call_once(once, [] { legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1); });
    return legacy != nullptr;
}

} // namespace signature
