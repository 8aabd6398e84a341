#pragma once

#include <optional>
#include <string>
#include <string_view>

// MD5, SHA-1 and SHA-256 digests as lower-case hexadecimal text (32, 40 and 64 digits). Text
// digests take every UTF-8 byte of the text. Stateless; any thread.
class XQSecurityUtils {
public:
    // The MD5 of the file's bytes; none when the file cannot be opened for reading. A read
    // error ends the reading like the end of the file.
    static std::optional<std::string> fileMd5Value(const std::string& path);
    static std::string md5Value(std::string_view text);
    static std::string sha1Value(std::string_view text);
    static std::string sha256Value(std::string_view text);
};
