#include "platform/js/String.h"

#include <algorithm>
#include <utility>

namespace js {

namespace {

    constexpr char32_t replacementCharacter = 0xFFFD;

    void appendUTF16(std::u16string& out, char32_t codePoint)
    {
        if (codePoint < 0x10000) {
            out.push_back(static_cast<char16_t>(codePoint));
            return;
        }
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }

    void appendUTF8(std::string& out, char32_t codePoint)
    {
        if (codePoint < 0x80) {
            out.push_back(static_cast<char>(codePoint));
        } else if (codePoint < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
        }
    }

    bool isContinuation(unsigned char byte)
    {
        return (byte & 0xC0) == 0x80;
    }

} // namespace

std::u16string utf16FromUTF8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The allowed range of the second byte excludes overlong forms and surrogates; a sequence
        // that breaks off is replaced by one U+FFFD and decoding resumes at the offending byte.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(replacementCharacter);
            ++i;
            continue;
        }
        size_t consumed = 1;
        bool valid = true;
        for (; consumed < length; ++consumed) {
            if (i + consumed >= utf8.size()) {
                valid = false;
                break;
            }
            auto byte = static_cast<unsigned char>(utf8[i + consumed]);
            bool inRange = consumed == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!inRange) {
                valid = false;
                break;
            }
            codePoint = (codePoint << 6) | (byte & 0x3F);
        }
        appendUTF16(out, valid ? codePoint : replacementCharacter);
        i += consumed;
    }
    return out;
}

std::string utf8FromUTF16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, replacementCharacter);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::string toUTF8(JSStringRef string)
{
    if (!string)
        return {};
    size_t length = JSStringGetLength(string);
    // Most script texts (refs, names, CSS) are short ASCII. Those are copied out as they are
    // stored, without the UTF-16 copy of a narrow string that reading its characters makes: an
    // answer of one byte per unit, all below 0x80, is exactly the text. Anything else (including a
    // conversion stopped at a lone surrogate) goes the long way.
    // A long text (a whole batch of a page's calls) is read as UTF-16 instead: the engine widens
    // a narrow string to it in bulk, and narrowing an ASCII text back is a plain copy, where the
    // UTF-8 conversion goes character by character.
    constexpr size_t shortLength = 128;
    if (length < shortLength) {
        char buffer[shortLength * 3 + 1];
        if (JSStringGetUTF8CString(string, buffer, sizeof buffer) == length + 1
            && std::all_of(buffer, buffer + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return std::string(buffer, length);
    }
    const JSChar* characters = JSStringGetCharactersPtr(string);
    static_assert(sizeof(JSChar) == sizeof(char16_t));
    // Two plain loops (which the compiler vectorises): is it all ASCII, then the narrowing copy.
    JSChar high = 0;
    for (size_t i = 0; i < length; ++i)
        high |= characters[i];
    if (high >= 0x80)
        return utf8FromUTF16(std::u16string_view(reinterpret_cast<const char16_t*>(characters), length));
    std::string ascii(length, '\0');
    for (size_t i = 0; i < length; ++i)
        ascii[i] = static_cast<char>(characters[i]);
    return ascii;
}

String::String(std::string_view utf8)
{
    std::u16string utf16 = utf16FromUTF8(utf8);
    m_string = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(utf16.data()), utf16.size());
}

String String::adopt(JSStringRef string)
{
    String result;
    result.m_string = string;
    return result;
}

String::String(const String& other)
    : m_string(other.m_string)
{
    if (m_string)
        JSStringRetain(m_string);
}

String::String(String&& other) noexcept
    : m_string(std::exchange(other.m_string, nullptr))
{
}

String& String::operator=(String other) noexcept
{
    std::swap(m_string, other.m_string);
    return *this;
}

String::~String()
{
    if (m_string)
        JSStringRelease(m_string);
}

} // namespace js
