#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a caller may be told of, or asked during, an extraction. Both operations are optional:
// the defaults rename nothing and listen to nothing.
class XQZipArchiveDelegate {
public:
    virtual ~XQZipArchiveDelegate() = default;
    // The name to use for an entry instead of `name` (already decoded, with "/" separators), or
    // none to keep it.
    virtual std::optional<std::string> fixFileName(const std::string& name)
    {
        (void)name;
        return std::nullopt;
    }
    // Told the full path of each file written (not of directory entries).
    virtual void didUnzipFile(const std::string& path) { (void)path; }
};

// Unpacks a zip archive into a folder, with an optional password (traditional and WinZip AES
// encryption). Entry names flagged UTF-8 are taken as they are, others are decoded as GB18030.
// Entries that would land outside the destination (absolute names, ".." climbing above it, a
// symbolic link already in the destination pointing out of it) are not written. A read or
// write error inside an entry removes that entry's partial file and fails the extraction.
// Messages go to the console only while the engine's log switch is on. Any thread.
class XQZipArchive {
public:
    XQZipArchive() = delete;

    static bool unzipFile(
        const std::string& zipPath, const std::string& destination, XQZipArchiveDelegate* delegate = nullptr);
    // True when every entry up to the end of the archive was processed; false when the archive
    // cannot be opened, holds no entries, or an entry cannot be opened, described or copied.
    // A password that is empty or not pure ASCII counts as none.
    static bool unzipFile(const std::string& zipPath, const std::optional<std::string>& password,
        const std::string& destination, XQZipArchiveDelegate* delegate);

    static void outputErrorMessage(std::string_view message);
};
