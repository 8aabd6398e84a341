#pragma once

#include "native/core/css/QNTStyle.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string>

class QNTLabel;
class QNTPageContext;
class QNTTextAttribute;

namespace ui {
class Font;
class View;
struct TextEditingStyle;
}

// The text properties of a text style holder that the typed text carries beyond its font,
// colour, alignment and line spacing (letter spacing, indent, decoration, shadow: in the text's
// colour when it names none, direction), as the editing views take them; the placeholder shows
// the same.
ui::TextEditingStyle editingStyleOfTextAttribute(const QNTTextAttribute& attribute);

// The placeholder of the engine's editing views (QNTTextField, QNTTextView): the text, drawn by an
// engine label on the view so that it takes a CSS style of its own, and the placeholder style
// received so far (later keys over earlier ones). Before `create` there is no label and the calls
// that answer a bool answer false (the text and style are still kept). Main thread.
class QNTEditingPlaceholder {
public:
    const std::shared_ptr<QNTLabel>& view() const { return m_view; }
    const std::optional<QNTStyleDictionary>& storedStyle() const { return m_storedStyle; }
    const std::string& text() const { return m_text; }

    // The label, on `host`, in `color` and `font`.
    void create(ui::View& host, const std::shared_ptr<QNTPageContext>& pageContext, bool drawDefault,
        int numberOfLines, const ui::Color& color, const std::shared_ptr<ui::Font>& font);
    // Keeps the text and shows it on the label.
    bool setText(std::string text);
    // The placeholder style onto the label, kept over the earlier ones.
    bool addStyle(const QNTStyleDictionary& style);
    // The view's own style onto the label: without "color", with the placeholder style over it.
    bool setViewStyle(const QNTStyleDictionary& style);
    bool isVisible() const;
    // Shows the label exactly while `typed` is empty and the placeholder text is not; answers
    // whether it shows.
    bool updateVisibility(const std::string& typed);

private:
    std::shared_ptr<QNTLabel> m_view;
    std::optional<QNTStyleDictionary> m_storedStyle;
    std::string m_text;
};
