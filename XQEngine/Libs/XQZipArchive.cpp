#include "XQEngine/Libs/XQZipArchive.h"

#include "platform/base/FileUtils.h"
#include "platform/base/Log.h"

#include <glib.h>
#include <iconv.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr size_t pieceSize = 4096;

// Names from archivers that write in the Chinese code page; ASCII comes through unchanged.
// Bytes that are not GB18030 either are kept as UTF-8 when they are that, else made valid.
std::string decodeGB18030(const std::string& raw)
{
    iconv_t converter = iconv_open("UTF-8", "GB18030");
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        std::string output(raw.size() * 4 + 4, '\0');
        char* in = const_cast<char*>(raw.data());
        size_t inLeft = raw.size();
        char* out = output.data();
        size_t outLeft = output.size();
        size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
        iconv_close(converter);
        if (result != static_cast<size_t>(-1) && inLeft == 0) {
            output.resize(output.size() - outLeft);
            return output;
        }
    }
    if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr))
        return raw;
    std::unique_ptr<gchar, decltype(&g_free)> valid(
        g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())), g_free);
    return valid ? std::string(valid.get()) : std::string();
}

struct EntryName {
    std::string name;
    bool isDirectory = false;
};

// The entry's name as UTF-8. libzip answers the raw bytes and, in strict mode, the name decoded
// as the format says (UTF-8 when flagged, else code page 437): the two agree only for names
// flagged UTF-8 (or carrying a UTF-8 extra field) and for plain ASCII.
std::optional<EntryName> entryName(zip_t* archive, zip_uint64_t index)
{
    const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!rawName)
        return std::nullopt;
    std::string raw(rawName);
    const char* strictName = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    bool flaggedUTF8 = strictName && raw == strictName;

    EntryName entry;
    entry.isDirectory = !raw.empty() && (raw.back() == '/' || raw.back() == '\\');
    entry.name = flaggedUTF8 ? raw : decodeGB18030(raw);
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    return entry;
}

bool isInside(const fs::path& path, const fs::path& root)
{
    auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

// The entry's full path, or none when it would lie outside the destination: by its name, or
// through a symbolic link already on the way.
std::optional<std::string> confinedPath(
    const fs::path& destination, const std::string& name, bool isDirectory)
{
    fs::path relative(name);
    if (name.empty() || relative.is_absolute())
        return std::nullopt;
    fs::path full = (destination / relative).lexically_normal();
    if (!isInside(full, destination))
        return std::nullopt;
    if (!isDirectory && full == destination)
        return std::nullopt;
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(full, error);
    if (error || !isInside(resolved, destination))
        return std::nullopt;
    std::string text = full.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

enum class CopyResult { Copied, NotCreated, Failed };

// Copies the open entry into a new or truncated file at `path`; a failure part-way removes the
// part that was written.
CopyResult copyEntry(zip_file_t* entry, const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return CopyResult::NotCreated;
    char buffer[pieceSize];
    bool failed = false;
    for (;;) {
        zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 || !base::FileUtils::writeAll(fd, buffer, static_cast<size_t>(got))) {
            failed = true;
            break;
        }
    }
    failed = ::close(fd) != 0 || failed;
    if (failed) {
        ::unlink(path.c_str());
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

bool isASCII(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

bool XQZipArchive::unzipFile(
    const std::string& zipPath, const std::string& destination, XQZipArchiveDelegate* delegate)
{
    return unzipFile(zipPath, std::nullopt, destination, delegate);
}

bool XQZipArchive::unzipFile(const std::string& zipPath, const std::optional<std::string>& password,
    const std::string& destination, XQZipArchiveDelegate* delegate)
{
    int openError = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &openError));
    if (!archive || destination.empty())
        return false;

    std::error_code error;
    fs::path root = fs::weakly_canonical(fs::absolute(destination, error), error).lexically_normal();
    if (error)
        return false;
    if (!root.has_filename() && root.has_parent_path() && root != root.root_path())
        root = root.parent_path();

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0) {
        // Like a walk whose first entry cannot be reached.
        outputErrorMessage("Failed");
        outputErrorMessage("Error occurs");
        return false;
    }

    const char* secret = password && !password->empty() && isASCII(*password) ? password->c_str() : nullptr;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_file_t* entry = secret ? zip_fopen_index_encrypted(archive.get(), index, 0, secret)
                                   : zip_fopen_index(archive.get(), index, 0);
        if (!entry) {
            outputErrorMessage("Error occurs");
            return false;
        }
        auto name = entryName(archive.get(), index);
        if (!name) {
            outputErrorMessage("Error occurs while getting file info");
            zip_fclose(entry);
            return false;
        }
        if (delegate) {
            if (auto fixed = delegate->fixFileName(name->name))
                name->name = std::move(*fixed);
        }

        auto path = confinedPath(root, name->name, name->isDirectory);
        if (!path) {
            outputErrorMessage("Skipped an entry outside the destination: " + name->name);
            zip_fclose(entry);
            continue;
        }
        if (name->isDirectory) {
            base::FileUtils::createDirectory(*path);
            zip_fclose(entry);
            continue;
        }
        base::FileUtils::createDirectory(fs::path(*path).parent_path().string());
        CopyResult copied = copyEntry(entry, *path);
        zip_fclose(entry);
        if (copied == CopyResult::Failed) {
            outputErrorMessage("Failed to reading zip file");
            return false;
        }
        if (copied == CopyResult::Copied && delegate)
            delegate->didUnzipFile(*path);
    }
    return true;
}

void XQZipArchive::outputErrorMessage(std::string_view message)
{
    base::Log::line(message);
}
