/*
 * Pins down which observers a notification reaches, in what order and on which thread, and how
 * observers are removed. Most tests have a centre and a log of their own; handlers append to the
 * log, so comparing it as a whole checks order, names and absences together. Owners are plain
 * addresses that serve as keys for removal. The last test uses the shared default centre and
 * therefore has to take its observer out again.
 */
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using base::Notification;
using base::NotificationCenter;
using base::Value;

namespace {

using Log = std::vector<std::string>;

class NotificationCenterTest : public testing::Test {
protected:
    NotificationCenter center;
    Log log;
    int ownerA = 0, ownerB = 0;

    NotificationCenter::Handler record(std::string who)
    {
        // who is copied because the handler runs after this call has returned.
        return [this, who](const Notification& n) { log.push_back(who + ":" + n.name()); };
    }
};

TEST_F(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrderWithObjectAndUserInfo)
{
    int sender = 0;
    const void* seenObject = nullptr;
    Value seenInfo;
    center.addObserver(&ownerA, "kEventsCustomNotification", [&](const Notification& n) {
        log.push_back("first");
        seenObject = n.object();
        seenInfo = n.userInfo();
    });
    center.addObserver(&ownerB, "kEventsCustomNotification", record("second"));
    // An empty name matches whatever is posted, as "unobserved" shows below, but the observer
    // still takes its turn in registration order.
    center.addObserver(&ownerB, "", record("any name"));
    center.addObserver(&ownerB, "other", record("other"));

    center.post("kEventsCustomNotification", &sender, Value { { "value", 7 } });
    EXPECT_EQ(
        log, (Log { "first", "second:kEventsCustomNotification", "any name:kEventsCustomNotification" }));
    EXPECT_EQ(seenObject, &sender);
    EXPECT_EQ(seenInfo, (Value { { "value", 7 } }));

    log.clear();
    center.post("unobserved");
    EXPECT_EQ(log, Log { "any name:unobserved" });
}

TEST_F(NotificationCenterTest, ObjectFilterAndSharedObjects)
{
    struct Event {
        int value;
    };
    auto event = std::make_shared<Event>(Event { 5 });
    auto otherEvent = std::make_shared<Event>(Event { 6 });
    std::shared_ptr<Event> received;
    // Starts non-null, so that the null expected below proves the handler has written it.
    std::shared_ptr<int> wrongType = std::make_shared<int>(1);
    center.addObserver(
        &ownerA, "event",
        [&](const Notification& n) {
            received = n.objectAs<Event>();
            wrongType = n.objectAs<int>();
        },
        event.get());

    center.post("event", otherEvent);
    EXPECT_EQ(received, nullptr) << "filtered by object";
    center.post("event", event);
    ASSERT_EQ(received, event);
    EXPECT_EQ(received->value, 5);
    EXPECT_EQ(wrongType, nullptr) << "another type reads as null";

    // Cleared first because it still holds the event from the previous post.
    received.reset();
    center.post("event", static_cast<const void*>(event.get()));
    EXPECT_EQ(received, nullptr) << "posted as a plain pointer: passes the filter, carries no shared object";
}

TEST_F(NotificationCenterTest, RemovalByOwnerByNameAndByToken)
{
    center.addObserver(&ownerA, "x", record("a1"));
    center.addObserver(&ownerA, "y", record("a2"));
    auto token = center.addObserver(&ownerB, "x", record("b1"));
    center.addObserver(&ownerB, "y", record("b2"));
    center.addObserver(nullptr, "x", record("anonymous"));

    // Owner and name must both match: ownerA's observer of "x" stays, and so does ownerB's of "y".
    center.removeObservers(&ownerA, "y");
    center.post("y");
    EXPECT_EQ(log, Log { "b2:y" });

    log.clear();
    center.removeObservers(&ownerA);
    // Takes out b1 alone; ownerB's other observer, b2, still answers "y" below.
    center.removeObserver(token);
    center.removeObservers(nullptr); // no owner: removes nothing
    center.post("x");
    center.post("y");
    EXPECT_EQ(log, (Log { "anonymous:x", "b2:y" }));
}

TEST_F(NotificationCenterTest, ObserversMayRemoveAndAddObserversDuringDelivery)
{
    // Declared ahead of the handler, which captures both by reference: the ids are filled in only
    // after it is made, but before the post that reads them.
    NotificationCenter::ObserverId first = 0, second = 0;
    first = center.addObserver(&ownerA, "n", [&](const Notification&) {
        log.push_back("first");
        center.removeObserver(first); // itself
        center.removeObserver(second); // one still to be called
        // An observer added during a delivery waits for the next one, so "added" is missing from
        // the first log and comes last in the second.
        center.addObserver(&ownerB, "n", record("added"));
    });
    second = center.addObserver(&ownerA, "n", record("second"));
    center.addObserver(&ownerB, "n", record("third"));

    center.post("n");
    EXPECT_EQ(log, (Log { "first", "third:n" }));
    log.clear();
    center.post("n");
    EXPECT_EQ(log, (Log { "third:n", "added:n" }));
}

TEST_F(NotificationCenterTest, DeliveryThreads)
{
    // With the manual clock in place, work queued to the main thread waits for drain(), which lets
    // the test look at the state in between.
    xqtest::ManualClock clock;
    std::thread::id posterThreadSaw, mainSaw;
    center.addObserver(
        &ownerA, "n", [&](const Notification&) { posterThreadSaw = std::this_thread::get_id(); });
    center.addObserver(
        &ownerA, "n", [&](const Notification&) { mainSaw = std::this_thread::get_id(); }, nullptr,
        NotificationCenter::Delivery::Main);

    std::thread::id poster;
    std::thread thread([&] {
        poster = std::this_thread::get_id();
        center.post("n");
    });
    // Joining also makes the other thread's writes to poster and posterThreadSaw visible here
    // without a lock.
    thread.join();
    EXPECT_EQ(posterThreadSaw, poster);
    // A default-constructed id belongs to no thread, so equality means the handler has not run
    // yet.
    EXPECT_EQ(mainSaw, std::thread::id()) << "queued to the main thread, not run on the poster's";
    clock.drain();
    EXPECT_EQ(mainSaw, std::this_thread::get_id());
}

TEST(DefaultNotificationCenter, IsOneSharedCentre)
{
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    int owner = 0, calls = 0;
    center.addObserver(&owner, "XQConnectionOnLineNotification", [&](const Notification&) { ++calls; });
    center.post("XQConnectionOnLineNotification");
    // The handler refers to locals of this test and must not stay in a centre that outlives them;
    // the second post shows it is gone.
    center.removeObservers(&owner);
    center.post("XQConnectionOnLineNotification");
    EXPECT_EQ(calls, 1);
}

} // namespace
