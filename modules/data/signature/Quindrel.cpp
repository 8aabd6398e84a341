/*
 * Encrypts text under a password with AES-256-CBC and writes the result as Base64 or hexadecimal,
 * or does the reverse. Both directions derive the key through hashedKey and share one vector. The
 * output carries no mark of its encoding, so decrypt must be given the same encoding choice as
 * encrypt.
 */
#include "modules/data/signature/Quindrel.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQSignatureCodecs.h"

#include <openssl/evp.h>

#include <array>

namespace {

// A SHA-256 digest is 32 bytes, exactly the key length runCipher demands for AES-256, so a
// password of any length fits.
std::array<uint8_t, 32> hashedKey(std::string_view password)
{
    std::array<uint8_t, 32> key {};
    unsigned length = 0;
    EVP_Digest(password.data(), password.size(), key.data(), &length, EVP_sha256(), nullptr);
    return key;
}

constexpr std::array<uint8_t, 16> zeroVector {};

} // namespace

std::optional<std::string> Quindrel::encrypt(
    std::string_view text, std::string_view password, int64_t encoding)
{
    auto key = hashedKey(password);
    // Padding always adds bytes: a 16-byte text gives 32 cipher bytes, hence 44 Base64 characters
    // or 64 hexadecimal digits.
    auto cipherText = signature::runCipher(EVP_aes_256_cbc(), true, key, zeroVector, signature::bytesOf(text));
    if (!cipherText)
        return std::nullopt;
    if (encoding == 0)
        return signature::base64StringFromData(*cipherText, cipherText->size());
    return signature::hexStringFromData(*cipherText);
}

std::optional<std::string> Quindrel::decrypt(
    std::string_view text, std::string_view password, int64_t encoding)
{
    std::optional<std::vector<uint8_t>> cipherText;
    if (encoding == 0)
        cipherText = signature::base64DataFromString(text);
    else
        cipherText = signature::hexStringFromStr(text);
    if (!cipherText)
        return std::nullopt;
    auto key = hashedKey(password);
    auto plain = signature::runCipher(EVP_aes_256_cbc(), false, key, zeroVector, *cipherText);
    if (!plain)
        return std::nullopt;
    std::string result(plain->begin(), plain->end());
    // A wrong password can by chance leave valid padding; this check turns away such results when
    // they are not UTF-8.
    if (!isValidUTF8(result))
        return std::nullopt;
    return result;
}
