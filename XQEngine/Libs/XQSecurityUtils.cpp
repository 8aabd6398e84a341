/*
 * Computes digests through OpenSSL and writes them as hexadecimal. Texts are hashed in one call by
 * digest, while a file is fed to a context piece by piece, so its size does not decide the memory
 * used.
 */
#include "XQEngine/Libs/XQSecurityUtils.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

std::string hex(const unsigned char* bytes, unsigned length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned k = 0; k < length; ++k) {
        // The high half goes first: 0xAF becomes "af".
        text.push_back(digits[bytes[k] >> 4]);
        text.push_back(digits[bytes[k] & 0x0F]);
    }
    return text;
}

std::string digest(const EVP_MD* type, std::string_view text)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned length = 0;
    // A failed digest gives an empty text, unlike fileMd5Value, which gives none.
    if (EVP_Digest(text.data(), text.size(), value.data(), &length, type, nullptr) != 1)
        return {};
    return hex(value.data(), length);
}

} // namespace

std::optional<std::string> XQSecurityUtils::fileMd5Value(const std::string& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The descriptor is a plain int that nothing closes by itself, so this early return has to
    // close it.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::array<unsigned char, 4096> piece;
    while (true) {
        ssize_t count = ::read(descriptor, piece.data(), piece.size());
        // A signal can interrupt a read without any data being lost; ending the loop here would
        // give the digest of only part of the file.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        EVP_DigestUpdate(context.get(), piece.data(), static_cast<size_t>(count));
    }
    ::close(descriptor);
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), value.data(), &length) != 1)
        return std::nullopt;
    return hex(value.data(), length);
}

std::string XQSecurityUtils::md5Value(std::string_view text)
{
    return digest(EVP_md5(), text);
}

std::string XQSecurityUtils::sha1Value(std::string_view text)
{
    return digest(EVP_sha1(), text);
}

std::string XQSecurityUtils::sha256Value(std::string_view text)
{
    return digest(EVP_sha256(), text);
}
