// Pages open and close windows of their widget through kiv.openWin and kiv.closeWin, on the
// started engine's widget container and the manual clock: the transitions, the serialisation of
// window operations and the last window of the stack.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "tests/support/RecordingNativePage.h"

#include <gtest/gtest.h>

XQ_REGISTER_CLASS(RecordingNativePage, XQObject)
{
}

namespace kivtest {
namespace {

    constexpr double frame = 1.0 / 60;

    std::shared_ptr<XQWebViewController> windowAt(const KIVWidgetContainer& container, size_t index)
    {
        const auto& stack = container.viewControllers();
        return index < stack.size() ? std::dynamic_pointer_cast<XQWebViewController>(stack[index]) : nullptr;
    }

    // openWin without a name does nothing; with a name and a move-in animation the new window is
    // pushed and moves in from the right, the window operations stay locked for the animation's
    // duration, and at the end of the transition the window is on top and its page loads.
    // closeWin from that page pops it with the reversed animation.
    TEST_F(KIVPageTest, OpenWinPushesAWindowThatCloseWinPops)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        ASSERT_EQ(container->viewControllers().size(), 1u);
        const auto& manager = XQWindowOperationManager::defaultManager();

        runCalls(*page, "kiv.openWin({ url: 'second.html' }); kiv.openWin({ name: '', url: 'second.html' })");
        EXPECT_EQ(container->viewControllers().size(), 1u);
        EXPECT_FALSE(manager->locked());

        runCalls(*page,
            "kiv.openWin({ name: 'second', url: 'second.html',"
            "  animation: { type: 'movein', subType: 'from_right', duration: 300 } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto second = windowAt(*container, 1);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->ctrlName(), "second");
        EXPECT_EQ(second->ctrlType(), XQWindowKind::Window);
        EXPECT_TRUE(container->isTransitioning());
        EXPECT_TRUE(manager->locked());

        ui::Rect end = second->view()->frame();
        m_clock.advance(0.15);
        double x = second->view()->layer()->presentation().frame().x();
        EXPECT_GT(x, end.x());
        EXPECT_LT(x, end.x() + end.width());
        m_clock.advance(0.2);
        EXPECT_FALSE(manager->locked()); // 300 ms
        m_clock.advance(0.15 + frame);
        EXPECT_FALSE(container->isTransitioning());
        EXPECT_EQ(container->topViewController(), second);
        auto secondPage = second->webView();
        ASSERT_TRUE(secondPage);
        ASSERT_TRUE(xqtest::waitFor([&] { return secondPage->loadFinished(); }));
        EXPECT_TRUE(secondPage->url().value_or("").ends_with("/widget/second.html"))
            << secondPage->url().value_or("");
        EXPECT_EQ(evaluate(*secondPage, "document.title"), base::Value("Second"));

        ASSERT_TRUE(waitForBridge(*secondPage));
        runCalls(*secondPage, "kiv.closeWin()");
        EXPECT_TRUE(container->isTransitioning());
        EXPECT_TRUE(manager->locked());
        ASSERT_TRUE(second->closeAnimation());
        EXPECT_TRUE(second->closeAnimation()->reverse());
        m_clock.advance(0.6);
        EXPECT_FALSE(container->isTransitioning());
        ASSERT_EQ(container->viewControllers().size(), 1u);
        EXPECT_EQ(container->topViewController(), windowAt(*container, 0));
        EXPECT_FALSE(manager->locked());
    }

    // While window operations are locked a kiv window call waits and runs at the unlock.
    TEST_F(KIVPageTest, WindowCallsWaitWhileWindowOperationsAreLocked)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        const auto& manager = XQWindowOperationManager::defaultManager();

        manager->lock();
        runCalls(*page, "kiv.openWin({ name: 'second', url: 'second.html', animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 1u);
        EXPECT_EQ(manager->operationList().size(), 1u);
        manager->unlock();
        ASSERT_EQ(container->viewControllers().size(), 2u);
        EXPECT_EQ(windowAt(*container, 1)->ctrlName(), "second");
        EXPECT_FALSE(manager->locked()); // type "none" pushes without a transition

        // closeWin by name from the root page, queued the same way.
        manager->lock();
        runCalls(*page, "kiv.closeWin({ name: 'second', animation: { type: 'none' } })");
        EXPECT_EQ(container->viewControllers().size(), 2u);
        manager->unlock();
        EXPECT_EQ(container->viewControllers().size(), 1u);
    }

    // The last window of the stack is not closed: the widget's back handler runs instead, whatever
    // the name; without one nothing happens.
    TEST_F(KIVPageTest, CloseWinOnTheLastWindowRunsTheBackHandler)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        auto root = windowAt(*container, 0);

        runCalls(*page, "kiv.closeWin()");
        EXPECT_EQ(container->viewControllers().size(), 1u);
        EXPECT_EQ(windowAt(*container, 0), root);

        int backs = 0;
        container->setNavigateBackHandler([&] { ++backs; });
        runCalls(*page, "kiv.closeWin(); kiv.closeWin({ name: 'elsewhere' })");
        EXPECT_EQ(backs, 2);
        EXPECT_EQ(container->viewControllers().size(), 1u);
        container->setNavigateBackHandler({});
    }

    // A native page opened in a window by a page hears onshow when its window comes into view
    // and onhide when another window covers it.
    TEST_F(KIVPageTest, ANativeWindowPageHearsShowAndHide)
    {
        xqtest::SwapScope<const XQClass*> engine(
            [](const XQClass* cls) { return XQRuntime::setClassForName(XQNativePageEngine::className, cls); },
            XQRuntime::getClass("RecordingNativePage"));
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        writeBundleFile("widget/native.qnt", "var page = 1;");
        auto container = rootContainer();
        runCalls(*page, "kiv.openWin({ name: 'native', url: 'native.qnt', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        auto window = windowAt(*container, 1);
        ASSERT_TRUE(window && window->webView());
        ASSERT_TRUE(window->webView()->useNativeView());
        auto* native = dynamic_cast<RecordingNativePage*>(window->webView()->nativeView().get());
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->log, (std::vector<std::string> { "show" }));

        runCalls(*page, "kiv.openWin({ name: 'above', url: 'second.html', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 3u);
        EXPECT_EQ(native->log, (std::vector<std::string> { "show", "hide" }));
        runCalls(*page, "kiv.closeToWin({ name: 'native', animation: { type: 'none' } })");
        ASSERT_EQ(container->viewControllers().size(), 2u);
        EXPECT_EQ(native->log, (std::vector<std::string> { "show", "hide", "show" }));
    }

    // setFrameAttr with a new size resizes the frame and the page inside it, whether the frame's
    // own page asks or another page names it: the frame's page measures the new size.
    TEST_F(KIVPageTest, SetFrameAttrResizesTheFramePage)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto root = windowAt(*rootContainer(), 0);
        ASSERT_TRUE(root);
        struct Case {
            const char* name;
            const char* rect; // the opening rectangle
            bool fromFrame; // the frame's own page calls setFrameAttr
            ui::Rect before;
        };
        ui::Size full = root->webView()->bounds().size;
        for (const Case& c : { Case { "named", "{ x: 10, y: 20, w: 200, h: 150 }", false,
                                   ui::Rect(10, 20, 200, 150) },
                 Case { "own", "{}", true, ui::Rect(0, 0, full.width, full.height) } }) {
            SCOPED_TRACE(c.name);
            runCalls(*page,
                std::string("kiv.openFrame({ name: '") + c.name + "', url: 'second.html', rect: " + c.rect + " })");
            auto frame = root->getFrame(base::Value(c.name));
            ASSERT_TRUE(frame);
            ASSERT_TRUE(waitForBridge(*frame));
            std::string before = "innerWidth == " + std::to_string(static_cast<int>(c.before.width()))
                + " && innerHeight == " + std::to_string(static_cast<int>(c.before.height()));
            EXPECT_TRUE(xqtest::waitForScript(*frame, before));

            std::string resize = std::string("kiv.setFrameAttr({ ") + (c.fromFrame ? "" : "name: '" + std::string(c.name) + "', ")
                + "rect: { w: 120, h: 90 } })";
            runCalls(c.fromFrame ? *frame : *page, resize);
            EXPECT_TRUE(xqtest::waitForScript(*frame, "innerWidth == 120 && innerHeight == 90"));
            EXPECT_EQ(frame->frame(), ui::Rect(c.before.x(), c.before.y(), 120, 90));
            EXPECT_EQ(evaluate(*frame, "innerWidth + 'x' + innerHeight"), base::Value("120x90"));
            runCalls(*page, std::string("kiv.closeFrame({ name: '") + c.name + "' })");
        }
    }

    // A frame closed while it animates (no close animation) is freed with the animation: the
    // window page's animation call is still answered, once.
    TEST_F(KIVPageTest, ClosingAnAnimatingFrameAnswersItsAnimationOnce)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        ASSERT_TRUE(installCallHelper(*page));
        auto root = windowAt(*rootContainer(), 0);
        ASSERT_TRUE(root);
        runCalls(*page, "kiv.openFrame({ name: 'f', url: 'second.html', rect: { x: 0, y: 0, w: 100, h: 100 } })");
        std::weak_ptr<XQWebView> frame = root->getFrame(base::Value("f"));
        ASSERT_FALSE(frame.expired());

        runCalls(*page, "call('anim', 'animation', { name: 'f', duration: 10000, alpha: 0.5 })");
        ASSERT_TRUE(frame.lock()->layer()->hasAnimations());
        runCalls(*page, "kiv.closeFrame({ name: 'f' })");
        EXPECT_FALSE(root->getFrame(base::Value("f")));
        EXPECT_TRUE(xqtest::waitFor([&] { return frame.expired(); }));

        m_clock.advance(11);
        base::Value answers = waitForAnswers(*page, 1);
        ASSERT_TRUE(answers.contains("anim")) << answers.dump();
        EXPECT_EQ(answers["anim"].size(), 1u) << answers.dump();
        EXPECT_TRUE(answers["anim"][0]["err"].is_null()) << answers.dump();

        m_clock.advance(20);
        runCalls(*page, "0");
        EXPECT_EQ(evaluate(*page, "answers.anim.length"), base::Value(1));
    }

} // namespace
} // namespace kivtest
