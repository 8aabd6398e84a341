// The simulated device's picker screen and the document picker that lists the profile's
// documents on it, tapped through the key window's event path: every presentation is answered
// once, after the screen has gone, by a tap, Cancel, Done, its owner's close, the window going or
// there being no window to show it on.

#include "platform/device/PickerScreen.h"
#include "platform/base/FileUtils.h"
#include "platform/device/SimulatedDevice.h"
#include "platform/ui/Label.h"
#include "tests/platform/device/PickerScreenTaps.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using device::PickerRowIndex;
using device::PickerScreen;

namespace {

using PickerAnswers = std::vector<std::optional<std::vector<PickerRowIndex>>>;

// The rows come to {0, 0} and {0, 1} in the titled section and {1, 0} in the untitled one. Two
// sections are needed to show that a row's number starts again in each section.
PickerScreen::Content pickerScreenContent(PickerScreen::Selection selection)
{
    PickerScreen::Content content;
    content.title = "Things";
    content.selection = selection;
    content.sections
        = { { "First", { { "one", "the first" }, { "two", "" } } }, { "", { { "three", "" } } } };
    return content;
}

// The fixture collects the answers of all screens a test presents, so a missing answer and a
// second one both show in the length of the list.
class PickerScreenTest : public ::testing::Test {
protected:
    // The simulated device is shared by the process and is reset on both sides of each test.
    PickerScreenTest() { device::SimulatedDevice::shared().reset(); }
    ~PickerScreenTest() override { device::SimulatedDevice::shared().reset(); }

    // The screen is returned at once, before it is up; callers run the loop until it shows. The
    // callbacks hold this fixture and the counter by pointer, so both must outlive the
    // presentation.
    std::shared_ptr<PickerScreen> present(PickerScreen::Selection selection, int* shown = nullptr)
    {
        return PickerScreen::present(
            pickerScreenContent(selection), [this](auto picked) { answers.push_back(std::move(picked)); },
            [shown] {
                if (shown)
                    ++*shown;
            });
    }
    // Turns the loop a while, so that a second answer would have come.
    static void settle()
    {
        // The condition is never true, so the loop runs for the full 0.4 seconds.
        base::RunLoop::main().runUntil([] { return false; }, 0.4);
    }

    // One element per answer. An empty optional means nothing was picked, which differs from a
    // list of rows.
    PickerAnswers answers;
};

TEST_F(PickerScreenTest, ATapOnARowAnswersItOnceAfterTheScreenHasGone)
{
    // The window has to exist before the presentation, since without a key window the picker
    // answers none.
    pickertest::PickerKeyWindow keyWindow;
    int shown = 0;
    // The test keeps this reference to the end, which is why a row of the screen can still be
    // tapped after it has left the window.
    auto screen = present(PickerScreen::Selection::Single, &shown);
    ASSERT_EQ(pickertest::waitForPickerScreen(), screen);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(keyWindow.root()->presentedViewController(), screen) << "over the page's controller";
    // In single selection the tap on a row is itself the answer, so there is nothing for a Done
    // button to confirm.
    EXPECT_FALSE(screen->doneButton());
    EXPECT_TRUE(answers.empty());

    // This is the row "three": section 1, and row 0 counted within that section.
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 1, 0));
    ASSERT_TRUE(pickertest::waitUntilPickerGone());
    // The answer is waited for separately, because the screen being gone does not mean that the
    // callback has already run.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !answers.empty(); }, 5));
    settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<PickerRowIndex> { { 1, 0 } }));
    EXPECT_FALSE(keyWindow.root()->presentedViewController());
    // A tap on the gone screen's row changes nothing.
    pickertest::tapPickerView(*screen->rowButton({ 0, 0 }));
    // A wrong second answer would arrive on a later turn, so the count means something only after
    // the loop has run on.
    settle();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PickerScreenTest, CancelAndClosingAnswerNoneOnce)
{
    pickertest::PickerKeyWindow keyWindow;
    auto screen = present(PickerScreen::Selection::Single);
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    pickertest::tapPickerView(*screen->cancelButton());
    // No turn of the loop lies between the tap and this call, so close() reaches a screen that
    // Cancel is already ending. The two together may give one answer.
    screen->close();
    ASSERT_TRUE(pickertest::waitUntilPickerGone());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !answers.empty(); }, 5));

    // The owner closes the next one (its page went), also while it is still on its way up.
    auto closed = present(PickerScreen::Selection::Single);
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    closed->close();
    closed->close();
    ASSERT_TRUE(pickertest::waitUntilPickerGone());
    // Presented and closed without turning the loop, so the close comes before the screen has been
    // shown.
    auto early = present(PickerScreen::Selection::Single);
    early->close();
    // One answer each is due from the cancelled, the closed and the early screen.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return answers.size() == 3; }, 5));
    settle();
    EXPECT_FALSE(PickerScreen::shownScreen()) << "a screen closed on its way up does not stay";
    EXPECT_EQ(answers, (PickerAnswers { std::nullopt, std::nullopt, std::nullopt }));
}

TEST_F(PickerScreenTest, MultipleSelectionMarksRowsAndDonePicksThemInListOrder)
{
    pickertest::PickerKeyWindow keyWindow;
    auto screen = present(PickerScreen::Selection::Multiple);
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    // Asserted because the button is dereferenced further down.
    ASSERT_TRUE(screen->doneButton());
    // The taps go to {1, 0}, {0, 1}, {0, 0} and {0, 0} again. The second tap on the same row takes
    // its mark away, which leaves two marked rows, tapped in the reverse of their list order.
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 1, 0));
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 1));
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 0));
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 0)); // unmarked again
    EXPECT_TRUE(screen->isMarked({ 0, 1 }));
    EXPECT_FALSE(screen->isMarked({ 0, 0 }));
    EXPECT_TRUE(answers.empty()) << "marking answers nothing";
    pickertest::tapPickerView(*screen->doneButton());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !answers.empty(); }, 5));
    settle();
    // The rows come back as {0, 1} then {1, 0}, in list order, although {1, 0} was marked first.
    EXPECT_EQ(answers, (PickerAnswers { std::vector<PickerRowIndex> { { 0, 1 }, { 1, 0 } } }));
}

TEST_F(PickerScreenTest, ALongListScrollsUnderTheFingerAndARowBelowIsTapped)
{
    pickertest::PickerKeyWindow keyWindow;
    // The selection is left at its default, under which one tap answers, as the end of the test
    // shows.
    PickerScreen::Content content;
    content.title = "Many";
    content.sections.push_back({ "", {} });
    for (int i = 0; i < 40; ++i)
        content.sections[0].rows.push_back({ "row " + std::to_string(i), "" });
    auto screen
        = PickerScreen::present(std::move(content), [this](auto picked) { answers.push_back(picked); });
    ASSERT_TRUE(pickertest::waitForPickerScreen());
    ASSERT_TRUE(screen->rowButton({ 0, 3 }));
    // Converting to no view gives the coordinates the finger uses, the same way tapPickerView
    // does.
    ui::Rect start
        = screen->rowButton({ 0, 3 })->convertRectToView(screen->rowButton({ 0, 3 })->bounds(), nullptr);
    host::PointerTouches finger;
    finger.press({ start.midX(), start.midY() + 300 });
    // Ten moves of 40 points carry the finger 400 points up, from 300 below the middle of row 3 to
    // 100 above it. The short turns of the loop spread them over about 0.2 seconds, so they arrive
    // as a drag.
    for (int step = 1; step <= 10; ++step) {
        base::RunLoop::main().runUntil([] { return false; }, 0.02);
        finger.move({ start.midX(), start.midY() + 300 - 40.0 * step });
    }
    finger.release({ start.midX(), start.midY() - 100 });
    // The list may go on moving after the release, so it gets time to come to rest before row
    // frames are read.
    base::RunLoop::main().runUntil([] { return false; }, 1.5);
    EXPECT_TRUE(answers.empty()) << "a drag picks nothing";
    // The first row that now shows whole below the bar, of those that were below the screen.
    size_t shown = 11;
    for (; shown < 40; ++shown) {
        auto row = screen->rowButton({ 0, shown });
        ui::Rect frame = row->convertRectToView(row->bounds(), nullptr);
        // Both edges have to be inside. The tap goes to the middle of the row, and a row cut off
        // by the bar or the bottom might not receive it there.
        if (frame.minY() >= 64 && frame.maxY() <= 667)
            break;
    }
    // If no row qualified, the index would be 40, one past the last row.
    ASSERT_LT(shown, 40u) << "the list scrolled";
    pickertest::tapPickerRow(*screen, 0, shown);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !answers.empty(); }, 5));
    // The answer gives the row's index in the content, whatever its place on the screen after
    // scrolling.
    EXPECT_EQ(answers, (PickerAnswers { std::vector<PickerRowIndex> { { 0, shown } } }));
}

TEST_F(PickerScreenTest, WithoutAWindowOrWhenTheWindowGoesTheAnswerIsNone)
{
    {
        // No key window exists in this scope, so there is nothing to present over.
        auto screen = present(PickerScreen::Selection::Single);
        // The answer waits for a turn of the loop even when it is already certain, so a caller is
        // not called back before present() has returned.
        EXPECT_TRUE(answers.empty()) << "not inside the call";
    }
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return answers.size() == 1; }, 5));
    {
        // This window goes at the end of the block, hidden and without its root controller, while
        // the picker is still up. That alone has to produce the answer.
        pickertest::PickerKeyWindow keyWindow;
        present(PickerScreen::Selection::Single);
        ASSERT_TRUE(pickertest::waitForPickerScreen());
    }
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return answers.size() == 2; }, 5));
    settle();
    EXPECT_EQ(answers, (PickerAnswers { std::nullopt, std::nullopt }));
}

TEST_F(PickerScreenTest, TheDocumentPickerListsTheProfilesDocumentsFolder)
{
    xqtest::TemporaryDirectory folder;
    // The names are written out of order, so the sorted list is not just the order of creation.
    // The hidden file and the inner folder are there to be left out.
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file("b.pdf"), std::string(10, 'b')));
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file("a.txt"), "a"));
    ASSERT_TRUE(base::FileUtils::writeAtomically(folder.file(".hidden"), "h"));
    ASSERT_TRUE(base::FileUtils::createDirectory(folder.file("inner")));
    auto& device = device::SimulatedDevice::shared();
    // The profile is built in memory here, so the folder is given as an absolute path.
    ASSERT_TRUE(device.loadProfile(
        base::Value { { "device", { { "documents", { { "folder", folder.path() } } } } } }));
    auto& picker = device.documentPicker();
    EXPECT_TRUE(picker.isAvailable());
    EXPECT_EQ(picker.documents(), (std::vector<std::string> { folder.file("a.txt"), folder.file("b.pdf") }));

    pickertest::PickerKeyWindow keyWindow;
    std::vector<std::optional<std::string>> picked;
    picker.present({ "public.data" }, [&](std::optional<std::string> path) { picked.push_back(path); });
    auto screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->content().title, "Documents");
    // The two rows match the two documents, and row 1 is the second of the sorted names. The row
    // shows the bare file name, while the answer below is the full path.
    ASSERT_EQ(screen->content().sections.at(0).rows.size(), 2u);
    EXPECT_EQ(screen->content().sections[0].rows[1].title, "b.pdf");
    ASSERT_TRUE(pickertest::tapPickerRow(*screen, 0, 1));
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !picked.empty(); }, 5));
    EXPECT_EQ(picked, (std::vector<std::optional<std::string>> { folder.file("b.pdf") }));

    picker.present({ "public.data" }, [&](std::optional<std::string> path) { picked.push_back(path); });
    // The first answer came after its screen had gone, so this wait cannot return the old screen.
    screen = pickertest::waitForPickerScreen();
    ASSERT_TRUE(screen);
    pickertest::tapPickerView(*screen->cancelButton());
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return picked.size() == 2; }, 5));
    EXPECT_EQ(picked[1], std::nullopt);
    // The cancelled presentation counts as well as the answered one.
    EXPECT_EQ(picker.presentationCount(), 2);

    // The shipped profile's documents are found beside the profiles; "available" false is a
    // device without the picker.
    device.reset();
    std::string error;
    ASSERT_TRUE(device.loadProfileNamed("phone-classic", &error)) << error;
    // The reference was taken before the reset and two more loads, so the device keeps one picker
    // object and changes what it holds.
    EXPECT_TRUE(picker.folder().ends_with("/documents")) << picker.folder();
    EXPECT_FALSE(picker.documents().empty());
    ASSERT_TRUE(
        device.loadProfile(base::Value { { "device", { { "documents", { { "available", false } } } } } }));
    EXPECT_FALSE(picker.isAvailable());
}

} // namespace
