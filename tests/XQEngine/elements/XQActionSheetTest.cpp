// The engine's action sheet: its rows, corners, layout over a page, taps and removal.

#include "XQEngine/elements/XQActionSheet.h"

#include "XQEngine/elements/XQActionSheetButton.h"
#include "XQEngine/elements/XQActionSheetTitleView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchScript.h"
#include "tests/XQEngine/elements/ElementTestSupport.h"

#include <string>
#include <vector>

using namespace elementtest;

namespace {

// Runs each sheet on the manual clock and collects the indices its action handler reports, so a
// test can tell a reported button from mere removal. A test builds with sheet(), shows with
// showAndSettle(), taps through TouchScript, and advances the clock again before checking that an
// animated sheet has gone.
class XQActionSheetTest : public ElementTest {
protected:
    std::shared_ptr<XQActionSheet> sheet(const std::optional<std::string>& title,
        std::optional<std::string> cancel, std::optional<std::string> destructive,
        std::vector<std::string> others)
    {
        // The window's bounds size the sheet, which is where the 375-point width and 667-point
        // height in the expected frames come from.
        auto made = XQActionSheet::initWithTitle(title, {}, cancel, destructive, others, window->bounds());
        made->setActionHandler([this](int64_t index) { clicked.push_back(index); });
        return made;
    }
    void showAndSettle(const std::shared_ptr<XQActionSheet>& shown)
    {
        shown->showInView(window);
        // The clock moves only by hand; the extra 0.05 s carries it past the end of the slide, so
        // frames and taps meet the sheet at rest.
        clock.advance(XQActionSheet::showDuration + 0.05);
    }

    // Reported indices in order, shared by all sheets of one test; clear it before checking a
    // second sheet.
    std::vector<int64_t> clicked;
};

// Gives the corners that really appear rounded: without clipping or with a zero radius the result
// is 0, whatever the corner mask says.
unsigned corners(const ui::View& view)
{
    return view.layer()->masksToBounds() && view.layer()->cornerRadius() > 0 ? view.layer()->maskedCorners()
                                                                             : 0;
}

// Y grows downwards, so the MinY corners are the upper ones.
constexpr unsigned top = ui::MinXMinYCorner | ui::MaxXMinYCorner;
constexpr unsigned bottom = ui::MinXMaxYCorner | ui::MaxXMaxYCorner;

} // namespace

// A row has a separator when something sits above it, a title or another row. The outer corners go
// to whatever is outermost: a title takes the top pair, and the first row gets it only without a
// title.
TEST_F(XQActionSheetTest, RowsAreRoundedAndSeparatedByWhetherATitleSitsOnThem)
{
    struct Case {
        const char* name;
        std::optional<std::string> title;
        std::vector<std::string> rows;
        std::vector<unsigned> rowCorners;
        std::vector<bool> separators;
        unsigned container;
    };
    const Case cases[] = {
        { "one row, no title", std::nullopt, { "a" }, { ui::AllCorners }, { false }, ui::AllCorners },
        { "three rows under a title", "T", { "a", "b", "c" }, { 0, 0, bottom }, { true, true, true },
            bottom },
        { "three rows, no title", std::nullopt, { "a", "b", "c" }, { top, 0, bottom }, { false, true, true },
            ui::AllCorners },
        { "one row under a title", "T", { "a" }, { bottom }, { true }, bottom },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = sheet(c.title, std::nullopt, std::nullopt, c.rows);
        // Stops the test on a wrong count, since the loop indexes buttons() by the expected rows.
        ASSERT_EQ(made->buttons().size(), c.rows.size());
        for (size_t row = 0; row < c.rows.size(); ++row) {
            const auto& button = *made->buttons()[row];
            EXPECT_EQ(corners(button), c.rowCorners[row]) << "row " << row;
            EXPECT_EQ(button.separatorLine() != nullptr, c.separators[row]) << "row " << row;
            // Rows are 55 high and stacked without gaps, 8 points narrower than the window on each
            // side: the third row is at y 110, 359 wide.
            EXPECT_EQ(button.frame(), ui::Rect(0, 55.0 * row, 375 - 16, 55));
        }
        EXPECT_EQ(corners(*made->scrollContainer()), c.container);
        if (c.title) {
            EXPECT_EQ(corners(*made->titleView()), top);
        }
    }
}

TEST_F(XQActionSheetTest, ADestructiveRowKeepsItsColourAndTheCancelButtonIsLast)
{
    // Indices run destructive, others, cancel: "删除" is 0, "one" 1, "two" 2 and "取消" 3.
    auto made = sheet("Pick", "取消", "删除", { "one", "two" });
    ASSERT_EQ(made->numberOfButtons(), 4u);
    EXPECT_EQ(made->buttonTitleAtIndex(0), "删除");
    EXPECT_EQ(made->buttonTitleAtIndex(3), "取消");
    EXPECT_EQ(made->cancelButton()->index(), 3);
    // The cancel button hangs on the sheet itself, so it does not scroll with the list.
    EXPECT_EQ(made->cancelButton()->superview().get(), made.get());
    // Set after the buttons exist: the new colour reaches the ordinary rows and cancel, but not
    // the destructive row.
    made->setButtonTextColor(ui::Color(0, 1, 0, 1));
    EXPECT_EQ(made->buttonTextColorAtIndex(0), XQActionSheetButton::destructiveTextColor());
    EXPECT_EQ(made->buttonTextColorAtIndex(1), ui::Color(0, 1, 0, 1));
    EXPECT_EQ(made->buttonTextColorAtIndex(3), ui::Color(0, 1, 0, 1));

    // On screen: the cancel button 8 points above the bottom, the list 8 above it, the title on
    // the list; a tap on the destructive row reports 0 and slides the sheet away.
    showAndSettle(made);
    ui::Rect cancel = made->cancelButton()->frame();
    EXPECT_EQ(cancel.maxY(), 667 - 8);
    EXPECT_EQ(made->scrollContainer()->frame().maxY(), cancel.y() - 8);
    EXPECT_EQ(made->titleView()->frame().maxY(), made->scrollContainer()->frame().y());
    EXPECT_TRUE(made->visible());
    ui::TouchScript(window).tap(ui::TouchScript::centerOf(*made->buttons()[0]));
    // The index is reported during the tap, before the clock moves; only the removal waits for the
    // animation.
    EXPECT_EQ(clicked, (std::vector<int64_t> { 0 }));
    clock.advance(XQActionSheet::removeDuration + 0.05);
    EXPECT_FALSE(made->superview());
    // The dimming view has a superview link of its own, so it is checked apart from the sheet.
    EXPECT_FALSE(made->transparentView()->superview());
    EXPECT_FALSE(made->visible());
}

TEST_F(XQActionSheetTest, ATapOnTheDimmedAreaCancelsOnlyWithACancelButton)
{
    auto withCancel = sheet("T", "取消", std::nullopt, { "a", "b" });
    showAndSettle(withCancel);
    // The title takes its own taps.
    ui::TouchScript(window).tap(ui::TouchScript::centerOf(*withCancel->titleView()));
    EXPECT_TRUE(clicked.empty());
    // A point high on the screen, above the sheet. The answer is cancel's index: 2, after "a" at 0
    // and "b" at 1.
    ui::TouchScript(window).tap(ui::Point(100, 60));
    EXPECT_EQ(clicked, (std::vector<int64_t> { 2 }));
    clock.advance(XQActionSheet::removeDuration + 0.05);
    EXPECT_FALSE(withCancel->superview());

    clicked.clear();
    auto without = sheet(std::nullopt, std::nullopt, std::nullopt, { "only" });
    showAndSettle(without);
    ui::TouchScript(window).tap(ui::Point(100, 60));
    // Long enough for a removal to finish had the tap started one, so the sheet still being there
    // means something.
    clock.advance(1);
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(without->superview());
    // Dismissing with an index reports it; removal is not allowed animated without a cancel
    // button, at once it is.
    without->dismissWithClickedButtonIndex(0, true);
    clock.advance(1);
    EXPECT_EQ(clicked, (std::vector<int64_t> { 0 }));
    EXPECT_TRUE(without->superview());
    without->dismissWithClickedButtonIndex(0, false);
    // No clock step in between: the removal without animation is complete when the call returns.
    EXPECT_FALSE(without->superview());
    EXPECT_FALSE(without->transparentView()->superview());
}

TEST_F(XQActionSheetTest, TwentyRowsScrollAndHideTheTitle)
{
    std::vector<std::string> rows;
    for (int row = 0; row < 20; ++row)
        rows.push_back("row " + std::to_string(row));
    // Twenty rows of 55 need 1100 points, more than the 667 of the window, so the list is cut to a
    // scrolling box.
    auto made = sheet("A title", "取消", std::nullopt, rows);
    showAndSettle(made);
    EXPECT_TRUE(made->titleView()->isHidden());
    // The list's top stays 8 points below the sheet's top, and it scrolls inside its box.
    EXPECT_EQ(made->scrollContainer()->frame().y(), 8);
    EXPECT_EQ(made->scrollView()->contentSize().height, 20 * 55);
    EXPECT_LT(made->scrollView()->bounds().height(), made->scrollView()->contentSize().height);
    // With its title hidden the list is outermost at the top too, so it rounds all four corners
    // although a title was given.
    EXPECT_EQ(corners(*made->scrollContainer()), unsigned(ui::AllCorners));
    // The finger moves up 300 points, which scrolls the list towards its end; a drag that begins
    // over the rows must not count as a click.
    ui::TouchScript(window).drag(ui::Point(187, 400), ui::Point(187, 100), 0.3);
    clock.advance(2);
    EXPECT_GT(made->scrollView()->contentOffset().y, 0);
    EXPECT_TRUE(clicked.empty());
}

TEST_F(XQActionSheetTest, PressingARowShowsItsHighlightColours)
{
    auto made = sheet(std::nullopt, std::nullopt, std::nullopt, { "a" });
    showAndSettle(made);
    auto& row = *made->buttons()[0];
    ui::TouchScript script(window);
    script.down(ui::TouchScript::centerOf(row));
    // The finger stays down while the highlight takes effect; the colours are compared with the
    // row's own fields, not with fixed values.
    clock.advance(0.2);
    EXPECT_EQ(row.backgroundColor(), row.highlightBackgroundColor);
    EXPECT_EQ(row.currentTitleColor(), row.highlightTextColor);
    script.up();
    // Time for the highlight to give way to the original background again after the finger lifts.
    clock.advance(0.4);
    EXPECT_EQ(row.backgroundColor(), row.originalBackgroundColor);
    EXPECT_EQ(clicked, (std::vector<int64_t> { 0 }));
}
