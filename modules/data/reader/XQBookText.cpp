/*
 * Reads a whole book file into UTF-8 text and converts between that text and UTF-16 code units.
 * readFile refuses what is not a regular file or is over the size limit, then tries UTF-8 before
 * GB 18030. The two converters keep no state, so a page can be cut out in code units and turned
 * back into UTF-8 on its own.
 */
#include "modules/data/reader/XQBookText.h"

#include "platform/base/Limits.h"
#include "platform/base/Owned.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

std::optional<std::string> XQBookText::readFile(const std::string& path, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // Not a pipe or a device, whose reading might never end.
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        return std::nullopt;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    std::string bytes;
    struct stat info { };
    bool sized = ::fstat(fileno(file), &info) == 0;
    // The size is asked of the open file itself, so an oversized book is refused before a byte of
    // it is read.
    if (sized && info.st_size > base::limits::maxBookBytes) {
        std::fclose(file);
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    if (sized && info.st_size > 0)
        bytes.reserve(static_cast<size_t>(info.st_size));
    // Read up to one byte past the limit: a file that grew after the look at its size counts too.
    char chunk[64 * 1024];
    bool failed = false;
    while (static_cast<int64_t>(bytes.size()) <= base::limits::maxBookBytes) {
        size_t read = std::fread(chunk, 1, sizeof chunk, file);
        bytes.append(chunk, read);
        // A short read means either the end of the file or an error, and ferror tells them apart.
        // A book that was only partly read counts as unreadable.
        if (read < sizeof chunk) {
            failed = std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (failed)
        return std::nullopt;
    if (static_cast<int64_t>(bytes.size()) > base::limits::maxBookBytes) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    // Not UTF-8: the other encoding Chinese books come in.
    gsize written = 0;
    base::Owned<gchar, g_free> decoded(g_convert(
        bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", "GB18030", nullptr, &written, nullptr));
    if (!decoded)
        return std::nullopt;
    // The raw bytes are released before the result is copied, so three copies of a large book are
    // not held at once.
    bytes.clear();
    bytes.shrink_to_fit();
    return std::string(decoded.get(), written);
}

std::u16string XQBookText::toUTF16(std::string_view utf8)
{
    glong count = 0;
    gunichar2* units
        = g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &count, nullptr);
    if (!units)
        return {};
    std::u16string text(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(count));
    g_free(units);
    return text;
}

std::string XQBookText::toUTF8(std::u16string_view units)
{
    std::string text;
    // Three bytes a unit is the upper bound: a single unit takes at most three, and a surrogate
    // pair takes four for its two units.
    text.reserve(units.size() * 3);
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second
            // half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char buffer[6];
        int length = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
        text.append(buffer, static_cast<size_t>(length));
    }
    return text;
}
