/*
 * Takes a page container through its life: creation defaults, document changes, open and close
 * animations, and disposal. The fixture builds pages in a TestWindow and puts a counter in place
 * of the bootstrap script, while CountingModule counts disposals, so both effects can be checked
 * as numbers. No page content is needed: tests call didFinishLoad themselves to play the end of a
 * load. Where delays matter, a manual clock is created before the page and moved by hand.
 */
#include "XQEngine/bridge/KIVWebView.h"
#include "XQEngine/bridge/XQScrollViewDelegateProxy.h"
#include "XQEngine/bridge/XQWKWebView.h"
#include "XQEngine/foundation/XQAnimation.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/widget/XQWgtManager.h"
#include "XQEngine/widget/XQWidget.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transition.h"
#include "platform/web/WebView.h"
#include "tests/XQEngine/bridge/webengine/WebEngineTestSupport.h"
#include "tests/support/HookScope.h"
#include "tests/support/ManualClock.h"
#include "tests/support/SandboxScope.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace enginetest;

namespace {

// A module as the bridge makes them: disposed by name.
class CountingModule : public XQObject {
public:
    // Shared by the instances, so the count outlives the modules it counts. SetUp puts it back to
    // zero, or one test's disposals would show in the next.
    static int disposals;
    void dispose() { ++disposals; }
};
int CountingModule::disposals = 0;

} // namespace

XQ_REGISTER_CLASS(CountingModule, XQObject)
{
    // The tests create the class by the string "CountingModule", so the registered name and that
    // string must stay the same.
    cls.instanceMethod("dispose", &CountingModule::dispose);
}

namespace {

// A page's event listener as the container tells it.
class RecordingListener : public XQObject {
public:
    std::vector<std::string> events;
};

} // namespace

XQ_REGISTER_CLASS(RecordingListener, XQObject)
{
    cls.instanceMethod("userInterfaceStyleDidChange",
        [](RecordingListener& self) { self.events.push_back("userInterfaceStyleDidChange"); });
    cls.instanceMethod("safeAreaInsetsDidChange",
        [](RecordingListener& self) { self.events.push_back("safeAreaInsetsDidChange"); });
}

namespace {

// Tests share the application object and the static disposal count, so SetUp resets both before
// each test that is not skipped.
class XQWebViewLifecycleTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!web::WebView::isAvailable())
            GTEST_SKIP() << "web pages need a display (run under xvfb-run)";
        ui::Application::shared().resetForTesting();
        CountingModule::disposals = 0;
        m_bootstrap.emplace(XQWebView::bootstrapScript(), [this](XQWebView&) { ++bootstraps; });
    }
    // The hook's function writes to the fixture through this, so it has to go before the fixture
    // does. After a skipped SetUp the optional is empty and the reset does nothing.
    void TearDown() override { m_bootstrap.reset(); }

    // Makes a page of view type 1, a frame, in a new window. Each call replaces the window member,
    // so a test that calls it twice keeps the earlier page by its own pointer, not the earlier
    // window.
    std::shared_ptr<KIVWebView> frame(const base::Value& attributes = base::Value({ { "name", "f" } }))
    {
        window = std::make_shared<TestWindow>(widgets.plain);
        auto page = window->makePage(attributes, 1);
        return page;
    }

    xqtest::SandboxScope sandbox;
    SampleWidgets widgets;
    std::shared_ptr<TestWindow> window;
    int bootstraps = 0;

private:
    std::optional<xqtest::HookScope<void(XQWebView&)>> m_bootstrap;
};

} // namespace

TEST_F(XQWebViewLifecycleTest, CreationSetsTheDefaults)
{
    auto page = frame();
    EXPECT_TRUE(page->useWKWebView());
    EXPECT_FALSE(page->useNativeView());
    EXPECT_TRUE(page->handleNonThreadSafeProperty());
    EXPECT_TRUE(page->autoMoveContentWhenKeyboardShow());
    // Comparing the whole struct with just tap set also pins its other members to their default
    // values.
    EXPECT_EQ(page->softInputDismissMode(), (XQWebView::SoftInputDismissal { .tap = true }));
    EXPECT_TRUE(page->shouldHandleKeyboardEvent());
    EXPECT_EQ(page->zoomScale(), 1.0);
    EXPECT_EQ(page->title(), "");
    EXPECT_EQ(page->rect(), base::Value::object());
    EXPECT_EQ(page->jsContext(), nullptr);
    ASSERT_NE(page->wkWebView(), nullptr);
    EXPECT_EQ(page->wkWebView()->superview().get(), page.get());
    EXPECT_EQ(page->wkWebView()->frame(), page->bounds());
    // The scroll view's delegate is the proxy, which keeps the page's own delegate first.
    ASSERT_NE(page->scrollViewDelegateProxy(), nullptr);
    EXPECT_EQ(page->scrollView()->delegate(), page->scrollViewDelegateProxy());
    EXPECT_EQ(
        page->scrollViewDelegateProxy()->originDelegate(), page->wkWebView()->scrollViewOriginDelegate());
    EXPECT_EQ(
        page->scrollView()->contentInsetAdjustmentBehavior(), ui::ContentInsetAdjustmentBehavior::Never);
    // WebKit pages: clear background, media without a tap, file access only when asked for.
    web::WebViewSettings settings = *page->configuration();
    EXPECT_TRUE(settings.drawsTransparentBackground);
    EXPECT_FALSE(settings.mediaPlaybackRequiresUserGesture);
    EXPECT_FALSE(settings.allowUniversalAccessFromFileURLs);
    EXPECT_FALSE(settings.allowFileAccessFromFileURLs);
    // The attribute comes as the text "true", not as a boolean, and must still switch the access
    // on.
    EXPECT_TRUE(frame(base::Value({ { "allowAccessFromFile", "true" } }))
                    ->configuration()
                    ->allowUniversalAccessFromFileURLs);
    // The legacy engine is not offered: asking for it gives WebKit.
    EXPECT_TRUE(frame(base::Value({ { "useWKWebView", false } }))->useWKWebView());
}

TEST_F(XQWebViewLifecycleTest, DisposingTwiceIsSafeAndEndsEverythingOnce)
{
    xqtest::ManualClock clock;
    auto page = frame();
    // Modules are kept by name: three names give three instances of the one class, hence the three
    // disposals expected below.
    for (const char* name : { "ModuleA", "ModuleB", "ModuleC" })
        page->modules().instanceFor(name, [] { return XQRuntime::createInstance("CountingModule"); });
    // Delayed work the container owns: the start-up wait's end, the delayed bootstrap of a root
    // window, a delayed removal after a close animation.
    auto host = ui::View::create(ui::Rect(0, 0, 375, 667));
    page->setShouldLoadScript(true);
    page->setOpenAnimation(base::Value({ { "type", "push" } }));
    host->addSubview(page);
    // No duration is given, so the default applies. The page is still in its host when dispose is
    // called, with the removal pending.
    page->doCloseAnimation(base::Value({ { "type", "cube" } }));

    page->dispose();
    page->dispose();
    EXPECT_TRUE(page->haveDispose());
    EXPECT_EQ(CountingModule::disposals, 3);
    EXPECT_TRUE(page->modules().empty());
    // Time has to pass here, or a removal that was still scheduled would go unnoticed.
    clock.advance(5);
    // The removal was cancelled with the rest.
    EXPECT_EQ(page->superview(), host);
    page.reset();
    EXPECT_EQ(CountingModule::disposals, 3);
}

TEST_F(XQWebViewLifecycleTest, DisposeCancelsTheDelayedBootstrap)
{
    xqtest::ManualClock clock;
    // The copy must be in the bundle before refreshMainWidget runs, because the main widget is
    // found there; without it mainWidget would be null.
    std::filesystem::copy(
        widgets.plainPath, sandbox.bundlePath() + "/widget", std::filesystem::copy_options::recursive);
    XQWgtManager::manager().refreshMainWidget();
    auto mainWidget = XQWidget::mainWidget();
    ASSERT_NE(mainWidget, nullptr);
    auto root = std::make_shared<TestWindow>(mainWidget, 0);
    auto page = root->makePage(base::Value({ { "name", "root" } }), 0);
    root->mainPage = page;
    // The delay belongs to the main widget's root window page. Asserting it first makes sure that
    // the steps below test the delayed path and not an immediate bootstrap.
    ASSERT_TRUE(page->shouldDelayLoadScript());

    page->setShouldLoadScript(true);
    page->didFinishLoad();
    // Nothing has run when didFinishLoad returns, and one run has happened a tenth of a second
    // later, so the delay lies between the two.
    EXPECT_EQ(bootstraps, 0);
    clock.advance(0.1);
    EXPECT_EQ(bootstraps, 1);

    // Arms the page for another document. Dispose comes before the clock moves, and a full second,
    // ten times what was enough above, must bring no second run.
    page->setShouldLoadScript(true);
    page->didFinishLoad();
    page->dispose();
    clock.advance(1);
    EXPECT_EQ(bootstraps, 1);
}

TEST_F(XQWebViewLifecycleTest, ANewDocumentRunsTheBootstrapOnceAndResetsThePageState)
{
    auto page = frame();
    page->modules().instanceFor("ModuleA", [] { return XQRuntime::createInstance("CountingModule"); });
    // Arms one bootstrap. The first finish uses it up and disposes the old document's modules; the
    // second finds nothing armed. A frame has no delay, so no clock is needed.
    page->setShouldLoadScript(true);
    page->didFinishLoad();
    page->didFinishLoad(); // a second finish of the same document
    EXPECT_EQ(bootstraps, 1);
    EXPECT_TRUE(page->didLoadScript());
    EXPECT_EQ(CountingModule::disposals, 1);
    EXPECT_TRUE(page->modules().empty());
}

TEST_F(XQWebViewLifecycleTest, OpenAndCloseAnimationsCompleteOnTheManualClock)
{
    xqtest::ManualClock clock;
    auto host = ui::View::create(ui::Rect(0, 0, 375, 667));
    auto page = frame();
    host->addSubview(page);

    // Durations are given in milliseconds and reach the transition in seconds: 400 becomes 0.4.
    page->setOpenAnimation(
        base::Value({ { "type", "push" }, { "subType", "from_bottom" }, { "duration", 400 } }));
    page->doOpenAnimation();
    auto open
        = std::dynamic_pointer_cast<ui::Transition>(page->layer()->animationForKey(ui::Transition::key));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->type(), "push");
    EXPECT_EQ(open->subtype(), "fromTop"); // the vertical pair is crossed
    EXPECT_DOUBLE_EQ(open->duration(), 0.4);
    clock.advance(0.45); // the transition starts on the next display-link tick
    EXPECT_EQ(page->layer()->animationForKey(ui::Transition::key), nullptr);

    // Closing comes from the other side; push becomes reveal.
    auto close = page->closeAnimationForAnimation(std::nullopt);
    ASSERT_TRUE(close.has_value());
    // The direction is turned twice: an opening from_bottom gives a closing from_top, which the
    // crossed vertical pair then makes "fromBottom" on the layer.
    EXPECT_EQ((*close)["subType"], "from_top");
    page->doCloseAnimation(close);
    auto reveal
        = std::dynamic_pointer_cast<ui::Transition>(page->layer()->animationForKey(ui::Transition::key));
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->type(), "reveal");
    EXPECT_EQ(reveal->subtype(), "fromBottom");
    // The layer is hidden as soon as the animation starts, but the page stays in its host until
    // the duration has passed.
    EXPECT_TRUE(page->layer()->isHidden());
    // The steps end at 0.39 and 0.41 seconds, on either side of 0.4, which shows that the closing
    // took over the opening's 400 milliseconds.
    clock.advance(0.39);
    EXPECT_EQ(page->superview(), host);
    clock.advance(0.02);
    EXPECT_EQ(page->superview(), nullptr);

    // A fade fades out, then removes the frame.
    auto faded = frame();
    host->addSubview(faded);
    faded->doCloseAnimation(base::Value({ { "type", "fade" }, { "duration", 200 } }));
    // Alpha reads its end value as soon as the fade starts; the removal alone waits for the 200
    // milliseconds.
    EXPECT_EQ(faded->alpha(), 0);
    EXPECT_EQ(faded->superview(), host);
    clock.advance(0.25);
    EXPECT_EQ(faded->superview(), nullptr);

    // "none" and no animation remove at once; "none" opens without a transition.
    auto plain = frame();
    host->addSubview(plain);
    plain->setOpenAnimation(base::Value({ { "type", "none" } }));
    plain->doOpenAnimation();
    EXPECT_EQ(plain->layer()->animationForKey(ui::Transition::key), nullptr);
    plain->doCloseAnimation(base::Value({ { "type", "none" } }));
    EXPECT_EQ(plain->superview(), nullptr);
}

TEST_F(XQWebViewLifecycleTest, CloseAnimationFollowsTheOpenOne)
{
    struct Case {
        base::Value open;
        std::optional<base::Value> given;
        base::Value expected;
    };
    // A closing takes the opening's type and the opposite side. A missing or unknown side, such as
    // "sideways", gives from_left. What the caller passes is kept, like the duration of 100, and
    // when the opening has no type the given animation comes back unchanged.
    const Case cases[] = {
        { base::Value({ { "type", "push" }, { "subType", "from_right" } }), std::nullopt,
            base::Value({ { "type", "push" }, { "subType", "from_left" } }) },
        { base::Value({ { "type", "movein" } }), std::nullopt,
            base::Value({ { "type", "movein" }, { "subType", "from_left" } }) },
        { base::Value({ { "type", "fade" }, { "subType", "sideways" } }),
            base::Value({ { "duration", 100 } }),
            base::Value({ { "type", "fade" }, { "subType", "from_left" }, { "duration", 100 } }) },
        { base::Value({ { "subType", "from_top" } }), base::Value({ { "subType", "from_right" } }),
            base::Value({ { "subType", "from_right" } }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open.dump());
        auto page = frame();
        page->setOpenAnimation(c.open);
        EXPECT_EQ(page->closeAnimationForAnimation(c.given), c.expected);
    }
    // With no open animation set there is nothing to derive from: a given animation is returned as
    // it is, and none stays none.
    auto page = frame();
    base::Value given({ { "type", "curl" } });
    EXPECT_EQ(page->closeAnimationForAnimation(given), given);
    EXPECT_EQ(page->closeAnimationForAnimation(std::nullopt), std::nullopt);
}

TEST_F(XQWebViewLifecycleTest, LocalAddressesAndHandledErrors)
{
    struct Case {
        const char* url;
        bool local;
    };
    // The loopback number is not local although the name localhost is. The load tests rely on this
    // when they ask their server for a localhost address to get the start-up wait.
    const Case cases[] = {
        { "file:///a/b.html", true },
        { "http://localhost/a", true },
        { "http://localhost.example.com/", true },
        { "http://127.0.0.1/", false },
        { "widget:///index.html", false },
        { "not a url", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(XQWebView::isLocalURL(c.url), c.local);
    }
    for (int code : { -1000, -1004, -1011, -1100, -1101 })
        EXPECT_TRUE(XQWebView::shouldHandleError(web::WebError::make(web::URLErrorDomain, code, ""))) << code;
    // Several of these sit right beside handled codes: -999 next to -1000, -1012 next to -1011,
    // -1102 next to -1101. They guard the edges of the accepted set.
    for (int code : { -999, -1012, -1102, -1202, -1 })
        EXPECT_FALSE(XQWebView::shouldHandleError(web::WebError::make(web::URLErrorDomain, code, "")))
            << code;
    // The code -1004 is handled in the URL domain above, so here it is the domain alone that rules
    // it out.
    EXPECT_FALSE(XQWebView::shouldHandleError(web::WebError::make(web::WebKitErrorDomain, -1004, "")));
}

TEST_F(XQWebViewLifecycleTest, SafeAreaOfAFullScreenWindowPage)
{
    window = std::make_shared<TestWindow>(widgets.plain);
    auto page = window->makePage(base::Value::object(), 0);
    page->setFrame(ui::Screen::main().bounds());
    ui::Application::shared().setStatusBarHidden(false);
    double statusBar = ui::Application::shared().statusBarFrame().height();
    // A status bar of 40 counts as 20 in the top inset; another height is taken as it is.
    EXPECT_EQ(page->xq_safeAreaInsets().top, statusBar == 40 ? 20 : statusBar);
    auto framePage = frame();
    framePage->setFrame(ui::Rect(0, 0, 100, 100));
    EXPECT_EQ(framePage->xq_safeAreaInsets().left, page->xq_safeAreaInsets().left);
}

TEST_F(XQWebViewLifecycleTest, EachDocumentGetsAFreshEventListener)
{
    // The factory must be hooked before the page is made, because the page already has its first
    // listener after creation.
    xqtest::HookScope factory(XQWebView::eventListenerFactory(),
        [](XQWebView&) { return XQRuntime::createInstance("RecordingListener"); });
    auto page = frame();
    auto first = std::dynamic_pointer_cast<RecordingListener>(page->eventListener());
    ASSERT_NE(first, nullptr);

    ui::Application::shared().setInterfaceStyle(ui::InterfaceStyle::Dark);
    page->setFrame(ui::Rect(0, 0, 300, 400));
    page->safeAreaInsetsDidChange();
    // Exact equality also shows that the new frame and the explicit call together report the safe
    // area once, not twice.
    EXPECT_EQ(first->events,
        (std::vector<std::string> { "userInterfaceStyleDidChange", "safeAreaInsetsDidChange" }));
    // In the background a change of style is not passed on, so the list keeps its two entries.
    ui::Application::shared().setApplicationState(ui::ApplicationState::Background);
    ui::Application::shared().setInterfaceStyle(ui::InterfaceStyle::Light);
    EXPECT_EQ(first->events.size(), 2u);

    page->setShouldLoadScript(true);
    page->didFinishLoad();
    auto second = std::dynamic_pointer_cast<RecordingListener>(page->eventListener());
    ASSERT_NE(second, nullptr);
    // The test still holds the first listener, so a new object cannot reuse its address and the
    // comparison is reliable.
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->events.empty());
}
