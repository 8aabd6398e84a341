#pragma once

// Work handed to a thread that turns a GLib main context of its own (the network's threads).
// Include this only in sources that use GLib already.

#include <glib.h>

#include <functional>
#include <utility>

namespace base {

// Runs `work` once on the thread that turns `context`, at `priority`.
inline void postToContext(
    GMainContext* context, std::function<void()> work, int priority = G_PRIORITY_DEFAULT_IDLE)
{
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    auto* held = new std::function<void()>(std::move(work));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

} // namespace base
