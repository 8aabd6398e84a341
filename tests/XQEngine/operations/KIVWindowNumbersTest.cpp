// The numbers a page hands the window calls (kiv.openWin's delay and transition duration,
// kiv.openFrame's rect, kiv.openFrameGroup's preload and index, kiv.animation's delay and
// duration), however hostile: not a number, infinite, negative, far past any real size or time,
// or a text of one. After each the engine still opens and closes a window (the window lock comes
// free), answers its calls and makes no window larger than its limits. Real WebKit pages of the
// started engine, on the manual clock.

#include "tests/XQEngine/operations/KIVPageTestSupport.h"
#include "tests/support/PageScripts.h"

#include "XQEngine/bridge/XQWebView.h"
#include "XQEngine/windows/KIVWidgetContainer.h"
#include "XQEngine/windows/XQFrameGroupView.h"
#include "XQEngine/windows/XQWebViewController.h"
#include "XQEngine/windows/XQWindowOperationManager.h"
#include "platform/base/Limits.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivtest {
namespace {

    // The hostile numbers, as page script literals.
    const std::vector<std::string>& hostileNumbers()
    {
        static const std::vector<std::string> numbers { "NaN", "Infinity", "-Infinity", "-1", "0", "1e39",
            "1e300", "'1e19'", "1e12" };
        return numbers;
    }

    std::shared_ptr<XQWebViewController> windowNumbersWindowAt(
        const KIVWidgetContainer& container, size_t index)
    {
        const auto& stack = container.viewControllers();
        return index < stack.size() ? std::dynamic_pointer_cast<XQWebViewController>(stack[index]) : nullptr;
    }

    // Lets the manual clock run for that many seconds, a tenth of a second at a time, so that
    // timers started by timers and the transitions' frames all run.
    void runClockFor(xqtest::ManualClock& clock, double seconds)
    {
        for (double run = 0; run < seconds; run += 0.1)
            clock.advance(0.1);
    }

    class KIVWindowNumbersTest : public KIVPageTest {
    protected:
        // A window opened and closed by the root page without a transition: the window lock is
        // free and the stack is back to the root window.
        void expectTheWindowLockIsFree(XQWebView& page)
        {
            auto container = rootContainer();
            const auto& manager = XQWindowOperationManager::defaultManager();
            EXPECT_FALSE(manager->locked());
            runCalls(page, "kiv.openWin({ name: 'probe', url: 'second.html', animation: { type: 'none' } })");
            ASSERT_EQ(container->viewControllers().size(), 2u);
            EXPECT_EQ(windowNumbersWindowAt(*container, 1)->ctrlName(), "probe");
            runCalls(page, "kiv.closeWin({ name: 'probe', animation: { type: 'none' } })");
            EXPECT_EQ(container->viewControllers().size(), 1u);
            EXPECT_FALSE(manager->locked());
        }
    };

    // A window opened with any delay and any transition duration is on top with its transition
    // done within two minutes at most (a delay of a minute, then a transition of a minute), and
    // its close ends within a minute: the lock is free after each, and the page's timer still
    // fires.
    TEST_F(KIVWindowNumbersTest, AnyDelayOrDurationShowsTheWindowAndFreesTheLock)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto container = rootContainer();
        ASSERT_TRUE(container);
        const auto& manager = XQWindowOperationManager::defaultManager();
        evaluate(*page, "window.ticks = 0; setInterval(function () { ++ticks; }, 0); true");
        int index = 0;
        for (const std::string& number : hostileNumbers()) {
            SCOPED_TRACE(number);
            std::string name = "hostile" + std::to_string(index++);
            runCalls(*page,
                "kiv.openWin({ name: '" + name + "', url: 'second.html', delay: " + number
                    + ", animation: { type: 'movein', subType: 'from_bottom', duration: " + number + " } })");
            runClockFor(m_clock, 2 * XQWindowOperationManager::longestLock + 1);
            ASSERT_EQ(container->viewControllers().size(), 2u);
            auto window = windowNumbersWindowAt(*container, 1);
            ASSERT_TRUE(window);
            EXPECT_EQ(window->ctrlName(), name);
            EXPECT_EQ(container->topViewController(), window);
            EXPECT_FALSE(container->isTransitioning());
            EXPECT_FALSE(manager->locked());
            ASSERT_TRUE(window->openAnimation());
            EXPECT_GE(window->openAnimation()->duration(), 0);
            EXPECT_LE(window->openAnimation()->duration(), XQWindowOperationManager::longestLock);

            // Closed with the same hostile duration.
            runCalls(*page,
                "kiv.closeWin({ name: '" + name + "', animation: { type: 'fade', duration: " + number
                    + " } })");
            runClockFor(m_clock, XQWindowOperationManager::longestLock + 1);
            EXPECT_EQ(container->viewControllers().size(), 1u);
            EXPECT_FALSE(container->isTransitioning());
            expectTheWindowLockIsFree(*page);
        }
        // The page stayed responsive all along: its timer fired.
        EXPECT_TRUE(xqtest::waitForScript(*page, "ticks > 0"));
    }

    // A frame opened with any rect measures loads its page in a window of at most the largest
    // surface's side, and closes; the sizes that exhausted or overflowed the display server's
    // windows included.
    TEST_F(KIVWindowNumbersTest, AnyFrameRectLoadsInABoundedWindow)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        auto root = windowNumbersWindowAt(*rootContainer(), 0);
        ASSERT_TRUE(root);
        std::vector<std::string> rects { "{ h: 100000 }", "{ w: 40000, h: 40000 }", "{ w: 1e9, h: 1e9 }" };
        for (const std::string& number : hostileNumbers())
            rects.push_back("{ x: " + number + ", y: " + number + ", w: " + number + ", h: " + number
                + ", marginLeft: " + number + ", marginBottom: " + number + " }");
        for (const std::string& rect : rects) {
            SCOPED_TRACE(rect);
            runCalls(*page, "kiv.openFrame({ name: 'measured', url: 'second.html', rect: " + rect + " })");
            auto frame = root->getFrame(base::Value("measured"));
            ASSERT_TRUE(frame);
            root->view()->layoutIfNeeded();
            ASSERT_TRUE(xqtest::waitFor([&] { return frame->loadFinished(); }));
            base::Value side = evaluate(*frame, "Math.max(innerWidth, innerHeight)");
            ASSERT_TRUE(side.is_number());
            EXPECT_LE(side.get<double>(), base::limits::maxSurfaceSide);
            runCalls(*page, "kiv.closeFrame({ name: 'measured' })");
            EXPECT_FALSE(root->getFrame(base::Value("measured")));
            expectTheWindowLockIsFree(*page);
        }
    }

    // A frame group's preload and index of any size: the open answers at once, no more pages
    // load than the group holds, paging to the last page answers, and the group closes.
    TEST_F(KIVWindowNumbersTest, AnyFrameGroupPreloadLoadsAtMostItsPages)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        ASSERT_TRUE(installCallHelper(*page));
        auto root = windowNumbersWindowAt(*rootContainer(), 0);
        ASSERT_TRUE(root);
        const std::string frames = "[{ name: 'p0', url: 'second.html' }, { name: 'p1', url: 'second.html' },"
                                   " { name: 'p2', url: 'second.html' }]";
        size_t calls = 0;
        for (const std::string& number : hostileNumbers()) {
            SCOPED_TRACE(number);
            std::string id = "group" + std::to_string(calls++);
            evaluate(*page,
                "call('" + id + "', 'openFrameGroup', { name: 'group', rect: { w: 200, h: 200 }, index: "
                    + number + ", preload: " + number + ", frames: " + frames + " }); true");
            base::Value answers = waitForAnswers(*page, calls);
            ASSERT_EQ(answers[id].size(), 1u) << answers.dump();
            auto found = root->frameGroupDict().find("group");
            ASSERT_NE(found, root->frameGroupDict().end());
            auto group = found->second;
            EXPECT_LE(group->allFrame().size(), 3u);
            EXPECT_LT(group->currentIndex(), 3u);

            runCalls(*page, "kiv.setFrameGroupIndex({ name: 'group', index: " + number + " })");
            EXPECT_LT(group->currentIndex(), 3u);
            runCalls(*page, "kiv.setFrameGroupIndex({ name: 'group', index: 2 })");
            EXPECT_EQ(group->currentIndex(), 2u);
            EXPECT_LE(group->allFrame().size(), 3u);
            answers = waitForAnswers(*page, calls);
            EXPECT_EQ(answers[id].size(), 2u) << answers.dump();
            runCalls(*page, "kiv.closeFrameGroup({ name: 'group' })");
            EXPECT_EQ(root->frameGroupDict().count("group"), 0u);
            expectTheWindowLockIsFree(*page);
        }
    }

    // kiv.animation of a frame with any delay and duration answers once, within two minutes.
    TEST_F(KIVWindowNumbersTest, AnyFrameAnimationTimeAnswersOnceWithinTwoMinutes)
    {
        auto page = startWithBridge();
        ASSERT_TRUE(page);
        ASSERT_TRUE(installCallHelper(*page));
        runCalls(*page, "kiv.openFrame({ name: 'moving', url: 'second.html', rect: { w: 100, h: 100 } })");
        size_t calls = 0;
        for (const std::string& number : hostileNumbers()) {
            SCOPED_TRACE(number);
            std::string id = "animation" + std::to_string(calls++);
            // Something changes every time, for the animation to take its time.
            std::string alpha = calls % 2 ? "0.5" : "1";
            evaluate(*page,
                "call('" + id + "', 'animation', { name: 'moving', alpha: " + alpha + ", delay: " + number
                    + ", duration: " + number + ", translation: { x: " + number + " } }); true");
            runClockFor(m_clock, 2 * XQWindowOperationManager::longestLock + 1);
            base::Value answers = waitForAnswers(*page, calls);
            EXPECT_EQ(answers[id].size(), 1u) << answers.dump();
        }
        expectTheWindowLockIsFree(*page);
    }

} // namespace
} // namespace kivtest
