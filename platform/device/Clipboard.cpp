#include "platform/device/Clipboard.h"

#include <gtk/gtk.h>

namespace device {

bool Clipboard::systemAvailable() const
{
    // GTK is set up by whoever shows web views; without it (or without a display) the memory.
    return m_system && gdk_display_get_default() != nullptr;
}

std::optional<std::string> Clipboard::text() const
{
    if (!systemAvailable())
        return m_text;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    if (!text)
        return std::nullopt;
    std::string result(text);
    g_free(text);
    return result;
}

void Clipboard::setText(const std::string& text)
{
    m_text = text;
    if (!systemAvailable())
        return;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
}

void Clipboard::reset()
{
    m_system = true;
    m_text.reset();
}

} // namespace device
