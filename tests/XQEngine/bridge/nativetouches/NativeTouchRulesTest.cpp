// A real native page (".qnt") in a page container in a shown window, touched through the
// window: the container's tap recogniser takes a tap only while the keyboard is up or the page
// has registered the event "tap"; a registered tap reaches the page's script, and a tap with the
// keyboard up and no registration ends editing.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTFileManager.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/KeyboardInput.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestPageWindow.h"
#include "tests/support/WidgetFiles.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* nativePage = R"JS(
var taps = [];
function listenForTaps() {
    kiv.addEventListener({ name: 'tap' }, function (ret) { taps.push(ret); });
}
page.onStart(function () {
    var body = document.createElement('body', { style: 'background-color: #ffffff' });
    body.appendChild(document.createElement('view', { id: 'box', style: 'height: 300px; background-color: #3c9d9b' }));
    document.contentLoaded();
});
)JS";

class NativeTouchRulesTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "page containers need a display (run under xvfb-run)";
        xqtest::installEngineScripts(sandbox);
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        std::string folder = directory.file("widget");
        xqtest::writeFiles(folder,
            { { "config.xml",
                  xqtest::widgetConfigXML("A6000000000079", "Native", "<access origin=\"*\"/>\n") },
                { "index.qnt", nativePage },
                { "page.html", "<!DOCTYPE html><html><body>web</body></html>" } });
        widget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
        ASSERT_TRUE(widget);
        window = ui::Window::create();
        window->makeKeyAndVisible();
        pages = std::make_shared<xqtest::TestPageWindow>(window->bounds());
        window->addSubview(pages->root);
        page = pages->openMainPage(widget, "widget:///index.qnt");
        ASSERT_TRUE(page && page->useNativeView());
        clock.advance(0.1); // a display frame lays the page out
        tap = page->tapGestureRecognizer();
        ASSERT_TRUE(tap);
        tap->addTarget([this](ui::GestureRecognizer& recognizer) {
            if (recognizer.state() == ui::GestureRecognizerState::Ended)
                ++recognized;
        });
    }
    void TearDown() override
    {
        if (page)
            page->dispose();
        if (window)
            window->setHidden(true);
        ui::Keyboard::shared().resetForTesting();
        QNTDisplayLinkManager::sharedManager().resetForTesting();
        QNTFileManager::defaultManager()->resetForTesting();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    void keyboardUp()
    {
        ui::Keyboard::shared().inputDidBecomeFirstResponder(*input);
        clock.advance(0.5);
        ASSERT_TRUE(page->isKeyboardShow());
    }
    // A tap on the page's coloured box, 40 points from the container's top left corner.
    void tapPage()
    {
        ui::TouchScript(window).tap(page->convertPointToView(ui::Point(40, 40), nullptr));
        clock.advance(0.5);
    }
    double tapsDelivered() { return xqtest::evaluate(*page, "taps.length").get<double>(); }

    xqtest::SandboxScope sandbox;
    xqtest::ManualClock clock;
    xqtest::TemporaryDirectory directory;
    std::shared_ptr<XQWidget> widget;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<xqtest::TestPageWindow> pages;
    std::shared_ptr<KIVWebView> page;
    std::shared_ptr<ui::GestureRecognizer> tap;
    std::shared_ptr<xqtest::KeyboardInput> input = std::make_shared<xqtest::KeyboardInput>();
    int recognized = 0;
};

TEST_F(NativeTouchRulesTest, WithoutARegisteredTapOnlyATapWithTheKeyboardUpCountsAndItEndsEditing)
{
    tapPage();
    EXPECT_EQ(recognized, 0) << "neither the keyboard nor a registered tap";

    keyboardUp();
    tapPage();
    EXPECT_EQ(recognized, 1);
    EXPECT_FALSE(ui::Keyboard::shared().isVisible()) << "the tap ended editing";
    EXPECT_FALSE(page->isKeyboardShow());
    EXPECT_EQ(tapsDelivered(), 0);

    tapPage();
    EXPECT_EQ(recognized, 1) << "the keyboard is down again";
}

TEST_F(NativeTouchRulesTest, ARegisteredTapReachesThePageScriptAndLeavesTheKeyboardUp)
{
    // The registration is an asynchronous bridge call: it is in once the main loop has run it.
    xqtest::evaluate(*page, "listenForTaps(); 1");
    auto listener = std::dynamic_pointer_cast<XQEventListener>(page->eventListener());
    ASSERT_TRUE(listener);
    ASSERT_TRUE(xqtest::waitFor([&] { return listener->haveAddTapEvent(); }));
    tapPage();
    EXPECT_EQ(recognized, 1);
    ASSERT_TRUE(xqtest::waitFor([&] { return tapsDelivered() == 1; }));
    base::Value delivered = xqtest::evaluate(*page, "taps[0]");
    EXPECT_NEAR(delivered.value("clientX", -1.0), 40, 1);
    EXPECT_NEAR(delivered.value("clientY", -1.0), 40, 1);

    keyboardUp();
    tapPage();
    EXPECT_EQ(recognized, 2);
    ASSERT_TRUE(xqtest::waitFor([&] { return tapsDelivered() == 2; }));
    EXPECT_TRUE(ui::Keyboard::shared().isVisible()) << "the page took the tap; the keyboard stays";
    EXPECT_TRUE(page->isKeyboardShow());
}

// The fixture's native page made the process's first script context, before any web view: a web
// page opened after it still loads and runs the engine's bootstrap.
TEST_F(NativeTouchRulesTest, AWebPageOpenedAfterTheNativePageLoads)
{
    auto webPages = std::make_shared<xqtest::TestPageWindow>(window->bounds());
    window->addSubview(webPages->root);
    auto web = webPages->openMainPage(widget, "widget:///page.html");
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->useNativeView());
    EXPECT_TRUE(web->didLoadScript());
    EXPECT_EQ(xqtest::evaluate(*web, "document.body.textContent"), base::Value("web"));
    web->dispose();
}

} // namespace
