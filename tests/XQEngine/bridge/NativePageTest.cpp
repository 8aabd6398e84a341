// The bridge on a page container whose page runs on the native page engine, here a stand-in
// that runs the page's text in a real JavaScript context on a later turn of the main loop (as
// the engine does): the bootstrap text, the context function `_executeModuleMethod` and answers
// delivered to `kiv$bridge.callback` as values.

#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQModule.h"
#include "XQEngine/bridge/XQModuleManager.h"
#include "XQEngine/bridge/XQModuleMethodContext.h"
#include "XQEngine/bridge/XQNativePageEngine.h"
#include "XQEngine/bridge/XQNativeViewDelegate.h"
#include "XQEngine/bridge/XQPageContext.h"
#include "XQEngine/bridge/XQPageWindow.h"
#include "XQEngine/foundation/XQJSON.h"
#include "XQEngine/foundation/XQStringUtils.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQEngineResource.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/base/FileUtils.h"
#include "platform/base/RunLoop.h"
#include "platform/js/Context.h"
#include "platform/ui/ScrollView.h"
#include "tests/XQEngine/bridge/BridgeTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PageScripts.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

namespace {

// Plays the native page engine for KIVWebView. Scripts sent by the container run at once and are
// recorded in `evaluated`, while the page's own text runs on a later turn and is not recorded. The
// test relies on that difference to see exactly what the container sent and in which order.
class StandInPageView : public XQNativePageEngine {
public:
    void initWithFrame(const ui::Rect& frame, const std::shared_ptr<XQPageContext>&) override
    {
        m_view = ui::View::create(frame);
        // Fills the page view: the same size, but at the origin, as its frame is relative to its
        // parent.
        m_scrollView = ui::ScrollView::create(ui::Rect(ui::Point(), frame.size));
        m_view->addSubview(m_scrollView);
    }
    std::shared_ptr<ui::View> pageView() override { return m_view; }
    void setDelegate(std::weak_ptr<XQNativeViewDelegate> delegate) override
    {
        m_delegate = std::move(delegate);
    }
    js::Context* jsContext() override { return &context; }
    void loadRequest(const web::URLRequest&) override { }
    void loadHTMLString(const std::string& text, const std::optional<std::string>&) override
    {
        // Posted rather than run, so that whatever the container evaluates during startLoad comes
        // before the page's text. The delegate is looked up again after the text, because running
        // it may have released the delegate.
        base::post([this, text] {
            if (auto delegate = m_delegate.lock())
                delegate->viewDidStartLoad(*this);
            context.evaluate(text);
            if (auto delegate = m_delegate.lock())
                delegate->viewDidFinishLoad(*this);
        });
    }
    std::optional<std::string> stringByEvaluatingJavaScriptFromString(const std::string& script) override
    {
        evaluated.push_back(script);
        return context.evaluate(script).toString();
    }
    void evaluateJavaScript(const std::string& script, web::EvaluateCompletion completion) override
    {
        evaluated.push_back(script);
        // Converted before the completion is called; a result that has no plain value is passed on
        // as null.
        auto value = context.evaluate(script).toValue();
        if (completion)
            completion(value.value_or(base::Value()), std::nullopt);
    }
    std::shared_ptr<ui::ScrollView> scrollView() const override { return m_scrollView; }

    // Public so that the test can read the page's variables without adding entries to `evaluated`.
    js::Context context;
    std::vector<std::string> evaluated;

private:
    std::shared_ptr<ui::View> m_view;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::weak_ptr<XQNativeViewDelegate> m_delegate;
};

class NativeTestModule : public XQModule {
public:
    base::Value jsmethod_sync_add(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        // A missing operand counts as 0. The page passes a = 2 and b = 3 and gets 5.
        return context->param().value("a", 0) + context->param().value("b", 0);
    }
    // Answers twice on one callback: first an error with the final flag off, which keeps the
    // callback alive, then a result that closes it.
    void jsmethod_fail(const std::shared_ptr<XQModuleMethodContext>& context)
    {
        context->callbackWithRet(std::nullopt, base::Value { { "code", 3 } }, false);
        context->callbackWithRet(base::Value { { "ok", true } }, std::nullopt, true);
    }
};

// The smallest window that a page context accepts here. Its only real content is the main page,
// which the test sets afterwards, since the page is created from a context that already needs the
// window.
class NativeWindow : public XQPageWindow {
public:
    XQWindowKind ctrlType() const override { return XQWindowKind::Window; }
    std::string ctrlName() const override { return "main"; }
    std::shared_ptr<XQWebView> webView() const override { return mainPage; }
    std::shared_ptr<ui::View> getViewByName(const base::Value&, bool) override { return nullptr; }
    bool addSubview(const std::shared_ptr<ui::View>&, const base::Value&, bool) override { return false; }
    void openFrame(const base::Value&, const std::optional<std::string>&) override { }
    std::shared_ptr<XQWebView> mainPage;
};

} // namespace

// No methods are listed; the registration is there so that the fixture can fetch the class by name
// and put it in the engine's place.
XQ_REGISTER_CLASS(StandInPageView, XQObject)
{
}

XQ_REGISTER_CLASS(NativeTestModule, XQModule)
{
    cls.instanceMethod("jsmethod_sync_add:", &NativeTestModule::jsmethod_sync_add);
    cls.instanceMethod("jsmethod_fail:", &NativeTestModule::jsmethod_fail);
}

namespace {

// Prepares a bundle with one module, a widget and a page text, and replaces the native engine
// class for the duration of the test.
class NativePageTest : public testing::Test {
protected:
    NativePageTest()
    {
        m_engineClass.emplace(
            [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
            XQRuntime::getClass("StandInPageView"));
        xqtest::installEngineScripts(m_sandbox);
        std::string bundle = m_sandbox.bundlePath();
        base::FileUtils::writeAtomically(bundle + "/module.json",
            std::string_view(R"([{"name": "native", "class": "NativeTestModule"}])"));
        base::FileUtils::createDirectory(bundle + "/widget");
        base::FileUtils::writeAtomically(bundle + "/widget/config.xml",
            std::string_view("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<widget id=\"A0000000000044\">"
                             "<content src=\"main.qnt\"/><access origin=\"*\"/></widget>\n"));
        // Uses kiv at the top level, so it works only if the bootstrap ran first. `ready` becomes
        // the platform string and not true, because && yields its last operand.
        base::FileUtils::writeAtomically(bundle + "/widget/main.qnt",
            std::string_view(
                "var ready = typeof kiv === 'object' && kiv.platform;"
                "var sum = kiv.require('native').add({ a: 2, b: 3 });"
                "var answers = [];"
                "kiv.require('native').fail({}, function (ret, err) { answers.push([ret, err]); });"));
        XQModuleManager::resetSharedManagerForTesting();
        // Added after the reset, which would otherwise discard it along with the old manager. The
        // test expects this script as the last line of the bootstrap.
        XQModuleManager::sharedManager()->addInjectedScript("var nativeModuleScript = 1;", true);
        // Reads the config file, so it has to follow the writes above.
        m_widget = XQWidget::initWithConfigPath(bundle + "/widget/config.xml");
    }
    ~NativePageTest() override
    {
        if (m_page)
            m_page->dispose();
        m_engineClass.reset();
        XQModuleManager::resetSharedManagerForTesting();
        XQEngineResource::resetForTesting();
    }

    xqtest::SandboxScope m_sandbox;
    xqtest::ManualClock m_clock;
    std::optional<xqtest::SwapScope<const XQClass*>> m_engineClass;
    std::shared_ptr<XQWidget> m_widget;
    std::shared_ptr<KIVWebView> m_page;
};

// Takes one native page from creation to its last answer: first the bootstrap text, then a
// synchronous call and an asynchronous one made by the page itself.
TEST_F(NativePageTest, TheBootstrapAndTheContextFunctionServeNativePages)
{
    ASSERT_TRUE(m_widget);
    auto window = std::make_shared<NativeWindow>();
    auto context = XQPageContext::initWithViewController(window, nullptr, m_widget);
    std::string page = m_widget->filePathInWidget("main.qnt");
    m_page = KIVWebView::initWithFrame(ui::Rect(0, 0, 320, 480), { { "url", page } }, context, std::nullopt);
    window->mainPage = m_page;
    // The rest of the test depends on the native engine, so it stops here if the container chose a
    // web view for this page.
    ASSERT_TRUE(m_page->useNativeView());
    m_page->setUrl("file://" + page);
    // Shows up in the bootstrap as kiv.pageParam, so it must be set before startLoad.
    m_page->setPageParam({ { "p", 1 } });
    m_page->startLoad();
    auto view = std::dynamic_pointer_cast<StandInPageView>(m_page->nativeView());
    ASSERT_TRUE(view);

    // The bootstrap ran at once, before the page's own text.
    ASSERT_FALSE(view->evaluated.empty());
    // Asked of the page instead of written as fixed numbers, as the insets depend on the
    // environment.
    auto insets = m_page->xq_safeAreaInsets();
    base::Value safeArea = { { "top", insets.top }, { "left", insets.left }, { "bottom", insets.bottom },
        { "right", insets.right } };
    // The whole text is compared, so the order counts: the core script, then the kiv fields, then
    // the injected script. The objects are passed as quoted JSON for JSON.parse, which is why
    // pageParam is escaped twice. Window and frame sizes agree because the page was created at 320
    // by 480.
    EXPECT_EQ(view->evaluated.front(),
        XQModuleManager::sharedManager()->coreJs()
            + "kiv.platform = 'app';\n"
              "kiv.isRecoveryMode = false;\n"
              "kiv.pageParam = JSON.parse(\"{\\\"p\\\":1}\");\n"
              "kiv.fullScreen = false;\n"
              "kiv.winWidth = 320;\n"
              "kiv.winHeight = 480;\n"
              "kiv.frameWidth = 320;\n"
              "kiv.frameHeight = 480;\n"
              "kiv.safeArea = JSON.parse("
            + escapedJsonString(*xq_JSONString(safeArea))
            + ");\n"
              "var nativeModuleScript = 1;\n");
    EXPECT_EQ(view->evaluated.size(), 1u); // no initial-scale query on native pages
    // The function has to be there before the page's text runs, since that text makes a
    // synchronous call straight away.
    EXPECT_EQ(view->context.evaluate("typeof _executeModuleMethod").toString(), "function");

    // Runs the posted page text and then the asynchronous answers it asked for.
    m_clock.drain();
    EXPECT_EQ(view->context.evaluate("ready").toString(), "app");
    EXPECT_EQ(view->context.evaluate("sum").toNumber(), 5);
    // Each pair is [ret, err]. The side that the module left empty arrives as null, and the error
    // comes first, in the order in which the module sent them.
    EXPECT_EQ(view->context.evaluate("JSON.stringify(answers)").toString(),
        R"([[null,{"code":3}],[{"ok":true},null]])");
    // The second answer was final, so no callback is left waiting.
    EXPECT_EQ(view->context.evaluate("kiv$bridge.pendingCallbackCount()").toNumber(), 0);
}

} // namespace
