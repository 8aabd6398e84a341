/*
 * Drives openings and closings through XQWindowOpening and checks the returned Result, the
 * resulting stack, the window cache and the manager's lock. An operation that animates locks the
 * manager for the length of its transition, and one that arrives meanwhile returns Queued and runs
 * at an unlock. That is why the tests advance the clock by 0.6 s between steps: it outlasts the
 * default 0.5 s lock, so the next call acts at once.
 */
#include "tests/XQEngine/windows/operations/WindowOpsTestSupport.h"

#include "XQEngine/foundation/XQAnimation.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Result = XQWindowOpening::Result;

namespace {

class WindowOpeningTest : public xqtest::WindowStackTest {
protected:
    // A null caller falls back to `root`, so a test of a missing caller has to call `opening`
    // directly.
    Result open(const base::Value& params, std::shared_ptr<XQWebViewController> caller = nullptr)
    {
        return opening.openWindow(caller ? caller : root, params);
    }

    // Advances in 50 ms steps and notes the time (ms from now) at which each window name first
    // reaches the top of the stack.
    std::map<std::string, long> runAndNoteTops(double seconds)
    {
        std::map<std::string, long> tops;
        double start = clock.elapsed();
        auto note = [&] {
            // Records the first arrival alone; a window that comes back to the top later keeps its
            // earlier time.
            if (auto window = top(); window && !tops.contains(window->ctrlName()))
                tops[window->ctrlName()] = std::lround((clock.elapsed() - start) * 1000);
        };
        // Noted before any time passes, so a window already on top gets 0.
        note();
        // Rounding keeps the step count whole, as in 1.6 / 0.05 = 32. Times are seen at 50 ms
        // marks, so expected values should be multiples of 50.
        for (int step = 0; step < std::lround(seconds / 0.05); ++step) {
            clock.advance(0.05);
            note();
        }
        return tops;
    }
};

// w1 is pushed at once and locks for 500 ms. The unlock at 500 starts w2, which locks again until
// 1000, when w3 starts. The last lock ends at 1500, within the 1600 ms run.
TEST_F(WindowOpeningTest, ThreeOpeningsInOneTurnPushHalfASecondApartInOrder)
{
    EXPECT_EQ(open({ { "name", "w1" } }), Result::Pushed);
    EXPECT_EQ(open({ { "name", "w2" } }), Result::Queued);
    EXPECT_EQ(open({ { "name", "w3" } }), Result::Queued);
    auto tops = runAndNoteTops(1.6);
    EXPECT_EQ(tops["w1"], 0);
    EXPECT_EQ(tops["w2"], 500);
    EXPECT_EQ(tops["w3"], 1000);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "w1", "w2", "w3" }));
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOpeningTest, LockFollowsTheOpenAnimation)
{
    struct Case {
        const char* name;
        // Null leaves the "animation" key out of the call, which gives the platform transition.
        base::Value animation;
        bool lockedAfterPush;
        // Animation durations are in milliseconds and the clock runs in seconds, so 300 becomes
        // 0.3.
        double unlockAfter; // seconds
    };
    std::vector<Case> cases = {
        { "none", { { "type", "none" } }, false, 0 },
        { "movein300", { { "type", "movein" }, { "subType", "from_top" }, { "duration", 300 } }, true, 0.3 },
        { "fadeDefault", { { "type", "fade" } }, true, 0.5 }, // the window's default: 500 ms
        { "platform", base::Value(), true, 0.5 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        base::Value params { { "name", entry.name } };
        if (!entry.animation.is_null())
            params["animation"] = entry.animation;
        ASSERT_EQ(open(params), Result::Pushed);
        EXPECT_EQ(top()->ctrlName(), entry.name);
        EXPECT_EQ(manager->locked(), entry.lockedAfterPush);
        if (entry.lockedAfterPush) {
            // Brackets the unlock from both sides: for 0.3 s the manager must still be locked at
            // 0.29 and free at 0.31.
            clock.advance(entry.unlockAfter - 0.01);
            EXPECT_TRUE(manager->locked());
            clock.advance(0.02);
            EXPECT_FALSE(manager->locked());
        }
        // Leaves the manager free for the next case. Earlier windows stay on the stack, and the
        // new name of each case makes it a push instead of a reload.
        clock.advance(1);
    }
}

TEST_F(WindowOpeningTest, TopWindowOfTheNameReloadsWithTheNewAttributesWithoutLock)
{
    ASSERT_EQ(open({ { "name", "w1" }, { "title", "one" } }), Result::Pushed);
    clock.advance(0.6);
    auto first = top();
    auto page = first->webView();
    // The window on top is also the caller here. Its web view stays the same object while the
    // attributes change, and as nothing moves there is no transition to lock for.
    EXPECT_EQ(open({ { "name", "w1" }, { "title", "two" } }, first), Result::Reloaded);
    EXPECT_EQ(top(), first);
    EXPECT_EQ(first->webView(), page);
    EXPECT_EQ(first->attributeDict()["title"], "two");
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOpeningTest, HiddenWindowLoadsUnshownAndReopensAsTheSameObjectLeavingTheCache)
{
    ASSERT_EQ(open({ { "name", "A" }, { "hidden", true } }), Result::Hidden);
    EXPECT_FALSE(manager->locked());
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root" }));
    auto hidden = XQWindowCache::getCachedWindow("A", widget);
    ASSERT_NE(hidden, nullptr);
    EXPECT_NE(hidden->webView(), nullptr) << "created and loaded";
    // Hidden opening caches the window without making it a single instance, which is why showing
    // it below takes it out of the cache.
    EXPECT_FALSE(hidden->singleInstance());

    ASSERT_EQ(open({ { "name", "A" } }), Result::Pushed);
    EXPECT_EQ(top(), hidden);
    EXPECT_EQ(XQWindowCache::getCachedWindow("A", widget), nullptr);
}

TEST_F(WindowOpeningTest, HiddenWindowOpenedHiddenAgainStaysCached)
{
    ASSERT_EQ(open({ { "name", "A" }, { "hidden", true } }), Result::Hidden);
    // Held weakly so that the cache is the owner: if reopening dropped the window even for a
    // moment, this pointer would expire.
    std::weak_ptr<XQWebViewController> hidden = XQWindowCache::getCachedWindow("A", widget);
    ASSERT_EQ(open({ { "name", "A" }, { "hidden", true }, { "title", "again" } }), Result::Hidden);
    ASSERT_FALSE(hidden.expired());
    EXPECT_EQ(XQWindowCache::getCachedWindow("A", widget), hidden.lock());
    EXPECT_EQ(hidden.lock()->attributeDict()["title"], "again");
    ASSERT_EQ(open({ { "name", "A" } }), Result::Pushed);
    EXPECT_EQ(top(), hidden.lock());
}

TEST_F(WindowOpeningTest, SingleInstanceWindowSurvivesItsCloseAndReopensAsTheSameObject)
{
    ASSERT_EQ(open({ { "name", "S" }, { "singleInstance", true } }), Result::Pushed);
    clock.advance(0.6);
    std::weak_ptr<XQWebViewController> single = top();
    ASSERT_EQ(single.lock()->ctrlName(), "S");
    EXPECT_TRUE(single.lock()->singleInstance());

    // The window is passed as a temporary, so after the close transition no strong reference
    // remains in the test and the cache alone can keep it.
    EXPECT_EQ(opening.closeWindow(single.lock(), base::Value::object()), Result::Closed);
    clock.advance(0.6);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root" }));
    ASSERT_FALSE(single.expired()) << "kept by the window cache";

    ASSERT_EQ(open({ { "name", "S" } }), Result::Pushed);
    EXPECT_EQ(top(), single.lock());
    // Unlike a window cached for being hidden, a single instance stays cached when shown, even
    // though this second call does not repeat "singleInstance".
    EXPECT_EQ(XQWindowCache::getCachedWindow("S", widget), single.lock()) << "stays cached";
}

TEST_F(WindowOpeningTest, OrdinaryWindowIsNotCachedAndGoesWithItsClose)
{
    ASSERT_EQ(open({ { "name", "plain" } }), Result::Pushed);
    clock.advance(0.6);
    std::weak_ptr<XQWebViewController> plain = top();
    EXPECT_EQ(XQWindowCache::getCachedWindow("plain", widget), nullptr);
    EXPECT_EQ(opening.closeWindow(plain.lock(), base::Value::object()), Result::Closed);
    clock.advance(0.6);
    // Neither the stack nor the cache owns the window once the close transition is over.
    EXPECT_TRUE(plain.expired());
}

TEST_F(WindowOpeningTest, WindowBelowTheTopMovesUpWhenOpenedAgain)
{
    open({ { "name", "a" } });
    clock.advance(0.6);
    auto a = top();
    open({ { "name", "b" } });
    clock.advance(0.6);
    // The existing object is moved, not copied: root, a, b becomes root, b, a, with a single entry
    // for the name.
    EXPECT_EQ(open({ { "name", "a" } }), Result::Pushed);
    clock.advance(0.6);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "b", "a" }));
    EXPECT_EQ(top(), a);
}

TEST_F(WindowOpeningTest, BelowInsertsUnderTheNamedWindowAndUnlocksAtOnce)
{
    open({ { "name", "a" } });
    clock.advance(0.6);
    EXPECT_EQ(open({ { "name", "under" }, { "below", "a" } }), Result::InsertedBelow);
    // The top window does not change, so there is no transition to wait for and the opening below
    // is pushed without queueing.
    EXPECT_FALSE(manager->locked());
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "under", "a" }));
    // A "below" that names no window of the stack pushes as usual.
    EXPECT_EQ(open({ { "name", "next" }, { "below", "nowhere" } }), Result::Pushed);
    EXPECT_EQ(top()->ctrlName(), "next");
}

TEST_F(WindowOpeningTest, DelayHoldsTheLockUntilThePushAndThenTheTransition)
{
    // Pushed is returned although the window arrives 200 ms later; the lock is taken already, so
    // an opening made in between cannot overtake it.
    EXPECT_EQ(open({ { "name", "late" }, { "delay", 200 } }), Result::Pushed);
    EXPECT_TRUE(manager->locked());
    EXPECT_EQ(open({ { "name", "queued" } }), Result::Queued);
    auto tops = runAndNoteTops(1.3);
    EXPECT_EQ(tops["late"], 200);
    // 200 ms of delay plus the 500 ms transition of "late".
    EXPECT_EQ(tops["queued"], 700);
}

TEST_F(WindowOpeningTest, QueueDoesNotStallBehindAnOperationThatDoesNotLockAgain)
{
    open({ { "name", "a" } });
    clock.advance(0.6);
    open({ { "name", "b" } }); // locked for 0.5 s
    // Queued: a close of a window below the top (no transition, no lock), then an opening.
    EXPECT_EQ(opening.closeWindow(root, { { "name", "a" } }), Result::Queued);
    EXPECT_EQ(open({ { "name", "c" } }), Result::Queued);
    auto tops = runAndNoteTops(1.0);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "b", "c" }));
    // The unlock at 500 runs the close, which takes no lock, so c has to start in the same turn.
    // No further unlock would come to start it.
    EXPECT_EQ(tops["c"], 500);
}

TEST_F(WindowOpeningTest, QueuedOperationOfAGoneCallerIsDroppedAndTheNextRuns)
{
    open({ { "name", "a" } });
    clock.advance(0.6);
    // Not on the stack, so resetting this pointer ends the window; the queued operation must not
    // keep its caller alive.
    auto caller = newWindow("transient");
    open({ { "name", "b" } });
    EXPECT_EQ(open({ { "name", "fromGone" } }, caller), Result::Queued);
    EXPECT_EQ(open({ { "name", "c" } }), Result::Queued);
    caller.reset();
    // Enough for both remaining locks: b's ends at 0.5 s, where the dropped entry is passed over
    // and c is pushed, and c's ends at 1.0 s.
    clock.advance(1.2);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "a", "b", "c" }));
}

// An animation in the close call takes precedence over the one the window was opened with. Without
// one, the opening animation is played in reverse with its own duration, and a window opened
// without any closes with the 0.5 s platform transition.
TEST_F(WindowOpeningTest, ClosingTheTopPopsAndLocksForTheCloseAnimation)
{
    struct Case {
        const char* name;
        base::Value openAnimation;
        base::Value closeParams;
        bool locked;
        double unlockAfter;
    };
    std::vector<Case> cases = {
        { "platform", base::Value(), base::Value::object(), true, 0.5 },
        { "reversedOpen", { { "type", "movein" }, { "duration", 300 } }, base::Value::object(), true, 0.3 },
        { "callNone", { { "type", "push" } }, { { "animation", { { "type", "none" } } } }, false, 0 },
        { "callDuration", base::Value(), { { "animation", { { "duration", 200 } } } }, true, 0.2 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        base::Value params { { "name", entry.name } };
        if (!entry.openAnimation.is_null())
            params["animation"] = entry.openAnimation;
        open(params);
        clock.advance(0.6);
        ASSERT_FALSE(manager->locked());
        auto window = top();
        EXPECT_EQ(opening.closeWindow(window, entry.closeParams), Result::Closed);
        EXPECT_EQ(manager->locked(), entry.locked);
        if (entry.locked) {
            // A window opened with an animation must have a close animation by now; one opened
            // without may have none.
            ASSERT_TRUE(window->closeAnimation() || entry.openAnimation.is_null());
            clock.advance(entry.unlockAfter - 0.01);
            EXPECT_TRUE(manager->locked());
            clock.advance(0.02);
            EXPECT_FALSE(manager->locked());
        }
        clock.advance(1);
        // Back to the root alone, so the cases do not depend on one another.
        EXPECT_EQ(stackNames(), (std::vector<std::string> { "root" }));
    }
}

TEST_F(WindowOpeningTest, ClosingEdgeCases)
{
    // Alone on its stack: the bridge's own handling is asked for, nothing closes.
    std::shared_ptr<XQWebViewController> alone;
    // The callback receives the window that could not be closed, so that the caller can deal with
    // it.
    EXPECT_EQ(opening.closeWindow(root, base::Value::object(), [&](const auto& window) { alone = window; }),
        Result::SingleWindow);
    EXPECT_EQ(alone, root);

    open({ { "name", "a" } });
    clock.advance(0.6);
    auto a = top();
    // "root" is not closed by name outside an embedded engine.
    EXPECT_EQ(opening.closeWindow(a, { { "name", "root" } }), Result::Refused);
    EXPECT_EQ(opening.closeWindow(a, { { "name", "missing" } }), Result::NotFound);
    open({ { "name", "b" } });
    clock.advance(0.6);
    // A window below the top is taken out without transition or lock.
    EXPECT_EQ(opening.closeWindow(top(), { { "name", "a" } }), Result::Removed);
    EXPECT_FALSE(manager->locked());
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "b" }));
    // No name is given here, and no caller in the next call; both are turned down before anything
    // is pushed.
    EXPECT_EQ(opening.openWindow(root, base::Value::object()), Result::InvalidParameter);
    EXPECT_EQ(opening.openWindow(nullptr, { { "name", "x" } }), Result::InvalidParameter);
}

TEST_F(WindowOpeningTest, CloseToWindowPopsBackWithTheTargetsCloseAnimation)
{
    open({ { "name", "a" }, { "animation", { { "type", "movein" }, { "duration", 300 } } } });
    clock.advance(0.6);
    open({ { "name", "b" } });
    clock.advance(0.6);
    open({ { "name", "c" } });
    clock.advance(0.6);
    auto c = top();
    // Pops both c and b, leaving a on top. The leaving window c was opened without an animation
    // and takes over a's 300 ms move-in, reversed, so the lock ends after 0.3 s instead of the
    // default 0.5.
    EXPECT_EQ(opening.closeToWindow(c, { { "name", "a" } }), Result::Closed);
    ASSERT_TRUE(c->closeAnimation());
    EXPECT_EQ(c->closeAnimation()->type(), XQAnimation::Type::MoveIn);
    EXPECT_TRUE(c->closeAnimation()->reverse());
    EXPECT_TRUE(manager->locked());
    clock.advance(0.31);
    EXPECT_FALSE(manager->locked());
    clock.advance(0.6);
    EXPECT_EQ(stackNames(), (std::vector<std::string> { "root", "a" }));
    EXPECT_EQ(opening.closeToWindow(top(), { { "name", "a" } }), Result::NotFound) << "already on top";
    EXPECT_EQ(opening.closeToWindow(top(), { { "name", "zz" } }), Result::NotFound);
}

TEST_F(WindowOpeningTest, PlainNavigationControllerPlaysTheAnimationOnItsViewAndPushesAtOnce)
{
    // The root now belongs to a stack that is not an XQWidgetController, and the new window must
    // land there and not on `navigation`.
    auto plain = ui::NavigationController::create(root);
    screen->setRootViewController(plain);
    clock.drain();
    EXPECT_EQ(open({ { "name", "w" }, { "animation", { { "type", "fade" }, { "duration", 250 } } } }),
        Result::Pushed);
    auto window = std::dynamic_pointer_cast<XQWebViewController>(plain->topViewController());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ctrlName(), "w");
    EXPECT_FALSE(plain->isTransitioning()) << "pushed without the toolkit's animation";
    EXPECT_TRUE(manager->locked());
    // The lock follows the 250 ms of the fade, even though the push itself has already finished.
    clock.advance(0.26);
    EXPECT_FALSE(manager->locked());
}

TEST_F(WindowOpeningTest, QueueIfLockedQueuesOnlyWhileLocked)
{
    // Any shared object can be an owner, as its lifetime is what counts; this one lives to the end
    // of the test.
    auto owner = std::make_shared<int>(0);
    int runs = 0;
    // False means the block was neither run nor queued and the caller should go ahead itself. The
    // final count of 1 comes from the second block alone.
    EXPECT_FALSE(opening.queueIfLocked(owner, [&] { ++runs; }));
    manager->lockBeforeTime(0.5);
    EXPECT_TRUE(opening.queueIfLocked(owner, [&] { ++runs; }));
    clock.advance(0.5);
    EXPECT_EQ(runs, 1);
}

} // namespace
