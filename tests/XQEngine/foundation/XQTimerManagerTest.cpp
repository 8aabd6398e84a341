// Timers by number on the run loop's manual clock, and the proxy that keeps a timer from holding
// its owner.

#include "XQEngine/foundation/XQTimerManager.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Ids come from a counter that is raised before use, so the first timer is 1 and 0 means none
// started. The dictionary is not there until the first start.
TEST(XQTimerManagerTest, OneShotAndRepeatingTimers)
{
    xqtest::ManualClock clock;
    auto manager = XQTimerManager::create();
    EXPECT_EQ(manager->timerId(), 0u);
    EXPECT_FALSE(manager->timerDict());

    int once = 0;
    int repeated = 0;
    uint64_t first = manager->startTimerWithInterval(0.5f, false, [&] { ++once; });
    uint64_t second = manager->startTimerWithInterval(0.25f, true, [&] { ++repeated; });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    ASSERT_TRUE(manager->timerDict());
    EXPECT_EQ(manager->timerDict()->size(), 2u);
    EXPECT_EQ(manager->timerDict()->at(first)->timer(), nullptr) << "the timer joins the loop later";

    // Starting only records the entry. Draining the loop attaches the real timer, so timer() is
    // null before this call and set after it.
    clock.drain();
    ASSERT_TRUE(manager->timerDict()->at(first)->timer());
    EXPECT_EQ(manager->timerDict()->at(first)->timer()->mode(), base::RunLoopMode::Common);
    // At 0.4 s only the 0.25 s timer has fired. At 0.6 s the one-shot (0.5 s) and the second
    // repeat (0.5 s) have too.
    clock.advance(0.4);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeated, 1);
    clock.advance(0.2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 2);
    // The one-shot entry is gone; the repeating one stays until stopped.
    EXPECT_EQ(manager->timerDict()->count(first), 0u);
    EXPECT_EQ(manager->timerDict()->count(second), 1u);
    // The clock reaches 1.6 s, adding repeats at 0.75, 1.0, 1.25 and 1.5, so the count goes from 2
    // to 6.
    clock.advance(1.0);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(repeated, 6);

    manager->stopTimer(second);
    EXPECT_TRUE(manager->timerDict()->empty());
    clock.advance(1.0);
    EXPECT_EQ(repeated, 6);
    manager->stopTimer(42); // unknown: nothing
    EXPECT_EQ(manager->timerId(), 2u);
}

TEST(XQTimerManagerTest, StopAllStartsTheIdsAgain)
{
    xqtest::ManualClock clock;
    auto manager = XQTimerManager::create();
    int fired = 0;
    manager->startTimerWithInterval(0.1f, true, [&] { ++fired; });
    manager->startTimerWithInterval(0.1f, false, [&] { ++fired; });
    clock.drain();
    manager->stopAllTimer();
    EXPECT_EQ(manager->timerId(), 0u);
    EXPECT_TRUE(manager->timerDict()->empty());
    clock.advance(1.0);
    EXPECT_EQ(fired, 0);
    // The counter restarts, so an id kept from before stopAllTimer can now name a different timer.
    EXPECT_EQ(manager->startTimerWithInterval(0.1f, false, [] {}), 1u);
}

TEST(XQTimerManagerTest, AStoppedTimerNeverJoinsTheLoop)
{
    xqtest::ManualClock clock;
    auto manager = XQTimerManager::create();
    int fired = 0;
    uint64_t id = manager->startTimerWithInterval(0.1f, false, [&] { ++fired; });
    // The stop comes before the loop has run, while the entry has no real timer yet. The pending
    // join must then find the entry gone and add nothing.
    manager->stopTimer(id);
    clock.advance(1.0);
    EXPECT_EQ(fired, 0);
}

TEST(XQTimerManagerTest, AHandlerThatRestartsTheIdsKeepsItsNewTimer)
{
    xqtest::ManualClock clock;
    auto manager = XQTimerManager::create();
    int later = 0;
    // The running one-shot has id 1, and so does the timer its handler starts. Cleanup after the
    // handler must not erase by id alone, or it would remove the new entry.
    manager->startTimerWithInterval(0.1f, false, [&] {
        manager->stopAllTimer();
        manager->startTimerWithInterval(0.1f, false, [&] { ++later; }); // id 1 again
    });
    clock.advance(0.15);
    ASSERT_EQ(manager->timerDict()->count(1), 1u);
    // The clock goes from 0.15 s to 0.35 s, past the new timer's 0.1 s, and its own entry is then
    // removed.
    clock.advance(0.2);
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(manager->timerDict()->empty());
}

TEST(XQTimerManagerTest, TimersDoNotKeepTheManagerAlive)
{
    xqtest::ManualClock clock;
    int fired = 0;
    auto manager = XQTimerManager::create();
    std::weak_ptr<XQTimerManager> weak = manager;
    manager->startTimerWithInterval(0.1f, true, [&] { ++fired; });
    clock.advance(0.15);
    EXPECT_EQ(fired, 1);
    // This drops the last strong reference. If the repeating timer or its handler held the
    // manager, the weak pointer would not expire.
    manager.reset();
    EXPECT_TRUE(weak.expired());
    clock.advance(1.0);
    EXPECT_EQ(fired, 1);
}

TEST(XQTimerProxyTest, ForwardsOnlyWhileTheTargetLives)
{
    struct Target {
        int messages = 0;
    };
    auto target = std::make_shared<Target>();
    XQTimerProxy proxy(target, nullptr, false);
    std::function<void(Target&)> message = [](Target& t) { ++t.messages; };
    // The result tells whether the message reached a live target.
    EXPECT_TRUE(proxy.forward(message));
    EXPECT_EQ(target->messages, 1);
    target.reset();
    EXPECT_FALSE(proxy.forward(message));
    EXPECT_FALSE(proxy.target());
}

} // namespace
