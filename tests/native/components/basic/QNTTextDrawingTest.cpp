// What text components draw: the writing direction of the style, blurred shadows, and text laid
// out again at its frame when the frame's width changes. Probed in rendered pixels.
#include "native/components/basic/QNTTextComponent.h"
#include "tests/native/components/ComponentPageTest.h"

#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace {

using xqtest::colourAt;

bool isDark(const std::string& colour)
{
    auto channel = [&](int i) { return std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16); };
    return channel(0) < 100 && channel(1) < 100 && channel(2) < 100;
}

bool isReddish(const std::string& colour)
{
    auto channel = [&](int i) { return std::stoi(colour.substr(1 + 2 * i, 2), nullptr, 16); };
    return channel(0) - channel(1) > 25 && channel(0) - channel(2) > 25;
}

// The first x (left to right, half-point steps) in the rows y0 to y1 where `test` holds.
std::optional<double> firstX(const ui::Image& image, double x0, double x1, double y0, double y1,
    const std::function<bool(const std::string&)>& test)
{
    for (double x = x0; x < x1; x += 0.5)
        for (double y = y0; y < y1; y += 0.5)
            if (test(colourAt(image, x, y)))
                return x;
    return std::nullopt;
}

std::optional<double> lastX(const ui::Image& image, double x0, double x1, double y0, double y1,
    const std::function<bool(const std::string&)>& test)
{
    for (double x = x1; x > x0; x -= 0.5)
        for (double y = y0; y < y1; y += 0.5)
            if (test(colourAt(image, x, y)))
                return x;
    return std::nullopt;
}

} // namespace

class TextDrawingTest : public xqtest::ComponentPageTest {
protected:
    std::shared_ptr<QNTTextComponent> text(const std::string& id)
    {
        return std::dynamic_pointer_cast<QNTTextComponent>(component(id));
    }
    // The component's frame in the page view's coordinates.
    ui::Rect frameOf(const std::string& id)
    {
        auto view = component(id)->view();
        return view->convertRectToView(view->bounds(), m_page->pageView().get());
    }
};

// "W" and a run of full stops, left-aligned: left to right the letter comes first; right to left
// the stops, which take the paragraph's direction, come before it (with an override, the whole
// text runs backwards), so the first ink in the letter's upper half lies well right of the first
// ink at all.
TEST_F(TextDrawingTest, RightToLeftTextRunsFromTheRight)
{
    loadBody(R"(
        ['ltr', 'rtl', 'rtl; unicode-bidi: bidi-override'].forEach(function (direction, i) {
            body.appendChild(document.createElement('text', { id: ['ltr', 'rtl', 'override'][i], text: 'W.....',
                style: 'width: 200px; font-size: 24px; color: #000000; text-align: left; direction: ' + direction }));
        });)");
    frame();
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(XQ_BINARY_DIR) + "/native-text-direction.png"));
    for (const char* id : { "ltr", "rtl", "override" }) {
        ui::Rect box = frameOf(id);
        double top = box.y();
        double middle = box.y() + box.height() * 0.45;
        auto anyInk = firstX(*image, box.x(), box.maxX(), top, box.maxY(), isDark);
        auto upperInk = firstX(*image, box.x(), box.maxX(), top, middle, isDark);
        ASSERT_TRUE(anyInk && upperInk) << id;
        if (std::string(id) == "ltr")
            EXPECT_LT(*upperInk - *anyInk, 3) << id;
        else
            EXPECT_GT(*upperInk - *anyInk, 12) << id;
    }
    EXPECT_EQ(text("rtl")->label()->text(), "W.....");
}

// A shadow with a blur radius spreads beyond the letters; one without stays under them.
TEST_F(TextDrawingTest, AShadowBlurSpreadsBeyondTheLetters)
{
    loadBody(R"(
        body.appendChild(document.createElement('text', { id: 'blurred', text: 'HH',
            style: 'width: 200px; font-size: 30px; color: #000000; text-shadow: 0 0 8px #ff0000' }));
        body.appendChild(document.createElement('text', { id: 'sharp', text: 'HH',
            style: 'width: 200px; font-size: 30px; color: #000000; text-shadow: 0 0 #ff0000' }));)");
    frame();
    ASSERT_EQ(text("blurred")->label()->textAttribute().shadow()->blurRadius, 8);
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(XQ_BINARY_DIR) + "/native-text-shadow.png"));
    for (const char* id : { "blurred", "sharp" }) {
        ui::Rect box = frameOf(id);
        double middle = box.y() + box.height() / 2;
        auto inkEnd = lastX(*image, box.x(), box.maxX(), box.y(), box.maxY(), isDark);
        ASSERT_TRUE(inkEnd) << id;
        std::string beside = colourAt(*image, *inkEnd + 3, middle);
        if (std::string(id) == "blurred")
            EXPECT_TRUE(isReddish(beside)) << id << " " << beside;
        else
            EXPECT_FALSE(isReddish(beside)) << id << " " << beside;
    }
}

// A text whose box narrows again to a width the layout measured before (so the layout reuses
// that measurement) is laid out at its frame: all its lines are drawn, not as many as the wider
// frame had.
TEST_F(TextDrawingTest, ATextIsMeasuredAgainWhenItsFrameWidthChanges)
{
    loadBody(R"(
        els.box = document.createElement('view', { id: 'box', style: 'width: 100px; align-items: flex-start' });
        els.box.appendChild(document.createElement('text', { id: 't', text: 'one two three four five six',
            style: 'color: #000000' }));
        body.appendChild(els.box);)");
    auto t = text("t");
    ASSERT_TRUE(t);
    double narrowHeight = t->calculatedFrame().size.height;
    eval("els.box.setStyle('width: 375px; align-items: flex-start')");
    frame();
    ASSERT_LT(t->calculatedFrame().size.height, narrowHeight);
    auto wide = ui::Renderer::render(*m_page->pageView(), 2); // drawn wide once
    eval("els.box.setStyle('width: 100px; align-items: flex-start')");
    frame();
    ASSERT_EQ(t->calculatedFrame().size.height, narrowHeight);
    auto image = ui::Renderer::render(*m_page->pageView(), 2);
    ASSERT_TRUE(image);
    EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(XQ_BINARY_DIR) + "/native-text-remeasured.png"));
    EXPECT_EQ(t->label()->textHeight(), narrowHeight);
    // Ink in the last line of the frame.
    ui::Rect box = frameOf("t");
    double lineHeight = t->label()->textAttribute().font()->lineHeight();
    EXPECT_TRUE(firstX(*image, box.x(), box.maxX(), box.maxY() - lineHeight, box.maxY(), isDark))
        << "the last line is not drawn";
}

// "font-variant: small-caps" draws lower-case letters as capitals of a smaller size: in pixels,
// the ink of "hyp" no longer spans the ascender of "h" and the descenders of "y" and "p"; it is
// as tall as capitals of a smaller size, shorter than "HYP".
TEST_F(TextDrawingTest, SmallCapsDrawLowerCaseLettersAsSmallCapitals)
{
    loadBody(R"(
        [['plain', 'hyp', ''], ['small', 'hyp', 'font-variant: small-caps; '], ['capitals', 'HYP', '']]
            .forEach(function (c) {
                body.appendChild(document.createElement('text', { id: c[0], text: c[1],
                    style: c[2] + 'width: 300px; font-size: 48px; color: #000000' }));
            });)");
    frame();
    ASSERT_TRUE(text("small")->label()->textAttribute().font()->isSmallCaps());
    EXPECT_FALSE(text("plain")->label()->textAttribute().font()->isSmallCaps());
    auto image = ui::Renderer::render(*m_page->pageView(), 1);
    ASSERT_TRUE(image);
    EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(XQ_BINARY_DIR) + "/native-text-small-caps.png"));
    struct InkRows {
        int top = -1;
        int bottom = -1;
        int height() const { return bottom - top + 1; }
    };
    auto inkOf = [&](const std::string& id) {
        ui::Rect box = frameOf(id);
        InkRows rows;
        for (int y = static_cast<int>(box.y()); y < static_cast<int>(box.maxY()); ++y) {
            for (int x = static_cast<int>(box.x()); x < static_cast<int>(box.maxX()); ++x) {
                if (isDark(colourAt(*image, x, y))) {
                    if (rows.top < 0)
                        rows.top = y - static_cast<int>(box.y());
                    rows.bottom = y - static_cast<int>(box.y());
                    break;
                }
            }
        }
        return rows;
    };
    InkRows plain = inkOf("plain"), small = inkOf("small"), capitals = inkOf("capitals");
    ASSERT_GE(plain.top, 0);
    ASSERT_GE(small.top, 0);
    ASSERT_GE(capitals.top, 0);
    std::cout << "ink rows (top..bottom): plain " << plain.top << ".." << plain.bottom << ", small caps "
              << small.top << ".." << small.bottom << ", capitals " << capitals.top << ".." << capitals.bottom
              << "\n";
    // Lower-case letters reach from the ascender of "h" to the descenders of "y" and "p": taller
    // than the capitals. Drawn as small capitals they are capitals again, smaller ones: shorter
    // than "HYP" (no descender, no ascender) and more than half its height.
    EXPECT_GT(plain.height(), capitals.height() + 6);
    EXPECT_LT(small.height(), capitals.height() - 3);
    EXPECT_GT(small.height(), capitals.height() * 6 / 10);
    // The line keeps the height of the font's own size.
    EXPECT_EQ(frameOf("small").height(), frameOf("capitals").height());
}
