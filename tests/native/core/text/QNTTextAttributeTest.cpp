/*
 * Checks how text styles become font, spacing, shadow and decoration values, and how a label
 * measures and draws with them. The attribute tests feed style maps to setStyle and read the
 * results back, including the flag that tells whether layout is needed. Styles build up on one
 * attribute from call to call, so the order of the calls in a test matters. The label tests go
 * through _setStyle and then look at measured sizes or at the pixels of a rendered image.
 */
#include "native/core/text/QNTTextAttribute.h"
#include "native/core/text/QNTLabel.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>

// Spacing is derived from the gap between the font's line height and its point size. If a 20 point
// font had a line height of 24, the gap would be 4: "normal" gives 2, "1.5" gives 12, "36px" gives
// 36 - 24 = 12 and "150%" gives 3. "inherit" and "auto" come out like "normal".
TEST(QNTTextAttribute, LineHeightFormsAgainstTheMeasuredFont)
{
    auto font = ui::Font::systemFont(20);
    double gap = font->lineHeight() - font->pointSize();
    // With no gap, the normal, factor and percentage forms would all be 0 and the rows could not
    // tell them apart.
    ASSERT_GT(gap, 0);
    struct Case {
        const char* lineHeight;
        double spacing;
    };
    const Case cases[] = {
        { "normal", gap * 0.5 },
        { "1.5", gap * 2 * 1.5 },
        { "36px", 36 - font->lineHeight() },
        { "150%", gap * 0.5 / 100 * 150 },
        { "inherit", gap * 0.5 },
        { "auto", gap * 0.5 },
    };
    for (const auto& entry : cases) {
        // A new attribute for each row, so no spacing is carried over from the row before.
        QNTTextAttribute attribute;
        attribute.setFont(font);
        // Starts false, so a true afterwards was set by setStyle.
        bool needsLayout = false;
        attribute.setStyle({ { "lineHeight", entry.lineHeight } }, needsLayout);
        EXPECT_NEAR(attribute.lineSpacing(), entry.spacing, 1e-4) << entry.lineHeight;
        EXPECT_TRUE(needsLayout) << entry.lineHeight;
    }
}

TEST(QNTTextAttribute, PropertiesAndTheLayoutFlag)
{
    QNTTextAttribute attribute;
    // Starts true, so the check below shows that a colour on its own actively clears the flag.
    bool needsLayout = true;
    attribute.setStyle({ { "color", "red" } }, needsLayout);
    EXPECT_FALSE(needsLayout);
    EXPECT_EQ(attribute.foregroundColor(), ui::Color(1, 0, 0, 1));

    attribute.setStyle({ { "fontSize", "20px" }, { "fontWeight", "bold" } }, needsLayout);
    EXPECT_TRUE(needsLayout);
    EXPECT_EQ(attribute.font()->pointSize(), 20);
    EXPECT_NEAR(attribute.font()->weight(), 0.4, 0.05);

    // Without a textAlign, the rtl direction also moves the alignment to the right.
    attribute.setStyle({ { "direction", "rtl" } });
    EXPECT_EQ(attribute.textAlignment(), ui::TextAlignment::right);
    EXPECT_EQ(attribute.writingDirection(), std::vector<int> { QNTTextAttribute::RightToLeft });
    // The direction set by the earlier call still counts: override is combined with RightToLeft,
    // while the explicit textAlign replaces the alignment that came from the direction.
    attribute.setStyle({ { "unicodeBidi", "bidi-override" }, { "textAlign", "center" } });
    EXPECT_EQ(attribute.textAlignment(), ui::TextAlignment::center);
    EXPECT_EQ(attribute.writingDirection(),
        std::vector<int> { QNTTextAttribute::RightToLeft | QNTTextAttribute::Override });

    attribute.setStyle({ { "textShadow", "1px 1px red" } });
    ASSERT_TRUE(attribute.shadow());
    EXPECT_EQ(attribute.shadow()->offset, (ui::Size { 1, 1 }));
    EXPECT_EQ(attribute.shadow()->color, ui::Color(1, 0, 0, 1));
    // A new shadow replaces the old one whole: the red of the previous value does not survive when
    // no colour is given.
    attribute.setStyle({ { "textShadow", "1px 1px 2px" } });
    EXPECT_EQ(attribute.shadow()->blurRadius, 2);
    EXPECT_FALSE(attribute.shadow()->color);
    // One length is too few for a shadow, so the value is ignored and the blur of 2 stays.
    attribute.setStyle({ { "textShadow", "1px" } });
    EXPECT_EQ(attribute.shadow()->blurRadius, 2);
    attribute.setStyle({ { "textShadow", "none" } });
    EXPECT_FALSE(attribute.shadow());

    // Decorations add up over calls. An "overline" leaves the ones already set alone, and "none"
    // clears both.
    attribute.setStyle({ { "textDecoration", "underline" } });
    attribute.setStyle({ { "textDecoration", "line-through" } });
    EXPECT_TRUE(attribute.underline());
    EXPECT_TRUE(attribute.strikethrough());
    attribute.setStyle({ { "textDecoration", "overline" } });
    EXPECT_TRUE(attribute.underline());
    attribute.setStyle({ { "textDecoration", "none" } });
    EXPECT_FALSE(attribute.underline());
    EXPECT_FALSE(attribute.strikethrough());

    attribute.setStyle({ { "wordBreak", "break-all" } }, needsLayout);
    EXPECT_TRUE(needsLayout);
    EXPECT_EQ(attribute.lineBreakMode(), ui::LineBreakMode::charWrap);
    // The ellipsis takes over the line break mode that break-all has just set.
    attribute.setStyle(
        { { "textOverflow", "ellipsis" }, { "letterSpacing", "2px" }, { "textIndent", "12px" } });
    EXPECT_EQ(attribute.lineBreakMode(), ui::LineBreakMode::truncateTail);
    EXPECT_EQ(attribute.kern(), 2);
    EXPECT_EQ(attribute.firstLineHeadIndent(), 12);
}

TEST(QNTLabel, MeasuresWithTheLineSpacingAndLimitsLines)
{
    QNTLabel label;
    label.setText("A label whose text wraps onto more than one line in a narrow box");
    // "nowrap" limits the label to one line, and "normal" below lifts the limit, which is written
    // as 0.
    bool needsLayout = label._setStyle({ { "fontSize", "16px" }, { "whiteSpace", "nowrap" } });
    EXPECT_TRUE(needsLayout);
    EXPECT_EQ(label.numberOfLines(), 1);
    const ui::Font& font = *label.textAttribute().font();
    // DBL_MAX leaves the height open, so the 80 px width is the one real constraint.
    ui::Size single = label.sizeThatFits({ 80, DBL_MAX });
    EXPECT_TRUE(label.drawAfterLineSpacing());
    // A single line is measured with its line spacing added, then rounded up to a whole number;
    // drawAfterLineSpacing reports this case and is false for the wrapped text below.
    EXPECT_EQ(single.height, std::ceil(font.lineHeight() + label.pLineSpacing()));

    label._setStyle({ { "whiteSpace", "normal" }, { "lineHeight", "30px" } });
    EXPECT_EQ(label.numberOfLines(), 0);
    ui::Size wrapped = label.sizeThatFits({ 80, DBL_MAX });
    EXPECT_FALSE(label.drawAfterLineSpacing());
    EXPECT_GT(wrapped.height, 3 * font.lineHeight());
    EXPECT_LE(wrapped.width, 80);
    // The label remembers the height of its latest measurement.
    EXPECT_EQ(label.textHeight(), wrapped.height);

    // Copying gives nothing until selection has been enabled.
    EXPECT_FALSE(label.copyText());
    label.setUserSelectEnabled(true);
    EXPECT_EQ(label.copyText(), label.text());
}

TEST(QNTLabel, DrawsItsShadowAndDecoration)
{
    auto label = std::make_shared<QNTLabel>(ui::Rect(0, 0, 200, 40));
    label->setBackgroundColor(ui::Color::white());
    label->setText("Shadow");
    label->_setStyle({ { "fontSize", "24px" }, { "color", "black" }, { "textShadow", "3px 3px red" },
        { "textDecoration", "underline" } });
    auto image = ui::Renderer::render(*label, 1);
    ASSERT_TRUE(image);
    auto directory = std::filesystem::path(XQ_BINARY_DIR) / "test-output" / "native-text";
    // Does nothing when the directory is already there, so repeated runs are fine.
    std::filesystem::create_directories(directory);
    image->writePNG((directory / "label-shadow.png").string());
    int reddish = 0;
    int dark = 0;
    for (int y = 0; y < image->pixelHeight(); ++y) {
        for (int x = 0; x < image->pixelWidth(); ++x) {
            ui::PixelRGBA pixel = image->pixel(x, y);
            // The thresholds leave out most blended edge pixels; shadow and glyphs are each
            // counted by their solid ink.
            if (pixel.r > 200 && pixel.g < 80 && pixel.b < 80)
                ++reddish;
            if (pixel.r < 60 && pixel.g < 60 && pixel.b < 60)
                ++dark;
        }
    }
    EXPECT_GT(reddish, 20);
    EXPECT_GT(dark, 20);

    // The underline is a row of ink below the glyphs, across the text: found by drawing the text
    // with and without it ("Shadow" has no descender, so nothing else of it reaches that low).
    auto drawn = [](bool underline) {
        // Everything but the decoration is the same in both drawings, so the ink bounds of the
        // bare one hold for the underlined one.
        auto plainLabel = std::make_shared<QNTLabel>(ui::Rect(0, 0, 200, 40));
        plainLabel->setBackgroundColor(ui::Color::white());
        plainLabel->setText("Shadow");
        plainLabel->_setStyle({ { "fontSize", "24px" }, { "color", "black" },
            { "textDecoration", underline ? "underline" : "none" } });
        return ui::Renderer::render(*plainLabel, 1);
    };
    auto bare = drawn(false);
    auto underlined = drawn(true);
    ASSERT_TRUE(bare && underlined);
    auto darkAt = [](const ui::Image& picture, int x, int y) {
        ui::PixelRGBA pixel = picture.pixel(x, y);
        return pixel.r < 100 && pixel.g < 100 && pixel.b < 100;
    };
    // The start values are out of range on purpose: the first dark pixel replaces them, and a
    // glyphBottom still at -1 means that no ink was found.
    int glyphBottom = -1, left = bare->pixelWidth(), right = -1;
    for (int y = 0; y < bare->pixelHeight(); ++y) {
        for (int x = 0; x < bare->pixelWidth(); ++x) {
            if (darkAt(*bare, x, y)) {
                // Rows are visited downwards, so the last assignment is the lowest row with ink.
                glyphBottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(glyphBottom, 0);
    int underlineRow = -1;
    for (int y = glyphBottom + 1; y < underlined->pixelHeight() && underlineRow < 0; ++y) {
        int across = 0;
        for (int x = left; x <= right; ++x)
            across += darkAt(*underlined, x, y);
        // More than 80% of the text's width must be dark. For ink 90 columns wide the limit is 90
        // * 8 / 10 = 72, so 73 dark columns are needed.
        if (across > (right - left + 1) * 8 / 10)
            underlineRow = y;
    }
    // A row that was never found stays at -1, which the upper bound below would accept; this check
    // is the one that catches it.
    EXPECT_GT(underlineRow, glyphBottom)
        << "no row of ink below the glyphs (their ink ends at row " << glyphBottom << ")";
    EXPECT_LT(underlineRow, glyphBottom + 8);
}
