#pragma once

#include "platform/base/Result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// File helpers over std::filesystem and POSIX. None throws; a helper that can fail answers a
// Status or a Result whose error() names what was tried, the path and the cause.
namespace base::FileUtils {

bool exists(const std::string& path); // follows symbolic links
bool isDirectory(const std::string& path);
bool isFile(const std::string& path); // a regular file

// Creates the directory and its missing parents; succeeds when `path` is a directory afterwards.
Status createDirectory(const std::string& path);

// Removes a file or a whole directory tree; succeeds when nothing is left at `path` (also when
// there was nothing).
Status removeRecursively(const std::string& path);

// Move and copy refuse to replace an existing destination; its parent directory must exist.
// A move across file systems copies, then removes the source. Copy takes whole directories.
Status move(const std::string& from, const std::string& to);
Status copy(const std::string& from, const std::string& to);

// Entry names (no "." or ".."), sorted; fails when `path` is not a readable directory.
Result<std::vector<std::string>> listDirectory(const std::string& path);

// The whole content of a regular file, read in bounded pieces. A file holding more than
// `maxBytes` (its stated size, or what reading finds) is refused, "too large" in the error,
// before more than that is held: nothing is reserved by the size the file claims.
Result<std::vector<uint8_t>> readBytes(const std::string& path, size_t maxBytes);
Result<std::vector<uint8_t>> readBytes(const std::string& path); // at most limits::maxWholeFileBytes
Result<std::string> readText(const std::string& path, size_t maxBytes);
Result<std::string> readText(const std::string& path); // at most limits::maxWholeFileBytes

// Writes every byte to an open descriptor, retrying interrupted and partial writes; errno tells
// why it failed.
bool writeAll(int fd, const void* bytes, size_t size);

// Writes a temporary file beside `path`, flushes it to disk and renames it over `path`, so that
// readers see the old content or the new, never a part. The parent directory must exist.
Status writeAtomically(const std::string& path, std::span<const uint8_t> bytes);
Status writeAtomically(const std::string& path, std::string_view text);

// The size of a regular file.
Result<uint64_t> fileSize(const std::string& path);

// The bytes that files of an unprivileged process may still take on the file system holding
// `path` (statvfs); none when that cannot be told.
std::optional<uint64_t> availableBytes(const std::string& path);
std::optional<uint64_t> availableBytes(int fd); // of the file system holding an open file

// `directory` + "/" + `name`, without doubling a slash; either may be empty.
std::string joinPath(std::string_view directory, std::string_view name);

// `name` made safe as one path component: characters other than letters, digits, '.', '_' and
// '-' become '_'; an empty name, "." and ".." give `fallback`.
std::string safeFileName(std::string_view name, std::string_view fallback);

} // namespace base::FileUtils
