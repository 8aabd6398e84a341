/*
 * Translates CSS text properties into the values a text layout takes. setStyle reads the
 * properties it knows in a fixed order, skips those the style lacks, and passes colour and line
 * count on to the delegate if there is one. applyTo then copies the stored values to a layout,
 * while layoutText puts the writing direction into the text itself as Unicode marks. The order in
 * setStyle matters, because some later properties overwrite what earlier ones stored: font before
 * line height, direction before alignment, word breaking before overflow.
 */
#include "native/core/text/QNTTextAttribute.h"

#include "XQEngine/elements/XQFont.h"
#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTConvert.h"
#include "platform/ui/Font.h"

#include <cctype>

namespace {

// The room a line has beyond the font size: a 16 point font with a line height of 19 gives 3, the
// value used in the examples below.
double fontGap(const ui::Font& font)
{
    return font.lineHeight() - font.pointSize();
}

} // namespace

QNTTextAttribute::QNTTextAttribute(std::weak_ptr<const QNTUnitContext> pageContext)
    : m_pageContext(std::move(pageContext))
{
    // Gives m_font a value from the start; setFont ignores null, so the code below can dereference
    // it.
    setFont(ui::Font::systemFont(16));
}

const QNTUnitContext* QNTTextAttribute::context() const
{
    return m_pageContext.lock().get();
}

void QNTTextAttribute::setFont(std::shared_ptr<ui::Font> font)
{
    if (!font)
        return;
    // Half the gap, 1.5 for a gap of 3, is the spacing of a normal line height. A new font thus
    // discards a line height set earlier unless the same style sets it again.
    m_lineSpacing = fontGap(*font) * 0.5;
    m_font = std::move(font);
}

void QNTTextAttribute::setStyle(const QNTStyleDictionary& style)
{
    bool ignored = false;
    setStyle(style, ignored);
}

void QNTTextAttribute::setStyle(const QNTStyleDictionary& style, bool& needsLayout)
{
    bool flag = false;
    const QNTUnitContext* units = context();
    auto convertSize = [units](std::string_view text) {
        return static_cast<double>(QNTConvert::convertValue(text, units).value);
    };
    if (auto font = XQFont::updateFont(m_font, style, convertSize)) {
        setFont(font);
        flag = true;
    }
    if (const std::string* value = QNTStyle::find(style, "color")) {
        // A colour that does not parse still reaches the delegate, as no colour, while
        // m_foregroundColor keeps its last value.
        auto color = XQColor::colorFromNSString(*value);
        if (m_delegate)
            m_delegate->setTextColor(color);
        if (color)
            m_foregroundColor = color;
    }
    if (const std::string* value = QNTStyle::find(style, "whiteSpace"); value && m_delegate) {
        int current = m_delegate->numberOfLines();
        int lines = *value == "normal" ? 0 : *value == "nowrap" ? 1 : current;
        if (lines != current) {
            m_delegate->setNumberOfLines(lines);
            flag = true;
        }
    }
    if (const std::string* value = QNTStyle::find(style, "lineHeight"); value && !value->empty()) {
        const ui::Font& font = *m_font;
        QNTValue converted = QNTConvert::convertValue(*value, units);
        if (*value == "normal") {
            m_lineSpacing = fontGap(font) * 0.5;
        } else if (*value == "inherit") {
        } else if (converted.unit == QNTValue::Point) {
            // The last character tells a plain factor from a length. With a gap of 3, a factor of
            // 1.5 gives 3 x 2 x 1.5 = 9; a length of 30 points over a line height of 19 gives 11,
            // and one below 19 gives a negative spacing.
            bool bareNumber = std::isdigit(static_cast<unsigned char>(value->back()));
            m_lineSpacing
                = bareNumber ? fontGap(font) * 2 * converted.value : converted.value - font.lineHeight();
        } else if (converted.unit == QNTValue::Percent) {
            // 150% of the normal spacing of 1.5 gives 2.25.
            m_lineSpacing = fontGap(font) * 0.5 / 100 * converted.value;
        }
        flag = true;
    }
    const std::string* direction = QNTStyle::find(style, "direction");
    const std::string* bidi = QNTStyle::find(style, "unicodeBidi");
    if (direction)
        m_direction = *direction;
    if (bidi)
        m_unicodeBidi = *bidi;
    if (direction || bidi) {
        bool rtl = m_direction == "rtl";
        // Only a natural alignment follows the direction; a textAlign in the same style is read
        // later and wins.
        if (m_alignment == ui::TextAlignment::natural)
            m_alignment = rtl ? ui::TextAlignment::right : ui::TextAlignment::left;
        // A unicodeBidi given alone uses the direction kept from an earlier style; anything but
        // "rtl" counts as left to right.
        m_writingDirection = { rtl ? RightToLeft : LeftToRight };
        if (m_unicodeBidi == "bidi-override")
            m_writingDirection.front() |= Override;
    }
    if (const std::string* value = QNTStyle::find(style, "textAlign")) {
        if (*value == "left")
            m_alignment = ui::TextAlignment::left;
        else if (*value == "right")
            m_alignment = ui::TextAlignment::right;
        else if (*value == "center")
            m_alignment = ui::TextAlignment::center;
        else if (*value == "justify")
            m_alignment = ui::TextAlignment::justified;
        else
            m_alignment = ui::TextAlignment::natural;
    }
    if (const std::string* value = QNTStyle::find(style, "wordBreak")) {
        if (*value == "normal" || *value == "keep-all")
            m_lineBreakMode = ui::LineBreakMode::wordWrap;
        else if (*value == "break-all")
            m_lineBreakMode = ui::LineBreakMode::charWrap;
        flag = true;
    }
    // Shares m_lineBreakMode with wordBreak: "break-all" together with "ellipsis" ends as
    // truncateTail.
    if (const std::string* value = QNTStyle::find(style, "textOverflow")) {
        if (*value == "ellipsis")
            m_lineBreakMode = ui::LineBreakMode::truncateTail;
        else if (*value == "clip")
            m_lineBreakMode = ui::LineBreakMode::clip;
        flag = true;
    }
    if (const std::string* value = QNTStyle::find(style, "textIndent")) {
        m_firstLineHeadIndent = QNTConvert::convertValue(*value, units).value;
        flag = true;
    }
    if (const std::string* value = QNTStyle::find(style, "letterSpacing")) {
        if (*value == "normal")
            m_kern = 0;
        else if (*value != "inherit")
            m_kern = QNTConvert::number(*value);
    }
    if (const std::string* value = QNTStyle::find(style, "textShadow")) {
        if (*value == "none") {
            m_shadow.reset();
        } else {
            auto words = QNTString::componentsSeparatedByWhitespaceString(*value);
            if (words.size() >= 2) {
                QNTTextShadow shadow;
                shadow.offset = { QNTConvert::number(words[0]), QNTConvert::number(words[1]) };
                // With three words the last is a colour or a blur: "1 2 red" against "1 2 3". With
                // the colour left out, the label paints the shadow in its text colour.
                if (words.size() == 3) {
                    if (XQColor::isValidColor(words[2]))
                        shadow.color = XQColor::colorFromNSString(words[2]);
                    else
                        shadow.blurRadius = QNTConvert::number(words[2]);
                } else if (words.size() >= 4) {
                    shadow.blurRadius = QNTConvert::number(words[2]);
                    shadow.color = XQColor::colorFromNSString(words[3]);
                }
                m_shadow = shadow;
            }
        }
    }
    if (const std::string* value = QNTStyle::find(style, "textDecoration")) {
        if (*value == "none") {
            m_underline = false;
            m_strikethrough = false;
        } else if (*value == "underline") {
            m_underline = true;
        } else if (*value == "line-through") {
            m_strikethrough = true;
        }
    }
    needsLayout = flag;
}

void QNTTextAttribute::applyTo(ui::TextLayout& layout) const
{
    layout.setFont(m_font);
    layout.setAlignment(m_alignment);
    layout.setLineBreakMode(m_lineBreakMode);
    layout.setLineSpacing(m_lineSpacing);
    layout.setKern(m_kern);
    layout.setFirstLineHeadIndent(m_firstLineHeadIndent);
    layout.setUnderline(m_underline);
    layout.setStrikethrough(m_strikethrough);
}

std::string QNTTextAttribute::layoutText(const std::string& text) const
{
    if (m_writingDirection.empty())
        return text;
    const bool rightToLeft = m_writingDirection.front() & RightToLeft;
    const bool override = m_writingDirection.front() & Override;
    // U+200F / U+200E (right-to-left / left-to-right mark); U+202E / U+202D (override) closed by
    // U+202C (pop directional formatting).
    const std::string_view mark = rightToLeft ? "\u200F" : "\u200E";
    const std::string_view open = rightToLeft ? "\u202E" : "\u202D";
    const std::string_view close = "\u202C";
    std::string out;
    // Each mark takes 3 bytes in UTF-8, so a paragraph grows by 3, or by 9 with an override; the
    // spare 16 cover a single paragraph, and more make the string grow by itself.
    out.reserve(text.size() + 16);
    size_t start = 0;
    // Each paragraph is marked anew, because the effect of the marks ends with the paragraph.
    // Right to left, "a\nb" becomes mark, a, newline, mark, b; an empty text without override
    // yields a mark alone.
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view paragraph(
            text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        out += mark;
        if (override) {
            out += open;
            out += paragraph;
            out += close;
        } else {
            out += paragraph;
        }
        if (end == std::string::npos)
            break;
        out += '\n';
        start = end + 1;
    }
    return out;
}
