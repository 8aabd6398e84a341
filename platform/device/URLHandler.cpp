#include "platform/device/URLHandler.h"

#include "platform/base/Log.h"

#include <glib.h>

namespace device {

bool URLHandler::open(const std::string& url)
{
    if (url.empty() || url.find(':') == std::string::npos)
        return false;
    m_opened.push_back(url);
    if (!m_external)
        return true;
    // The address is one argument of its own: no shell sees it.
    gchar* argv[] = { const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr };
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
        base::Log::line(std::string("xdg-open failed: ") + (error ? error->message : "unknown error"));
        g_clear_error(&error);
    }
    return true;
}

void URLHandler::reset()
{
    m_external = false;
    m_opened.clear();
}

} // namespace device
