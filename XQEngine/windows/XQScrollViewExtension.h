#pragma once

namespace ui {
class ScrollView;
}

// What the engine adds to every scroll view: with `shouldHookGestureDelegate` on and bouncing
// off, a scroll view's own pan does not begin when it would only push the content against its
// end (a mainly horizontal pan right at the left end or left at the right end, likewise
// vertically), so edge swipes go to the gestures around it (slide back, drawer edge, slide
// layout). Otherwise the platform's rule answers. Main thread only.
class XQScrollViewExtension {
public:
    // Off by default. The first scroll view flagged installs the rule on the scroll views'
    // gesture hook point.
    static void setShouldHookGestureDelegate(ui::ScrollView& scrollView, bool hook);
    static bool shouldHookGestureDelegate(const ui::ScrollView& scrollView);
};
