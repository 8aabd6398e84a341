#include "platform/device/BluetoothCentral.h"

#include <algorithm>
#include <cctype>

namespace device {

namespace {

    bool isHexDigits(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    }

    std::string upper(std::string_view text)
    {
        std::string result(text);
        for (auto& c : result)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return result;
    }

    // The Bluetooth base UUID after its first eight digits.
    constexpr std::string_view baseUUIDTail = "-0000-1000-8000-00805F9B34FB";

} // namespace

bool isIdentifierUUID(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::optional<std::string> canonicalBluetoothUUID(std::string_view text)
{
    if ((text.size() == 4 || text.size() == 8) && isHexDigits(text))
        return upper(text);
    if (!isIdentifierUUID(text))
        return std::nullopt;
    std::string full = upper(text);
    if (std::string_view(full).substr(8) != baseUUIDTail)
        return full;
    // On the base UUID: the short form, 16-bit when the upper half of the first field is zero.
    return full.compare(0, 4, "0000") == 0 ? full.substr(4, 4) : full.substr(0, 8);
}

} // namespace device
