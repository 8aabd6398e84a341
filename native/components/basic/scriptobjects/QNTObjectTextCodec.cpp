/*
 * Converts between text and bytes for scripts, in a character set named by the caller. callMethod
 * first turns the requested name into one the converter supports, then hands the text or the
 * buffer to encode or decode. UTF-8 is handled directly, and the rest goes through GLib's
 * g_convert with UTF-8 as the text side. encode and decode take the encoding as given, so names
 * from outside should pass through encodingForName first.
 */
#include "native/components/basic/scriptobjects/QNTObjectTextCodec.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "native/core/QNTComponentRegistry.h"
#include "native/core/QNTMethodContext.h"
#include "platform/js/Context.h"
#include "platform/js/ValueConversion.h"
#include "platform/js/ValueRef.h"

#include <glib.h>

#include <algorithm>

XQ_REGISTER_CLASS(QNTObjectTextCodec, QNTBaseComponent)
{
}

QNT_REGISTER_COMPONENT("$textcodec", QNTObjectTextCodec);

namespace {

constexpr const char* codecUTF8 = "utf-8";

// Whether the text can be an IANA character-set name: letters, digits and ". _ : + ( ) -",
// at most 40 of them. Anything else (the converter's "//" options above all) names no set.
bool codecIsCharsetName(std::string_view name)
{
    if (name.empty() || name.size() > 40)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '.' || c == '_' || c == ':' || c == '+' || c == '(' || c == ')'
            || c == '-';
    });
}

bool codecConverterExists(const char* to, const char* from)
{
    GIConv converter = g_iconv_open(to, from);
    // g_iconv_open signals failure with -1 cast to the handle type, not with null.
    if (converter == reinterpret_cast<GIConv>(-1))
        return false;
    g_iconv_close(converter);
    return true;
}

bool codecIsUTF8(std::string_view encoding)
{
    return encoding == "utf-8" || encoding == "utf8";
}

// The sets the converter writes with a byte-order mark, and their little-endian forms, written
// without one (the platform's own byte order).
std::optional<std::string> codecWithoutMark(std::string_view encoding)
{
    if (encoding == "utf-16" || encoding == "utf16" || encoding == "unicode")
        return std::string("utf-16le");
    if (encoding == "utf-32" || encoding == "utf32")
        return std::string("utf-32le");
    return std::nullopt;
}

std::optional<std::string> codecConvert(
    std::string_view bytes, const std::string& to, const std::string& from)
{
    gsize written = 0;
    GError* error = nullptr;
    gchar* converted = g_convert(
        bytes.data(), static_cast<gssize>(bytes.size()), to.c_str(), from.c_str(), nullptr, &written, &error);
    // Input that cannot be converted, or that ends in mid character, gives nothing; there is no
    // partial result.
    if (!converted) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // The length is passed because the result may contain zero bytes: "A" in utf-16le is 41 00,
    // two bytes that a plain C string would cut to one.
    std::string result(converted, written);
    g_free(converted);
    return result;
}

} // namespace

// Returns a lower-case name that encode and decode can use, falling back to "utf-8". "UTF8"
// becomes "utf8"; "latin1//TRANSLIT" fails the character test at the slash and becomes "utf-8".
// Other names need a converter in both directions, as one name serves both methods.
std::string QNTObjectTextCodec::encodingForName(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return g_ascii_tolower(c); });
    if (!codecIsCharsetName(lower))
        return codecUTF8;
    if (codecIsUTF8(lower))
        return lower;
    if (!codecConverterExists("UTF-8", lower.c_str()) || !codecConverterExists(lower.c_str(), "UTF-8"))
        return codecUTF8;
    return lower;
}

std::optional<std::vector<uint8_t>> QNTObjectTextCodec::encode(
    const std::string& text, const std::string& encoding)
{
    if (codecIsUTF8(encoding))
        return std::vector<uint8_t>(text.begin(), text.end());
    // "utf-16" becomes "utf-16le" here, so "A" gives 41 00 with no mark in front.
    std::string target = codecWithoutMark(encoding).value_or(encoding);
    auto converted = codecConvert(text, target, "UTF-8");
    if (!converted)
        return std::nullopt;
    return std::vector<uint8_t>(converted->begin(), converted->end());
}

std::optional<std::string> QNTObjectTextCodec::decode(
    std::span<const uint8_t> bytes, const std::string& encoding)
{
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // An empty span may carry a null pointer, so it is answered before reaching GLib.
    if (data.empty())
        return std::string();
    if (codecIsUTF8(encoding)) {
        if (!g_utf8_validate_len(data.data(), data.size(), nullptr))
            return std::nullopt;
        return std::string(data);
    }
    std::string source = encoding;
    if (auto plain = codecWithoutMark(encoding)) {
        // A byte-order mark names the order (and is dropped); without one, the platform's order.
        bool marked = data.size() >= 2
            && ((static_cast<uint8_t>(data[0]) == 0xFF && static_cast<uint8_t>(data[1]) == 0xFE)
                || (static_cast<uint8_t>(data[0]) == 0xFE && static_cast<uint8_t>(data[1]) == 0xFF)
                || (data.size() >= 4 && data.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)));
        // With "utf-16", the bytes FF FE 41 00 keep that name and the converter reads the order
        // from the mark; 41 00 alone is read as utf-16le. Both give "A". The little-endian utf-32
        // mark, FF FE 00 00, is caught by the two-byte test.
        if (!marked)
            source = *plain;
    }
    return codecConvert(data, "UTF-8", source);
}

std::optional<base::Value> QNTObjectTextCodec::callMethod(QNTMethodContext& context)
{
    const std::string& method = context.method();
    if (method != "encode" && method != "decode")
        return std::nullopt;
    base::Value param = context.param().value_or(base::Value::object());
    std::string encoding = encodingForName(stringValueForKey(param, "encoding", codecUTF8));
    if (method == "encode") {
        auto text = stringValueForKey(param, "text");
        std::optional<std::vector<uint8_t>> bytes = text ? encode(*text, encoding) : std::nullopt;
        // A missing text or a failed conversion gives an empty buffer, whereas a failed decode
        // returns nothing.
        return base::Value::binary(bytes.value_or(std::vector<uint8_t>()));
    }
    // Only an ArrayBuffer gives bytes; a typed array or any other value gives none.
    js::ValueRef raw = context.jsParam();
    std::span<const uint8_t> bytes;
    if (raw.isObject()) {
        // Read where the script keeps them: no script runs while they are decoded.
        if (auto buffer = js::bufferBytes(raw.context()->raw(), raw.property("data").raw()))
            bytes = *buffer;
    }
    // With no buffer the span is empty and the result is an empty text, not nothing.
    auto text = decode(bytes, encoding);
    if (!text)
        return std::nullopt;
    return base::Value(std::move(*text));
}
