// The mouse wheel over toolkit views, without a window on the screen: which scroll view takes it
// and where its content comes to rest.
#include "platform/host/WheelScrolling.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class OffsetRecorder : public ui::ScrollViewDelegate {
public:
    void scrollViewDidScroll(ui::ScrollView& view) override { offsets.push_back(view.contentOffset()); }
    std::vector<ui::Point> offsets;
};

// root 375 x 600: `page` (the whole root, content 375 x 1000) holds `row` (at y 100, 300 x 100,
// content 900 x 100: it scrolls only sideways) and, at y 300, `still` (a plain 100 x 100 view).
class WheelScrollingTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::make_shared<ui::View>(ui::Rect(0, 0, 375, 600));
        m_page = ui::ScrollView::create(ui::Rect(0, 0, 375, 600));
        m_page->setContentSize({ 375, 1000 });
        m_row = ui::ScrollView::create(ui::Rect(0, 100, 300, 100));
        m_row->setContentSize({ 900, 100 });
        m_page->addSubview(m_row);
        m_page->addSubview(std::make_shared<ui::View>(ui::Rect(0, 300, 100, 100)));
        m_root->addSubview(m_page);
        m_page->setDelegate(m_recorder);
    }

    std::shared_ptr<ui::View> m_root;
    std::shared_ptr<ui::ScrollView> m_page;
    std::shared_ptr<ui::ScrollView> m_row;
    std::shared_ptr<OffsetRecorder> m_recorder = std::make_shared<OffsetRecorder>();
};

} // namespace

TEST_F(WheelScrollingTest, TheInnermostScrollViewThatCanMoveTakesTheWheel)
{
    const ui::Point onRow { 50, 150 }, onStill { 50, 350 };
    struct Case {
        ui::Point point;
        double dx, dy;
        std::shared_ptr<ui::ScrollView> expected;
    };
    const std::vector<Case> cases = {
        { onRow, 40, 0, m_row }, // sideways over the row: the row
        { onRow, 0, 40, m_page }, // up and down over the row: the row cannot, the page can
        { onStill, 0, 40, m_page }, // over a plain child: its scroll view
        { onStill, 0, -40, nullptr }, // at the top nothing moves further up
        { { 50, 700 }, 0, 40, nullptr }, // outside the root
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::WheelScrolling::scrollViewAt(m_root, c.point, c.dx, c.dy), c.expected)
            << c.point.x << "," << c.point.y << " by " << c.dx << "," << c.dy;
    }

    m_page->setScrollEnabled(false);
    EXPECT_EQ(host::WheelScrolling::scrollViewAt(m_root, onStill, 0, 40), nullptr);
    m_page->setScrollEnabled(true);
    m_page->setContentSize({ 375, 500 }); // shorter than the page: nothing to scroll
    EXPECT_EQ(host::WheelScrolling::scrollViewAt(m_root, onStill, 0, 40), nullptr);
}

TEST_F(WheelScrollingTest, TheContentMovesByTheDeltaWithinItsEndsAndTellsTheDelegate)
{
    const ui::Point onStill { 50, 350 };
    EXPECT_TRUE(host::WheelScrolling::scroll(m_root, onStill, 0, 120));
    EXPECT_EQ(m_page->contentOffset(), ui::Point(0, 120));
    // The point is in the root's coordinates: the content moved, the still view with it.
    EXPECT_TRUE(host::WheelScrolling::scroll(m_root, onStill, 0, 1000));
    EXPECT_EQ(m_page->contentOffset(), ui::Point(0, 400)) << "clamped to content less bounds";
    EXPECT_FALSE(host::WheelScrolling::scroll(m_root, onStill, 0, 40));
    EXPECT_EQ(m_page->contentOffset(), ui::Point(0, 400));
    EXPECT_TRUE(host::WheelScrolling::scroll(m_root, onStill, 0, -1000));
    EXPECT_EQ(m_page->contentOffset(), ui::Point(0, 0));
    EXPECT_EQ(m_recorder->offsets, (std::vector<ui::Point> { { 0, 120 }, { 0, 400 }, { 0, 0 } }));

    // A sideways wheel over the row moves only the row, clamped at its end.
    EXPECT_TRUE(host::WheelScrolling::scroll(m_root, { 50, 150 }, 2000, 0));
    EXPECT_EQ(m_row->contentOffset(), ui::Point(600, 0));
    EXPECT_EQ(m_page->contentOffset(), ui::Point(0, 0));
}
