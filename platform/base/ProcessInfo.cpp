/*
 * Takes a random UUID from GLib, copies it into a string before freeing GLib's buffer, and
 * upper-cases the copy.
 */
#include "platform/base/ProcessInfo.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace base {

std::string ProcessInfo::globallyUniqueString()
{
    gchar* uuid = g_uuid_string_random();
    std::string text = uuid;
    g_free(uuid);
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

} // namespace base
