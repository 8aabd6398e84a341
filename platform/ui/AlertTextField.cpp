/*
 * Shows and edits one line of UTF-8 text. The setters store a value and ask for a redraw, and draw
 * works out what to show through displayedText. Typed and deleted characters go through setText,
 * so they redraw the same way. Changes of first responder are passed on to the shared Keyboard.
 */
#include "platform/ui/AlertTextField.h"

#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"

namespace ui {

namespace {

    // Characters, not bytes: UTF-8 continuation bytes do not count.
    size_t characterCount(const std::string& text)
    {
        size_t count = 0;
        for (unsigned char byte : text) {
            // Counts each byte that starts a character: "é" is C3 A9, where C3 counts and A9 does
            // not, giving 1.
            if ((byte & 0xC0) != 0x80)
                ++count;
        }
        return count;
    }

} // namespace

AlertTextField::AlertTextField(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::systemBackground());
    layer()->setBorderWidth(0.5);
    layer()->setBorderColor({ 0.6, 0.6, 0.6, 1 });
    m_layout.setFont(Font::systemFont(13));
    m_layout.setNumberOfLines(1);
    m_layout.setLineBreakMode(LineBreakMode::truncateTail);
}

AlertTextField::~AlertTextField()
{
    // Runs whether or not the field had the focus, unlike resignFirstResponder, which reports only
    // a real change.
    Keyboard::shared().inputDidResignFirstResponder(*this);
}

void AlertTextField::setText(std::string text)
{
    m_text = std::move(text);
    setNeedsDisplay();
}

void AlertTextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    setNeedsDisplay();
}

void AlertTextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

std::string AlertTextField::displayedText() const
{
    if (m_text.empty())
        return m_placeholder;
    if (!m_secure)
        return m_text;
    std::string bullets;
    for (size_t i = 0, n = characterCount(m_text); i < n; ++i)
        bullets += "\u2022";
    return bullets;
}

void AlertTextField::insertText(const std::string& text)
{
    // Only a lone newline is dropped; one inside longer text is appended. setText does not check
    // m_enabled, so code can still fill a disabled field.
    if (!m_enabled || text == "\n")
        return;
    setText(m_text + text);
}

void AlertTextField::deleteBackward()
{
    if (!m_enabled || m_text.empty())
        return;
    // The whole last character: its continuation bytes with it.
    size_t end = m_text.size() - 1;
    // For "aé" (61 C3 A9) end moves from 2 to 1, which leaves "a".
    while (end > 0 && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
        --end;
    setText(m_text.substr(0, end));
}

bool AlertTextField::becomeFirstResponder()
{
    // Read before the base call changes it, so a tap on a focused field does not announce it
    // again.
    bool was = isFirstResponder();
    bool is = View::becomeFirstResponder();
    if (is && !was)
        Keyboard::shared().inputDidBecomeFirstResponder(*this);
    return is;
}

bool AlertTextField::resignFirstResponder()
{
    bool was = isFirstResponder();
    bool resigned = View::resignFirstResponder();
    if (was && resigned)
        Keyboard::shared().inputDidResignFirstResponder(*this);
    return resigned;
}

void AlertTextField::touchesEnded(const TouchSet&, const Event*)
{
    becomeFirstResponder();
}

void AlertTextField::draw(cairo_t* cr, const Rect& rect)
{
    m_layout.setText(displayedText());
    m_layout.setTextColor(m_text.empty() ? Color { 0.7, 0.7, 0.7, 1 } : Color::label());
    Rect inner = rect.insetBy(4, 0);
    // The measured height centres the line: 16 high in a rect of 30 starts 7 below its top.
    Size used = m_layout.sizeThatFits(inner.size);
    m_layout.draw(cr,
        Rect(inner.x(), inner.y() + (inner.height() - used.height) / 2, inner.width(), used.height),
        effectiveInterfaceStyle());
}

} // namespace ui
