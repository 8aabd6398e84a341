#include "platform/web/WebViewHost.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace web {

namespace {

    int pixels(double points)
    {
        // GTK refuses empty windows; a view of no size gets the smallest widget.
        return std::max(1, static_cast<int>(std::lround(points)));
    }

} // namespace

WebViewHost::Factory& WebViewHost::factory()
{
    static Factory factory
        = [](WebView&) -> std::unique_ptr<WebViewHost> { return std::make_unique<OffscreenWebViewHost>(); };
    return factory;
}

OffscreenWebViewHost::~OffscreenWebViewHost()
{
    detach();
}

void OffscreenWebViewHost::attach(GtkWidget* widget, const ui::Size& size)
{
    if (m_window)
        return;
    m_widget = widget;
    m_window = gtk_offscreen_window_new();
    // Our reference: the window is ours until detach() destroys it.
    g_object_ref_sink(m_window);
    gtk_widget_set_size_request(widget, pixels(size.width), pixels(size.height));
    gtk_container_add(GTK_CONTAINER(m_window), widget);
    gtk_window_resize(GTK_WINDOW(m_window), pixels(size.width), pixels(size.height));
    gtk_widget_show_all(m_window);
}

void OffscreenWebViewHost::resize(const ui::Size& size, const ui::Rect&)
{
    if (!m_window)
        return;
    gtk_widget_set_size_request(m_widget, pixels(size.width), pixels(size.height));
    gtk_window_resize(GTK_WINDOW(m_window), pixels(size.width), pixels(size.height));
}

void OffscreenWebViewHost::detach()
{
    if (!m_window)
        return;
    GtkWidget* window = std::exchange(m_window, nullptr);
    m_widget = nullptr;
    gtk_widget_destroy(window);
    g_object_unref(window);
}

} // namespace web
