#include "native/components/basic/QNTRichTextHTML.h"

#include "XQEngine/foundation/XQColor.h"
#include "native/core/QNTStringUtils.h"
#include "native/core/css/QNTCSSParser.h"
#include "native/core/css/QNTStyleManager.h"
#include "native/core/css/QNTStyleSheet.h"
#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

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
    // An inline element's background, behind its text and its descendants'.
    std::optional<ui::Color> background;
    double size = 16;
    // "text-align", inherited; the lines of a block take their block's.
    ui::TextAlignment alignment = ui::TextAlignment::natural;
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

// Whether a style hides its element ("display: none"): nothing of it is shown.
bool richTextIsHidden(const QNTStyleDictionary& declared)
{
    auto display = declared.find("display");
    return display != declared.end() && richTextLower(QNTString::trim(display->second)) == "none";
}

// The node after `current` in document order below `root` (its first child when `descend`), or
// null past the last: a walk of the tree without recursion.
xmlNode* richTextNextNode(xmlNode* current, xmlNode* root, bool descend)
{
    if (descend && current->children)
        return current->children;
    while (current != root && !current->next)
        current = current->parent;
    return current == root ? nullptr : current->next;
}

// The text of a style element as the CSS reader takes it: comments and the HTML comment marks
// left out, and every at-rule ("@import ...;", "@media ... { ... }", "@font-face { ... }") with
// its block, so that nothing is fetched or registered and the rules after one still read. One
// pass, no recursion.
std::string richTextStyleText(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    size_t depth = 0;
    size_t at = 0;
    while (at < raw.size()) {
        if (raw.compare(at, 2, "/*") == 0) {
            size_t end = raw.find("*/", at + 2);
            at = end == std::string_view::npos ? raw.size() : end + 2;
            continue;
        }
        if (raw.compare(at, 4, "<!--") == 0 || raw.compare(at, 3, "-->") == 0) {
            at += raw[at] == '<' ? 4 : 3;
            continue;
        }
        char c = raw[at];
        if (c == '@' && depth == 0) {
            // To the end of the statement: its ";" or its block (nested blocks counted).
            size_t nested = 0;
            for (++at; at < raw.size(); ++at) {
                if (raw[at] == ';' && nested == 0) {
                    ++at;
                    break;
                }
                if (raw[at] == '{') {
                    ++nested;
                } else if (raw[at] == '}' && nested > 0 && --nested == 0) {
                    ++at;
                    break;
                }
            }
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        text += c;
        ++at;
    }
    return text;
}

// What the CSS reader stores for the rules of `text`, estimated as it counts (each selector of
// a group holding its own copy of the block, each declaration an entry), taken from `budget`;
// answers the length of the text whose rules stay within it: the rules past it are left out.
size_t richTextStyleLengthWithin(std::string_view text, size_t& budget)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('}', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view rule = text.substr(start, end - start);
        size_t open = rule.find('{');
        size_t selectors = 1, declarations = 1;
        if (open != std::string_view::npos) {
            selectors += static_cast<size_t>(std::count(rule.begin(), rule.begin() + open, ','));
            declarations += static_cast<size_t>(std::count(rule.begin() + open, rule.end(), ';'));
        }
        size_t cost = selectors * (rule.size() + (1 + declarations) * QNTCSSParser::entryOverhead);
        if (cost > budget)
            return start;
        budget -= cost;
        start = end;
    }
    return text.size();
}

bool richTextIsStyleElement(xmlNode* node)
{
    if (node->type != XML_ELEMENT_NODE || richTextLower(reinterpret_cast<const char*>(node->name)) != "style")
        return false;
    // Only CSS, and only for the screen.
    if (auto type = richTextAttribute(node, "type");
        type && !type->empty() && richTextLower(*type) != "text/css")
        return false;
    if (auto media = richTextAttribute(node, "media")) {
        std::string lower = richTextLower(*media);
        bool screen = lower.find("screen") != std::string::npos || lower.find("all") != std::string::npos;
        if (!QNTString::trim(lower).empty() && !screen)
            return false;
    }
    return true;
}

// The rules of every style element of the document, in document order (a later rule for a
// selector adding to an earlier one, later values winning), as one sheet of the engine's: type
// selectors in lower case, as the parser names elements. The tree is walked without recursion.
QNTStyleSheet richTextStyleSheet(xmlDoc* document)
{
    QNTStyleSheet sheet;
    xmlNode* root = xmlDocGetRootElement(document);
    if (!root)
        return sheet;
    QNTStyleRules rules;
    size_t budget = base::limits::maxRichTextStyleBytes;
    xmlNode* current = root;
    while (current) {
        bool descend = false;
        if (current->type == XML_ELEMENT_NODE) {
            if (richTextIsStyleElement(current)) {
                xmlChar* content = xmlNodeGetContent(current);
                std::string text = richTextStyleText(content ? reinterpret_cast<const char*>(content) : "");
                if (content)
                    xmlFree(content);
                text.resize(richTextStyleLengthWithin(text, budget));
                for (auto& [selector, declarations] : QNTCSSParser::parseStyle(text)) {
                    std::string key = selector;
                    if (key.find_first_of(".#:[ >+~*") == std::string::npos)
                        key = richTextLower(key);
                    auto [entry, inserted] = rules.try_emplace(std::move(key), declarations);
                    if (!inserted)
                        QNTStyle::cascade(entry->second, declarations);
                }
            } else {
                std::string name = richTextLower(reinterpret_cast<const char*>(current->name));
                // Inert content and foreign trees carry no styles of the document.
                descend = current->children && name != "template" && name != "svg" && name != "math";
            }
        }
        current = richTextNextNode(current, root, descend);
    }
    if (rules.empty())
        return sheet;
    base::Value value = base::Value::object();
    for (const auto& [selector, declarations] : rules)
        value[selector] = QNTStyle::toValue(declarations);
    sheet.addPrecompiledSheet(value);
    return sheet;
}

class RichTextBuilder {
public:
    RichTextBuilder(double baseSize, const ui::Color& linkColor, const QNTStyleSheet& sheet)
        : m_base(baseSize)
        , m_linkColor(linkColor)
        , m_sheet(sheet)
        , m_hasRules(!sheet.styleStore().empty())
    {
        for (const auto& [selector, declarations] : sheet.styleStore()) {
            if (selector.size() > 1 && selector[0] == '.')
                m_classes.insert(std::string_view(selector).substr(1));
        }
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
        for (auto& background : m_content.backgrounds)
            background.end = std::min(background.end, m_content.text.size());
        std::erase_if(
            m_content.backgrounds, [](const auto& background) { return background.start >= background.end; });
        for (auto& alignment : m_content.alignments)
            alignment.end = std::min(alignment.end, m_content.text.size());
        std::erase_if(
            m_content.alignments, [](const auto& alignment) { return alignment.start >= alignment.end; });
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

    // The root element with its own style, then what it holds.
    void start(xmlNode* root, const RichTextStyle& style)
    {
        if (root->type == XML_ELEMENT_NODE)
            element(root, style, 0);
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
            current = richTextNextNode(current, node, descend);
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
        QNTStyleDictionary declared = declaredStyle(node, name);
        if (richTextIsHidden(declared))
            return;
        bool block = isBlock(name);
        // A block's background is drawn across its lines; an inline element's behind its text
        // (and its descendants', which carry it on).
        style.background.reset();
        applyStyle(declared, parent, style);
        std::optional<ui::Color> background;
        if (block || name == "html" || name == "body")
            background = std::exchange(style.background, parent.background);
        else if (!style.background)
            style.background = parent.background;
        if (name == "html")
            m_base = style.size;

        if (block)
            breakLine(parent);
        // The lines of a block take its alignment; an inline element's does not change them.
        ui::TextAlignment blockAlignment = m_blockAlignment;
        if (block || name == "html" || name == "body")
            m_blockAlignment = style.alignment;
        size_t blockBackground = m_content.backgrounds.size();
        if (background)
            m_content.backgrounds.push_back(
                { m_content.text.size(), m_content.text.size(), *background, true });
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
        if (background)
            m_content.backgrounds[blockBackground].end = m_content.text.size();
        m_blockAlignment = blockAlignment;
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
        QNTStyleDictionary declared = declaredStyle(node, "img");
        if (richTextIsHidden(declared))
            return;
        QNTRichTextImage image;
        image.src = *src;
        image.width = richTextLength(richTextAttribute(node, "width"));
        image.height = richTextLength(richTextAttribute(node, "height"));
        auto length = [&](const char* key) -> std::optional<double> {
            auto found = declared.find(key);
            return found == declared.end() ? std::nullopt : richTextLength(found->second);
        };
        if (auto width = length("width"))
            image.width = width;
        if (auto height = length("height"))
            image.height = height;
        image.maxWidth = length("maxWidth");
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

    // The element's declarations through the engine's cascade: its type's rules below its
    // classes' (in the order the attribute gives them, a later one winning) below its id's below
    // its "style" attribute. Past the budget of declarations taken from rules, only the attribute.
    QNTStyleDictionary declaredStyle(xmlNode* node, std::string_view name)
    {
        QNTStyleDictionary declared;
        if (m_hasRules && m_sheetDeclarations < base::limits::maxRichTextStyleDeclarations) {
            auto take = [&](QNTStyleDictionary rules) {
                m_sheetDeclarations += 1 + rules.size();
                QNTStyle::cascade(declared, rules);
            };
            take(QNTStyleManager::styleForType(name, nullptr, {}, m_sheet));
            if (auto classes = richTextAttribute(node, "class")) {
                // Only the classes the sheet has rules for are looked up, a class named twice
                // where it is named last.
                std::vector<std::string> names = QNTString::componentsSeparatedByWhitespaceString(*classes);
                std::vector<std::string> once;
                std::unordered_set<std::string_view> seen;
                for (size_t i = names.size(); i-- > 0;) {
                    if (m_classes.contains(names[i]) && seen.insert(names[i]).second)
                        once.push_back(names[i]);
                }
                if (!once.empty()) {
                    std::reverse(once.begin(), once.end());
                    m_sheetDeclarations += once.size();
                    take(QNTStyleManager::styleForClasses(once, nullptr, {}, m_sheet));
                }
            }
            if (auto id = richTextAttribute(node, "id"); id && !id->empty())
                take(QNTStyleManager::styleForId(*id, nullptr, {}, m_sheet));
        }
        if (auto inlineStyle = richTextAttribute(node, "style"))
            QNTStyle::cascade(declared, QNTCSSParser::parseInlineStyle(*inlineStyle));
        return declared;
    }

    void applyStyle(const QNTStyleDictionary& declarations, const RichTextStyle& parent, RichTextStyle& style)
    {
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
        auto decoration = value("textDecorationLine");
        if (!decoration)
            decoration = value("textDecoration");
        if (decoration) {
            style.underline = decoration->find("underline") != std::string::npos;
            style.strikethrough = decoration->find("line-through") != std::string::npos;
        }
        if (auto align = value("textAlign")) {
            std::string word = QNTString::trim(*align);
            if (word == "left")
                style.alignment = ui::TextAlignment::left;
            else if (word == "center" || word == "-webkit-center")
                style.alignment = ui::TextAlignment::center;
            else if (word == "right" || word == "end" || word == "-webkit-right")
                style.alignment = ui::TextAlignment::right;
            else if (word == "justify")
                style.alignment = ui::TextAlignment::justified;
            else if (word == "start" || word == "initial")
                style.alignment = ui::TextAlignment::natural;
        }
        // The colour of "background-color", or of "background" (a later longhand has replaced
        // the shorthand); an image the shorthand names is not loaded.
        if (auto colour = value("backgroundColor")) {
            style.background = richTextBackground(*colour);
        } else if (auto background = value("background")) {
            style.background = richTextBackground(*background);
        }
    }

    // A background's colour: the value itself, or the first of its words that is a colour
    // (none for "transparent" or "none").
    static std::optional<ui::Color> richTextBackground(const std::string& text)
    {
        auto colour = [](const std::string& word) -> std::optional<ui::Color> {
            auto parsed = XQColor::colorFromNSString(word);
            if (parsed && parsed->alpha() <= 0)
                return std::nullopt;
            return parsed;
        };
        std::string trimmed = QNTString::trim(text);
        if (trimmed == "transparent" || trimmed == "none")
            return std::nullopt;
        if (auto whole = colour(trimmed))
            return whole;
        // Words outside parentheses, so that a function's own commas and spaces stay whole.
        std::string word;
        int depth = 0;
        for (size_t i = 0; i <= trimmed.size(); ++i) {
            char c = i < trimmed.size() ? trimmed[i] : ' ';
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            if (depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == ',')) {
                if (!word.empty() && word.find("url(") != 0) {
                    if (auto found = colour(word))
                        return found;
                }
                word.clear();
            } else {
                word += c;
            }
        }
        return std::nullopt;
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
        if (m_blockAlignment != ui::TextAlignment::natural) {
            auto& alignments = m_content.alignments;
            if (!alignments.empty() && alignments.back().end == start
                && alignments.back().alignment == m_blockAlignment)
                alignments.back().end = end;
            else
                alignments.push_back({ start, end, m_blockAlignment });
        }
        if (style.background) {
            auto& backgrounds = m_content.backgrounds;
            if (!backgrounds.empty() && !backgrounds.back().block && backgrounds.back().end == start
                && backgrounds.back().color == *style.background)
                backgrounds.back().end = end;
            else
                backgrounds.push_back({ start, end, *style.background, false });
        }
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
    const QNTStyleSheet& m_sheet;
    bool m_hasRules;
    // The class names the sheet has a rule for (views of its selectors).
    std::unordered_set<std::string_view> m_classes;
    // Declarations taken from the sheet so far.
    size_t m_sheetDeclarations { 0 };
    ui::TextAlignment m_blockAlignment { ui::TextAlignment::natural };
    QNTRichTextContent m_content;
    std::vector<RichTextList> m_lists;
    bool m_atLineStart { true };
};

} // namespace

void QNTRichTextHTML::prepare()
{
    static bool prepared = [] {
        xmlInitParser();
        return true;
    }();
    (void)prepared;
}

QNTRichTextContent QNTRichTextHTML::convert(
    const std::string& html, double baseSize, const ui::Color& linkColor)
{
    if (html.empty())
        return {};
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
        return {};
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root)
        return {};
    QNTStyleSheet sheet = richTextStyleSheet(document.get());
    RichTextBuilder builder(baseSize, linkColor, sheet);
    RichTextStyle style;
    style.size = baseSize;
    builder.start(root, style);
    return builder.take();
}
