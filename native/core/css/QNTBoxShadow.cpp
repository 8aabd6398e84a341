/*
 * Splits a shadow text at whitespace into a QNTBoxShadow, reading the words after the offset by
 * how many there are, and writes that value to a layer as its shadow.
 */
#include "native/core/css/QNTBoxShadow.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/ui/Layer.h"

namespace {

// The colour of a word that passes the validity test.
std::optional<ui::Color> validColor(const std::string& word)
{
    if (!XQColor::isValidColor(word))
        return std::nullopt;
    return XQColor::colorFromNSString(word);
}

} // namespace

std::optional<QNTBoxShadow> QNTBoxShadow::parse(std::string_view text)
{
    auto words = QNTString::componentsSeparatedByWhitespaceString(text);
    if (words.size() < 2)
        return std::nullopt;
    QNTBoxShadow shadow;
    shadow.offset = { QNTConvert::number(words[0]), QNTConvert::number(words[1]) };
    auto radiusOf = [](const std::string& word) { return QNTConvert::number(word) / 2.0; };
    // With two words, or more than six, the offset alone is read: the radius stays 0 and the
    // colour empty.
    switch (words.size()) {
    case 3:
        // The colour test comes first because a word that fails it is read as a length: "6px"
        // failing it gives radius 3.
        if (auto color = validColor(words[2]))
            shadow.color = color;
        else if (words[2] != "inset")
            shadow.radius = radiusOf(words[2]);
        break;
    case 4:
        if (auto color = validColor(words[2]))
            shadow.color = color;
        else
            shadow.radius = radiusOf(words[2]);
        if (auto color = validColor(words[3]))
            shadow.color = color;
        break;
    case 5:
        // The third word is the blur. Of the last two, each that passes the colour test is taken,
        // so the later one wins.
        shadow.radius = radiusOf(words[2]);
        if (auto color = validColor(words[3]))
            shadow.color = color;
        if (auto color = validColor(words[4]))
            shadow.color = color;
        break;
    case 6:
        shadow.radius = radiusOf(words[2]);
        shadow.color = XQColor::colorFromNSString(words[4]);
        break;
    default:
        break;
    }
    return shadow;
}

void QNTBoxShadow::applyTo(ui::Layer& layer) const
{
    layer.setShadowOffset(offset);
    layer.setShadowOpacity(opacity);
    layer.setShadowRadius(radius);
    if (color)
        layer.setShadowColor(*color);
}
