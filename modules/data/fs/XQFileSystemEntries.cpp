// XQFileSystem: entries and attributes by path.

#include "modules/data/fs/XQFileSystem.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace stdfs = std::filesystem;

namespace {

// A file error as the module's code: no space 6, no permission 4, something already there 7,
// anything else 5; the system's description stands in "msg" in place of the fixed text.
XQFileSystem::Answer mapped(const std::error_code& error)
{
    int code = 5;
    // The fixed text is only a fallback: it is sent when the system gives no description for the
    // error.
    const char* fixed = "invalid modification";
    // Only the number is compared, not the category, so codes made by errorOf and codes set by
    // std::filesystem calls are sorted alike. ENOENT matches no branch and keeps code 5.
    if (error.value() == ENOSPC || error.value() == EDQUOT) {
        code = 6;
        fixed = "there is insufficient space on the disk";
    } else if (error.value() == EACCES || error.value() == EPERM || error.value() == EROFS) {
        code = 4;
        fixed = "permission denied";
    } else if (error.value() == EEXIST || error.value() == ENOTEMPTY) {
        code = 7;
        fixed = "file already exists";
    }
    std::string description = error.message();
    return XQFileSystem::Answer::failure(code, description.empty() ? fixed : description);
}

std::error_code errorOf(int number)
{
    return std::error_code(number, std::generic_category());
}

// Anything at the path, a dangling symbolic link included.
bool somethingAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// stat follows links, so a link to a folder counts as a folder here, while a dangling link does
// not.
bool directoryAt(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Moves one item, copying across file systems; an item at the destination is never replaced.
std::error_code moveItem(const std::string& from, const std::string& to)
{
    // The fallbacks below rely on this test: a plain rename replaces an existing file, and a
    // recursive copy merges into an existing folder.
    if (somethingAt(to))
        return errorOf(EEXIST);
    // Refused, not replaced, when something appeared at the destination since the test.
    std::error_code error;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return error;
    // errno is taken at once, before another call can overwrite it.
    error = errorOf(errno);
    // EINVAL can mean that the file system does not support the no-replace flag, and ENOSYS that
    // the kernel lacks the call. Where EINVAL has another cause, such as moving a folder into
    // itself, the plain rename reports that error again.
    if (error.value() == EINVAL || error.value() == ENOSYS) {
        error.clear();
        stdfs::rename(from, to, error);
    }
    // Success leaves here too, since a cleared error has the value 0. Only a move between file
    // systems goes on to copy and delete.
    if (error.value() != EXDEV)
        return error;
    error.clear();
    stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, error);
    // The source goes only after the whole copy succeeded, so a failed copy never costs the
    // original. A failed removal is returned as an error even though the copy is complete.
    if (!error)
        stdfs::remove_all(from, error);
    return error;
}

std::error_code copyItem(const std::string& from, const std::string& to)
{
    // The destination is tested before the source: with the destination taken and the source
    // missing, the result is EEXIST (code 7), not ENOENT (code 5).
    if (somethingAt(to))
        return errorOf(EEXIST);
    std::error_code error;
    if (!somethingAt(from))
        return errorOf(ENOENT);
    stdfs::copy(from, to, stdfs::copy_options::recursive | stdfs::copy_options::copy_symlinks, error);
    return error;
}

std::string secondsText(const struct statx_timestamp& stamp)
{
    return std::to_string(stamp.tv_sec);
}

} // namespace

// The synchronous form carries the parameter message inside the returned result, the asynchronous
// one passes it to answer as a separate error value.
base::Value XQFileSystem::exist(const base::Value& param, bool sync)
{
    std::string url = stringValueForKey(param, "path", "");
    base::Value result = base::Value::object();
    std::optional<base::Value> error;
    if (url.empty()) {
        result["exist"] = false;
        if (sync)
            result["msg"] = "parameter error";
        else
            error = base::Value { { "msg", "parameter error" } };
    } else {
        auto path = readablePath(param, "path");
        struct stat info;
        // A path that readablePath refuses is reported just like a missing one. A dangling link
        // also counts as missing, because stat follows it.
        bool found = path && ::stat(path->c_str(), &info) == 0;
        result["exist"] = found;
        // info is filled only by a successful stat, so "directory" is left out when nothing was
        // found.
        if (found)
            result["directory"] = S_ISDIR(info.st_mode);
    }
    if (!sync)
        answer(integerValueForKey(param, "cbId", -1), result, error);
    return result;
}

XQFileSystem::Answer XQFileSystem::createDir(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(1, "parameter error");
    auto readable = readablePath(param, "path");
    // An existing folder is answered before write access is asked for, so a page that may only
    // read it gets code 7 rather than 4.
    if (readable && directoryAt(*readable))
        return Answer::failure(7, "file already exists");
    auto path = writablePath(param, "path");
    if (!path)
        return mapped(errorOf(EACCES));
    // create_directories reports no error for a folder that already exists, so anything in the way
    // has to be caught beforehand.
    if (somethingAt(*path))
        return mapped(errorOf(EEXIST));
    std::error_code error;
    stdfs::create_directories(*path, error);
    if (error)
        return mapped(error);
    return Answer::success();
}

XQFileSystem::Answer XQFileSystem::createFile(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(1, "parameter error");
    if (readableEntryAt(param, "path"))
        return Answer::failure(7, "file already exists");
    auto path = writablePath(param, "path");
    if (!path)
        return Answer::failure(5, "invalid modification");
    std::error_code ignored;
    // A failure here needs no answer of its own: without the parent folder the open below fails
    // and gives code 5.
    stdfs::create_directories(stdfs::path(*path).parent_path(), ignored);
    // O_EXCL makes the test and the creation one step, so a file that appeared since the check
    // above is not opened or truncated. That case is answered with code 5, not 7.
    int handle = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (handle < 0)
        return Answer::failure(5, "invalid modification");
    ::close(handle);
    return Answer::success();
}

XQFileSystem::Answer XQFileSystem::remove(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(1, "parameter error");
    auto path = writablePath(param, "path");
    // An entry the page can read but not write gives code 4; otherwise it is told that the file
    // does not exist.
    if (!path)
        return readableEntryAt(param, "path") ? mapped(errorOf(EACCES))
                                              : Answer::failure(1, "file does not exist");
    // remove_all treats a missing path as success, so absence must be detected here.
    if (!somethingAt(*path))
        return Answer::failure(1, "file does not exist");
    // The real path: a link inside the folder is removed as a link, never followed.
    std::error_code error;
    stdfs::remove_all(*path, error);
    if (error)
        return mapped(error);
    return Answer::success();
}

// "newPath" names the folder that receives the item, which keeps its own name: "/a/b.txt" with
// "/c" ends up as "/c/b.txt". rename differs in taking the full new path.
XQFileSystem::Answer XQFileSystem::copyTo(const base::Value& param, bool move, bool sync)
{
    if (stringValueForKey(param, "oldPath", "").empty() || stringValueForKey(param, "newPath", "").empty())
        return Answer::failure(1, "parameter error");
    // A copy reads its source; a move removes it, so it must be writable there.
    auto from = move ? writablePath(param, "oldPath") : readablePath(param, "oldPath");
    // When access to the source was refused, this tells a forbidden entry (EACCES, code 4) from a
    // missing one (ENOENT, code 5).
    bool sourceThere = from ? somethingAt(*from) : readableEntryAt(param, "oldPath");
    if (move && sync && !sourceThere)
        return Answer::failure(1, "找不到文件错误");
    if (!from)
        return mapped(errorOf(sourceThere ? EACCES : ENOENT));
    auto directory = readablePath(param, "newPath");
    std::string name = stdfs::path(*from).filename().string();
    // A path ending in a slash has an empty filename: for "/a/b/" the parent path is "/a/b", which
    // yields "b".
    if (name.empty())
        name = stdfs::path(*from).parent_path().filename().string();
    auto to = directory ? entryForWriting(*directory, name) : std::nullopt;
    if (!to)
        return mapped(errorOf(EACCES));
    std::error_code ignored;
    // The folder is made only once the entry in it has been granted, so a refused destination
    // creates nothing. If making it fails, the move or copy below reports the error.
    stdfs::create_directories(*directory, ignored);
    std::error_code error = move ? moveItem(*from, *to) : copyItem(*from, *to);
    if (error)
        return mapped(error);
    return Answer::success();
}

XQFileSystem::Answer XQFileSystem::rename(const base::Value& param)
{
    if (stringValueForKey(param, "oldPath", "").empty() || stringValueForKey(param, "newPath", "").empty())
        return Answer::failure(1, "parameter error");
    auto from = writablePath(param, "oldPath");
    if (!from)
        return mapped(errorOf(readableEntryAt(param, "oldPath") ? EACCES : ENOENT));
    auto to = writablePath(param, "newPath");
    if (!to)
        return mapped(errorOf(EACCES));
    std::error_code ignored;
    stdfs::create_directories(stdfs::path(*to).parent_path(), ignored);
    // Tested ahead of moveItem, which looks at the destination first, so a missing source is
    // reported as such even when the new name is taken.
    if (!somethingAt(*from))
        return mapped(errorOf(ENOENT));
    std::error_code error = moveItem(*from, *to);
    if (error)
        return mapped(error);
    return Answer::success();
}

XQFileSystem::Answer XQFileSystem::readDir(const base::Value& param)
{
    if (stringValueForKey(param, "path", "").empty())
        return Answer::failure(1, "parameter error");
    auto path = readablePath(param, "path");
    if (!path || !directoryAt(*path))
        return Answer::failure(1, "file does not exist");
    std::error_code error;
    base::Value names = base::Value::array();
    // Only direct children are listed, as bare names in no particular order. The error_code
    // overloads end the loop on a failure instead of throwing.
    for (stdfs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    // A listing that broke off midway is answered as a failure, not as a shorter list. An empty
    // folder succeeds with an empty array.
    if (error)
        return mapped(error);
    return Answer::success({ { "data", std::move(names) } });
}

// Attributes ------------------------------------------------------------------------------------------

namespace {

// The attribute record, or nothing when the item's attributes cannot be read.
std::optional<base::Value> attributesOf(const std::string& path)
{
    struct statx info;
    // With no flags statx follows links, so a dangling link passes the callers' somethingAt test
    // but fails here, giving their last error message.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return std::nullopt;
    // File systems that keep no birth time answer the modification time for it.
    const auto& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    bool folder = S_ISDIR(info.stx_mode);
    // Dates are text while the size is a number. Anything that is not a folder, devices and
    // sockets included, has the type "file".
    return base::Value {
        { "creationDate", secondsText(born) },
        { "modificationDate", secondsText(info.stx_mtime) },
        { "type", folder ? "folder" : "file" },
        { "size", folder ? XQFileSystem::folderSizeAtPath(path) : static_cast<int64_t>(info.stx_size) },
    };
}

} // namespace

// The walk covers all levels: files of 100 and 50 bytes in different subfolders give 150. An error
// ends it and the sum so far is returned; a missing path gives 0.
int64_t XQFileSystem::folderSizeAtPath(const std::string& path)
{
    if (!somethingAt(path))
        return 0;
    int64_t size = 0;
    std::error_code error;
    // Files count their size; folders themselves add nothing, so a folder holding one file of n
    // bytes measures n. Symbolic links are not followed.
    for (stdfs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == stdfs::file_type::regular)
            size += static_cast<int64_t>(it->file_size(ignored));
    }
    return size;
}

int64_t XQFileSystem::fileSizeAtPath(const std::string& path)
{
    struct stat info;
    // A result of 0 means either an empty file or one that could not be examined. For a folder
    // this is the size of the directory entry itself, not of its contents.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

void XQFileSystem::getAttribute(const base::Value& param)
{
    int64_t cbId = integerValueForKey(param, "cbId", -1);
    auto fail = [&](const char* msg) {
        answer(cbId, base::Value { { "status", false } }, base::Value { { "msg", msg } });
    };
    const base::Value* given = objectForKey(param, "path");
    // A missing, non-string or empty path gets the same message, and the type is tested before get
    // so that a number, for instance, does not throw.
    if (!given || !given->is_string() || given->get<std::string>().empty())
        return fail("Lack of parameter");
    auto path = readablePath(given->get<std::string>());
    if (!path || !somethingAt(*path))
        return fail("File does not exist");
    // The folder size walks the whole tree: off the main thread, on the page's lane like every call.
    auto attributes = attributesOf(*path);
    if (!attributes)
        return fail("未知错误");
    answer(cbId, base::Value { { "status", true }, { "attribute", std::move(*attributes) } }, std::nullopt);
}

// Makes the same checks in the same order as getAttribute, but returns the message beside the
// status in one object and uses no "cbId".
base::Value XQFileSystem::getAttributeSync(const base::Value& param)
{
    const base::Value* given = objectForKey(param, "path");
    if (!given || !given->is_string() || given->get<std::string>().empty())
        return { { "status", false }, { "msg", "Lack of parameter" } };
    auto path = readablePath(given->get<std::string>());
    if (!path || !somethingAt(*path))
        return { { "status", false }, { "msg", "File does not exist" } };
    auto attributes = attributesOf(*path);
    if (!attributes)
        return { { "status", false }, { "msg", "未知错误" } };
    return { { "status", true }, { "attribute", std::move(*attributes) } };
}
