// Serial lanes on a shared queue: each lane's work runs one item at a time in queuing order, a
// twin's work takes its turn behind it, and idle lanes hold no thread.

#include "platform/base/SerialLane.h"
#include "tests/support/ProcessFigures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(SerialLaneTest, RunsEachLanesWorkInOrderOneAtATime)
{
    auto queue = base::BackgroundQueue::create("lanes", base::BackgroundQueue::Kind::Concurrent, 4);
    constexpr int lanes = 8;
    constexpr int items = 200;
    std::vector<std::unique_ptr<base::SerialLane>> lane;
    std::vector<std::vector<int>> seen(lanes);
    std::vector<std::atomic<int>> running(lanes);
    std::atomic<bool> overlapped { false };
    for (int l = 0; l < lanes; ++l)
        lane.push_back(std::make_unique<base::SerialLane>(*queue));
    for (int i = 0; i < items; ++i) {
        for (int l = 0; l < lanes; ++l) {
            lane[l]->async([&, l, i] {
                if (running[l].fetch_add(1) != 0)
                    overlapped = true;
                seen[l].push_back(i);
                running[l].fetch_sub(1);
            });
        }
    }
    // A twin's work waits for what the lane holds before it, and runs after all of it.
    for (int l = 0; l < lanes; ++l) {
        size_t before = 0;
        lane[l]->sync([&, l] { before = seen[l].size(); });
        EXPECT_EQ(before, size_t(items));
    }
    EXPECT_FALSE(overlapped);
    for (int l = 0; l < lanes; ++l) {
        ASSERT_EQ(seen[l].size(), size_t(items));
        for (int i = 0; i < items; ++i)
            EXPECT_EQ(seen[l][i], i);
    }
}

TEST(SerialLaneTest, AnIdleLaneRunsATwinOnTheCallingThreadAndKeepsNoThread)
{
    auto queue = base::BackgroundQueue::create("idle lanes", base::BackgroundQueue::Kind::Concurrent, 2);
    const size_t threads = xqtest::threadCount();
    std::vector<std::unique_ptr<base::SerialLane>> lanes;
    for (int l = 0; l < 1000; ++l)
        lanes.push_back(std::make_unique<base::SerialLane>(*queue));
    std::thread::id ranOn;
    lanes[0]->sync([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(lanes[0]->isCurrent());
    // Work queued while a twin holds the lane runs after it.
    std::atomic<int> order { 0 };
    int twin = -1;
    int later = -1;
    lanes[1]->sync([&] {
        EXPECT_TRUE(lanes[1]->isCurrent());
        lanes[1]->async([&] { later = order++; });
        twin = order++;
    });
    lanes[1]->sync([] {});
    EXPECT_EQ(twin, 0);
    EXPECT_EQ(later, 1);
    EXPECT_LE(xqtest::threadCount(), threads + 2) << "a thousand lanes, at most the queue's threads";
}

} // namespace
