/*
 * Enciphers text to hexadecimal and back with whichever cipher the shared settings select.
 * encryptString goes from text to Base64, cipher and hexadecimal; decryptUseDES walks the same
 * path backwards, in ECB only. Both copy the settings once under the lock and work from the copy,
 * so a setter called meanwhile does not affect a running operation.
 */
#include "modules/data/signature/XQEncryptionTools.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "modules/data/signature/XQDataCipher.h"
#include "modules/data/signature/XQSignatureCodecs.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A fetched cipher is a counted reference that its holder must free, which this deleter does when
// the CipherRef goes out of scope.
struct CipherDeleter {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
using CipherRef = std::unique_ptr<EVP_CIPHER, CipherDeleter>;

// The cipher for the number, key size and mode; nothing for a combination the platform's cipher
// interface would refuse. Single DES lives in OpenSSL's legacy provider.
CipherRef fetchCipher(uint32_t algorithm, int32_t keySize, bool chained)
{
    const char* name = nullptr;
    if (algorithm == XQEncryptionTools::AES) {
        // The key size picks the AES variant; a size such as 20 leaves the name null and the fetch
        // is refused.
        if (keySize == 16)
            name = chained ? "AES-128-CBC" : "AES-128-ECB";
        else if (keySize == 24)
            name = chained ? "AES-192-CBC" : "AES-192-ECB";
        else if (keySize == 32)
            name = chained ? "AES-256-CBC" : "AES-256-ECB";
    } else if (algorithm == XQEncryptionTools::DES && keySize == 8) {
        // Must come before the fetch, which finds no single DES until the provider is loaded.
        if (!signature::loadLegacyProvider())
            return nullptr;
        name = chained ? "DES-CBC" : "DES-ECB";
    }
    if (!name)
        return nullptr;
    return CipherRef(EVP_CIPHER_fetch(nullptr, name, nullptr));
}

// Cuts or zero-fills the bytes to the given size: 5 bytes for size 8 gain three zeros, 20 bytes
// for size 16 lose the last four. A negative size gives an empty field.
std::vector<uint8_t> field(std::span<const uint8_t> bytes, int32_t size)
{
    std::vector<uint8_t> result(static_cast<size_t>(std::max(size, 0)), 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), result.size()), result.begin());
    return result;
}

} // namespace

XQEncryptionTools& XQEncryptionTools::sharedEncryptionTools()
{
    // Allocated and never deleted, so it stays usable for code that runs while the process exits.
    static XQEncryptionTools* tools = new XQEncryptionTools();
    return *tools;
}

void XQEncryptionTools::setAlgorithm(uint32_t algorithm)
{
    std::lock_guard lock(m_mutex);
    m_settings.algorithm = algorithm;
    // Choosing an algorithm overwrites both sizes, so setKeySize(32) for AES-256 has to follow
    // setAlgorithm, not precede it.
    if (algorithm == AES)
        m_settings.keySize = m_settings.blockSize = 16;
    else if (algorithm == DES)
        m_settings.keySize = m_settings.blockSize = 8;
}

void XQEncryptionTools::setKeySize(int32_t keySize)
{
    std::lock_guard lock(m_mutex);
    m_settings.keySize = keySize;
}

void XQEncryptionTools::setBlockSize(int32_t blockSize)
{
    std::lock_guard lock(m_mutex);
    // Only the length of the CBC vector depends on this. It must match the cipher, 16 for AES and
    // 8 for DES, or runCipher refuses; ECB ignores it.
    m_settings.blockSize = blockSize;
}

XQEncryptionTools::Settings XQEncryptionTools::settings() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

std::optional<std::string> XQEncryptionTools::encryptString(
    std::string_view text, std::string_view key, std::optional<std::span<const uint8_t>> iv)
{
    Settings now = settings();
    // The presence of a vector selects CBC, not its content: an empty one still means CBC, with a
    // zero-filled vector.
    auto cipher = fetchCipher(now.algorithm, now.keySize, iv.has_value());
    if (!cipher)
        return std::nullopt;
    // With DES, the 5 bytes of "hello" become 8 Base64 characters, 16 bytes after padding, and 32
    // hexadecimal digits.
    std::string encoded = signature::base64Encoding(signature::bytesOf(text));
    std::vector<uint8_t> vector;
    if (iv)
        vector = field(*iv, now.blockSize);
    auto result = signature::runCipher(
        cipher.get(), true, field(signature::bytesOf(key), now.keySize), vector, signature::bytesOf(encoded));
    if (!result)
        return std::nullopt;
    return XQConvertUtil::parseByteArray2HexString(result->data(), result->size());
}

std::optional<std::string> XQEncryptionTools::decryptUseDES(std::string_view hexText, std::string_view key)
{
    Settings now = settings();
    auto cipherText = XQConvertUtil::parseHexToByteArray(hexText);
    if (!cipherText)
        return std::nullopt;
    // The algorithm comes from the settings here too: with AES selected, this deciphers AES.
    auto cipher = fetchCipher(now.algorithm, now.keySize, false);
    if (!cipher)
        return std::nullopt;
    auto plain = signature::runCipher(cipher.get(), false, field(signature::bytesOf(key), now.keySize), {}, *cipherText);
    if (!plain)
        return std::nullopt;
    // Strict Base64 also catches most wrong keys whose padding happened to pass.
    auto decoded = signature::dataWithBase64EncodedString(
        std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    if (!decoded)
        return std::nullopt;
    std::string result(decoded->begin(), decoded->end());
    if (!isValidUTF8(result))
        return std::nullopt;
    return result;
}
