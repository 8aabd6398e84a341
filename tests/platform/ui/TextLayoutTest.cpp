/*
 * Feeds text, fonts and wrapping options to a layout and checks the size, line count and
 * truncation it answers for a given box. A test sets up the layout first and then asks three
 * questions with the same constraint, so the answers have to agree with one another. Tables of
 * cases run through one loop, with a trace that names the failing row. Expected heights in the
 * wrapping table are multiples of the font's own line height, while one test pins recorded sizes.
 * The last test asks a used layout and new ones about the same box, so a kept result may not
 * differ from a fresh one.
 */
#include "platform/ui/TextLayout.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace ui;

namespace {

// Stands for no limit. It is the largest finite double, not infinity, so a check such as width <
// 1e6 can tell it from a real limit.
constexpr double unlimited = std::numeric_limits<double>::max();
const std::string pangram = "The quick brown fox jumps over the lazy dog and keeps running far away";

} // namespace

// Recorded from the fixed fonts; a change here means measurements moved for every page.
TEST(TextLayoutTest, MeasuresExactlyTheRecordedSizes)
{
    struct Case {
        std::shared_ptr<Font> font;
        std::string text;
        double width;
        double height;
    };
    // Sizes are counts of 1/1024 point, which a double holds exactly because 1024 is a power of
    // two: 91347 / 1024.0 is 89.2060546875. The row of three Chinese characters at size 16 comes
    // to 3 * 16 = 48.
    std::vector<Case> cases {
        { Font::systemFont(16), "Hello, world", 91347 / 1024.0, 19828 / 1024.0 },
        { Font::systemFont(17), "Hello, world", 97053 / 1024.0, 21068 / 1024.0 },
        { Font::boldSystemFont(14), "Hello, world", 82699 / 1024.0, 17350 / 1024.0 },
        { Font::systemFont(14, FontWeight::medium), "Hello, world", 80859 / 1024.0, 17350 / 1024.0 },
        { Font::systemFont(16), "加载中", 48, 19208 / 1024.0 },
        { Font::systemFont(16), "请稍候...", 62697 / 1024.0, 19828 / 1024.0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.font->fontName() + " " + c.text);
        // The second run uses a new layout with the same font object, so anything the font keeps
        // from the first run must not change the numbers.
        for (int run = 0; run < 2; ++run) {
            TextLayout layout;
            layout.setFont(c.font);
            layout.setText(c.text);
            Size size = layout.sizeThatFits({ unlimited, unlimited });
            // This comparison allows just a few units in the last place, so a shift of a single
            // 1/1024 fails.
            EXPECT_DOUBLE_EQ(size.width, c.width);
            EXPECT_DOUBLE_EQ(size.height, c.height);
            EXPECT_EQ(layout.lineCount({ unlimited, unlimited }), 1);
            EXPECT_FALSE(layout.isTruncated({ unlimited, unlimited }));
        }
    }
}

TEST(TextLayoutTest, WrapsAndLimitsLines)
{
    auto font = Font::systemFont(16);
    double line = font->lineHeight();
    struct Case {
        std::string name;
        std::string text;
        LineBreakMode mode;
        int numberOfLines;
        Size constraint;
        int lines;
        bool truncated;
    };
    // A width of 0 sets no limit and gives one line, and numberOfLines 0 sets no line limit. The
    // height row offers 2.5 line heights, which hold 2 whole lines. A height of 3 holds none, yet
    // one line is kept and the text counts as truncated. Empty text has 0 lines and so a height of
    // 0.
    std::vector<Case> cases {
        { "no width: one line", pangram, LineBreakMode::wordWrap, 0, { 0, 0 }, 1, false },
        { "words wrap at 100", pangram, LineBreakMode::wordWrap, 0, { 100, unlimited }, 7, false },
        { "line limit", pangram, LineBreakMode::wordWrap, 2, { 100, unlimited }, 2, true },
        { "height limit", pangram, LineBreakMode::truncateTail, 0, { 100, 2.5 * line }, 2, true },
        { "height below one line keeps one", pangram, LineBreakMode::wordWrap, 0, { 100, 3 }, 1, true },
        { "tail truncation", pangram, LineBreakMode::truncateTail, 1, { 100, unlimited }, 1, true },
        { "head truncation", pangram, LineBreakMode::truncateHead, 1, { 100, unlimited }, 1, true },
        { "middle truncation", pangram, LineBreakMode::truncateMiddle, 3, { 100, unlimited }, 3, true },
        { "single clipped line", pangram, LineBreakMode::clip, 1, { 100, unlimited }, 1, true },
        { "fits: not truncated", "Short", LineBreakMode::truncateTail, 1, { 100, unlimited }, 1, false },
        { "line breaks", "a\nb\nc", LineBreakMode::wordWrap, 0, { unlimited, unlimited }, 3, false },
        { "line breaks limited", "a\nb\nc", LineBreakMode::truncateTail, 2, { unlimited, unlimited }, 2,
            true },
        { "long word breaks", "Supercalifragilisticexpialidocious", LineBreakMode::wordWrap, 0,
            { 100, unlimited }, 3, false },
        { "chars wrap", "Supercalifragilisticexpialidocious", LineBreakMode::charWrap, 0, { 100, unlimited },
            3, false },
        { "empty text", "", LineBreakMode::wordWrap, 0, { 100, unlimited }, 0, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayout layout;
        layout.setFont(font);
        layout.setText(c.text);
        layout.setLineBreakMode(c.mode);
        layout.setNumberOfLines(c.numberOfLines);
        Size size = layout.sizeThatFits(c.constraint);
        EXPECT_EQ(layout.lineCount(c.constraint), c.lines);
        EXPECT_EQ(layout.isTruncated(c.constraint), c.truncated);
        // Only the lines that are kept count: with a limit of 2 the pangram measures 2 * line,
        // although it needs 7 lines at this width.
        EXPECT_NEAR(size.height, c.lines * line, 0.001);
        // Leaves out rows without a real width limit. With 0 the check would fail for visible
        // text, and with the unlimited value it would prove nothing.
        if (c.constraint.width > 0 && c.constraint.width < 1e6) {
            EXPECT_LE(size.width, c.constraint.width);
        }
    }
}

TEST(TextLayoutTest, WordWrapKeepsWordsWhole)
{
    TextLayout layout;
    layout.setFont(Font::systemFont(16));
    layout.setText("aaaa aaaa");
    TextLayout single;
    single.setFont(Font::systemFont(16));
    single.setText("aaaa");
    double aaaa = single.sizeThatFits({ unlimited, unlimited }).width;
    // Room for "aaaa a" but not for both words: the space hangs at the wrap and takes no width.
    Size room { aaaa * 1.25 + 5, unlimited };
    // For a word 36 wide the room is 36 * 1.25 + 5 = 50: the word, one more letter of 9, and 5 for
    // the space. Both words need more than 72, so the second one moves down whole.
    EXPECT_EQ(layout.lineCount(room), 2);
    EXPECT_DOUBLE_EQ(layout.sizeThatFits(room).width, aaaa);

    // The layout has already answered for word wrap, so changing the mode must make it lay the
    // text out again.
    layout.setLineBreakMode(LineBreakMode::charWrap);
    EXPECT_EQ(layout.lineCount(room), 2);
    EXPECT_GT(layout.sizeThatFits(room).width, aaaa * 1.25) << "the space and an a fill line one";
}

TEST(TextLayoutTest, SpacingIndentAndKernChangeTheBox)
{
    auto font = Font::systemFont(16);
    TextLayout layout;
    layout.setFont(font);
    layout.setText("one\ntwo\nthree");
    Size plain = layout.sizeThatFits({ unlimited, unlimited });
    layout.setLineSpacing(4);
    Size spaced = layout.sizeThatFits({ unlimited, unlimited });
    // Three lines have two gaps, so a spacing of 4 adds 8.
    EXPECT_NEAR(spaced.height, plain.height + 2 * 4, 0.001) << "spacing goes between lines only";
    // A negative spacing becomes 0, so lines can't be pulled into each other and the measurements
    // below start without spacing.
    layout.setLineSpacing(-3);
    EXPECT_DOUBLE_EQ(layout.lineSpacing(), 0);

    layout.setText("indent");
    double width = layout.sizeThatFits({ unlimited, unlimited }).width;
    layout.setFirstLineHeadIndent(10);
    EXPECT_NEAR(layout.sizeThatFits({ unlimited, unlimited }).width, width + 10, 0.001);
    // Taken back before the kern is set, so that the next width differs from the plain one by the
    // kern alone.
    layout.setFirstLineHeadIndent(0);
    layout.setKern(2);
    // The 6 letters of "indent" have 5 gaps, which at 2 points each add 10. Nothing is added after
    // the last letter.
    EXPECT_NEAR(layout.sizeThatFits({ unlimited, unlimited }).width, width + 5 * 2, 0.01)
        << "between letters";
}

TEST(TextLayoutTest, InvalidUTF8IsRepaired)
{
    TextLayout layout;
    // The bytes 0xff and 0xfe can't occur in valid UTF-8. No font is set either, so the layout has
    // to measure with its default.
    layout.setText(std::string("ab\xff\xfe", 4));
    EXPECT_EQ(layout.lineCount({ unlimited, unlimited }), 1);
    EXPECT_GT(layout.sizeThatFits({ unlimited, unlimited }).width, 0);
}

// A label measures its text, takes that size and draws in it: the same lines must come out.
TEST(TextLayoutTest, TheMeasuredSizeHoldsTheSameLines)
{
    struct Case {
        std::string text;
        LineBreakMode mode;
        int numberOfLines;
    };
    std::vector<Case> cases {
        { pangram, LineBreakMode::wordWrap, 0 },
        { pangram, LineBreakMode::charWrap, 0 },
        { pangram, LineBreakMode::truncateTail, 2 },
        { pangram, LineBreakMode::truncateMiddle, 1 },
        { pangram, LineBreakMode::clip, 1 },
        { "页面内容显示在这里，文字会自动换行。", LineBreakMode::wordWrap, 0 },
        { "one\ntwo words here", LineBreakMode::wordWrap, 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(static_cast<int>(c.mode)));
        TextLayout layout;
        layout.setFont(Font::systemFont(15));
        layout.setText(c.text);
        layout.setLineBreakMode(c.mode);
        layout.setNumberOfLines(c.numberOfLines);
        Size constraint { 120, unlimited };
        Size measured = layout.sizeThatFits(constraint);
        int lines = layout.lineCount(constraint);
        bool truncated = layout.isTruncated(constraint);
        // The exact size leaves no spare room, so a tiny rounding error in the comparison could
        // push a word to another line. The rounded one is what a view aligned to whole points
        // would take.
        for (Size size : { measured, Size { std::ceil(measured.width), std::ceil(measured.height) } }) {
            TextLayout fresh;
            fresh.setFont(Font::systemFont(15));
            fresh.setText(c.text);
            fresh.setLineBreakMode(c.mode);
            fresh.setNumberOfLines(c.numberOfLines);
            EXPECT_EQ(fresh.lineCount(size), lines)
                << "laid out anew in " << size.width << " x " << size.height;
            EXPECT_EQ(layout.lineCount(size), lines) << "the kept layout";
            // A row cut by its line limit must still report truncation in a box that is just as
            // tall as the lines it kept.
            EXPECT_EQ(layout.isTruncated(size), truncated);
            // Compared with the first measurement and not with the box, since the rounded box can
            // be almost a point taller than the text.
            EXPECT_NEAR(layout.sizeThatFits(size).height, measured.height, 0.001);
        }
    }
}
