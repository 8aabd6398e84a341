// Parses arbitrary text as a CSS colour: nothing may crash, and every text that gives a colour
// must pass the validity test.
#include "XQEngine/foundation/XQColor.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto color = XQColor::colorFromNSString(text);
    bool custom = false;
    bool valid = XQColor::isValidColor(text, custom);
    if (color && !valid)
        std::abort();
    if (color)
        (void)color->resolved().red();
    return 0;
}
