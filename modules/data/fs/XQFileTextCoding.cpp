#include "modules/data/fs/XQFileTextCoding.h"

#include "XQEngine/foundation/XQStringUtils.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace {

// The whole of `bytes` converted between two encodings; nothing on the first invalid or
// incomplete sequence.
std::optional<std::string> convert(std::string_view bytes, const char* to, const char* from)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t written = 0;
    while (true) {
        char* outAt = out.data() + written;
        size_t outLeft = out.size() - written;
        size_t result = iconv(converter, inLeft ? &in : nullptr, &inLeft, &outAt, &outLeft);
        written = out.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0)
                break;
            continue;
        }
        if (errno != E2BIG)
            return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(written);
    return out;
}

} // namespace

namespace XQFileTextCoding {

std::optional<std::string> decodeGB18030(std::string_view bytes)
{
    return convert(bytes, "UTF-8", "GB18030");
}

std::optional<std::string> encodeGB18030(std::string_view text)
{
    // Validated whole, NUL characters included (GLib's validator refuses those).
    if (!isValidUTF8(text))
        return std::nullopt;
    return convert(text, "GB18030", "UTF-8");
}

std::optional<std::string> fromUTF16(std::u16string_view units)
{
    // Written here rather than through GLib's converter, which stops at the first NUL: a text
    // may hold NUL characters, and the rest of it is kept.
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00
            && units[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            return std::nullopt;
        appendUTF8(out, c);
    }
    return out;
}

std::string fromUTF16Lenient(std::u16string_view units)
{
    std::u16string mended(units);
    for (size_t i = 0; i < mended.size(); ++i) {
        char16_t unit = mended[i];
        bool high = unit >= 0xD800 && unit <= 0xDBFF;
        bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < mended.size() && mended[i + 1] >= 0xDC00 && mended[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        if (high || low)
            mended[i] = u'\uFFFD';
    }
    return fromUTF16(mended).value_or(std::string());
}

} // namespace XQFileTextCoding
