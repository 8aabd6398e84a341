#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/js/Context.h"
#include "platform/js/ValueRef.h"
#include "platform/ui/ScrollView.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace {

// The native page engine's page view, standing in on a real JavaScript context: a page's text is
// run as script, and the load is reported at once.
class TestNativePageView : public XQNativePageEngine {
public:
    void initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>&) override
    {
        // Builds page view, scroll view and component, each inside the one before. The scroll view
        // starts at the origin because its frame is in the page view's coordinates, not in those
        // of the frame passed in.
        m_view = ui::View::create(frame);
        m_scrollView = ui::ScrollView::create(ui::Rect(ui::Point(), frame.size));
        m_view->addSubview(m_scrollView);
        componentView = ui::View::create(ui::Rect(0, 0, 50, 50));
        m_scrollView->addSubview(componentView);
    }
    std::shared_ptr<ui::View> pageView() override { return m_view; }
    void setDelegate(std::weak_ptr<XQNativeViewDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    js::Context* jsContext() override { return &context; }

    // Just recorded: unlike loadHTMLString, this reports no start or finish to the delegate.
    void loadRequest(const web::URLRequest& request) override { requests.push_back(request); }
    void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) override
    {
        loadedTexts.push_back(html);
        loadedBase = baseURL;
        // The delegate is held weakly. Locking it once for the whole load keeps the object that
        // heard the start alive until it hears the finish, even if the script releases its other
        // owners. With no delegate the text is still recorded and run.
        auto delegate = m_delegate.lock();
        if (delegate)
            delegate->viewDidStartLoad(*this);
        // Runs between the two reports, so whoever handles the finish already sees what the script
        // defined.
        context.evaluate(html);
        if (delegate)
            delegate->viewDidFinishLoad(*this);
    }
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script) override
    {
        return context.evaluate(script).toString();
    }
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion) override
    {
        // A result that can't be turned into a value is passed on as a default base::Value, and
        // the error is left empty in either case.
        auto value = context.evaluate(script).toValue();
        if (completion)
            completion(value.value_or(base::Value()), std::nullopt);
    }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return m_scrollView; }
    std::shared_ptr<ui::View> getViewByComponentId(std::string_view id) override
    {
        // The id arrives without its "#": the tests ask the container for "#box", and "box" is
        // compared here.
        return id == "box" ? componentView : nullptr;
    }
    bool insertView(const std::shared_ptr<ui::View>& view, std::string_view id) override
    {
        // The false result travels back through the container, whose addSubview then returns false
        // for "#none".
        if (id != "box")
            return false;
        componentView->addSubview(view);
        return true;
    }
    // Compares addresses, so a view placed inside the component does not count as one and can
    // still be laid out by a rect.
    bool isComponentView(const ui::View& view) const override { return &view == componentView.get(); }

    js::Context context;
    std::shared_ptr<ui::View> componentView;
    std::vector<std::string> loadedTexts;
    std::optional<std::string> loadedBase;
    std::vector<web::URLRequest> requests;

private:
    std::shared_ptr<ui::View> m_view;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::weak_ptr<XQNativeViewDelegate> m_delegate;
};

} // namespace

// Makes the class known to the runtime by name, which is how SetUp finds it with getClass.
XQ_REGISTER_CLASS(TestNativePageView, XQObject)
{
}

namespace {

class EngineChoiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        m_engineClass.emplace(
            [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
            XQRuntime::getClass("TestNativePageView"));
        m_bootstrap.emplace(XQWebView::bootstrapScript(), [this](XQWebView&) { ++bootstraps; });

        // A widget whose preference turns the native engine on.
        std::string folder = directory.file("ovz");
        base::FileUtils::createDirectory(folder);
        base::FileUtils::writeAtomically(folder + "/config.xml",
            std::string_view(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><widget id=\"A6000000000009\">"
                "<content src=\"index.html\"/><preference name=\"ovz\" value=\"true\"/></widget>"));
        // The configuration is read when the widget is made, so config.xml has to be written
        // first.
        ovzWidget = XQWidget::initWithConfigPath(folder + "/config.xml", false, false);
    }
    void TearDown() override
    {
        // Resetting an empty optional does nothing, so this also works when SetUp skipped before
        // filling them.
        m_engineClass.reset();
        m_bootstrap.reset();
    }

    std::shared_ptr<KIVWebView> page(const std::shared_ptr<XQWidget>& widget, const base::Value& attributes)
    {
        // The attributes given here decide the engine, but unlike TestWindow::makePage this does
        // not set the page's URL. Tests that load something call setUrl or setupAttribute first.
        // Each call replaces the window of the one before.
        window = std::make_shared<TestWindow>(widget);
        auto context = XQPageContext::initWithViewController(window, nullptr, widget);
        return KIVWebView::initWithFrame(ui::Rect(0, 0, 320, 480), attributes, context, std::nullopt);
    }

    xqtest::SandboxScope sandbox;
    xqtest::TemporaryDirectory directory;
    SampleWidgets widgets;
    std::shared_ptr<XQWidget> ovzWidget;
    std::shared_ptr<TestWindow> window;
    int bootstraps = 0;

private:
    std::optional<xqtest::SwapScope<const XQClass*>> m_engineClass;
    std::optional<xqtest::HookScope<void(XQWebView&)>> m_bootstrap;
};

} // namespace

TEST_F(EngineChoiceTest, TheNativeEngineTakesItsPages)
{
    struct Case {
        bool ovzWidgetPreference;
        base::Value attributes;
        bool native;
    };
    // Without the preference, .qnt and .js pages go native, and "ovz" set to "true" adds notes.txt
    // but not index.html. With the preference, notes.txt goes native without the attribute, while
    // .html and .php stay on WebKit. An attribute of "false" or "0" wins over both the extension
    // and the preference, and a page with no URL runs on WebKit.
    const Case cases[] = {
        { false, base::Value({ { "url", "pages/main.qnt" } }), true },
        { false, base::Value({ { "url", "script/main.js" } }), true },
        { false, base::Value({ { "url", "index.html" } }), false },
        { false, base::Value({ { "url", "index.html" }, { "ovz", "true" } }), false },
        { false, base::Value({ { "url", "notes.txt" }, { "ovz", "true" } }), true },
        { false, base::Value({ { "url", "a.js" }, { "ovz", "false" } }), false },
        { false, base::Value::object(), false },
        { true, base::Value({ { "url", "http://example.com/a.php" } }), false },
        { true, base::Value({ { "url", "http://example.com/a.js" } }), true },
        { true, base::Value({ { "url", "notes.txt" } }), true },
        { true, base::Value({ { "url", "index.html" } }), false },
        { true, base::Value({ { "url", "notes.txt" }, { "ovz", "0" } }), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ovzWidgetPreference << " " << c.attributes.dump());
        auto container = page(c.ovzWidgetPreference ? ovzWidget : widgets.plain, c.attributes);
        // The two engines exclude each other: a container has one of the two views, and the web
        // configuration and custom user agent exist just for WebKit pages.
        EXPECT_EQ(container->useNativeView(), c.native);
        EXPECT_EQ(container->useWKWebView(), !c.native);
        EXPECT_EQ(container->nativeView() != nullptr, c.native);
        EXPECT_EQ(container->wkWebView() != nullptr, !c.native);
        EXPECT_EQ(container->configuration().has_value(), !c.native);
        EXPECT_EQ(container->customUserAgent().has_value(), !c.native);
    }

    // Without the engine in the program every page runs on WebKit.
    xqtest::SwapScope<const XQClass*> noEngine(
        [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
        nullptr);
    EXPECT_FALSE(XQNativePageEngine::isAvailable());
    EXPECT_TRUE(page(widgets.plain, base::Value({ { "url", "pages/main.qnt" } }))->useWKWebView());
}

TEST_F(EngineChoiceTest, NativePagesLoadTheirFileAndRunTheBootstrapAtOnce)
{
    std::string script = widgets.encipheredPath + "/script/main.js";
    auto container = page(widgets.enciphered, base::Value({ { "url", "script/main.js" } }));
    ASSERT_TRUE(container->useNativeView());
    auto native = std::dynamic_pointer_cast<TestNativePageView>(container->nativeView());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->pageView()->superview().get(), container.get());
    // The container hands out the engine's own context, not a copy, so a script run through either
    // one sees the same globals.
    EXPECT_EQ(container->jsContext(), &native->context);

    // The relative URL in the attributes served to pick the engine; the load needs the full file
    // URL, which page() does not set.
    container->setUrl(fileURL(script));
    std::optional<bool> outcome;
    container->startLoadWithCompletion(
        [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
    EXPECT_EQ(outcome, true);
    ASSERT_EQ(native->loadedTexts.size(), 1u);
    EXPECT_EQ(native->loadedTexts[0], readText(widgets.plainPath + "/script/main.js")); // deciphered
    EXPECT_EQ(native->loadedBase, fileURL(script));
    ASSERT_TRUE(container->currentRequest().has_value());
    EXPECT_EQ(container->currentRequest()->url, fileURL(script));
    EXPECT_EQ(bootstraps, 1);

    // Scripts run in the page's JavaScript context.
    EXPECT_EQ(container->stringByEvaluatingJavaScriptFromString("[1, 2].join('+')"), "1+2");
    base::Value answer;
    // The outer parentheses make the braces an object literal; without them JavaScript would read
    // a block.
    container->evaluateJavaScript(
        "({ sum: 1 + 2 })", [&](const base::Value& value, const auto&) { answer = value; });
    EXPECT_EQ(answer, base::Value({ { "sum", 3 } }));

    // A reload runs the whole load again; a missing file ends the load without an error.
    container->reload();
    // One text from the first load and one from the reload, so the file was handed to the engine
    // again.
    EXPECT_EQ(native->loadedTexts.size(), 2u);
    container->setUrl(fileURL(widgets.encipheredPath + "/missing.js"));
    // Two levels keep two answers apart: the outer optional is filled when the completion runs,
    // and the inner one stays empty when it brings no error.
    std::optional<std::optional<web::WebError>> failure;
    container->startLoadWithCompletion([&](bool success, const std::optional<web::WebError>& error) {
        EXPECT_FALSE(success);
        failure = error;
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->has_value());
}

// A window sets its page up from its attributes: a local ".qnt" page loads its compiled ".js"
// script when one lies beside it, and is itself the page script when none does.
TEST_F(EngineChoiceTest, AWindowsQntPageLoadsItsScript)
{
    std::string folder = directory.file("ovz");
    // Each script names its own file, so the loaded text tells which one was picked. The folder
    // already exists, since SetUp made it for the widget.
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/plain.qnt", "var page = 'plain.qnt';"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/built.qnt", "var page = 'built.qnt';"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder + "/built.js", "var page = 'built.js';"));
    struct Case {
        const char* page;
        const char* loaded;
    };
    for (const Case& c : { Case { "plain.qnt", "plain.qnt" }, Case { "built.qnt", "built.js" } }) {
        SCOPED_TRACE(c.page);
        base::Value attributes({ { "url", fileURL(folder + "/" + c.page) } });
        auto container = page(ovzWidget, attributes);
        ASSERT_TRUE(container->useNativeView());
        // Applies the URL from the attributes, which creating the container did not do.
        container->setupAttribute(attributes, std::nullopt);
        std::optional<bool> outcome;
        container->startLoadWithCompletion(
            [&](bool success, const std::optional<web::WebError>&) { outcome = success; });
        EXPECT_EQ(outcome, true);
        auto native = std::dynamic_pointer_cast<TestNativePageView>(container->nativeView());
        ASSERT_NE(native, nullptr);
        ASSERT_EQ(native->loadedTexts.size(), 1u);
        EXPECT_EQ(native->loadedTexts[0], readText(folder + "/" + c.loaded));
        // The base URL follows the file that was loaded: for built.qnt it ends in built.js, not in
        // the page's own name.
        EXPECT_EQ(native->loadedBase, fileURL(folder + "/" + c.loaded));
    }
}

TEST_F(EngineChoiceTest, NativeComponentsHostNativeViews)
{
    auto container = page(widgets.plain, base::Value({ { "url", "pages/main.qnt" } }));
    auto native = std::dynamic_pointer_cast<TestNativePageView>(container->nativeView());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(container->getViewByName(base::Value("#box"), true), native->componentView);
    EXPECT_EQ(container->getViewByName(base::Value("#none"), true), nullptr);

    auto placed = ui::View::create(ui::Rect(0, 0, 10, 10));
    EXPECT_TRUE(container->addSubview(placed, base::Value("#box"), true));
    EXPECT_EQ(placed->superview(), native->componentView);
    // An unknown component is refused; the view is not put in the page's root instead.
    EXPECT_FALSE(container->addSubview(ui::View::create(), base::Value("#none"), true));

    // A component's view keeps its own layout; another view is placed by the rect.
    ui::Rect before = native->componentView->frame();
    container->viewAddConstraintsWithRect(*native->componentView, base::Value({ { "x", 5 }, { "w", 7 } }));
    EXPECT_EQ(native->componentView->frame(), before);
    // The view sits inside the component but is not the component itself, so the rect applies: x
    // 5, y 6, w 7, h 8 become its frame.
    container->viewAddConstraintsWithRect(
        *placed, base::Value({ { "x", 5 }, { "y", 6 }, { "w", 7 }, { "h", 8 } }));
    EXPECT_EQ(placed->frame(), ui::Rect(5, 6, 7, 8));
    // An update replaces the earlier placement and does not add to it: the frame moves from (5, 6,
    // 7, 8) to exactly (1, 2, 3, 4).
    container->viewUpdateConstraintsWithRect(
        *placed, base::Value({ { "x", 1 }, { "y", 2 }, { "w", 3 }, { "h", 4 } }));
    EXPECT_EQ(placed->frame(), ui::Rect(1, 2, 3, 4));
}
