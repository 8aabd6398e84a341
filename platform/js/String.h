#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <string>
#include <string_view>

namespace js {

// Text conversions between the engine's UTF-8 and JavaScriptCore's UTF-16. Both directions
// replace what cannot be converted (malformed UTF-8, unpaired surrogates) with U+FFFD instead of
// stopping, and keep embedded NUL characters.
std::u16string utf16FromUTF8(std::string_view utf8);
std::string utf8FromUTF16(std::u16string_view utf16);

// The UTF-8 text of a script string; empty for a null reference.
std::string toUTF8(JSStringRef string);

// An owned JSStringRef (released on destruction), made from UTF-8 text or adopted from a function
// of the C API that returns a retained string ("Create" and "Copy" functions).
class String {
public:
    String() = default;
    explicit String(std::string_view utf8);
    static String adopt(JSStringRef string);

    String(const String& other);
    String(String&& other) noexcept;
    String& operator=(String other) noexcept;
    ~String();

    JSStringRef get() const { return m_string; }
    bool isNull() const { return !m_string; }
    std::string utf8() const { return toUTF8(m_string); }

private:
    JSStringRef m_string { nullptr };
};

} // namespace js
