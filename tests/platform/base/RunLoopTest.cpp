/*
 * Covers the main run loop, the timers and display links it drives, and the background queues that
 * report back to it. Most loop tests use a manual clock: advance() moves time, drain() runs what
 * is already due, and callbacks write a log whose order and time stamps are compared. The
 * real-clock and queue tests wait in real time, with limits far above what they should need. The
 * loop is shared by all of these tests, so repeating timers that refer to a test's locals must be
 * stopped before it ends.
 */
#include "platform/base/BackgroundQueue.h"
#include "platform/base/DisplayLink.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using base::RunLoop;
using base::RunLoopMode;

namespace {

class RunLoopTest : public testing::Test {
protected:
    RunLoop& loop = RunLoop::main();
    xqtest::ManualClock clock;
    std::vector<std::string> log;

    std::function<void()> record(std::string name)
    {
        return [this, name] { log.push_back(name); };
    }
    // Records the name with the manual time it ran at, in milliseconds since the test began.
    std::function<void()> recordTime(std::string name)
    {
        // Rounding to whole milliseconds removes the small errors of binary fractions, so that
        // times can be compared as text.
        return
            [this, name] { log.push_back(name + "@" + std::to_string(std::lround(clock.elapsed() * 1000))); };
    }
};

using Log = std::vector<std::string>;

TEST_F(RunLoopTest, RunOnMainIsInlineOnTheMainThreadWhilePostAlwaysQueuesInOrder)
{
    EXPECT_TRUE(base::isMainThread());
    base::post(record("post 1"));
    // Already on the main thread, so this runs at once and overtakes "post 1", which is still
    // queued.
    base::runOnMain(record("inline"));
    base::post(record("post 2"));
    base::post([this] {
        log.push_back("post 3");
        base::post(record("posted by post 3"));
    });
    EXPECT_EQ(log, Log { "inline" });
    // Goes on until the queue is empty, so an item posted by another item runs in the same drain.
    clock.drain();
    EXPECT_EQ(log, (Log { "inline", "post 1", "post 2", "post 3", "posted by post 3" }));
}

TEST_F(RunLoopTest, WorkQueuedFromOtherThreadsRunsOnTheMainThreadInOrderPerThread)
{
    constexpr int threads = 4, perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> offMain { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            if (!base::isMainThread())
                ++offMain;
            for (int i = 0; i < perThread; ++i)
                base::runOnMain([&seen, t, i] {
                    EXPECT_TRUE(base::isMainThread());
                    // Needs no lock: the lists are touched only on the main thread, here and in
                    // the checks below.
                    seen[t].push_back(i);
                });
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(offMain, threads);
    EXPECT_TRUE(seen[0].empty()) << "queued work must wait for the loop";
    // Waits for the last thread's list only; the drain after it picks up whatever the other
    // threads still have queued.
    EXPECT_TRUE(loop.runUntil([&] { return seen[threads - 1].size() == perThread; }, 10));
    clock.drain();
    for (int t = 0; t < threads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(perThread));
        // Order holds within one thread's items; nothing is promised about how the threads
        // interleave.
        EXPECT_TRUE(std::is_sorted(seen[t].begin(), seen[t].end())) << "thread " << t;
    }
}

TEST_F(RunLoopTest, DelayedCallsFireInTimeOrderAtTheirTime)
{
    loop.performAfter(0.3, recordTime("a"));
    loop.performAfter(0.1, recordTime("b"));
    loop.performAfter(0.2, recordTime("c"));
    loop.performAfter(0.2, recordTime("d")); // same time: order of scheduling
    loop.performAfter(0, recordTime("zero"));

    clock.drain();
    // A zero delay still goes through the loop, but needs no advance of the clock.
    EXPECT_EQ(log, Log { "zero@0" });
    clock.advance(0.15);
    // Stamped 100 and not 150: advance() stops at each due time on its way, so a callback sees the
    // time it was scheduled for.
    EXPECT_EQ(log, (Log { "zero@0", "b@100" }));
    EXPECT_NEAR(clock.elapsed(), 0.15, 1e-6);
    clock.advance(1);
    EXPECT_EQ(log, (Log { "zero@0", "b@100", "c@200", "d@200", "a@300" }));
    EXPECT_NEAR(clock.elapsed(), 1.15, 1e-6);
}

TEST_F(RunLoopTest, HugeDelaysAreCappedAndStayInTheFuture)
{
    // Far-away delays (a lock "with no end", a year-long timeout) must neither overflow the
    // nanosecond clock nor come round to the past.
    loop.performAfter(1e12, recordTime("far"));
    // Neither infinity nor the 1e12 seconds above, which are 1e21 nanoseconds, would fit a signed
    // 64-bit count of nanoseconds, whose limit is about 9.2e18.
    loop.performAfter(std::numeric_limits<double>::infinity(), recordTime("never"));
    loop.performAfter(0.1, recordTime("near"));
    // A whole day passes, so a delay that had come round to the past would have fired by now.
    clock.advance(86400);
    EXPECT_EQ(log, Log { "near@100" });
}

TEST_F(RunLoopTest, WorkScheduledWhileFiringFiresWithinTheSameAdvance)
{
    loop.performAfter(0.1, [this] {
        log.push_back("first@" + std::to_string(std::lround(clock.elapsed() * 1000)));
        // Counted from the time of the running callback: 100 + 200 ms gives 300, inside this
        // advance of 500, while 100 + 5000 lies beyond it.
        loop.performAfter(0.2, recordTime("second"));
        loop.performAfter(5, recordTime("too late"));
        base::post(recordTime("posted"));
    });
    clock.advance(0.5);
    EXPECT_EQ(log, (Log { "first@100", "posted@100", "second@300" }));
}

TEST_F(RunLoopTest, CancellationByOwnerAndKey)
{
    // Only the addresses count, as owner keys.
    int a = 0, b = 0;
    loop.performAfter(0.1, record("a"), &a);
    loop.performAfter(0.1, record("a hide"), &a, RunLoopMode::Default, "hide");
    loop.performAfter(0.2, record("b"), &b, RunLoopMode::Common);
    auto id = loop.performAfter(0.2, record("by id"));
    loop.performAfter(0.3, record("no owner"));

    // With a key, only the owner's call under that key goes and "a" stays. Without one, as for b
    // on the next line, the call goes even though it was scheduled for the common mode.
    loop.cancelDelayedCalls(&a, "hide");
    loop.cancelDelayedCalls(&b);
    loop.cancelDelayedCall(id);
    loop.cancelDelayedCalls(nullptr); // no owner: cancels nothing
    clock.advance(1);
    EXPECT_EQ(log, (Log { "a", "no owner" }));
}

TEST_F(RunLoopTest, CallbacksMayCancelThemselvesAndOthersWhileFiring)
{
    int owner = 0;
    RunLoop::CallId self = 0;
    // self is captured by reference because its value is known only after performAfter returns,
    // which is before the callback runs.
    self = loop.performAfter(0.1, [&] {
        log.push_back("self");
        loop.cancelDelayedCall(self); // already running: nothing to cancel, nothing breaks
        // This reaches a call due at the very same moment, so a call that is already due may still
        // be cancelled until it starts.
        loop.cancelDelayedCalls(&owner);
    });
    loop.performAfter(0.1, record("same time, cancelled"), &owner);
    loop.performAfter(0.2, record("later, cancelled"), &owner);
    loop.performAfter(0.2, record("kept"));
    clock.advance(1);
    EXPECT_EQ(log, (Log { "self", "kept" }));
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalAndLivesUntilInvalidated)
{
    int fired = 0;
    std::weak_ptr<base::Timer> weak;
    {
        // The callback is handed its timer, so it can stop it without holding a pointer to it.
        auto timer = base::Timer::schedule(0.1, true, [&](base::Timer& t) {
            ++fired;
            if (fired == 15)
                t.invalidate();
        });
        // Watches the timer's lifetime without extending it.
        weak = timer;
    } // the run loop keeps a scheduled timer alive
    clock.advance(1.0);
    // Ticks fall at 0.1, 0.2 and so on up to 1.0 s, and the one at the very end of the advance
    // counts. The fifteenth, at 1.5 s, then stops the timer halfway through the next advance.
    EXPECT_EQ(fired, 10);
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(weak.lock()->isValid());
    clock.advance(1.0);
    EXPECT_EQ(fired, 15);
    EXPECT_TRUE(weak.expired()) << "an invalidated timer is released";
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndInvalidateStopsATimerBeforeItFires)
{
    int once = 0, never = 0;
    auto oneShot = base::Timer::schedule(0.25, false, [&](base::Timer&) { ++once; });
    auto stopped = base::Timer::schedule(0.25, true, [&](base::Timer&) { ++never; });
    // Runs at 100 ms, ahead of the first tick due at 250 ms.
    loop.performAfter(0.1, [&] { stopped->invalidate(); });
    clock.advance(2);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(never, 0);
    // A one-shot timer becomes invalid by itself once it has fired.
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_FALSE(stopped->isValid());
}

TEST_F(RunLoopTest, DefaultModeWorkWaitsWhileTrackingAndCommonModeWorkDoesNot)
{
    int defaultTicks = 0, commonTicks = 0;
    auto defaultTimer = base::Timer::schedule(0.1, true, [&](base::Timer&) { ++defaultTicks; });
    auto commonTimer = base::Timer::schedule(
        0.1, true, [&](base::Timer&) { ++commonTicks; }, RunLoopMode::Common);

    loop.enterTrackingMode();
    EXPECT_TRUE(loop.isTracking());
    loop.performAfter(0.1, record("default"));
    loop.performAfter(0.1, record("common"), nullptr, RunLoopMode::Common);
    clock.advance(0.5);
    // Default-mode calls that fall due while tracking are held back, not dropped: "default"
    // appears as soon as tracking ends.
    EXPECT_EQ(log, Log { "common" });
    EXPECT_EQ(defaultTicks, 0);
    EXPECT_EQ(commonTicks, 5);

    loop.leaveTrackingMode();
    // The clock still stands at 0.5 s, so this releases only what was held.
    clock.drain();
    EXPECT_EQ(log, (Log { "common", "default" }));
    EXPECT_EQ(defaultTicks, 1) << "a held repeating timer fires once, not once per missed interval";
    clock.advance(0.5);
    // One late tick plus five: after it the timer keeps to its interval of 0.1 s through the next
    // 0.5 s.
    EXPECT_EQ(defaultTicks, 6);
    EXPECT_EQ(commonTicks, 10);
    // The callbacks refer to counters local to this test, and the run loop would keep both timers
    // alive beyond it.
    defaultTimer->invalidate();
    commonTimer->invalidate();
}

TEST_F(RunLoopTest, DisplayLinkTicksSixtyTimesASecondUnlessPaused)
{
    std::vector<double> stamps;
    auto link = base::DisplayLink::create(
        [&](base::DisplayLink&, double timestamp) { stamps.push_back(timestamp); });
    clock.advance(1.0);
    ASSERT_EQ(stamps.size(), 60u);
    for (size_t i = 1; i < stamps.size(); ++i)
        EXPECT_NEAR(stamps[i] - stamps[i - 1], 1.0 / 60, 1e-6);
    // The link remembers the same time stamp that it passed to its latest callback.
    EXPECT_DOUBLE_EQ(link->timestamp(), stamps.back());

    link->setPaused(true);
    clock.advance(1.0);
    EXPECT_EQ(stamps.size(), 60u);
    link->setPaused(false);
    clock.advance(0.5);
    // Ticks missed while paused are not made up: half a second adds 30 to the 60 from before.
    EXPECT_EQ(stamps.size(), 90u);

    loop.enterTrackingMode(); // common mode by default: ticks on during touch tracking
    clock.advance(0.5);
    loop.leaveTrackingMode();
    EXPECT_EQ(stamps.size(), 120u);
    link->invalidate();
    clock.advance(1.0);
    EXPECT_EQ(stamps.size(), 120u);
}

TEST_F(RunLoopTest, DisplayLinkMayInvalidateItselfFromItsCallback)
{
    int ticks = 0;
    std::weak_ptr<base::DisplayLink> weak = base::DisplayLink::create([&](base::DisplayLink& link, double) {
        if (++ticks == 3)
            link.invalidate();
    });
    EXPECT_FALSE(weak.expired()) << "a running link is kept by the run loop";
    clock.advance(1.0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, NestedRunUntilServesTheRestOfTheQueue)
{
    bool held = false;
    base::post([&] {
        log.push_back("outer");
        // Runs the loop from inside one of its own callbacks. The outer drain must leave the
        // remaining items where this inner run can find them; had it taken them all out
        // beforehand, the log would stay at one entry and the wait would time out.
        held = loop.runUntil([&] { return log.size() == 3; }, 5);
        log.push_back("outer done");
    });
    base::post(record("second"));
    base::post(record("third"));
    clock.drain();
    EXPECT_TRUE(held);
    EXPECT_EQ(log, (Log { "outer", "second", "third", "outer done" }));
}

TEST_F(RunLoopTest, RunUntilAnswersWhetherTheConditionHeld)
{
    // The condition is tested even when there is no time to wait, so a limit of 0 can still answer
    // true.
    EXPECT_TRUE(loop.runUntil([] { return true; }, 0));
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.02));
}

TEST(RunLoopRealClock, TimersAndDelayedCallsFireFromTheGLibMainContext)
{
    RunLoop& loop = RunLoop::main();
    // Timers must follow real time here, so a manual clock still switched on would make the test
    // meaningless.
    ASSERT_FALSE(loop.isManualClock());
    int ticks = 0;
    bool delayed = false;
    auto timer = base::Timer::schedule(0.005, true, [&](base::Timer&) { ++ticks; });
    loop.performAfter(0.01, [&] { delayed = true; });
    // Ten seconds is only a ceiling; three ticks of 5 ms allow the condition to hold after about
    // 15 ms.
    EXPECT_TRUE(loop.runUntil([&] { return delayed && ticks >= 3; }, 10));
    timer->invalidate();
}

TEST(RunLoopRealClock, SwitchingTheManualClockOffKeepsWhatIsLeftOfADelay)
{
    RunLoop& loop = RunLoop::main();
    bool fired = false;
    {
        xqtest::ManualClock clock;
        loop.performAfter(0.5, [&] { fired = true; });
        clock.advance(0.49);
        loop.setManualClock(false); // 10 ms remain, now in real time
        EXPECT_TRUE(loop.runUntil([&] { return fired; }, 10));
    }
}

TEST(BackgroundQueue, ResultComesBackOnTheMainThread)
{
    auto queue = base::BackgroundQueue::create("test");
    // Atomic because the worker thread writes it; result and completionOnMain are touched only on
    // the main thread and can be plain.
    std::atomic<bool> workOffMain { false };
    bool completionOnMain = false;
    int result = 0;
    queue->async(
        [&] {
            workOffMain = !base::isMainThread();
            return 42;
        },
        [&](int value) {
            completionOnMain = base::isMainThread();
            result = value;
        });
    // The completion arrives through the main run loop, so the test has to run that loop; simply
    // blocking here would keep it from coming.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return result != 0; }, 10));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(workOffMain);
    EXPECT_TRUE(completionOnMain);
}

TEST(BackgroundQueue, SerialQueueRunsInOrderOneAtATime)
{
    auto queue = base::BackgroundQueue::create("serial");
    std::vector<int> order;
    std::atomic<int> running { 0 }, overlaps { 0 };
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            // The increment gives 2 or more if another item is inside at the same time.
            if (++running > 1)
                ++overlaps;
            // The vector has no lock of its own and relies on the queue running one item at a
            // time.
            order.push_back(i);
            --running;
        });
    }
    EXPECT_TRUE(queue->waitUntilIdle());
    EXPECT_EQ(order.size(), 200u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(overlaps, 0);
}

TEST(BackgroundQueue, ConcurrentQueueRunsItemsAtTheSameTime)
{
    // The first item waits for the second: only a queue that runs both at once lets it finish.
    auto queue = base::BackgroundQueue::create("concurrent", base::BackgroundQueue::Kind::Concurrent, 4);
    std::mutex mutex;
    std::condition_variable changed;
    bool secondRan = false, firstSawSecond = false;
    queue->async([&] {
        std::unique_lock lock(mutex);
        // Waiting gives up the mutex, so the second item can take it. If that item came first, the
        // condition already holds and the wait ends at once.
        firstSawSecond = changed.wait_for(lock, std::chrono::seconds(10), [&] { return secondRan; });
    });
    queue->async([&] {
        std::lock_guard lock(mutex);
        secondRan = true;
        changed.notify_all();
    });
    // On a queue that ran one item at a time, the first would wait its full ten seconds and report
    // false.
    EXPECT_TRUE(queue->waitUntilIdle());
    EXPECT_TRUE(firstSawSecond);
}

TEST(BackgroundQueue, DestroyingAQueueFinishesItsWorkAndWaitingFromInsideAnswersAtOnce)
{
    std::atomic<int> done { 0 };
    // Starts true, so that false at the end proves the item ran and was refused.
    std::atomic<bool> waitFromInside { true };
    {
        auto queue = base::BackgroundQueue::create("closing");
        // The running item counts as unfinished work, so waiting for idle from inside it could
        // never end; it gets false instead. The raw pointer keeps the item from owning its queue.
        queue->async([&, raw = queue.get()] { waitFromInside = raw->waitUntilIdle(); });
        for (int i = 0; i < 50; ++i)
            queue->async([&] { ++done; });
    }
    // The end of the scope destroys the queue and returns only when its items have run, so the
    // count is complete without a wait and the captured locals are still alive.
    EXPECT_EQ(done, 50);
    EXPECT_FALSE(waitFromInside);
}

} // namespace
