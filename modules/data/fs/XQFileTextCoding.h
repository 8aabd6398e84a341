#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text encodings that the file-system module reads and writes besides UTF-8: GB 18030
// through iconv, and the UTF-16 positions that page scripts count text in.
namespace XQFileTextCoding {

// GB 18030 bytes as UTF-8 text; nothing when the bytes are not GB 18030.
std::optional<std::string> decodeGB18030(std::string_view bytes);
// UTF-8 text as GB 18030 bytes; nothing when the text is not valid UTF-8.
std::optional<std::string> encodeGB18030(std::string_view text);
// UTF-16 code units as UTF-8 (NUL characters kept); nothing when they hold a lone surrogate.
std::optional<std::string> fromUTF16(std::u16string_view units);
// The same with every lone surrogate made U+FFFD (a range may cut a pair in two).
std::string fromUTF16Lenient(std::u16string_view units);

} // namespace XQFileTextCoding
