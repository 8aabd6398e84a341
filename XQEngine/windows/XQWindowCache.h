#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

class XQWebViewController;
class XQWidget;

// Keeps windows alive by widget and name, so that a window opened "hidden" or "singleInstance"
// can be found and shown again: widget id → window name (ctrlName) → window. The cache holds its
// windows strongly, so a cached window outlives its place on the navigation stack. A window
// without a name, a widget without an id (or none) and an empty name make a call do nothing or
// answer none. Main thread only.
class XQWindowCache {
public:
    using WindowsByName = std::map<std::string, std::shared_ptr<XQWebViewController>, std::less<>>;
    using WindowCacheDict = std::map<std::string, WindowsByName, std::less<>>;

    // Stores the window under its name for the widget, replacing a window of the same name.
    static void cacheWindow(
        const std::shared_ptr<XQWebViewController>& window, const std::shared_ptr<XQWidget>& widget);
    static std::shared_ptr<XQWebViewController> getCachedWindow(
        std::string_view name, const std::shared_ptr<XQWidget>& widget);
    static void removeCachedWindow(std::string_view name, const std::shared_ptr<XQWidget>& widget);
    // Drops every window of the widget (the widget closes).
    static void cleanCachedWindowForWidget(const std::shared_ptr<XQWidget>& widget);
    // Drops every window (the application reboots).
    static void cleanAllCachedWindow();

    // The process's cache, made on first use.
    static const WindowCacheDict& windowCacheDict();

private:
    static WindowCacheDict& dict();
};
