// Feeds arbitrary text to the JSON, string and URL helpers: nothing may crash, and the round trips
// that the helpers promise must hold.
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQURLUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>
#include <string_view>

using fuzz::check;

// The same bytes go to each helper in turn, independently of the other results. Calls whose result
// is dropped are only run, while the checks compare a value with its round trip or with a second
// way of computing it. Round trips through encryption and percent-encoding are checked only for
// valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::useTemporarySandbox();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool utf8 = isValidUTF8(text);

    if (auto value = xq_JSONObject(text)) {
        check(value->is_array() || value->is_object());
        auto written = xq_JSONString(*value);
        check(written.has_value());
        auto reread = parseJSONContainer(*written);
        // Values are compared, not texts, so the writer may change spacing or escapes.
        check(reread && *reread == *value);
        (void)XQValueConversion::description(*value);
    }
    (void)compatibilityJSONString(text);
    (void)escapedJsonString(text);
    (void)escapedString(std::span(data, size));
    (void)trimQuotationMarks(text);
    (void)stringByTrimmingWhitespaceAndNewlines(text);
    // Two shifts of 13 make a full turn of 26 letters: "n" gives "a", then "n" again.
    check(rot13(rot13(text)) == text);
    check(utf16Length(text) == toUTF16(text).size());
    (void)lowercaseString(text);

    auto decoded = dataFromBase64String(text);
    std::string encoded = base64EncodedString(std::span(data, size));
    auto back = dataFromBase64String(encoded);
    // Base64 carries raw bytes, so this must hold for input that is not UTF-8 too.
    check(back && std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == text);
    (void)decoded;
    if (utf8)
        check(decryptString(encryptString(text)) == text);

    std::string component = encodeURIComponent(text);
    if (utf8) {
        check(escapeURI(component) == text);
        // The encoder must escape "%" itself: "%41" left as it is would decode to "A".
        check(escapeURI(encodeURI(text)) == text);
    }
    (void)escapeURI(text);
    (void)validUrl(text);
    for (XQURLEncodeOption option :
        { XQURLEncodeOption::Absent, XQURLEncodeOption::Yes, XQURLEncodeOption::No }) {
        if (auto url = toRequestUrlWithEncodeOption(text, option))
            check(isURLReference(*url));
    }
    if (auto url = toRequestUrl(text))
        check(isURLReference(*url));
    return 0;
}
