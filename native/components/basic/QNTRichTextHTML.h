#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextLayout.h"

#include <optional>
#include <string>
#include <vector>

// An HTML fragment or document turned into styled text: the text, its styled parts and its links
// (UTF-8 byte ranges of the text). Parsed with libxml2's HTML parser, with the network off: no
// script runs, nothing is fetched; script, style and other non-text elements are not shown,
// images take no room. The document's own style elements style it through the engine's CSS
// reader and cascade (type, class and id rules below the "style" attribute); their at-rules are
// left out, so nothing they name is fetched.
struct QNTRichTextLink {
    size_t start = 0;
    size_t end = 0;
    std::string url; // as written in the page ("href")
};

// An image of the text: an object replacement character at `offset` (its run at `run`) whose
// room is the image's size once loaded (the size the page wrote for it until then).
struct QNTRichTextImage {
    size_t offset = 0;
    size_t run = 0;
    std::string src; // as written in the page
    std::optional<double> width; // points, as the page wrote them ("width"/"height" or the style)
    std::optional<double> height;
    std::optional<double> maxWidth; // points, from the style ("max-width")
};

// A part of the text drawn over a colour: behind its characters (an inline element), or across
// the whole width from the top of its first line to the bottom of its last (a block).
struct QNTRichTextBackground {
    size_t start = 0;
    size_t end = 0;
    ui::Color color;
    bool block = false;
};

// A part of the text whose lines take an alignment ("text-align" of their block); the rest is
// aligned naturally. In text order, not overlapping.
struct QNTRichTextAlignment {
    size_t start = 0;
    size_t end = 0;
    ui::TextAlignment alignment = ui::TextAlignment::natural;
};

struct QNTRichTextContent {
    std::string text;
    std::vector<ui::TextAttributeRun> runs;
    std::vector<QNTRichTextLink> links;
    std::vector<QNTRichTextImage> images;
    std::vector<QNTRichTextBackground> backgrounds; // outer ones first
    std::vector<QNTRichTextAlignment> alignments;

    // The link over a byte offset of the text, or none.
    const QNTRichTextLink* linkAt(size_t offset) const;
};

class QNTRichTextHTML {
public:
    QNTRichTextHTML() = delete;

    // Readies the HTML parser for conversions on other threads: called on the main thread first.
    static void prepare();
    // Any thread. `baseSize`: the font size of the root in points (a rule for "html" sets another);
    // `linkColor`: the colour of links.
    static QNTRichTextContent convert(const std::string& html, double baseSize, const ui::Color& linkColor);
};
