/*
 * Derives a bar font from a base font and a page's font keys. updateFont first asks hasFontKeys
 * whether there is anything to apply, then works out size, weight and slant, picks a face and
 * corrects its slant last. Values the keys leave open come from the base font where the chosen
 * face allows it.
 */
#include "XQEngine/windows/XQBarFont.h"

#include "XQEngine/foundation/XQDictionaryGetters.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/ui/Font.h"

#include <optional>
#include <string>

namespace {

// The platform's weight for a CSS weight; none for a text that names none.
std::optional<double> weightForText(const std::string& text)
{
    std::string weight = lowercaseString(text);
    if (weight == "normal")
        return ui::FontWeight::regular;
    if (weight == "bold" || weight == "bolder")
        return ui::FontWeight::bold;
    if (weight == "lighter")
        return ui::FontWeight::light;
    struct Step {
        int cssWeight;
        double weight;
    };
    static constexpr Step steps[] = { { 900, ui::FontWeight::black }, { 800, ui::FontWeight::heavy },
        { 700, ui::FontWeight::bold }, { 600, ui::FontWeight::semibold }, { 500, ui::FontWeight::medium },
        { 400, ui::FontWeight::regular }, { 300, ui::FontWeight::light }, { 200, ui::FontWeight::thin },
        { 100, ui::FontWeight::ultraLight } };
    auto number = base::boundedNumber(std::string_view(weight), base::NumberKind::Quantity);
    if (!number)
        return std::nullopt;
    // The steps run from heavy to light and the first one reached wins, so numbers between steps
    // round down: 650 gives semibold. Below 100 no step matches and there is no weight. Keep the
    // descending order when adding a step.
    for (const auto& step : steps) {
        if (*number >= step.cssWeight)
            return step.weight;
    }
    return std::nullopt;
}

} // namespace

bool XQBarFont::hasFontKeys(const base::Value& json)
{
    if (!json.is_object())
        return false;
    for (const char* key : { "fontFamily", "fontWeight", "fontStyle", "fontVariant" }) {
        // One text key is enough, even "fontVariant", which updateFont does not apply; the result
        // is then a font equal to the base in size and slant.
        if (stringValueForKey(json, key))
            return true;
    }
    return numberValueForKey(json, "fontSize", base::NumberKind::Length, 0) > 0;
}

std::shared_ptr<ui::Font> XQBarFont::updateFont(
    const std::shared_ptr<ui::Font>& base, const base::Value& json)
{
    // Null tells the caller that no font was asked for, as opposed to a font like the base.
    if (!hasFontKeys(json))
        return nullptr;
    std::shared_ptr<ui::Font> font = base ? base : ui::Font::systemFont(defaultSize);
    double size = numberValueForKey(json, "fontSize", base::NumberKind::Length, 0);
    if (size <= 0)
        size = font->pointSize();

    std::optional<double> weight;
    if (auto text = stringValueForKey(json, "fontWeight"))
        weight = weightForText(*text);
    // The base's slant holds unless "fontStyle" is given; any other text there, such as "normal",
    // makes the font upright.
    bool italic = font->isItalic();
    if (auto style = stringValueForKey(json, "fontStyle")) {
        std::string value = lowercaseString(*style);
        italic = value == "italic" || value == "oblique";
    }

    std::shared_ptr<ui::Font> result;
    if (auto family = stringValueForKey(json, "fontFamily"); family && !family->empty())
        result = ui::Font::fontWithName(*family, size);
    // Without a usable family a system base is remade with the weight, while another base is only
    // resized and keeps its own weight. A named family is tried in its " Bold" face for weights
    // from bold up, so 700 looks for one and 600 does not; if none is found, the plain face stays.
    if (!result && font->isSystemFont())
        result = ui::Font::systemFont(size, weight.value_or(font->weight()));
    else if (!result)
        result = font->withSize(size);
    else if (weight && *weight >= ui::FontWeight::bold && result->weight() < ui::FontWeight::bold) {
        if (auto bold = ui::Font::fontWithName(result->familyName() + " Bold", size))
            result = bold;
    }
    // Applied last because the steps above may have changed the face; the condensed trait is
    // passed along so that it is not lost.
    if (italic != result->isItalic())
        result = result->withTraits(italic, result->isCondensed());
    return result;
}
