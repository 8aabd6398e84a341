#include "tests/support/WebViewScripts.h"

#include "platform/web/WebView.h"

#include <memory>
#include <optional>

namespace xqtest {

bool waitForLoad(web::WebView& view)
{
    return waitFor([&] { return !view.isLoading() && view.estimatedProgress() >= 1; });
}

base::Value evaluate(web::WebView& view, const std::string& script)
{
    // Shared, so that an answer arriving after the wait has given up writes nowhere stale.
    auto answer = std::make_shared<std::optional<base::Value>>();
    view.evaluateJavaScript(
        script, [answer](const base::Value& value, const std::optional<web::WebError>& error) {
            *answer = error ? base::Value() : value;
        });
    waitFor([&] { return answer->has_value(); });
    return answer->value_or(base::Value());
}

bool waitForFrames(web::WebView& view)
{
    // A flag of its own per call, so that an earlier call's frames do not count.
    static int calls = 0;
    std::string flag = "window.__xqtestFrames" + std::to_string(++calls);
    evaluate(view, "requestAnimationFrame(() => requestAnimationFrame(() => { " + flag + " = true; })); 0");
    return waitFor([&] { return evaluate(view, flag + " === true") == true; });
}

} // namespace xqtest
