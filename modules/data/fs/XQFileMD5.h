#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// The MD5 digest of a file as 32 lowercase hexadecimal digits, streamed through a buffer of
// `chunkSize` bytes (0 means 8192), so memory use does not grow with the file. Nothing when the
// file cannot be opened or read (a directory, say), or the path ends in a symbolic link: callers
// hand it a real path (links resolved), and a link planted there since is not followed.
std::optional<std::string> XQComputeFileMD5(const std::string& path, size_t chunkSize);
// The same, stopping (nothing) as soon as `stopped` answers true between two chunks.
std::optional<std::string> XQComputeFileMD5(
    const std::string& path, size_t chunkSize, const std::function<bool()>& stopped);
