#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextLayout.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace ui {

// What an input's text is, so that the keyboard can offer saved names, passwords and codes.
enum class TextContentType { None, Username, Password, NewPassword, OneTimeCode };

// A range of a text in UTF-16 code units, as the platform counts text: the start and the count.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// What typed text carries beyond its font, colour, alignment and line spacing: extra space after
// every character, the first line's indent, underline and strike-through, a shadow (offset,
// blur radius, colour: none is the text's own) and the paragraphs' writing direction.
struct TextEditingStyle {
    enum class Direction { Natural, LeftToRight, RightToLeft };
    struct Shadow {
        Size offset;
        double blurRadius = 0;
        std::optional<Color> color;
    };
    double kern = 0;
    double firstLineHeadIndent = 0;
    bool underline = false;
    bool strikethrough = false;
    std::optional<Shadow> shadow;
    Direction direction = Direction::Natural;
};

// The editable text behind the text field and the text view: the text, the selection (an empty
// one is the caret), edits at the selection, caret movement, and the text's layout for drawing,
// the caret, the selection highlight and hit testing, all on one Pango layout so that what is
// drawn and where the caret goes agree. Offsets are UTF-16 code units and never split a
// character. Secure entry lays out one bullet per character. Main thread only.
class TextEditing {
public:
    static constexpr double caretWidth = 2;

    TextEditing();
    ~TextEditing();
    TextEditing(const TextEditing&) = delete;
    TextEditing& operator=(const TextEditing&) = delete;

    // The text as UTF-8.
    std::string text() const;
    // Replaces the whole text; the caret goes to its end.
    void setText(const std::string& text);
    size_t length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.empty(); }
    std::string textInRange(const TextRange& range) const;
    // The range clamped to the text and widened to whole characters.
    TextRange clamped(const TextRange& range) const;

    TextRange selectedRange() const { return m_selection; }
    // Clamped; the anchor (the end that stays when Shift and an arrow extend) is its start.
    void setSelectedRange(const TextRange& range);
    void selectAll();
    // Puts `replacement` (UTF-8) in place of `range` (clamped); the caret goes after it.
    void replace(const TextRange& range, const std::string& replacement);
    // What the backspace key removes: the selection, else the character before the caret
    // (empty at the start of the text).
    TextRange rangeForDeleteBackward() const;
    // Moves the caret (or, extending, the selection's moving end) by a character or a line.
    // Without `extend`, a selection collapses to its left or right end first.
    void moveCaret(CaretDirection direction, bool extend, double width);

    // Layout. A width of 0 or less lays the text out on one line per paragraph (no wrapping).
    void setFont(std::shared_ptr<Font> font);
    const std::shared_ptr<Font>& font() const { return m_font; }
    void setAlignment(TextAlignment alignment);
    TextAlignment alignment() const { return m_alignment; }
    void setSecure(bool secure);
    bool isSecure() const { return m_secure; }
    // Extra space between lines.
    void setLineSpacing(double spacing);
    const TextEditingStyle& style() const { return m_style; }
    void setStyle(const TextEditingStyle& style);
    // The text laid out: its size (an empty text is one line high, where the caret goes).
    Size layoutSize(double width) const;
    int lineCount(double width) const;
    double lineHeight() const;
    // In the layout's coordinates (origin at the top-left of the first line).
    Rect caretRect(size_t offset, double width) const;
    std::vector<Rect> selectionRects(const TextRange& range, double width) const;
    // The offset nearest to a point of the layout.
    size_t offsetAtPoint(const Point& point, double width) const;
    // Draws the text with the layout's origin at `origin`, its shadow first.
    void draw(cairo_t* cr, const Point& origin, double width, const Color& color) const;

private:
    PangoLayout* layoutFor(double width) const;
    void drawShadow(cairo_t* cr, PangoLayout* layout, const Point& origin, const Color& textColor) const;
    int layoutIndex(size_t offset) const;
    size_t offsetOfLayoutIndex(int index) const;
    std::string displayedText() const;
    size_t previousOffset(size_t offset) const;
    size_t nextOffset(size_t offset) const;

    std::u16string m_text;
    TextRange m_selection;
    size_t m_anchor = 0;
    std::shared_ptr<Font> m_font;
    TextAlignment m_alignment = TextAlignment::natural;
    double m_lineSpacing = 0;
    TextEditingStyle m_style;
    bool m_secure = false;

    PangoLayout* m_layout = nullptr;
    mutable bool m_valid = false;
    mutable double m_layoutWidth = -1;
};

class SelectionMenuView;
class View;

// The edit menu of a text input: a selection menu bar in `owner`'s window, over `target` (in
// `owner`'s coordinates), with the entries of `actions` in the platform's order ("Cut", "Copy",
// "Paste", "Select All"); choosing one removes the bar and calls `perform`. Null when the owner
// has no window or there is nothing to offer.
std::shared_ptr<SelectionMenuView> presentTextEditMenu(View& owner, const Rect& target,
    const std::vector<EditAction>& actions, std::function<void(EditAction)> perform);
const char* editActionTitle(EditAction action);
// What a text input's edit menu may offer while it edits `editing`: "Cut" and "Copy" with a
// selection (and `copyAllowed`: not for secure entry), "Paste" with text on the clipboard,
// "Select All" while not all of a text is selected.
bool canPerformTextEditAction(const TextEditing& editing, EditAction action, bool copyAllowed);
// The actions of the platform's order that `can` allows.
std::vector<EditAction> allowedEditActions(const std::function<bool(EditAction)>& can);

class Responder;

// Tells the keyboard that `input` became the first responder; when focus moved from another
// input, the keyboard was up already and tells again that it shows, for this input now.
void keyboardDidFocusInput(Responder& input);

// The selection highlight of `editing`'s `selection` (in `tint`, translucent) and the caret (a
// rectangle in `tint`), drawn with the layout's origin at `origin`.
void drawTextSelection(cairo_t* cr, const TextEditing& editing, const TextRange& selection,
    const Point& origin, double width, const Color& tint);
void drawTextCaret(cairo_t* cr, const Rect& caret, const Color& tint);

// UTF-8 and UTF-16 conversions (invalid UTF-8 bytes become U+FFFD).
std::u16string utf16FromUTF8(const std::string& text);
std::string utf8FromUTF16(const std::u16string& text);

} // namespace ui
