// XQFileSystem: MD5 digests and file cutting.

#include "modules/data/fs/XQFileSystem.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "modules/data/fs/XQFileMD5.h"
#include "platform/base/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t mebibyte = 1048576;

// The cut's progress lines go to the console whatever the engine's log switch says.
void cutLog(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

bool reachableAt(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::optional<std::string> XQFileSystem::getFileMD5WithPath(const std::string& path)
{
    return XQComputeFileMD5(path, 8192);
}

void XQFileSystem::getMD5(const base::Value& param)
{
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    if (stringValueForKey(param, "path", "").empty()) {
        answer(cbId, base::Value { { "status", false } }, base::Value { { "msg", "parameter error" } });
        return;
    }
    auto path = readablePath(param, "path");
    if (!path || !reachableAt(*path)) {
        answer(cbId, base::Value { { "status", false } }, std::nullopt);
        return;
    }
    // Streamed off the main thread; a page that goes meanwhile stops it (its answer goes nowhere).
    auto digest = XQComputeFileMD5(*path, 8192, [this] { return disposedSinceCall(); });
    if (!digest) {
        // Something is there but it cannot be read through (a folder, a read error).
        answer(cbId, base::Value { { "status", false } },
            base::Value { { "code", 2 }, { "msg", "file not readable" } });
        return;
    }
    answer(cbId, base::Value { { "status", true }, { "md5Str", *digest } }, std::nullopt);
}

base::Value XQFileSystem::getMD5Sync(const base::Value& param)
{
    auto path = readablePath(param, "path");
    if (!path || !reachableAt(*path))
        return { { "status", false } };
    auto digest = getFileMD5WithPath(*path);
    if (!digest)
        return { { "status", false }, { "msg", "file not readable" } };
    return { { "status", true }, { "md5Str", *digest } };
}

// Cutting ------------------------------------------------------------------------------------------------

void XQFileSystem::cutFile(const base::Value& param)
{
    m_cbId = integerValueForKey(param, "cbId", 0);
    m_cutSize = intValueForKey(param, "cutSize", 1);
    if (!objectForKey(param, "cutFiles")) {
        cutCallBack(std::nullopt, "1", "文件切割失败");
        return;
    }
    const base::Value* source = objectForKey(param, "path");
    if (!source || !source->is_string())
        return;
    auto sourcePath = readablePath(source->get<std::string>());
    auto directory = readablePath(param, "cutFiles");
    if (!sourcePath || !directory) {
        // A path the sandbox refuses is answered as a failed cut.
        cutCallBack(std::nullopt, "1", "文件切割失败");
        return;
    }
    auto pieces = cut(*sourcePath, *directory);
    cutCallBack(pieces, pieces ? "0" : "1", pieces ? "文件切割成功" : "文件切割失败");
}

base::Value XQFileSystem::cutFileSync(const base::Value& param)
{
    m_cutSize = intValueForKey(param, "cutSize", 1);
    if (!objectForKey(param, "cutFiles"))
        return { { "status", false } };
    const base::Value* source = objectForKey(param, "path");
    if (!source || !source->is_string())
        return base::Value::object();
    auto sourcePath = readablePath(source->get<std::string>());
    auto directory = readablePath(param, "cutFiles");
    if (!sourcePath || !directory)
        return { { "status", false } };
    auto pieces = cut(*sourcePath, *directory);
    if (!pieces)
        return { { "status", false } };
    return { { "status", true }, { "cutFiles", base::Value(*pieces) } };
}

void XQFileSystem::cutCallBack(
    const std::optional<std::vector<std::string>>& pieces, const char* success, const char* /* msg */)
{
    if (m_cbId <= 0)
        return;
    if (std::string(success) == "0" && pieces)
        answer(
            m_cbId, base::Value { { "status", true }, { "cutFiles", base::Value(*pieces) } }, std::nullopt);
    else
        answer(m_cbId, base::Value { { "status", false } }, std::nullopt);
}

std::optional<std::vector<std::string>> XQFileSystem::cut(
    const std::string& source, const std::string& directory)
{
    cutLog("startCutFile");
    // The pieces are entries of the folder: the page must be allowed to write them there before
    // the folder is made.
    if (!entryForWriting(directory, "0"))
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    struct stat info;
    if (error || ::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    cutLog("切片目录文件创建成功");
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Sizes and offsets are 32-bit numbers here: a source of 2 GiB or more, or a piece size that
    // is below 1 MiB or leaves that range, is refused rather than answered with an empty cut.
    int64_t fileSize = info.st_size;
    if (fileSize > std::numeric_limits<int32_t>::max() || m_cutSize < 1
        || m_cutSize > std::numeric_limits<int32_t>::max() / mebibyte)
        return std::nullopt;
    cutLog("原文件大小:" + std::to_string(fileSize));
    if (fileSize < mebibyte)
        return std::nullopt;
    int64_t pieceSize = m_cutSize * mebibyte;
    int64_t count = (fileSize + pieceSize - 1) / pieceSize;
    cutLog("chunks = " + std::to_string(count));
    std::vector<std::string> pieces;
    for (int64_t index = 0; index < count; ++index) {
        auto piece = createSingleCutFile(source, index, pieceSize, fileSize, count, directory);
        if (!piece)
            return std::nullopt;
        pieces.push_back(*piece);
    }
    for (const std::string& piece : pieces)
        cutLog("切割文件路径遍历如下：" + piece);
    return pieces;
}

std::optional<std::string> XQFileSystem::createSingleCutFile(const std::string& source, int64_t index,
    int64_t pieceSize, int64_t fileSize, int64_t count, const std::string& directory)
{
    // A piece replaces a file of its name, never a folder, and never through a link.
    auto granted = entryForWriting(directory, std::to_string(index));
    std::string path = granted.value_or(base::FileUtils::joinPath(directory, std::to_string(index)));
    constexpr int pieceFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int target = granted ? ::open(path.c_str(), pieceFlags, 0644) : -1;
    struct stat info { };
    if (target >= 0 && (::fstat(target, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(target);
        target = -1;
    }
    if (target < 0) {
        cutLog("文件创建失败" + std::to_string(index));
        return std::nullopt;
    }
    cutLog("文切片件创建成功");
    int from = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    bool written = from >= 0;
    int64_t offset = index * pieceSize;
    int64_t left = index == count - 1 ? fileSize - offset : pieceSize;
    // Copied through a bounded buffer: a piece is never held whole in memory.
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(left, mebibyte)));
    while (written && left > 0) {
        ssize_t got = ::pread(from, buffer.data(),
            static_cast<size_t>(std::min<int64_t>(left, buffer.size())), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !base::FileUtils::writeAll(target, buffer.data(), static_cast<size_t>(got))) {
            written = false;
            break;
        }
        offset += got;
        left -= got;
    }
    if (from >= 0)
        ::close(from);
    if (::close(target) != 0)
        written = false;
    if (!written)
        return std::nullopt;
    cutLog("文件切片成功" + path);
    return path;
}
