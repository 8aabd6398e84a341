/*
 * Drives a single-line text field through the shared keyboard, scripted touches and the simulated
 * clipboard, then checks its text, selection, notifications and rendered pixels. The keyboard,
 * application, touch dispatcher and clipboard are process-wide, so the fixture resets them before
 * and after a test to stop state leaking between tests. Keystrokes reach whichever field is first
 * responder, so a test focuses a field before it types. Edits then pass through the delegate,
 * which may refuse them or put in its own text, and the fixture counts the changes and records the
 * notifications that follow. After focus is given up, the manual clock is advanced before the
 * keyboard is expected to be gone.
 */
#include "platform/ui/TextField.h"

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
using ui::TextField;
using ui::TextRange;

// Records what a field asks and tells, and limits or filters edits like a form's input.
class RecordingFieldDelegate : public ui::TextFieldDelegate {
public:
    // Calls in the order they arrive; an edit is logged with its replacement text before any limit
    // or filter applies, so refused edits appear too.
    std::vector<std::string> log;
    size_t maxLength = 0; // in UTF-16 units; 0: no limit
    bool refuseDigits = false;
    // The answer given to the Return key; false stops the primary action from firing.
    bool returns = true;

    // Has three outcomes: true lets the field make the edit itself, false alone drops it, and
    // false after setText leaves the shortened text in place. In that last case the field reports
    // no change, because setText does not count as a user edit.
    bool textFieldShouldChangeCharactersInRange(
        TextField& field, const TextRange& range, const std::string& replacement) override
    {
        log.push_back("change " + replacement);
        if (refuseDigits && replacement.find_first_of("0123456789") != std::string::npos)
            return false;
        if (!maxLength)
            return true;
        // The range and the limit count UTF-16 units, so the sums and the replacement are done on
        // UTF-16 text, not on UTF-8 bytes.
        std::u16string text = ui::utf16FromUTF8(field.text());
        std::u16string inserted = ui::utf16FromUTF8(replacement);
        // Room left once the replaced range is gone. With a limit of 5, an empty field and 8 units
        // pasted, it is 5; with a limit of 3 and "abc" unselected, it is 0. The inner min keeps
        // the unsigned subtraction from wrapping when the remaining text is already over the
        // limit.
        size_t room = maxLength - std::min(maxLength, text.size() - range.length);
        if (inserted.size() <= room)
            return true;
        // Takes what fits, as the platform's fields are made to.
        text.replace(range.location, range.length, inserted.substr(0, room));
        field.setText(ui::utf8FromUTF16(text));
        return false;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldReturn(TextField&) override
    {
        log.push_back("shouldReturn");
        return returns;
    }
};

class TextFieldTest : public testing::Test {
protected:
    // Gives a test an empty, unfocused field in a key window, with the shared objects back in
    // their starting state and the clipboard kept off the system's own.
    void SetUp() override
    {
        ui::Application::shared().resetForTesting();
        ui::TouchDispatcher::shared().resetForTesting();
        Keyboard::shared().resetForTesting();
        auto& clipboard = device::SimulatedDevice::shared().clipboard();
        clipboard.reset();
        clipboard.setUsesSystemClipboard(false);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        field = TextField::create({ 20, 100, 200, 32 });
        window->addSubview(field);
        for (const char* name : { ui::KeyboardWillShowNotification, ui::KeyboardWillHideNotification,
                 ui::TextFieldTextDidBeginEditingNotification, ui::TextFieldTextDidChangeNotification,
                 ui::TextFieldTextDidEndEditingNotification }) {
            // Registered under this, the key TearDown uses to remove the observers. No sender is
            // named, so notes also collects what a second field posts, whereas the changes counter
            // is tied to this one field.
            base::NotificationCenter::defaultCenter().addObserver(
                this, name, [this](const base::Notification& note) {
                    notes.push_back(note.name());
                    if (note.name() == ui::KeyboardWillShowNotification)
                        keyboardHeight
                            = note.userInfo()[ui::KeyboardFrameEndUserInfoKey]["height"].get<double>();
                });
        }
        // Counts user edits only; text set from code does not fire this event.
        field->addTarget([this](ui::Control&) { ++changes; }, ui::ControlEventEditingChanged);
    }
    // The observers go first: their lambda captures the fixture, and the resign below would
    // otherwise still add to notes. The field gives up focus before the keyboard is reset and the
    // views are released.
    void TearDown() override
    {
        base::NotificationCenter::defaultCenter().removeObservers(this);
        if (field)
            field->resignFirstResponder();
        field.reset();
        window.reset();
        Keyboard::shared().resetForTesting();
        device::SimulatedDevice::shared().clipboard().reset();
        ui::TouchDispatcher::shared().resetForTesting();
        ui::Application::shared().resetForTesting();
    }

    // Needs a focused field, since the keyboard must accept the keys. A keystroke the delegate
    // refuses still counts as accepted, so the expectation holds for a full field too. The text is
    // split by UTF-16 unit, which is one character for the ASCII that the tests pass.
    void type(const std::string& text)
    {
        // One keystroke per character, as the keyboard sends them.
        std::u16string units = ui::utf16FromUTF8(text);
        for (char16_t unit : units)
            EXPECT_TRUE(Keyboard::shared().typeText(ui::utf8FromUTF16(std::u16string(1, unit))));
    }

    // Renders at two pixels per point, the scale that inkPixels and the pixel lookups in the tests
    // rely on; change them together.
    std::shared_ptr<ui::Image> render(ui::View& view, const std::string& name)
    {
        auto image = ui::Renderer::render(view, 2);
        // Set XQ_RENDER_OUTPUT to a folder to look at the renders.
        if (const char* folder = std::getenv("XQ_RENDER_OUTPUT")) {
            EXPECT_TRUE(ui::Renderer::writePNG(image, std::string(folder) + "/" + name + ".png"));
        }
        return image;
    }

    // Counts pixels that are visible (alpha above 50) and have at least one channel below 200, so
    // white and nearly transparent pixels do not count. The area is in points of the rendered
    // view: 200 by 32 points scans 400 by 64 pixels.
    static int inkPixels(const ui::Image& image, const ui::Rect& area)
    {
        int count = 0;
        for (int y = int(area.y() * 2); y < int(area.maxY() * 2); ++y) {
            for (int x = int(area.x() * 2); x < int(area.maxX() * 2); ++x) {
                auto p = image.pixel(x, y);
                if (p.a > 50 && (p.r < 200 || p.g < 200 || p.b < 200))
                    ++count;
            }
        }
        return count;
    }

    // Time moves only as the tests move it, which lets them decide when the keyboard's departure
    // is due.
    xqtest::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TextField> field;
    std::vector<std::string> notes;
    // Height from the latest will-show notification, to compare with what the keyboard itself
    // reports.
    double keyboardHeight = 0;
    int changes = 0;
};

TEST_F(TextFieldTest, TypingInsertsAtTheCaretAndReportsEachKeystroke)
{
    ASSERT_TRUE(field->becomeFirstResponder());
    notes.clear();
    type("hey");
    EXPECT_EQ(field->text(), "hey");
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), ui::TextFieldTextDidChangeNotification), 3);
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));

    // Two steps left take the caret from 3 to 1, so X lands after the h and the caret ends at 2.
    Keyboard::shared().pressArrow(ui::CaretDirection::Left);
    Keyboard::shared().pressArrow(ui::CaretDirection::Left);
    type("X");
    EXPECT_EQ(field->text(), "hXey");
    EXPECT_EQ(field->selectedRange(), (TextRange { 2, 0 }));

    Keyboard::shared().pressBackspace();
    EXPECT_EQ(field->text(), "hey");
    EXPECT_EQ(field->selectedRange(), (TextRange { 1, 0 }));
    // Three letters, the X and one backspace make five.
    EXPECT_EQ(changes, 5);

    // Nothing before the caret: nothing to delete, nothing reported.
    Keyboard::shared().pressArrow(ui::CaretDirection::Left);
    Keyboard::shared().pressBackspace();
    EXPECT_EQ(field->text(), "hey");
    EXPECT_EQ(changes, 5);

    // Characters outside the basic plane are one character to the caret and the backspace.
    field->setText("a\U0001F600");
    // Ranges count UTF-16 units: one for the a and two for the surrogate pair, with the caret left
    // at the end by setText. The backspace must remove both units at once, or half a pair would
    // remain.
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 0 }));
    Keyboard::shared().pressBackspace();
    EXPECT_EQ(field->text(), "a");

    // setText is no edit of the user.
    EXPECT_EQ(changes, 6);
}

TEST_F(TextFieldTest, TypingReplacesTheSelectionAndShiftArrowsExtendIt)
{
    field->setText("hello world");
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setSelectedRange({ 0, 5 });
    // The b replaces the five selected characters and collapses the selection; the y and the e are
    // then plain insertions.
    type("bye");
    EXPECT_EQ(field->text(), "bye world");

    // Shift+Right twice from the caret selects two characters; Left collapses to the start.
    Keyboard::shared().pressArrow(ui::CaretDirection::Right, true);
    Keyboard::shared().pressArrow(ui::CaretDirection::Right, true);
    // The caret stood at 3 after "bye", so the selection holds the space and the w.
    EXPECT_EQ(field->selectedRange(), (TextRange { 3, 2 }));
    // With a selection, backspace deletes exactly that and not the character before it as well.
    Keyboard::shared().pressBackspace();
    EXPECT_EQ(field->text(), "byeorld");
    Keyboard::shared().pressArrow(ui::CaretDirection::LineEnd);
    EXPECT_EQ(field->selectedRange(), (TextRange { 7, 0 }));
}

// Runs one field and one delegate through a table of pastes, then repeats the limit with
// keystrokes. The last column is the number of editing-changed events: a truncated paste alters
// the text yet gives 0, since the delegate set it from code.
TEST_F(TextFieldTest, TheDelegateRefusesOrTruncatesEdits)
{
    struct Case {
        const char* name;
        size_t maxLength;
        bool refuseDigits;
        const char* initial;
        const char* pasted;
        const char* expected;
        int changes;
    };
    const Case cases[] = {
        { "a paste of 8 into a field limited to 5 keeps 5", 5, false, "", "abcdefgh", "abcde", 0 },
        { "a paste that fits goes in whole", 5, false, "ab", "cd", "abcd", 1 },
        { "a full field takes nothing more", 3, false, "abc", "d", "abc", 0 },
        { "no limit", 0, false, "", "abcdefgh", "abcdefgh", 1 },
        { "a refused edit leaves the text", 0, true, "ab", "1", "ab", 0 },
    };
    auto delegate = std::make_shared<RecordingFieldDelegate>();
    field->setDelegate(delegate);
    ASSERT_TRUE(field->becomeFirstResponder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->maxLength = c.maxLength;
        delegate->refuseDigits = c.refuseDigits;
        field->setText(c.initial);
        changes = 0;
        device::SimulatedDevice::shared().clipboard().setText(c.pasted);
        // The paste counts as performed even when the delegate turns the edit down, so only the
        // text and the change count tell the cases apart.
        EXPECT_TRUE(field->performEditAction(ui::EditAction::Paste));
        EXPECT_EQ(field->text(), c.expected);
        EXPECT_EQ(changes, c.changes);
    }
    // Typing asks too, one keystroke at a time.
    delegate->maxLength = 2;
    field->setText("");
    type("xyz");
    EXPECT_EQ(field->text(), "xy");
}

TEST_F(TextFieldTest, ReturnAsksTheDelegateAndEndOnExitResigns)
{
    auto delegate = std::make_shared<RecordingFieldDelegate>();
    field->setDelegate(delegate);
    int primary = 0;
    field->addTarget([&primary](ui::Control&) { ++primary; }, ui::ControlEventPrimaryActionTriggered);
    ASSERT_TRUE(field->becomeFirstResponder());
    type("ab");

    delegate->returns = false;
    Keyboard::shared().pressReturn();
    EXPECT_EQ(primary, 0);
    EXPECT_TRUE(field->isFirstResponder());

    delegate->returns = true;
    Keyboard::shared().pressReturn();
    EXPECT_EQ(primary, 1);
    // No newline in a single line, and no end-on-exit target: the field stays.
    EXPECT_EQ(field->text(), "ab");
    EXPECT_TRUE(field->isFirstResponder());

    // An empty handler is enough: having a target for this event is what makes Return end the
    // editing.
    field->addTarget([](ui::Control&) {}, ui::ControlEventEditingDidEndOnExit);
    Keyboard::shared().pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(delegate->log.back(), "didEnd");
    // The keyboard's departure is checked after a turn of the clock, even one of zero length, not
    // right after the resign.
    clock.advance(0);
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, FocusBringsTheKeyboardUpAndResigningTakesItDown)
{
    auto delegate = std::make_shared<RecordingFieldDelegate>();
    field->setDelegate(delegate);
    field->setKeyboardType(ui::KeyboardType::EmailAddress);
    field->setReturnKeyType(ui::ReturnKeyType::Send);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // The order matters here: the field reports that editing began before the keyboard announces
    // itself.
    EXPECT_EQ(notes,
        (std::vector<std::string> {
            ui::TextFieldTextDidBeginEditingNotification, ui::KeyboardWillShowNotification }));
    EXPECT_DOUBLE_EQ(keyboardHeight, Keyboard::shared().height());
    EXPECT_EQ(Keyboard::shared().keyboardType(), ui::KeyboardType::EmailAddress);
    EXPECT_EQ(Keyboard::shared().returnKeyType(), ui::ReturnKeyType::Send);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "didBegin" }));

    notes.clear();
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    clock.advance(0);
    EXPECT_EQ(notes,
        (std::vector<std::string> {
            ui::TextFieldTextDidEndEditingNotification, ui::KeyboardWillHideNotification }));
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // Keys with no input up go nowhere.
    EXPECT_FALSE(Keyboard::shared().typeText("x"));
    EXPECT_EQ(field->text(), "");

    // From one field to another the keyboard stays up and shows again for the new one.
    auto other = TextField::create({ 20, 140, 200, 32 });
    window->addSubview(other);
    ASSERT_TRUE(field->becomeFirstResponder());
    notes.clear();
    ASSERT_TRUE(other->becomeFirstResponder());
    // Gives a pending hide time to fire. Its absence from the list below shows that moving focus
    // between fields does not lower the keyboard.
    clock.advance(1);
    EXPECT_EQ(notes,
        (std::vector<std::string> { ui::TextFieldTextDidEndEditingNotification,
            ui::TextFieldTextDidBeginEditingNotification, ui::KeyboardWillShowNotification }));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    type("o");
    EXPECT_EQ(other->text(), "o");
    EXPECT_EQ(field->text(), "");
    // TearDown resigns only the fixture's field, so this one has to give up focus here.
    other->resignFirstResponder();

    // A disabled field cannot be focused.
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());
}

TEST_F(TextFieldTest, ATapFocusesThePointAndATapOnTheCaretShowsTheEditMenu)
{
    field->setText("hello");
    ui::TouchScript script(window);
    // One point from the left edge falls at the start of the text, which puts the caret at 0.
    script.tap(ui::TouchScript::pointIn(*field, { 1, 16 }));
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(field->selectedRange(), (TextRange { 0, 0 }));
    EXPECT_FALSE(field->editMenu());

    // The same point now lies on the caret of a focused field, and that is what opens the menu.
    // The clipboard was emptied in SetUp, and no paste entry is offered.
    script.wait(1).tap(ui::TouchScript::pointIn(*field, { 1, 16 }));
    auto menu = field->editMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->titles(), (std::vector<std::string> { "Select All" }));
    EXPECT_TRUE(menu->superview());

    // Choosing it selects everything; the menu then offers copying.
    ui::Rect entry = menu->convertRectToView(menu->itemRect(0), window.get());
    script.wait(1).tap(entry.center());
    EXPECT_EQ(field->selectedRange(), (TextRange { 0, 5 }));
    // The menu is asked for again, as its entries depend on the selection: with everything
    // selected, Select All gives way to Cut and Copy.
    ASSERT_TRUE(field->editMenu());
    EXPECT_EQ(field->editMenu()->titles(), (std::vector<std::string> { "Cut", "Copy" }));
}

TEST_F(TextFieldTest, CopyCutAndPasteGoThroughTheClipboard)
{
    auto& clipboard = device::SimulatedDevice::shared().clipboard();
    field->setText("copy me");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Nothing is selected yet, so there is nothing to copy.
    EXPECT_FALSE(field->canPerformEditAction(ui::EditAction::Copy));
    EXPECT_TRUE(Keyboard::shared().performEditAction(ui::EditAction::SelectAll));
    EXPECT_TRUE(Keyboard::shared().performEditAction(ui::EditAction::Copy));
    EXPECT_EQ(clipboard.text(), "copy me");

    // Collapses the selection to its end; without this the paste would replace the text instead of
    // doubling it.
    Keyboard::shared().pressArrow(ui::CaretDirection::Right);
    EXPECT_TRUE(Keyboard::shared().performEditAction(ui::EditAction::Paste));
    EXPECT_EQ(field->text(), "copy mecopy me");

    // Takes "copy " with its space off the front and leaves the caret at 0, which is why the next
    // paste lands at the start.
    field->setSelectedRange({ 0, 5 });
    EXPECT_TRUE(field->performEditAction(ui::EditAction::Cut));
    EXPECT_EQ(field->text(), "mecopy me");
    EXPECT_EQ(clipboard.text(), "copy ");

    // Line breaks do not enter a single line.
    clipboard.setText("a\nb");
    field->performEditAction(ui::EditAction::Paste);
    EXPECT_EQ(field->text(), "a bmecopy me");
}

TEST_F(TextFieldTest, SecureEntryDrawsBulletsAndRefusesCopy)
{
    auto& clipboard = device::SimulatedDevice::shared().clipboard();
    clipboard.setText("before");
    field->setSecureTextEntry(true);
    field->setText("pass");
    // A plain field holding four bullet characters serves as the reference. Both are rendered
    // before either is focused, so no caret can make them differ.
    auto plain = TextField::create(field->frame());
    plain->setText("\u2022\u2022\u2022\u2022");
    auto secureImage = render(*field, "field-secure");
    auto plainImage = render(*plain, "field-bullets");
    ASSERT_TRUE(secureImage && plainImage);
    // Two blank images would also match, so some ink is required first.
    EXPECT_GT(inkPixels(*secureImage, field->bounds()), 0);
    for (int y = 0; y < secureImage->pixelHeight(); ++y)
        for (int x = 0; x < secureImage->pixelWidth(); ++x)
            ASSERT_EQ(secureImage->pixel(x, y), plainImage->pixel(x, y)) << x << "," << y;

    ASSERT_TRUE(field->becomeFirstResponder());
    // Selecting everything makes sure the refusals below come from secure entry and not from an
    // empty selection.
    field->setSelectedRange({ 0, 4 });
    EXPECT_FALSE(field->performEditAction(ui::EditAction::Copy));
    EXPECT_FALSE(field->performEditAction(ui::EditAction::Cut));
    EXPECT_EQ(clipboard.text(), "before");
    EXPECT_EQ(field->text(), "pass");
    EXPECT_TRUE(Keyboard::shared().activeKeyInput()->isSecureTextEntry());
}

TEST_F(TextFieldTest, ThePlaceholderShowsOnlyWhileTheTextIsEmpty)
{
    field->setPlaceholder("Name");
    EXPECT_TRUE(field->isShowingPlaceholder());
    auto empty = render(*field, "field-placeholder");
    ASSERT_TRUE(empty);
    EXPECT_GT(inkPixels(*empty, field->bounds()), 0);

    field->setText("Bo");
    EXPECT_FALSE(field->isShowingPlaceholder());
    // Never had a placeholder, so equal pixels prove that nothing of "Name" is left behind the
    // typed text.
    auto without = TextField::create(field->frame());
    without->setText("Bo");
    auto typed = render(*field, "field-typed");
    auto reference = render(*without, "field-reference");
    for (int y = 0; y < typed->pixelHeight(); ++y)
        for (int x = 0; x < typed->pixelWidth(); ++x)
            ASSERT_EQ(typed->pixel(x, y), reference->pixel(x, y)) << x << "," << y;

    field->setText("");
    EXPECT_TRUE(field->isShowingPlaceholder());
    field->setPlaceholder("");
    EXPECT_FALSE(field->isShowingPlaceholder());
    // Zero ink also shows that the bare field draws nothing dark enough to count, so the ink found
    // earlier came from the placeholder.
    EXPECT_EQ(inkPixels(*render(*field, "field-nothing"), field->bounds()), 0);
}

TEST_F(TextFieldTest, LongTextScrollsToKeepTheCaretInView)
{
    // 80 points are too narrow for the 26 characters typed below, which forces scrolling.
    field->setFrame({ 20, 100, 80, 32 });
    ASSERT_TRUE(field->becomeFirstResponder());
    type("a rather long line of text");
    EXPECT_GT(field->horizontalScrollOffset(), 0);
    // The caret's rectangle already takes the scroll offset into account, so it can be compared
    // directly with the field's bounds.
    ui::Rect caret = field->caretRect();
    EXPECT_GE(caret.x(), 0);
    EXPECT_LE(caret.maxX(), field->bounds().width());

    Keyboard::shared().pressArrow(ui::CaretDirection::LineStart);
    EXPECT_EQ(field->horizontalScrollOffset(), 0);
    EXPECT_GE(field->caretRect().x(), 0);
    EXPECT_LT(field->caretRect().x(), 2);

    // Out of editing the text shows from its start; back in, the caret (at the end) shows again.
    Keyboard::shared().pressArrow(ui::CaretDirection::LineEnd);
    field->resignFirstResponder();
    EXPECT_EQ(field->horizontalScrollOffset(), 0);
    field->setText("another line too long for the field");
    EXPECT_EQ(field->horizontalScrollOffset(), 0);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_GT(field->horizontalScrollOffset(), 0);
    EXPECT_LE(field->caretRect().maxX(), field->bounds().width());
}

TEST_F(TextFieldTest, RendersTheCaretAndTheSelection)
{
    // An opaque white backdrop gives the pixel checks known colours to compare against.
    auto root = ui::View::create({ 0, 0, 240, 80 });
    root->setBackgroundColor(ui::Color::white());
    auto shown = TextField::create({ 10, 10, 220, 30 });
    auto selecting = TextField::create({ 10, 44, 220, 30 });
    root->addSubview(shown);
    root->addSubview(selecting);
    window->addSubview(root);
    shown->setText("Caret here");
    selecting->setText("Selected words");
    ASSERT_TRUE(shown->becomeFirstResponder());
    ui::Rect caret = shown->caretRect();
    auto image = render(*root, "field-caret-selection");
    ASSERT_TRUE(image);
    ui::Color tint = shown->tintColor();
    // Captures image by reference, so after the second render the same call reads the new picture
    // at the old caret's place. The point is converted to the root's coordinates and doubled for
    // the render scale.
    auto at = [&](const ui::Rect& r, const ui::View& view) {
        ui::Point p = view.convertPointToView(r.center(), root.get());
        return image->pixel(int(p.x * 2), int(p.y * 2));
    };
    auto caretPixel = at(caret, *shown);
    EXPECT_NEAR(caretPixel.b, int(tint.blue() * 255), 3);
    EXPECT_NEAR(caretPixel.r, int(tint.red() * 255), 3);

    // Takes focus away from the first field, which is why its caret should be missing from the
    // second render.
    ASSERT_TRUE(selecting->becomeFirstResponder());
    selecting->setSelectedRange({ 0, 8 });
    image = render(*root, "field-caret-selection-2");
    // Between two glyphs in the selection: the highlight, a light tint.
    ui::Rect first = selecting->caretRect();
    // Samples one point in from the top left of the selection's start; 10 and 44 are the field's
    // origin in the root. A red value below 250 rules out the white backdrop, and blue above red
    // matches the tint.
    auto highlight = image->pixel(int((10 + first.x() + 1) * 2), int((44 + first.y() + 1) * 2));
    EXPECT_LT(highlight.r, 250);
    EXPECT_GT(highlight.b, highlight.r);
    // The first field no longer edits: no caret.
    auto gone = at(caret, *shown);
    // White would give 510 for red plus green, so a sum above 400 means the spot is light again.
    EXPECT_GT(int(gone.r) + gone.g, 400);
}

} // namespace
