#pragma once

// Driving a real page container from a test: waiting on the main loop, loading, running scripts.

#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class XQWebView;

namespace xqtest {

class SandboxScope;

// Makes the build's enciphered page scripts (its Engine.bundle) the engine bundle of the
// sandbox's main bundle and has the engine read its resources anew. Answers whether the link was
// made.
bool installEngineScripts(const SandboxScope& sandbox);

// Waits on the real main loop (WebKit's and servers' events) for at most `seconds`.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 15)
{
    return base::RunLoop::main().runUntil(condition, seconds);
}

// Loads the container's page and waits for the load to end; answers whether it succeeded.
bool loadPage(XQWebView& page, double seconds = 15);

// Starts the script and leaves it running (a dialog it opens waits for its answer); the result
// arrives in `result` once it ends: its value, or "error: " and the message when it failed.
void evaluateLater(
    XQWebView& page, const std::string& script, std::shared_ptr<std::optional<base::Value>> result);
// Evaluates in the page and waits for the result (as evaluateLater gives it; null when none came).
base::Value evaluate(XQWebView& page, const std::string& script);
// Waits until the script's value in the page is true.
bool waitForScript(XQWebView& page, const std::string& condition);

} // namespace xqtest
