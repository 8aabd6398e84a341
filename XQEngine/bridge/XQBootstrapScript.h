#pragma once

#include "platform/base/Value.h"

#include <optional>
#include <string>
#include <utility>

// The one script a page container evaluates in every newly loaded document before the page may
// use the bridge: the framework, the platform name, the recovery flag, the page parameters, the
// window metrics and safe area, the engine switches, the module scripts, and the ready call.
// The container gathers the facts; this class only writes the text, in this order:
//
//   1. the framework script (coreJs), when there is one
//   2. "kiv.platform = 'app';\n"
//   3. "kiv.isRecoveryMode = true|false;\n"
//   4. "kiv.pageParam = JSON.parse(\"...\");\n", or "kiv.pageParam = {};\n" without parameters
//   5. with the metrics: "kiv.fullScreen = ...;\n", "kiv.winWidth = %d;\n", "kiv.winHeight = %d;\n",
//      "kiv.frameWidth = %d;\n", "kiv.frameHeight = %d;\n", "kiv.safeArea = JSON.parse(...);\n"
//   6. native pages: their module scripts + "\n", and nothing further
//   7. "kiv$bridge.useWKWebView = true;\n"
//   8. (the legacy engine's alert hook: that engine is not offered)
//   9. "kiv$bridge.handleJsError();\n" when script errors are reported
//  10. "kiv$bridge.hookConsole();\n" in debug mode
//  11. "kiv$bridge.setAllowEdit(true|false);\n"
//  12. "kiv$bridge.setViewport();\n" unless the page is scaled to fit
//  13. the tap-mode script, when there is one
//  14. the module scripts for web pages + "\n", when there are any
//  15. "kiv$bridge.kivready();\n"
//  16. "kiv.parseTapmode();\n"
//  17. "kiv$bridge.fixWKWebViewTouch();\n"
// Stateless; any thread.
class XQBootstrapScript {
public:
    enum class Engine { WebKit, NativePage };

    struct Metrics {
        bool fullScreen = false;
        // Whole points.
        int winWidth = 0;
        int winHeight = 0;
        int frameWidth = 0;
        int frameHeight = 0;
        // {"top", "left", "bottom", "right"} in points.
        base::Value safeArea = base::Value::object();
    };

    struct Page {
        Engine engine = Engine::WebKit;
        std::optional<std::string> coreJs;
        std::optional<std::string> tapmodeJs;
        // allInjectedScript of the module registry for this kind of page.
        std::optional<std::string> moduleScripts;
        bool isRecoveryMode = false;
        // The page's parameters (the container's pageParam, else the widget's query parameters
        // for the single window of a widget); none or null writes an empty object.
        std::optional<base::Value> pageParam;
        // Present while the container writes the window metrics (handleNonThreadSafeProperty).
        std::optional<Metrics> metrics;
        bool shouldHandleJSError = false;
        bool isDebugMode = false;
        bool allowEdit = false;
        bool scalesPageToFit = false;
    };

    static std::string build(const Page& page);

    // The script piece "kiv.safeArea = JSON.parse(...);\n" (also written on safe-area changes).
    static std::string safeAreaScript(const base::Value& safeArea);

    // The window size the page is told: in a landscape status-bar orientation, bounds that are
    // taller than wide are swapped.
    static std::pair<int, int> windowSize(double boundsWidth, double boundsHeight, bool landscape);

    // The script a container evaluates after the bootstrap to learn the page's initial scale, and
    // the keyboard switch it sets from the answer: true exactly when the answer is 1 and the
    // scroll view's zoom scale is 1 (an answer that is not a number reads as 0).
    static constexpr const char* initialScaleScript = "kiv$bridge.getInitialScale();";
    static bool shouldHandleKeyboardEvent(const base::Value& initialScaleAnswer, double zoomScale);
};
