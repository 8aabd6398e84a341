// Work that throws on a background queue is still answered, once, on the main thread: through
// the caller's error answer when it gives one, with an empty result when it does not.

#include "platform/base/BackgroundQueue.h"
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using base::RunLoop;

struct ThrowingJobAnswer {
    int code = 0;
    std::string message;
};

TEST(BackgroundQueueFailures, AThrowingJobIsAnsweredOnceThroughTheCallersErrorAnswer)
{
    auto queue = base::BackgroundQueue::create("throwing");
    int answers = 0;
    ThrowingJobAnswer heard;
    bool onMain = false;
    queue->async([]() -> ThrowingJobAnswer { throw std::bad_alloc(); },
        [&](ThrowingJobAnswer answer) {
            ++answers;
            onMain = base::isMainThread();
            heard = std::move(answer);
        },
        [](const std::string& what) {
            return ThrowingJobAnswer { -1, what };
        });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers > 0; }, 10));
    EXPECT_TRUE(queue->waitUntilIdle());
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(heard.code, -1);
    EXPECT_EQ(heard.message, std::bad_alloc().what());
}

TEST(BackgroundQueueFailures, WithoutAnErrorAnswerTheCompletionStillComesOnce)
{
    auto queue = base::BackgroundQueue::create("throwing");
    int withResult = 0, withoutResult = 0, errorAnswers = 0;
    std::optional<int> value { 7 };
    queue->async([]() -> std::optional<int> { throw std::runtime_error("disk gone"); },
        [&](std::optional<int> got) {
            ++withResult;
            value = got;
        });
    queue->async([] { throw 42; }, [&] { ++withoutResult; });
    // Work without a result and with an error answer: the error answer replaces the completion.
    queue->async([] { throw std::runtime_error("no"); }, [&] { ++withoutResult; },
        [&](const std::string& what) {
            EXPECT_EQ(what, "no");
            ++errorAnswers;
        });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return withResult + withoutResult + errorAnswers == 3; }, 10));
    EXPECT_TRUE(queue->waitUntilIdle());
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(withResult, 1);
    EXPECT_FALSE(value) << "the empty result";
    EXPECT_EQ(withoutResult, 1);
    EXPECT_EQ(errorAnswers, 1);
}

} // namespace
