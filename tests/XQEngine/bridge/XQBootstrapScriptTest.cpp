/*
 * Compares the text of the script that prepares a page with the exact string expected, without
 * running it. A Page value goes into build(), which writes the core script, the assignments to
 * kiv, the bridge calls, the tapmode and module scripts, and last the calls that announce
 * readiness. Because whole strings are compared, a changed order, line end or number format fails
 * here. The static helpers for the window size and keyboard handling are checked with plain
 * numbers.
 */
#include "XQEngine/bridge/XQBootstrapScript.h"

#include <gtest/gtest.h>

namespace {

// Every optional part is filled in, so a test can start from the full page and take parts away.
// CORE and TAPMODE bring their own line ends while MODULES has none, which shows that build() adds
// one after the module scripts only.
XQBootstrapScript::Page fullWebPage()
{
    XQBootstrapScript::Page page;
    page.engine = XQBootstrapScript::Engine::WebKit;
    page.coreJs = "CORE;\n";
    page.tapmodeJs = "TAPMODE;\n";
    page.moduleScripts = "MODULES;";
    page.isRecoveryMode = true;
    // The quote inside the value has to survive two encodings, first as JSON and then as a script
    // string.
    page.pageParam = base::Value { { "name", "a\"b" } };
    XQBootstrapScript::Metrics metrics;
    metrics.fullScreen = false;
    metrics.winWidth = 375;
    metrics.winHeight = 667;
    metrics.frameWidth = 300;
    metrics.frameHeight = 200;
    metrics.safeArea = { { "top", 20 }, { "left", 0 }, { "bottom", 0 }, { "right", 0 } };
    page.metrics = metrics;
    page.shouldHandleJSError = true;
    page.isDebugMode = true;
    page.allowEdit = false;
    page.scalesPageToFit = false;
    return page;
}

TEST(XQBootstrapScriptTest, AWebPageGetsEveryPieceInOrder)
{
    EXPECT_EQ(XQBootstrapScript::build(fullWebPage()),
        "CORE;\n"
        "kiv.platform = 'app';\n"
        "kiv.isRecoveryMode = true;\n"
        "kiv.pageParam = JSON.parse(\"{\\\"name\\\":\\\"a\\\\\\\"b\\\"}\");\n"
        "kiv.fullScreen = false;\n"
        "kiv.winWidth = 375;\n"
        "kiv.winHeight = 667;\n"
        "kiv.frameWidth = 300;\n"
        "kiv.frameHeight = 200;\n"
        "kiv.safeArea = JSON.parse(\"{\\\"bottom\\\":0,\\\"left\\\":0,\\\"right\\\":0,\\\"top\\\":20}\");\n"
        "kiv$bridge.useWKWebView = true;\n"
        "kiv$bridge.handleJsError();\n"
        "kiv$bridge.hookConsole();\n"
        "kiv$bridge.setAllowEdit(false);\n"
        "kiv$bridge.setViewport();\n"
        "TAPMODE;\n"
        "MODULES;\n"
        "kiv$bridge.kivready();\n"
        "kiv.parseTapmode();\n"
        "kiv$bridge.fixWKWebViewTouch();\n");
}

TEST(XQBootstrapScriptTest, OptionalPiecesAreLeftOut)
{
    XQBootstrapScript::Page page; // WebKit, nothing registered, no metrics
    page.allowEdit = true;
    page.scalesPageToFit = true;
    EXPECT_EQ(XQBootstrapScript::build(page),
        "kiv.platform = 'app';\n"
        "kiv.isRecoveryMode = false;\n"
        "kiv.pageParam = {};\n"
        "kiv$bridge.useWKWebView = true;\n"
        "kiv$bridge.setAllowEdit(true);\n"
        "kiv$bridge.kivready();\n"
        "kiv.parseTapmode();\n"
        "kiv$bridge.fixWKWebViewTouch();\n");
}

TEST(XQBootstrapScriptTest, ANativePageStopsAfterItsModuleScripts)
{
    // The flags for error handling, debugging and editing stay set from the full page, yet none of
    // their bridge calls appears: for this engine the script ends with the module scripts, without
    // tapmode or kivready().
    auto page = fullWebPage();
    page.engine = XQBootstrapScript::Engine::NativePage;
    page.moduleScripts = "NATIVE_MODULES;";
    page.pageParam.reset();
    page.isRecoveryMode = false;
    EXPECT_EQ(XQBootstrapScript::build(page),
        "CORE;\n"
        "kiv.platform = 'app';\n"
        "kiv.isRecoveryMode = false;\n"
        "kiv.pageParam = {};\n"
        "kiv.fullScreen = false;\n"
        "kiv.winWidth = 375;\n"
        "kiv.winHeight = 667;\n"
        "kiv.frameWidth = 300;\n"
        "kiv.frameHeight = 200;\n"
        "kiv.safeArea = JSON.parse(\"{\\\"bottom\\\":0,\\\"left\\\":0,\\\"right\\\":0,\\\"top\\\":20}\");\n"
        "NATIVE_MODULES;\n");
}

TEST(XQBootstrapScriptTest, PageParametersThatAreNoObjectGiveAnEmptyObject)
{
    // Null, a string and a number all fall back to {}. An array is passed on like an object, as
    // the case after the loop shows.
    for (const base::Value& param : { base::Value(), base::Value("text"), base::Value(5) }) {
        SCOPED_TRACE(param.dump());
        XQBootstrapScript::Page page;
        page.pageParam = param;
        EXPECT_NE(XQBootstrapScript::build(page).find("kiv.pageParam = {};\n"), std::string::npos);
    }
    XQBootstrapScript::Page page;
    page.pageParam = base::Value::array({ 1, 2 });
    EXPECT_NE(
        XQBootstrapScript::build(page).find("kiv.pageParam = JSON.parse(\"[1,2]\");\n"), std::string::npos);
}

TEST(XQBootstrapScriptTest, LandscapeSwapsTallBoundsAndKeyboardFollowsTheInitialScale)
{
    // Only bounds taller than wide are swapped: 320 by 568 becomes 568 by 320, and 568 by 320
    // stays. Fractions are cut off, not rounded, so 568.9 gives 568.
    EXPECT_EQ(XQBootstrapScript::windowSize(320, 568, true), std::make_pair(568, 320));
    EXPECT_EQ(XQBootstrapScript::windowSize(568, 320, true), std::make_pair(568, 320));
    EXPECT_EQ(XQBootstrapScript::windowSize(320.7, 568.9, false), std::make_pair(320, 568));

    // The integer 1 and the double 1.0 count as the same scale, while a null scale never matches.
    EXPECT_TRUE(XQBootstrapScript::shouldHandleKeyboardEvent(1, 1.0));
    EXPECT_TRUE(XQBootstrapScript::shouldHandleKeyboardEvent(1.0, 1.0));
    EXPECT_FALSE(XQBootstrapScript::shouldHandleKeyboardEvent(1, 1.5));
    EXPECT_FALSE(XQBootstrapScript::shouldHandleKeyboardEvent(0.5, 1.0));
    EXPECT_FALSE(XQBootstrapScript::shouldHandleKeyboardEvent(base::Value(), 1.0));
}

} // namespace
