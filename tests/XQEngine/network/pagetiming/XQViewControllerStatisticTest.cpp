#include "XQEngine/network/XQViewControllerStatistic.h"

#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "tests/platform/ui/ViewControllerTestSupport.h"
#include "tests/support/HookScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Statistic = XQViewControllerStatistic;

// A navigation controller with root "Home" shown in the window, the timing hooks installed and
// the page records collected; the statistics clock is the run loop's manual clock.
class XQViewControllerStatisticTest : public xqtest::ControllerTest {
protected:
    void SetUp() override
    {
        Statistic::installHooks();
        root = make("root");
        root->setTitle("Home");
        navigation = ui::NavigationController::create(root);
        window->setRootViewController(navigation);
        take();
    }

    std::shared_ptr<xqtest::RecordingController> titled(const std::string& title)
    {
        auto controller = make(title);
        controller->setTitle(title);
        return controller;
    }

    std::vector<base::Value> records;
    xqtest::HookScope<void(const base::Value&)> sink { Statistic::addPageInfo(),
        [this](const base::Value& record) { records.push_back(record); } };
    std::shared_ptr<xqtest::RecordingController> root;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(XQViewControllerStatisticTest, AppearAndDisappearMakeARecordWithTheOrigin)
{
    EXPECT_GT(Statistic::timestamp_xq(*root), 0);
    clock.advance(3);
    auto detail = titled("Detail");
    navigation->pushViewController(detail, false);
    EXPECT_EQ(Statistic::fromPage_xq(*detail), "Home");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (base::Value { { "name", "Home" }, { "from", "" }, { "duration", 3 } }));
    EXPECT_GT(Statistic::endTime_xq(*root), 0);

    clock.advance(5);
    navigation->popViewController(false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1], (base::Value { { "name", "Detail" }, { "from", "Home" }, { "duration", 5 } }));
    // Home appeared again: the first timestamp stays, the start moves on, the end is cleared.
    EXPECT_EQ(Statistic::endTime_xq(*root), 0);
    EXPECT_EQ(Statistic::startTime_xq(*root), Statistic::timeInterval()());
    // The navigation controller itself is never timed.
    EXPECT_EQ(Statistic::timestamp_xq(*navigation), 0);
}

TEST_F(XQViewControllerStatisticTest, NoRecordForShortUntitledOrDisabledPages)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<xqtest::RecordingController>()> make;
        double visible;
    };
    const std::vector<Case> cases = {
        { "shown less than a second", [this] { return titled("Brief"); }, 0.5 },
        { "no title and no window", [this] { return make("untitled"); }, 4 },
        { "timing disabled",
            [this] {
                auto controller = titled("Private");
                Statistic::setStatisticDisabled(*controller, true);
                return controller;
            },
            4 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto page = test.make();
        // Start on a whole second, so that half a second stays within it.
        clock.advance(std::ceil(base::RunLoop::main().now()) - base::RunLoop::main().now() + 0.1);
        navigation->pushViewController(page, false);
        records.clear();
        clock.advance(test.visible);
        navigation->popViewController(false);
        EXPECT_TRUE(records.empty()) << (records.empty() ? "" : base::toJSON(records[0]));
    }
}

TEST_F(XQViewControllerStatisticTest, UntitledWindowIsNamedByTheWindowsLayer)
{
    auto page = make("window");
    xqtest::HookScope<std::optional<std::string>(ui::ViewController&)> name(
        Statistic::windowName(), [&](ui::ViewController& controller) -> std::optional<std::string> {
            return &controller == page.get() ? std::optional<std::string>("win_main") : std::nullopt;
        });
    navigation->pushViewController(page, false);
    records.clear();
    clock.advance(2);
    navigation->popViewController(false);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (base::Value { { "name", "win_main" }, { "from", "Home" }, { "duration", 2 } }));
}

TEST_F(XQViewControllerStatisticTest, OriginOfPushedAndPresentedControllers)
{
    // Pushed from an untitled top controller: no origin.
    auto untitled = make("untitled");
    navigation->pushViewController(untitled, false);
    auto next = titled("Next");
    navigation->pushViewController(next, false);
    EXPECT_EQ(Statistic::fromPage_xq(*next), std::nullopt);

    // Presented from the navigation controller: the title of its top controller.
    auto sheet = titled("Sheet");
    navigation->presentViewController(sheet, false);
    EXPECT_EQ(Statistic::fromPage_xq(*sheet), "Next");
    sheet->dismissViewController(false);

    // The child of a presented navigation controller has no origin of its own: its record
    // takes the origin of its parent, which was presented from "Next".
    auto inner = ui::NavigationController::create(titled("Inner"));
    auto child = inner->topViewController();
    navigation->presentViewController(inner, false);
    EXPECT_EQ(Statistic::fromPage_xq(*inner), "Next");
    EXPECT_EQ(Statistic::fromPage_xq(*child), std::nullopt);
    records.clear();
    clock.advance(2);
    inner->dismissViewController(false);
    ASSERT_EQ(records.size(), 1u) << base::toJSON(records);
    EXPECT_EQ(records[0], (base::Value { { "name", "Inner" }, { "from", "Next" }, { "duration", 2 } }));
}

} // namespace
