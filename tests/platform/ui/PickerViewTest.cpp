#include "platform/ui/PickerView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/TouchScript.h"
#include "platform/ui/Window.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace ui;

namespace {

// Columns of numbered rows ("c0 r12"); row 3 of every column is drawn red; every settled row is
// logged as (column, row).
struct Wheels : PickerViewDataSource, PickerViewDelegate {
    std::vector<size_t> rows;
    std::vector<std::pair<size_t, size_t>> settled;
    bool ownViews = false;
    int viewsMade = 0;

    size_t numberOfComponentsInPickerView(PickerView&) override { return rows.size(); }
    size_t numberOfRowsInComponent(PickerView&, size_t component) override { return rows[component]; }
    std::optional<std::string> titleForRow(PickerView&, size_t row, size_t component) override
    {
        return "c" + std::to_string(component) + " r" + std::to_string(row);
    }
    std::optional<PickerRowTitle> attributedTitleForRow(PickerView&, size_t row, size_t component) override
    {
        if (row != 3)
            return std::nullopt;
        return PickerRowTitle { "red " + std::to_string(component), Color(1, 0, 0) };
    }
    std::shared_ptr<View> viewForRow(
        PickerView&, size_t row, size_t, const std::shared_ptr<View>& reusing) override
    {
        if (!ownViews)
            return nullptr;
        auto label = std::dynamic_pointer_cast<Label>(reusing);
        if (!label) {
            label = Label::create();
            ++viewsMade;
        }
        label->setText("own " + std::to_string(row));
        return label;
    }
    void didSelectRow(PickerView&, size_t row, size_t component) override
    {
        settled.emplace_back(component, row);
    }
};

class PickerViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        Application::shared().resetForTesting();
        TouchDispatcher::shared().resetForTesting();
        window = std::make_shared<Window>(Rect(0, 0, 375, 667));
        window->makeKeyAndVisible();
        picker = PickerView::create(Rect(0, 300, 375, PickerView::defaultHeight));
        window->addSubview(picker);
    }
    void TearDown() override
    {
        window->setHidden(true);
        TouchDispatcher::shared().resetForTesting();
        Application::shared().resetForTesting();
    }
    void show(std::vector<size_t> rows)
    {
        wheels->rows = std::move(rows);
        picker->setDataSource(wheels);
        picker->setDelegate(wheels);
        window->layoutIfNeeded();
    }
    // A point of column `column` at `dy` points below the middle of the wheel.
    Point inColumn(size_t column, double dy) const
    {
        double width = 375.0 / static_cast<double>(wheels->rows.size());
        return TouchScript::pointIn(*picker, { width * (static_cast<double>(column) + 0.5), 108 + dy });
    }
    std::string middleTitle(size_t column)
    {
        auto row = picker->selectedRowInComponent(column);
        auto view = std::dynamic_pointer_cast<Label>(picker->viewForRow(static_cast<size_t>(row), column));
        return view ? view->text() : "<none>";
    }

    xqtest::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<PickerView> picker;
    std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();
};

} // namespace

TEST_F(PickerViewTest, ColumnsShowTheirTitlesAndMakeOnlyTheRowsInSight)
{
    show({ 10000, 3, 0 });
    EXPECT_EQ(picker->numberOfComponents(), 3u);
    EXPECT_EQ(picker->numberOfRowsInComponent(0), 10000u);
    EXPECT_EQ(picker->rowSizeForComponent(1), Size(125, 44));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    EXPECT_EQ(picker->selectedRowInComponent(2), -1); // no rows
    EXPECT_EQ(middleTitle(0), "c0 r0");
    EXPECT_EQ(picker->titleForRow(3, 1), "red 1");
    EXPECT_EQ(picker->titleColorForRow(3, 1), Color(1, 0, 0));
    EXPECT_EQ(picker->titleColorForRow(2, 1), Color::label());
    // 216 points at 44 a row: the middle row and at most three beyond it on each side.
    EXPECT_TRUE(picker->viewForRow(2, 0));
    EXPECT_FALSE(picker->viewForRow(6, 0));

    picker->selectRow(5000, 0, false);
    window->layoutIfNeeded();
    EXPECT_EQ(middleTitle(0), "c0 r5000");
    EXPECT_FALSE(picker->viewForRow(2, 0));
    // The middle row sits under the band, in the middle of the wheel.
    auto shown = picker->viewForRow(5000, 0);
    Rect inPicker = shown->convertRectToView(shown->bounds(), picker.get());
    EXPECT_DOUBLE_EQ(inPicker.midY(), 108);
    EXPECT_TRUE(wheels->settled.empty()); // selectRow tells nobody
}

TEST_F(PickerViewTest, ADragSettlesOnARowAndTellsTheDelegate)
{
    show({ 20, 20 });
    TouchScript script(window);
    // Up by about two and a half rows, slowly, then held still before lifting: no momentum.
    script.down(inColumn(1, 60)).moveTo(inColumn(1, 60 - 20 - 110), 0.5, 20).wait(0.2).up();
    clock.advance(2);
    ASSERT_EQ(wheels->settled.size(), 1u);
    EXPECT_EQ(wheels->settled[0].first, 1u);
    size_t row = wheels->settled[0].second;
    EXPECT_TRUE(row == 2 || row == 3) << row;
    EXPECT_EQ(picker->selectedRowInComponent(1), static_cast<std::ptrdiff_t>(row));
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    // Resting exactly on the row.
    auto wheel = picker->scrollViewForComponent(1);
    EXPECT_DOUBLE_EQ(wheel->contentOffset().y + wheel->contentInset().top, 44.0 * static_cast<double>(row));

    // A flick decelerates on the clock, past the rows a slow drag reaches, and still rests on one.
    wheels->settled.clear();
    script.drag(inColumn(0, 80), inColumn(0, -60), 0.08, 6);
    EXPECT_TRUE(wheels->settled.empty()); // not at rest yet
    EXPECT_TRUE(picker->isMoving());
    clock.advance(6);
    EXPECT_FALSE(picker->isMoving());
    ASSERT_EQ(wheels->settled.size(), 1u);
    EXPECT_GT(wheels->settled[0].second, 4u);
    wheel = picker->scrollViewForComponent(0);
    double offset = wheel->contentOffset().y + wheel->contentInset().top;
    EXPECT_DOUBLE_EQ(offset, 44.0 * static_cast<double>(wheels->settled[0].second));

    // Dragged far past the end: it springs back to the last row.
    wheels->settled.clear();
    picker->selectRow(0, 0, false);
    script.drag(inColumn(0, 100), inColumn(0, -300), 0.05, 5);
    clock.advance(8);
    ASSERT_FALSE(wheels->settled.empty());
    EXPECT_EQ(wheels->settled.back(), std::make_pair(size_t(0), size_t(19)));
}

TEST_F(PickerViewTest, ATapOnAnotherRowTurnsTheWheelToIt)
{
    show({ 8 });
    TouchScript script(window);
    script.tap(inColumn(0, 88)); // two rows below the middle
    EXPECT_TRUE(wheels->settled.empty()); // still turning
    clock.advance(1);
    EXPECT_EQ(wheels->settled, (std::vector<std::pair<size_t, size_t>> { { 0, 2 } }));
    EXPECT_EQ(middleTitle(0), "c0 r2");
    // A tap on the middle row changes nothing.
    script.tap(inColumn(0, 0));
    clock.advance(1);
    EXPECT_EQ(wheels->settled.size(), 1u);
}

TEST_F(PickerViewTest, ReloadingAColumnKeepsItsSelectionInRange)
{
    show({ 10, 10 });
    picker->selectRow(7, 1, true);
    EXPECT_EQ(picker->selectedRowInComponent(1), 7);
    clock.advance(1);
    EXPECT_TRUE(wheels->settled.empty()); // an animated selectRow is no user choice
    picker->selectRow(12, 1, false); // out of range: ignored
    EXPECT_EQ(picker->selectedRowInComponent(1), 7);

    wheels->rows = { 10, 4 };
    picker->reloadComponent(1);
    window->layoutIfNeeded();
    EXPECT_EQ(picker->selectedRowInComponent(1), 3);
    EXPECT_EQ(middleTitle(1), "red 1");
    wheels->rows = { 10, 0 };
    picker->reloadComponent(1);
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    wheels->rows = { 10, 6, 2 };
    picker->reloadAllComponents();
    window->layoutIfNeeded();
    EXPECT_EQ(picker->numberOfComponents(), 3u);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);
    EXPECT_EQ(picker->rowSizeForComponent(2).width, 125);
}

TEST_F(PickerViewTest, TheDelegatesOwnRowViewsAreShownAndReused)
{
    wheels->ownViews = true;
    show({ 100 });
    auto shown = std::dynamic_pointer_cast<Label>(picker->viewForRow(1, 0));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), "own 1");
    picker->selectRow(10, 0, false);
    window->layoutIfNeeded();
    int made = wheels->viewsMade;
    for (size_t row = 20; row < 60; row += 10) {
        picker->selectRow(row, 0, false);
        window->layoutIfNeeded();
    }
    EXPECT_EQ(wheels->viewsMade, made); // rows that left the sight were used again
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(picker->viewForRow(50, 0))->text(), "own 50");
}

TEST_F(PickerViewTest, TheWheelsAreDrawn)
{
    show({ 30, 30 });
    picker->setBackgroundColor(Color::white());
    picker->selectRow(3, 0, false);
    window->layoutIfNeeded();
    auto image = Renderer::render(*picker);
    ASSERT_TRUE(image);
    // Some red of row 3 in the middle of the left column, none in the right one.
    auto redIn = [&](double x0, double x1) {
        int count = 0;
        for (double x = x0; x < x1; x += 1) {
            for (double y = 90; y < 126; y += 1) {
                auto pixel = image->pixel(static_cast<int>(x * image->scale()), static_cast<int>(y * image->scale()));
                if (pixel.r > 180 && pixel.g < 90 && pixel.b < 90)
                    ++count;
            }
        }
        return count;
    };
    EXPECT_GT(redIn(0, 187), 10);
    EXPECT_EQ(redIn(188, 375), 0);
    if (const char* keep = std::getenv("XQ_KEEP_PICKER_PNG"))
        Renderer::writePNG(image, keep);
}
