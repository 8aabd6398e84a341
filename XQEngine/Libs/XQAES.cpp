/*
 * Both public calls go through crypt and differ only in the direction flag given to OpenSSL. The
 * key and IV texts become 16-byte blocks first, then init, update and final run in that order, and
 * a failure at one of them gives none.
 */
#include "XQEngine/Libs/XQAES.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace {

constexpr size_t blockSize = 16;

std::array<unsigned char, blockSize> block16(std::string_view text)
{
    std::array<unsigned char, blockSize> block {};
    std::copy_n(text.begin(), std::min(text.size(), blockSize), block.begin());
    return block;
}

std::optional<std::vector<uint8_t>> crypt(
    bool encrypt, const std::vector<uint8_t>& data, std::string_view keyText, std::string_view ivText)
{
    // OpenSSL takes the length as an int and may write one block more than it is given, so both
    // counts must fit an int.
    if (data.size() > static_cast<size_t>(INT_MAX) - blockSize)
        return std::nullopt;
    auto key = block16(keyText);
    auto iv = block16(ivText);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context
        || EVP_CipherInit_ex(
               context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0)
            != 1)
        return std::nullopt;
    EVP_CIPHER_CTX_set_padding(context.get(), 1);

    // One spare block is enough: encrypting 16 bytes writes 16 in the update and 16 of padding in
    // the final step, 32 in all.
    std::vector<uint8_t> output(data.size() + blockSize);
    int written = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, data.data(), static_cast<int>(data.size()))
        != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
        return std::nullopt;
    // Decryption fills less than the buffer, so the unused tail is cut off.
    output.resize(static_cast<size_t>(written) + static_cast<size_t>(finalWritten));
    return output;
}

} // namespace

std::optional<std::vector<uint8_t>> XQAES::encryptAESData(
    const std::vector<uint8_t>& data, std::string_view key, std::string_view iv)
{
    return crypt(true, data, key, iv);
}

std::optional<std::vector<uint8_t>> XQAES::decryptAESData(
    const std::vector<uint8_t>& data, std::string_view key, std::string_view iv)
{
    return crypt(false, data, key, iv);
}
