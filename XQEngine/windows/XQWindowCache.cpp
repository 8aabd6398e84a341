/*
 * Stores windows in one process-wide map of maps, reached through dict(), and looks them up by
 * widget id and window name. Removal takes the windows out of the map before releasing them,
 * because destroying a window may run code that asks the cache again.
 */
#include "XQEngine/windows/XQWindowCache.h"

#include "XQEngine/widget/XQWidget.h"
#include "XQEngine/windows/XQWebViewController.h"

namespace {

// No widget gives "", which the callers treat like a widget without an id.
std::string widgetKey(const std::shared_ptr<XQWidget>& widget)
{
    return widget ? widget->widgetId() : std::string();
}

} // namespace

XQWindowCache::WindowCacheDict& XQWindowCache::dict()
{
    // Never destroyed: cached windows hold views and pages that must not be torn down during
    // static destruction.
    static auto* cache = new WindowCacheDict;
    return *cache;
}

const XQWindowCache::WindowCacheDict& XQWindowCache::windowCacheDict()
{
    return dict();
}

void XQWindowCache::cacheWindow(
    const std::shared_ptr<XQWebViewController>& window, const std::shared_ptr<XQWidget>& widget)
{
    if (!window)
        return;
    std::string name = window->ctrlName();
    std::string widgetId = widgetKey(widget);
    if (name.empty() || widgetId.empty())
        return;
    // Creates the widget's inner map when this is its first window.
    dict()[widgetId][name] = window;
}

std::shared_ptr<XQWebViewController> XQWindowCache::getCachedWindow(
    std::string_view name, const std::shared_ptr<XQWidget>& widget)
{
    std::string widgetId = widgetKey(widget);
    if (name.empty() || widgetId.empty())
        return nullptr;
    auto windows = dict().find(widgetId);
    if (windows == dict().end())
        return nullptr;
    auto window = windows->second.find(name);
    return window == windows->second.end() ? nullptr : window->second;
}

void XQWindowCache::removeCachedWindow(std::string_view name, const std::shared_ptr<XQWidget>& widget)
{
    std::string widgetId = widgetKey(widget);
    if (name.empty() || widgetId.empty())
        return;
    auto windows = dict().find(widgetId);
    if (windows == dict().end())
        return;
    auto window = windows->second.find(name);
    if (window == windows->second.end())
        return;
    // Destroyed after the entry is gone, so that the window's teardown sees a consistent cache.
    auto removed = std::move(window->second);
    windows->second.erase(window);
    // An inner map goes with its last window, so closed widgets leave no empty entries behind.
    if (windows->second.empty())
        dict().erase(windows);
}

void XQWindowCache::cleanCachedWindowForWidget(const std::shared_ptr<XQWidget>& widget)
{
    std::string widgetId = widgetKey(widget);
    if (widgetId.empty())
        return;
    auto windows = dict().find(widgetId);
    if (windows == dict().end())
        return;
    // The windows live on in this local until the function returns, when the widget's entry is
    // already gone.
    WindowsByName removed = std::move(windows->second);
    dict().erase(windows);
}

void XQWindowCache::cleanAllCachedWindow()
{
    WindowCacheDict removed = std::move(dict());
    // A moved-from map is valid but its contents are unspecified; clearing makes it surely empty
    // before the windows are destroyed.
    dict().clear();
}
