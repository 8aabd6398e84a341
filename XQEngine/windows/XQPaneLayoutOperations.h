#pragma once

#include "XQEngine/windows/XQWindowOpening.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class KIVWindowContainer;
class XQDrawerLayoutController;
class XQModuleMethodContext;
class XQSlidLayoutController;
class XQWebViewController;
class XQWindowOperationManager;

// What the bridge's drawer and slide layout calls do on the window side. `caller` is the calling
// page's window (for a frame's page, the window that holds the frame); the stack acted on is the
// one that window is on, else its widget controller's. Nothing is answered from here: a slide
// layout answers its events through the context that opened it. Main thread only.
class XQPaneLayoutOperations {
public:
    // openDrawerLayout: openWin (serialised, with its keys) for a drawer layout window; the
    // parameters are its attributes ("leftPane", "rightPane", "slidToOpenPane", ...).
    static XQWindowOpening::Result openDrawerLayout(const std::shared_ptr<XQWebViewController>& caller,
        const base::Value& params, const std::optional<std::string>& baseUrl = std::nullopt,
        std::shared_ptr<XQWindowOperationManager> manager = nullptr);
    // openDrawerPane: only from the drawer layout's own page. True when the call reached one.
    static bool openDrawerPane(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);
    // closeDrawerPane: from the layout's page or from one of its panes.
    static bool closeDrawerPane(
        const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);

    // openSlidLayout {"name" (default "slidLayout"), the layout's description}: a slide layout of
    // that name on the stack moves to the top; otherwise a new one (kind 1, no slide back, the
    // caller's widget and widget controller) is built with the context as the receiver of its
    // events and pushed without animation. The layout, or none without a stack.
    static std::shared_ptr<XQSlidLayoutController> openSlidLayout(
        const std::shared_ptr<XQWebViewController>& caller,
        const std::shared_ptr<XQModuleMethodContext>& context);
    // The slide layout named by "name" (default "slidLayout") on the caller's stack, else the one
    // being opened (its panes' pages may call while it builds), else none.
    static std::shared_ptr<XQSlidLayoutController> slidLayoutForCall(
        const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);
    // openSlidPane {"name", "type"}: nothing without "type". closeSlidPane {"name"}.
    // lockSlidPane / unlockSlidPane {"name"}. True when a layout was found.
    static bool openSlidPane(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);
    static bool closeSlidPane(const std::shared_ptr<XQWebViewController>& caller, const base::Value& params);
    static bool setSlidPaneLocked(
        const std::shared_ptr<XQWebViewController>& caller, const base::Value& params, bool locked);

    // A pane window of a layout (kind 3) named by the attributes' "name", with the layout's
    // widget and widget controller, the attributes and the base URL; not loaded.
    static std::shared_ptr<KIVWindowContainer> paneWindow(const XQWebViewController& layout,
        const base::Value& attributes, const std::optional<std::string>& baseUrl);

    static constexpr const char* defaultSlidLayoutName = "slidLayout";
};
