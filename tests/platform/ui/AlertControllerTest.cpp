/*
 * Drives alerts and action sheets through presenting, triggering and dismissing, under a clock the
 * tests move by hand. Actions made by the fixture write their title into a shared list when their
 * handler runs, and mark it if the root still presents something, so the list shows both the order
 * of handlers and whether the dismissal came first. A transition finishes only when the clock is
 * advanced past its duration, which lets a test look at the state in between. The last test
 * renders the screen and reads single pixels.
 */
#include "platform/ui/AlertController.h"

#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertTextField.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"

using namespace ui;
using xqtest::Log;

namespace {

class AlertControllerTest : public xqtest::ControllerTest {
protected:
    void SetUp() override
    {
        root = make("R");
        window->setRootViewController(root);
        // Drops what was logged while the root appeared, so a later take() is about the alert
        // alone.
        take();
    }

    std::shared_ptr<AlertAction> action(const std::string& title, AlertActionStyle style)
    {
        // The handler reads the fixture's root when it runs, not when the action is made. The mark
        // says only that the root presents some controller, which need not be the alert this
        // action belongs to.
        return AlertAction::create(title, style, [this, title](AlertAction&) {
            // The handler runs once the alert is gone.
            handled.push_back(title + (root->presentedViewController() ? " (alert still up)" : ""));
        });
    }

    std::shared_ptr<xqtest::RecordingController> root;
    std::vector<std::string> handled;
};

TEST_F(AlertControllerTest, TriggeredActionsDismissThenRunTheirHandler)
{
    auto alert = AlertController::create("Delete?", "This cannot be undone.");
    EXPECT_TRUE(alert->addAction(action("Cancel", AlertActionStyle::Cancel)));
    EXPECT_TRUE(alert->addAction(action("Delete", AlertActionStyle::Destructive)));
    EXPECT_FALSE(alert->addAction(action("Never mind", AlertActionStyle::Cancel))); // one cancel only
    // A null action and one the alert already has are refused like the second cancel button, and
    // the list keeps its two entries.
    EXPECT_FALSE(alert->addAction(nullptr));
    EXPECT_FALSE(alert->addAction(alert->actions().front()));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[1]->style(), AlertActionStyle::Destructive);

    bool shown = false;
    root->presentViewController(alert, true, [&] { shown = true; });
    // The extra 0.05 seconds carry the clock beyond the end of the transition, so that its
    // completion has run.
    clock.advance(AlertController::transitionDuration + 0.05);
    ASSERT_TRUE(shown);
    // Over the full screen: the root stays shown beneath.
    EXPECT_EQ(take(), Log {});
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_EQ(alert->view()->frame(), window->bounds());
    // The box sits in the middle, the cancel button left of the other.
    alert->view()->layoutIfNeeded();
    auto box = alert->contentView()->frame();
    EXPECT_NEAR(box.midX(), window->bounds().midX(), 0.5);
    EXPECT_NEAR(box.midY(), window->bounds().midY(), 0.5);
    ASSERT_EQ(alert->actionViews().size(), 2u);
    EXPECT_LT(alert->actionViews()[0]->frame().x(), alert->actionViews()[1]->frame().x());

    struct Case {
        const char* name;
        std::function<bool()> trigger;
        bool accepted;
    };
    auto disabled = action("Later", AlertActionStyle::Default);
    disabled->setEnabled(false);
    // Added only after the layout checks above, which count two buttons. It becomes the third
    // action, and index 9 is still out of range.
    alert->addAction(disabled);
    const Case refused[] = {
        { "index past the end", [&] { return alert->triggerAction(9); }, false },
        { "unknown title", [&] { return alert->triggerAction(std::string("Nope")); }, false },
        { "disabled action", [&] { return alert->triggerAction(std::string("Later")); }, false },
        { "tap outside an alert", [&] { return alert->tapOutside(); }, false },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.trigger(), c.accepted);
        // A refused trigger must leave the alert presented, otherwise the next case would start
        // from a different state.
        EXPECT_EQ(root->presentedViewController(), alert);
    }

    EXPECT_TRUE(alert->triggerAction(std::string("Delete")));
    EXPECT_FALSE(alert->triggerAction(0u)); // already on its way out
    // Accepting the trigger only starts the dismissal; the handler waits until the clock has
    // passed its end.
    EXPECT_TRUE(handled.empty());
    clock.advance(AlertController::transitionDuration + 0.05);
    EXPECT_EQ(handled, (std::vector<std::string> { "Delete" }));
    EXPECT_EQ(alert->view()->superview(), nullptr);

    // Not presented, a trigger runs the handler at once.
    alert->triggerAction(0u);
    EXPECT_EQ(handled.back(), "Cancel");

    // Tapped while it still appears: dismissed once it has appeared, the handler run once.
    handled.clear();
    auto quick = AlertController::create("Quick", "");
    quick->addAction(action("Go", AlertActionStyle::Default));
    // The clock is not moved between presenting and triggering, so the tap falls into the
    // appearing transition. The first trigger is accepted and remembered, the second refused.
    root->presentViewController(quick, true);
    EXPECT_TRUE(quick->triggerAction(0u));
    EXPECT_FALSE(quick->triggerAction(0u));
    // This one step has to cover the rest of the appearing and the whole dismissal after it.
    clock.advance(1);
    EXPECT_EQ(handled, (std::vector<std::string> { "Go" }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, SheetsTakeATapOutsideAsCancel)
{
    auto sheet = AlertController::create("Share", "", AlertControllerStyle::ActionSheet);
    sheet->addAction(action("Copy", AlertActionStyle::Default));
    sheet->addAction(action("Cancel", AlertActionStyle::Cancel));
    EXPECT_EQ(sheet->addTextField(), nullptr); // sheets have no fields
    root->presentViewController(sheet, false);
    sheet->view()->layoutIfNeeded();
    // The column stands on the bottom edge, the cancel button apart below the others.
    auto column = sheet->contentView()->frame();
    EXPECT_NEAR(column.maxY(), window->bounds().height() - 8, 0.5);
    // Frames are relative to a view's own parent, and the two buttons need not share one, so both
    // rectangles are converted to the same space before they are compared.
    EXPECT_GT(sheet->actionViews()[1]->convertRectToView(sheet->actionViews()[1]->bounds(), nullptr).y(),
        sheet->actionViews()[0]->convertRectToView(sheet->actionViews()[0]->bounds(), nullptr).maxY());

    EXPECT_TRUE(sheet->tapOutside());
    clock.advance(AlertController::transitionDuration + 0.05);
    EXPECT_EQ(handled, (std::vector<std::string> { "Cancel" }));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AlertControllerTest, TextFieldsTakeTheKeyboard)
{
    auto alert = AlertController::create("Sign in", "");
    auto field = alert->addTextField([](AlertTextField& f) {
        f.setPlaceholder("Password");
        f.setSecureTextEntry(true);
    });
    ASSERT_TRUE(field);
    alert->addAction(action("OK", AlertActionStyle::Default));
    // With no text set the placeholder is displayed, and it stays readable although the field is
    // secure.
    EXPECT_EQ(field->displayedText(), "Password");
    field->setText("h\u00e9llo");
    // The text is six bytes of UTF-8 but five characters, and there is one bullet for each
    // character.
    EXPECT_EQ(field->displayedText(), "\u2022\u2022\u2022\u2022\u2022");

    root->presentViewController(alert, false);
    // Presenting the alert is enough to give its field the focus and bring up the keyboard;
    // nothing here asks for it.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(Keyboard::shared().activeInput(), field);

    alert->triggerAction(0u);
    clock.advance(AlertController::transitionDuration + 0.05);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // The text outlives the dismissal, so a handler can still read what was typed.
    EXPECT_EQ(alert->textFields().front()->text(), "h\u00e9llo");
}

TEST_F(AlertControllerTest, AlertsQueuedOnTopOfEachOther)
{
    // What the engine's alert queue does: present each new alert on the top of the chain as soon
    // as the one before has finished appearing.
    std::vector<std::shared_ptr<AlertController>> alerts;
    for (int i = 0; i < 3; ++i) {
        alerts.push_back(AlertController::create("Alert " + std::to_string(i), ""));
        alerts.back()->addAction(action("OK " + std::to_string(i), AlertActionStyle::Default));
        // The top is the root itself on the first pass and the alert presented before on the later
        // ones, which builds a chain of three. The clock has to pass the transition before the
        // next alert is put on top.
        root->topPresentedViewController()->presentViewController(alerts.back(), true);
        clock.advance(AlertController::transitionDuration + 0.05);
    }
    EXPECT_EQ(root->topPresentedViewController(), alerts[2]);
    EXPECT_EQ(alerts[2]->presentingViewController(), alerts[1]);
    alerts[2]->triggerAction(0u);
    clock.advance(AlertController::transitionDuration + 0.05);
    EXPECT_EQ(root->topPresentedViewController(), alerts[1]);
    EXPECT_EQ(alerts[1]->view()->superview(), window);
    // The mark is expected here: the root still presents alert 0 when the handler of alert 2 runs.
    // Only the topmost alert has gone.
    EXPECT_EQ(handled, (std::vector<std::string> { "OK 2 (alert still up)" }));
}

// A screen a person can look at: test-output/ui/alert-over-navigation.png in the build tree.
TEST_F(AlertControllerTest, DrawsOverANavigationScreen)
{
    auto page = make("P");
    page->setTitle("Inbox");
    page->navigationItem()->setRightBarButtonItem(BarButtonItem::create("Edit"));
    auto navigation = NavigationController::create(page);
    window->setRootViewController(navigation);
    page->view()->setBackgroundColor(Color::white());
    navigation->pushViewController(make("Q"), false);
    navigation->topViewController()->setTitle("Message");
    navigation->topViewController()->view()->setBackgroundColor(Color::white());

    auto alert = AlertController::create("Delete message?", "It will be gone for good.");
    alert->addAction(action("Cancel", AlertActionStyle::Cancel));
    alert->addAction(action("Delete", AlertActionStyle::Destructive));
    navigation->presentViewController(alert, false);

    // The macro must expand to a string literal, as it is joined to the rest of the path by the
    // compiler.
    const std::string directory = XQ_BINARY_DIR "/test-output/ui/";
    ASSERT_TRUE(Renderer::writeScreenPNG(directory + "alert-over-navigation.png"));
    // Two pixels are drawn for each point, so the helper below doubles its coordinates: the point
    // (5, 300) is read from pixel (10, 600).
    auto image = Renderer::renderScreen(2);
    ASSERT_TRUE(image);
    auto at = [&](double x, double y) { return image->pixel(int(x * 2), int(y * 2)); };
    auto grey = [](const PixelRGBA& p) { return (p.r + p.g + p.b) / 3; };

    // Outside the box the screen is dimmed; inside the box it is light; the bar's title and the
    // destructive button have ink of their own.
    EXPECT_NEAR(grey(at(5, 300)), 204, 3);
    Rect box = alert->contentView()->frame();
    EXPECT_GT(grey(at(box.x() + 20, box.y() + 8)), 230);
    auto& bar = navigation->navigationBar();
    Rect title = bar->titleView()->convertRectToView(bar->titleView()->bounds(), nullptr);
    int inked = 0;
    // Half a point is one pixel at this scale, so the line through the middle of the title is read
    // pixel by pixel. The count only has to show that dark strokes are there, without depending on
    // the exact glyphs.
    for (double x = title.x(); x < title.maxX(); x += 0.5)
        inked += grey(at(x, title.midY())) < 120;
    EXPECT_GT(inked, 4);
    Rect destructive = alert->actionViews()[1]->convertRectToView(alert->actionViews()[1]->bounds(), nullptr);
    int red = 0;
    for (double x = destructive.x(); x < destructive.maxX(); x += 0.5) {
        auto p = at(x, destructive.midY());
        // Strong red with little green picks the red label; white fails on its green, dark text on
        // its red.
        red += p.r > 200 && p.g < 120;
    }
    EXPECT_GT(red, 4);
}

} // namespace
