#pragma once

#include "XQEngine/runtime/XQObject.h"
#include "platform/base/Value.h"

#include <memory>

class XQModuleMethodContext;

// The widget and mini-program navigation of the page object `kiv`: opening and closing other
// widgets (each shown by a KIVWidgetContainer kept in the application's list of open widgets,
// the front-most last and on screen), and the page navigation of mini-programs (reLaunch,
// redirectTo, navigateTo, navigateBack, switchTab, window resize events). Holds no state; main
// thread. Reached through the kiv object's forwarding (openWidget, closeWidget) and the
// mini-program facade (the other methods, by selector).
class XQKIVWindowOperation : public XQObject, public std::enable_shared_from_this<XQKIVWindowOperation> {
public:
    // {"id", "path", "wgtParam", "longPressToExit", "animation"}: opens the widget or brings the
    // open one to the front. Errors {"msg": "param error" | "Can't open widget '<id>'" |
    // "widget not exist"}; on success the call is answered with "retData" when the widget closes.
    void openWidget(const std::shared_ptr<XQModuleMethodContext>& context);
    // The page's widget controller's back handler when it has one, else the class method.
    void closeWidget(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"id", "animation", "retData", "silent"}: closes the widget of that id (default the
    // front-most); with none open, asks before ending the application ("silent": ends at once).
    static void closeWidget(const base::Value& param);

    // The window attributes for a mini-program page address: its ".json" page configuration
    // (for an address without extension, or with "qnt" or "js"), overridden by the call's own.
    static base::Value getWindowAttribute(const std::shared_ptr<XQModuleMethodContext>& context);
    // Serialised window creation: the new window replaces the stack, the calling window, or is
    // pushed. ret {} or err {"errMsg": "fail"} without "url".
    void reLaunch(const std::shared_ptr<XQModuleMethodContext>& context);
    void redirectTo(const std::shared_ptr<XQModuleMethodContext>& context);
    void navigateTo(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"delta" (1)}: pops that many windows (to the root at most); from the root, closes the
    // widget (not the main one) or runs the back handler.
    void navigateBack(const std::shared_ptr<XQModuleMethodContext>& context);
    // {"url"}: the stack trimmed to its tab layouts, the last one switched to the tab showing the
    // page; err {"errMsg": "fail"} without one.
    void switchTab(const std::shared_ptr<XQModuleMethodContext>& context);
    // The calling page streams {"windowWidth", "windowHeight"} (points) to the context whenever
    // its size changes, until offWindowResize (one registration per page; a second replaces it).
    void onWindowResize(const std::shared_ptr<XQModuleMethodContext>& context);
    void offWindowResize(const std::shared_ptr<XQModuleMethodContext>& context);

    static constexpr const char* widgetDidOpenNotification = "kEventsWidgetDidOpenNotification";
    static constexpr const char* widgetWillCloseNotification = "kEventsWidgetWillCloseNotification";
    static constexpr const char* widgetDidCloseNotification = "kEventsWidgetDidCloseNotification";

private:
    enum class Placement { Relaunch, Redirect, Navigate };
    void openPage(const std::shared_ptr<XQModuleMethodContext>& context, Placement placement);
};
