/*
 * Answers two questions a page can ask about a file by path: its attributes, and its MD5 digest.
 * Both methods refuse an empty path first, then have the path granted for reading, and only then
 * touch the file system with the granted path. They fail differently: missing attributes are an
 * error, while a digest that cannot be made is still a result. No state is kept between calls.
 */
#include "modules/data/file/fileInfo.h"

#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

XQ_REGISTER_CLASS(fileInfo, XQModule)
{
    cls.instanceMethod("jsmethod_getFileInfo:", &fileInfo::jsmethod_getFileInfo);
    cls.instanceMethod("jsmethod_getFileMd5:", &fileInfo::jsmethod_getFileMd5);
}

namespace {

// The result is left out entirely, so the page receives only the error dictionary.
void answerError(XQModuleMethodContext& context, const char* msg)
{
    context.callbackWithRet(std::nullopt, base::Value { { "msg", msg } }, true);
}

} // namespace

void fileInfo::jsmethod_getFileInfo(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string pageText = stringValueForKey(context->param(), "path", "");
    if (pageText.empty()) {
        answerError(*context, "路径不能为空");
        return;
    }
    // A refused path comes back as nothing; the test for it must stay ahead of stat, which
    // dereferences it.
    auto path = pathForReading(pageText);
    struct stat info { };
    if (!path || ::stat(path->c_str(), &info) != 0) {
        answerError(*context, "解析文件失败");
        return;
    }
    // Joins whole seconds and nanoseconds: 1000 s and 500000000 ns give 1000.5.
    double lastModified
        = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    context->callbackWithRet(
        base::Value { { "absPath", *path }, { "fileSize", static_cast<int64_t>(info.st_size) },
            { "lastModified", lastModified }, { "canRead", ::access(path->c_str(), R_OK) == 0 },
            { "canWrite", ::access(path->c_str(), W_OK) == 0 && pathForWriting(pageText) } },
        std::nullopt, true);
}

void fileInfo::jsmethod_getFileMd5(const std::shared_ptr<XQModuleMethodContext>& context)
{
    std::string pageText = stringValueForKey(context->param(), "path", "");
    if (pageText.empty()) {
        answerError(*context, "路径不能为空");
        return;
    }
    auto path = pathForReading(pageText);
    // A refused path and a failed read both end as the empty text, so the page cannot tell them
    // apart.
    std::string digest = path ? getMD5(*path).value_or("") : "";
    context->callbackWithRet(base::Value { { "result", digest } }, std::nullopt, true);
}

std::optional<std::string> fileInfo::getMD5(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_md5(), nullptr) == 1;
    std::array<unsigned char, 256> chunk {};
    while (ok) {
        ssize_t got = ::read(fd, chunk.data(), chunk.size());
        // A signal interrupted the read before any byte arrived, so the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero bytes is the end of the file and keeps `ok` true; a negative count is a read
            // error and discards the digest.
            ok = got == 0;
            break;
        }
        ok = EVP_DigestUpdate(digest.get(), chunk.data(), static_cast<size_t>(got)) == 1;
    }
    ::close(fd);
    std::array<unsigned char, EVP_MAX_MD_SIZE> value {};
    unsigned length = 0;
    // Testing `ok` first also keeps a context that could not be created away from
    // EVP_DigestFinal_ex.
    if (!ok || EVP_DigestFinal_ex(digest.get(), value.data(), &length) != 1)
        return std::nullopt;
    std::string hex;
    // Two digits and the terminating zero; the byte 0x0a is written as "0a".
    char pair[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", value[i]);
        hex += pair;
    }
    return hex;
}
