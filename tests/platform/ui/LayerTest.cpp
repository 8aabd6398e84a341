/*
 * Checks layers without drawing anything, by setting state and reading it back. Each test builds
 * its own layers and shares nothing with the others. A view's setters are read back through its
 * layer, and key paths are tried on a bare LayerState. The tree tests move shared layers between
 * parents and follow the links both ways: the sublayer list downwards, superlayer() upwards. Calls
 * that would break the tree are expected to leave it unchanged.
 */
#include "platform/ui/Layer.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/View.h"
#include "tests/platform/ui/GeometryPrinting.h"

#include <gtest/gtest.h>
#include <numbers>

using namespace ui;

TEST(LayerTest, ViewPropertiesLiveOnTheLayer)
{
    auto view = View::create({ 10, 10, 40, 20 });
    Layer* layer = view->layer();
    EXPECT_EQ(layer->view(), view.get());
    view->setAlpha(1.7);
    EXPECT_EQ(layer->opacity(), 1); // clamped
    view->setClipsToBounds(true);
    EXPECT_TRUE(layer->masksToBounds());
    view->setBackgroundColor(Color(1, 0, 0));
    EXPECT_EQ(layer->backgroundColor(), Color(1, 0, 0));
    view->setBackgroundColor(std::nullopt);
    EXPECT_FALSE(layer->model().backgroundColor);
    EXPECT_EQ(layer->frame(), Rect(10, 10, 40, 20));
    layer->setCornerRadius(-3);
    EXPECT_EQ(layer->cornerRadius(), 0);
    // The two corner flags together make 3. The bit worth 64 names no corner and is dropped, so 3
    // | 64 reads back as 3.
    layer->setMaskedCorners(MinXMinYCorner | MaxXMinYCorner | 64);
    EXPECT_EQ(layer->maskedCorners(), 3u);
}

TEST(LayerTest, KeyPathsReadAndWriteTheState)
{
    LayerState state;
    state.bounds = { 0, 0, 100, 50 };
    EXPECT_TRUE(state.setValueForKeyPath("position.x", 30.0));
    EXPECT_TRUE(state.setValueForKeyPath("bounds.size", Size { 10, 20 }));
    EXPECT_TRUE(state.setValueForKeyPath("transform.rotation.z", std::numbers::pi));
    EXPECT_FALSE(state.setValueForKeyPath("opacity", Point { 1, 1 })); // wrong type
    EXPECT_FALSE(state.setValueForKeyPath("frame", Rect()));
    EXPECT_EQ(state.position.x, 30);
    EXPECT_EQ(state.bounds, Rect(0, 0, 10, 20));
    Point turned = state.transform.apply(Point { 1, 0 });
    // A half turn takes (1, 0) to (-1, 0). The sine and cosine of a rounded pi are not exact,
    // hence the tolerance.
    EXPECT_NEAR(turned.x, -1, 1e-12);
    // The half turn set above does not change the scale, which still reads 1.
    EXPECT_EQ(std::get<double>(*state.valueForKeyPath("transform.scale")), 1);
    // No background was set, yet the key path gives a clear colour, so std::get finds a Color
    // here.
    EXPECT_EQ(std::get<Color>(*state.valueForKeyPath("backgroundColor")), Color::clear());
    EXPECT_TRUE(LayerState::isAnimatableKeyPath("shadowOffset"));
    EXPECT_FALSE(LayerState::isAnimatableKeyPath("hidden"));

    EXPECT_EQ(contentsGravityFromName("resizeAspectFill"), ContentsGravity::ResizeAspectFill);
    EXPECT_EQ(contentsGravityName(ContentsGravity::TopLeft), "topLeft");
    EXPECT_FALSE(contentsGravityFromName("stretch"));
}

TEST(LayerTest, SublayersMaskAndGradient)
{
    auto root = Layer::create();
    auto a = Layer::create();
    auto b = GradientLayer::create();
    root->addSublayer(a);
    root->insertSublayer(b, 0);
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>> { b, a }));
    root->addSublayer(b); // moves to the top
    EXPECT_EQ(root->sublayers(), (std::vector<std::shared_ptr<Layer>> { a, b }));
    b->addSublayer(root); // no cycles
    EXPECT_TRUE(b->sublayers().empty());
    a->removeFromSuperlayer();
    EXPECT_EQ(a->superlayer(), nullptr);
    EXPECT_EQ(root->sublayers().size(), 1u);
    root->setMask(root);
    EXPECT_EQ(root->mask(), nullptr);

    // The shadow strip of a push: black at 10 % to clear.
    b->setColors({ Color(0, 0, 0, 0.1), Color::clear() });
    b->setStartPoint({ 1, 0.5 });
    b->setEndPoint({ 0, 0.5 });
    // Halfway between alpha 0.1 and alpha 0 is 0.05. The midpoint is the same from either end.
    EXPECT_NEAR(b->colorAt(0.5).alpha(), 0.05, 1e-12);
    b->setLocations({ 0, 0.5, 1 }); // does not match the colours: even spacing
    EXPECT_EQ(b->effectiveLocations(), (std::vector<double> { 0, 1 }));
}

TEST(LayerTest, SublayersAddedInAConstructorKnowTheirSuperlayer)
{
    // A badge layer that builds its dot in its own constructor, before a shared_ptr owns it.
    struct BadgeLayer : Layer {
        // shared_from_this() cannot work in here, because make_shared links the object to its
        // owner after the constructor returns. addSublayer must therefore do without it and still
        // let the dot find its parent later.
        BadgeLayer()
        {
            dot = Layer::create();
            addSublayer(dot);
            ring = Layer::create();
            addSublayer(ring);
        }
        std::shared_ptr<Layer> dot, ring;
    };
    auto badge = std::make_shared<BadgeLayer>();
    EXPECT_EQ(badge->dot->superlayer(), badge);
    badge->ring->removeFromSuperlayer();
    EXPECT_EQ(badge->sublayers(), (std::vector<std::shared_ptr<Layer>> { badge->dot }));
    badge->dot->addSublayer(badge); // no cycles, also through the constructor's links
    EXPECT_TRUE(badge->dot->sublayers().empty());
    // This extra reference keeps the dot alive when the badge goes. Its link upwards must not own
    // the badge, and must read as null once the badge is gone.
    auto dot = badge->dot;
    badge.reset();
    EXPECT_EQ(dot->superlayer(), nullptr);
}
