/*
 * Drives real controls in a window through scripted touches and checks which control events come
 * out, how values and layout change, and which pixels are drawn. The touch tests follow one path:
 * a TouchScript feeds points into the window, the control tracks the finger, and targets added by
 * listen() append event names to a log the test compares. The fixture resets the shared
 * application and touch dispatcher around each test, because both outlive a single test. Controls
 * must be in the window before a script touches them, and listeners must be added before the touch
 * they are to record.
 */
#include "platform/ui/Control.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/GeometryPrinting.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ui;
using Log = std::vector<std::string>;

namespace {

class ControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both resets come before the new window is made key, so that the window registers with
        // fresh shared state and is not wiped by a later reset.
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the window still exists
        // while the shared objects let go of it.
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }

    // Logs the touch events of `control` by name.
    static std::shared_ptr<Log> listen(Control& control)
    {
        // Only the events in this table are recorded; one that is missing here never shows up in a
        // log, so an expected list says nothing about it.
        static const std::map<uint32_t, const char*> names = {
            { ControlEventTouchDown, "down" },
            { ControlEventTouchDragInside, "dragInside" },
            { ControlEventTouchDragOutside, "dragOutside" },
            { ControlEventTouchDragEnter, "enter" },
            { ControlEventTouchDragExit, "exit" },
            { ControlEventTouchUpInside, "upInside" },
            { ControlEventTouchUpOutside, "upOutside" },
            { ControlEventTouchCancel, "cancel" },
            { ControlEventValueChanged, "valueChanged" },
        };
        // The log is shared with the lambdas, which the control keeps, so it stays valid however
        // long either side lives.
        auto log = std::make_shared<Log>();
        for (const auto& [event, name] : names)
            control.addTarget(
                [log, n = std::string(name)](Control&) {
                    // Repeats in a row collapse into one entry, so expectations don't depend on
                    // how many steps a move is split into: four dragInside events log once.
                    // Alternating events are all kept.
                    if (log->empty() || log->back() != n)
                        log->push_back(n);
                },
                event);
        return log;
    }

    // Declared before the window, so the clock is destroyed after it.
    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
};

TEST_F(ControlTest, TouchUpInsideOrOutsideByWhereTheFingerLifts)
{
    auto button = Button::create(ButtonType::Custom, { 100, 100, 100, 40 });
    window->addSubview(button);
    auto log = listen(*button);
    struct Case {
        const char* name;
        Point liftAt; // in the button's coordinates
        Log expected;
    };
    // The button is 100 by 40. Lifting at x 150 is 50 points past its right edge and still counts
    // as inside, while y 200 is 160 below its bottom edge and counts as outside. The margin must
    // therefore reach at least 50 points sideways and less than 160 downwards.
    const Case cases[] = {
        { "inside", { 50, 20 }, { "down", "dragInside", "upInside" } },
        { "within the margin", { 150, 20 }, { "down", "dragInside", "upInside" } },
        { "outside", { 50, 200 }, { "down", "dragInside", "exit", "dragOutside", "upOutside" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The button and its listeners are shared by all cases, so the log has to be emptied for
        // each one.
        log->clear();
        TouchScript script(window);
        script.down(TouchScript::pointIn(*button, { 50, 20 }));
        EXPECT_TRUE(button->isHighlighted());
        EXPECT_TRUE(button->isTracking());
        script.moveTo(TouchScript::pointIn(*button, c.liftAt), 0.2, 4).up();
        EXPECT_EQ(*log, c.expected);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(button->isTracking());
        script.wait(1);
    }

    // A gesture that takes the touch away cancels the tracking.
    log->clear();
    // The recognizer sits on the window, an ancestor of the button, and competes for the same
    // touch. It stays attached for the rest of the test.
    window->addGestureRecognizer(PanGestureRecognizer::create());
    // The finger ends at (50, 50) in the button, only 10 points below its edge. The cancel thus
    // comes from the pan and not from leaving the button, and dragInside is logged first because
    // the pan needs some movement before it begins.
    TouchScript(window).drag(
        TouchScript::centerOf(*button), TouchScript::centerOf(*button) + Point { 0, 30 }, 0.2);
    EXPECT_EQ(*log, (Log { "down", "dragInside", "cancel" }));

    // Disabled: nothing.
    log->clear();
    // The button still has its listeners, so an empty log shows that disabling stops the events
    // themselves.
    button->setEnabled(false);
    TouchScript(window).tap(TouchScript::centerOf(*button));
    EXPECT_TRUE(log->empty());
}

TEST_F(ControlTest, ATapOnAControlIsTheControlsNotItsSuperviewsTap)
{
    auto container = View::create({ 0, 100, 375, 300 });
    window->addSubview(container);
    auto button = Button::create(ButtonType::System, { 20, 20, 100, 40 });
    container->addSubview(button);
    int taps = 0;
    container->addGestureRecognizer(TapGestureRecognizer::create([&](TapGestureRecognizer&) { ++taps; }));
    auto log = listen(*button);

    TouchScript script(window);
    // The tap lands inside both the button and the container whose recognizer counts taps. It
    // doesn't move, so no dragInside is logged.
    script.tap(TouchScript::centerOf(*button));
    EXPECT_EQ(*log, (Log { "down", "upInside" }));
    EXPECT_EQ(taps, 0);
    // The button covers x 20 to 120 and y 20 to 60 of the container, so (300, 200) hits the
    // container alone. This proves the recognizer works and that the zero above was not just a
    // dead recognizer.
    script.wait(1).tap(TouchScript::pointIn(*container, { 300, 200 }));
    EXPECT_EQ(taps, 1);
}

TEST_F(ControlTest, ValueControlsReportTheirChanges)
{
    auto toggle = Switch::create();
    toggle->setFrame({ { 20, 100 }, Switch::switchSize });
    auto slider = Slider::create({ 20, 200, 228, 31 });
    auto pages = PageControl::create({ 20, 300, 200, 37 });
    pages->setNumberOfPages(3);
    for (const auto& control : std::vector<std::shared_ptr<Control>> { toggle, slider, pages })
        window->addSubview(control);
    // Lays the controls out before any touch point is computed from their geometry.
    window->layoutIfNeeded();
    auto toggleLog = listen(*toggle);
    auto sliderLog = listen(*slider);
    auto pagesLog = listen(*pages);
    TouchScript script(window);

    script.tap(TouchScript::centerOf(*toggle));
    EXPECT_TRUE(toggle->isOn());
    // The switch reports its new value before the upInside of the same touch.
    EXPECT_EQ(*toggleLog, (Log { "down", "valueChanged", "upInside" }));
    toggle->setOn(false); // sends nothing
    // The last entry is upInside, so a stray valueChanged would have been appended as a fourth
    // entry and not collapsed.
    EXPECT_EQ(toggleLog->size(), 3u);

    // The track is 228 wide: the thumb's centre travels 200 points, from 14 to 214.
    EXPECT_EQ(slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()), 0),
        (Rect { 0, 1.5, 28, 28 }));
    // At value 0 the thumb is centred at x 14, so the touch grabs it there. Moving to 114 covers
    // 100 of the 200 points of travel, which gives 0.5.
    script.wait(1)
        .down(TouchScript::pointIn(*slider, { 14, 15 }))
        .moveTo(TouchScript::pointIn(*slider, { 114, 15 }), 0.2, 4);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    // Entry 0 is the down, so the value change is logged ahead of any dragInside.
    EXPECT_EQ((*sliderLog)[1], "valueChanged");
    // x 400 lies far beyond the end of travel at 214; the value is clamped to 1 instead of running
    // past it.
    script.moveTo(TouchScript::pointIn(*slider, { 400, 15 }), 0.1, 2).up();
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    // Away from the thumb nothing moves it.
    script.wait(1).drag(
        TouchScript::pointIn(*slider, { 60, 15 }), TouchScript::pointIn(*slider, { 10, 15 }), 0.2);
    // At value 1 the thumb covers x 200 to 228, so a drag starting at 60 misses it.
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);

    // The control is 200 wide: a tap at x 150, in the right half, goes forward a page, and one at
    // x 20 goes back.
    script.wait(1).tap(TouchScript::pointIn(*pages, { 150, 18 }));
    EXPECT_EQ(pages->currentPage(), 1);
    script.wait(1)
        .tap(TouchScript::pointIn(*pages, { 150, 18 }))
        .wait(1)
        .tap(TouchScript::pointIn(*pages, { 150, 18 }));
    // Of these two taps the first goes from page 1 to 2, and the second changes nothing because 2
    // is the last of three pages.
    EXPECT_EQ(pages->currentPage(), 2);
    script.wait(1).tap(TouchScript::pointIn(*pages, { 20, 18 }));
    EXPECT_EQ(pages->currentPage(), 1);
    // Four taps, three changes (0 to 1, 1 to 2, 2 to 1): the tap on the last page sends no
    // valueChanged. Each tap also logs down and upInside, so collapsing can't hide a change.
    EXPECT_EQ(std::count(pagesLog->begin(), pagesLog->end(), "valueChanged"), 3);
}

TEST_F(ControlTest, ButtonPlacesImageAndTitleByStateAndInsets)
{
    auto image = Image::create(20, 20);
    auto button = Button::create(ButtonType::Custom, { 0, 0, 200, 60 });
    button->setTitle("Go");
    button->setTitle("Stop", ControlStateSelected);
    button->setTitleColor(Color { 1, 0, 0 });
    button->setImage(image);
    EXPECT_EQ(button->currentTitle(), "Go");
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "Go"); // falls back to normal
    // The label takes the selected title at once, without a layout pass. No colour was set for the
    // selected state, so the normal red applies.
    button->setSelected(true);
    EXPECT_EQ(button->titleLabel()->text(), "Stop");
    EXPECT_EQ(button->currentTitleColor(), (Color { 1, 0, 0 }));
    // Back to "Go" before measuring, since the title's width enters every position below.
    button->setSelected(false);

    button->layoutIfNeeded();
    Rect imageFrame = button->imageView()->frame();
    Rect titleFrame = button->titleLabel()->frame();
    // Measured instead of hard-coded, so the checks hold for whatever font metrics are in use.
    Size titleSize = button->titleLabel()->sizeThatFits({});
    // Side by side, centred as a group.
    EXPECT_DOUBLE_EQ(imageFrame.width(), 20);
    EXPECT_DOUBLE_EQ(titleFrame.x(), imageFrame.maxX());
    // Image and title form one group centred on x 100, half the button's width. With a title 30
    // wide the group would be 50 wide and start at 75.
    EXPECT_NEAR(imageFrame.x() + (20 + titleSize.width) / 2, 100, 1e-9);
    EXPECT_NEAR(imageFrame.midY(), 30, 1e-9);

    // Left 10 with right -10 shifts the title without narrowing it.
    button->setTitleEdgeInsets({ 0, 10, 0, -10 }); // moves the title 10 to the right
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({ 5, 8, 5, 8 });
    button->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(button->imageView()->frame().x(), 8);
    // Content inset 8, image width 20 and title inset 10 put the title at 38. The image stays at
    // 8, since title insets don't affect it.
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().x(), 8 + 20 + 10);
    Size fit = button->sizeThatFits({});
    // The 16 is the left and right content insets, 8 each, and the 10 added to the height is 5
    // each for top and bottom. The title insets add up to zero, so they leave the width alone.
    EXPECT_DOUBLE_EQ(fit.width, 20 + titleSize.width + 16);
    EXPECT_DOUBLE_EQ(fit.height, std::max(20.0, titleSize.height) + 10);
}

TEST_F(ControlTest, ControlsDrawTheirParts)
{
    window->setBackgroundColor(Color::white());
    auto title = Label::create({ 20, 40, 335, 30 });
    title->setText("Controls");
    auto button = Button::create(ButtonType::System, { 20, 80, 120, 40 });
    button->setTitle("Press me");
    auto toggle = Switch::create();
    toggle->setFrame({ { 20, 140 }, Switch::switchSize });
    toggle->setOn(true);
    auto slider = Slider::create({ 20, 190, 300, 31 });
    slider->setValue(0.5);
    auto progress = ProgressView::create();
    progress->setFrame({ 20, 240, 300, 2 });
    progress->setProgress(0.5);
    auto pages = PageControl::create({ 20, 260, 200, 37 });
    pages->setNumberOfPages(4);
    pages->setPageIndicatorTintColor(Color { 0, 0, 0, 0.3 });
    pages->setCurrentPageIndicatorTintColor(Color::black());
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorStyle::Large);
    spinner->setCenter({ 300, 100 });
    spinner->startAnimating();
    for (const auto& view :
        std::vector<std::shared_ptr<View>> { title, button, toggle, slider, progress, pages, spinner })
        window->addSubview(view);

    // At scale 1 one pixel is one point, so the frames above can be used directly as pixel
    // coordinates.
    auto image = Renderer::render(*window, 1);
    // Stops the test here on failure, because the lines below dereference the image.
    ASSERT_TRUE(image);
    image->writePNG(XQ_BINARY_DIR "/test-output/ui/controls.png");
    // The switch's track is green when on; the progress bar's fill is the tint on its left half only.
    PixelRGBA track = image->pixel(20 + 8, 140 + 15);
    // The sample is 8 points in from the switch's left end, clear of the thumb, which sits on the
    // right when on. Loose thresholds accept any clearly green shade.
    EXPECT_GT(track.g, 150);
    EXPECT_LT(track.r, 100);
    // The bar spans x 20 to 320, so half progress fills up to 170: x 95 is inside the fill and x
    // 245 beyond it. Row 241 is the lower of the bar's two rows.
    EXPECT_EQ(image->pixel(20 + 75, 241), (PixelRGBA { 0, 122, 255, 255 }));
    EXPECT_NE(image->pixel(20 + 225, 241), (PixelRGBA { 0, 122, 255, 255 }));
    // The label drew dark text somewhere in its text rectangle.
    bool inked = false;
    // Searches an area and not one pixel, because glyph positions depend on the font. On the white
    // background a red value under 100 can only come from dark ink.
    for (int x = 20; x < 120 && !inked; ++x)
        for (int y = 45; y < 65 && !inked; ++y)
            inked = image->pixel(x, y).r < 100;
    EXPECT_TRUE(inked);
}

} // namespace
