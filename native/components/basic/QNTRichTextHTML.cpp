#include "native/components/basic/QNTRichTextHTML.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/css/QNTCSSParser.h"
#include "platform/base/Numbers.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>

const QNTRichTextLink* QNTRichTextContent::linkAt(size_t offset) const
{
    // Links are in text order and do not overlap: the one that starts last at or before the
    // offset is the only candidate.
    auto after = std::upper_bound(links.begin(), links.end(), offset,
        [](size_t at, const QNTRichTextLink& link) { return at < link.start; });
    if (after == links.begin())
        return nullptr;
    const QNTRichTextLink& link = *std::prev(after);
    return offset < link.end ? &link : nullptr;
}

namespace {

// Deeper nesting than this is laid out as text of the last level, read without recursion (a
// hostile page cannot exhaust the stack).
constexpr int richTextMaxDepth = 200;

struct RichTextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool monospace = false;
    bool preformatted = false;
    std::optional<ui::Color> color;
    double size = 16;
    std::optional<std::string> href;
};

struct RichTextList {
    bool ordered = false;
    int64_t next = 1;
};

std::string richTextLower(std::string_view text)
{
    std::string lower(text);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

std::optional<std::string> richTextAttribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// The number of a CSS value text (through the engine's reader, as a length) and its unit: the
// letters or "%" that end it, in lower case. Nothing when what stands before the unit is not a
// plain number or is negative.
struct RichTextMeasure {
    double number = 0;
    std::string unit;
};

std::optional<RichTextMeasure> richTextMeasure(std::string text)
{
    text = richTextLower(text);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t unit = text.find_last_not_of("abcdefghijklmnopqrstuvwxyz%") + 1;
    if (unit == 0 || !(std::isdigit(static_cast<unsigned char>(text[unit - 1])) || text[unit - 1] == '.'))
        return std::nullopt;
    std::string_view number = std::string_view(text).substr(0, unit);
    if (number.find('-') == 0)
        return std::nullopt;
    auto value = base::boundedNumber(number, base::NumberKind::Length);
    if (!value)
        return std::nullopt;
    return RichTextMeasure { *value, text.substr(unit) };
}

// A CSS font size against the parent's: px, pt, em, rem, %, or a keyword.
std::optional<double> richTextFontSize(std::string text, double parent, double base)
{
    text = richTextLower(text);
    static const std::pair<const char*, double> keywords[] = { { "xx-small", 9 }, { "x-small", 10 },
        { "small", 13 }, { "medium", 16 }, { "large", 18 }, { "x-large", 24 }, { "xx-large", 32 } };
    for (const auto& [name, size] : keywords) {
        if (text == name)
            return size;
    }
    auto measure = richTextMeasure(text);
    if (!measure || !(measure->number > 0) || measure->number > base::limits::maxFontSize)
        return std::nullopt;
    double number = measure->number;
    const std::string& unit = measure->unit;
    if (unit.empty() || unit == "px")
        return number;
    if (unit == "pt")
        return number * 4 / 3;
    if (unit == "em")
        return number * parent;
    if (unit == "rem")
        return number * base;
    if (unit == "%")
        return number * parent / 100;
    return std::nullopt;
}

// A length the page wrote for an image: a number of pixels, with "px" or without.
std::optional<double> richTextLength(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    auto measure = richTextMeasure(*text);
    if (!measure || (!measure->unit.empty() && measure->unit != "px"))
        return std::nullopt;
    return measure->number;
}

// A whole number the page wrote ("start", "size", "font-weight"), read as a quantity; 0 without
// digits.
int64_t richTextInteger(const std::string& text)
{
    return base::boundedInteger<int64_t>(
        base::boundedNumber(std::string_view(text), base::NumberKind::Quantity).value_or(0));
}

class RichTextBuilder {
public:
    RichTextBuilder(double baseSize, const ui::Color& linkColor)
        : m_base(baseSize)
        , m_linkColor(linkColor)
    {
    }

    QNTRichTextContent take()
    {
        while (!m_content.text.empty() && m_content.text.back() == '\n')
            m_content.text.pop_back();
        for (auto& run : m_content.runs)
            run.end = std::min(run.end, m_content.text.size());
        std::erase_if(m_content.runs, [](const auto& run) { return run.start >= run.end; });
        for (auto& link : m_content.links)
            link.end = std::min(link.end, m_content.text.size());
        std::erase_if(m_content.links, [](const auto& link) { return link.start >= link.end; });
        // Runs were dropped: each image finds its run again by its offset. Images and runs are
        // both in text order, so one walk over the runs serves them all.
        size_t run = 0;
        for (auto& image : m_content.images) {
            while (run < m_content.runs.size() && m_content.runs[run].start < image.offset)
                ++run;
            size_t found = run;
            while (found < m_content.runs.size() && m_content.runs[found].start == image.offset
                && !m_content.runs[found].shape)
                ++found;
            bool matches = found < m_content.runs.size() && m_content.runs[found].start == image.offset;
            image.run = matches ? found : m_content.runs.size();
        }
        return std::move(m_content);
    }

    void walk(xmlNode* node, const RichTextStyle& style, int depth)
    {
        for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content)
                    appendText(reinterpret_cast<const char*>(child->content), style);
            } else if (child->type == XML_ELEMENT_NODE) {
                element(child, style, depth);
            }
        }
    }

private:
    // Nothing of these is shown; none of them is run or fetched.
    static bool isDropped(const std::string& name)
    {
        static const char* dropped[] = { "script", "style", "head", "title", "noscript", "template", "iframe",
            "object", "embed", "applet", "frame", "frameset", "svg", "math", "audio", "video", "canvas",
            "input", "button", "select", "textarea", "link", "meta", "base" };
        for (const char* skip : dropped) {
            if (name == skip)
                return true;
        }
        return false;
    }

    // The text of every node below `node`, in document order, in one style: a loop over the tree,
    // not a recursion.
    void appendDescendantText(xmlNode* node, const RichTextStyle& style)
    {
        xmlNode* current = node->children;
        while (current) {
            bool descend = false;
            if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
                if (current->content)
                    appendText(reinterpret_cast<const char*>(current->content), style);
            } else if (current->type == XML_ELEMENT_NODE) {
                descend = current->children
                    && !isDropped(richTextLower(reinterpret_cast<const char*>(current->name)));
            }
            if (descend) {
                current = current->children;
                continue;
            }
            while (current != node && !current->next)
                current = current->parent;
            current = current == node ? nullptr : current->next;
        }
    }

    void element(xmlNode* node, const RichTextStyle& parent, int depth)
    {
        std::string name = richTextLower(reinterpret_cast<const char*>(node->name));
        if (isDropped(name))
            return;
        if (name == "br") {
            append("\n", parent);
            return;
        }
        if (name == "img") {
            image(node, parent);
            return;
        }
        RichTextStyle style = parent;
        if (name == "b" || name == "strong")
            style.bold = true;
        else if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn")
            style.italic = true;
        else if (name == "u" || name == "ins")
            style.underline = true;
        else if (name == "s" || name == "strike" || name == "del")
            style.strikethrough = true;
        else if (name == "code" || name == "tt" || name == "kbd" || name == "samp")
            style.monospace = true;
        else if (name == "pre") {
            style.monospace = true;
            style.preformatted = true;
        } else if (name == "small")
            style.size = parent.size * 0.83;
        else if (name == "big")
            style.size = parent.size * 1.2;
        else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            static const double scales[] = { 2, 1.5, 1.17, 1, 0.83, 0.67 };
            style.bold = true;
            style.size = parent.size * scales[name[1] - '1'];
        } else if (name == "a") {
            if (auto href = richTextAttribute(node, "href")) {
                style.href = *href;
                style.color = m_linkColor;
                style.underline = true;
            }
        } else if (name == "font") {
            if (auto color = richTextAttribute(node, "color")) {
                if (auto parsed = XQColor::colorFromNSString(*color))
                    style.color = *parsed;
            }
            if (auto size = richTextAttribute(node, "size")) {
                static const double sizes[] = { 10, 13, 16, 18, 24, 32, 48 };
                int64_t level = richTextInteger(*size);
                if (!size->empty() && ((*size)[0] == '+' || (*size)[0] == '-'))
                    level += 3;
                if (level >= 1)
                    style.size = sizes[std::min<int64_t>(level, 7) - 1];
            }
        }
        if (auto inlineStyle = richTextAttribute(node, "style"))
            applyInlineStyle(*inlineStyle, parent, style);

        bool block = isBlock(name);
        if (block)
            breakLine(parent);
        if (name == "ul" || name == "ol") {
            RichTextList list;
            list.ordered = name == "ol";
            if (auto start = richTextAttribute(node, "start"); start && list.ordered)
                list.next = richTextInteger(*start);
            m_lists.push_back(list);
        }
        if (name == "li") {
            std::string marker(m_lists.empty() ? 0 : 4 * (m_lists.size() - 1), ' ');
            if (!m_lists.empty() && m_lists.back().ordered)
                marker += std::to_string(m_lists.back().next++) + ". ";
            else
                marker += "\u2022 ";
            RichTextStyle markerStyle = style;
            markerStyle.href.reset();
            markerStyle.underline = false;
            append(marker, markerStyle);
            m_atLineStart = true;
        }
        if (depth < richTextMaxDepth)
            walk(node, style, depth + 1);
        else
            appendDescendantText(node, style);
        if (name == "ul" || name == "ol")
            m_lists.pop_back();
        if (block)
            breakLine(parent);
    }

    // An image with an address takes one object replacement character; a link around it does
    // not reach it (images never react to taps).
    void image(xmlNode* node, const RichTextStyle& parent)
    {
        auto src = richTextAttribute(node, "src");
        if (!src || src->empty())
            return;
        QNTRichTextImage image;
        image.src = *src;
        image.width = richTextLength(richTextAttribute(node, "width"));
        image.height = richTextLength(richTextAttribute(node, "height"));
        if (auto inlineStyle = richTextAttribute(node, "style")) {
            QNTStyleDictionary declarations = QNTCSSParser::parseInlineStyle(*inlineStyle);
            if (auto width = declarations.find("width");
                width != declarations.end() && richTextLength(width->second))
                image.width = richTextLength(width->second);
            if (auto height = declarations.find("height");
                height != declarations.end() && richTextLength(height->second))
                image.height = richTextLength(height->second);
        }
        RichTextStyle style = parent;
        style.href.reset();
        style.underline = false;
        style.strikethrough = false;
        image.offset = m_content.text.size();
        image.run = m_content.runs.size();
        append("\uFFFC", style);
        m_content.runs.back().shape = ui::Size { image.width.value_or(0), image.height.value_or(0) };
        m_content.images.push_back(std::move(image));
        m_atLineStart = false;
    }

    static bool isBlock(const std::string& name)
    {
        static const char* blocks[] = { "p", "div", "ul", "ol", "li", "blockquote", "pre", "h1", "h2", "h3",
            "h4", "h5", "h6", "section", "article", "header", "footer", "nav", "aside", "main", "figure",
            "figcaption", "table", "tr", "dl", "dt", "dd", "hr", "address", "form", "fieldset", "details",
            "summary" };
        for (const char* block : blocks) {
            if (name == block)
                return true;
        }
        return false;
    }

    void applyInlineStyle(const std::string& text, const RichTextStyle& parent, RichTextStyle& style)
    {
        QNTStyleDictionary declarations = QNTCSSParser::parseInlineStyle(text);
        auto value = [&](const char* key) -> std::optional<std::string> {
            auto found = declarations.find(key);
            if (found == declarations.end())
                return std::nullopt;
            return richTextLower(found->second);
        };
        if (auto color = value("color")) {
            if (auto parsed = XQColor::colorFromNSString(*color))
                style.color = *parsed;
        }
        if (auto size = value("fontSize")) {
            if (auto points = richTextFontSize(*size, parent.size, m_base))
                style.size = *points;
        }
        if (auto weight = value("fontWeight"))
            style.bold = *weight == "bold" || *weight == "bolder" || richTextInteger(*weight) >= 600;
        if (auto fontStyle = value("fontStyle"))
            style.italic = *fontStyle == "italic" || *fontStyle == "oblique";
        if (auto decoration = value("textDecoration")) {
            style.underline = decoration->find("underline") != std::string::npos;
            style.strikethrough = decoration->find("line-through") != std::string::npos;
        }
    }

    void breakLine(const RichTextStyle& style)
    {
        if (!m_content.text.empty() && m_content.text.back() != '\n')
            append("\n", style);
        m_atLineStart = true;
    }

    // Runs of white space become one space, none at the start of a line (kept as written in
    // preformatted text).
    void appendText(const char* text, const RichTextStyle& style)
    {
        std::string out;
        if (style.preformatted) {
            out = text;
        } else {
            for (const char* c = text; *c; ++c) {
                if (std::isspace(static_cast<unsigned char>(*c))) {
                    bool previousSpace = !out.empty()
                        ? out.back() == ' '
                        : (m_atLineStart || (!m_content.text.empty() && m_content.text.back() == ' '));
                    if (!previousSpace)
                        out += ' ';
                } else {
                    out += *c;
                }
            }
        }
        if (out.empty())
            return;
        append(out, style);
        m_atLineStart = out.back() == '\n';
    }

    void append(const std::string& text, const RichTextStyle& style)
    {
        size_t start = m_content.text.size();
        m_content.text += text;
        size_t end = m_content.text.size();
        ui::TextAttributeRun run;
        run.start = start;
        run.end = end;
        run.color = style.color;
        run.pointSize = style.size;
        run.bold = style.bold;
        run.italic = style.italic;
        run.underline = style.underline;
        run.strikethrough = style.strikethrough;
        run.monospace = style.monospace;
        m_content.runs.push_back(run);
        if (style.href) {
            if (!m_content.links.empty() && m_content.links.back().end == start
                && m_content.links.back().url == *style.href)
                m_content.links.back().end = end;
            else
                m_content.links.push_back({ start, end, *style.href });
        }
    }

    double m_base;
    ui::Color m_linkColor;
    QNTRichTextContent m_content;
    std::vector<RichTextList> m_lists;
    bool m_atLineStart { true };
};

} // namespace

QNTRichTextContent QNTRichTextHTML::convert(
    const std::string& html, double baseSize, const ui::Color& linkColor)
{
    RichTextBuilder builder(baseSize, linkColor);
    if (html.empty())
        return builder.take();
    // No network, no error output; a broken fragment is read as far as it goes. The parser's own
    // depth limit would end the document at the first element nested 256 deep, losing all that
    // follows: the tree is read without recursion here, so the limit is lifted.
    int options
        = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document(
        htmlReadMemory(html.data(), static_cast<int>(std::min<size_t>(html.size(), INT32_MAX)), nullptr,
            "UTF-8", options),
        xmlFreeDoc);
    if (!document)
        return builder.take();
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root)
        return builder.take();
    RichTextStyle style;
    style.size = baseSize;
    builder.walk(root, style, 0);
    return builder.take();
}
