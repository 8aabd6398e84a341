#include <gtest/gtest.h>
#include <yoga/Yoga.h>

// The vendored flexbox library builds and lays out: a 300-wide row holding a fixed child of 100
// and a child that grows into the rest.
TEST(Yoga, RowWithOneGrowingChild)
{
    YGNodeRef root = YGNodeNew();
    YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
    YGNodeStyleSetWidth(root, 300);
    YGNodeStyleSetHeight(root, 50);

    YGNodeRef fixed = YGNodeNew();
    YGNodeStyleSetWidth(fixed, 100);
    YGNodeRef growing = YGNodeNew();
    YGNodeStyleSetFlexGrow(growing, 1);
    YGNodeInsertChild(root, fixed, 0);
    YGNodeInsertChild(root, growing, 1);

    YGNodeCalculateLayout(root, YGUndefined, YGUndefined, YGDirectionLTR);

    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(fixed), 0);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(fixed), 100);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetLeft(growing), 100);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetWidth(growing), 200);
    EXPECT_FLOAT_EQ(YGNodeLayoutGetHeight(growing), 50);

    YGNodeFreeRecursive(root);
}
