/*
 * File helpers that report failures through return values, mostly with a message that names the
 * action and the path. The text and default-limit reads all go through one bounded readBytes(),
 * and both atomic writes through one routine that fills a temporary file and renames it over the
 * target. move() and copy() share the same refusals, and move() falls back on copy() and
 * removeRecursively() when a rename cannot cross file systems.
 */
#include "platform/base/FileUtils.h"

#include "platform/base/Limits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace base::FileUtils {

namespace fs = std::filesystem;

namespace {

    // Whether anything (a dangling link too) is at `path`; a path that cannot be checked counts as
    // taken, so that nothing is written over it.
    bool pathTaken(const std::string& path)
    {
        std::error_code error;
        // symlink_status() looks at a link itself, not at its target. When the check fails, for
        // example for lack of permission, the type is something other than not_found, which gives
        // the "taken" answer.
        return fs::symlink_status(path, error).type() != fs::file_type::not_found;
    }

    // For errno values from system calls. Callers that must close a descriptor first save errno,
    // as close() may overwrite it.
    Failure failed(const std::string& what, int error)
    {
        return fail(what + ": " + std::strerror(error));
    }

    Failure failed(const std::string& what, const std::error_code& error)
    {
        return fail(what + ": " + error.message());
    }

    // Why a move or copy cannot start: a path missing, nothing to take, or something in the way.
    Status refuseTransfer(
        const std::string& what, const std::string& from, bool fromThere, const std::string& to)
    {
        // The caller decides whether the source is there, because the two operations differ: a
        // move accepts a dangling link, a copy does not.
        if (from.empty() || to.empty())
            return fail(what + ": no path given");
        if (!fromThere)
            return fail(what + ": " + from + " does not exist");
        if (pathTaken(to))
            return fail(what + ": " + to + " already exists");
        return {};
    }

    // Makes a rename in the directory last through a power loss. A failure is not reported, as the
    // new file is already in place by then.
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
        // write() may take fewer bytes than offered: if 4 of 10 are taken, the next round offers
        // the remaining 6. An interrupted call is simply repeated. On false, errno still holds the
        // reason, which writeAtomically() reads, and part of the data may have been written.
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
    // Follows links, so a dangling link does not exist here although pathTaken() counts it. A path
    // that cannot be checked also gives false.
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
    // A link to a regular file counts; directories, pipes and devices do not.
    return !path.empty() && fs::is_regular_file(path, error);
}

Status createDirectory(const std::string& path)
{
    if (path.empty())
        return fail("cannot create a directory: no path given");
    std::error_code error;
    fs::create_directories(path, error);
    // The outcome decides, not the error code: a directory that was already there, or that another
    // process made meanwhile, is a success.
    if (isDirectory(path))
        return {};
    if (error)
        return failed("cannot create the directory " + path, error);
    return fail("cannot create the directory " + path + ": something else is there");
}

Status removeRecursively(const std::string& path)
{
    if (path.empty())
        return fail("cannot remove: no path given");
    std::error_code error;
    fs::remove_all(path, error);
    // Also judged by the outcome, so removing something that is not there succeeds. A link is
    // removed itself, and its target is left alone.
    if (!pathTaken(path))
        return {};
    if (error)
        return failed("cannot remove " + path, error);
    return fail("cannot remove " + path + ": it is still there");
}

Status move(const std::string& from, const std::string& to)
{
    std::string what = "cannot move " + from + " to " + to;
    if (auto refused = refuseTransfer(what, from, pathTaken(from), to); !refused)
        return refused;
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return {};
    // Rename works only within one file system. Across two, the data has to be copied; any other
    // error is final.
    if (error != std::errc::cross_device_link)
        return failed(what, error);
    if (auto copied = copy(from, to); !copied)
        return fail(what + " (" + copied.error() + ")");
    // The source goes only after the copy is complete, so a failed copy leaves it as it was. If
    // this removal fails, the caller gets an error while the copy stays at `to`.
    if (auto removed = removeRecursively(from); !removed)
        return fail(what + " (" + removed.error() + ")");
    return {};
}

Status copy(const std::string& from, const std::string& to)
{
    std::string what = "cannot copy " + from + " to " + to;
    if (auto refused = refuseTransfer(what, from, exists(from), to); !refused)
        return refused;
    std::error_code error;
    // Links inside the tree are copied as links, so the copy does not pull in what they point to.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) {
        removeRecursively(to); // nothing was there before: leave no half copy
        return failed(what, error);
    }
    return {};
}

Result<std::vector<std::string>> listDirectory(const std::string& path)
{
    if (path.empty())
        return fail("cannot list a directory: no path given");
    std::string what = "cannot list the directory " + path;
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error)
        return failed(what, error);
    std::vector<std::string> names;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return failed(what, error);
        names.push_back(it->path().filename().string());
    }
    // A failed increment turns the iterator into the end iterator and so leaves the loop; without
    // this test a partial list would pass for a full one.
    if (error)
        return failed(what, error);
    // The file system gives entries in no particular order; sorting makes the answer repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Result<std::vector<uint8_t>> readBytes(const std::string& path, size_t maxBytes)
{
    if (path.empty())
        return fail("cannot read a file: no path given");
    std::string what = "cannot read " + path;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(what, errno);
    struct stat info;
    // Asked of the open descriptor, so the type and size belong to the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return failed(what, error);
    }
    // A directory opens for reading without an error, so it has to be turned away here.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(what + ": not a regular file");
    }
    std::string tooLarge = what + ": too large (more than " + std::to_string(maxBytes) + " bytes)";
    // Refuses a large file before reading any of it. The loop checks again, since the file may
    // grow after this point.
    if (static_cast<uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return fail(tooLarge);
    }
    // The buffer grows with what is read, never by the size the file states (a sparse or
    // growing file may claim anything).
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    while (true) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            ::close(fd);
            return failed(what, error);
        }
        // `bytes` never holds more than `maxBytes`, so the subtraction cannot wrap. With a limit
        // of 100,000, a first read of 65,536 leaves room for 34,464, and a second read of 40,000
        // is refused. A file of exactly the limit passes.
        if (static_cast<size_t>(count) > maxBytes - bytes.size()) {
            ::close(fd);
            return fail(tooLarge);
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return bytes;
}

Result<std::vector<uint8_t>> readBytes(const std::string& path)
{
    return readBytes(path, limits::maxWholeFileBytes);
}

Result<std::string> readText(const std::string& path, size_t maxBytes)
{
    auto bytes = readBytes(path, maxBytes);
    if (!bytes)
        return fail(bytes.error());
    // The bytes are taken as they are, zeros included, with no check of the encoding.
    return std::string(bytes->begin(), bytes->end());
}

Result<std::string> readText(const std::string& path)
{
    return readText(path, limits::maxWholeFileBytes);
}

Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes)
{
    fs::path target(path);
    std::string name = target.filename().string();
    std::string what = "cannot write " + path;
    // A path that ends in a slash has an empty file name and is refused too.
    if (name.empty() || name == "." || name == "..")
        return fail(what + ": not a file name");
    if (isDirectory(path))
        return fail(what + ": it is a directory");
    // The temporary file goes beside the target because a rename cannot cross file systems. A bare
    // file name means the current directory.
    std::string directory = target.has_parent_path() ? target.parent_path().string() : std::string(".");

    static std::atomic<unsigned> counter { 0 };
    std::string temporary;
    int fd = -1;
    // The process id and the counter keep processes and threads apart: for "data.json" in process
    // 412 the first name is ".data.json.tmp-412-0". If a leftover file has that name, the next
    // number is tried, up to 100 times; other errors end the attempt at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = joinPath(
            directory, "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(what + " (in " + directory + ")", errno);
    }
    if (fd < 0)
        return failed(what + " (in " + directory + ")", EEXIST);
    int error = 0;
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0)
        error = errno;
    // close() can report a late write error. An earlier error is kept, as it is nearer the cause.
    if (::close(fd) != 0 && !error)
        error = errno;
    // The rename replaces the target in one step, so readers see the old content or the new, not a
    // mixture. After any earlier error it is skipped and the target stays untouched.
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return failed(what, error);
    }
    syncDirectory(directory);
    return {};
}

Status writeAtomically(const std::string& path, std::string_view text)
{
    return writeAtomically(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Result<uint64_t> fileSize(const std::string& path)
{
    if (path.empty())
        return fail("cannot find the size of a file: no path given");
    std::string what = "cannot find the size of " + path;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return failed(what, errno);
    if (!S_ISREG(info.st_mode))
        return fail(what + ": not a regular file");
    return static_cast<uint64_t>(info.st_size);
}

std::optional<uint64_t> availableBytes(const std::string& path)
{
    struct statvfs figures { };
    if (path.empty() || ::statvfs(path.c_str(), &figures) != 0)
        return std::nullopt;
    // Counts the blocks open to unprivileged users, in units of the fragment size: 1,000 blocks of
    // 4,096 bytes give 4,096,000. Both factors are widened before multiplying, so a narrower type
    // cannot overflow.
    return static_cast<uint64_t>(figures.f_bavail) * static_cast<uint64_t>(figures.f_frsize);
}

std::optional<uint64_t> availableBytes(int fd)
{
    struct statvfs figures { };
    if (fd < 0 || ::fstatvfs(fd, &figures) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(figures.f_bavail) * static_cast<uint64_t>(figures.f_frsize);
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
    // Leaves one slash at the join: "a/" with "/b", and "a" with "b", both give "a/b". An absolute
    // name is therefore placed under the directory and does not replace it, unlike with the `/`
    // operator of std::filesystem::path.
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
    // Works byte by byte: "a/b c" becomes "a_b_c", and a letter of two bytes in UTF-8 becomes two
    // underscores. With slashes replaced, the result is a single path component. Different names
    // can give the same result, as "a b" and "a/b" do.
    for (char& c : result) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return result;
}

} // namespace base::FileUtils
