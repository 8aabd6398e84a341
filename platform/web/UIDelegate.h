#pragma once

#include "platform/web/NavigationDelegate.h"

#include <functional>
#include <optional>
#include <string>

namespace web {

class WebView;

enum class ScriptDialogType { Alert, Confirm, Prompt, BeforeUnloadConfirm };

// A page's alert(), confirm(), prompt() or leave-page question. The page's script waits until the
// dialog is answered.
struct ScriptDialog {
    ScriptDialogType type = ScriptDialogType::Alert;
    std::string message;
    std::string defaultText; // prompt only
    std::string pageURL; // the address of the page that asked
};

// Completions of the dialogs. Each may be called once, inside the delegate method (the answer
// then reaches the page before the method returns to WebKit: the synchronous prompt) or later on
// the main thread. A completion dropped unanswered answers like a cancel: nothing / false /
// none; WebView::close() answers pending dialogs that way too.
using AlertCompletion = std::function<void()>;
using ConfirmCompletion = std::function<void(bool)>;
using PromptCompletion = std::function<void(std::optional<std::string>)>;

enum class PermissionKind {
    Geolocation,
    Notifications,
    MediaCapture, // camera and/or microphone: see audio and video
    DeviceInfo, // names of media devices
    PointerLock,
    MediaKeySystem,
    Clipboard,
    WebsiteDataAccess,
    InstallMediaPlugins,
    Unknown
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Unknown;
    bool audio = false; // MediaCapture: the microphone
    bool video = false; // MediaCapture: the camera
    bool displayCapture = false; // MediaCapture: the screen
    std::string origin; // scheme://host[:port] of the page that asked
};
// Once, at once or later; dropped unanswered: denied.
using PermissionDecisionHandler = std::function<void(bool allow)>;

// The page's interface requests (dialogs, new windows, permissions). Defaults answer without any
// interface: alert done, confirm false, prompt none, leave-page true, permissions denied, no new
// window. Main thread; never called after WebView::close().
class UIDelegate {
public:
    virtual ~UIDelegate() = default;

    virtual void runJavaScriptAlert(WebView&, const ScriptDialog&, AlertCompletion done) { done(); }
    virtual void runJavaScriptConfirm(WebView&, const ScriptDialog&, ConfirmCompletion done) { done(false); }
    virtual void runJavaScriptPrompt(WebView&, const ScriptDialog&, PromptCompletion done)
    {
        done(std::nullopt);
    }
    virtual void runBeforeUnloadConfirm(WebView&, const ScriptDialog&, ConfirmCompletion done) { done(true); }

    // The page asked for a new window (window.open, a link with a target) and the navigation
    // decision allowed it. No new web view is created; the delegate may load action.request
    // here (the page container loads it in the same view).
    virtual void createWebView(WebView&, const NavigationAction&) { }

    virtual void decidePermission(WebView&, const PermissionRequest&, PermissionDecisionHandler decide)
    {
        decide(false);
    }
};

} // namespace web
