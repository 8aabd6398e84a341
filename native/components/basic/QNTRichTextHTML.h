#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/TextLayout.h"

#include <optional>
#include <string>
#include <vector>

// An HTML fragment or document turned into styled text: the text, its styled parts and its links
// (UTF-8 byte ranges of the text). Parsed with libxml2's HTML parser, with the network off: no
// script runs, nothing is fetched; script, style and other non-text elements are dropped, images
// take no room.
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
};

struct QNTRichTextContent {
    std::string text;
    std::vector<ui::TextAttributeRun> runs;
    std::vector<QNTRichTextLink> links;
    std::vector<QNTRichTextImage> images;

    // The link over a byte offset of the text, or none.
    const QNTRichTextLink* linkAt(size_t offset) const;
};

class QNTRichTextHTML {
public:
    QNTRichTextHTML() = delete;

    // `baseSize`: the font size of the body in points; `linkColor`: the colour of links.
    static QNTRichTextContent convert(const std::string& html, double baseSize, const ui::Color& linkColor);
};
