/*
 * Checks how transition styles become a list of descriptions, which layer properties each
 * description animates, and how the animations made from them play. `infosOf` parses a style and
 * `animatedKeys` asks one description about a fixed set of layer keys. The two playing tests
 * create a manual clock before the view, give the animation its old and new values, and add it to
 * the layer. They then step the clock and read the presented opacity or the rendered pixels.
 */
#include "native/core/css/QNTTransitionInfo.h"

#include "platform/ui/Application.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

namespace {

// `animatedKeys` reports its matches in this order, so the expected lists below must name
// "backgroundColor" before "contents".
const char* const layerKeys[]
    = { "position", "bounds", "backgroundColor", "contents", "opacity", "transform", "anchorPoint" };

// A style without a transition is recorded as a failure and gives an empty list. Callers that read
// element 0 without a size check therefore need a style that yields at least one description.
std::vector<QNTTransitionInfo> infosOf(const QNTStyleDictionary& style)
{
    auto infos = QNTTransitionInfo::transitionInfosWithStyle(style);
    EXPECT_TRUE(infos);
    return infos.value_or(std::vector<QNTTransitionInfo> {});
}

std::vector<std::string> animatedKeys(const QNTTransitionInfo& info)
{
    std::vector<std::string> keys;
    for (const char* key : layerKeys) {
        if (info.containsAnimationForProperty(key))
            keys.push_back(key);
    }
    return keys;
}

TEST(QNTTransitionInfoTest, ShorthandItems)
{
    auto opacity = infosOf({ { "transition", "opacity 0.3s" } });
    ASSERT_EQ(opacity.size(), 1u);
    EXPECT_EQ(opacity[0].property(), "opacity");
    EXPECT_DOUBLE_EQ(opacity[0].duration(), 0.3);
    EXPECT_EQ(animatedKeys(opacity[0]), std::vector<std::string> { "opacity" });

    // The first time is the duration and the second the delay, both turned into seconds: 300ms is
    // 0.3 and 100ms is 0.1. The name `all` matches each of the seven layer keys.
    auto all = infosOf({ { "transition", "all 300ms ease-in 100ms" } });
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].property(), "all");
    EXPECT_DOUBLE_EQ(all[0].duration(), 0.3);
    EXPECT_DOUBLE_EQ(all[0].delay(), 0.1);
    EXPECT_EQ(all[0].mediaTimingFunction(), ui::TimingFunction::easeIn());
    EXPECT_EQ(animatedKeys(all[0]).size(), std::size(layerKeys));

    auto bare = infosOf({ { "transition", "1s" } });
    // A time standing alone is not taken for a property name; the name stays unset.
    EXPECT_FALSE(bare[0].property());
    EXPECT_DOUBLE_EQ(bare[0].duration(), 1);

    auto two = infosOf({ { "transition", "width 1s, opacity 2s" } });
    ASSERT_EQ(two.size(), 2u);
    // `width` has no layer key of its own: it animates through "bounds".
    EXPECT_TRUE(two[0].containsAnimationForProperty("bounds"));
    EXPECT_FALSE(two[1].containsAnimationForProperty("bounds"));
    EXPECT_DOUBLE_EQ(two[1].duration(), 2);

    auto curve = infosOf({ { "transition", "all 1s cubic-bezier(0.1, 0.7, 1.0, 0.1)" } });
    EXPECT_EQ(curve[0].mediaTimingFunction(), ui::TimingFunction(0.1, 0.7, 1.0, 0.1));

    auto leadingPoint = infosOf({ { "transition", ".5s opacity" } });
    // ".5s" does not count as a number because it starts with a point, so it fills the place of
    // the property name and "opacity" moves on to that of the timing function. No layer key
    // matches such a name.
    EXPECT_EQ(leadingPoint[0].property(), ".5s");
    EXPECT_EQ(leadingPoint[0].timingFunction(), "opacity");
    EXPECT_TRUE(animatedKeys(leadingPoint[0]).empty());

    auto initial = infosOf({ { "transition", "all 0 ease 0" } });
    // With both times at zero, even `all` animates nothing.
    EXPECT_TRUE(animatedKeys(initial[0]).empty());

    EXPECT_FALSE(QNTTransitionInfo::transitionInfosWithStyle({ { "opacity", "1" } }));
}

TEST(QNTTransitionInfoTest, Longhands)
{
    auto background
        = infosOf({ { "transitionProperty", "background-color" }, { "transitionDuration", "1s" } });
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(animatedKeys(background[0]), (std::vector<std::string> { "backgroundColor", "contents" }));

    // Property names are matched in their hyphenated spelling, so the camel-case form gives a
    // description that animates none of the keys.
    auto camel = infosOf({ { "transitionProperty", "backgroundColor" }, { "transitionDuration", "1s" } });
    EXPECT_TRUE(animatedKeys(camel[0]).empty());

    // Lists are not repeated: the second description keeps its zero duration.
    auto lists = infosOf({ { "transitionProperty", "opacity, transform" }, { "transitionDuration", "2s" },
        { "transitionTimingFunction", "linear, steps(4)" }, { "transitionDelay", "0, 500ms" } });
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_DOUBLE_EQ(lists[0].duration(), 2);
    EXPECT_DOUBLE_EQ(lists[1].duration(), 0);
    EXPECT_EQ(lists[0].mediaTimingFunction(), ui::TimingFunction::linear());
    // The text of a step function is kept, but as a curve it falls back to the default timing.
    EXPECT_EQ(lists[1].timingFunction(), "steps(4)");
    EXPECT_EQ(lists[1].mediaTimingFunction(), ui::TimingFunction::defaultTiming());
    EXPECT_DOUBLE_EQ(lists[1].delay(), 0.5);
}

TEST(QNTTransitionInfoTest, TextHelpers)
{
    EXPECT_DOUBLE_EQ(QNTTransitionInfo::convertTimeInterval("300ms"), 0.3);
    EXPECT_DOUBLE_EQ(QNTTransitionInfo::convertTimeInterval("2s"), 2);
    // A number without a unit counts as seconds.
    EXPECT_DOUBLE_EQ(QNTTransitionInfo::convertTimeInterval("2"), 2);
    EXPECT_TRUE(QNTTransitionInfo::isNumberValue("0.5s"));
    EXPECT_FALSE(QNTTransitionInfo::isNumberValue(".5s"));
    // Commas inside parentheses do not split, so a curve stays in one piece. Two commas in a row
    // leave an empty item, which keeps the later items at their positions.
    EXPECT_EQ(QNTTransitionInfo::stringToArray("a, cubic-bezier(1, 2, 3, 4),, b"),
        (std::vector<std::string> { "a", "cubic-bezier(1, 2, 3, 4)", "", "b" }));
    EXPECT_TRUE(QNTTransitionInfo::isTimingFunction("steps(2, end)"));
    EXPECT_FALSE(QNTTransitionInfo::isTimingFunction("Linear"));
}

TEST(QNTTransitionInfoTest, PlaysOnTheRunLoopClockToItsEndValue)
{
    // The application object is shared by the whole process, so it is reset before the clock and
    // the view are made.
    ui::Application::shared().resetForTesting();
    xqtest::ManualClock clock;
    auto view = ui::View::create({ 0, 0, 100, 100 });
    auto layer = view->layer();

    auto infos = infosOf({ { "transition", "all 300ms ease-in 100ms" } });
    auto animation = infos[0].animationForProperty("opacity");
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->keyPath(), "opacity");
    EXPECT_DOUBLE_EQ(animation->duration(), 0.3);
    EXPECT_DOUBLE_EQ(animation->beginTime(), 0.1);

    // The change the component makes: from the value shown to the layer's new one, filling both
    // ends.
    animation->setFromValue(layer->presentation().opacity);
    // The value shown has to be read before this line, since afterwards the layer itself holds
    // 0.2. Filling both ends then keeps the old value of 1 on view during the delay.
    layer->setOpacity(0.2);
    animation->setToValue(0.2);
    animation->setFillMode(ui::FillMode::Both);
    layer->addAnimation(animation);

    // 0.05 s still lies within the delay of 0.1 s, so the from value shows.
    clock.advance(0.05);
    EXPECT_DOUBLE_EQ(layer->presentation().opacity, 1);
    clock.advance(0.2);
    // The clock now stands at 0.25 s. Less the delay that is 0.15 of 0.3 s, so the curve is read
    // at 0.5 and its result scales the step from 1 to 0.2.
    double halfway = 1 + (0.2 - 1) * ui::TimingFunction::easeIn().evaluate(0.5);
    EXPECT_NEAR(layer->presentation().opacity, halfway, 1e-6);
    clock.advance(0.3);
    EXPECT_DOUBLE_EQ(layer->presentation().opacity, 0.2);
    // Even `all` covers only the properties that the class knows; for others there is no
    // animation.
    EXPECT_FALSE(infos[0].animationForProperty("shadowOpacity"));
}

// A background-color transition animates the drawn colour: half way through, the view shows the
// colour half way between (the page-level counterpart, with the component's background layer,
// is in the page suite).
TEST(QNTTransitionInfoTest, ABackgroundColourAnimationIsDrawnHalfWay)
{
    ui::Application::shared().resetForTesting();
    xqtest::ManualClock clock;
    auto view = ui::View::create({ 0, 0, 20, 20 });
    auto layer = view->layer();
    layer->setBackgroundColor(ui::Color(1, 0, 0));

    auto infos = infosOf({ { "transitionProperty", "background-color" }, { "transitionDuration", "1s" },
        { "transitionTimingFunction", "linear" } });
    EXPECT_EQ(animatedKeys(infos[0]), (std::vector<std::string> { "backgroundColor", "contents" }));
    auto animation = infos[0].animationForProperty("backgroundColor");
    ASSERT_TRUE(animation);
    animation->setFromValue(ui::AnimationValue(ui::Color(1, 0, 0)));
    layer->setBackgroundColor(ui::Color(0, 0, 1));
    animation->setToValue(ui::AnimationValue(ui::Color(0, 0, 1)));
    animation->setFillMode(ui::FillMode::Both);
    layer->addAnimation(animation);

    // Half of a linear second puts red and blue at about 127.5 each. The tolerance of 4 leaves
    // room for rounding.
    clock.advance(0.5);
    auto image = ui::Renderer::render(*view, 1);
    ASSERT_TRUE(image);
    ui::PixelRGBA halfway = image->pixel(10, 10);
    EXPECT_NEAR(halfway.r, 128, 4);
    EXPECT_NEAR(halfway.b, 128, 4);
    // At 1.1 s the animation has passed its end, so the colour must be exactly the final blue.
    clock.advance(0.6);
    EXPECT_EQ(ui::Renderer::render(*view, 1)->pixel(10, 10), (ui::PixelRGBA { 0, 0, 255, 255 }));
}

} // namespace
