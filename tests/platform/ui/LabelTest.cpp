/*
 * Checks a Label's sizes against a TextLayout set up by hand with the same text, font and line
 * settings, rounded up to the screen's pixels. The comparisons therefore hold for whatever font
 * metrics the machine has.
 */
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ui;

namespace {

constexpr double unlimited = std::numeric_limits<double>::infinity();
const char* const sentence = "The quick brown fox jumps over the lazy dog, again and again and again.";

double ceilToPixel(double length)
{
    // The small amount taken off keeps rounding noise from costing a pixel: at scale 2,
    // 10.5000000001 still gives 10.5 and not 11.
    double scale = Screen::main().scale();
    return std::ceil(length * scale - 1e-9) / scale;
}

// The expected size. Font and break mode have to match the label under test, or the two measure
// different text.
Size measured(int lines, double width)
{
    TextLayout layout;
    layout.setText(sentence);
    layout.setFont(Font::systemFont(17));
    layout.setLineBreakMode(LineBreakMode::truncateTail);
    layout.setNumberOfLines(lines);
    Size size = layout.sizeThatFits({ width, unlimited });
    return { ceilToPixel(size.width), ceilToPixel(size.height) };
}

TEST(LabelTest, SizeThatFitsWrapsInTheWidthByNumberOfLines)
{
    auto label = Label::create();
    label->setFont(Font::systemFont(17));
    label->setText(sentence);

    // One line (the default) never wraps: it takes the whole sentence's width.
    Size single = label->sizeThatFits({ 100, 0 });
    EXPECT_EQ(single, measured(1, unlimited));
    EXPECT_GT(single.width, 100);

    // Zero lines means no limit, so the text wraps as often as the width asks.
    label->setNumberOfLines(0);
    Size wrapped = label->sizeThatFits({ 100, 0 });
    EXPECT_EQ(wrapped, measured(0, 100));
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 3 * single.height);

    label->setNumberOfLines(2);
    Size two = label->sizeThatFits({ 100, 0 });
    EXPECT_EQ(two, measured(2, 100));
    EXPECT_GT(two.height, single.height);
    EXPECT_LT(two.height, wrapped.height);

    // Whole pixels of the screen; the intrinsic size wraps at the preferred width.
    EXPECT_EQ(std::fmod(two.height * Screen::main().scale(), 1.0), 0.0);
    label->setPreferredMaxLayoutWidth(100);
    EXPECT_EQ(label->intrinsicContentSize(), two);

    // The text sits centred in the height of the bounds.
    Rect textRect = label->textRectForBounds({ 0, 0, 100, 200 });
    // The middle of a height of 200 is 100; half a point allows for rounding to pixels.
    EXPECT_NEAR(textRect.midY(), 100, 0.5);
    EXPECT_DOUBLE_EQ(textRect.width(), 100);

    label->setText("");
    EXPECT_EQ(label->sizeThatFits({ 100, 0 }), (Size {}));
}

} // namespace
