/*
 * Turns the page's asynchronous loading and scripting into calls a test can wait on: completions
 * fill an optional, and waitFor runs until it holds a value or the time is up.
 */
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "platform/base/FileUtils.h"
#include "tests/support/SandboxScope.h"

#include <filesystem>
#include <system_error>

namespace xqtest {

bool installEngineScripts(const SandboxScope& sandbox)
{
    std::error_code error;
    std::filesystem::create_directory_symlink(std::string(XQ_BINARY_DIR) + "/Engine.bundle",
        base::FileUtils::joinPath(sandbox.bundlePath(), "Engine.bundle"), error);
    // Reset after linking, so that resources read from now on can come from the new bundle.
    XQEngineResource::resetForTesting();
    return !error;
}

bool loadPage(XQWebView& page, double seconds)
{
    std::optional<bool> outcome;
    page.startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
    waitFor([&] { return outcome.has_value(); }, seconds);
    // False covers both a failed load and one that did not end in time.
    return outcome.value_or(false);
}

void evaluateLater(
    XQWebView& page, const std::string& script, std::shared_ptr<std::optional<base::Value>> result)
{
    page.evaluateJavaScript(
        script, [result](const base::Value& value, const std::optional<web::WebError>& error) {
            *result = error ? base::Value("error: " + error->message) : value;
        });
}

base::Value evaluate(XQWebView& page, const std::string& script)
{
    // Shared with the completion, so the result still has a place to go if the script ends after
    // the wait gave up.
    auto result = std::make_shared<std::optional<base::Value>>();
    evaluateLater(page, script, result);
    waitFor([&] { return result->has_value(); });
    return result->value_or(base::Value());
}

bool waitForScript(XQWebView& page, const std::string& condition)
{
    // Each check runs the script anew, so the condition must bear being repeated.
    return waitFor([&] { return evaluate(page, condition) == true; });
}

} // namespace xqtest
