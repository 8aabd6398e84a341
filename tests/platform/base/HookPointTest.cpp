/*
 * Exercises a named slot for a callable that can be replaced or wrapped at run time. Replacing
 * hands back the old callable, which can be called or put back later; wrapping adds a layer that
 * receives the older callable and decides with what arguments it runs. An empty slot and arguments
 * passed by reference are covered too.
 */
#include "platform/base/HookPoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HookPointTest, InstallReplacesTheImplementationAndKeepsThePreviousCallable)
{
    base::HookPoint<std::string(const std::string&)> hook(
        "Test.greet", [](const std::string& who) { return "hello " + who; });
    EXPECT_STREQ(hook.name(), "Test.greet");
    EXPECT_EQ(hook("a"), "hello a");

    auto previous = hook.install([](const std::string& who) { return "bye " + who; });
    EXPECT_EQ(hook.call("b"), "bye b");
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous("c"), "hello c");

    // Putting the previous one back restores the behaviour.
    hook.install(previous);
    EXPECT_EQ(hook("d"), "hello d");
}

TEST(HookPointTest, WrapCallsThroughInOrderOfInstallation)
{
    std::vector<std::string> trace;
    base::HookPoint<void(int)> hook(
        "Test.event", [&](int value) { trace.push_back("base " + std::to_string(value)); });
    hook.wrap([&](const auto& previous, int value) {
        trace.push_back("first");
        previous(value);
    });
    hook.wrap([&](const auto& previous, int value) {
        trace.push_back("second");
        previous(value + 1);
    });
    // The newest wrapper is outermost: 1 enters "second", which passes 2 on through "first" to the
    // base.
    hook(1);
    EXPECT_EQ(trace, (std::vector<std::string> { "second", "first", "base 2" }));
}

TEST(HookPointTest, AnEmptyHookDoesNothingAndAnswersTheDefault)
{
    base::HookPoint<int(int)> hook("Test.empty");
    EXPECT_FALSE(hook.isSet());
    EXPECT_EQ(hook(5), 0);
    // previous can be called although nothing was installed; it answers int's default, so 5 gives
    // 0 + 5.
    hook.wrap([](const auto& previous, int value) { return previous(value) + value; });
    EXPECT_TRUE(hook.isSet());
    EXPECT_EQ(hook(5), 5);

    base::HookPoint<void()> quiet("Test.quiet");
    quiet();
    EXPECT_FALSE(quiet.install({}));
}

TEST(HookPointTest, ReferenceArgumentsReachTheImplementation)
{
    base::HookPoint<void(std::string&)> hook("Test.edit", [](std::string& text) { text += "!"; });
    hook.wrap([](const auto& previous, std::string& text) {
        // Both layers edit the caller's own string: "x" becomes "<x", then "<x!".
        text = "<" + text;
        previous(text);
    });
    std::string text = "x";
    hook(text);
    EXPECT_EQ(text, "<x!");
}

} // namespace
