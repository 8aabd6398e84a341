/*
 * Turns colour text into ui::Color values and tests whether a text has an accepted form. Both
 * paths lower-case the text, then try a leading '#', a function prefix, the name table and last
 * the custom names, and the first form that matches decides the outcome. Named colours go through
 * the parser a second time as the hex or rgba() text stored for them. The parser and the validity
 * test share the prefix table, the argument splitter and the minimum lengths, so a change to one
 * of these affects both.
 */
#include "XQEngine/foundation/XQColor.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"
#include "platform/base/ASCII.h"

#include <algorithm>
#include <cmath>

namespace {

// A pair of digits read as its longest leading run of hexadecimal digits ("1g" is 1, "g1" 0).
int hexPair(char16_t first, char16_t second)
{
    int high = base::hexDigitValue(first);
    if (high < 0)
        return 0;
    int low = base::hexDigitValue(second);
    return low < 0 ? high : high * 16 + low;
}

// Takes UTF-16 units with the '#' still at index 0, which the caller has already checked. Channels
// are in red, green, blue, alpha order, and alpha starts at 255 so that the forms without it come
// out opaque.
std::optional<ui::Color> colorFromHex(const std::u16string& s)
{
    size_t n = s.size();
    int channels[4] = { 0, 0, 0, 255 };
    if (n == 4 || n == 5) {
        // One digit stands for a doubled pair: in "#0f8" the 8 becomes 8 * 16 + 8 = 136.
        for (size_t i = 1; i < n; ++i)
            channels[i - 1] = hexPair(s[i], s[i]);
    } else if (n == 7 || n == 9) {
        // The index runs 1, 3, 5, 7 and halves to channel 0, 1, 2, 3; "#ff8000" fills 255, 128, 0.
        // Both accepted lengths are odd, so the second digit of a pair is always in range.
        for (size_t i = 1; i < n; i += 2)
            channels[i / 2] = hexPair(s[i], s[i + 1]);
    } else
        return std::nullopt;
    return ui::Color(channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0, channels[3] / 255.0);
}

// The arguments of a colour function: the text after the prefix without its last character,
// split at every comma; nothing when there is no such text.
std::optional<std::vector<std::string_view>> functionArguments(std::string_view s, size_t prefixLength)
{
    // Besides rejecting a bare prefix, this guarantees that the text after it is not empty, so
    // taking one from its size below cannot wrap round.
    if (s.size() <= prefixLength)
        return std::nullopt;
    std::string_view inner = s.substr(prefixLength);
    // Drop the last character, whatever it is (a multi-byte one whole).
    size_t last = inner.size() - 1;
    // UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them finds the lead
    // byte, so the cut never splits a character.
    while (last > 0 && (static_cast<unsigned char>(inner[last]) & 0xC0) == 0x80)
        --last;
    inner = inner.substr(0, last);
    // The pieces are views into the caller's text, not copies, so that text must outlive them.
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        size_t comma = inner.find(',', start);
        // Empty pieces are kept and count: "1,2," yields "1", "2" and an empty third piece. With
        // no comma left, the length is npos and the piece runs to the end of the text.
        pieces.push_back(inner.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

// Maps the 0 to 255 scale onto 0.0 to 1.0, so 51 gives 0.2.
double channel(std::string_view piece)
{
    return XQValueConversion::intFromString(piece) / 255.0;
}

// CSS Color Level 4's HSL to RGB, saturation and lightness from 0 to 1.
ui::Color colorFromHSL(int32_t hueDegrees, double saturation, double lightness, double alpha)
{
    // The remainder keeps the sign of the hue in C++, so -30 stays -30 and needs the extra turn
    // below to become 330.
    double hue = hueDegrees % 360;
    if (hue < 0)
        hue += 360;
    saturation = std::clamp(saturation, 0.0, 1.0);
    lightness = std::clamp(lightness, 0.0, 1.0);
    // Gives one channel, with the offsets 0, 8 and 4 selecting red, green and blue. For hue 120,
    // saturation 1 and lightness 0.5, a is 0.5 and k is 4, 0 and 8 in turn, which gives 0, 1 and
    // 0: pure green.
    auto f = [&](double n) {
        double k = std::fmod(n + hue / 30, 12);
        double a = saturation * std::min(lightness, 1 - lightness);
        return lightness - a * std::max(-1.0, std::min({ k - 3, 9 - k, 1.0 }));
    };
    return ui::Color(f(0), f(8), f(4), alpha);
}

// None marks a text that starts with no known function prefix, which sends the callers on to the
// name lookups.
enum class Function { None, RGB, RGBA, HSL, HSLA };

// What a prefix implies: where the arguments start and exactly how many there must be.
struct FunctionShape {
    Function function;
    size_t prefixLength;
    size_t pieces;
};

// Expects lower-case text. Each prefix includes the opening parenthesis, so "rgb(" cannot match
// "rgba(" and the order of the tests does not matter.
FunctionShape functionShape(std::string_view s)
{
    if (s.starts_with("rgb("))
        return { Function::RGB, 4, 3 };
    if (s.starts_with("rgba("))
        return { Function::RGBA, 5, 4 };
    if (s.starts_with("hsl("))
        return { Function::HSL, 4, 3 };
    if (s.starts_with("hsla("))
        return { Function::HSLA, 5, 4 };
    return { Function::None, 0, 0 };
}

// The shortest text each function needs to give a colour (the validity test asks it only of
// rgb() and rgba()).
size_t minimumLength(Function function)
{
    // The rgb figures are the lengths of "rgb(0,0,0)", 10, and "rgba(0,0,0,0)", 13; the hsl forms
    // use the same two. Callers rule out None first, since it would also get 13.
    return function == Function::RGB || function == Function::HSL ? 10 : 13;
}

// The length comes in separately because it counts UTF-16 units, while the text is UTF-8 and its
// own size counts bytes.
std::optional<ui::Color> colorFromFunction(std::string_view s, size_t n, const FunctionShape& shape)
{
    if (n < minimumLength(shape.function))
        return std::nullopt;
    auto pieces = functionArguments(s, shape.prefixLength);
    // The count must match exactly: "rgb(1,2,3,4)" has four pieces and gives no colour, since
    // alpha is accepted only by the forms that end in "a".
    if (!pieces || pieces->size() != shape.pieces)
        return std::nullopt;
    const auto& p = *pieces;
    // Alpha is already a fraction and is not divided like the other channels; the three-piece
    // forms are opaque.
    double alpha = shape.pieces == 4 ? XQValueConversion::realFromString(p[3]) : 1.0;
    if (shape.function == Function::RGB || shape.function == Function::RGBA)
        return ui::Color(channel(p[0]), channel(p[1]), channel(p[2]), alpha);
    // Hue stays in whole degrees, while saturation and lightness are read as whole percentages, so
    // 50 becomes 0.5.
    return colorFromHSL(XQValueConversion::intFromString(p[0]),
        XQValueConversion::intFromString(p[1]) / 100.0, XQValueConversion::intFromString(p[2]) / 100.0,
        alpha);
}

} // namespace

// Returns nothing for empty or unrecognised text. A '#' or a function prefix commits the text to
// that form: "#12" fails on its length and is not looked up as a name.
std::optional<ui::Color> XQColor::colorFromNSString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::string s = lowercaseString(text);
    std::u16string units = toUTF16(s);
    if (s.starts_with('#'))
        return colorFromHex(units);
    FunctionShape shape = functionShape(s);
    if (shape.function != Function::None)
        return colorFromFunction(s, units.size(), shape);
    const base::Value& names = colorNameDict();
    // Table values are hex or rgba() text, so this recursion goes one level deep. "transparent"
    // becomes "rgba(0,0,0,0)", whose 13 units just meet the minimum length.
    if (auto entry = names.find(s); entry != names.end())
        return colorFromNSString(entry->get_ref<const std::string&>());
    // Passes the text as it was given, not the lower-cased copy, because the custom names contain
    // capitals and are compared exactly.
    return colorFromCustomColorString(text);
}

// Sets isCustomColor only when a custom name matches and never clears it, so the caller must
// initialise it to false.
bool XQColor::isValidColor(std::string_view text, bool& isCustomColor)
{
    if (text.empty())
        return false;
    std::string s = lowercaseString(text);
    size_t n = utf16Length(s);
    // Only the length is tested, not the digits. This agrees with the parser, which reads a pair
    // that starts with a non-digit as 0 and still returns a colour.
    if (s.starts_with('#'))
        return n == 4 || n == 5 || n == 7 || n == 9;
    FunctionShape shape = functionShape(s);
    if (shape.function != Function::None) {
        // For the hsl forms the piece count alone decides, so "hsl(,,)" passes here with three
        // empty pieces, although the parser returns no colour for its 7 units.
        bool needsLength = shape.function == Function::RGB || shape.function == Function::RGBA;
        if (needsLength && n < minimumLength(shape.function))
            return false;
        auto pieces = functionArguments(s, shape.prefixLength);
        return pieces && pieces->size() == shape.pieces;
    }
    if (colorNameDict().contains(s))
        return true;
    const auto& custom = customColorNames();
    // Compares the original spelling, as the parser does, so "labelColor" matches and "labelcolor"
    // does not.
    if (std::find(custom.begin(), custom.end(), text) != custom.end()) {
        isCustomColor = true;
        return true;
    }
    return false;
}

bool XQColor::isValidColor(std::string_view text)
{
    bool ignored = false;
    return isValidColor(text, ignored);
}

// Matches case exactly. Each name handled here must also be in customColorNames, which the
// validity test reads; a name added to just one of them would be parsed but called invalid, or the
// reverse.
std::optional<ui::Color> XQColor::colorFromCustomColorString(std::string_view text)
{
    if (text == "systemBackgroundColor")
        return ui::Color::systemBackground();
    if (text == "labelColor")
        return ui::Color::label();
    return std::nullopt;
}

const std::vector<std::string>& XQColor::customColorNames()
{
    static const std::vector<std::string> names { "systemBackgroundColor", "labelColor" };
    return names;
}

ui::Color XQColor::tabLayoutBackgroundColor()
{
    return ui::Color::dynamic(ui::Color::white(), ui::Color::secondarySystemBackground());
}

ui::Color XQColor::labelWhiteColor()
{
    // The same colour as labelBlackColor returns, so choosing between the two makes no difference
    // to the result.
    return ui::Color::label();
}

ui::Color XQColor::labelBlackColor()
{
    return ui::Color::label();
}

ui::Color XQColor::backgroundWhiteColor()
{
    // Likewise identical to backgroundBlackColor; both follow the system background.
    return ui::Color::systemBackground();
}

ui::Color XQColor::backgroundBlackColor()
{
    return ui::Color::systemBackground();
}

const base::Value& XQColor::colorNameDict()
{
    // Built once, on first use, and then shared by reference. Keys must be lower case, because
    // lookups use the lower-cased text. Each value must be a string in hex or function form, since
    // it is read as a string and parsed again; a value that named its own key would recurse
    // without end.
    static const base::Value table = base::Value::object({
        { "aliceblue", "#f0f8ff" },
        { "antiquewhite", "#faebd7" },
        { "aqua", "#0ff" },
        { "aquamarine", "#7fffd4" },
        { "azure", "#f0ffff" },
        { "beige", "#f5f5dc" },
        { "bisque", "#ffe4c4" },
        { "black", "#000" },
        { "blanchedalmond", "#ffebcd" },
        { "blue", "#00f" },
        { "blueviolet", "#8a2be2" },
        { "brown", "#a52a2a" },
        { "burlywood", "#deb887" },
        { "cadetblue", "#5f9ea0" },
        { "chartreuse", "#7fff00" },
        { "chocolate", "#d2691e" },
        { "coral", "#ff7f50" },
        { "cornflowerblue", "#6495ed" },
        { "cornsilk", "#fff8dc" },
        { "crimson", "#dc143c" },
        { "cyan", "#0ff" },
        { "darkblue", "#00008b" },
        { "darkcyan", "#008b8b" },
        { "darkgoldenrod", "#b8860b" },
        { "darkgray", "#a9a9a9" },
        { "darkgreen", "#006400" },
        { "darkgrey", "#a9a9a9" },
        { "darkkhaki", "#bdb76b" },
        { "darkmagenta", "#8b008b" },
        { "darkolivegreen", "#556b2f" },
        { "darkorange", "#ff8c00" },
        { "darkorchid", "#9932cc" },
        { "darkred", "#8b0000" },
        { "darksalmon", "#e9967a" },
        { "darkseagreen", "#8fbc8f" },
        { "darkslateblue", "#483d8b" },
        { "darkslategray", "#2f4f4f" },
        { "darkslategrey", "#2f4f4f" },
        { "darkturquoise", "#00ced1" },
        { "darkviolet", "#9400d3" },
        { "deeppink", "#ff1493" },
        { "deepskyblue", "#00bfff" },
        { "dimgray", "#696969" },
        { "dimgrey", "#696969" },
        { "dodgerblue", "#1e90ff" },
        { "firebrick", "#b22222" },
        { "floralwhite", "#fffaf0" },
        { "forestgreen", "#228b22" },
        { "fuchsia", "#f0f" },
        { "gainsboro", "#dcdcdc" },
        { "ghostwhite", "#f8f8ff" },
        { "gold", "#ffd700" },
        { "goldenrod", "#daa520" },
        { "gray", "#808080" },
        { "green", "#008000" },
        { "greenyellow", "#adff2f" },
        { "grey", "#808080" },
        { "honeydew", "#f0fff0" },
        { "hotpink", "#ff69b4" },
        { "indianred", "#cd5c5c" },
        { "indigo", "#4b0082" },
        { "ivory", "#fffff0" },
        { "khaki", "#f0e68c" },
        { "lavender", "#e6e6fa" },
        { "lavenderblush", "#fff0f5" },
        { "lawngreen", "#7cfc00" },
        { "lemonchiffon", "#fffacd" },
        { "lightblue", "#add8e6" },
        { "lightcoral", "#f08080" },
        { "lightcyan", "#e0ffff" },
        { "lightgoldenrodyellow", "#fafad2" },
        { "lightgray", "#d3d3d3" },
        { "lightgreen", "#90ee90" },
        { "lightgrey", "#d3d3d3" },
        { "lightpink", "#ffb6c1" },
        { "lightsalmon", "#ffa07a" },
        { "lightseagreen", "#20b2aa" },
        { "lightskyblue", "#87cefa" },
        { "lightslategray", "#789" },
        { "lightslategrey", "#789" },
        { "lightsteelblue", "#b0c4de" },
        { "lightyellow", "#ffffe0" },
        { "lime", "#0f0" },
        { "limegreen", "#32cd32" },
        { "linen", "#faf0e6" },
        { "magenta", "#f0f" },
        { "maroon", "#800000" },
        { "mediumaquamarine", "#66cdaa" },
        { "mediumblue", "#0000cd" },
        { "mediumorchid", "#ba55d3" },
        { "mediumpurple", "#9370db" },
        { "mediumseagreen", "#3cb371" },
        { "mediumslateblue", "#7b68ee" },
        { "mediumspringgreen", "#00fa9a" },
        { "mediumturquoise", "#48d1cc" },
        { "mediumvioletred", "#c71585" },
        { "midnightblue", "#191970" },
        { "mintcream", "#f5fffa" },
        { "mistyrose", "#ffe4e1" },
        { "moccasin", "#ffe4b5" },
        { "navajowhite", "#ffdead" },
        { "navy", "#000080" },
        { "oldlace", "#fdf5e6" },
        { "olive", "#808000" },
        { "olivedrab", "#6b8e23" },
        { "orange", "#ffa500" },
        { "orangered", "#ff4500" },
        { "orchid", "#da70d6" },
        { "palegoldenrod", "#eee8aa" },
        { "palegreen", "#98fb98" },
        { "paleturquoise", "#afeeee" },
        { "palevioletred", "#db7093" },
        { "papayawhip", "#ffefd5" },
        { "peachpuff", "#ffdab9" },
        { "peru", "#cd853f" },
        { "pink", "#ffc0cb" },
        { "plum", "#dda0dd" },
        { "powderblue", "#b0e0e6" },
        { "purple", "#800080" },
        { "rebeccapurple", "#639" },
        { "red", "#f00" },
        { "rosybrown", "#bc8f8f" },
        { "royalblue", "#4169e1" },
        { "saddlebrown", "#8b4513" },
        { "salmon", "#fa8072" },
        { "sandybrown", "#f4a460" },
        { "seagreen", "#2e8b57" },
        { "seashell", "#fff5ee" },
        { "sienna", "#a0522d" },
        { "silver", "#c0c0c0" },
        { "skyblue", "#87ceeb" },
        { "slateblue", "#6a5acd" },
        { "slategray", "#708090" },
        { "slategrey", "#708090" },
        { "snow", "#fffafa" },
        { "springgreen", "#00ff7f" },
        { "steelblue", "#4682b4" },
        { "tan", "#d2b48c" },
        { "teal", "#008080" },
        { "thistle", "#d8bfd8" },
        { "tomato", "#ff6347" },
        { "turquoise", "#40e0d0" },
        { "violet", "#ee82ee" },
        { "wheat", "#f5deb3" },
        { "white", "#fff" },
        { "whitesmoke", "#f5f5f5" },
        { "yellow", "#ff0" },
        { "yellowgreen", "#9acd32" },
        // Names that CSS does not define but older style sheets use.
        { "transparent", "rgba(0,0,0,0)" },
        { "feldspar", "#d19275" },
        { "lightslateblue", "#8470ff" },
        { "violetred", "#d02090" },
    });
    return table;
}
