#include "platform/web/WebViewHost.h"

#include "platform/base/Limits.h"
#include "platform/base/Numbers.h"

#include <gtk/gtk.h>

#include <cmath>
#include <utility>

namespace web {

namespace {

    int pixels(double points)
    {
        // GTK refuses empty windows: a view of no size gets the smallest widget. X refuses windows
        // past 32767 pixels a side and a huge one exhausts the server's memory: a view larger
        // than the largest surface keeps a window of that side (the page lays out at that size).
        return base::boundedInteger<int>(
            std::round(points), 1, static_cast<int>(base::limits::maxSurfaceSide));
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
