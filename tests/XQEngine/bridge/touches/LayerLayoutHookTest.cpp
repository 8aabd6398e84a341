// The engine's layer layout rule: layout asked for on another thread happens on the main thread.

#include "XQEngine/runtime/XQLayerLayoutHook.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Layer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/Waiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

// Installs the layout hook before each test; if that fails, the fatal assertion keeps the test
// body from running.
class LayerLayoutHookTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(XQLayerLayoutHook::install()); }

    // A layer that counts its layouts and the threads they ran on.
    struct Counted {
        Counted()
        {
            // The handler captures this, so a Counted must stay at its address while its layer can
            // still be laid out.
            layer->setLayoutHandler([this](ui::Layer&) {
                ++layouts;
                // Once false it stays false, so a single layout off the main thread shows in the
                // final check.
                onMain = onMain && base::isMainThread();
            });
            layer->layoutIfNeeded();
        }
        std::shared_ptr<ui::Layer> layer = ui::Layer::create();
        int layouts = 0;
        bool onMain = true;
    };

    xqtest::ManualClock clock;
};

TEST_F(LayerLayoutHookTest, OnTheMainThreadLayoutTakesEffectBeforeReturning)
{
    EXPECT_TRUE(XQLayerLayoutHook::isInstalled());
    EXPECT_TRUE(XQLayerLayoutHook::install()) << "installing again changes nothing";
    Counted counted;
    counted.layer->setNeedsLayout();
    EXPECT_TRUE(counted.layer->needsLayout());
    counted.layer->layoutIfNeeded();
    EXPECT_EQ(counted.layouts, 1);
    // Runs the handler without a new setNeedsLayout, so the count goes from 1 to 2.
    counted.layer->layoutSublayers();
    EXPECT_EQ(counted.layouts, 2);
}

TEST_F(LayerLayoutHookTest, FromAnotherThreadLayoutWaitsForTheMainThread)
{
    Counted counted;
    // Joining at once keeps the main thread from running its loop, so the checks below see the
    // layer before any queued work.
    std::thread([&] {
        counted.layer->setNeedsLayout();
        counted.layer->layoutIfNeeded();
    }).join();
    EXPECT_FALSE(counted.layer->needsLayout()) << "nothing happened on the other thread";
    EXPECT_EQ(counted.layouts, 0);

    // The main loop marks the layer, then lays it out, in the order asked.
    ASSERT_TRUE(xqtest::waitFor([&] { return counted.layouts == 1; }));
    EXPECT_FALSE(counted.layer->needsLayout());
    EXPECT_TRUE(counted.onMain);

    // No mark is needed here either: the count stays 1 after the join and reaches 2 once the main
    // loop runs.
    std::thread([&] { counted.layer->layoutSublayers(); }).join();
    EXPECT_EQ(counted.layouts, 1);
    ASSERT_TRUE(xqtest::waitFor([&] { return counted.layouts == 2; }));
    EXPECT_TRUE(counted.onMain);
}

TEST_F(LayerLayoutHookTest, TheLayerLivesUntilItsLayoutHasRun)
{
    int layouts = 0;
    std::weak_ptr<ui::Layer> weak;
    // The thread's own pointer dies with its lambda, and the weak one keeps nothing alive.
    std::thread([&] {
        auto layer = ui::Layer::create();
        layer->setLayoutHandler([&](ui::Layer&) { ++layouts; });
        weak = layer;
        layer->layoutSublayers();
    }).join();
    EXPECT_FALSE(weak.expired()) << "the queued layout holds the layer";
    ASSERT_TRUE(xqtest::waitFor([&] { return layouts == 1; }));
    // Waits again because the count rises inside the handler, while the layout still holds the
    // layer.
    EXPECT_TRUE(xqtest::waitFor([&] { return weak.expired(); }));
}

} // namespace
