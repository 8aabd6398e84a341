#include "platform/base/FileUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace base::FileUtils {

namespace fs = std::filesystem;

namespace {

    // Whether anything (a dangling link too) is at `path`; a path that cannot be checked counts as
    // taken, so that nothing is written over it.
    bool pathTaken(const std::string& path)
    {
        std::error_code error;
        return fs::symlink_status(path, error).type() != fs::file_type::not_found;
    }

    void syncDirectory(const std::string& directory)
    {
        int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fsync(fd);
        ::close(fd);
    }

} // namespace

bool writeAll(int fd, const void* bytes, size_t size)
{
    auto* data = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

bool createDirectory(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    fs::create_directories(path, error);
    return isDirectory(path);
}

bool removeRecursively(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    fs::remove_all(path, error);
    return !pathTaken(path);
}

bool move(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || !pathTaken(from) || pathTaken(to))
        return false;
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return true;
    if (error != std::errc::cross_device_link)
        return false;
    return copy(from, to) && removeRecursively(from);
}

bool copy(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty() || !exists(from) || pathTaken(to))
        return false;
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        removeRecursively(to); // nothing was there before: leave no half copy
        return false;
    }
    return true;
}

std::optional<std::vector<std::string>> listDirectory(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error)
        return std::nullopt;
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    if (error)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<uint8_t>> readBytes(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return bytes;
}

std::optional<std::string> readText(const std::string& path)
{
    auto bytes = readBytes(path);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool writeAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    fs::path target(path);
    std::string name = target.filename().string();
    if (name.empty() || name == "." || name == ".." || isDirectory(path))
        return false;
    std::string directory = target.has_parent_path() ? target.parent_path().string() : std::string(".");

    static std::atomic<unsigned> counter { 0 };
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = joinPath(
            directory, "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directory);
    return true;
}

bool writeAtomically(const std::string& path, std::string_view text)
{
    return writeAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<uint64_t> fileSize(const std::string& path)
{
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<uint64_t>(info.st_size);
}

std::string joinPath(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return std::string(name);
    if (name.empty())
        return std::string(directory);
    std::string result(directory);
    bool slashAtEnd = result.back() == '/';
    bool slashAtStart = name.front() == '/';
    if (slashAtEnd && slashAtStart)
        name.remove_prefix(1);
    else if (!slashAtEnd && !slashAtStart)
        result += '/';
    result += name;
    return result;
}

std::string safeFileName(std::string_view name, std::string_view fallback)
{
    if (name.empty() || name == "." || name == "..")
        return std::string(fallback);
    std::string result(name);
    for (char& c : result) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return result;
}

} // namespace base::FileUtils
