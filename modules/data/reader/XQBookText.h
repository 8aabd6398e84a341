#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of a book: read from its file, and moved between the UTF-8 the toolkit draws and the
// UTF-16 code units that page positions count.
class XQBookText {
public:
    // The file's bytes as text: UTF-8 when they are UTF-8, else decoded from GB 18030; nothing
    // when the file cannot be read, is not a regular file, is neither, or holds more than
    // base::limits::maxBookBytes bytes (then `tooLarge` is set). Reads the file: call it off the
    // main thread.
    static std::optional<std::string> readFile(const std::string& path, bool* tooLarge = nullptr);
    // Valid UTF-8 as UTF-16 code units (anything invalid gives the empty text).
    static std::u16string toUTF16(std::string_view utf8);
    // UTF-16 code units as UTF-8. A page break may fall between the halves of a surrogate pair:
    // a lone half becomes U+FFFD.
    static std::string toUTF8(std::u16string_view units);
};
