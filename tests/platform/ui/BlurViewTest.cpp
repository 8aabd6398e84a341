#include "platform/ui/BlurView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

const std::string blurOutputDirectory = XQ_BINARY_DIR "/test-output/ui/";

// A 200 x 100 point scene: black on the left half, white on the right, the edge at x = 100.
std::shared_ptr<View> edgeScene()
{
    auto root = View::create({ 0, 0, 200, 100 });
    root->setBackgroundColor(Color::white());
    auto black = View::create({ 0, 0, 100, 100 });
    black->setBackgroundColor(Color::black());
    root->addSubview(black);
    return root;
}

// The grey level (red channel, 0 to 255) along y = 50 at the given x positions (points).
std::vector<int> greys(const Image& image, const std::vector<double>& xs)
{
    std::vector<int> values;
    for (double x : xs)
        values.push_back(
            image.pixel(static_cast<int>(x * image.scale()), static_cast<int>(50 * image.scale())).r);
    return values;
}

std::string describe(const std::vector<int>& values)
{
    std::string text;
    for (int value : values)
        text += std::to_string(value) + " ";
    return text;
}

class BlurViewTest : public testing::Test {
protected:
    void TearDown() override { Application::shared().resetForTesting(); }
    xqtest::ManualClock clock;
};

// Over a sharp black/white edge the view shows a ramp of greys across it (each style under its
// own tint), while the scene outside it stays sharp; a tint alone would leave the two sides flat.
TEST_F(BlurViewTest, BlursWhatLiesBehindAcrossAnEdge)
{
    struct Case {
        std::optional<BlurEffectStyle> style;
        const char* name;
    };
    for (const Case& c : { Case { BlurEffectStyle::Light, "light" }, Case { BlurEffectStyle::Dark, "dark" },
             Case { BlurEffectStyle::ExtraLight, "extra-light" },
             Case { BlurEffectStyle::Regular, "regular" } }) {
        SCOPED_TRACE(c.name);
        auto root = edgeScene();
        auto blur = std::make_shared<BlurView>(c.style, Rect { 50, 20, 100, 60 });
        root->addSubview(blur);
        auto image = Renderer::render(*root, 2);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->writePNG(blurOutputDirectory + "blur-view-" + c.name + ".png"));

        std::vector<int> across = greys(*image, { 80, 90, 95, 98, 102, 105, 110, 120 });
        for (size_t i = 1; i < across.size(); ++i)
            EXPECT_LT(across[i - 1], across[i]) << "a ramp from dark to light: " << describe(across);
        int darkSide = greys(*image, { 60 })[0], lightSide = greys(*image, { 140 })[0];
        int nearEdgeDark = greys(*image, { 97 })[0], nearEdgeLight = greys(*image, { 103 })[0];
        // Near the edge each side is well on its way to the other (the tint narrows the range).
        double range = lightSide - darkSide;
        EXPECT_GT(range, 30) << describe(across);
        EXPECT_GT(nearEdgeDark - darkSide, 0.25 * range) << describe(across);
        EXPECT_GT(lightSide - nearEdgeLight, 0.25 * range) << describe(across);
        // Outside the view the edge is as sharp as drawn.
        EXPECT_EQ(image->pixel(99 * 2, 10 * 2).r, 0);
        EXPECT_EQ(image->pixel(101 * 2, 10 * 2).r, 255);
        EXPECT_EQ(image->pixel(99 * 2, 90 * 2).r, 0);
    }
}

// Without an effect the view is clear; an animated change fades the blur and the tint together.
TEST_F(BlurViewTest, EffectChangesFadeTheBlur)
{
    auto root = edgeScene();
    auto blur = std::make_shared<BlurView>(std::nullopt, Rect { 50, 20, 100, 60 });
    root->addSubview(blur);
    auto image = Renderer::render(*root, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(greys(*image, { 98, 102 }), (std::vector<int> { 0, 255 })) << "clear without an effect";

    View::animate(1.0, [&] { blur->setEffect(BlurEffectStyle::Dark); });
    clock.advance(0.5);
    image = Renderer::render(*root, 1);
    int halfway = greys(*image, { 102 })[0];
    clock.advance(0.6);
    image = Renderer::render(*root, 1);
    int done = greys(*image, { 102 })[0];
    EXPECT_LT(done, halfway);
    EXPECT_LT(halfway, 255);

    View::animate(1.0, [&] { blur->setEffect(std::nullopt); });
    EXPECT_FALSE(blur->effect());
    clock.advance(0.5);
    image = Renderer::render(*root, 1);
    int fading = greys(*image, { 102 })[0];
    EXPECT_GT(fading, done) << "still partly blurred and tinted";
    EXPECT_LT(fading, 255);
    clock.advance(0.6);
    image = Renderer::render(*root, 1);
    EXPECT_EQ(greys(*image, { 98, 102 }), (std::vector<int> { 0, 255 }));
}

// Drawn into a group of its own (half opacity, a shadow) and with rounded clipped corners, the
// view still blurs the scene behind it, and only within its corners.
TEST_F(BlurViewTest, BlursBehindWhenDrawnInAGroupAndClipped)
{
    auto root = edgeScene();
    auto card = View::create({ 50, 20, 100, 60 });
    card->layer()->setShadowOpacity(0.25);
    card->layer()->setShadowRadius(15);
    root->addSubview(card);
    auto blur = std::make_shared<BlurView>(BlurEffectStyle::Light, card->bounds());
    blur->setClipsToBounds(true);
    blur->layer()->setCornerRadius(14);
    card->addSubview(blur);
    auto image = Renderer::render(*root, 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->writePNG(blurOutputDirectory + "blur-view-card.png"));
    std::vector<int> across = greys(*image, { 90, 98, 102, 110 });
    for (size_t i = 1; i < across.size(); ++i)
        EXPECT_LT(across[i - 1], across[i]) << describe(across);
    EXPECT_GT(across[1], 40) << describe(across);
    EXPECT_LT(across[2], 230) << describe(across);
    // The corner outside the rounding shows the scene (shadowed a little), not the blur.
    EXPECT_LT(image->pixel(51 * 2, 21 * 2).r, 20);

    card->setAlpha(0.5);
    image = Renderer::render(*root, 2);
    ASSERT_TRUE(image);
    int nearEdgeDark = greys(*image, { 98 })[0];
    EXPECT_GT(nearEdgeDark, 20) << "half of the blurred grey over the black";
}

} // namespace
