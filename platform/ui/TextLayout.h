#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace ui {

// The platform's alignment codes.
enum class TextAlignment { left = 0, center = 1, right = 2, justified = 3, natural = 4 };

// The platform's line-break codes.
enum class LineBreakMode {
    wordWrap = 0, // wrap at word boundaries (a word longer than the line breaks between characters)
    charWrap = 1, // wrap between characters
    clip = 2, // wrap at words; a single line is cut at the edge
    truncateHead = 3, // the last line shown starts with an ellipsis
    truncateTail = 4, // the last line shown ends with an ellipsis
    truncateMiddle = 5, // the last line shown has an ellipsis in its middle
};

// Styling of a part of the text, over the layout's own: UTF-8 byte offsets [start, end).
struct TextAttributeRun {
    size_t start = 0;
    size_t end = 0;
    std::optional<Color> color;
    std::optional<double> pointSize;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool monospace = false;
    // The run's characters (an object replacement character) stand for an inline object of this
    // size, sitting on the baseline: they take its room and draw nothing.
    std::optional<Size> shape;
};

// One text in one font, measured and drawn with Pango. Measurements are in points and not
// rounded (callers that need whole points round up); with the toolkit's fixed fonts they are the
// same on every run and machine.
//
// Layout within a constraint size: the width is where lines wrap (0 or infinity: lines break only
// at line breaks of the text); the height keeps only the lines that fit whole in it (at least
// one), and numberOfLines (0: any number) limits them further. When lines are dropped the last
// line shown carries the ellipsis of a truncating mode; a clipping or wrapping mode simply stops.
class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // Null stands for the system font of 17 points.
    const std::shared_ptr<Font>& font() const { return m_font; }
    void setFont(std::shared_ptr<Font> font);
    // The label colour (black, white in the dark appearance) until set.
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color color) { m_textColor = std::move(color); }
    TextAlignment alignment() const { return m_alignment; }
    void setAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    // Extra space between lines (not before the first or after the last), at least 0.
    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    // Extra space after every character.
    double kern() const { return m_kern; }
    void setKern(double kern);
    double firstLineHeadIndent() const { return m_firstLineHeadIndent; }
    void setFirstLineHeadIndent(double indent);
    bool underline() const { return m_underline; }
    void setUnderline(bool underline);
    bool strikethrough() const { return m_strikethrough; }
    void setStrikethrough(bool strikethrough);

    // Parts styled otherwise (attributed text); later runs win where they overlap.
    const std::vector<TextAttributeRun>& attributeRuns() const { return m_runs; }
    void setAttributeRuns(std::vector<TextAttributeRun> runs);

    // The UTF-8 byte offset of the character under `point` (in the coordinates `draw` uses with
    // a rectangle at the origin) when the text is laid out in `constraint`; none off the text.
    std::optional<size_t> byteOffsetAtPoint(const Point& point, const Size& constraint) const;

    // Where the UTF-8 byte range [start, end) lies when the text is laid out in `constraint`, in the
    // coordinates `draw` uses with a rectangle at the origin: one box per line shown that the range
    // touches, the range's extent on that line by the line's height, with the line's baseline.
    struct RangeBox {
        Rect rect;
        double baseline = 0;
    };
    std::vector<RangeBox> boxesForRange(size_t start, size_t end, const Size& constraint) const;
    // The word (or the run of other characters) around a byte offset: [start, end).
    std::pair<size_t, size_t> wordRangeAt(size_t offset) const;

    // The size the text takes in `constraint`: the widest line shown and the height of the lines
    // shown. Empty text takes no room.
    Size sizeThatFits(const Size& constraint) const;
    // Lines shown in `constraint`.
    int lineCount(const Size& constraint) const;
    // Whether some of the text does not show in `constraint` (lines dropped or an ellipsis).
    bool isTruncated(const Size& constraint) const;
    // Distance from the top of the first line to its baseline.
    double firstBaseline(const Size& constraint) const;

    // Draws the text laid out in `rect`'s size with its top-left corner at the rectangle's origin,
    // lines aligned within the rectangle's width, in the text colour resolved for `style`.
    void draw(cairo_t* cr, const Rect& rect, InterfaceStyle style = InterfaceStyle::Light) const;

private:
    struct Lines {
        double width = 0;
        double height = 0;
        double baseline = 0;
        int count = 0;
        bool truncated = false;
    };
    struct LineBox;
    static std::vector<LineBox> lineBoxes(PangoLayout* layout, int indent);
    bool canReuse(const Size& constraint) const;
    const Lines& layOut(const Size& constraint) const;
    void drawJustified(cairo_t* cr, const Rect& rect) const;
    // Where `draw` starts a line in a box of that width.
    double lineOrigin(const LineBox& box, double boxWidth) const;
    void invalidate();
    void applyAttributes(PangoLayout* layout) const;

    std::string m_text;
    std::shared_ptr<Font> m_font;
    Color m_textColor;
    TextAlignment m_alignment = TextAlignment::natural;
    LineBreakMode m_lineBreakMode = LineBreakMode::wordWrap;
    int m_numberOfLines = 0;
    double m_lineSpacing = 0;
    double m_kern = 0;
    double m_firstLineHeadIndent = 0;
    bool m_underline = false;
    bool m_strikethrough = false;
    std::vector<TextAttributeRun> m_runs;

    // The last layout, kept until a property or the constraint changes.
    PangoLayout* m_layout = nullptr;
    mutable bool m_valid = false;
    mutable Size m_constraint;
    mutable Lines m_lines;
    mutable std::vector<LineBox> m_boxes; // the lines shown
};

} // namespace ui
