#pragma once

#include <string>
#include <string_view>

namespace base {

// The text with the letters A to Z lowered and every other byte as it is, whatever the locale:
// for names that are ASCII by definition (schemes, extensions, header names, encodings).
inline std::string asciiLowercase(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace base
