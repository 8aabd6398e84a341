#pragma once

// Driving a real page container from a test: waiting on the main loop, loading, running scripts.

#include "platform/base/Value.h"
#include "tests/support/Waiting.h"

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

// Loads the container's page and waits for the load to end; answers whether it succeeded.
bool loadPage(XQWebView& page, double seconds = eventWaitLimit);

// Starts the script and leaves it running (a dialog it opens waits for its answer); the result
// arrives in `result` once it ends: its value, or "error: " and the message when it failed.
void evaluateLater(
    XQWebView& page, const std::string& script, std::shared_ptr<std::optional<base::Value>> result);
// Evaluates in the page and waits for the result (as evaluateLater gives it; null when none came).
base::Value evaluate(XQWebView& page, const std::string& script);
// Waits until the script's value in the page is true.
bool waitForScript(XQWebView& page, const std::string& condition);

} // namespace xqtest
