// The script error overlay on a real window of the view toolkit, and the web cache switch.

#include "XQEngine/bridge/XQJSErrorView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQWebCache.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a reset application with one key window, because the overlay attaches itself to
// whichever window is key.
class JSErrorViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::Application::shared().resetForTesting();
        m_window = ui::Window::create();
        m_window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The current overlay is held beyond one test, even after it was closed, so it is detached
        // here before the application state under it is reset. The pointer is null when no overlay
        // was ever shown.
        if (auto view = XQJSErrorView::currentErrorView())
            view->close();
        ui::Application::shared().resetForTesting();
    }
    // Counts direct children only, which is enough because the overlay is added straight to the
    // window. The cast yields null for other views, and these add 0.
    static int overlaysOn(const ui::View& window)
    {
        int count = 0;
        for (const auto& child : window.subviews())
            count += dynamic_cast<XQJSErrorView*>(child.get()) ? 1 : 0;
        return count;
    }

    std::shared_ptr<ui::Window> m_window;
};

} // namespace

TEST_F(JSErrorViewTest, OverlayLayoutAndClose)
{
    XQJSErrorView::showErrorMessage("x is not defined", "JavaScript Error");
    auto view = XQJSErrorView::currentErrorView();
    ASSERT_TRUE(view);
    // The overlay's parent is typed as a plain view, so the window pointer is cast to the same
    // base before the addresses are compared.
    EXPECT_EQ(view->superview().get(), static_cast<ui::View*>(m_window.get()));
    EXPECT_EQ(view->frame(), m_window->bounds());
    EXPECT_EQ(view->autoresizingMask(), unsigned(ui::FlexibleWidth | ui::FlexibleHeight));
    EXPECT_EQ(view->backgroundColor(), ui::Color(0, 0, 0, 0.2));

    // Strip under the 20-point status bar, then the 268-point panel with its three rows.
    EXPECT_EQ(view->headerView()->frame(), ui::Rect(0, 0, 375, 20));
    // The height is the sum of the rows: 44 for the title, 180 for the message and 44 for the
    // button make 268. Row frames are relative to this panel, not to the window, so the title
    // starts at 0 although the panel starts at 20.
    EXPECT_EQ(view->contentView()->frame(), ui::Rect(0, 20, 375, 268));
    EXPECT_EQ(view->titleLabel()->frame(), ui::Rect(0, 0, 375, 44));
    EXPECT_EQ(view->titleLabel()->text(), "JavaScript Error");
    EXPECT_EQ(view->messageView()->frame(), ui::Rect(0, 44, 375, 180));
    EXPECT_EQ(view->messageLabel()->text(), "x is not defined");
    EXPECT_EQ(view->messageLabel()->textColor(), ui::Color(1, 0, 0));
    EXPECT_EQ(view->closeButton()->frame(), ui::Rect(0, 224, 375, 44));
    EXPECT_FALSE(view->closeButton()->currentTitle().empty());

    // Goes through the button's touch action instead of calling close(), so the wiring between
    // button and overlay is covered too.
    view->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(XQJSErrorView::currentErrorView(), view); // kept until the next one
}

TEST_F(JSErrorViewTest, OnlyTheLastOverlayShowsAndALongTextScrolls)
{
    XQJSErrorView::showErrorMessage("first", "Error");
    std::string longText;
    // Eighty numbered lines are far taller than the 180-point message row, which forces the label
    // to outgrow its scroll view.
    for (int line = 0; line < 80; ++line)
        longText += "line " + std::to_string(line) + " of a long stack\n";
    XQJSErrorView::showErrorMessage(longText, "Error");
    // The first overlay must have left the window when the second came; if both stayed, the count
    // would be 2.
    EXPECT_EQ(overlaysOn(*m_window), 1);
    auto view = XQJSErrorView::currentErrorView();
    EXPECT_EQ(view->messageLabel()->text(), longText);
    EXPECT_GT(view->messageView()->contentSize().height, view->messageView()->bounds().size.height);
    // The close button stays at the panel's foot.
    EXPECT_EQ(view->closeButton()->frame().origin.y, 224);
}

TEST_F(JSErrorViewTest, AHiddenStatusBarGivesTheHeaderTheTopInset)
{
    // The profile and the hidden bar are set before the window is created, so that the window and
    // the overlay are laid out for the taller screen. With the bar hidden, the 44 points of the
    // header come from the top inset, the first of the four values, and the panel starts right
    // below at 44.
    ui::DeviceProfile notched = ui::DeviceProfile::defaultProfile();
    notched.screenSize = { 375, 812 };
    notched.statusBarHeight = 44;
    notched.safeAreaInsets = { 44, 0, 34, 0 };
    ui::Screen::main().setProfile(notched);
    ui::Application::shared().setStatusBarHidden(true);
    auto window = ui::Window::create();
    // This window takes over as key from the fixture's one, so the overlay has to land here and
    // not on m_window.
    window->makeKeyAndVisible();
    XQJSErrorView::showErrorMessage("m", "Error");
    auto view = XQJSErrorView::currentErrorView();
    ASSERT_EQ(view->superview().get(), static_cast<ui::View*>(window.get()));
    EXPECT_EQ(view->headerView()->frame().size.height, 44);
    EXPECT_EQ(view->contentView()->frame().origin.y, 44);
}

TEST_F(JSErrorViewTest, NoKeyWindowShowsNothingAndModuleErrorsArriveHere)
{
    // The reset leaves no key window, although the fixture still holds the old one. The overlay is
    // built and kept as current all the same; it merely has no parent.
    ui::Application::shared().resetForTesting();
    XQJSErrorView::showErrorMessage("nowhere", "Error");
    ASSERT_TRUE(XQJSErrorView::currentErrorView());
    EXPECT_EQ(XQJSErrorView::currentErrorView()->superview(), nullptr);

    // The module base class shows its errors through the overlay.
    m_window = ui::Window::create();
    m_window->makeKeyAndVisible();
    // The accessor returns a callable hook, which takes the message first and the title second, in
    // the same order as showErrorMessage.
    XQModule::errorMessagePresenter()("kiv.open require param name", "Error");
    auto view = XQJSErrorView::currentErrorView();
    EXPECT_EQ(view->superview().get(), static_cast<ui::View*>(m_window.get()));
    EXPECT_EQ(view->titleLabel()->text(), "Error");
    EXPECT_EQ(view->messageLabel()->text(), "kiv.open require param name");
}

TEST(JSErrorViewText, ScriptErrorsNameTheirLocalFile)
{
    struct Case {
        const char* url;
        const char* text;
    };
    // A file URL or a local host is cut to the last path component without its query, so
    // "js/app.js?v=2" on localhost becomes "app.js". A remote URL stays whole, as does text that
    // is no URL. An empty URL leaves its place empty, hence the two spaces before the colon.
    const std::vector<Case> cases = {
        { "file:///app/widget/html/main.js", "boom at main.js : 12" },
        { "http://localhost:8080/js/app.js?v=2", "boom at app.js : 12" },
        { "http://127.0.0.1/index.html", "boom at index.html : 12" },
        { "https://example.com/js/app.js", "boom at https://example.com/js/app.js : 12" },
        { "", "boom at  : 12" },
        { "not a url", "boom at not a url : 12" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        EXPECT_EQ(XQJSErrorView::scriptErrorMessage("boom", testCase.url, 12), testCase.text);
    }
}

namespace {

// Stands in for a legacy engine's page cache class.
class WebCache : public XQObject {
public:
    // A function-local static keeps one list for the whole process, which lets the registered
    // class method record calls without an instance. Nothing clears it, so the counts in the test
    // add up over both of its calls.
    static std::vector<base::Value>& calls()
    {
        static std::vector<base::Value> seen;
        return seen;
    }
};

} // namespace

XQ_REGISTER_CLASS(WebCache, XQObject)
{
    // The switch finds the class by name at run time, so the method is registered under its
    // selector string, colon included.
    cls.classMethod("setDisabled:", [](const base::Value& flag) { WebCache::calls().push_back(flag); });
}

TEST(WebCache, TheSwitchReachesTheLegacyCacheClassWhenThereIsOne)
{
    XQWebCache::setDisabled(true);
    EXPECT_EQ(WebCache::calls(), std::vector<base::Value> { true });
    // Maps the name to no class until restore() is called, which imitates an engine without the
    // legacy cache. The count of 1 at the end shows that the second call was dropped and not
    // delivered after the class came back.
    xqtest::SwapScope<const XQClass*> noCache(
        [](const XQClass* cls) { return XQRuntime::setClassForName("WebCache", cls); }, nullptr);
    XQWebCache::setDisabled(false); // no such class: nothing happens
    noCache.restore();
    EXPECT_EQ(WebCache::calls().size(), 1u);
}
