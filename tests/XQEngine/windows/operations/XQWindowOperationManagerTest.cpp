#include "XQEngine/windows/XQWindowOperationManager.h"

#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A bridge module stand-in that records the calls a queued operation sends it by name.
class WindowOpsTestModule : public XQObject {
public:
    void record(base::Value argument)
    {
        calls.push_back(argument.is_string() ? argument.get<std::string>() : "?");
    }
    std::vector<std::string> calls;
};

XQ_REGISTER_CLASS(WindowOpsTestModule, XQObject)
{
    cls.instanceMethod("openWin:",
        [](WindowOpsTestModule& self, base::Value argument) { self.record(std::move(argument)); });
}

class WindowOperationManagerTest : public ::testing::Test {
protected:
    xqtest::ManualClock clock;
    std::shared_ptr<XQWindowOperationManager> manager = std::make_shared<XQWindowOperationManager>();
    std::vector<std::string> log;

    // An operation as the bridge queues it: when the manager is locked it queues itself,
    // otherwise it runs and locks for `lockSeconds` (negative: it does not lock again).
    void operate(const std::shared_ptr<void>& owner, std::string name, double lockSeconds)
    {
        if (manager->locked()) {
            manager->addOperationWithTarget(
                owner, [this, owner = std::weak_ptr<void>(owner), name, lockSeconds] {
                    operate(owner.lock(), name, lockSeconds);
                });
            return;
        }
        log.push_back(name + "@" + std::to_string(std::lround(clock.elapsed() * 1000)));
        manager->lockBeforeTime(lockSeconds);
    }
};

// A time that is negative or not a number counts as 0: the lock a caller took before it knew the
// time comes free on the next turn of the loop, and what waited for it runs.
TEST_F(WindowOperationManagerTest, NegativeOrNotANumberTimeUnlocksOnTheNextTurn)
{
    auto owner = std::make_shared<int>(0);
    for (double seconds : { -1.0, -0.001, -std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(seconds);
        log.clear();
        manager->lock();
        manager->lockBeforeTime(seconds);
        EXPECT_TRUE(manager->locked());
        operate(owner, "queued", -1);
        clock.advance(0);
        EXPECT_FALSE(manager->locked());
        EXPECT_EQ(log.size(), 1u);
    }
}

TEST_F(WindowOperationManagerTest, EveryLockSchedulesItsOwnUnlockInCommonModes)
{
    std::vector<long> unlocks;
    manager->lockBeforeTime(0.5);
    clock.advance(0.2);
    manager->lockBeforeTime(0.5);
    // Touch tracking keeps default-mode work waiting; the unlock must fire anyway.
    base::RunLoop::main().enterTrackingMode();
    for (int step = 0; step < 10; ++step) {
        bool wasLocked = manager->locked();
        clock.advance(0.1);
        if (wasLocked && !manager->locked()) {
            unlocks.push_back(std::lround(clock.elapsed() * 1000));
            manager->lock(); // to see the second timer's unlock as well
        }
    }
    base::RunLoop::main().leaveTrackingMode();
    EXPECT_EQ(unlocks, (std::vector<long> { 500, 700 }));
}

// A page's transition of any length (a duration of 1e12 ms, infinity) holds the operations of
// every page back for the longest lock at most; then the queued ones run.
TEST_F(WindowOperationManagerTest, HugeTimesUnlockAfterTheLongestLock)
{
    auto owner = std::make_shared<int>(0);
    for (double seconds : { std::numeric_limits<double>::infinity(), 1e300, 1e9, 61.0 }) {
        SCOPED_TRACE(seconds);
        log.clear();
        double start = clock.elapsed();
        manager->lockBeforeTime(seconds);
        operate(owner, "queued", -1);
        clock.advance(XQWindowOperationManager::longestLock - 0.1);
        EXPECT_TRUE(manager->locked());
        EXPECT_TRUE(log.empty());
        clock.advance(0.1);
        EXPECT_FALSE(manager->locked());
        EXPECT_EQ(log,
            (std::vector<std::string> { "queued@"
                + std::to_string(std::lround((start + XQWindowOperationManager::longestLock) * 1000)) }));
    }
    // A transition shorter than that keeps its own time.
    log.clear();
    manager->lockBeforeTime(59);
    clock.advance(59);
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOperationManagerTest, ManagerNotOwnedBySharedPtrStillUnlocks)
{
    XQWindowOperationManager local;
    local.lockBeforeTime(0.5);
    clock.advance(0.5);
    EXPECT_FALSE(local.locked());
}

TEST_F(WindowOperationManagerTest, QueuedOperationsRunOneUnlockAfterAnotherInOrder)
{
    auto owner = std::make_shared<int>(0);
    operate(owner, "first", 0.5);
    operate(owner, "second", 0.5);
    operate(owner, "third", 0.5);
    EXPECT_EQ(manager->operationList().size(), 2u);
    clock.advance(2);
    EXPECT_EQ(log, (std::vector<std::string> { "first@0", "second@500", "third@1000" }));
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOperationManagerTest, OperationThatDoesNotLockAgainStartsTheNextOne)
{
    auto owner = std::make_shared<int>(0);
    operate(owner, "open", 0.5);
    operate(owner, "closeBelowTop", -1); // finds nothing to animate
    operate(owner, "open2", 0.5);
    operate(owner, "closeBelowTop2", -1);
    clock.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string> { "open@0", "closeBelowTop@500", "open2@500" }));
    EXPECT_TRUE(manager->locked());
    clock.advance(0.5);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[3], "closeBelowTop2@1000");
    EXPECT_TRUE(manager->operationList().empty());
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOperationManagerTest, OperationThatLocksAndUnlocksAtOnceKeepsTheOrder)
{
    auto owner = std::make_shared<int>(0);
    operate(owner, "open", 0.5);
    // A hidden window: locks while it is looked up, unlocks once it started loading.
    manager->addOperationWithTarget(owner, [this] {
        manager->lock();
        log.push_back("hidden:begin");
        manager->unlock();
        log.push_back("hidden:end");
    });
    manager->addOperationWithTarget(owner, [this] { log.push_back("after"); });
    clock.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string> { "open@0", "hidden:begin", "hidden:end", "after" }));
}

TEST_F(WindowOperationManagerTest, OperationOfAGoneTargetIsDroppedAndTheQueueGoesOn)
{
    auto kept = std::make_shared<int>(0);
    auto gone = std::make_shared<int>(0);
    operate(kept, "open", 0.5);
    operate(gone, "ofGone", 0.5);
    operate(kept, "next", 0.5);
    gone.reset();
    clock.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string> { "open@0", "next@500" }));
}

TEST_F(WindowOperationManagerTest, SelectorFormSendsTheCallByNameOnlyWhileTheTargetLives)
{
    auto module = std::make_shared<WindowOpsTestModule>();
    auto gone = std::make_shared<WindowOpsTestModule>();
    manager->lock();
    manager->addOperationWithTarget(module, "openWin:", XQValue(base::Value("a")));
    manager->addOperationWithTarget(gone, "openWin:", XQValue(base::Value("lost")));
    manager->addOperationWithTarget(module, "openWin:", XQValue(base::Value("b")));
    EXPECT_EQ(manager->operationList()[0].selector(), "openWin:");
    gone.reset();
    manager->unlock();
    EXPECT_EQ(module->calls, (std::vector<std::string> { "a", "b" }));
}

TEST_F(WindowOperationManagerTest, DestroyedManagerCancelsItsUnlock)
{
    manager->lockBeforeTime(0.5);
    manager.reset();
    clock.advance(1); // must not touch the destroyed manager
    SUCCEED();
}

TEST(WindowOperationDefaultManager, IsOneManagerForTheProcess)
{
    EXPECT_EQ(XQWindowOperationManager::defaultManager(), XQWindowOperationManager::defaultManager());
    EXPECT_NE(XQWindowOperationManager::defaultManager(), nullptr);
}

} // namespace
