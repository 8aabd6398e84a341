/*
 * Checks how an engine web view translates between a widget's file addresses and the widget
 * scheme, and how views are found by identifier. The fixture makes one view over the plain sample
 * widget, and no test loads a page in it.
 */
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/web/WebContext.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

class XQWKWebViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        context = XQPageContext::initWithViewController(nullptr, nullptr, widgets.plain);
        view = XQWKWebView::initWithFrame(ui::Rect(0, 0, 320, 480), base::Value::object(), context);
    }

    xqtest::SandboxScope sandbox;
    SampleWidgets widgets;
    std::shared_ptr<XQPageContext> context;
    std::shared_ptr<XQWKWebView> view;
};

} // namespace

TEST_F(XQWKWebViewTest, WidgetFilesAreLoadedThroughTheWidgetScheme)
{
    std::string folder = widgets.plainPath;
    struct Case {
        std::string file;
        std::string web;
    };
    // Just the folder prefix changes. Path, query, fragment and escapes pass through, so
    // /html/win.html?a=1#top reads the same on both sides and the mapping can be undone exactly.
    const Case cases[] = {
        { fileURL(folder + "/index.html"), "widget:///index.html" },
        { fileURL(folder + "/html/win.html?a=1#top"), "widget:///html/win.html?a=1#top" },
        { fileURL(folder + "/my%20page.html"), "widget:///my%20page.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(view->convertToWebURL(c.file), c.web);
        EXPECT_EQ(view->fileURLForWebURL(c.web), c.file);
    }
    // Other addresses stay as they are.
    for (std::string other :
        { fileURL(widgets.encipheredPath + "/index.html"), std::string("http://example.com/a"),
            fileURL(folder), std::string("widget:///../enciphered/index.html") }) {
        SCOPED_TRACE(other);
        EXPECT_EQ(view->convertToWebURL(other), other);
        // A widget address that climbs out of the root is not turned into a file of the sibling
        // folder; it comes back as given.
        if (other.starts_with("widget:")) {
            EXPECT_EQ(view->fileURLForWebURL(other), other);
        }
    }
    // The query does not count: index.html?x=1 and index.html are the same page.
    EXPECT_TRUE(view->currentUrl(fileURL(folder + "/index.html?x=1"), fileURL(folder + "/index.html")));
    EXPECT_FALSE(view->currentUrl(fileURL(folder + "/index.html"), fileURL(folder + "/html/win.html")));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("1 + 1"), std::nullopt);
}

TEST_F(XQWKWebViewTest, EngineSchemesAreRoutedToTheURLProtocol)
{
    for (const char* scheme : { "widget", "fs", "box", "cache", "package", "kiv", "assets-library" })
        EXPECT_TRUE(web::WebContext::shared().isSchemeRegistered(scheme)) << scheme;
    EXPECT_EQ(XQWKWebView::webViewWithIdentifier(view->identifier()), view);
    uint64_t identifier = view->identifier();
    // This drops the fixture's own reference. The lookup then gives null, so the registry must not
    // keep views alive.
    view.reset();
    EXPECT_EQ(XQWKWebView::webViewWithIdentifier(identifier), nullptr);
}
