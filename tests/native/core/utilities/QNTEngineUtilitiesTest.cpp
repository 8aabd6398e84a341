/*
 * Exercises the engine's helpers for threads, frames, timers and view links, mostly for what
 * happens when an object goes away. A manual clock drives the run loop, so queued blocks, display
 * link frames and timers run when a test advances or drains it. The display link manager is shared
 * by the whole process and is therefore reset after each test. Clients, timer targets and
 * components must not be kept alive by the helpers, which the tests show by dropping their own
 * reference and asking again.
 */
#include "native/core/QNTComponent.h"
#include "native/core/QNTDisplayLinkManager.h"
#include "native/core/QNTRunOnMainThread.h"
#include "native/core/QNTSafeMutableDictionary.h"
#include "native/core/QNTTimerProxy.h"
#include "native/core/QNTViewExtension.h"

#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/ui/View.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts the frames it is given. Suspension is a plain flag here, so leaving out a suspended
// client is up to the manager.
class CountingClient : public QNTDisplayLinkClient {
public:
    void handleDisplayLink() override { ++frames; }
    bool suspend() const override { return suspended; }
    void setSuspend(bool value) override { suspended = value; }

    int frames { 0 };
    bool suspended { false };
};

class TimerTarget : public XQObject {
public:
    int fired { 0 };
};

// Registers the method under its name, because the timer proxy finds it by string.
XQ_REGISTER_CLASS(TimerTarget, XQObject)
{
    cls.instanceMethod("timerFired", [](TimerTarget& self) { ++self.fired; });
}

class QNTEngineUtilities : public testing::Test {
protected:
    // The body runs before the clock member is destroyed, so the manager is reset while the clock
    // still exists.
    ~QNTEngineUtilities() override { QNTDisplayLinkManager::sharedManager().resetForTesting(); }
    xqtest::ManualClock clock;
};

} // namespace

TEST_F(QNTEngineUtilities, RunOnMainThreadRunsAtOnceOnMainAndQueuesElsewhere)
{
    bool ran = false;
    QNTRunOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    QNTRunOnMainThread({}); // nothing, no crash

    std::atomic<bool> returned { false };
    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> ranBeforeReturn { false };
    std::thread other([&] {
        // The queued block refers to locals of the test, so it has to run before the test ends;
        // the drain below sees to that.
        QNTRunOnMainThread([&] {
            ranBeforeReturn = !returned.load();
            ranOnMain = base::isMainThread();
        });
        returned = true;
    });
    // Joining first proves that the block did not run on the other thread: it is still waiting
    // until the main loop is drained.
    other.join();
    EXPECT_FALSE(ranOnMain);
    clock.drain();
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(ranBeforeReturn);
}

TEST_F(QNTEngineUtilities, SafeDictionary)
{
    QNTSafeMutableDictionary<std::string, int> dict;
    dict.setObject(1, "a");
    dict.setObject(2, "b");
    EXPECT_EQ(dict.count(), 2u);
    EXPECT_EQ(dict.objectForKey("a"), 1);
    // Setting an empty value removes the key.
    dict.setObject(std::nullopt, "a");
    EXPECT_FALSE(dict.objectForKey("a"));
    EXPECT_EQ(dict.allKeys(), std::vector<std::string> { "b" });

    // Writers on other threads: every write is seen by a read that starts after it.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&dict, t] {
            // The thread number in the key keeps the writers apart: 4 * 200 keys plus the
            // remaining "b" make 801.
            for (int i = 0; i < 200; ++i)
                dict.setObject(i, std::to_string(t) + ":" + std::to_string(i));
        });
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(dict.count(), 801u);
    // Hands over the former contents while emptying the dictionary.
    auto taken = dict.removeAllObjects();
    EXPECT_EQ(taken.size(), 801u);
    EXPECT_EQ(dict.count(), 0u);
}

TEST_F(QNTEngineUtilities, DisplayLinkClients)
{
    auto& manager = QNTDisplayLinkManager::sharedManager();
    auto client = std::make_shared<CountingClient>();
    manager.registerDisplayClient(client);
    // A second registration of the same client must not count twice, or it would get two calls per
    // frame.
    manager.registerDisplayClient(client);
    EXPECT_EQ(manager.clientCount(), 1u);
    EXPECT_TRUE(manager.isRunning());

    clock.advance(1.0);
    EXPECT_EQ(client->frames, 60);

    // The link keeps running for a suspended client but passes it no frames, so after resuming,
    // half a second adds 30 to the 60.
    client->setSuspend(true);
    clock.advance(0.5);
    EXPECT_EQ(client->frames, 60);
    client->setSuspend(false);
    clock.advance(0.5);
    EXPECT_EQ(client->frames, 90);

    manager.unregisterDisplayClient(client.get());
    EXPECT_FALSE(manager.isRunning());
    clock.advance(0.5);
    EXPECT_EQ(client->frames, 90);

    // A client that goes away drops out by itself; the link runs on until an unregistration
    // finds the table empty.
    auto passing = std::make_shared<CountingClient>();
    manager.registerDisplayClient(passing);
    passing.reset();
    EXPECT_EQ(manager.clientCount(), 0u);
    clock.advance(0.1);
    manager.unregisterDisplayClient(nullptr);
    EXPECT_FALSE(manager.isRunning());

    // The entries of clients gone do not pile up (every page's root registers once).
    for (int i = 0; i < 100; ++i)
        manager.registerDisplayClient(std::make_shared<CountingClient>());
    EXPECT_EQ(manager.entryCount(), 1u);
    manager.registerDisplayClient(client);
    auto last = std::make_shared<CountingClient>();
    manager.registerDisplayClient(last);
    last.reset();
    // No registration follows the loss of this client, so its entry has to go while frames pass.
    clock.advance(0.1);
    EXPECT_EQ(manager.entryCount(), 1u);
    EXPECT_EQ(manager.clientCount(), 1u);
}

TEST_F(QNTEngineUtilities, TimerProxyNeverKeepsItsTargetAlive)
{
    auto target = std::make_shared<TimerTarget>();
    auto proxy = std::make_shared<QNTTimerProxy>();
    proxy->setTarget(target);
    // The proxy holds the timer and the timer holds this closure, so a strong pointer here would
    // keep both alive in a cycle.
    std::weak_ptr<QNTTimerProxy> weakProxy = proxy;
    proxy->setTimer(base::Timer::schedule(0.1, true, [weakProxy](base::Timer&) {
        if (auto strong = weakProxy.lock())
            strong->forward("timerFired");
    }));
    EXPECT_TRUE(proxy->respondsToSelector("timerFired"));
    EXPECT_FALSE(proxy->respondsToSelector("other"));
    // Firings fall at 0.1, 0.2 and 0.3 s; stopping at 0.35 keeps clear of the fourth.
    clock.advance(0.35);
    EXPECT_EQ(target->fired, 3);

    std::weak_ptr<TimerTarget> weakTarget = target;
    target.reset();
    EXPECT_TRUE(weakTarget.expired());
    clock.advance(0.2); // fires into the proxy, which drops the message
    EXPECT_FALSE(proxy->forward("timerFired"));
    // The timer repeats and does not end with its target, so it is stopped by hand.
    proxy->timer()->invalidate();
}

TEST_F(QNTEngineUtilities, ViewBackPointerIsWeak)
{
    EXPECT_FALSE(qnt_component(nullptr));
    // A component's own view links back to it from the moment it is made.
    auto component = std::make_shared<QNTComponent>();
    component->initWithRef("utilities-1", "view", base::Value::object(), nullptr);
    // Holding the view keeps it alive past its component, so that its link can still be asked at
    // the end.
    auto own = component->view();
    ASSERT_TRUE(own);
    EXPECT_EQ(qnt_component(own.get()), component);

    // A view linked by hand answers the component while it lives, and never keeps it alive.
    auto view = ui::View::create();
    EXPECT_FALSE(qnt_component(view.get()));
    setQnt_component(view.get(), component);
    EXPECT_EQ(qnt_component(view.get()), component);
    std::weak_ptr<QNTComponent> watched = component;
    component.reset();
    EXPECT_TRUE(watched.expired()) << "the links held no strong reference";
    EXPECT_FALSE(qnt_component(view.get()));
    EXPECT_FALSE(qnt_component(own.get()));

    // This component stays alive throughout, so the empty answer comes from clearing the link and
    // not from an expired pointer.
    auto other = std::make_shared<QNTComponent>();
    setQnt_component(view.get(), other);
    setQnt_component(view.get(), nullptr);
    EXPECT_FALSE(qnt_component(view.get())) << "null clears the link";
}
