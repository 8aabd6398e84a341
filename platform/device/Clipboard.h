#pragma once

#include <optional>
#include <string>

namespace device {

// The general pasteboard's text: the display's clipboard through GTK where GTK runs on a display,
// else a text in memory (headless programs and tests without one).
class Clipboard {
public:
    std::optional<std::string> text() const;
    void setText(const std::string& text);
    // Tests: keep to the memory even where there is a display.
    void setUsesSystemClipboard(bool uses) { m_system = uses; }
    void reset();

private:
    bool systemAvailable() const;

    bool m_system = true;
    std::optional<std::string> m_text;
};

} // namespace device
