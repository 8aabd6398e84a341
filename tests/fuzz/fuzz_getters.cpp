// Reads arbitrary JSON (or text) through every typed getter and the frame builder.
#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQValueConversion.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Each input first goes to the string converters, then becomes a value whose object members or
// array elements pass through the typed getters with fixed defaults. The results are discarded, so
// a fault shows only as a crash, an escaping exception or a sanitizer report.
void readEveryWay(const base::Value& dict, std::string_view key)
{
    (void)integerValueForKey(dict, key, 1);
    (void)intValueForKey(dict, key, 1);
    (void)longlongValueForKey(dict, key, 1);
    (void)floatValueForKey(dict, key, 1);
    (void)boolValueForKey(dict, key, true);
    (void)integerValueForKey(dict, key, -1, XQRange { 3, 100 });
    (void)stringValueForKey(dict, key, "d");
    (void)arrayValueForKey(dict, key, base::Value());
    (void)dictValueForKey(dict, key, base::Value());
    (void)stringArrayValueForKey(dict, key, base::Value());
    (void)rectValueForKey(dict, key, XQRect {}, 320, 480);
    (void)existsValue(dict, "Auto", key);
    bool a = false, n = false, num = false, s = false;
    (void)typeValueForKey(dict, key, &a, &n, &num, &s);
}

void readArray(const base::Value& array)
{
    // The bound is inclusive: an array of 2 elements is read at 0, 1 and 2, the last being past
    // its end. With 64 or more elements the cap ends the loop at index 63, inside the array.
    for (size_t i = 0; i <= array.size() && i < 64; ++i) {
        (void)integerValueAtIndex(array, i, 1);
        (void)floatValueAtIndex(array, i, 1);
        (void)boolValueAtIndex(array, i, true);
        (void)stringValueAtIndex(array, i, "d");
        (void)arrayValueAtIndex(array, i, base::Value());
        (void)dictValueAtIndex(array, i, base::Value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)XQValueConversion::integerFromString(text);
    (void)XQValueConversion::intFromString(text);
    (void)XQValueConversion::realFromString(text);
    (void)XQValueConversion::floatFromString(text);
    (void)XQValueConversion::boolFromString(text);

    // Text that does not parse as a container is wrapped as an object with the whole text under
    // "x", so the getters still meet it as a string value.
    base::Value value = parseJSONContainer(text).value_or(base::Value { { "x", std::string(text) } });
    if (value.is_object()) {
        size_t count = 0;
        for (const auto& [key, element] : value.items()) {
            if (++count > 64)
                break;
            readEveryWay(value, key);
            if (element.is_array())
                readArray(element);
        }
        // These names are read even where the object lacks them, so the getters also run on absent
        // keys.
        for (const char* key :
            { "x", "y", "w", "h", "marginLeft", "marginTop", "marginRight", "marginBottom" })
            readEveryWay(value, key);
        (void)dictionaryWithLowercaseKeys(value);
        // Zero, negative, huge, NaN and infinite sizes are tried on every object, whatever the
        // input holds.
        for (double width : { 320.0, 0.0, -1.0, 1e12, std::nan(""), std::numeric_limits<double>::infinity() })
            (void)rectValueRelativeToSuperView(value, width, width);
    } else {
        readArray(value);
    }
    (void)XQValueConversion::description(value);
    return 0;
}
