/*
 * Writes the start-up script of a page as one string, from facts the caller has already collected.
 * Values that come from data go through parsedLiteral, flags and sizes are written as plain
 * literals, and optional parts are left out when absent. Native pages leave the builder early; web
 * pages go on to the bridge switches and the ready calls. Two further helpers work out the window
 * size and the keyboard switch.
 */
#include "XQEngine/bridge/XQBootstrapScript.h"

#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/foundation/XQValueConversion.h"

#include <cmath>

namespace {

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// "JSON.parse(\"...\")" of a dictionary or array; none for any other value.
std::optional<std::string> parsedLiteral(const base::Value& value)
{
    // Encoded twice, first as JSON and then as a string literal, so the page parses the content as
    // data instead of running it as script source.
    auto json = xq_JSONString(value);
    if (!json)
        return std::nullopt;
    return "JSON.parse(" + escapedJsonString(*json) + ")";
}

void appendAssignment(std::string& script, const char* name, int value)
{
    script += name;
    script += " = ";
    script += std::to_string(value);
    script += ";\n";
}

} // namespace

std::string XQBootstrapScript::build(const Page& page)
{
    std::string script;
    // Appended without a separator, as is the tap-mode script, so its text must end where a new
    // statement may begin.
    if (page.coreJs)
        script += *page.coreJs;
    script += "kiv.platform = 'app';\n";
    script += "kiv.isRecoveryMode = ";
    script += boolText(page.isRecoveryMode);
    script += ";\n";

    // Stays empty for null and for plain values such as a number or a string, so the page finds an
    // object in either case.
    std::optional<std::string> pageParam;
    if (page.pageParam && !page.pageParam->is_null())
        pageParam = parsedLiteral(*page.pageParam);
    script += pageParam ? "kiv.pageParam = " + *pageParam + ";\n" : std::string("kiv.pageParam = {};\n");

    if (page.metrics) {
        const Metrics& metrics = *page.metrics;
        script += "kiv.fullScreen = ";
        script += boolText(metrics.fullScreen);
        script += ";\n";
        appendAssignment(script, "kiv.winWidth", metrics.winWidth);
        appendAssignment(script, "kiv.winHeight", metrics.winHeight);
        appendAssignment(script, "kiv.frameWidth", metrics.frameWidth);
        appendAssignment(script, "kiv.frameHeight", metrics.frameHeight);
        script += safeAreaScript(metrics.safeArea);
    }

    if (page.engine == Engine::NativePage) {
        if (page.moduleScripts)
            script += *page.moduleScripts + "\n";
        return script;
    }

    script += "kiv$bridge.useWKWebView = true;\n";
    if (page.shouldHandleJSError)
        script += "kiv$bridge.handleJsError();\n";
    if (page.isDebugMode)
        script += "kiv$bridge.hookConsole();\n";
    script += "kiv$bridge.setAllowEdit(";
    script += boolText(page.allowEdit);
    script += ");\n";
    if (!page.scalesPageToFit)
        script += "kiv$bridge.setViewport();\n";
    if (page.tapmodeJs)
        script += *page.tapmodeJs;
    if (page.moduleScripts)
        script += *page.moduleScripts + "\n";
    script += "kiv$bridge.kivready();\n";
    script += "kiv.parseTapmode();\n";
    script += "kiv$bridge.fixWKWebViewTouch();\n";
    return script;
}

std::string XQBootstrapScript::safeAreaScript(const base::Value& safeArea)
{
    // Anything that is not an object is written as an empty one.
    auto literal = parsedLiteral(safeArea.is_object() ? safeArea : base::Value::object());
    return "kiv.safeArea = " + literal.value_or("{}") + ";\n";
}

std::pair<int, int> XQBootstrapScript::windowSize(double boundsWidth, double boundsHeight, bool landscape)
{
    double width = boundsWidth;
    double height = boundsHeight;
    // Landscape bounds of 390 x 844 become 844 x 390; bounds that are already wider than tall stay
    // as they are.
    if (landscape && height > width)
        std::swap(width, height);
    // Cuts towards zero, so 390.7 gives 390. Infinite and NaN values become 0, since converting
    // them to int is undefined.
    auto whole
        = [](double points) { return std::isfinite(points) ? static_cast<int>(std::trunc(points)) : 0; };
    return { whole(width), whole(height) };
}

bool XQBootstrapScript::shouldHandleKeyboardEvent(const base::Value& initialScaleAnswer, double zoomScale)
{
    // An answer that is neither number nor string leaves 0, which can never equal 1.
    double scale = 0;
    if (initialScaleAnswer.is_number())
        scale = XQValueConversion::realFromNumber(initialScaleAnswer);
    else if (initialScaleAnswer.is_string())
        scale = XQValueConversion::realFromString(initialScaleAnswer.get<std::string>());
    return scale == 1 && zoomScale == 1;
}
