#pragma once

#include "platform/base/Value.h"
#include "platform/ui/Color.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// CSS colour texts as the engine meets them in config.xml, page attributes and styles: the
// named colours (CSS Color Level 4 plus "transparent", "feldspar", "lightslateblue" and
// "violetred"), "#" forms of 3, 4, 6 and 8 hexadecimal digits (alpha last), rgb(), rgba(),
// hsl(), hsla(), and the appearance-dependent names "systemBackgroundColor" and "labelColor".
// Also the engine's few appearance-dependent colours.
class XQColor {
public:
    // The colour of a CSS colour text; nothing for an empty text or one that is not a colour.
    static std::optional<ui::Color> colorFromNSString(std::string_view text);

    // Whether the text has the shape of a colour (the "#" digits and the function arguments are
    // not examined). `isCustomColor` is set to true for the two appearance-dependent names and
    // never to false: the caller clears it.
    static bool isValidColor(std::string_view text, bool& isCustomColor);
    static bool isValidColor(std::string_view text);

    // The platform colour of an appearance-dependent name (matched exactly), else nothing.
    static std::optional<ui::Color> colorFromCustomColorString(std::string_view text);

    // Lower-case colour name to colour text ("aqua" to "#0ff"): 152 entries.
    static const base::Value& colorNameDict();
    static const std::vector<std::string>& customColorNames();

    // The engine's appearance-dependent colours.
    static ui::Color tabLayoutBackgroundColor(); // white, dark: the secondary system background
    static ui::Color labelWhiteColor(); // the label colour
    static ui::Color labelBlackColor(); // the label colour
    static ui::Color backgroundWhiteColor(); // the system background colour
    static ui::Color backgroundBlackColor(); // the system background colour
};
