/*
 * Computes a file's MD5 by feeding it to OpenSSL piece by piece and writing the result as
 * hexadecimal text. The shorter overload forwards to the longer one, which can also be stopped
 * from outside. The handle and the digest context are held by owners that release them on every
 * way out.
 */
#include "modules/data/fs/XQFileMD5.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

std::optional<std::string> XQComputeFileMD5(const std::string& path, size_t chunkSize)
{
    return XQComputeFileMD5(path, chunkSize, {});
}

std::optional<std::string> XQComputeFileMD5(
    const std::string& path, size_t chunkSize, const std::function<bool()>& stopped)
{
    // A zero-sized buffer would make the first read return 0, which looks like the end of the file
    // and would give the digest of no data.
    if (chunkSize == 0)
        chunkSize = 8192;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* open) { ::close(*open); });
    // Only a hint to read ahead; its outcome does not matter to the digest.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    std::vector<unsigned char> buffer(chunkSize);
    while (true) {
        // An empty function means the digest cannot be stopped, so it is tested before being
        // called.
        if (stopped && stopped())
            return std::nullopt;
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        if (EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<size_t>(got)) != 1)
            return std::nullopt;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), value, &length) != 1)
        return std::nullopt;
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: 0xAF becomes "a" then "f".
        text.push_back(digits[value[i] >> 4]);
        text.push_back(digits[value[i] & 0xF]);
    }
    return text;
}
