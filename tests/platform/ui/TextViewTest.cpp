/*
 * Drives a text view the way a user does, with keys, edit actions, taps and presses, then reads
 * back its text, selection, size, scroll offset and rendered pixels. The fixture puts one view in
 * a key window, and a recording delegate and two keyboard observers note what is reported and in
 * which order. Keyboard, application, touch dispatcher and clipboard are shared by the whole
 * process, so they are reset before and after each test. Tests that type make the view first
 * responder beforehand, because the keyboard sends its input to the focused view.
 */
#include "platform/ui/TextView.h"

#include "platform/base/NotificationCenter.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/SelectionMenuView.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::Keyboard;
using ui::TextRange;

// Records a text view's reports; confirms on a typed line break like a form's textarea can.
class RecordingTextViewDelegate : public ui::TextViewDelegate {
public:
    std::vector<std::string> log;
    // The answer to a typed line break: false lets it into the text, true turns it down.
    bool refuseNewline = false;

    // Asked before the edit, so "newline" stands in the log ahead of the change it leads to. Only
    // a replacement of exactly "\n" is logged or refused. Pasted text such as "x\ny" passes,
    // whatever refuseNewline says.
    bool textViewShouldChangeTextInRange(ui::TextView&, const TextRange&, const std::string& text) override
    {
        if (text == "\n") {
            log.push_back("newline");
            return !refuseNewline;
        }
        return true;
    }
    // Logs the text as it is after the edit, so one log shows both the order of the reports and
    // the state at each.
    void textViewDidChange(ui::TextView& view) override { log.push_back("change " + view.text()); }
    void textViewDidBeginEditing(ui::TextView&) override { log.push_back("didBegin"); }
    void textViewDidEndEditing(ui::TextView&) override { log.push_back("didEnd"); }
};

class TextViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::Application::shared().resetForTesting();
        ui::TouchDispatcher::shared().resetForTesting();
        Keyboard::shared().resetForTesting();
        auto& clipboard = device::SimulatedDevice::shared().clipboard();
        clipboard.reset();
        // Keeps copies inside the simulated device, so the tests neither read nor overwrite the
        // clipboard of the machine they run on.
        clipboard.setUsesSystemClipboard(false);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        view = ui::TextView::create({ 20, 100, 200, 120 });
        window->addSubview(view);
        delegate = std::make_shared<RecordingTextViewDelegate>();
        view->setDelegate(delegate);
        // Both observers are registered under the fixture's address and capture it, so TearDown
        // has to remove them before the fixture is destroyed.
        for (const char* name : { ui::KeyboardWillShowNotification, ui::KeyboardWillHideNotification }) {
            base::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const base::Notification& note) {
                    notes.push_back(note.name());
                    // Holds the height from the latest notification of either kind, so a hide
                    // overwrites what the show reported.
                    keyboardHeight = note.userInfo()[ui::KeyboardFrameEndUserInfoKey]["height"].get<double>();
                });
        }
    }
    // The observers go first, so nothing posted while the view gives up focus reaches this
    // fixture. The view resigns while its window and the keyboard are still in place, and the
    // shared objects are reset once both pointers are released.
    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObservers(this);
        if (view)
            view->resignFirstResponder();
        view.reset();
        window.reset();
        Keyboard::shared().resetForTesting();
        device::SimulatedDevice::shared().clipboard().reset();
        ui::TouchDispatcher::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // Sends one UTF-16 unit per key press, so "ab" arrives as two edits with two change reports.
    // Use it for characters that fit in a single unit: one above U+FFFF would arrive as two halves
    // of a pair.
    void type(const std::string& text)
    {
        std::u16string units = ui::utf16FromUTF8(text);
        for (char16_t unit : units)
            EXPECT_TRUE(Keyboard::shared().typeText(ui::utf8FromUTF16(std::u16string(1, unit))));
    }

    // Renders at scale 2, so a point (x, y) is found at pixel (2x, 2y). A PNG is written only if
    // the environment variable names a folder, and a failed write then fails the test.
    std::shared_ptr<ui::Image> render(ui::View& target, const std::string& name)
    {
        auto image = ui::Renderer::render(target, 2);
        if (const char* folder = std::getenv("XQ_RENDER_OUTPUT")) {
            EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(folder) + "/" + name + ".png"));
        }
        return image;
    }

    // Declared ahead of the window, view and delegate, so it is destroyed after them.
    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextView> view;
    std::shared_ptr<RecordingTextViewDelegate> delegate;
    std::vector<std::string> notes;
    double keyboardHeight = 0;
};

TEST_F(TextViewTest, TypingEditsAtTheCaretAndReturnInsertsALineBreak)
{
    ASSERT_TRUE(view->becomeFirstResponder());
    EXPECT_EQ(notes, (std::vector<std::string> { ui::KeyboardWillShowNotification }));
    EXPECT_DOUBLE_EQ(keyboardHeight, Keyboard::shared().height());
    // Drops the report of the view gaining focus, so the log compared below holds the typing
    // alone.
    delegate->log.clear();
    type("ab");
    Keyboard::shared().pressReturn();
    type("c");
    EXPECT_EQ(view->text(), "ab\nc");
    EXPECT_EQ(delegate->log,
        (std::vector<std::string> { "change a", "change ab", "newline", "change ab\n", "change ab\nc" }));
    EXPECT_EQ(view->numberOfLines(), 2);

    // Up goes to the line above, at about the same place.
    Keyboard::shared().pressArrow(ui::CaretDirection::Up);
    // The caret stood at 4, behind the c, which is one letter into line two. One letter into line
    // one is location 1, so the backspace that follows removes the a.
    EXPECT_EQ(view->selectedRange(), (TextRange { 1, 0 }));
    Keyboard::shared().pressBackspace();
    EXPECT_EQ(view->text(), "b\nc");

    // A delegate that takes the line break as a confirmation refuses it.
    delegate->refuseNewline = true;
    Keyboard::shared().pressReturn();
    EXPECT_EQ(view->text(), "b\nc");

    // Typing over a selection replaces it.
    view->setSelectedRange({ 0, 3 });
    // Location 0 with length 3 covers "b\nc" whole, line break included, so one key leaves just
    // the z.
    type("z");
    EXPECT_EQ(view->text(), "z");

    ASSERT_TRUE(view->resignFirstResponder());
    // Moves the time by nothing, but gives work that is already due its turn before the hide
    // notification is checked.
    clock.advance(0);
    EXPECT_EQ(notes.back(), ui::KeyboardWillHideNotification);
    EXPECT_EQ(delegate->log.back(), "didEnd");
}

TEST_F(TextViewTest, TheFittingHeightGrowsWithTheLines)
{
    // The height of 0 sets no limit here: the view answers with the height it needs at a width of
    // 200.
    auto height = [this] { return view->sizeThatFits({ 200, 0 }).height; };
    double one = height();
    double lineHeight = view->font() ? view->font()->lineHeight() : ui::Font::systemFont(17)->lineHeight();
    // An empty view is still one line tall, with an inset of 8 above and below it.
    EXPECT_NEAR(one, 8 + lineHeight + 8, 1);
    struct Case {
        const char* text;
        int lines;
    };
    const Case cases[] = {
        { "one", 1 },
        { "one\ntwo", 2 },
        { "one\ntwo\nthree", 3 },
        // Wrapped at the width: a long line takes several.
        { "a line long enough to wrap at two hundred points of width, twice or more", 3 },
    };
    double last = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        view->setText(c.text);
        view->layoutIfNeeded();
        // A lower bound, because where the long line wraps depends on the font. The height check
        // below uses the count the view reports, so three lines give 16 + 3 * lineHeight.
        EXPECT_GE(view->numberOfLines(), c.lines);
        // The rows are ordered by growing text, so a height below the previous one means lines
        // were lost.
        EXPECT_GE(height(), last);
        EXPECT_NEAR(height(), 16 + view->numberOfLines() * lineHeight, 2);
        EXPECT_DOUBLE_EQ(view->contentSize().height, height());
        last = height();
    }

    // An empty view with a long placeholder is as tall as the placeholder.
    view->setText("");
    view->setPlaceholder("a placeholder long enough to wrap over more than one line of the view");
    // The placeholder must add at least one more line, with a point of slack for rounding.
    EXPECT_GT(height(), one + lineHeight - 1);
    // Once there is text the long placeholder no longer counts, and the height drops back to one
    // line.
    view->setText("x");
    EXPECT_NEAR(height(), one, 0.5);
}

TEST_F(TextViewTest, EditsScrollToKeepTheCaretInView)
{
    view->setFrame({ 20, 100, 200, 60 });
    ASSERT_TRUE(view->becomeFirstResponder());
    // Six lines with their breaks put "end" on line seven, far below the bottom of a frame 60
    // high, so the view has to scroll.
    for (int i = 0; i < 6; ++i) {
        type("line");
        Keyboard::shared().pressReturn();
    }
    type("end");
    // The caret and the bounds are compared directly, in the view's content coordinates. The
    // bounds move with the scroll offset, so no conversion is needed.
    ui::Rect caret = view->caretRect();
    ui::Rect visible = view->bounds();
    EXPECT_GT(view->contentOffset().y, 0);
    EXPECT_GE(caret.minY(), visible.minY());
    EXPECT_LE(caret.maxY(), visible.maxY());
}

TEST_F(TextViewTest, CopyAndPasteGoThroughTheClipboard)
{
    auto& clipboard = device::SimulatedDevice::shared().clipboard();
    view->setText("first\nsecond");
    ASSERT_TRUE(view->becomeFirstResponder());
    // "first\n" takes 6 units, so location 6 with length 6 selects "second".
    view->setSelectedRange({ 6, 6 });
    EXPECT_TRUE(view->performEditAction(ui::EditAction::Copy));
    EXPECT_EQ(clipboard.text(), "second");
    view->setSelectedRange({ 0, 0 });
    // This time the action goes to the keyboard, which has to pass it to the focused view. The
    // selection is empty, so the paste inserts and replaces nothing.
    EXPECT_TRUE(Keyboard::shared().performEditAction(ui::EditAction::Paste));
    EXPECT_EQ(view->text(), "secondfirst\nsecond");
    clipboard.setText("x\ny");
    // The first paste left the caret behind its text, at 6, so this one lands between "second" and
    // "first".
    view->performEditAction(ui::EditAction::Paste);
    EXPECT_EQ(view->text(), "secondx\nyfirst\nsecond");
}

TEST_F(TextViewTest, ATapFocusesAndALongPressShowsTheEditMenu)
{
    view->setText("some words");
    ui::TouchScript script(window);
    script.tap(ui::TouchScript::pointIn(*view, { 10, 15 }));
    ASSERT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The tap is 10 points from the left edge, near the first letter, so the caret may go to
    // either side of it.
    EXPECT_LE(view->selectedRange().location, 1u);

    device::SimulatedDevice::shared().clipboard().setText("pasted ");
    script.wait(1).longPress(ui::TouchScript::pointIn(*view, { 4, 15 }), 1);
    auto menu = view->editMenu();
    ASSERT_TRUE(menu);
    // Nothing is selected, so there is no entry for copying. The clipboard was filled before the
    // press, so Paste is offered.
    EXPECT_EQ(menu->titles(), (std::vector<std::string> { "Paste", "Select All" }));
    // The menu gives item rectangles in its own coordinates, while the script taps at window
    // points.
    ui::Rect entry = menu->convertRectToView(menu->itemRect(0), window.get());
    script.wait(1).tap(entry.center());
    // The press at x = 4 put the caret before the first letter, so the pasted text comes in front.
    // Choosing the entry also closes the menu.
    EXPECT_EQ(view->text(), "pasted some words");
    EXPECT_FALSE(view->editMenu());
}

TEST_F(TextViewTest, ThePlaceholderShowsOnlyWhileEmptyAndRendersWithText)
{
    auto root = ui::View::create({ 0, 0, 240, 200 });
    root->setBackgroundColor(ui::Color::white());
    auto placeholder = ui::TextView::create({ 10, 10, 220, 80 });
    placeholder->setPlaceholder("Say something");
    auto typed = ui::TextView::create({ 10, 100, 220, 90 });
    typed->setText("Several lines of text that wrap in the view, with a selection.");
    root->addSubview(placeholder);
    root->addSubview(typed);
    window->addSubview(root);
    EXPECT_TRUE(placeholder->isShowingPlaceholder());
    ASSERT_TRUE(typed->becomeFirstResponder());
    typed->setSelectedRange({ 8, 10 });
    root->layoutIfNeeded();
    auto image = render(*root, "textview-placeholder-text");
    ASSERT_TRUE(image);
    // Counts marked pixels in an area given in the root's points, doubled to match the render
    // scale. A pixel counts when its alpha is above 50 and at least one channel is below 200, so
    // the white background adds nothing.
    auto ink = [&](const ui::Rect& area) {
        int count = 0;
        for (int y = int(area.y() * 2); y < int(area.maxY() * 2); ++y)
            for (int x = int(area.x() * 2); x < int(area.maxX() * 2); ++x) {
                auto p = image->pixel(x, y);
                count += p.a > 50 && (p.r < 200 || p.g < 200 || p.b < 200);
            }
        return count;
    };
    EXPECT_GT(ink({ 10, 10, 220, 40 }), 0);
    EXPECT_GT(ink({ 10, 100, 220, 90 }), 0);
    placeholder->setText("now typed");
    EXPECT_FALSE(placeholder->isShowingPlaceholder());
}

} // namespace
