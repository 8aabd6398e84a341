// The idle watcher on the manual clock: "appidle" reaches the pages listening for it once per
// idle stretch; touches restart the count.

#include "XQEngine/bridge/XQApplicationEventManager.h"
#include "XQEngine/bridge/XQEventListener.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingPage.h"

#include <gtest/gtest.h>

using xqtest::RecordingPage;

namespace {

class IdleWatcherTest : public testing::Test {
protected:
    void TearDown() override { XQApplicationEventManager::sharedManager()->setIdleTimeout(0); }

    static void touch()
    {
        ui::Application::shared().sendEvent(ui::Event::touches({}, base::RunLoop::main().now()));
    }
    // Whole seconds from now at which the page's callback was answered during `seconds`.
    std::vector<int> firings(RecordingPage& page, int64_t cbId, int seconds, std::function<void(int)> at = {})
    {
        std::vector<int> found;
        for (int second = 1; second <= seconds; ++second) {
            size_t before = page.answersFor(cbId).size();
            m_clock.advance(1.0);
            if (page.answersFor(cbId).size() > before)
                found.push_back(second);
            if (at)
                at(second);
        }
        return found;
    }

    xqtest::ManualClock m_clock;
};

} // namespace

TEST_F(IdleWatcherTest, AppIdleComesOncePerIdleStretch)
{
    auto page = RecordingPage::create();
    page->listener()->addEventListener("appIdle", { { "timeout", 5 } }, 3);
    auto watcher = XQApplicationEventManager::sharedManager();
    EXPECT_EQ(watcher->idleTimeout(), 5);
    ASSERT_TRUE(watcher->timeoutTimer());
    EXPECT_EQ(watcher->timeoutTimer()->mode(), base::RunLoopMode::Common);
    // A fresh count: earlier tests may have left one.
    touch();

    EXPECT_EQ(firings(*page, 3, 12), std::vector<int> { 5 });
    ASSERT_EQ(page->answersFor(3).size(), 1u);
    EXPECT_EQ(page->answersFor(3)[0].ret, (base::Value { { "value", "" } }));
    EXPECT_FALSE(page->answersFor(3)[0].final);

    // A touch at second 4 of the next stretch: the event follows 5 seconds after it.
    touch();
    EXPECT_EQ(firings(*page, 3, 12,
                  [](int second) {
                      if (second == 4)
                          touch();
                  }),
        std::vector<int> { 9 });
}

TEST_F(IdleWatcherTest, TheLastRegistrationSetsTheThresholdAndZeroStops)
{
    auto first = RecordingPage::create();
    auto second = RecordingPage::create();
    first->listener()->addEventListener("appidle", { { "timeout", 5 } }, 1);
    second->listener()->addEventListener("appidle", { { "timeout", 10 } }, 2);
    touch();
    // Both pages hear the one event of the process-wide threshold.
    EXPECT_EQ(firings(*first, 1, 10), std::vector<int> { 10 });
    EXPECT_EQ(second->answersFor(2).size(), 1u);

    // A new threshold below the count: nothing until a touch and a full stretch.
    first->listener()->addEventListener("appidle", { { "timeout", 3 } }, 1);
    EXPECT_TRUE(firings(*first, 1, 4).empty());
    touch();
    EXPECT_EQ(firings(*first, 1, 4), std::vector<int> { 3 });

    // Timeout 0 (also the default) stops the watcher.
    first->listener()->addEventListener("appidle", base::Value::object(), 1);
    EXPECT_EQ(XQApplicationEventManager::sharedManager()->timeoutTimer(), nullptr);
    touch();
    EXPECT_TRUE(firings(*first, 1, 5).empty());
}
